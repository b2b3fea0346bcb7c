# Sourced by the GUI tests: a session of their own for programs in real windows under Wine.
#   gui_session_start PREFIX ARCH LOADER DPI
# starts Xvfb on a free display (-displayfd), makes the Wine prefix PREFIX when needed (with the
# display present, since a prefix first started without one cannot make windows later), and sets
# it up for tests: no window-manager delays (Managed=N), no crash dialog, CJK fonts serving the
# Windows font names (the fixed-pitch one for "Courier New"), the hot-tracking colour of Windows
# (Wine's theme makes it a light grey that vanishes on the dialog face), and DPI as given.
# gui_session_stop ends the server and the display; it runs on exit. Every wait of the session
# has a limit, so a stuck program cannot hang the run; ZERFIN_GUI_WAIT_SCALE (a whole number, 1 by
# default) multiplies the limits where programs start many times slower (in an emulated guest).
# Sets DISPLAY, WINEPREFIX, WINEARCH, WINE_LOADER and GUI_WORK (a temporary folder).

# The exit code of a test that cannot run here (no display server): ctest counts it as skipped.
GUI_SKIP=77

# A wait's limit in seconds, for this machine: SECONDS times ZERFIN_GUI_WAIT_SCALE.
gui_limit() {
  echo $(($1 * ${ZERFIN_GUI_WAIT_SCALE:-1}))
}

gui_session_stop() {
  [ -n "${WINEPREFIX:-}" ] && timeout "$(gui_limit 20)" wineserver -k </dev/null >/dev/null 2>&1
  [ -n "${GUI_XVFB_PID:-}" ] && kill "$GUI_XVFB_PID" 2>/dev/null && wait "$GUI_XVFB_PID" 2>/dev/null
  [ -n "${GUI_WORK:-}" ] && rm -rf "$GUI_WORK"
  return 0
}

gui_session_start() {
  local prefix=$1 arch=$2 loader=$3 dpi=${4:-96}
  GUI_WORK=$(mktemp -d)
  trap gui_session_stop EXIT
  command -v Xvfb >/dev/null || { echo "gui: skipped: Xvfb is missing (scripts/install-deps.sh)"; exit "$GUI_SKIP"; }
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$GUI_WORK/display" </dev/null >/dev/null 2>&1 &
  GUI_XVFB_PID=$!
  local waited=0
  until [ -s "$GUI_WORK/display" ]; do
    sleep 0.1
    waited=$((waited + 1))
    kill -0 "$GUI_XVFB_PID" 2>/dev/null || { echo "gui: skipped: no display server could be started"; exit "$GUI_SKIP"; }
    [ $waited -lt "$(gui_limit 100)" ] || { echo "gui: skipped: the display server did not start in $(gui_limit 10) s"; exit "$GUI_SKIP"; }
  done
  export DISPLAY=":$(head -n1 "$GUI_WORK/display")"
  export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WINE_LOADER=$loader
  mkdir -p "$WINEPREFIX"
  # The server outside the callers' pipes (ctest waits for every inheritor of its stderr).
  wineserver -p </dev/null >/dev/null 2>&1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout "$(gui_limit 300)" "$WINE_LOADER" wineboot -i </dev/null >/dev/null 2>&1
  fi
  local fonts="" name
  for name in "MS Gothic" "MS PGothic" "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Arial" \
              "MS Sans Serif" "Microsoft Sans Serif" "Verdana" "Segoe UI" "PMingLiU" "MingLiU" "SimSun"; do
    fonts+="\"$name\"=\"WenQuanYi Micro Hei\""$'\r\n'
  done
  fonts+="\"Courier New\"=\"WenQuanYi Micro Hei Mono\""$'\r\n'
  {
    printf 'REGEDIT4\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n%s\r\n' "$fonts"
    printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n\r\n' "$dpi"
    printf '[HKEY_CURRENT_USER\\Control Panel\\Colors]\r\n"HotTrackingColor"="0 102 204"\r\n\r\n'
  } >"$GUI_WORK/session.reg"
  timeout "$(gui_limit 60)" "$WINE_LOADER" regedit /S "$(winepath_of "$GUI_WORK/session.reg")" </dev/null >/dev/null 2>&1
  # The settings are read when the server starts a session: start it again with them.
  timeout "$(gui_limit 20)" wineserver -k </dev/null >/dev/null 2>&1
  timeout "$(gui_limit 20)" wineserver -w </dev/null >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1
  export ZERFIN_GUI_DPI=$dpi
}

# The Windows path of a Linux file (the Z: drive of a Wine prefix).
winepath_of() {
  printf 'Z:%s' "$(realpath "$1" | tr '/' '\\')"
}

# Runs a Windows program of the session in the background with a limit; its process id in GUI_PID.
gui_run_background() {
  local limit=$1
  shift
  timeout "$limit" "$WINE_LOADER" "$@" </dev/null >"$GUI_WORK/program.out" 2>&1 &
  GUI_PID=$!
}

# Runs zerfin-winprobe (tests/gui/win_probe.cpp) in the session, its output without carriage returns.
gui_probe() {
  local status
  timeout "$(gui_limit 60)" "$WINE_LOADER" "$GUI_PROBE" "$@" </dev/null 2>>"$GUI_WORK/probe.err" >"$GUI_WORK/probe.out"
  status=$?
  tr -d '\r' <"$GUI_WORK/probe.out"
  return $status
}

# The X window of the shown top-level window with CAPTION (Wine names X windows after their
# captions); nothing when there is none.
gui_xwindow() {
  local pattern
  pattern=$(printf '%s' "$1" | sed 's/[][()\.^$*+?{}|]/\\&/g')
  xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null | head -n1
}

# A screenshot of the shown window with CAPTION as FILE (PNG), as it is on the screen (boxes over
# it included): the screen cut to the window's frame; the whole screen when no such window is
# found. Needs ImageMagick's `import` and xdotool.
gui_shot() {
  local window X Y WIDTH HEIGHT
  window=$(gui_xwindow "$1")
  if [ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" && [ -n "${WIDTH:-}" ]; then
    timeout 30 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
  else
    timeout 30 import -window root "$2"
  fi
}
