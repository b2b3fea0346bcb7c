#!/usr/bin/env bash
# sim_main_window.sh PREFIX ARCH LOADER SOURCE PROBE PACK MKIMAGE ZERFIN-SIM
# The main window of zerfin-sim.exe while a drive is written, in a real window, the update
# slowed down (ZERFIN_SIM_PACE) so that it takes real time:
#  - it answers and repaints itself all through the update;
#  - the close box and Alt+F4 leave it open (the flash goes on) and a notice says why; the
#    update then ends as it would have: the success box, exit code 0, the drive on its new
#    revision.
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
reason="The firmware is being updated. The window can be closed when the update has finished."

cp "$source/data/scenarios/demo.ini" "$GUI_WORK/demo.ini"
rm -f "$GUI_WORK/report.ini"
(cd "$GUI_WORK" && ZERFIN_SCENARIO=demo.ini ZERFIN_SIM_REPORT=report.ini ZERFIN_SIM_PACE=3 \
   timeout 480 "$WINE_LOADER" ./zerfin-sim.exe </dev/null >"$GUI_WORK/program.out" 2>&1) &
GUI_PID=$!
gui_probe wait "$main" 90 >/dev/null || fail "the main window did not appear"
gui_probe click "$main" "Update" || fail "Update could not be pressed"
for i in $(seq 1 120); do
  p=$(gui_probe progress "$main") || break
  [ "${p:-0}" -gt 0 ] && break
  sleep 0.25
done
[ "${p:-0}" -gt 0 ] || fail "the update did not start"

# While the drive is written: the window answers, repaints, and refuses to close.
gui_probe answers "$main" 20 || fail "the main window does not answer during the update"
gui_probe repaint "$main" 20 || fail "the main window does not repaint during the update"
gui_probe sysclose "$main"
gui_probe wait "$reason" 30 >/dev/null || fail "closing during the update did not say why"
gui_probe wait "$main" 1 >/dev/null || fail "the close box closed the main window during the update"
window=$(gui_xwindow "$main")
if [ -n "$window" ]; then
  xdotool key --window "$window" alt+F4 && xdotool keyup --window "$window" alt F4
fi
gui_probe answers "$main" 20 || fail "the main window does not answer after Alt+F4"
gui_probe wait "$main" 1 >/dev/null || fail "Alt+F4 closed the main window during the update"
others=$(gui_probe visible | grep -vxF -e "$main" -e "$reason")
[ -z "$others" ] && kill -0 "$GUI_PID" 2>/dev/null ||
  fail "the update was over before the window was tried (windows: $others): slow it down"

# The update ends as without the attempts.
box=""
for i in $(seq 1 900); do
  box=$(gui_probe visible | grep -vxF -e "$main" -e "$reason" | head -n1)
  [ -n "$box" ] && break
  kill -0 "$GUI_PID" 2>/dev/null || break
  sleep 0.2
done
if [ -n "$box" ]; then
  gui_probe controls "$box" | grep -q 'updated successfully' || fail "the box \"$box\" is not the success box"
  gui_probe click "$box" "OK" || fail "the success box has no OK button"
else
  fail "no box after the update"
fi
wait "$GUI_PID"
[ "$(report_value exit_code)" = 0 ] || fail "report exit code $(report_value exit_code)"
[ "$(report_value revision "drive E")" = 1.06 ] || fail "drive E is on $(report_value revision "drive E")"

[ $failures -eq 0 ] || { cat "$GUI_WORK/program.out"; exit 1; }
echo "gui_sim_main_window: passed"
