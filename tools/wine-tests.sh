#!/usr/bin/env bash
# Builds the windows preset and runs, under Wine, headless, in a fresh private prefix: the
# Windows platform checks, then the Windows test host driving the freshly built rakoda.dll. Needs Debian's wine and wine64 packages (.ci/run installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in wine wineserver; do
  command -v "$tool" >/dev/null ||
    { echo "$tool not found: apt-get install --no-install-recommends wine wine64"; exit 1; }
done

cmake --preset windows >/dev/null
cmake --build --preset windows
checks=build/windows/tests/windows/rakoda_windows_tests.exe
host=build/windows/tests/windows/host/rakoda_windows_host.exe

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
# A network share for the path checks: Wine maps \\server\share to dosdevices/unc/server/share.
share_folder=$prefix/share
mkdir -p "$share_folder" "$prefix/dosdevices/unc/rakoda-server"
ln -s "$share_folder" "$prefix/dosdevices/unc/rakoda-server/share"
export RAKODA_TEST_SHARE='\\rakoda-server\share'
RAKODA_TEST_SHARE_FOLDER=$(winepath -w "$share_folder")
export RAKODA_TEST_SHARE_FOLDER

echo "== Windows platform checks"
timeout 120 wine "$checks"
echo "== Windows test host"
timeout 300 wine "$host" "$(winepath -w build/windows/src/rakoda.dll)" \
  "$(winepath -w rakoda/ui/rakoda.luau)"
