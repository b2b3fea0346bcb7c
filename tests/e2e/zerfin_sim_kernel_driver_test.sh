#!/usr/bin/env bash
# zerfin-sim as a process on the kernel-driver path: zerfin-pack packs the vendor's driver beside
# the configuration, --dump shows it, and the packaged program installs it and writes the drive's
# parallel flash chip (the chip then holds the image). Packed without the driver, the same run
# ends as a failure.
# Arguments: zerfin-pack, zerfin-mkimage, zerfin-sim, the source folder.
set -euo pipefail
pack=$1 mkimage=$2 program=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "zerfin_sim_kernel_driver_test: $*"
  cat "$work/output.txt" 2>/dev/null || true
  exit 1
}

# The sample package with option 11 (the kernel-driver path) set.
sed -e 's/^options = .*/options = 001100110010100101100010000000/' "$source/data/manifests/sample.ini" >"$work/plain.ini"
cp "$work/plain.ini" "$work/package.ini"
printf '\n[kernel driver]\nnt = mtk.sys\n' >>"$work/package.ini"
head -c 17536 /dev/zero | tr '\0' 'M' >"$work/mtk.sys"
"$mkimage" "$work/firmware-1.06.bin" $((1024 * 1024)) KALDORA "DVD-RW KD-816S" 1.06 816

run() {  # package-manifest, output program
  "$pack" "$work/$1" "$program" "$work/$2" >/dev/null
  chmod +x "$work/$2"
  set +e
  (cd "$work" && ZERFIN_SCENARIO="$source/data/scenarios/kernel-driver.ini" ZERFIN_SIM_REPORT=report.ini \
      ./"$2" /S /LOG </dev/null >output.txt 2>&1)
  code=$?
  set -e
}

run package.ini with-driver
"$pack" --dump "$work/with-driver" | grep -q 'NT driver: 17536 bytes' || fail "--dump does not show the NT driver"
[ "$code" -eq 0 ] || fail "process exit code $code"
awk '/^\[ide 2\]/ { e = 1; next } /^\[/ { e = 0 } e && $0 == "revision = 1.06" { found = 1 } END { exit !found }' \
    "$work/report.ini" || fail "the drive at position 2 is not on 1.06"
digest=$(sha256sum "$work/firmware-1.06.bin" | cut -d' ' -f1)
awk -v d="flash_sha256 = $digest" '/^\[ide 2\]/ { e = 1; next } /^\[/ { e = 0 } e && $0 == d { found = 1 } END { exit !found }' \
    "$work/report.ini" || fail "the chip at position 2 does not hold the image"
awk '/^\[ide 3\]/ { e = 1; next } /^\[/ { e = 0 } e && $0 == "erases = 0" { found = 1 } END { exit !found }' \
    "$work/report.ini" || fail "the other drive was touched"
grep -q 'MTK:RC=0' "$work/log.txt" || fail "the run log has no kernel-driver outcome"

rm -f "$work/log.txt" "$work/report.ini"
run plain.ini without-driver
"$pack" --dump "$work/without-driver" | grep -q 'NT driver: none' || fail "--dump shows a driver that was not packed"
[ "$code" -eq $((259 % 256)) ] || fail "packed without the driver: process exit code $code"
grep -q 'MTKDRV=0' "$work/log.txt" || fail "packed without the driver: MTKDRV=0 not logged"
grep -q 'DEV=0' "$work/log.txt" || fail "packed without the driver: DEV=0 not logged"
echo "zerfin_sim_kernel_driver_test: passed"
