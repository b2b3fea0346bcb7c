#!/usr/bin/env bash
# packaged_wine_test.sh sim|no-match LOADER PACK MKIMAGE PROGRAM SOURCE
# A packaged Windows program of this build run silently under Wine, packed by this build's own
# zerfin-pack.exe as a vendor packs it:
#   sim       zerfin-sim.exe with "/S /LOG" on the demo machine, edition 10 with a restart: drive
#             E ends on the new revision, the report and the run log carry 3010, the process 3010
#             mod 256;
#   no-match  zerfin.exe with "/S /LOG" in edition 8, where Wine shows it no drive: the run log
#             says NM=1 and ends with 258, the process ends with 258 mod 256, never 0.
set -uo pipefail
[ $# -eq 6 ] || { echo "usage: packaged_wine_test.sh sim|no-match LOADER PACK MKIMAGE PROGRAM SOURCE"; exit 2; }
mode=$1 loader=$2 pack=$3 mkimage=$4 program=$5 source=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "packaged_wine_test $mode: $*"
  for f in output.txt report.ini log.txt; do
    [ -f "$work/$f" ] && { echo "--- $f"; grep -v '^CDB\[' "$work/$f"; }
  done
  exit 1
}

case "$mode" in
  sim) edition=10 options=001101110000100101100010000000 ;;
  no-match) edition=8 options=001100010000100101100010000000 ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac
sed -e "s/^edition = 0/edition = $edition/" -e "s/^options = .*/options = $options/" \
    "$source/data/manifests/sample.ini" >"$work/package.ini"
cp "$source/data/scenarios/demo.ini" "$work/demo.ini"
cp "$program" "$work/unpacked.exe"
(cd "$work" &&
 "$loader" "$mkimage" firmware-1.06.bin $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816 </dev/null >/dev/null 2>&1 &&
 "$loader" "$pack" package.ini unpacked.exe packed.exe </dev/null >/dev/null 2>&1) || fail "packing failed"

(cd "$work" && ZERFIN_SCENARIO=demo.ini ZERFIN_SIM_REPORT=report.ini \
   "$loader" ./packed.exe /S /LOG </dev/null >output.txt 2>&1)
code=$?
tr -d '\r' <"$work/log.txt" >"$work/log.unix" 2>/dev/null || fail "no run log"

case "$mode" in
  sim)
    [ "$code" -eq $((3010 % 256)) ] || fail "process exit code $code, not 3010 mod 256"
    grep -qx 'exit_code = 3010' "$work/report.ini" || fail "the report has no exit_code = 3010"
    awk '/^\[drive E\]/ { e = 1; next } /^\[/ { e = 0 } e && $0 == "revision = 1.06" { found = 1 } END { exit !found }' \
        "$work/report.ini" || fail "drive E is not on 1.06"
    grep -q 'END \[ERRLEVEL=3010\]' "$work/log.unix" || fail "the run log has no END line with 3010"
    ;;
  no-match)
    [ "$code" -eq $((258 % 256)) ] || fail "process exit code $code, not 258 mod 256"
    grep -q 'NM=1' "$work/log.unix" || fail "the run log does not say NM=1"
    grep -q 'END \[ERRLEVEL=258\]' "$work/log.unix" || fail "the run log has no END line with 258"
    ;;
esac
echo "packaged_wine_test $mode: passed"
