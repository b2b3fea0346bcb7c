#!/usr/bin/env bash
# zerfin-sim as a process: zerfin-pack finds the regions in the native executable and fills them,
# the packaged program updates the drive of the demo machine, the process exit code arrives mod 256
# while the report and the run log carry the full one. Edition 10 with a restart: exit code 3010.
# Arguments: zerfin-pack, zerfin-mkimage, zerfin-sim, the source folder.
set -euo pipefail
pack=$1 mkimage=$2 program=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sed -e 's/^edition = 0/edition = 10/' \
    -e 's/^options = .*/options = 001101110000100101100010000000/' \
    "$source/data/manifests/sample.ini" >"$work/package.ini"
"$mkimage" "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816
"$pack" "$work/package.ini" "$program" "$work/zerfin-sim" >/dev/null
chmod +x "$work/zerfin-sim"

set +e
(cd "$work" && ZERFIN_SCENARIO="$source/data/scenarios/demo.ini" ZERFIN_SIM_REPORT=report.ini \
    ./zerfin-sim /S /LOG </dev/null >output.txt 2>&1)
code=$?
set -e

fail() {
  echo "zerfin_sim_test: $*"
  cat "$work/output.txt"
  exit 1
}
[ "$code" -eq $((3010 % 256)) ] || fail "process exit code $code"
grep -qx 'exit_code = 3010' "$work/report.ini" || fail "report without exit_code = 3010"
awk '/^\[drive E\]/ { e = 1; next } /^\[/ { e = 0 } e && $0 == "revision = 1.06" { found = 1 } END { exit !found }' \
    "$work/report.ini" || fail "drive E is not on 1.06"
grep -q 'INFO END \[ERRLEVEL=3010\]' "$work/log.txt" || fail "the run log has no END line with 3010"
grep -q 'Reboot Warning' "$work/output.txt" || fail "the reboot dialog was not shown"

# The same run with "/BACKUP": the drive's flash is backed up (on the simulated machine) before the
# write, and the run ends as before.
set +e
(cd "$work" && ZERFIN_SCENARIO="$source/data/scenarios/demo.ini" ./zerfin-sim /S /LOG /BACKUP </dev/null >output.txt 2>&1)
code=$?
set -e
[ "$code" -eq $((3010 % 256)) ] || fail "with /BACKUP: process exit code $code"
grep -Eq '^BK=1 KALDORA_DVD-RW_KD-816S_1\.05_[0-9]{8}-[0-9]{6}\.bin SIZE=[0-9]+ SHA256=[0-9a-f]{64} ' "$work/log.txt" ||
    fail "with /BACKUP: the run log names no backup"
echo "zerfin_sim_test: passed"
