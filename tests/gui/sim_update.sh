#!/usr/bin/env bash
# sim_update.sh PREFIX ARCH LOADER SOURCE PROBE PACK MKIMAGE ZERFIN-SIM
# zerfin-sim.exe in real windows on the demo machine, as a user runs it:
#  - the main window shows its controls (read back from Windows);
#  - Update is pressed (BM_CLICK), the progress bar moves, the success box appears and is answered,
#    the program ends with 0 and the drive is on its new revision (from the report);
#  - a drive that fails its writes ends with the error box (its drive line below the message)
#    and the failure code 259;
#  - a silent run (/S) updates the drive without showing any window at all.
set -u
here=$(dirname "$0")
. "$here/gui_session.sh"
. "$here/package.sh"
. "$here/sim_run.sh"
source=$4
GUI_PROBE=$5
gui_session_start "$1" "$2" "$3" 96
# Edition 0; automatic start off, exit after the update, success message on (positions 7, 8, 13).
gui_pack "$6" "$7" "$source" "$8" zerfin-sim.exe 0 001100010000100101100010000000
main="Optical Drive Firmware Update(1.06)"

# Waits for a top-level window other than the main window; prints its caption.
wait_for_box() {
  local i caption
  for i in $(seq 1 600); do
    while IFS= read -r caption; do
      caption=${caption%$'\r'}
      if [ -n "$caption" ] && [ "$caption" != "$main" ]; then printf '%s' "$caption"; return 0; fi
    done < <(gui_probe visible)
    kill -0 "$GUI_PID" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# --- the update in real windows ---
cp "$source/data/scenarios/demo.ini" "$GUI_WORK/demo.ini"
start_sim demo.ini
gui_probe wait "$main" 60 || fail "the main window did not appear"
controls=$(gui_probe controls "$main")
grep -q '^Button|Update|' <<<"$controls" || fail "no Update button in the main window: $controls"
grep -q '^ComboBox|.*|1|1|' <<<"$controls" || fail "the drive list is not a visible, enabled combo box: $controls"
grep -q '^msctls_progress32|.*|0$' <<<"$controls" || fail "the progress bar does not start at 0: $controls"
gui_probe click "$main" "Update" || fail "Update could not be pressed"
positions=""
for i in $(seq 1 40); do
  p=$(gui_probe progress "$main" | tr -d '\r') || break
  positions+="$p "
  [ "${p:-0}" -gt 0 ] && break
  sleep 0.25
done
grep -Eq '(^| )[1-9][0-9]* ' <<<"$positions" || fail "the progress bar did not move: $positions"
box=$(wait_for_box) || fail "no box after the update"
if [ -n "$box" ]; then
  boxtext=$(gui_probe controls "$box")
  grep -q 'updated successfully' <<<"$boxtext" || fail "the box \"$box\" is not the success box: $boxtext"
  gui_probe click "$box" "OK" || fail "the success box has no OK button"
fi
wait "$GUI_PID"
code=$?
[ "$code" -eq 0 ] || fail "process exit code $code"
[ "$(report_value exit_code)" = 0 ] || fail "report exit code $(report_value exit_code)"
[ "$(report_value revision "drive E")" = 1.06 ] || fail "drive E is on $(report_value revision "drive E")"

# --- a drive that fails every write: the error box and the failure code ---
{ cat "$source/data/scenarios/demo.ini"; } | awk '{ print } /^\[drive E\]/ { print "fail_command = 3B:1-9999"; print "fail_sense = 03/0C/00" }' \
  >"$GUI_WORK/failing.ini"
start_sim failing.ini
gui_probe wait "$main" 60 || fail "the main window did not appear (failing drive)"
gui_probe click "$main" "Update" || fail "Update could not be pressed (failing drive)"
box=$(wait_for_box) || fail "no box after the failed update"
if [ -n "$box" ]; then
  boxtext=$(gui_probe controls "$box")
  grep -q 'Unable to flash firmware' <<<"$boxtext" || fail "the box \"$box\" is not an error box: $boxtext"
  # The failed drive's line (padded for a fixed-pitch font, which the read-back test checks) has
  # a text of its own below the message, clear of the button.
  list=$(grep -F ' 1-0-0-0 ' <<<"$boxtext" | head -n1)
  grep -q '^Static| 1-0-0-0 [^|]*|' <<<"$list" || fail "the drive line is not a text of its own: $boxtext"
  list_bottom=$(awk -F'|' '{ split($3, r, ","); print r[2] + r[4] }' <<<"$list")
  ok_top=$(awk -F'|' '$1 == "Button" && $2 == "OK" { split($3, r, ","); print r[2] }' <<<"$boxtext")
  [ "${list_bottom:-0}" -le "${ok_top:-0}" ] || fail "the drive line runs into the OK button: $boxtext"
  gui_probe click "$box" "OK" || fail "the error box has no OK button"
fi
# The main window stays for the user after a failure: closing it ends the run.
gui_probe wait "$main" 10 && gui_probe click "$main" "Close"
wait "$GUI_PID"
[ "$(report_value exit_code)" = 259 ] || fail "failed update: report exit code $(report_value exit_code), not 259"
[ "$(report_value revision "drive E")" = 1.05 ] || fail "the failing drive changed its revision"

# --- silent: no window at all ---
start_sim demo.ini /S
seen=""
while kill -0 "$GUI_PID" 2>/dev/null; do
  seen+=$(gui_probe visible | tr -d '\r')
  sleep 0.2
done
wait "$GUI_PID"
[ -z "$seen" ] || fail "a silent run showed windows: $seen"
[ "$(report_value revision "drive E")" = 1.06 ] || fail "the silent run did not update drive E"

[ $failures -eq 0 ] || { cat "$GUI_WORK/program.out"; exit 1; }
echo "gui_sim_update: passed"
