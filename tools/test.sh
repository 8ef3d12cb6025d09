#!/usr/bin/env bash
# Builds everything and runs all tests: each test alone under ctest, then each test binary whole
# in a shuffled order. One line per stage, the build's and ctest's own progress, and a last line
# that counts the tests passed.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== setup: the Debian packages the build needs"
bash tools/setup.sh
echo "== configure: build/default"
cmake --preset default >/dev/null
echo "== build"
cmake --build --preset default
echo "== ctest: each test alone"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
ctest --preset default --progress --output-junit "$report"
bash tools/shuffled-tests.sh build/default "$report"
