#!/usr/bin/env bash
# Runs every test binary of a build once whole, in a shuffled order: ctest runs each test in a
# process of its own, which hides state one test leaves for the next. The seed is printed, and
# RAKODA_SHUFFLE_SEED=N repeats an order.
set -euo pipefail
build=${1:?usage: shuffled-tests.sh BUILD_DIRECTORY}
seed=${RAKODA_SHUFFLE_SEED:-$((RANDOM % 99999 + 1))}
found=0
for binary in "$build"/tests/rakoda_*tests; do
  [ -x "$binary" ] || continue
  found=1
  echo "== $(basename "$binary") whole, shuffled with seed $seed"
  "$binary" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
done
[ "$found" -eq 1 ] || { echo "no test binaries below $build/tests" >&2; exit 1; }
