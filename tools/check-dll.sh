#!/usr/bin/env bash
# rakoda.dll must be a PE32+ x86-64 DLL exporting exactly the two entry points and importing
# only Windows system DLLs.
set -euo pipefail
dll=${1:-build/windows/src/rakoda.dll}
dump=$(x86_64-w64-mingw32-objdump -p "$dll")

grep -q '^Magic[[:space:]]*020b' <<<"$dump" || { echo "not PE32+: $dll"; exit 1; }
x86_64-w64-mingw32-objdump -f "$dll" | grep -q 'architecture: i386:x86-64' ||
  { echo "not x86-64: $dll"; exit 1; }
# The Characteristics word lists its flags on the lines after it; DLL is 0x2000.
chars=$(sed -n 's/^Characteristics[[:space:]]*0x\([0-9a-fA-F]*\).*/\1/p' <<<"$dump")
(( (16#$chars & 0x2000) != 0 )) || { echo "not a DLL: $dll"; exit 1; }

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
          sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
if [ "$exports" != "vorn_plugin_init vorn_plugin_shutdown " ]; then
  echo "unexpected exports: $exports"; exit 1
fi

allowed='^(kernel32|user32|msvcrt|advapi32|bcrypt|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
while read -r name; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$name")
  [[ $lower =~ $allowed ]] || { echo "imports a non-system DLL: $name"; exit 1; }
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")

echo "rakoda.dll: PE32+ x86-64 DLL; exports: $exports; imports:" \
  $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
