#!/usr/bin/env bash
# zerfin-sim as a process on the port path: zerfin-pack packs the port-I/O kit beside the
# configuration, and the packaged program installs it, finds the units on the IDE channels and
# programs the selected drive's serial flash chip (the chip then holds the image); the kit's driver
# service the run created is gone when it ends, and one the machine had before stays. Each injected
# fault ends the run as a failure with the engine's result code in the run log; packed without the
# kit, the port access is unusable and the run ends as a failed drive access.
# Arguments: zerfin-pack, zerfin-mkimage, zerfin-sim, the source folder.
set -euo pipefail
pack=$1 mkimage=$2 program=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "zerfin_sim_serial_flash_test: $*"
  cat "$work/output.txt" 2>/dev/null || true
  cat "$work/log.txt" 2>/dev/null || true
  exit 1
}

# The sample package with option 20 (the port path) set.
# The port path writes the image as the package carries it: the slot is packed unscrambled.
sed -e 's/^options = .*/options = 001100110000100101110010000000/' -e 's/^slot_block_seed = .*/&\nscramble = no/' \
    "$source/data/manifests/sample.ini" >"$work/plain.ini"
cp "$work/plain.ini" "$work/package.ini"
printf '\n[port kit]\nlibrary = ntport.dll\ndriver = zntport.sys\n' >>"$work/package.ini"
head -c 65536 /dev/zero | tr '\0' 'N' >"$work/ntport.dll"
head -c 6080 /dev/zero | tr '\0' 'Z' >"$work/zntport.sys"
"$mkimage" "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816
"$pack" "$work/package.ini" "$program" "$work/with-kit" >/dev/null
"$pack" "$work/plain.ini" "$program" "$work/without-kit" >/dev/null
chmod +x "$work/with-kit" "$work/without-kit"

run() {  # program, scenario file
  rm -f "$work/log.txt" "$work/report.ini"
  set +e
  (cd "$work" && ZERFIN_SCENARIO="$2" ZERFIN_SIM_REPORT=report.ini ./"$1" /S /LOG </dev/null >output.txt 2>&1)
  code=$?
  set -e
}
section() {  # section name, line: true when the report's section has the line
  awk -v s="[$1]" -v l="$2" '$0 == s { e = 1; next } /^\[/ { e = 0 } e && $0 == l { found = 1 } END { exit !found }' \
      "$work/report.ini"
}
# The sample scenario with `key = value` in the drive's section (replacing the key's own line).
with_fault() {
  awk -v add="$1" 'BEGIN { split(add, part, " = ") }
      /^\[/ { e = ($0 == "[port 1F0 master]") }
      !(e && index($0, part[1] " = ") == 1) { print }
      $0 == "[port 1F0 master]" { print add }' "$source/data/scenarios/serial-flash.ini" >"$work/fault.ini"
}

"$pack" --dump "$work/with-kit" | grep -q 'port-I/O library: 65536 bytes\|65536 bytes' || fail "--dump does not show the kit"
run with-kit "$source/data/scenarios/serial-flash.ini"
[ "$code" -eq 0 ] || fail "process exit code $code"
digest=$(sha256sum "$work/firmware-1.06.bin" | cut -d' ' -f1)
section "port 1F0 master" "flash_sha256 = $digest" || fail "the drive's serial flash does not hold the image"
section "port 1F0 master" "flash_mode_leaves = 1" || fail "the drive was not taken out of flash mode"
section "port 170 master" "flash_mode_entries = 0" || fail "the other drive was touched"
grep -q 'PORTIO=1' "$work/log.txt" || fail "the run log has no PORTIO=1"
grep -q 'SF:RC=0' "$work/log.txt" || fail "the run log has no port outcome"
grep -q '^\[service zntport\]$' "$work/report.ini" && fail "the port-I/O driver's service is left installed"

# A port-I/O driver service the machine had before the run is kept, stopped as it was.
cp "$source/data/scenarios/serial-flash.ini" "$work/own-service.ini"
printf '\n[service zntport]\ndisplay_name = NTPort Library Driver\nbinary = System32\\Drivers\\zntport.sys\ntype = 1\nstart = 3\n' \
    >>"$work/own-service.ini"
run with-kit "$work/own-service.ini"
[ "$code" -eq 0 ] || fail "with the machine's own service: process exit code $code"
section "service zntport" "state = stopped" || fail "the machine's own service is not left as it was"

# Faults: the exit code of a failed update and the engine's result code.
check_fault() {  # fault line, result code
  with_fault "$1"
  run with-kit "$work/fault.ini"
  [ "$code" -ne 0 ] || fail "$1: the run ended as a success"
  [ -s "$work/report.ini" ] || fail "$1: no report of the machine"
  grep -q '^\[service zntport\]$' "$work/report.ini" && fail "$1: the service is left installed after a failure"
  grep -q "SF:RC=$2 " "$work/log.txt" || fail "$1: SF:RC=$2 not logged"
  grep -q 'TD:E=1' "$work/log.txt" || fail "$1: the failed drive is not logged"
  section "port 1F0 master" "flash_sha256 = $digest" && fail "$1: the chip holds the image after a failure"
  return 0
}
check_fault "spi_id = EF 7A" 4
check_fault "spi_stuck_address = 4660" 6
check_fault "spi_erase_never_finishes = yes" 6
check_fault "never_enters_flash_mode = yes" 3
# Busy for good from its third command on (after the detection's reset and INQUIRY).
check_fault "hang_after_commands = 3" 3

# A missing unit: only the other maker's drive is found; the no-match report ends the run and
# no update starts.
awk '/^\[port 1F0 master\]/ { skip = 1; next } /^\[/ { skip = 0 } !skip' "$source/data/scenarios/serial-flash.ini" \
    >"$work/missing.ini"
run with-kit "$work/missing.ini"
grep -q 'NM=1' "$work/log.txt" || fail "missing unit: NM=1 not logged"
grep -q 'SF:RC=' "$work/log.txt" && fail "missing unit: an update was started"
grep -q 'TD:DONE' "$work/log.txt" && fail "missing unit: the run reports an update done"
section "port 170 master" "flash_mode_entries = 0" || fail "missing unit: the other drive was touched"

# Without the kit the ports are not reached at all.
run without-kit "$source/data/scenarios/serial-flash.ini"
[ "$code" -eq $((259 % 256)) ] || fail "packed without the kit: process exit code $code"
grep -q 'PORTIO=0' "$work/log.txt" || fail "packed without the kit: PORTIO=0 not logged"
grep -q 'DEV=0' "$work/log.txt" || fail "packed without the kit: DEV=0 not logged"
section "port 1F0 master" "flash_mode_entries = 0" || fail "packed without the kit: the drive was reached"
echo "zerfin_sim_serial_flash_test: passed"
