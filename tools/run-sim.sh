#!/usr/bin/env bash
# Builds the Linux plugin and plays vorn-sim's default scenario through it (arguments go to
# vorn-sim: --quiet, a scenario file). One line per stage, then the build's own progress.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== setup: the Debian packages the build needs"
bash tools/setup.sh
echo "== configure: build/default"
cmake --preset default >/dev/null
echo "== build: vorn-sim and the plugin"
cmake --build --preset default --target vorn-sim rakoda luau_libraries
echo "== vorn-sim ${*:-(the default tour)}"
exec ./build/default/sim/vorn-sim "$@"
