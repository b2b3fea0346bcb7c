# Sourced by the GUI tests that run zerfin-sim.exe (packed into GUI_WORK) on a simulated machine:
#   start_sim SCENARIO [ARGUMENTS...]  runs it on the scenario file SCENARIO of GUI_WORK in the
#                                      background (GUI_PID), its waits paced to real time, its report
#                                      in GUI_WORK/report.ini and its output in GUI_WORK/program.out
#   report_value KEY [SECTION]         a value of the report (of SECTION, or of any section)
#   fail TEXT                          counts a failure in `failures` (led by GUI_FAIL_CONTEXT when set)
failures=0

fail() {
  echo "FAIL${GUI_FAIL_CONTEXT:+ ($GUI_FAIL_CONTEXT)}: $*"
  failures=$((failures + 1))
}

start_sim() {
  local scenario=$1
  shift
  rm -f "$GUI_WORK/report.ini"
  (cd "$GUI_WORK" && ZERFIN_SCENARIO=$scenario ZERFIN_SIM_REPORT=report.ini ZERFIN_SIM_PACE=1 \
     timeout 240 "$WINE_LOADER" ./zerfin-sim.exe "$@" </dev/null >"$GUI_WORK/program.out" 2>&1) &
  GUI_PID=$!
}

report_value() {
  awk -v key="$1" -v section="${2:-}" '
    /^\[/ { inside = (section == "" || $0 == "[" section "]") ; next }
    inside && index($0, key " = ") == 1 { print substr($0, length(key) + 4); exit }' "$GUI_WORK/report.ini" 2>/dev/null
}
