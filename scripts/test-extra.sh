#!/usr/bin/env bash
# The reliability guards beside the main test run: ThreadSanitizer over the flash worker and the
# end-to-end tests, then every fuzz target for a short run from its seed corpus.
#   scripts/test-extra.sh [SECONDS_PER_FUZZER]   (default 20)
# Builds only what it runs: the worker and e2e test programs in the `tsan` preset and the fuzz
# targets in the `fuzz` preset. The committed corpora are never changed: each run works on a copy.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
jobs=$(nproc)
status=0

tsan_tests=(atapi_transfer_test e2e_typical_run_test e2e_startup_cases_test e2e_update_cases_test
            e2e_main_window_test e2e_preparation_test e2e_reliability_test e2e_fault_matrix_test)
echo "=== tsan: configure and build (${tsan_tests[*]})"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target "${tsan_tests[@]}"
echo "=== tsan: the flash worker and the end-to-end tests"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for test in "${tsan_tests[@]}"; do
  binary=$(find build/tsan/tests -type f -name "$test" -perm -u+x | head -n 1)
  filter='*'
  [ "$test" = atapi_transfer_test ] && filter='ParserTest.*'  # the worker's tests of that program
  echo "--- $test"
  "$binary" --gtest_filter="$filter" --gtest_brief=1 || status=1
done

fuzzers=(config_block_fuzz command_line_fuzz manifest_fuzz scenario_fuzz drive_reply_fuzz flash_worker_fuzz
         port_engine_fuzz mtk_driver_fuzz sysfs_fuzz pack_regions_fuzz)
echo "=== fuzz: configure and build (${fuzzers[*]})"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${fuzzers[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for fuzzer in "${fuzzers[@]}"; do
  corpus=fuzz/corpus/${fuzzer%_fuzz}
  mkdir -p "$work/$fuzzer"
  cp -r "$corpus/." "$work/$fuzzer/"
  echo "=== fuzz: $fuzzer for $seconds s"
  if ! (cd "$work" && "$OLDPWD/build/fuzz/fuzz/$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
          -print_final_stats=1 "$work/$fuzzer" >"$work/$fuzzer.log" 2>&1); then
    tail -n 60 "$work/$fuzzer.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$work/$fuzzer.log" || true
  fi
done
exit $status
