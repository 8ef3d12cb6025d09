#!/usr/bin/env bash
# Builds everything and runs all tests: each test alone under ctest, then each test binary whole
# in a shuffled order.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --workflow --preset default
bash tools/shuffled-tests.sh build/default
