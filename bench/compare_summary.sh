#!/usr/bin/env bash
# Whole-process comparison: vortelle-cat --summary against plain vortelle-cat
# to /dev/null on the bench's service log (bench/BenchLogs: 1 GiB of log4j,
# NLog, Serilog, .NET, Python, glog, logcat, logfmt, JSON, nginx and syslog
# lines), on two processors (taskset -c 0,1) and on all, timed with
# hyperfine; then the peak resident memory of each.
# Usage: bench/compare_summary.sh [BUILD_DIR] [SIZE_BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
size=${2:-1073741824}
bash scripts/deps.sh hyperfine time jq

cat_bin="$build_dir/bin/vortelle-cat"
bench_bin="$build_dir/bin/summary_bench"
for bin in "$cat_bin" "$bench_bin"; do
  [ -x "$bin" ] || { echo "build first: $bin is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$("$bench_bin" --write-log "$size")
# The bench logs' own throwaway pass phrase (bench/BenchLogs.h).
printf '%s\n' "large log bench pass phrase" > "$work/passphrase"
cat_args="--passphrase-file $work/passphrase"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

for cpus in "0,1" "all"; do
  if [ "$cpus" = all ]; then
    run=""
  else
    run="taskset -c $cpus "
  fi
  hyperfine --warmup 2 --runs 10 -N --output=null --export-json "$work/times.json" \
    "${run}$cat_bin $cat_args $log" \
    "${run}$cat_bin $cat_args --summary $log"
  jq -r --arg cpus "$cpus" '.results | map(.median) as [$plain, $summary]
    | "processors \($cpus): plain \($plain * 1000 | round) ms, --summary \($summary * 1000 | round) ms, --summary at \($plain / $summary * 100 | round) % of plain speed"' \
    "$work/times.json"
done

/usr/bin/time -f "plain peak RSS: %M KiB" "$cat_bin" $cat_args "$log" > /dev/null
/usr/bin/time -f "--summary peak RSS: %M KiB" "$cat_bin" $cat_args --summary "$log" > /dev/null
