#!/usr/bin/env bash
# Builds the Linux plugin and plays vorn-sim's default scenario through it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target vorn-sim rakoda >/dev/null
# The tour's pictures (the ride over time, as SVG) go beside the build.
mkdir -p build/default/pictures
exec ./build/default/sim/vorn-sim --pictures build/default/pictures "$@"
