#!/usr/bin/env bash
# zerfin-sim as a process, with no terminal (every page and box takes its default answer):
# - edition 2 runs its wizard from the welcome page to the restart, and the drive ends on 1.06;
# - the run after the restart ("/VANTORCHECK 0 1.06") shows the verified result;
# - a package with the boot-time fallback on a machine whose storage stack lists no drive hands
#   the update over to the next boot and shuts the machine down.
# Arguments: zerfin-pack, zerfin-mkimage, zerfin-sim, the source folder.
set -euo pipefail
pack=$1 mkimage=$2 program=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "zerfin_sim_wizard_test: $*"
  cat "$work/output.txt"
  exit 1
}

# Runs the packaged program in $work with the scenario $1 and the remaining arguments.
run() {
  local scenario=$1
  shift
  set +e
  (cd "$work" && ZERFIN_SCENARIO="$scenario" ZERFIN_SIM_REPORT=report.ini ./zerfin-sim "$@" </dev/null >output.txt 2>&1)
  code=$?
  set -e
}

"$mkimage" "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816
printf 'MZ native flasher' >"$work/flasher.exe"

# The wizard: no automatic start, no exit after the update, no notice.
sed -e 's/^edition = 0/edition = 2/' \
    -e 's/^options = .*/options = 001100000000100101100010000000/' \
    "$source/data/manifests/sample.ini" >"$work/package.ini"
"$pack" "$work/package.ini" "$program" "$work/zerfin-sim" >/dev/null
chmod +x "$work/zerfin-sim"

run "$source/data/scenarios/demo.ini"
[ "$code" -eq 0 ] || fail "wizard run: exit code $code"
grep -q 'Welcome to the Vantor-Industries firmware update program.' "$work/output.txt" || fail "no welcome page"
grep -q 'Firmware update complete.' "$work/output.txt" || fail "no completion page"
awk '/^\[drive E\]/ { e = 1; next } /^\[/ { e = 0 } e && $0 == "revision = 1.06" { found = 1 } END { exit !found }' \
    "$work/report.ini" || fail "drive E is not on 1.06"

# A drive the wizard may not update (it already has 1.06, and the package refuses the same
# revision): the selection page keeps Next disabled, and nobody there leaves it by its Cancel
# instead of walking Back and Next for ever.
sed -e 's/^edition = 0/edition = 2/' \
    -e 's/^options = .*/options = 001100000000100111100010000000/' \
    -e 's/^high = 1.05/high = 1.06/' \
    "$source/data/manifests/sample.ini" >"$work/same.ini"
"$pack" "$work/same.ini" "$program" "$work/zerfin-sim" >/dev/null
sed -e 's/^revision = 1.05/revision = 1.06/' "$source/data/scenarios/demo.ini" >"$work/restarted.ini"
set +e
(cd "$work" && ZERFIN_SCENARIO=restarted.ini ZERFIN_SIM_REPORT=report.ini timeout 60 ./zerfin-sim </dev/null >output.txt 2>&1)
code=$?
set -e
[ "$code" -ne 124 ] || fail "the wizard kept walking its pages"
[ "$code" -eq 0 ] || fail "wizard on a drive it may not update: exit code $code"
grep -q '(no terminal: Cancel)' "$work/output.txt" || fail "the selection page was not left by its Cancel"
pages=$(grep -c 'Select the supported Vantor-Industries drive' "$work/output.txt" || true)
[ "$pages" -eq 1 ] || fail "the selection page was shown $pages times"
"$pack" "$work/package.ini" "$program" "$work/zerfin-sim" >/dev/null

run "$work/restarted.ini" /VANTORCHECK 0 1.06
[ "$code" -eq 0 ] || fail "check run: exit code $code"
grep -q 'The firmware update was successful.' "$work/output.txt" || fail "the check did not succeed"

# The hand-off: flag 0x08, a flasher for 32-bit Windows 7, a machine without listed drives.
sed -e 's/^flags = .*/flags = 0x08/' "$source/data/manifests/sample.ini" >"$work/package.ini"
printf '\n[exe EXE_WIN7_X86]\nfile = flasher.exe\n' >>"$work/package.ini"
"$pack" "$work/package.ini" "$program" "$work/zerfin-sim" >/dev/null
{
  sed -e 's/^windows = win7-sp1/windows = win7-sp1\nstorage_bus = no/' "$source/data/scenarios/demo.ini"
  printf '\n[registry HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager]\nBootExecute = multi:autocheck autochk *\n'
} >"$work/driveless.ini"
run "$work/driveless.ini"
[ "$code" -eq 0 ] || fail "hand-off run: exit code $code"
grep -q 'Unable to detect any drive, flash will be continued at next boot' "$work/output.txt" || fail "no hand-off notice"
echo "zerfin_sim_wizard_test: passed"
