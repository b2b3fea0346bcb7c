#!/bin/bash
# Runs inside the guest (scripts/guest32/run.sh --test): the shipped 32-bit build's own tests
# under 32-bit Wine, through the build's ctest file (the source tree is shared at its host path,
# so the tests' commands and data paths hold here). The prefixes made when the image was made
# stand in for the build's prefixes. Writes /results/tests.log (ctest's lines) and, last,
# /results/status as "tests CODE" (ctest's exit code); then powers the guest off.
set -u
echo booted >/results/booted
exec >/results/guest.log 2>&1
finish() {
  echo "tests $1" >/results/status
  sync
  echo o >/proc/sysrq-trigger
  sleep 30
}
mkdir -p /dev/shm /dev/pts
mount -t tmpfs shm /dev/shm
mount -t devpts devpts /dev/pts
build=${zbuild:?the kernel command line names no build folder}
echo "guest: $(uname -r), $(nproc) CPU, wine $(wine --version 2>/dev/null), build $build"
[ -f "$build/CTestTestfile.cmake" ] || { echo "no ctest file in $build"; finish 2; }
for prefix in wineprefix gui-wineprefix; do
  mkdir -p "$build/$prefix"
done
mount --bind /root/wine/headless "$build/wineprefix" && mount --bind /root/wine/gui "$build/gui-wineprefix" ||
  { echo "the baked Wine prefixes cannot stand in for the build's"; finish 2; }

# The Windows records and byte layouts, the Win32 system seams, the port-I/O kit's binding, the
# narrowed library search (a planted DLL beside the test is never loaded), the
# packaged programs (zerfin-sim.exe updating a drive with "/S", zerfin.exe ending with the no-match
# code), and zerfin.exe in a real window. The Wine server fixture starts and stops around them.
tests='^(wine_start|wine_stop'
tests+='|atapi_device_win32_transport_test|os_system_win32_test|os_kernel_driver_seams_win32_test'
tests+='|os_port_io_library_win32_test|os_library_search_win32_test|zerfin_starts_under_wine|e2e_zerfin_sim_wine|e2e_zerfin_no_match_wine'
tests+='|gui_zerfin_no_match)$'
# Start-up in the guest is 15-60 times slower than on a machine that runs 32-bit programs itself.
export ZERFIN_GUI_WAIT_SCALE=${ZERFIN_GUI_WAIT_SCALE:-5}
started=$SECONDS
status=0
# A test that fails is run once more (a slow start in emulation is no fault of the program); one
# that fails twice fails the leg.
(cd "$build" && timeout 1500 ctest --test-dir "$build" -R "$tests" --output-on-failure --no-tests=error \
   --repeat until-pass:2 \
   </dev/null >/results/tests.log 2>&1) || status=$?
echo "ctest ended with $status after $((SECONDS - started)) s"
umount "$build/gui-wineprefix" "$build/wineprefix" 2>/dev/null
finish "$status"
