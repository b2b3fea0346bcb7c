#!/usr/bin/env bash
# sim_hand_off.sh PREFIX ARCH LOADER SOURCE PROBE PACK MKIMAGE ZERFIN-SIM
# The boot-time hand-off of zerfin-sim.exe in real windows, on a simulated 32-bit Windows 7 whose
# storage stack lists no drive, with a package that asks for the hand-off:
#  - without a flasher for that Windows the hand-off cannot be finished: the error box says that
#    nothing happens at the next boot and nothing was changed, the computer stays on, the boot list
#    keeps its entries and the run ends with the failure code 259;
#  - with the flasher the box says that the flash continues at the next boot, the boot list gets the
#    flasher's entry beside the ones it had, the computer is shut down and the run ends with 0.
# With ZERFIN_GUI_SHOTS naming a folder, a screenshot of each box is left there.
set -u
here=$(dirname "$0")
. "$here/gui_session.sh"
. "$here/package.sh"
. "$here/sim_run.sh"
source=$4
GUI_PROBE=$5
gui_session_start "$1" "$2" "$3" 96
{
  sed -e 's/^windows = win7-sp1/windows = win7-sp1\nstorage_bus = no/' "$source/data/scenarios/demo.ini"
  printf '\n[registry HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager]\n'
  printf 'BootExecute = multi:autocheck autochk *|sweeper /boot\n'
} >"$GUI_WORK/driveless.ini"
printf 'MZ native flasher' >"$GUI_WORK/flasher.exe"

# hand_off NAME: runs the packed program on the driveless machine, answers the box titled "Error"
# and leaves its text in GUI_WORK/box.txt and the process's exit code in `code`.
hand_off() {
  rm -f "$GUI_WORK/box.txt"
  start_sim driveless.ini
  if gui_probe wait Error 60 >/dev/null; then
    gui_probe controls Error >"$GUI_WORK/box.txt"
    [ -z "${ZERFIN_GUI_SHOTS:-}" ] || { mkdir -p "$ZERFIN_GUI_SHOTS" && gui_shot Error "$ZERFIN_GUI_SHOTS/hand-off-$1.png"; }
    gui_probe click Error OK || fail "$1: the box has no OK button"
  else
    fail "$1: no box titled \"Error\""
  fi
  wait "$GUI_PID"
  code=$?
}

# --- no flasher for this Windows: nothing is left for the next boot ---
GUI_PACK_FLAGS=0x08 gui_pack "$6" "$7" "$source" "$8" zerfin-sim.exe 0 001100010000100101100010000000
hand_off failed
grep -q 'flash can NOT be continued at next boot' "$GUI_WORK/box.txt" || fail "failed: not the failure box: $(cat "$GUI_WORK/box.txt")"
grep -q 'Nothing has been changed on this system' "$GUI_WORK/box.txt" || fail "failed: the box does not say nothing was changed"
grep -q '^Button|OK|.*|1|1|' "$GUI_WORK/box.txt" || fail "failed: no enabled OK button"
[ "$code" -eq $((259 % 256)) ] || fail "failed: process exit code $code, not 259 mod 256"
[ "$(report_value exit_code)" = 259 ] || fail "failed: report exit code $(report_value exit_code)"
[ -z "$(report_value exit_windows)" ] || fail "failed: the computer was shut down: $(report_value exit_windows)"
[ "$(report_value boot_execute)" = "autocheck autochk *|sweeper /boot" ] ||
  fail "failed: the boot list changed: $(report_value boot_execute)"

# --- the flasher for 32-bit Windows 7: handed over, the computer shut down ---
GUI_PACK_FLAGS=0x08 GUI_PACK_EXTRA=$'[exe EXE_WIN7_X86]\nfile = flasher.exe' \
  gui_pack "$6" "$7" "$source" "$8" zerfin-sim.exe 0 001100010000100101100010000000
hand_off done
grep -q 'flash will be continued at next boot' "$GUI_WORK/box.txt" || fail "done: not the hand-off box: $(cat "$GUI_WORK/box.txt")"
[ "$code" -eq 0 ] || fail "done: process exit code $code"
# One forced shutdown (EWX_SHUTDOWN | EWX_FORCE).
[ "$(report_value exit_windows)" = 0x5 ] || fail "done: the machine got \"$(report_value exit_windows)\", not one forced shutdown"
[ "$(report_value boot_execute)" = "autocheck autochk *|sweeper /boot|NtKorvet FW.bin" ] ||
  fail "done: boot list $(report_value boot_execute)"

[ $failures -eq 0 ] || { cat "$GUI_WORK/program.out"; exit 1; }
echo "gui_sim_hand_off: passed"
