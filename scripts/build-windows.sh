#!/usr/bin/env bash
# Cross-compiles Vortelle (crypto, sysutil, the log core with RE2,
# vortelle-cat.exe, the native window Vortelle.exe, their tests and the large
# view's benchmark)
# for 64-bit Windows with MinGW-w64 into $BUILD_DIR (default: build-windows),
# and packs the download, $BUILD_DIR/vortelle-<version>-windows-x64.zip.
# The tests run under wine; the window's need an X display:
#   WINEPREFIX=$PWD/build-windows/wineprefix xvfb-run -a ctest --test-dir build-windows
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine fonts-wine \
  xvfb xauth

build_dir=${BUILD_DIR:-build-windows}
# RE2 for the regular expressions of find, built once from Debian's source
# package into a cache folder of the work tree (kept when the build folder
# goes; RE2_MINGW_DIR moves it).
re2_dir=${RE2_MINGW_DIR:-$PWD/.cache/re2-mingw}
bash scripts/build-re2-mingw.sh "$re2_dir"
# The build lists the tests by running them under wine: in a prefix of the
# build folder's own, made on first use, and quietly.
export WINEPREFIX=${WINEPREFIX:-$PWD/$build_dir/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
args=(-G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
  -DVORTELLE_BUILD_GUI=ON -DVORTELLE_BUILD_BENCH=ON
  -DVORTELLE_RE2_PREFIX="$re2_dir/prefix")
if [ "${CI:-}" = "true" ]; then
  args+=(-DVORTELLE_WERROR=ON)
fi
if command -v ccache >/dev/null; then
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# shellcheck disable=SC2206
args+=(${CMAKE_ARGS:-})

cmake -S . -B "$build_dir" "${args[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
cmake --build "$build_dir" --target windows_zip
echo "Packed: $(ls "$build_dir"/vortelle-*-windows-x64.zip)"
