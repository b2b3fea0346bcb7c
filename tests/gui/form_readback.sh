#!/usr/bin/env bash
# form_readback.sh PREFIX ARCH LOADER SOURCE DPI TEST: the dialog forms' real windows against
# the model, in a GUI session at DPI. With ZERFIN_GUI_SHOTS naming a folder, a picture of each
# form in each language is left there (PNG when ImageMagick is present).
set -u
. "$(dirname "$0")/gui_session.sh"
gui_session_start "$1" "$2" "$3" "$5"
shots=${ZERFIN_GUI_SHOTS:-}
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  export ZERFIN_GUI_SHOTS
  ZERFIN_GUI_SHOTS=$(winepath_of "$shots")
fi
timeout 300 "$WINE_LOADER" "$6" </dev/null
status=$?
if [ -n "$shots" ] && command -v convert >/dev/null; then
  for picture in "$shots"/*.bmp; do
    [ -e "$picture" ] && convert "$picture" "${picture%.bmp}.png" && rm -f "$picture"
  done
fi
exit $status
