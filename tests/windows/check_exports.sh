#!/usr/bin/env bash
# The DLL's export table holds exactly the command table's names, each
# decorated as _Name@16 (stdcall, four 32-bit arguments), and nothing else;
# and it imports from the system's libraries only.
#
#   tests/windows/check_exports.sh tessera.dll NAMES
#
# NAMES is a file with one command name a line (`tessera list | cut -d' ' -f1`
# of the native build, or the rows of src/exports/commands.def).
set -euo pipefail
dll=$1
names=$2
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# objdump -p prints the export names under "[Ordinal/Name Pointer] Table",
# one "[ n] name" line each, up to a blank line.
"$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort >"$tmp/exported"
sed 's/.*/_&@16/' "$names" | LC_ALL=C sort >"$tmp/expected"
if [ ! -s "$tmp/expected" ]; then
  echo "exports: no command names in $names" >&2
  exit 1
fi
if ! diff -u --label "command table" --label "$dll exports" "$tmp/expected" "$tmp/exported"; then
  echo "exports: $dll does not export exactly the command table's decorated names" >&2
  exit 1
fi
echo "exports: $(wc -l <"$tmp/exported") decorated names, exactly the command table's"

# The C and C++ runtime libraries are linked in: the DLL needs nothing beside
# it but the system's own libraries.
"$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort >"$tmp/imported"
if grep -viE '^(kernel32|user32|gdi32|shell32|ole32|msvcrt)\.dll$' "$tmp/imported"; then
  echo "exports: $dll needs the libraries above beside it" >&2
  exit 1
fi
echo "imports: $(tr '\n' ' ' <"$tmp/imported")only"
