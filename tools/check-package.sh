#!/usr/bin/env bash
# The player's package must hold exactly rakoda.dll, rakoda/ui/rakoda.luau and INSTALL.txt at its
# root, the first two identical to what the build made (the template as generated from the readable
# script, within the 32 KiB the plugin accepts), and INSTALL.txt plain ASCII
# text that tells the player about F6, profiles, the log and uninstalling.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}

shopt -s nullglob
packages=("$build"/rakoda-*-win64.zip)
[ ${#packages[@]} -eq 1 ] || { echo "expected one rakoda-<version>-win64.zip in $build"; exit 1; }
package=${packages[0]}
version=$(basename "$package" -win64.zip)
version=${version#rakoda-}

listing=$(cmake -E tar tf "$package" | sort | tr '\n' ' ')
expected="INSTALL.txt rakoda.dll rakoda/ui/rakoda.luau "
[ "$listing" = "$expected" ] || { echo "package holds: $listing; expected: $expected"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$OLDPWD/$package")
cmp "$work/rakoda.dll" "$build/src/rakoda.dll" || { echo "packaged DLL differs from the build"; exit 1; }
cmp "$work/rakoda/ui/rakoda.luau" "$build/rakoda/ui/rakoda.luau" ||
  { echo "packaged UI template differs from the generated $build/rakoda/ui/rakoda.luau"; exit 1; }
size=$(wc -c < "$work/rakoda/ui/rakoda.luau")
[ "$size" -le 32768 ] || { echo "packaged UI template holds $size bytes, above 32768"; exit 1; }
# The name's version is the one the DLL reports to the host.
grep -q --binary-files=text -F "$version" "$work/rakoda.dll" ||
  { echo "rakoda.dll does not carry version $version"; exit 1; }

install=$work/INSTALL.txt
LC_ALL=C grep -q -P '[^\x09\x0a\x20-\x7e]' "$install" && { echo "INSTALL.txt is not plain ASCII"; exit 1; }
for needed in "$version" 'plugins\rakoda.dll' 'plugins\rakoda\ui\rakoda.luau' F6 \
  'plugins\rakoda\profiles\' "Rakoda loaded" Loftra Keys Esc Uninstalling; do
  grep -q -F "$needed" "$install" || { echo "INSTALL.txt does not mention: $needed"; exit 1; }
done
echo "$(basename "$package"): $listing"
