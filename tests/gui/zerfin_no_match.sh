#!/usr/bin/env bash
# zerfin_no_match.sh PREFIX ARCH LOADER SOURCE PROBE PACK MKIMAGE ZERFIN
# zerfin.exe itself under Wine, where no drive answers through the storage stack: the no-match
# report appears in a real window, and the run ends with the edition's no-match code (258 in
# edition 8, 2 once Wine has reduced it mod 256; the run log keeps the full value), never 0.
set -u
here=$(dirname "$0")
. "$here/gui_session.sh"
. "$here/package.sh"
GUI_PROBE=$5
gui_session_start "$1" "$2" "$3" 96
gui_pack "$6" "$7" "$4" "$8" zerfin.exe 8 001100010000100101100010000000
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

(cd "$GUI_WORK" && timeout "$(gui_limit 120)" "$WINE_LOADER" ./zerfin.exe /LOG </dev/null >program.out 2>&1) &
GUI_PID=$!
gui_probe wait "Error" "$(gui_limit 60)" || fail "no error box titled \"Error\" appeared"
text=$(gui_probe controls "Error")
grep -q 'KALDORA DVD-RW KD-816S' <<<"$text" || fail "the box does not name the supported model: $text"
gui_probe click "Error" "OK" || fail "the box has no OK button"
wait "$GUI_PID"
code=$?
[ "$code" -eq $((258 % 256)) ] || fail "process exit code $code, not 258 mod 256"
grep -q 'END \[ERRLEVEL=258\]' "$GUI_WORK/log.txt" 2>/dev/null || fail "the run log has no END line with 258"
[ $failures -eq 0 ] || { cat "$GUI_WORK/program.out" "$GUI_WORK/log.txt" 2>/dev/null; exit 1; }
echo "gui_zerfin_no_match: passed"
