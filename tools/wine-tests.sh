#!/usr/bin/env bash
# Builds the windows preset and runs, under Wine, in a fresh private prefix: the Windows platform
# checks (headless), then the Windows test host driving the freshly built rakoda.dll (on a
# virtual display). Needs Debian's wine and wine64 packages, and xvfb and xauth for the
# real-window checks (.ci/run installs them).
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
dll=$(winepath -w build/windows/src/rakoda.dll)
template=$(winepath -w build/windows/rakoda/ui/rakoda.luau)
# On a virtual display: the input checks play the game with a real window (they skip without
# one, so without xvfb-run the rest still runs headless). The prefix's server must end first:
# the desktop of a server started without a display stays without one.
display=()
if command -v xvfb-run >/dev/null; then
  wineserver -w
  display=(xvfb-run -a)
  export RAKODA_TEST_DISPLAY=1
else
  echo "xvfb-run not found (apt-get install xvfb xauth): the real-window checks are skipped"
fi
timeout 300 "${display[@]}" wine "$host" "$dll" "$template"
