#!/usr/bin/env bash
# zerfin-sim as a process with the check-only run, the JSON report and the long options, on every
# back-end (storage stack, kernel driver, port level). A check leaves every drive as it was (the
# simulator's report: no commit, download, reboot, erase or flash-mode entry, the old revision) and
# ends with 100 when a drive would be written, 0 when none would; the report validates against
# docs/report.schema.json in each outcome (updated, failed, refused, no drive, checked); the long
# options give the run of their slash twins.
# Arguments: zerfin-pack, zerfin-mkimage, zerfin-sim, the source folder.
set -euo pipefail
pack=$1 mkimage=$2 program=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
schema="$source/docs/report.schema.json"

fail() {
  echo "zerfin_sim_report_test: $*"
  cat "$work/output.txt" 2>/dev/null || true
  exit 1
}

"$mkimage" "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816
image_digest=$(sha256sum "$work/firmware-1.06.bin" | cut -d' ' -f1)
# The three packages: the sample one (storage stack), on the kernel-driver path with its driver,
# and on the port path with its kit (slot unscrambled, as that path writes it).
cp "$source/data/manifests/sample.ini" "$work/storage.ini"
sed -e 's/^options = .*/options = 001100110010100101100010000000/' "$source/data/manifests/sample.ini" >"$work/kernel.ini"
printf '\n[kernel driver]\nnt = mtk.sys\n' >>"$work/kernel.ini"
head -c 17536 /dev/zero | tr '\0' 'M' >"$work/mtk.sys"
sed -e 's/^options = .*/options = 001100110000100101110010000000/' -e 's/^slot_block_seed = .*/&\nscramble = no/' \
    "$source/data/manifests/sample.ini" >"$work/port.ini"
printf '\n[port kit]\nlibrary = ntport.dll\ndriver = zntport.sys\n' >>"$work/port.ini"
head -c 65536 /dev/zero | tr '\0' 'N' >"$work/ntport.dll"
head -c 6080 /dev/zero | tr '\0' 'Z' >"$work/zntport.sys"
for kind in storage kernel port; do
  "$pack" "$work/$kind.ini" "$program" "$work/$kind" >/dev/null
  chmod +x "$work/$kind"
done

run() {  # program, scenario file, arguments...
  local program=$1 scenario=$2
  shift 2
  rm -f "$work/log.txt" "$work/sim.ini"
  set +e
  (cd "$work" && ZERFIN_SCENARIO="$scenario" ZERFIN_SIM_REPORT=sim.ini ./"$program" "$@" </dev/null >output.txt 2>&1)
  code=$?
  set -e
}
section() {  # section name, line: true when the simulator's report has the line in that section
  awk -v s="[$1]" -v l="$2" '$0 == s { e = 1; next } /^\[/ { e = 0 } e && $0 == l { found = 1 } END { exit !found }' \
      "$work/sim.ini"
}
# The report validates against the schema, and the Python expression holds for it (`r` the document).
report() {  # file, expression, what it means
  python3 - "$schema" "$work/$1" "$2" <<'PY' || fail "$1: $3"
import json, sys, jsonschema
schema, document = (json.load(open(p)) for p in sys.argv[1:3])
jsonschema.Draft202012Validator(schema).validate(document)
r = document
sys.exit(0 if eval(sys.argv[3]) else 1)
PY
}
drive() { echo "[d for d in r['drives'] if d['address'] == '$1'][0]"; }

# ---- The storage stack -------------------------------------------------------------------------
demo="$source/data/scenarios/demo.ini"
run storage "$demo" --check --log --report check.json
[ "$code" -eq 100 ] || fail "storage check: exit code $code"
for key in 'commits = 0' 'downloads = 0' 'reboots = 0' 'revision = 1.05'; do
  section "drive E" "$key" || fail "storage check: drive E does not show '$key'"
done
commands=$(awk '/^\[drive E\]/ { e = 1; next } /^\[/ { e = 0 } e && /^commands = / { sub(/^commands = /, ""); print }' "$work/sim.ini")
for command in $commands; do
  case ${command%%:*} in 00|03|12|1A|25|3C|46|4A|51|5A|DF|F3) ;;
    *) fail "storage check: drive E received command ${command%%:*}" ;; esac
done
grep -q 'E: 1-0-0-0  KALDORA DVD-RW KD-816S 1.05: update to 1.06' "$work/output.txt" || fail "storage check: no finding printed"
grep -qx 'CK:0=UPDATE' <(sed 's/ *\r*$//' "$work/log.txt") || fail "storage check: the run log has no CK:0=UPDATE"
report check.json "r['run']['mode'] == 'check' and r['run']['result'] == 'would-update' and r['run']['exitCode'] == 100 \
  and $(drive 'E: 1-0-0-0')['decision'] == 'update' and $(drive 'F: 1-0-1-0')['reason'] == 'not-allowed'" \
  "the check's findings"

# The same check on a drive that already has the new firmware: the package matches no drive (the
# no-match report, as in every run), nothing would be written, exit code 0.
sed -e '/^\[drive E\]/,/^\[/ s/^revision = .*/revision = 1.06/' "$demo" >"$work/current.ini"
run storage "$work/current.ini" /CHECK /REPORT current.json
[ "$code" -eq 0 ] || fail "check of a current drive: exit code $code"
report current.json "r['run']['stoppedBy'] == 'NM=1' and all(d['decision'] == 'refuse' for d in r['drives'])" \
  "a current drive is not left alone"

# The update, and the same with the long options: the same run, the same log, the same report.
run storage "$demo" /S /LOG /REPORT slash.json
[ "$code" -eq 0 ] || fail "update: exit code $code"
cp "$work/log.txt" "$work/slash-log.txt"
run storage "$demo" --silent --log --report long.json
[ "$code" -eq 0 ] || fail "update with long options: exit code $code"
cmp -s "$work/log.txt" "$work/slash-log.txt" || fail "the long options' run log differs from the slash options'"
report slash.json "r['run']['result'] == 'updated' and $(drive 'E: 1-0-0-0')['outcome'] == 'updated' \
  and $(drive 'E: 1-0-0-0')['revisionAfter'] == '1.06' and $(drive 'E: 1-0-0-0')['revisionBefore'] == '1.05' \
  and $(drive 'E: 1-0-0-0')['end']['seconds'] > $(drive 'E: 1-0-0-0')['start']['seconds'] \
  and $(drive 'F: 1-0-1-0')['outcome'] == 'not-written'" "the update's outcome"
python3 - "$work/slash.json" "$work/long.json" <<'PY' || fail "the long options' report differs from the slash options'"
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:])
assert a['run'].pop('arguments') == ['/S', '/LOG', '/REPORT', 'slash.json']
# The run sees the slash twins of the long options.
assert b['run'].pop('arguments') == ['/S', '/LOG', '/REPORT', 'long.json']
sys.exit(0 if a == b else 1)
PY

# A drive that refuses its commit: the failure with the back-end's code and text.
sed -e 's/^\[drive E\]$/&\nrefuse_commit = yes/' "$demo" >"$work/refusing.ini"
run storage "$work/refusing.ini" /S /REPORT failed.json
[ "$code" -eq $((259 % 256)) ] || fail "failed update: exit code $code"
report failed.json "r['run']['result'] == 'failed' and r['run']['exitCode'] == 259 \
  and $(drive 'E: 1-0-0-0')['outcome'] == 'failed' and $(drive 'E: 1-0-0-0')['errorCode'] != 0" "the failure"

# Refused at start-up (a standard user), and no drive of the package's model.
sed -e 's/^\[machine\]$/&\nadmin = no/' "$demo" >"$work/user.ini"
run storage "$work/user.ini" /S /REPORT refused.json
[ "$code" -eq $((259 % 256)) ] || fail "refused run: exit code $code"
report refused.json "r['run']['result'] == 'refused' and r['run']['stoppedBy'] == 'ADMIN=0' \
  and r['machine']['administrator'] is False" "the refusal"
awk '/^\[drive E\]/ { skip = 1; next } /^\[/ { skip = 0 } !skip' "$demo" >"$work/other.ini"
run storage "$work/other.ini" --silent --report=none.json
[ "$code" -eq 0 ] || fail "no drive: exit code $code"
report none.json "r['run']['result'] == 'refused' and r['run']['stoppedBy'] == 'NM=1' \
  and [d['address'] for d in r['drives']] == ['F: 1-0-1-0']" "no drive of the model"

# ---- The kernel driver -------------------------------------------------------------------------
kernel="$source/data/scenarios/kernel-driver.ini"
run kernel "$kernel" --check --report check.json
[ "$code" -eq 100 ] || fail "kernel-driver check: exit code $code"
for position in 2 3; do
  for key in 'erases = 0' 'resets = 0'; do
    section "ide $position" "$key" || fail "kernel-driver check: position $position does not show '$key'"
  done
done
section "ide 2" "revision = 1.05" || fail "kernel-driver check: the drive's revision changed"
section "ide 2" "flash_sha256 = $image_digest" && fail "kernel-driver check: the chip holds the image"
report check.json "r['run']['backend'] == 'kernel-driver' and $(drive 'ide 2')['decision'] == 'update' \
  and $(drive 'ide 3')['decision'] == 'refuse'" "the kernel-driver check's findings"
run kernel "$kernel" --silent --report updated.json
[ "$code" -eq 0 ] || fail "kernel-driver update: exit code $code"
section "ide 2" "flash_sha256 = $image_digest" || fail "kernel-driver update: the chip does not hold the image"
report updated.json "r['run']['result'] == 'updated' and $(drive 'ide 2')['revisionAfter'] == '1.06'" \
  "the kernel-driver update's outcome"

# ---- The port level ----------------------------------------------------------------------------
port="$source/data/scenarios/serial-flash.ini"
run port "$port" --check --report check.json
[ "$code" -eq 100 ] || fail "port check: exit code $code"
for unit in "port 1F0 master" "port 170 master"; do
  for key in 'flash_mode_entries = 0' 'flash_mode_leaves = 0'; do
    section "$unit" "$key" || fail "port check: $unit does not show '$key'"
  done
done
section "port 1F0 master" "flash_sha256 = $image_digest" && fail "port check: the chip holds the image"
report check.json "r['run']['backend'] == 'port-level' and $(drive '01F0/A0')['decision'] == 'update' \
  and $(drive '0170/A0')['reason'] == 'not-allowed'" "the port check's findings"
run port "$port" /S /REPORT updated.json
[ "$code" -eq 0 ] || fail "port update: exit code $code"
section "port 1F0 master" "flash_sha256 = $image_digest" || fail "port update: the chip does not hold the image"
report updated.json "r['run']['result'] == 'updated' and $(drive '01F0/A0')['outcome'] == 'updated'" \
  "the port update's outcome"

# ---- --help, --version, a long option without its value ---------------------------------------
"$work/storage" --help >"$work/output.txt" || fail "--help: exit code $?"
for option in --silent --log --check '--report FILE' --backup '--restore FILE' --help --version; do
  grep -q -- "$option" "$work/output.txt" || fail "--help does not list $option"
done
"$work/storage" --version >"$work/output.txt" || fail "--version: exit code $?"
grep -qx 'zerfin-sim [0-9.]*' <(head -1 "$work/output.txt") || fail "--version does not name the program's version"
grep -q 'package: Optical Drive Firmware Update 1.06' "$work/output.txt" || fail "--version does not name the package"
set +e
"$work/storage" --report >"$work/output.txt" 2>&1
code=$?
set -e
[ "$code" -eq 1 ] || fail "--report without a file: exit code $code"
echo "zerfin_sim_report_test: passed"
