#!/usr/bin/env bash
# Makes the Debian package vortelle_<version>_<arch>.deb from this checkout
# with CPack, in build-package/ (BUILD_DIR changes that); when the Windows
# build exists (build-windows/, WINDOWS_BUILD_DIR), also its zip.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build-package}"
windows_dir="${WINDOWS_BUILD_DIR:-build-windows}"

bash scripts/deps.sh dpkg-dev file lintian desktop-file-utils appstream

# Debian's hardening flags (stack protector, fortified functions, read-only
# relocations); the Release build's -O3 comes after and wins over their -O2.
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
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
