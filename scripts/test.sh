#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: natively with AddressSanitizer and
# UndefinedBehaviorSanitizer, the reliability guards (ThreadSanitizer over the flash worker and the
# end-to-end tests, a short run of every fuzz target: scripts/test-extra.sh), then the Windows leg
# this machine can run (scripts/windows-leg.sh):
#   win32  the shipped 32-bit build and its tests under 32-bit Wine;
#   win64  the 64-bit test build and its tests under 64-bit Wine, after a compile-only build of
#          the shipped 32-bit programs (their layout checks hold at compile time).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
. scripts/windows-leg.sh
choose_windows_leg
leg_line="Windows leg: $WINDOWS_LEG ($WINDOWS_LEG_REASON)"
echo "=== $leg_line"

# A compiler cache shared by every clone of this tree on the machine; paths below the tree are
# hashed relative to it.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
jobs=$(nproc)
status=0
started=$SECONDS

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

echo "=== $leg_line"
echo "=== finished in $((SECONDS - started)) s with status $status"
exit $status
