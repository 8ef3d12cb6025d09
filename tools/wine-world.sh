#!/usr/bin/env bash
# The world simulation (tests/integration/world_simulation_test.cpp: one world, many seeds,
# injected faults, the plugin's promises checked after every step) built as a Windows program
# on rakoda_core, the very objects rakoda.dll is linked from, and played under Wine against the
# Windows build of the world. Prints the end line over all seeds; the same seeds played on Linux
# must end with the same line (same ticks, faults, wheel checks and refusals), so a seed that
# takes another course under Wine fails the run even where no promise broke.
#
#   bash tools/wine-world.sh                                      seeds 1..128
#   RAKODA_SIM_SEEDS=N RAKODA_SIM_FIRST_SEED=F bash tools/wine-world.sh
#   RAKODA_SIM_SEED=S bash tools/wine-world.sh                    replays one seed
#
# The seeds start at 1, so that the first 64 are the ones tools/test.sh plays on Linux and the
# rest go beyond them; 128 of them take some 4 minutes in CI (a seed costs some 15 s of a run
# under Wine, where every ReadProcessMemory is a round trip to the Wine server, against some
# 65 ms on Linux; 256 took 530 s).
# They are split among parallel runs, each in a Wine prefix of its own: one prefix's server answers
# its programs one request at a time.
#
# Builds both presets; needs wine and xvfb (the game has a real window).
set -euo pipefail
cd "$(dirname "$0")/.."

only=${RAKODA_SIM_SEED:-}
first=${only:-${RAKODA_SIM_FIRST_SEED:-1}}
count=${RAKODA_SIM_SEEDS:-128}
[ -n "$only" ] && count=1
runs=${RAKODA_WINE_WORLD_RUNS:-8}
[ "$runs" -gt "$count" ] && runs=$count

cmake --preset default >/dev/null
cmake --build --preset default --target rakoda_tests >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target rakoda_world_simulation >/dev/null

source tools/wine-prefix.sh Xvfb
work=$wine_work

# Run i plays seeds [starts[i], starts[i] + counts[i]) in prefix$i, a copy of the fresh one, on a
# display of its own (Xvfb picks a free one), so that the runs' game windows never take the front
# from one another.
starts=() counts=() displays=() servers=()
world_cleanup() {
  local i
  for ((i = 0; i < ${#servers[@]}; i++)); do
    WINEPREFIX=$work/prefix$i wineserver -k 2>/dev/null || true
    kill "${servers[i]}" 2>/dev/null || true
  done
  wine_cleanup
}
trap world_cleanup EXIT
for ((i = 0; i < runs; i++)); do
  starts+=($((first + count * i / runs)))
  counts+=($((count * (i + 1) / runs - count * i / runs)))
  cp -a "$WINEPREFIX" "$work/prefix$i"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display$i" >/dev/null 2>&1 &
  servers+=($!)
done
for ((i = 0; i < runs; i++)); do
  for ((tries = 0; tries < 100; tries++)); do [ -s "$work/display$i" ] && break; sleep 0.1; done
  [ -s "$work/display$i" ] || { echo "Xvfb gave no display"; exit 1; }
  displays+=(":$(cat "$work/display$i")")
done

exe=$PWD/build/windows/tests/windows/world/rakoda_world_simulation.exe
start=$(date +%s)
players=()
for ((i = 0; i < runs; i++)); do
  DISPLAY=${displays[i]} WINEPREFIX=$work/prefix$i RAKODA_SIM_SEED= \
    RAKODA_SIM_FIRST_SEED=${starts[i]} RAKODA_SIM_SEEDS=${counts[i]} \
    timeout 900 wine "$exe" >"$work/run$i.txt" 2>&1 &
  players+=($!)
done
status=0
for player in "${players[@]}"; do wait "$player" || status=1; done
seconds=$(($(date +%s) - start))

for ((i = 0; i < runs; i++)); do
  if ! grep -q '^\[  PASSED  \] 1 test' "$work/run$i.txt"; then
    echo "== seeds ${starts[i]}..$((starts[i] + counts[i] - 1)) under Wine:"
    cat "$work/run$i.txt"
    status=1
  fi
done
[ "$status" -eq 0 ] || { echo "world simulation under Wine failed"; exit 1; }

# One end line over the runs: the seed range, then each count summed.
grep -h '^world simulation: ' "$work"/run*.txt | awk -v first="$first" -v last=$((first + count - 1)) '
  { n = split($0, word, " "); k = 0
    for (j = 1; j <= n; j++) if (word[j] ~ /^[0-9]+$/) sum[++k] += word[j] }
  END {
    printf "world simulation: seeds %d..%d, %d ticks, %d injected faults, %d wheel geometry checks, ", first, last, sum[1], sum[2], sum[3]
    printf "%d turned-basis refusals in %d seeds, %d shared-cylinder refusals in %d seeds, ", sum[4], sum[5], sum[6], sum[7]
    printf "%d glides watched to their target, %d presets applied by pad chord\n", sum[8], sum[9] }'
echo "under Wine: $seconds s for $count seeds in $runs runs side by side"

# The same seeds on Linux, run by run: a run that ends otherwise names its seeds.
differ=0
for ((i = 0; i < runs; i++)); do
  linux_line=$(RAKODA_SIM_SEED= RAKODA_SIM_FIRST_SEED=${starts[i]} RAKODA_SIM_SEEDS=${counts[i]} \
    build/default/tests/rakoda_tests --gtest_filter='WorldSimulation.*' | grep '^world simulation: ')
  windows_line=$(grep -h '^world simulation: ' "$work/run$i.txt" | tr -d '\r')
  if [ "$linux_line" != "$windows_line" ]; then
    printf 'the same seeds end otherwise on Linux:\n  Linux: %s\n  Wine:  %s\n' "$linux_line" \
      "$windows_line"
    differ=1
  fi
done
[ "$differ" -eq 0 ] || exit 1
echo "the same seeds on Linux end with the same line"
