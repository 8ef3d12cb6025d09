#!/usr/bin/env bash
# The Luau cache (cmake/luau.cmake) against what it must survive: an entry built once and
# reused, another compiler getting an entry of its own, a damaged entry built again, a build
# killed half way, two builds filling the cache at once, and a read-only or full cache folder,
# where the build goes on without the cache and says so. Each case configures its own build
# folders (Release, without the analyzer, so that an entry builds in seconds) against a cache
# folder of its own; the read-only and full folders are file systems mounted in a private mount
# namespace, and are skipped, saying so, where unshare is not allowed.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# configure BUILD CACHE [CMAKE ARGUMENTS]: prints the cache's lines.
configure() {
  local build=$1 cache=$2
  shift 2
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAKODA_SCRIPT_ANALYSIS=OFF \
    -DRAKODA_LUAU_CACHE="$cache" "$@" 2>&1 >/dev/null | grep '^Luau: ' || true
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
entries() { find "$1" -mindepth 1 -maxdepth 1 -type d -name '0.*' | wc -l; }

cache=$work/cache
configure "$work/b1" "$cache" >"$work/out"
check "an empty cache builds the entry" 'has "^Luau: built "'
entry=$(sed -n 's/^Luau: built \(.*\) in [0-9]* s$/\1/p' "$work/out")
build=$work/b2
configure "$build" "$cache" >"$work/out"
check "another build folder reuses it" 'has "^Luau: reused $entry\$"'
cmake --build "$build" --target vorn-sim >"$work/out" 2>&1
check "the imported libraries link" '[ -x "$build/sim/vorn-sim" ]'

configure "$work/b3" "$cache" -DCMAKE_CXX_COMPILER=clang++ >"$work/out"
check "another compiler builds an entry of its own" \
  'has "^Luau: built " && ! has "$entry" && [ "$(entries "$cache")" = 2 ]'

library=$(find "$entry/lib" -name '*Luau.VM*' | head -n 1)
truncate -s 1000 "$library"
configure "$work/b4" "$cache" >"$work/out"
check "a damaged entry is built again" \
  'has "is not sound \(its files differ from its manifest\): building it again" &&
   has "^Luau: built $entry" && [ "$(stat -c %s "$library")" -gt 1000 ]'

# A build killed while it fills the cache leaves no entry, and the next one builds it whole.
cache=$work/killed
setsid bash -c "$(declare -f configure); configure '$work/b5' '$cache'" >"$work/out" 2>&1 &
filler=$!
for _ in $(seq 600); do
  compiled=$(find "$cache" -path '*/.0.*/build/*.o' 2>/dev/null | head -n 1 || true)
  [ -n "$compiled" ] && break
  sleep 0.1
done
kill -- -"$filler" 2>/dev/null || true
wait "$filler" 2>/dev/null || true
configure "$work/b6" "$cache" >"$work/out"
check "a build killed half way leaves nothing used, and the next builds the entry" \
  '[ -n "$compiled" ] && has "^Luau: built " && [ -z "$(find "$cache" -name ".0.*")" ]'

# Two builds filling an empty cache at once: one builds, the other waits and reuses.
cache=$work/together
first=$work/b7 second=$work/b8
configure "$first" "$cache" >"$work/first" &
configure "$second" "$cache" >"$work/second" &
wait
cat "$work/first" "$work/second" >"$work/out"
check "two builds at once: one builds, the other waits and reuses" \
  '[ "$(count "^Luau: built ")" = 1 ] && [ "$(count "^Luau: reused ")" = 1 ] &&
   [ "$(entries "$cache")" = 1 ]'

# Read-only and full cache folders: the build goes on with Luau built in its own folder.
if unshare -m true 2>/dev/null; then
  mkdir -p "$work/mounted"
  build=$work/b9
  unshare -m bash -c "mount -t tmpfs -o size=4M,ro tmpfs '$work/mounted' &&
    $(declare -f configure); configure '$build' '$work/mounted/luau' &&
    cmake --build '$build' --target vorn-sim >/dev/null" >"$work/out" 2>&1 || true
  check "a read-only cache folder: built in the build folder, and said so" \
    'has "cannot be written: building Luau in this build folder instead" &&
     [ -x "$build/sim/vorn-sim" ]'
  unshare -m bash -c "mount -t tmpfs -o size=22M tmpfs '$work/mounted' &&
    $(declare -f configure); configure '$work/b10' '$work/mounted/luau' &&
    find '$work/mounted/luau' -name '*0.*' -not -name '*.lock' >'$work/left'" >"$work/out" 2>&1 || true
  check "a full cache folder: built in the build folder, said so, nothing left behind" \
    'has "failed in .*: building Luau in this build folder instead" && [ ! -s "$work/left" ]'
else
  echo "skipped: the read-only and full cache folders (unshare -m is not allowed here)"
fi
exit $failed
