#!/usr/bin/env bash
# zerfin-pack as a process, given inputs that are not regular files: a folder, a pipe (nobody
# writes to it) and an endless device, as the manifest, the program and the package to dump. Each is refused with a message naming it and exit status 1; none aborts or hangs.
# Argument: zerfin-pack.
set -uo pipefail
pack=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
mkfifo "$work/pipe"
printf 'MZ' >"$work/zerfin.exe"
printf '[block]\n' >"$work/package.ini"

failures=0
check() {  # the refused input, then the arguments of zerfin-pack
  local input=$1 code
  shift
  timeout 30 "$pack" "$@" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  if [ "$code" -ne 1 ] || ! grep -q "^zerfin-pack: $input: cannot be read: it is " "$work/err.txt"; then
    echo "zerfin-pack $*: exit status $code, said: $(cat "$work/err.txt")"
    failures=$((failures + 1))
  fi
}
for input in "$work/folder" "$work/pipe" /dev/zero; do
  check "$input" "$input" "$work/zerfin.exe" "$work/out.exe"
  check "$input" "$work/package.ini" "$input" "$work/out.exe"
  check "$input" --dump "$input"
done
[ ! -e "$work/out.exe" ] || { echo "an output was written"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
echo "zerfin_pack_inputs_test: passed"
