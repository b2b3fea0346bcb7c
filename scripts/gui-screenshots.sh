#!/usr/bin/env bash
# gui-screenshots.sh BUILD-DIR OUTPUT-DIR [DPI]: screenshots of zerfin-sim.exe in real windows
# under Xvfb and Wine (a Windows build: build/win64 or build/win32), in English, Traditional
# Chinese and Japanese, at DPI (96 by default): the main window before and during an update, the
# success box, and the welcome page of edition 2's wizard. Uses a Wine prefix of its own in
# BUILD-DIR and ImageMagick's `import`; the pictures are 256-colour PNGs.
set -u
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: gui-screenshots.sh BUILD-DIR OUTPUT-DIR [DPI]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
dpi=${3:-96}
suffix=""
[ "$dpi" = 96 ] || suffix="-$dpi"
. "$root/tests/gui/gui_session.sh"
. "$root/tests/gui/package.sh"
loader=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")
arch=win64
grep -q 'CMAKE_SIZEOF_VOID_P:INTERNAL=4' "$build/CMakeCache.txt" && arch=win32
GUI_PROBE=$build/tests/gui/zerfin-winprobe.exe
gui_session_start "$build/screenshot-wineprefix" "$arch" "${loader:-wine}" "$dpi"
main="Optical Drive Firmware Update(1.06)"

# A window's picture; the whole screen when the window cannot be found.
shot() {
  local window
  window=$(gui_xwindow "$1")
  timeout 30 import -window "${window:-root}" "PNG8:$2"
}

for language in 0 1 2; do
  name=$(case $language in 0) echo english ;; 1) echo traditional-chinese ;; 2) echo japanese ;; esac)
  gui_pack "$build/tools/pack/zerfin-pack.exe" "$build/tools/mkimage/zerfin-mkimage.exe" "$root" \
    "$build/src/main/zerfin-sim.exe" zerfin-sim.exe 0 "${language}01100010000100101100010000000"
  cp "$root/data/scenarios/demo.ini" "$GUI_WORK/demo.ini"
  (cd "$GUI_WORK" && ZERFIN_SCENARIO=demo.ini ZERFIN_SIM_PACE=1 timeout 120 "$WINE_LOADER" ./zerfin-sim.exe \
     </dev/null >/dev/null 2>&1) &
  pid=$!
  gui_probe wait "$main" 60 >/dev/null || { echo "no main window ($name)"; exit 1; }
  sleep 1
  shot "$main" "$out/main-$name$suffix.png"
  button=$(gui_probe controls "$main" | awk -F'|' '$1 == "Button" { print $2; exit }')
  gui_probe click "$main" "$button" >/dev/null
  for i in $(seq 1 40); do
    p=$(gui_probe progress "$main")
    [ "${p:-0}" -gt 20 ] && break
    sleep 0.1
  done
  shot "$main" "$out/main-updating-$name$suffix.png"
  box=""
  for i in $(seq 1 300); do
    box=$(gui_probe visible | grep -vxF "$main" | head -n1)
    [ -n "$box" ] && break
    sleep 0.2
  done
  sleep 0.5
  timeout 30 import -window root -crop 640x360+320+300 "PNG8:$out/success-$name$suffix.png"
  ok=$(gui_probe controls "$box" | awk -F'|' '$1 == "Button" { print $2; exit }')
  gui_probe click "$box" "$ok" >/dev/null
  wait "$pid"

  # Edition 2: the wizard's welcome page (the main window stays hidden behind it).
  gui_pack "$build/tools/pack/zerfin-pack.exe" "$build/tools/mkimage/zerfin-mkimage.exe" "$root" \
    "$build/src/main/zerfin-sim.exe" zerfin-sim.exe 2 "${language}01100000000100101100010000000"
  (cd "$GUI_WORK" && ZERFIN_SCENARIO=demo.ini ZERFIN_SIM_PACE=1 timeout 120 "$WINE_LOADER" ./zerfin-sim.exe \
     </dev/null >/dev/null 2>&1) &
  pid=$!
  for i in $(seq 1 300); do
    gui_probe windows "$main" | grep -q '^1|.*btnNext' && break
    sleep 0.2
  done
  sleep 1
  shot "$main" "$out/wizard-welcome-$name$suffix.png"
  timeout 20 wineserver -k </dev/null >/dev/null 2>&1
  wait "$pid"
  wineserver -p </dev/null >/dev/null 2>&1
done
echo "screenshots in $out"
