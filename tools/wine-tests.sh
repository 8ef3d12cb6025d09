#!/usr/bin/env bash
# Builds the windows preset and runs the Windows platform checks under Wine, headless, in a
# fresh private prefix. Needs Debian's wine and wine64 packages (.ci/run installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in wine wineserver; do
  command -v "$tool" >/dev/null ||
    { echo "$tool not found: apt-get install --no-install-recommends wine wine64"; exit 1; }
done

cmake --preset windows >/dev/null
cmake --build --preset windows
program=build/windows/tests/windows/rakoda_windows_tests.exe

prefix=$(mktemp -d)
export WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
# Ends this prefix's server and whatever still runs in it, then the prefix itself.
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

# Set the prefix up first so that its one-time noise stays out of the checks' output.
timeout 180 wineboot --init >/dev/null 2>&1 || { echo "wineboot failed in $prefix"; exit 1; }
wineserver -w
timeout 120 wine "$program"
