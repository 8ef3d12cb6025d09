#!/usr/bin/env bash
# Builds the windows preset and runs, under Wine, in a fresh private prefix: the Windows platform
# checks (headless), then the Windows test host driving the freshly built rakoda.dll (on a
# virtual display). Needs Debian's wine and wine64 packages, and xvfb and xauth for the
# real-window checks (.ci/run installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows >/dev/null
cmake --build --preset windows
checks=build/windows/tests/windows/rakoda_windows_tests.exe
host=build/windows/tests/windows/host/rakoda_windows_host.exe

source tools/wine-prefix.sh
# The platform checks run headless; the test host gets a display of its own below.
export DISPLAY=
# A network share for the path checks: Wine maps \\server\share to dosdevices/unc/server/share.
share_folder=$WINEPREFIX/share
mkdir -p "$share_folder" "$WINEPREFIX/dosdevices/unc/rakoda-server"
ln -s "$share_folder" "$WINEPREFIX/dosdevices/unc/rakoda-server/share"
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
