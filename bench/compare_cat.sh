#!/usr/bin/env bash
# Whole-process comparison: vortelle-cat decrypting a 1 GiB log to /dev/null
# against `openssl enc` doing the same AES-192-CBC decryption and against a
# plain `cat` of the file, timed with hyperfine; then vortelle-cat's peak
# resident memory. With --loaded, the same comparison runs while two busy
# loops keep the processors occupied (as a compiler would), and the loops are
# ended when the script ends, however it ends.
# Usage: bench/compare_cat.sh [--loaded] [BUILD_DIR] [SIZE_MIB]
set -euo pipefail
cd "$(dirname "$0")/.."

loaded=false
if [ "${1:-}" = "--loaded" ]; then
  loaded=true
  shift
fi
build_dir=${1:-build}
size_mib=${2:-1024}
bash scripts/deps.sh hyperfine time openssl xxd jq

cat_bin="$build_dir/bin/vortelle-cat"
[ -x "$cat_bin" ] || { echo "build first: $cat_bin is missing" >&2; exit 1; }

work=$(mktemp -d)
busy=()
cleanup() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${busy[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
log="$work/big.log"
# Any bytes are a valid encrypted log: the format has no header or checksum.
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$log"

# A throwaway pass phrase, so no real key appears on a command line or in the
# output; key and IV follow the log format: the SHA-1 digest of the pass
# phrase padded to 24 bytes, and the encryption of the zero block under it.
passphrase="benchmark pass phrase $RANDOM$RANDOM"
printf '%s\n' "$passphrase" > "$work/passphrase"
key="$(printf %s "$passphrase" | sha1sum | cut -c1-40)00000000"
iv=$(head -c 16 /dev/zero | openssl enc -aes-192-ecb -nopad -K "$key" | xxd -p)
# A full-block prefix, since openssl cannot do the format's partial last block.
blocks=$(( $(stat -c %s "$log") / 16 * 16 ))
truncate -s "$blocks" "$log"

if $loaded; then
  for _ in 1 2; do
    sh -c 'while :; do :; done' &
    busy+=("$!")
  done
  echo "with two busy loops running (pids ${busy[*]})"
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

hyperfine --warmup 2 --runs 20 -N --output=null --export-json "$work/times.json" \
  "$cat_bin --passphrase-file $work/passphrase $log" \
  "openssl enc -d -aes-192-cbc -nopad -K $key -iv $iv -in $log" \
  "cat $log"
# The medians, and vortelle-cat's against the others'.
jq -r '.results | map(.median) as [$vortelle, $openssl, $cat]
  | "medians: vortelle-cat \($vortelle * 1000 | round) ms, openssl \($openssl * 1000 | round) ms, cat \($cat * 1000 | round) ms",
    "vortelle-cat: \($vortelle / $cat * 100 | round / 100) x cat, \($vortelle / $openssl * 100 | round / 100) x openssl"' \
  "$work/times.json"

/usr/bin/time -f "vortelle-cat peak RSS: %M KiB" "$cat_bin" --passphrase-file "$work/passphrase" "$log" > /dev/null
