#!/usr/bin/env bash
# The program's main job on a simulated machine: makes a sample firmware image, packs it into
# zerfin-sim with zerfin-pack (as a vendor packs zerfin.exe), shows what the package carries, runs
# the packaged program against the machine of data/scenarios/demo.ini (the update is printed on the
# terminal as it goes), then prints the run log, the exit code and the drive's new revision.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# ZERFIN_BUILD_DIR: where the native build goes (the linux preset's folder by default).
build=${ZERFIN_BUILD_DIR:-build/linux}
cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" --target zerfin-pack zerfin-mkimage zerfin-sim >/dev/null

work=$build/demo
rm -rf "$work"
mkdir -p "$work"
cp data/manifests/sample.ini "$work/sample.ini"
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
(cd "$work" && ZERFIN_SCENARIO="$scenario" ZERFIN_SIM_REPORT=report.ini ./zerfin-sim /LOG </dev/null)
code=$?
set -e
echo
echo "=== The run log (log.txt), without its $(grep -c '^CDB\[' "$work/log.txt") command trace lines"
grep -v '^CDB\[' "$work/log.txt"
echo
echo "=== Exit code: $(sed -n 's/^exit_code = //p' "$work/report.ini") (the process reported $code)"
revision=$(awk '/^\[drive E\]/ { in_e = 1; next } /^\[/ { in_e = 0 } in_e && /^revision = / { print $3 }' "$work/report.ini")
echo "=== Drive E: now reports revision $revision"
[ "$revision" = "1.06" ]
