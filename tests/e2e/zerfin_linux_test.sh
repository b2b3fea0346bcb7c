#!/usr/bin/env bash
# zerfin for Linux as a process on this machine, packed by zerfin-pack as zerfin.exe is packed.
# With no optical drive in the machine the run ends with the edition's no-match report (edition 8:
# exit code 258, which arrives as 2; the run log's END line carries 258). Run by a user without the
# right to send vendor commands (no CAP_SYS_RAWIO), the start-up refuses with the access-denied
# message (edition 8 keeps its start value 259, arriving as 3; the standard edition ends with 259
# as well) instead of listing no drive, and with "/S" it does so without asking, even on a terminal.
# Arguments: zerfin-pack, zerfin-mkimage, zerfin, the source folder.
set -euo pipefail
pack=$1 mkimage=$2 program=$3 source=$4
skip=77

for node in /sys/block/sr*; do
  [ -e "$node" ] && { echo "zerfin_linux_test: this machine has an optical drive ($node): skipped"; exit $skip; }
done
capabilities=$(awk '/^CapEff:/ { print $2 }' /proc/self/status)
if [ "$(id -u)" -ne 0 ] || (( (16#$capabilities >> 17 & 1) == 0 )); then
  echo "zerfin_linux_test: needs root with CAP_SYS_RAWIO: skipped"
  exit $skip
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

sed -e 's/^edition = 0/edition = 8/' "$source/data/manifests/sample.ini" >"$work/package.ini"
"$mkimage" "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816
"$pack" "$work/package.ini" "$program" "$work/zerfin" >/dev/null
"$pack" --dump "$work/zerfin" >"$work/dump.txt"

fail() {
  echo "zerfin_linux_test: $*"
  cat "$work"/*.txt 2>/dev/null
  exit 1
}
grep -q 'KALDORA DVD-RW KD-816S' "$work/dump.txt" || fail "--dump does not show the packed model"

mkdir -m 777 "$work/root" "$work/user"
set +e
(cd "$work/root" && ../zerfin /LOG </dev/null >output.txt 2>&1)
code=$?
set -e
[ "$code" -eq $((258 % 256)) ] || fail "no drive: process exit code $code"
grep -q 'No matched drive detected !' "$work/root/output.txt" || fail "no drive: the no-match message was not shown"
grep -q 'This utility is only for KALDORA DVD-RW KD-816S drive.' "$work/root/output.txt" || fail "no drive: the model is missing"
grep -q 'NM=1' "$work/root/log.txt" || fail "no drive: the run log has no NM=1"
grep -q 'INFO END \[ERRLEVEL=258\]' "$work/root/log.txt" || fail "no drive: the run log has no END line with 258"

# The long options: --help and --version end at once; "--log --check --report" is the run of
# "/LOG /CHECK /REPORT": the same no-match end (a check reads the drives as every run does), and
# its report validates against the schema.
"$work/zerfin" --help >"$work/help.txt" || fail "--help: exit code $?"
grep -q -- '/CHECK, --check' "$work/help.txt" || fail "--help does not list --check"
grep -q -- '/REPORT FILE, --report FILE' "$work/help.txt" || fail "--help does not list --report"
"$work/zerfin" --version >"$work/version.txt" || fail "--version: exit code $?"
grep -q '^zerfin [0-9.]*$' "$work/version.txt" || fail "--version does not name the program's version"
cp "$work/root/log.txt" "$work/root/slash-log.txt"
set +e
(cd "$work/root" && rm -f log.txt && ../zerfin --log --check --report report.json </dev/null >output.txt 2>&1)
code=$?
set -e
[ "$code" -eq $((258 % 256)) ] || fail "no drive, long options: process exit code $code"
diff <(grep -v '^>>>' "$work/root/slash-log.txt") <(grep -v '^>>>' "$work/root/log.txt") >/dev/null ||
  fail "no drive, long options: the run log differs from the slash options'"
python3 - "$source/docs/report.schema.json" "$work/root/report.json" <<'PY' || fail "no drive: the report is not valid"
import json, sys, jsonschema
schema, report = (json.load(open(p)) for p in sys.argv[1:])
jsonschema.Draft202012Validator(schema).validate(report)
assert report['run']['mode'] == 'check' and report['run']['stoppedBy'] == 'NM=1' and report['run']['exitCode'] == 258
PY

set +e
(cd "$work/user" && setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    ../zerfin /LOG </dev/null >output.txt 2>&1)
code=$?
set -e
[ "$code" -eq $((259 % 256)) ] || fail "no right: process exit code $code"
grep -q 'Access denied ! You must have administrator privilege to flash drives.' "$work/user/output.txt" ||
  fail "no right: the access-denied message was not shown"
grep -q 'ADMIN=0' "$work/user/log.txt" || fail "no right: the run log has no ADMIN=0"
grep -q 'INFO END \[ERRLEVEL=259\]' "$work/user/log.txt" || fail "no right: the run log has no END line with 259"
# The standard edition has no code of its own for the refusal: it ends with 259 too, never with
# the 0 of a success.
sed -e 's/^edition = 8/edition = 0/' "$work/package.ini" >"$work/standard.ini"
"$pack" "$work/standard.ini" "$program" "$work/zerfin-standard" >/dev/null
mkdir -m 777 "$work/standard"
set +e
(cd "$work/standard" && setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    ../zerfin-standard /LOG </dev/null >output.txt 2>&1)
code=$?
set -e
[ "$code" -eq $((259 % 256)) ] || fail "no right, edition 0: process exit code $code"
grep -q 'ADMIN=0' "$work/standard/log.txt" || fail "no right, edition 0: the run log has no ADMIN=0"
grep -q 'INFO END \[ERRLEVEL=259\]' "$work/standard/log.txt" || fail "no right, edition 0: no END line with 259"
# "/S" asks nobody even from a terminal: the same refusal on a terminal that never answers ends at
# once with its default answer instead of waiting for the user.
set +e
mkfifo "$work/silence"
exec 3<>"$work/silence"  # an input that stays open and never says anything
(cd "$work/user" && rm -f log.txt && timeout 30 script -qefc \
    "setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all ../zerfin /S /LOG" /dev/null \
    <&3 >output.txt 2>&1)
code=$?
exec 3>&-
set -e
[ "$code" -ne 124 ] || fail "/S on a terminal: the run waited for an answer"
grep -q 'INFO END \[ERRLEVEL=259\]' "$work/user/log.txt" || fail "/S on a terminal: the run log has no END line with 259"
echo "zerfin_linux_test: passed"
