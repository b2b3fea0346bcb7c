#!/usr/bin/env bash
# The program's main job on a simulated machine: makes a sample firmware image, packs it into
# zerfin-sim with zerfin-pack (as a vendor packs zerfin.exe), shows what the package carries, runs
# the packaged program against the machine of data/scenarios/demo.ini (the update is printed on the
# terminal as it goes), then prints the run log, the exit code and the drive's new revision.
#   scripts/demo.sh                the update runs by itself, as the sample package asks
#   scripts/demo.sh --interactive  the package is packed without its automatic start: the main
#                                  window waits on the terminal for the user's choice
set -euo pipefail
cd "$(dirname "$0")/.."
interactive=0
case "${1:-}" in
  "") ;;
  --interactive) interactive=1 ;;
  *) echo "usage: scripts/demo.sh [--interactive]" >&2; exit 2 ;;
esac

# ZERFIN_BUILD_DIR: where the native build goes (the linux preset's folder by default).
build=${ZERFIN_BUILD_DIR:-build/linux}
echo "=== The demo: installs what it needs, builds zerfin-pack, zerfin-mkimage and zerfin-sim in $build,"
echo "    packs a sample firmware into zerfin-sim and updates a simulated drive with it."
echo "    The first build takes about 15 minutes on a busy 2-core machine (about a minute once built)."
scripts/install-deps.sh
echo "=== Building"
cmake --preset linux -B "$build" >/dev/null
# Ninja's progress lines ("[12/180] Building ...") show how far the build is.
cmake --build "$build" --target zerfin-pack zerfin-mkimage zerfin-sim
echo

work=$build/demo
rm -rf "$work"
mkdir -p "$work"
cp data/manifests/sample.ini "$work/sample.ini"
# Option 7 is the automatic start: off, the main window waits for its user.
[ $interactive -eq 0 ] || sed -i 's/^\(options = [01]\{6\}\)1/\10/' "$work/sample.ini"
"$build/tools/mkimage/zerfin-mkimage" "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816
echo "=== Packing a 1 MiB firmware (revision 1.06) into zerfin-sim"
"$build/tools/pack/zerfin-pack" "$work/sample.ini" "$build/src/main/zerfin-sim" "$work/zerfin-sim"
echo
echo "=== What the package carries"
"$build/tools/pack/zerfin-pack" --dump "$work/zerfin-sim"
echo
echo "=== The machine: $(grep -c '^\[drive' data/scenarios/demo.ini) drives (data/scenarios/demo.ini)"
echo
echo "=== Running the packaged program: zerfin-sim /LOG"
scenario="$PWD/data/scenarios/demo.ini"
set +e
if [ $interactive -eq 1 ]; then
  echo "    (the main window lists the drives: pick one with #N, press Update by its number or caption)"
  (cd "$work" && ZERFIN_SCENARIO="$scenario" ZERFIN_SIM_REPORT=report.ini ./zerfin-sim /LOG)
else
  (cd "$work" && ZERFIN_SCENARIO="$scenario" ZERFIN_SIM_REPORT=report.ini ./zerfin-sim /LOG </dev/null)
fi
code=$?
set -e
echo
echo "=== The run log (log.txt), without its $(grep -c '^CDB\[' "$work/log.txt") command trace lines"
grep -v '^CDB\[' "$work/log.txt"
echo
echo "=== Exit code: $(sed -n 's/^exit_code = //p' "$work/report.ini") (the process reported $code)"
revision=$(awk '/^\[drive E\]/ { in_e = 1; next } /^\[/ { in_e = 0 } in_e && /^revision = / { print $3 }' "$work/report.ini")
echo "=== Drive E: now reports revision $revision"
# Left to its user, the main window may have been closed without an update.
[ $interactive -eq 1 ] || [ "$revision" = "1.06" ]
