#!/usr/bin/env bash
# The Luau cache (cmake/luau.cmake) against what it must survive: an entry stored once and
# reused, another compiler and other flags getting an entry of their own, a damaged entry not
# used but built again (found when configuring, and found by a build that had configured with it
# sound), a build killed half way and the leftovers of one, two builds storing at once, and a
# read-only or full cache folder, which only keep the entry from being stored, said so. Each case configures
# build folders of its own (Release, without the analyzer, so that Luau builds in seconds) and
# builds their Luau libraries against a cache folder of its own; the read-only and full folders
# are file systems mounted in a private mount namespace, and are skipped, saying so, where
# unshare is not allowed.
set -euo pipefail
cd "$(dirname "$0")/.."
# Below the checkout, so that ccache serves Luau's objects from one case to the next.
mkdir -p build
work=$(mktemp -d "$PWD/build/check-luau-cache.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# luau BUILD CACHE [TARGETS [CMAKE ARGUMENTS]]: configures BUILD, builds TARGETS (Luau's
# libraries by default) and prints the lines the cache said.
luau() {
  local build=$1 cache=$2 target=${3:-luau_libraries}
  shift 2
  [ $# -eq 0 ] || shift
  { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAKODA_SCRIPT_ANALYSIS=OFF \
      -DRAKODA_LUAU_CACHE="$cache" "$@" >/dev/null &&
    cmake --build "$build" --target $target; } 2>&1 | grep -E '^ *Luau: ' || true
}
# check NAME CONDITION: one line for the case, and the lines it printed when it fails.
check() {
  if eval "$2"; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    sed 's/^/    /' "$work/out"
    failed=1
  fi
}
has() { grep -q -E "$1" "$work/out"; }
count() { grep -c -E "$1" "$work/out" || true; }
entries() { { find "$1" -mindepth 1 -maxdepth 1 -type d -name '0.*' 2>/dev/null || true; } | wc -l; }

cache=$work/cache
luau "$work/b1" "$cache" >"$work/out"
check "an empty cache: built here and stored" 'has "^Luau: built here and stored as "'
entry=$(sed -n 's/^Luau: built here and stored as //p' "$work/out")
build=$work/b2
luau "$build" "$cache" vorn-sim >"$work/out"
check "another build folder reuses it, and links it" \
  'has "^Luau: reused $entry\$" && [ -x "$build/sim/vorn-sim" ]'

luau "$work/b3" "$cache" luau_libraries -DCMAKE_CXX_COMPILER=clang++ >"$work/out"
check "another compiler stores an entry of its own" \
  'has "^Luau: built here and stored as " && ! has "$entry" && [ "$(entries "$cache")" = 2 ]'
luau "$work/b3f" "$cache" luau_libraries -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS >"$work/out"
check "other compiler flags store an entry of their own" \
  'has "^Luau: built here and stored as " && ! has "$entry" && [ "$(entries "$cache")" = 3 ]'

library=$(find "$entry/lib" -name '*Luau.VM*' | head -n 1)
truncate -s 1000 "$library"
luau "$work/b4" "$cache" >"$work/out"
check "an entry damaged before configuring is built anew" \
  'has "its files differ from its manifest: building Luau here" &&
   has "^Luau: built here and stored as $entry" && [ "$(stat -c %s "$library")" -gt 1000 ]'
cmake --build "$build" --target vorn-sim >/dev/null 2>&1
truncate -s 1000 "$library"
for _ in 1 2; do
  cmake --build "$build" --target luau_libraries vorn-sim 2>&1 | grep -E '^ *Luau: ' || true
done >"$work/out"
check "an entry damaged after configuring is not linked, and the next build builds it anew" \
  'has "is not sound \(its files differ from its manifest\) and is not used" &&
   has "^Luau: built here and stored as $entry" && [ "$(stat -c %s "$library")" -gt 1000 ] &&
   [ "$build/sim/vorn-sim" -nt "$library" ]'

# A build killed while it builds Luau stores nothing; the leftovers of one killed while it
# stored are removed, and the next build stores the entry whole.
cache=$work/killed
# Flags of its own, so that ccache has none of its objects and the build takes a while.
setsid bash -c "$(declare -f luau); luau '$work/b5' '$cache' luau_libraries \
  -DCMAKE_CXX_FLAGS=-DRAKODA_KILLED_BUILD=$RANDOM" >"$work/out" 2>&1 &
filler=$!
for _ in $(seq 600); do
  compiled=$(find "$work/b5/_deps" -name '*.o' 2>/dev/null | head -n 1 || true)
  [ -n "$compiled" ] && break
  sleep 0.1
done
kill -- -"$filler" 2>/dev/null || true
wait "$filler" 2>/dev/null || true
stored_early=$(entries "$cache")
mkdir -p "$cache/.$(basename "$entry").half" && echo part >"$cache/.$(basename "$entry").half/x"
luau "$work/b6" "$cache" >"$work/out"
check "a build killed half way stores nothing, and the next stores the entry whole" \
  '[ -n "$compiled" ] && [ "$stored_early" = 0 ] && has "^Luau: built here and stored as " &&
   [ -z "$(find "$cache" -name ".0.*")" ]'

# Two builds storing into an empty cache at once: one stores, the other finds it stored.
cache=$work/together
luau "$work/b7" "$cache" >"$work/first" &
luau "$work/b8" "$cache" >"$work/second" &
wait
cat "$work/first" "$work/second" >"$work/out"
check "two builds at once: one stores, the other finds it stored" \
  '[ "$(count "^Luau: built here and stored as ")" = 1 ] &&
   [ "$(count "is stored, by this or another build")" = 1 ] && [ "$(entries "$cache")" = 1 ]'

# Read-only and full cache folders: the build goes on with its own Luau.
if unshare -m true 2>/dev/null; then
  mkdir -p "$work/mounted"
  build=$work/b9
  unshare -m bash -c "mount -t tmpfs -o size=4M,ro tmpfs '$work/mounted' &&
    $(declare -f luau); luau '$build' '$work/mounted/luau' 'luau_libraries vorn-sim'" >"$work/out" 2>&1 || true
  check "a read-only cache folder: built here, not stored, said so" \
    'has "not stored in the cache, whose folder .* cannot be written" && [ -x "$build/sim/vorn-sim" ]'
  unshare -m bash -c "mount -t tmpfs -o size=1M tmpfs '$work/mounted' &&
    $(declare -f luau); luau '$work/b10' '$work/mounted/luau' &&
    find '$work/mounted/luau' -name '*0.*' -not -name '*.lock' >'$work/left'" >"$work/out" 2>&1 || true
  check "a full cache folder: built here, not stored, said so, nothing left behind" \
    'has "not stored in the cache folder .*: " && [ ! -s "$work/left" ]'
else
  echo "skipped: the read-only and full cache folders (unshare -m is not allowed here)"
fi
exit $failed
