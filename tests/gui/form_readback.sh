#!/usr/bin/env bash
# form_readback.sh PREFIX ARCH LOADER SOURCE DPI TEST: the dialog forms' real windows against
# the model, in a GUI session at DPI.
set -u
. "$(dirname "$0")/gui_session.sh"
gui_session_start "$1" "$2" "$3" "$5"
timeout 300 "$WINE_LOADER" "$6" </dev/null
