# Sourced by the scripts that run Windows programs under Wine:
#
#   source tools/wine-prefix.sh [TOOL...]
#
# checks that wine, wineserver and the TOOLs are installed, sets up a fresh private prefix below
# a temporary directory of this run ($wine_work, removed on exit with everything in it, after the
# prefix's server has ended), and leaves that server ended, so that the next one may start with a
# display.
for tool in wine wineserver "$@"; do
  command -v "$tool" >/dev/null ||
    { echo "$tool not found: apt-get install --no-install-recommends wine wine64 xvfb xauth"; exit 1; }
done

wine_work=$(mktemp -d)
# No debugger: a crash ends the run (and fails it) instead of waiting for one.
export WINEPREFIX=$wine_work/prefix WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine_cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$wine_work"
}
trap wine_cleanup EXIT

# The prefix's one-time set-up, headless and quiet, so that its noise stays out of the output.
DISPLAY='' timeout 180 wineboot --init >/dev/null 2>&1 ||
  { echo "wineboot failed in $WINEPREFIX"; exit 1; }
# No window manager runs on the virtual display: Wine places and focuses its windows itself
# instead of waiting for one (two seconds at every window that goes away).
DISPLAY='' wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
  { echo "could not set up Wine's window handling in $WINEPREFIX"; exit 1; }
wineserver -w
