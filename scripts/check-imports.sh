#!/usr/bin/env bash
# Two checks on what the program takes in:
#   check-imports.sh OBJDUMP EXE
#     a Windows executable imports only DLLs that every Windows system has, so the single-file
#     updater runs without any runtime beside it (the objdump of the executable's own target:
#     i686 or x86_64);
#   check-imports.sh --rooms ROOT
#     every source file under ROOT/src includes only headers of its own room or of rooms below
#     it, in the room order written in ROOT/docs/architecture.md ("Room order, lowest first: ...");
#     a header of the tests, benchmarks, tools or fuzzers is never included by the product.
set -euo pipefail

check_rooms() {
  local root=$1 order line file rel room target i=0 bad=0
  order=$(sed -n 's/^Room order, lowest first: //p' "$root/docs/architecture.md" | tr -d '`.' | tr ',' ' ')
  [ -n "$order" ] || { echo "no room order in docs/architecture.md"; return 1; }
  declare -A rank=()
  for room in $order; do rank[$room]=$i; i=$((i + 1)); done
  while IFS= read -r -d '' file; do
    rel=${file#"$root"/src/}
    room=${rel%%/*}
    if [ -z "${rank[$room]+x}" ]; then
      echo "$rel: the room '$room' is not in the room order"; bad=1; continue
    fi
    while IFS= read -r line; do
      target=$(sed -E 's/^([0-9]+):\s*#\s*include\s*"([^"/]+)\/.*$/\2/' <<<"$line")
      [ "$target" != "$line" ] || continue  # a header beside the file, no room named
      if [ -n "${rank[$target]+x}" ]; then
        if [ "${rank[$target]}" -gt "${rank[$room]}" ]; then
          echo "$rel:${line%%:*}: $room includes $target, a room above it: ${line#*:}"; bad=1
        fi
      elif [ -d "$root/$target" ] && [ "$target" != "$room" ]; then
        echo "$rel:${line%%:*}: $room includes $target, which is not part of the program: ${line#*:}"; bad=1
      fi
    done < <(grep -nE '^\s*#\s*include\s*"' "$file" || true)
  done < <(find "$root/src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.rc' -o -name '*.in' \) -print0 | sort -z)
  [ "$bad" = 0 ] && echo "every include follows the room order: $order"
  return "$bad"
}

if [ "${1:-}" = "--rooms" ]; then
  check_rooms "${2:?usage: check-imports.sh --rooms ROOT}"
  exit $?
fi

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
