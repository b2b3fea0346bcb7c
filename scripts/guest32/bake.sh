#!/bin/bash
# Runs inside the guest, once, when its image is made (scripts/guest32/image.sh): makes the 32-bit
# Wine prefix with a display present (a prefix first started without one cannot make windows
# later), keeps crash dialogs away, and copies it for the tests in real windows, so that the
# headless tests and the GUI tests each start from a prefix of their own. The root is written
# for good here; the outcome goes to /results/status as "bake CODE".
set -u
exec >/results/bake.log 2>&1
echo booted >/results/booted
mkdir -p /dev/shm /dev/pts
mount -t tmpfs shm /dev/shm
mount -t devpts devpts /dev/pts
finish() {
  echo "bake $1" >/results/status
  sync
  mount -o remount,ro / 2>/dev/null
  sync
  echo o >/proc/sysrq-trigger
  sleep 30
}
started=$SECONDS
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32 WINEPREFIX=/root/wine/headless
Xvfb :9 -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:9
sleep 2
echo "wine: $(wine --version)"
if ! timeout 1800 wine wineboot -i </dev/null; then
  echo "wineboot failed"
  finish 1
fi
timeout 300 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null
timeout 120 wineserver -k
timeout 120 wineserver -w
kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
[ -f /root/wine/headless/system.reg ] && [ -d /root/wine/headless/drive_c/windows/system32 ] || { echo "no prefix"; finish 1; }
cp -a /root/wine/headless /root/wine/gui
du -sm /root/wine/headless
echo "prefixes made in $((SECONDS - started)) s"
finish 0
