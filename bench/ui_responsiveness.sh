#!/usr/bin/env bash
# ui_responsiveness.sh BUILD-DIR: how long the user-interface thread is ever kept from its
# messages while zerfin-sim.exe writes a 4 MiB firmware (the image area less 64 KiB) in real windows (Xvfb and Wine; a Windows
# build: build/win64 or build/win32). A thread posts a timestamped message every 50 ms; the
# program prints the largest delay when it ends (goal: below 100 ms). A benchmark, not a test:
# the figure depends on the machine and its load.
set -u
[ $# -eq 1 ] || { echo "usage: ui_responsiveness.sh BUILD-DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
. "$root/tests/gui/gui_session.sh"
. "$root/tests/gui/package.sh"
loader=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")
arch=win64
grep -q 'CMAKE_SIZEOF_VOID_P:INTERNAL=4' "$build/CMakeCache.txt" && arch=win32
# The GUI tests' prefix: run it when they are not running.
gui_session_start "$build/gui-wineprefix" "$arch" "${loader:-wine}" 96
# Automatic start, exit after the update, no success message: the run ends by itself.
gui_pack "$build/tools/pack/zerfin-pack.exe" "$build/tools/mkimage/zerfin-mkimage.exe" "$root" \
  "$build/src/main/zerfin-sim.exe" zerfin-sim.exe 0 001100110000000101100010000000 $((4 * 1024 * 1024 - 64 * 1024))
awk '{ print } /^\[drive E\]/ { print "flash_size = 8M" }' "$root/data/scenarios/demo.ini" >"$GUI_WORK/bench.ini"
start=$(date +%s.%N)
(cd "$GUI_WORK" && ZERFIN_SCENARIO=bench.ini ZERFIN_SIM_REPORT=report.ini ZERFIN_SIM_RESPONSIVENESS=1 \
   timeout 600 "$WINE_LOADER" ./zerfin-sim.exe </dev/null >program.out 2>&1)
code=$?
end=$(date +%s.%N)
grep -a 'responsiveness:' "$GUI_WORK/program.out" | tr -d '\r'
echo "exit code $code, wall time $(echo "$end - $start" | bc) s, drive E on $(awk '/^\[drive E\]/{e=1} e && /^revision = /{print $3; exit}' "$GUI_WORK/report.ini")"
