#!/usr/bin/env bash
# Whole-process comparison of vortelle-cat's filters: plain vortelle-cat,
# --level error, --since/--until (an hour of the log's almost three) and both
# at once, decrypting the 1 GiB log of mixed framework lines that
# `line_level_bench --write-log` writes, to /dev/null, timed with hyperfine
# on two processors (taskset -c 0,1) and on all of this process's; medians,
# and each filter against plain vortelle-cat.
# Usage: bench/compare_cat_filters.sh [BUILD_DIR] [SIZE_BYTES]
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
cd "$(dirname "$0")/.."

build_dir=${1:-build}
size=${2:-1073741824}
bash scripts/deps.sh hyperfine jq

cat_bin="$build_dir/bin/vortelle-cat"
bench_bin="$build_dir/bin/line_level_bench"
for bin in "$cat_bin" "$bench_bin"; do
  [ -x "$bin" ] || { echo "build first: $bin is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# Written once into the bench folder and kept there for the next run.
log=$("$bench_bin" --write-log "$size")
# The benchmarks' pass phrase (bench/BenchLogs.h), no secret.
printf '%s' "large log bench pass phrase" > "$work/passphrase"
cat_run="$cat_bin --passphrase-file $work/passphrase"

echo "nproc: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg)"
for cpus in 0,1 all; do
  prefix=""
  if [ "$cpus" != all ]; then
    prefix="taskset -c $cpus "
  fi
  hyperfine --warmup 2 --runs 10 -N --output=null --export-json "$work/$cpus.json" \
    "$prefix$cat_run $log" \
    "$prefix$cat_run --level error $log" \
    "$prefix$cat_run --since 00:30 --until 01:30 $log" \
    "$prefix$cat_run --level error --since 00:30 --until 01:30 $log" >/dev/null
  jq -r --arg cpus "$cpus" '.results | map(.median) as [$plain, $level, $since, $both]
    | "processors \($cpus): plain \($plain * 1000 | round) ms, --level \($level * 1000 | round) ms (\($plain / $level * 100 | round) % of plain speed), --since/--until \($since * 1000 | round) ms (\($plain / $since * 100 | round) %), both \($both * 1000 | round) ms (\($plain / $both * 100 | round) %)"' \
    "$work/$cpus.json"
done
