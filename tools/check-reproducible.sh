#!/usr/bin/env bash
# rakoda.dll and the player's package come out as the same bytes from the same commit wherever
# and whenever they are built: the windows build in BUILD (default build/windows) against the
# same commit cloned into another folder and built there later, in a build folder of another
# name, without the compiler cache (so that the compiler writes every object again).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "the checkout has uncommitted changes; the other build is of the commit: commit first"
  exit 1
fi
archive=$(sed -n 's/^RAKODA_LUAU_ARCHIVE:FILEPATH=//p' "$build/CMakeCache.txt")
cmake --build "$build" --target rakoda_package >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
other=$work/another/folder/rakoda
git clone --quiet --no-hardlinks "$PWD" "$other"
git -C "$other" checkout --quiet "$(git rev-parse HEAD)"
start=$(date +%s)
(cd "$other" &&
  CCACHE_DISABLE=1 cmake --preset windows -B out/dll -DRAKODA_WINDOWS_TESTS=OFF \
    -DRAKODA_LUAU_ARCHIVE="$archive" >/dev/null &&
  CCACHE_DISABLE=1 cmake --build out/dll --target rakoda_package >/dev/null)
echo "built again in $other/out/dll without ccache: $(($(date +%s) - start)) s"

failed=0
for file in src/rakoda.dll "$(cd "$build" && ls rakoda-*-win64.zip)"; do
  if cmp -s "$build/$file" "$other/out/dll/$file"; then
    echo "$(basename "$file"): the same $(wc -c <"$build/$file") bytes ($(sha256sum "$build/$file" | cut -c1-16))"
  else
    echo "$(basename "$file") differs between $build and another folder:" \
      "$(cmp -l "$build/$file" "$other/out/dll/$file" 2>&1 | wc -l) bytes"
    failed=1
  fi
done
exit $failed
