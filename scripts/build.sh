#!/usr/bin/env bash
# Configures and builds Vortelle in $BUILD_DIR (default: build).
# Extra CMake arguments can be given in $CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
args=(-G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo})
if [ "${CI:-}" = "true" ]; then
  args+=(-DVORTELLE_WERROR=ON)
fi
# shellcheck disable=SC2206
args+=(${CMAKE_ARGS:-})

cmake -S . -B "$build_dir" "${args[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
