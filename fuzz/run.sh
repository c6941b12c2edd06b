#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each named target for SECONDS on a working copy of its seed corpus.
#   fuzz/run.sh SECONDS [TARGET...]     (default: every target)
# FUZZ_SEED fixes the random seed (0, the default, picks a new one each run).
# Targets: decrypt version_info settings text document levels summary times filter_expression. A finding stops the run with
# the crashing input saved in $BUILD_DIR/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:?usage: fuzz/run.sh SECONDS [TARGET...]}"
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(decrypt version_info settings text document levels summary times time_filter filter_expression)
BUILD_DIR="${BUILD_DIR:-build-fuzz}"

bash scripts/deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORTELLE_BUILD_FUZZ=ON -DVORTELLE_BUILD_TESTS=OFF -DVORTELLE_BUILD_BENCH=OFF \
  -DVORTELLE_BUILD_GUI=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")

# The targets run side by side, one per processor (each fuzzer is one
# process), each one's output shown whole when it ends.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
jobs=$(nproc)
pids=()
names=()
failed=0
# Waits for the oldest target still running and shows its output.
collect() {
  local status=0
  wait "${pids[0]}" || status=$?
  echo "== fuzz_${names[0]} for ${seconds}s (exit $status)"
  cat "$logs/${names[0]}.log"
  if [ "$status" -ne 0 ]; then failed=1; fi
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
for target in "${targets[@]}"; do
  # The committed seeds stay as they are; what the fuzzer learns goes to a
  # working corpus in the build folder.
  work="$BUILD_DIR/corpus/$target"
  findings="$BUILD_DIR/findings/$target"
  mkdir -p "$work" "$findings"
  if [ "${#pids[@]}" -ge "$jobs" ]; then collect; fi
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$BUILD_DIR/bin/fuzz_$target" -max_total_time="$seconds" -seed="${FUZZ_SEED:-0}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "fuzz/corpus/$target" >"$logs/$target.log" 2>&1 &
  pids+=("$!")
  names+=("$target")
done
while [ "${#pids[@]}" -gt 0 ]; do collect; done
if [ "$failed" -ne 0 ]; then
  echo "a fuzz target failed" >&2
  exit 1
fi
