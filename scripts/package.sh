#!/usr/bin/env bash
# Makes the Debian package vortelle_<version>_<arch>.deb from this checkout
# with CPack, in build-package/ (BUILD_DIR changes that); when the Windows
# build exists (build-windows/, WINDOWS_BUILD_DIR), also its zip.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build-package}"
windows_dir="${WINDOWS_BUILD_DIR:-build-windows}"

bash scripts/deps.sh dpkg-dev file lintian desktop-file-utils appstream

cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DVORTELLE_BUILD_TESTS=OFF -DVORTELLE_BUILD_BENCH=OFF \
  ${CMAKE_ARGS:-}
cmake --build "$build_dir" -j"$(nproc)"
(cd "$build_dir" && cpack -G DEB)
ls "$build_dir"/vortelle_*.deb

if [ -f "$windows_dir/CMakeCache.txt" ]; then
  cmake --build "$windows_dir" --target windows_zip
  ls "$windows_dir"/vortelle-*-windows-x64.zip
fi
