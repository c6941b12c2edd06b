#!/usr/bin/env bash
# vortelle-cat --level error against vortelle-cat without a level, both to
# /dev/null, on the 1 GiB service log (BM_ServiceLog's, written by
# large_log_bench when missing) from the page cache, for two builds side by
# side, on two processors (taskset -c 0,1) and on all of this process's. The
# runs interleave (each repetition runs every build, both ways, on both
# processor sets), so a machine that gets busier meanwhile disturbs all
# alike. Prints the load before each repetition, the medians in ms and the
# target: plain / level at least 0.5 (the level filter at least half as fast
# as the plain decryption).
# Usage: bench/compare_level_cat.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."

before=${1:?usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR [REPETITIONS]}
after=${2:?usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR [REPETITIONS]}
reps=${3:-7}
size=1073741824
# The two processors of the two-processor figures (PAIR=12,13 keeps off
# processors that other runs pin).
pair=${PAIR:-0,1}
for build in "$before" "$after"; do
  [ -x "$build/bin/vortelle-cat" ] || { echo "build first: $build/bin/vortelle-cat" >&2; exit 1; }
done

folder=${VORTELLE_BENCH_DIR:-${TMPDIR:-/tmp}}
log="$folder/vortelle-bench-service-$size-1.log"
if [ ! -f "$log" ]; then
  [ -x "$after/bin/large_log_bench" ] || { echo "missing $log; build large_log_bench" >&2; exit 1; }
  QT_QPA_PLATFORM=offscreen "$after/bin/large_log_bench" \
    --benchmark_filter="BM_ServiceLog/$size/" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The pass phrase the bench's logs are written with (bench/BenchLogs.h).
printf '%s' "large log bench pass phrase" > "$work/passphrase"

run() { # build label cpus way
  local start end
  local args=(--passphrase-file "$work/passphrase")
  [ "$4" = level ] && args+=(--level error)
  local pin=()
  [ "$3" = all ] || pin=(taskset -c "$3")
  start=$(date +%s%N)
  "${pin[@]}" "$1/bin/vortelle-cat" "${args[@]}" "$log" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >>"$work/$2-$3-$4"
}

echo "nproc: $(nproc); processors of this shell: $(taskset -pc $$ | sed 's/.*: //')"
cat "$log" >/dev/null
for rep in $(seq 1 "$reps"); do
  echo "repetition $rep, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  for cpus in "$pair" all; do
    for label in before after; do
      build=$before
      [ "$label" = after ] && build=$after
      run "$build" "$label" "$cpus" plain
      run "$build" "$label" "$cpus" level
    done
  done
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-14s %9s %9s %14s\n' "median of $reps" plain_ms level_ms "plain/level"
for cpus in "$pair" all; do
  for label in before after; do
    plain=$(median "$work/$label-$cpus-plain")
    level=$(median "$work/$label-$cpus-level")
    ratio=$(awk -v p="$plain" -v l="$level" 'BEGIN { printf "%.2f", p / l }')
    met=$(awk -v r="$ratio" 'BEGIN { print (r >= 0.5 ? "met" : "not met") }')
    printf '%-14s %9s %9s %8s (%s)\n' "$label/$cpus" "$plain" "$level" "$ratio" "$met"
  done
done
