#!/usr/bin/env bash
# Builds RE2 as a static library for 64-bit Windows with MinGW-w64, from
# Debian's own source package of the RE2 that the Linux build links (a
# version that needs no Abseil), and installs it into $1/prefix
# (lib/libre2.a, include/re2/, lib/cmake/re2/). Does nothing when that
# install is there already; remove $1 to build it again.
#   bash scripts/build-re2-mingw.sh .cache/re2-mingw
# Called by scripts/build-windows.sh, which has installed the cross compiler.
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${1:?usage: build-re2-mingw.sh CACHE_DIR}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
prefix=$cache/prefix
if [ -f "$prefix/lib/libre2.a" ] && [ -f "$prefix/.built" ]; then
  exit 0
fi

# The generated Unicode tables are made from Debian's Unicode data, with
# perl and python3; apt-get source unpacks with dpkg-dev.
bash scripts/deps.sh dpkg-dev unicode-data perl python3

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

# apt-get source needs the archive's source indexes: when apt knows of none,
# the Debian archive it already uses for packages is added as a source
# archive too (the same addresses, suites, components and keys).
has_deb_src() {
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -Eqs '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}
if ! has_deb_src; then
  echo "Adding the Debian archive's sources to apt (for apt-get source re2)"
  debian_uri='https?://[^[:space:]]*/debian(-security)?/?'
  one_line=$(grep -Ehs "^[[:space:]]*deb[[:space:]]+(\[[^]]*\][[:space:]]+)?${debian_uri}[[:space:]]" \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' || true)
  if [ -n "$one_line" ]; then
    printf '%s\n' "$one_line" | $sudo tee /etc/apt/sources.list.d/vortelle-deb-src.list >/dev/null
  fi
  # deb822 files: each enabled stanza of type deb at the Debian archive,
  # again with the type deb-src.
  stanzas=$(for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v uri="^${debian_uri}\$" '
      function flush() {
        if (isdeb && debian && enabled) {
          print "Types: deb-src"
          printf "%s", rest
          print ""
        }
        isdeb = 0; debian = 0; enabled = 1; rest = ""
      }
      BEGIN { enabled = 1 }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1; next }
      /^Enabled:/ { if (tolower($2) == "no") enabled = 0 }
      /^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ uri) debian = 1 }
      { rest = rest $0 "\n" }
      END { flush() }' "$f"
  done)
  if [ -n "$stanzas" ]; then
    printf '%s\n' "$stanzas" | $sudo tee /etc/apt/sources.list.d/vortelle-deb-src.sources >/dev/null
  fi
  if ! has_deb_src; then
    echo "No Debian archive found in apt's sources to add as a source archive" >&2
    exit 1
  fi
  $sudo apt-get update -q
fi

src=$cache/src
rm -rf "$src" "$cache/build" "$prefix"
mkdir -p "$src"
(cd "$src" && apt-get source -q re2)
dir=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 're2-*' | head -n 1)
[ -n "$dir" ] || { echo "apt-get source re2 unpacked no re2-* folder in $src" >&2; exit 1; }

# The tables the dfsg tarball leaves out, made as Debian's rules make them.
(
  cd "$dir"
  perl re2/make_perl_groups.pl >re2/perl_groups.cc
  python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc
  python3 re2/make_unicode_groups.py >re2/unicode_groups.cc
)

cmake -S "$dir" -B "$cache/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DRE2_BUILD_TESTING=OFF >/dev/null
cmake --build "$cache/build" --parallel "$(nproc)"
cmake --install "$cache/build" >/dev/null
basename "$dir" >"$prefix/.built"
echo "Built RE2 for Windows: $(cat "$prefix/.built") in $prefix"
