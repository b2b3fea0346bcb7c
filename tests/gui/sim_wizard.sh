#!/usr/bin/env bash
# sim_wizard.sh PREFIX ARCH LOADER SOURCE DPI PROBE PACK MKIMAGE ZERFIN-SIM
# The wizard edition (edition 2) of zerfin-sim.exe in real windows on the demo machine, at DPI:
#  - the main window exists but stays hidden for the whole run; the wizard is the only window shown;
#  - each page's controls, read back from Windows by their designer names: texts, buttons (caption,
#    shown, enabled), the drive list mirrored from the main window's, the progress bar moving;
#    no shown control overlaps another or leaves the window; Enter takes the default button;
#  - Next, Yes in the confirmation, the update, "&Shut Down": the simulated machine gets the restart
#    and the run-once entry, and the drive is on its new revision;
#  - the run after the restart, with the run-once entry's arguments: the check icon and the success
#    text on a drive with the new revision, the red icon, the failure text and the memo on one
#    without it.
# With ZERFIN_GUI_SHOTS naming a folder, a screenshot of each page is left there.
set -u
here=$(dirname "$0")
. "$here/gui_session.sh"
. "$here/package.sh"
. "$here/sim_run.sh"
source=$4
dpi=$5
GUI_PROBE=$6
gui_session_start "$1" "$2" "$3" "$dpi"
# Edition 2; automatic start off, no exit after the update, success message on.
gui_pack "$7" "$8" "$source" "$9" zerfin-sim.exe 2 001100000000100101100010000000
GUI_FAIL_CONTEXT="$dpi dpi"
caption="Optical Drive Firmware Update(1.06)"

# The wizard's controls by designer name, one line each:
# name|class|text|left,top,width,height|visible|enabled|font|progress (line breaks of a text as \n).
page_controls() {
  gui_probe named "$caption" >"$GUI_WORK/page.txt"
}
# One field of a control: FIELD is text (its first line), shown, enabled or progress.
field() {
  awk -F'|' -v name="$1" -v what="$2" '
    $1 == name && NF >= 8 {
      text = $3
      sub(/\\n.*/, "", text)
      if (what == "text") print text; else if (what == "shown") print $(NF - 3);
      else if (what == "enabled") print $(NF - 2); else if (what == "progress") print $NF
      exit
    }' "$GUI_WORK/page.txt"
}
# expect NAME TEXT SHOWN ENABLED PAGE: one control as the page should have it ("-" skips a part).
expect() {
  local name=$1 text=$2 shown=$3 enabled=$4 page=$5
  [ "$text" = - ] || [ "$(field "$name" text)" = "$text" ] || fail "$page: $name shows \"$(field "$name" text)\", not \"$text\""
  [ "$shown" = - ] || [ "$(field "$name" shown)" = "$shown" ] || fail "$page: $name shown is $(field "$name" shown), not $shown"
  [ "$enabled" = - ] || [ "$(field "$name" enabled)" = "$enabled" ] || fail "$page: $name enabled is $(field "$name" enabled), not $enabled"
}
# The main window is there and hidden; the wizard is the one window with the caption on screen.
expect_main_hidden() {
  local windows
  windows=$(gui_probe windows "$caption")
  grep -q '^0|.*cmdUpdate' <<<"$windows" || fail "$1: no hidden main window: $windows"
  grep -q '^1|.*cmdUpdate' <<<"$windows" && fail "$1: the main window is shown"
  [ "$(grep -c '^1|' <<<"$windows")" -eq 1 ] || fail "$1: not exactly one window shown: $windows"
  grep -q '^1|.*btnNext' <<<"$windows" || fail "$1: the shown window is not the wizard: $windows"
}
# Every shown control lies inside the client area, and none overlaps another; the page text and the
# logo panel are left out (the revisions and the drive list sit on the page text's blank lines by
# design, the logos on their panel).
expect_layout() {
  local size
  size=$(gui_probe client "$caption")
  awk -F'|' -v size="$size" -v page="$1" '
    BEGIN { split(size, s, ","); width = s[1]; height = s[2] }
    NF >= 8 && $(NF - 3) == 1 {
      split($(NF - 4), r, ",")
      if (r[1] < 0 || r[2] < 0 || r[1] + r[3] > width || r[2] + r[4] > height)
        printf "FAIL: %s: %s (%s) leaves the %sx%s client area\n", page, $1, $(NF - 4), width, height
      if ($1 == "lblMessage" || $1 == "panLogo") next
      for (i = 1; i <= n; ++i)
        if (r[1] < x[i] + w[i] && x[i] < r[1] + r[3] && r[2] < y[i] + h[i] && y[i] < r[2] + r[4])
          printf "FAIL: %s: %s overlaps %s\n", page, $1, name[i]
      ++n; name[n] = $1; x[n] = r[1]; y[n] = r[2]; w[n] = r[3]; h[n] = r[4]
    }' "$GUI_WORK/page.txt" >"$GUI_WORK/layout.txt"
  if [ -s "$GUI_WORK/layout.txt" ]; then
    cat "$GUI_WORK/layout.txt"
    failures=$((failures + 1))
  fi
}
# A screenshot of the wizard as NAME, when asked for.
shot() {
  [ -n "${ZERFIN_GUI_SHOTS:-}" ] || return 0
  mkdir -p "$ZERFIN_GUI_SHOTS"
  gui_shot "$caption" "$ZERFIN_GUI_SHOTS/wizard-$1-$dpi.png"
}
# Waits until the wizard's control NAME has FIELD VALUE (at most SECONDS).
wait_field() {
  local name=$1 what=$2 value=$3 seconds=$4 i
  for i in $(seq 1 $((seconds * 4))); do
    page_controls
    [ "$(field "$name" "$what")" = "$value" ] && return 0
    kill -0 "$GUI_PID" 2>/dev/null || return 1
    sleep 0.25
  done
  return 1
}

# --- welcome, select, updating, complete ---
cp "$source/data/scenarios/demo.ini" "$GUI_WORK/demo.ini"
start_sim demo.ini
gui_probe wait "$caption" 60 || fail "the wizard did not appear"
wait_field btnNext shown 1 20 || fail "welcome: no Next button"
sleep 0.5
page_controls
expect_main_hidden welcome
expect lblMessage "Welcome to the Vantor-Industries firmware update program." 1 - welcome
expect lblVersion "v2.1.2d Aug 18 2004" 1 - welcome
expect btnBack "<&Back" 1 0 welcome
expect btnNext "&Next>" 1 1 welcome
expect btnCancel "Cancel" 1 1 welcome
for hidden in cboDrives pbar imgRedx imgCheck memShowMsg lblOldFW lblNewFW; do expect $hidden - 0 - welcome; done
expect_layout welcome
shot welcome

# Enter on the page takes its default button, Next.
window=$(gui_xwindow "$caption")
[ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null && xdotool key --clearmodifiers Return
wait_field cboDrives shown 1 10 || fail "welcome: Enter did not lead to the drive selection"
page_controls
expect_main_hidden select
expect lblMessage "Select the supported Vantor-Industries drive to be updated." 1 - select
expect lblOldFW "1.05" 1 - select
expect lblNewFW "1.06" 1 - select
expect btnBack "<&Back" 1 1 select
expect btnNext "&Next>" 1 1 select
expect btnCancel "Cancel" 1 1 select
for hidden in pbar imgRedx imgCheck memShowMsg lblVersion; do expect $hidden - 0 - select; done
gui_probe items "$caption" >"$GUI_WORK/items.txt"
wizard_lines=$(awk -F'|' '$1 == 1 && $2 == "cboDrives"' "$GUI_WORK/items.txt" | cut -d'|' -f3-)
main_lines=$(awk -F'|' '$1 == 0 && $2 == "cboDrives"' "$GUI_WORK/items.txt" | cut -d'|' -f3-)
[ -n "$main_lines" ] && [ "$wizard_lines" = "$main_lines" ] ||
  fail "select: the drive list is not the main window's: wizard [$wizard_lines] main [$main_lines]"
grep -q '^1|E:KALDORA DVD-RW KD-816S' <<<"$wizard_lines" ||
  fail "select: drive E is not the selected line: $wizard_lines"
expect_layout select
shot select

gui_probe click "$caption" "&Next>" || fail "select: Next cannot be pressed"
gui_probe wait "Warning" 20 || fail "select: no confirmation"
grep -q 'will now be updated to version 1.06' <<<"$(gui_probe controls Warning)" || fail "select: the confirmation does not name 1.06"
shot confirm
gui_probe click Warning "&Yes" || fail "select: the confirmation has no Yes"

wait_field pbar shown 1 20 || fail "updating: no progress bar"
positions=""
for i in $(seq 1 80); do
  page_controls
  p=$(field pbar progress)
  positions+="$p "
  [ "${p:-0}" -gt 20 ] && break
  sleep 0.25
done
grep -Eq '(^| )[1-9][0-9]* ' <<<"$positions" || fail "updating: the progress bar did not move: $positions"
expect_main_hidden updating
expect lblMessage "Waiting for the update operation to complete." 1 - updating
for button in btnBack btnNext btnCancel; do expect $button - 0 0 updating; done
expect_layout updating
shot updating

wait_field btnCancel text "&Shut Down" 180 || fail "complete: no Shut Down button"
page_controls
expect_main_hidden complete
expect lblMessage "Firmware update complete." 1 - complete
expect btnCancel "&Shut Down" 1 1 complete
expect btnBack - 0 - complete
expect btnNext - 0 - complete
expect pbar - 1 - complete
expect_layout complete
shot complete
gui_probe click "$caption" "&Shut Down" || fail "complete: Shut Down cannot be pressed"
wait "$GUI_PID"
code=$?
[ "$code" -eq 0 ] || fail "wizard run: exit code $code"
[ "$(report_value revision "drive E")" = 1.06 ] || fail "drive E is on $(report_value revision "drive E")"
# One forced restart (EWX_REBOOT | EWX_FORCE).
[ "$(report_value exit_windows)" = 0x6 ] || fail "the machine got \"$(report_value exit_windows)\", not one forced restart"
run_once=$(report_value run_once.VantorFWUpdate)
grep -q ' /VANTORCHECK 0 1.06$' <<<"$run_once" || fail "run-once entry: $run_once"
read -r -a check_arguments <<<"${run_once#* /VANTORCHECK}"
echo "run-once entry: $run_once"

# The run after the restart on SCENARIO with the run-once entry's arguments, up to its result
# page, named NAME; the page's buttons and layout.
check_run() {
  local name=$1 scenario=$2
  start_sim "$scenario" /VANTORCHECK "${check_arguments[@]}"
  gui_probe wait "$caption" 60 || fail "$name: the wizard did not appear"
  wait_field btnNext text "&Finished" 20 || fail "$name: no result page"
  page_controls
  expect_main_hidden "$name"
  expect btnBack "<&Back" 1 1 "$name"
  expect btnNext "&Finished" 1 1 "$name"
  expect btnCancel "Cancel" 1 0 "$name"
  expect_layout "$name"
  shot "$name"
}
# Ends the check run NAME with Finished: exit code 0, and no restart asked for.
finish_check() {
  gui_probe click "$caption" "&Finished" || fail "$1: Finished cannot be pressed"
  wait "$GUI_PID"
  local code=$?
  [ "$code" -eq 0 ] || fail "$1: exit code $code"
  [ -z "$(report_value exit_windows)" ] || fail "$1: the check run restarted the machine"
}

# --- after the restart: the drive reports the new revision ---
sed -e 's/^revision = 1.05/revision = 1.06/' "$source/data/scenarios/demo.ini" >"$GUI_WORK/restarted.ini"
check_run verified restarted.ini
expect lblMessage "The firmware update was successful." 1 - verified
expect imgCheck - 1 - verified
expect imgRedx - 0 - verified
expect memShowMsg - 0 - verified
finish_check verified

# --- after the restart: the drive reports another revision ---
check_run mismatch demo.ini
expect lblMessage "Firmware update failed." 1 - mismatch
expect imgRedx - 1 - mismatch
expect imgCheck - 0 - mismatch
expect memShowMsg - 1 - mismatch
memo=$(grep '^memShowMsg|' "$GUI_WORK/page.txt")
grep -q 'The firmware version reported by the drive 1.05 does' <<<"$memo" || fail "mismatch: memo $memo"
grep -q 'not match the expected version(1.06).' <<<"$memo" || fail "mismatch: memo $memo"
finish_check mismatch

[ $failures -eq 0 ] || { cat "$GUI_WORK/program.out"; exit 1; }
echo "gui_sim_wizard_$dpi: passed"
