#!/usr/bin/env bash
# Plays a scenario (the default tour without one) with vorn-sim.exe under Wine: the simulated
# game as a Windows program, loading the freshly built rakoda.dll from a laid-out game folder.
# Builds the windows preset first; runs in a fresh private prefix on a virtual display of its own
# (the game has a real window). Prints what vorn-sim prints; its pictures go to out/ as on Linux.
#
#   bash tools/wine-sim.sh [SCENARIO_FILE]
#
# Needs Debian's wine, wine64, xvfb and xauth (.ci/run installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null

source tools/wine-prefix.sh xvfb-run

args=(--plugin "$(winepath -w build/windows/src/rakoda.dll)")
[ $# -gt 0 ] && args+=("$(winepath -w "$1")")
# winepath started a server without a display; the game's must have one.
wineserver -w
# The game's window is 1600 by 900 at (160, 90): the screen holds it whole.
timeout 600 xvfb-run -a -s "-screen 0 1920x1080x24" wine build/windows/sim/vorn-sim.exe \
  "${args[@]}"
