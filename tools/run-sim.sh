#!/usr/bin/env bash
# Builds the Linux plugin and plays vorn-sim's default scenario through it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vorn-sim rakoda >/dev/null
exec ./build/default/sim/vorn-sim "$@"
