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

for tool in wine wineserver xvfb-run; do
  command -v "$tool" >/dev/null ||
    { echo "$tool not found: apt-get install --no-install-recommends wine wine64 xvfb xauth"; exit 1; }
done

cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null

prefix=$(mktemp -d)
# No debugger: a crash ends the run (and fails the check) instead of waiting for one.
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

# The prefix's one-time set-up, headless and quiet; its server ends before the display comes.
DISPLAY='' timeout 180 wineboot --init >/dev/null 2>&1 || { echo "wineboot failed in $prefix"; exit 1; }
wineserver -w

args=(--plugin "$(winepath -w build/windows/src/rakoda.dll)")
[ $# -gt 0 ] && args+=("$(winepath -w "$1")")
# winepath started a server without a display; the game's must have one.
wineserver -w
# The game's window is 1600 by 900 at (160, 90): the screen holds it whole.
timeout 600 xvfb-run -a -s "-screen 0 1920x1080x24" wine build/windows/sim/vorn-sim.exe \
  "${args[@]}"
