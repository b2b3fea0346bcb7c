#!/usr/bin/env bash
# wine-server.sh start|stop PREFIX ARCH LOADER
# start: makes the Wine prefix (ARCH win32 or win64) when needed and keeps a Wine server running
# for the tests, with every output sent away from the caller's pipes; LOADER is the Wine command
# of the build (`wine` for 32-bit programs, the wine64 loader for 64-bit ones).
# stop: ends that server.
set -u
[ $# -eq 4 ] || { echo "usage: wine-server.sh start|stop PREFIX ARCH LOADER" >&2; exit 2; }
action=$1 loader=$4
export WINEPREFIX=$2 WINEARCH=$3 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    "$loader" wineboot -i </dev/null >/dev/null 2>&1
    "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
    exit 0
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
esac
echo "usage: wine-server.sh start|stop PREFIX ARCH LOADER" >&2
exit 2
