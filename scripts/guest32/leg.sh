#!/usr/bin/env bash
# leg.sh BUILD-DIR: the guest leg of the test command, for machines whose kernel cannot run 32-bit
# programs: the shipped 32-bit build in BUILD-DIR (the win32 preset's) runs its own tests under
# 32-bit Wine inside a QEMU guest (scripts/guest32/image.sh makes or finds the guest, run.sh boots
# it, tests.sh runs inside). Prints the guest's ctest lines; fails when the guest did not run to
# the end or any test failed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(cd "$1" && pwd)
case "$build" in
  "$root"/*) ;;
  *) echo "guest32: the build folder must lie inside the source tree (it is shared with the guest)"; exit 2 ;;
esac
started=$SECONDS
guest=$(scripts/guest32/image.sh "$root" | tail -n 1) || { echo "guest32: no guest could be made"; exit 1; }
[ -f "$guest/ready" ] || { echo "guest32: no guest could be made ('$guest' holds none)"; exit 1; }
echo "guest32: guest ready after $((SECONDS - started)) s"
results=$build/guest32
rm -rf "$results"
mkdir -p "$results"
run_status=0
scripts/guest32/run.sh --test "$guest" "$root" "$results" "$build" || run_status=$?
if [ "$run_status" -eq 3 ]; then
  # A guest that cannot boot is made again by the next run.
  rm -f "$guest/ready"
  echo "guest32: the cached guest $guest did not boot; the next run makes it again"
fi
echo "--- the 32-bit tests in the guest"
if [ -f "$results/tests.log" ]; then cat "$results/tests.log"; else echo "(no test output)"; fi
tests_status=$(sed -n 's/^tests \([0-9]*\)$/\1/p' "$results/status" 2>/dev/null)
echo "guest32: leg finished in $((SECONDS - started)) s"
if [ "$run_status" -ne 0 ] || [ "${tests_status:-x}" != 0 ]; then
  echo "--- the guest's log"
  cat "$results/guest.log" 2>/dev/null || true
  echo "guest32: FAILED (guest run $run_status, ctest ${tests_status:-no status})"
  exit 1
fi
echo "guest32: passed"
