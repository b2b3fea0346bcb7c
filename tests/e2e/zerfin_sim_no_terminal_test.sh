#!/usr/bin/env bash
# zerfin-sim with its standard input closed: nobody can answer its boxes, so a package that would
# ask its user about a disc that never leaves (locked by another program, or a drive that reports
# UNIT ATTENTION for ever) gives up after the bounded disc-and-tray pass: "UP:CDX=1" in the run
# log, the drive left unwritten, the failure code 259 (arriving as 3) instead of a run that never ends.
# Arguments: zerfin-pack, zerfin-mkimage, zerfin-sim, the source folder.
set -euo pipefail
pack=$1 mkimage=$2 program=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sample package checks the disc and the tray, starts by itself and ends after the update.
cp "$source/data/manifests/sample.ini" "$work/package.ini"
"$mkimage" "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816
"$pack" "$work/package.ini" "$program" "$work/zerfin-sim" >/dev/null
chmod +x "$work/zerfin-sim"

fail() {
  echo "zerfin_sim_no_terminal_test: $*"
  cat "$work/$case/output.txt" "$work/$case/log.txt" 2>/dev/null
  exit 1
}

for case in locked-disc unit-attention; do
  mkdir "$work/$case"
  case $case in
    locked-disc) fault='disc_locked = yes' ;;
    unit-attention) fault='unit_attention_forever = yes' ;;
  esac
  cat >"$work/$case/machine.ini" <<INI
[machine]
windows = win7-sp1

[drive E]
address = 1:0:0:0
vendor = KALDORA
product = "DVD-RW KD-816S"
revision = 1.05
extended_revision = 1.05-A1
flash_id = C2 E4 00 0E
disc = yes
$fault
INI
  set +e
  (cd "$work/$case" && ZERFIN_SCENARIO=machine.ini ZERFIN_SIM_REPORT=report.ini \
      timeout 120 ../zerfin-sim /LOG </dev/null >output.txt 2>&1)
  code=$?
  set -e
  [ "$code" -ne 124 ] || fail "$case: the run kept asking nobody"
  [ "$code" -eq $((259 % 256)) ] || fail "$case: process exit code $code"
  grep -q 'UP:CDX=1' "$work/$case/log.txt" || fail "$case: the run log has no UP:CDX=1"
  grep -q 'INFO END \[ERRLEVEL=259\]' "$work/$case/log.txt" || fail "$case: the run log has no END line with 259"
  awk '/^\[drive E\]/ { e = 1; next } /^\[/ { e = 0 } e && $0 == "revision = 1.05" { found = 1 } END { exit !found }' \
      "$work/$case/report.ini" || fail "$case: drive E is no longer on 1.05"
  boxes=$(grep -c '^=== Warning ===' "$work/$case/output.txt" || true)
  [ "$boxes" -le 20 ] || fail "$case: $boxes warnings shown to nobody"
done
echo "zerfin_sim_no_terminal_test: passed"
