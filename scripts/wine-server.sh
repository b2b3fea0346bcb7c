#!/usr/bin/env bash
# start PREFIX: makes the Wine prefix when needed and keeps a Wine server running for the tests,
# with every output sent away from the caller's pipes. stop PREFIX: ends that server.
set -u
action=$1
export WINEPREFIX=$2 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot -i </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
    exit 0
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
esac
echo "usage: wine-server.sh start|stop PREFIX" >&2
exit 2
