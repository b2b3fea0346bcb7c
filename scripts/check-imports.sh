#!/usr/bin/env bash
# Checks that a Windows executable imports only DLLs that every Windows system has, so the
# single-file updater runs without any runtime beside it.
#   check-imports.sh OBJDUMP EXE   (the objdump of the executable's own target: i686 or x86_64)
set -euo pipefail
objdump=$1 exe=$2
allowed='^(kernel32|user32|gdi32|advapi32|shell32|comctl32|comdlg32|ole32|oleaut32|msvcrt|version|shlwapi|uxtheme|powrprof|ws2_32)\.dll$'
dlls=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
[ -n "$dlls" ] || { echo "no imports found in $exe"; exit 1; }
bad=0
while read -r dll; do
  if echo "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
    echo "system DLL: $dll"
  else
    echo "NOT a system DLL: $dll"
    bad=1
  fi
done <<<"$dlls"
exit $bad
