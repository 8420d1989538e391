#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the unit, widget and end-to-end
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for a short bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test
# The guideline's promises: a formatted tree (the test build itself treats warnings as errors)
# and, after the tests, no clang-tidy finding.
"$root/scripts/check-format.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
(cd "$root/build-test" && ctest --output-on-failure -j"${ORVO_JOBS:-2}" --timeout 300)
# The committed clang-tidy checks, at zero findings.
"$root/scripts/tidy.sh" "$root/build-test"

"$root/scripts/setup.sh" fuzz
seconds=${ORVO_FUZZ_SECONDS:-30}
for target in "$root"/build-fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/seeds/${name#fuzz_}"
  dict="$root/fuzz/dict/${name#fuzz_}.dict"
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    $( [ -f "$dict" ] && echo "-dict=$dict" ) \
    "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) 2>"$root/build-fuzz/$name.out" \
    || { tail -50 "$root/build-fuzz/$name.out"; exit 1; }
done
echo "all tests passed"
