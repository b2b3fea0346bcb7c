#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: natively with AddressSanitizer and
# UndefinedBehaviorSanitizer, the reliability guards (ThreadSanitizer over the flash worker and the
# end-to-end tests, a short run of every fuzz target: scripts/test-extra.sh), then the Windows leg
# this machine can run (scripts/windows-leg.sh):
#   win32  the shipped 32-bit build and its tests under 32-bit Wine;
#   win64  the 64-bit test build and its tests under 64-bit Wine, after a compile-only build of
#          the shipped 32-bit programs (their layout checks hold at compile time);
#   guest32 where this machine cannot run 32-bit programs, after win64 (or alone when chosen):
#          the shipped 32-bit build's own tests under 32-bit Wine in a QEMU guest
#          (scripts/guest32/leg.sh; its image is made in the background from the start).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/windows-leg.sh
choose_windows_leg
case "$WINDOWS_LEG" in
  win32) where="the shipped 32-bit build under 32-bit Wine on this machine" ;;
  win64) where="the 64-bit test build under 64-bit Wine on this machine" ;;
  guest32) where="" ;;
esac
if [ "$WINDOWS_GUEST32" = yes ]; then
  where+="${where:+; }the shipped 32-bit build under 32-bit Wine in a QEMU guest"
fi
leg_line="Windows leg: $WINDOWS_LEG: $where ($WINDOWS_LEG_REASON)"
echo "=== $leg_line"

# A compiler cache shared by every clone of this tree on the machine; paths below the tree are
# hashed relative to it.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
jobs=$(nproc)
status=0
started=$SECONDS

# The guest's image takes long to make the first time on a machine (Debian's packages, then a
# 32-bit Wine prefix made in software emulation): it is made alongside the builds, and the guest
# leg waits for it (or makes it itself when this attempt failed).
image_job=""
if [ "$WINDOWS_GUEST32" = yes ]; then
  mkdir -p build
  setsid scripts/guest32/image.sh "$PWD" >/dev/null 2>build/guest32-image.log </dev/null &
  image_job=$!
  # A run that stops early stops the image's making with it (its whole process group).
  trap '[ -z "$image_job" ] || kill -- -"$image_job" 2>/dev/null || true' EXIT
fi

build() {  # preset [targets...]
  local preset=$1
  shift
  echo "=== ${preset}: configure and build${1:+ ($*)}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" ${1:+--target "$@"}
}

run_tests() {  # preset
  echo "=== ${1}: test"
  ctest --preset "$1" || status=1
}

build linux-asan
run_tests linux-asan
echo "=== tsan and fuzz: scripts/test-extra.sh"
scripts/test-extra.sh 20 || status=1

case "$WINDOWS_LEG" in
  win32)
    build win32
    run_tests win32
    ;;
  win64)
    build win32 zerfin zerfin-sim zerfin-pack
    build win64
    run_tests win64
    ;;
esac
if [ "$WINDOWS_GUEST32" = yes ]; then
  # What the guest runs: the Win32 records and seams, the port-I/O kit's binding, the packaged
  # programs and a test in a real window (scripts/guest32/tests.sh).
  build win32 zerfin zerfin-sim zerfin-pack zerfin-mkimage zerfin-winprobe fake_port_kit \
    atapi_device_win32_transport_test os_system_win32_test os_kernel_driver_seams_win32_test \
    os_port_io_library_win32_test os_library_search_win32_test
  echo "=== guest32: the shipped 32-bit build's tests in a QEMU guest (image log: build/guest32-image.log)"
  scripts/guest32/leg.sh build/win32 || status=1
fi

echo "=== $leg_line"
echo "=== finished in $((SECONDS - started)) s with status $status"
exit $status
