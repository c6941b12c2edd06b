#!/usr/bin/env bash
# Installs the Debian package in a clean Debian 12 made with debootstrap (from
# the mirror apt uses here), where nothing the build machine has can hide a
# missing dependency, and checks it the way a user meets it: vortelle-cat
# decrypts the sample, the settings file is a conffile of root and the group
# "vortelle" that an edit keeps, the viewer starts with the package's version
# in its caption, the manual page is found, remove leaves only the conffile
# and purge leaves nothing. Needs root (debootstrap, chroot).
# Usage: scripts/install-check.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-$(ls build-package/vortelle_*.deb 2>/dev/null | head -n 1)}
[ -f "$deb" ] || { echo "no package: run scripts/package.sh first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "install-check.sh needs root (debootstrap, chroot)" >&2; exit 1; }

bash scripts/deps.sh debootstrap xvfb x11-utils xdotool

version=$(dpkg-deb -f "$deb" Version)
# The first Debian mirror in apt's own sources (deb822 or one-line form).
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -v security | head -n 1 || true)
if [ -z "$mirror" ]; then
  mirror=$(sed -n 's/^deb *\(\[[^]]*\] *\)\?\(http[^ ]*\) .*/\2/p' /etc/apt/sources.list 2>/dev/null |
    head -n 1 || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}

root=$(mktemp -d /tmp/vortelle-install-check.XXXXXX)
chmod 0755 "$root"
log="$root.log"
xvfb_pid=""
viewer_pid=""
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root" "$log"
}
trap cleanup EXIT

fail() {
  echo "install check: $*" >&2
  exit 1
}
# Runs a step whose output matters only when it fails.
quietly() {
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}
in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

echo "== Debian 12 from $mirror"
quietly debootstrap --variant=minbase bookworm "$root" "$mirror"
mount -t proc proc "$root/proc"
# man-db for `man -w`; the package brings everything else it needs itself.
quietly in_root apt-get update -q
quietly in_root apt-get install -y -q --no-install-recommends man-db

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
cp samples/sample.log samples/sample.txt "$root/tmp/"
quietly in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"
mapfile -t files < <(in_root dpkg-query -L vortelle | while read -r f; do
  [ -f "$root$f" ] && echo "$f"; done)
[ ${#files[@]} -gt 0 ] || fail "dpkg lists no files of vortelle"

echo "== vortelle-cat decrypts the sample"
in_root /usr/bin/vortelle-cat /tmp/sample.log > "$root/tmp/out.txt"
cmp "$root/tmp/out.txt" samples/sample.txt || fail "vortelle-cat's text differs from samples/sample.txt"

echo "== The settings file: root:vortelle 0640, read by the group's members only"
conf_mode() {
  in_root stat -c '%U:%G %a' /etc/vortelle/vortelle.conf
}
[ "$(conf_mode)" = "root:vortelle 640" ] || fail "/etc/vortelle/vortelle.conf is $(conf_mode)"
in_root useradd --create-home reader
if in_root su reader -c '/usr/bin/vortelle-cat /tmp/sample.log' > /dev/null 2> "$root/tmp/err.txt"; then
  fail "a user outside the group vortelle read the system's pass phrase"
fi
grep -q '/etc/vortelle/vortelle.conf' "$root/tmp/err.txt" ||
  fail "the refusal does not name the settings file: $(cat "$root/tmp/err.txt")"
in_root adduser --quiet reader vortelle
in_root su reader -c '/usr/bin/vortelle-cat /tmp/sample.log' | cmp - samples/sample.txt ||
  fail "a member of the group vortelle cannot decrypt the sample"
in_root deluser --quiet reader vortelle

echo "== An edited settings file survives a reinstall, with its mode"
echo "; edited by the administrator" >> "$root/etc/vortelle/vortelle.conf"
quietly in_root dpkg -i --force-confold "/tmp/$(basename "$deb")"
grep -q '^; edited by the administrator' "$root/etc/vortelle/vortelle.conf" ||
  fail "the reinstall replaced the edited settings file"
[ "$(conf_mode)" = "root:vortelle 640" ] || fail "the reinstall made the settings file $(conf_mode)"

echo "== The manual pages"
for page in vortelle vortelle-cat vortelle.conf; do
  in_root man -w "$page" >/dev/null || fail "man -w $page finds nothing"
done

# The viewer on an X display of its own (Xvfb on TCP, reached from the
# chroot), where its caption can be read the way a window manager reads it.
echo "== The viewer's caption names version $version"
display=""
for n in $(seq 71 99); do
  if [ ! -e "/tmp/.X$n-lock" ]; then
    display=$n
    break
  fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb ":$display" -listen tcp -ac -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="127.0.0.1:$display"
for _ in $(seq 50); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.2
done
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$DISPLAY" /usr/bin/vortelle \
  >/dev/null 2>&1 &
viewer_pid=$!
window=$(timeout 30 xdotool search --sync --name '^Vortelle' | head -n 1) ||
  fail "the installed viewer shows no window"
caption=$(xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p')
[ "$caption" = "Vortelle ($version)" ] || fail "the caption is \"$caption\", not \"Vortelle ($version)\""
kill "$viewer_pid"
wait "$viewer_pid" 2>/dev/null || true
viewer_pid=""
kill "$xvfb_pid"
xvfb_pid=""

echo "== remove leaves only the conffile"
quietly in_root apt-get remove -y -q vortelle
for f in "${files[@]}"; do
  if [ "$f" = /etc/vortelle/vortelle.conf ]; then
    [ -f "$root$f" ] || fail "remove took the conffile $f"
  elif [ -e "$root$f" ]; then
    fail "remove left $f"
  fi
done

echo "== purge leaves nothing"
quietly in_root apt-get purge -y -q vortelle
for f in "${files[@]}"; do
  [ ! -e "$root$f" ] || fail "purge left $f"
done
[ ! -e "$root/etc/vortelle" ] || fail "purge left /etc/vortelle"
! in_root getent group vortelle >/dev/null || fail "purge left the group vortelle"

echo "install check passed: vortelle $version"
