#!/usr/bin/env bash
# Shows the program's main job as far as it exists: makes a sample firmware image, packs it
# into zerfin.exe with zerfin-pack, and prints the packaged configuration as the program decodes it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset linux >/dev/null
cmake --build --preset linux --target zerfin-pack zerfin-mkimage >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target zerfin >/dev/null

work=build/demo
mkdir -p "$work"
cp data/manifests/sample.ini "$work/sample.ini"
build/linux/tools/mkimage/zerfin-mkimage "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816
echo "=== Packing a 1 MiB firmware (revision 1.06) into zerfin.exe"
build/linux/tools/pack/zerfin-pack "$work/sample.ini" build/win32/src/main/zerfin.exe "$work/zerfin.exe"
echo
echo "=== What the packaged zerfin.exe carries"
build/linux/tools/pack/zerfin-pack --dump "$work/zerfin.exe"
echo
echo "=== Starting the packaged zerfin.exe under Wine"
export WINEPREFIX="$PWD/build/demo/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
set +e
wine "$work/zerfin.exe" </dev/null >/dev/null 2>&1
code=$?
set -e
wineserver -k >/dev/null 2>&1 || true
echo "zerfin.exe exit code: $code"
