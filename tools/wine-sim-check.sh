#!/usr/bin/env bash
# The differential check: each scenario (vorn-sim's default tour and every file of
# sim/scenarios/) is played by vorn-sim on Linux through librakoda.so and by vorn-sim.exe under
# Wine through rakoda.dll, the product itself. The two runs must print the same, byte for byte
# (the host log with its status texts, the geometry and wheel printouts, the block fields of
# `print state`, the files the scenario prints), leave the same plugin data folder byte for byte
# (profiles, Loftra presets and bindings) and draw the same pictures (the stance drawing, the ride
# plots, the menu).
#
# Reads of the game's memory by rakoda.dll are answered as on Windows, not as Wine answers them:
# vorn-sim.exe points the DLL's import slot for ReadProcessMemory at sim/os/win32/process_reads.*,
# so that a no-access, guard or uncommitted page, or a short-read mark, ends the read short with
# ERROR_PARTIAL_COPY where Wine's own call copies from any page and reports the read whole.
#
# Normalized before comparing, and only this: the session id of `print state` ("session
# 05254d8657bf99ea"), which the plugin draws fresh and at random at every start, on either system.
# Nothing else: vorn-sim prints relative paths with "/" on both systems and writes its output as
# bytes (no "\r\n" on Windows), the plugin's texts carry no address, and the capture names (with
# the system's millisecond clock in them) do not reach the printout of these scenarios.
#
# Builds both presets; runs Wine in a fresh private prefix on a virtual display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target vorn-sim rakoda >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null

# Scenarios vorn-sim.exe cannot play yet, and why.
declare -A not_on_windows=(
  [linked-profile]="Wine 8.0 lets a Windows program make no link (CreateSymbolicLinkW reports success and makes none, FSCTL_SET_REPARSE_POINT is not supported) and shows a Unix link to a file as that file"
)

source tools/wine-prefix.sh xvfb-run
work=$wine_work

names=(default)
for file in sim/scenarios/*.txt; do names+=("$(basename "$file" .txt)"); done
played=()
for name in "${names[@]}"; do
  if [ -n "${not_on_windows[$name]:-}" ]; then
    echo "not yet played on Windows: $name (${not_on_windows[$name]})"
    continue
  fi
  played+=("$name")
  mkdir -p "$work/$name/linux" "$work/$name/windows"
  scenario=()
  [ "$name" = default ] || scenario=("$PWD/sim/scenarios/$name.txt")
  (cd "$work/$name/linux" &&
    "$OLDPWD/build/default/sim/vorn-sim" --keep-data data "${scenario[@]}" >printed.txt)
  windows_scenario=()
  [ "$name" = default ] || windows_scenario=("$(winepath -w "${scenario[0]}")")
  printf '%s\0' "$name" "${windows_scenario[@]}" >"$work/$name/windows/args"
done
[ ${#played[@]} -gt 0 ] || { echo "no scenario to compare"; exit 1; }

# The Windows runs, one after another on one display; winepath's server ends first, so that the
# game's server starts with the display.
plugin=$(winepath -w build/windows/src/rakoda.dll)
exe=$PWD/build/windows/sim/vorn-sim.exe
wineserver -w
start=$(date +%s)
timeout 900 xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
  set -euo pipefail
  exe=$1 plugin=$2 work=$3; shift 3
  for name in "$@"; do
    mapfile -d "" args <"$work/$name/windows/args"
    (cd "$work/$name/windows" &&
      wine "$exe" --plugin "$plugin" --keep-data data "${args[@]:1}" >printed.txt)
  done' _ "$exe" "$plugin" "$work" "${played[@]}"
echo "Windows runs under Wine: $(($(date +%s) - start)) s for ${played[*]}"

normalize() {
  local run
  for run in "$work/$1/linux" "$work/$1/windows"; do
    sed -i -E 's/session [0-9a-f]{16}/session <id>/' "$run/printed.txt"
  done
}

# Printout, data folder and pictures of one scenario; the differences go to $2.
compare() {
  local linux=$work/$1/linux windows=$work/$1/windows same=0
  normalize "$1"
  diff -u "$linux/printed.txt" "$windows/printed.txt" >"$2" || same=1
  diff -r "$linux/data" "$windows/data" >>"$2" || same=1
  if [ -d "$linux/out" ] || [ -d "$windows/out" ]; then
    diff -r "$linux/out" "$windows/out" >>"$2" 2>&1 || same=1
  fi
  return $same
}

failed=0
for name in "${played[@]}"; do
  linux=$work/$name/linux
  if ! compare "$name" "$work/$name.diff"; then
    echo "== $name: the Windows run differs (Linux first)"
    head -n 60 "$work/$name.diff"
    failed=1
    continue
  fi
  echo "$name: the same ($(wc -l <"$linux/printed.txt") lines printed, $(find "$linux/data" -type f | wc -l) data files, $(find "$linux" -name '*.svg' | wc -l) pictures)"
done
exit $failed
