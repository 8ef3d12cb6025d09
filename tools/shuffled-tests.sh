#!/usr/bin/env bash
# Runs every test binary of a build once whole, in a shuffled order: ctest runs each test in a
# process of its own, which hides state one test leaves for the next. The seed is printed, and
# RAKODA_SHUFFLE_SEED=N repeats an order. The last line counts the tests passed, also those of
# the ctest run whose JUnit report is given.
set -euo pipefail
build=${1:?usage: shuffled-tests.sh BUILD_DIRECTORY [CTEST_JUNIT_REPORT]}
ctest_report=${2:-}
seed=${RAKODA_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Test results of a report, by the word the report gives them.
count() { { grep -o "$1" "$2" || true; } | wc -l; }

found=0 passed=0 skipped=0
for binary in "$build"/tests/rakoda_*tests; do
  [ -x "$binary" ] || continue
  found=1
  echo "== $(basename "$binary") whole, shuffled with seed $seed"
  "$binary" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 \
    --gtest_output="json:$work/run.json"
  passed=$((passed + $(count '"result": "COMPLETED"' "$work/run.json")))
  skipped=$((skipped + $(count '"result": "SKIPPED"' "$work/run.json")))
done
[ "$found" -eq 1 ] || { echo "no test binaries below $build/tests" >&2; exit 1; }

summary="$passed in the whole-binary runs (seed $seed)"
[ "$skipped" -eq 0 ] || summary+=", $skipped skipped"
if [ -n "$ctest_report" ]; then
  ctest_summary="$(count 'status="run"' "$ctest_report") under ctest"
  ctest_skipped=$(count 'status="skipped"' "$ctest_report")
  [ "$ctest_skipped" -eq 0 ] || ctest_summary+=" ($ctest_skipped skipped)"
  summary="$ctest_summary, $summary"
fi
echo "== all tests passed: $summary"
