#!/usr/bin/env bash
# The index, find, count and filter of the 1 GiB service log (BM_ServiceLog)
# on two processors (taskset -c 0,1, or PAIR) and on all of this process's, for two
# builds side by side (a build before a change and one after), against `cat`
# of the same file from the page cache. The runs interleave: each repetition
# runs every build on every processor set once, so a machine that gets busier
# meanwhile disturbs all alike. Prints the load before each repetition and the
# medians; levels_per_index_target is the index with levels against 1.1 times
# the index without them (the target: at most 1).
# Usage: bench/compare_cores.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [REPETITIONS] [SIZE_BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."

before=${1:?usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR [REPETITIONS] [SIZE_BYTES]}
after=${2:?usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR [REPETITIONS] [SIZE_BYTES]}
reps=${3:-5}
size=${4:-1073741824}
# The two processors of the two-processor figures (PAIR=12,13 keeps off
# processors that other runs pin).
pair=${PAIR:-0,1}
bash scripts/deps.sh jq
for build in "$before" "$after"; do
  [ -x "$build/bin/large_log_bench" ] || { echo "build first: $build/bin/large_log_bench" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
run() { # build label cpus rep
  local out="$work/$2-$3-$4.json"
  if [ "$3" = all ]; then
    "$1/bin/large_log_bench" --benchmark_filter="BM_ServiceLog/$size/" \
      --benchmark_format=json >"$out" 2>/dev/null
  else
    taskset -c "$3" "$1/bin/large_log_bench" --benchmark_filter="BM_ServiceLog/$size/" \
      --benchmark_format=json >"$out" 2>/dev/null
  fi
}

echo "nproc: $(nproc); processors of this shell: $(taskset -pc $$ | sed 's/.*: //')"
# Once, so the log is written and in the page cache before the first figure.
run "$after" warm all 0
for rep in $(seq 1 "$reps"); do
  echo "repetition $rep, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  for cpus in "$pair" all; do
    run "$before" before "$cpus" "$rep"
    run "$after" after "$cpus" "$rep"
  done
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

counters=(workers indexed_ms levelled_ms indexer_ms indexer_no_levels_ms levels_per_index_target
  level_pass_ms cat_ms indexed_per_cat indexer_per_cat find_ms count_ms filter_ms
  index_anon_peak_MiB index_peak_rss_MiB)
printf '%-14s' "median of $reps"
for c in "${counters[@]}"; do printf ' %s' "$c"; done
echo
for cpus in "$pair" all; do
  for label in before after; do
    printf '%-14s' "$label/$cpus"
    for c in "${counters[@]}"; do
      jq -s --arg c "$c" '[.[].benchmarks[0][$c]] | sort | .[length / 2 | floor]
        | if . == null then "-" else . * 100 | round / 100 end' \
        "$work/$label-$cpus"-[0-9]*.json | tr '\n' ' ' | sed 's/^/ /'
    done
    echo
  done
done
