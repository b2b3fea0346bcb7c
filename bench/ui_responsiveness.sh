#!/usr/bin/env bash
# ui_responsiveness.sh BUILD-DIR [--full]: how long the user-interface thread is ever kept from its
# messages during a whole update in real windows (Xvfb and Wine; a Windows build with zerfin-sim,
# zerfin-pack and zerfin-mkimage built: build/win64 or build/win32), against drives that take their
# time for real (ZERFIN_SIM_REALTIME: 0.5 ms a command, 16.7 MB/s, a 6 s commit and a 4 s reboot slept
# within the commit command, the program on the real clock; ZERFIN_BENCH_DRIVE_TIME gives other
# figures in the same words, e.g. "commit-s=0.6 reboot-s=0.4").
#
# The packages: "sample", the one a vendor would make (data/manifests/sample.ini as it is: automatic
# start, exit after the update, the disc and tray check, the post-write check, the revision check,
# rule 1.00 to 1.05, new revision 1.06), and "accept", the same with a rule reaching 1.06. Each is
# packed into zerfin-sim.exe by zerfin-pack from the manifest, with a synthetic image from
# zerfin-mkimage, and runs "/S /LOG" (every drive updated, no box waiting for a user) on 1 and 4
# drives of the model at 1.05. Image: 2 MiB; --full adds the 4 MiB-class one (4 MiB less 64 KiB).
#
# A thread of the program posts a timestamped message to the user-interface thread every 50 ms; the
# program prints the largest delay (goal: at most 100 ms) and when each late message was sent. One
# line per run: largest delay, messages, wall time (Wine's start and end included), the program's own
# time (from the probe's start to its report), exit code, the drives' revisions after. ZERFIN_BENCH_PACKAGES and ZERFIN_BENCH_DRIVES choose fewer runs ("accept", "4"),
# ZERFIN_BENCH_REPEAT runs each that many times (1).
# ZERFIN_BENCH_KEEP=FOLDER keeps each run's output (its lines stamped with seconds
# since the start), run log and report there. A benchmark, not a test: the figures carry the
# machine's load.
set -u
[ $# -ge 1 ] && [ $# -le 2 ] && { [ $# -eq 1 ] || [ "$2" = --full ]; } ||
  { echo "usage: ui_responsiveness.sh BUILD-DIR [--full]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
sizes="2048"
[ "${2:-}" = --full ] && sizes="2048 $((4 * 1024 - 64))"
drive_time=${ZERFIN_BENCH_DRIVE_TIME:-1}
packages=${ZERFIN_BENCH_PACKAGES:-sample accept}
counts=${ZERFIN_BENCH_DRIVES:-1 4}
repeat=${ZERFIN_BENCH_REPEAT:-1}
keep=${ZERFIN_BENCH_KEEP:-}
[ -z "$keep" ] || { mkdir -p "$keep" && keep=$(cd "$keep" && pwd); }
. "$root/tests/gui/gui_session.sh"
loader=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")
arch=win64
grep -q 'CMAKE_SIZEOF_VOID_P:INTERNAL=4' "$build/CMakeCache.txt" && arch=win32
# The GUI tests' prefix: run it when they are not running.
gui_session_start "$build/gui-wineprefix" "$arch" "${loader:-wine}" 96

# pack PACKAGE KIB: the package as zerfin-sim.exe in $GUI_WORK/PACKAGE-KIB.
pack() {
  local folder="$GUI_WORK/$1-$2"
  mkdir -p "$folder"
  cp "$root/data/manifests/sample.ini" "$folder/package.ini"
  [ "$1" = sample ] || sed -i 's/^high = 1\.05$/high = 1.06/' "$folder/package.ini"
  (cd "$folder" &&
   timeout 120 "$WINE_LOADER" "$build/tools/mkimage/zerfin-mkimage.exe" firmware-1.06.bin $(($2 * 1024)) \
     KALDORA "DVD-RW KD-816S" 1.06 816 </dev/null >pack.out 2>&1 &&
   timeout 120 "$WINE_LOADER" "$build/tools/pack/zerfin-pack.exe" package.ini "$build/src/main/zerfin-sim.exe" \
     zerfin-sim.exe </dev/null >>pack.out 2>&1) || { echo "packing $1 ($2 KiB) failed:"; cat "$folder/pack.out"; exit 1; }
}

# scenario DRIVES KIB: drives E:, F:, ... of the package's model at 1.05 (their time is the real-time
# drives', so the scenario gives none).
scenario() {
  local d letters=EFGHIJKL flash=2M
  [ "$2" -le 2048 ] || flash=4M
  for d in $(seq 0 $(($1 - 1))); do
    printf '[drive %s]\naddress = 1:0:%d:0\nvendor = KALDORA\nproduct = "DVD-RW KD-816S"\nrevision = 1.05\n' "${letters:d:1}" "$d"
    printf 'extended_revision = 1.05-A1\nflash_id = C2 E4 00 0E\nflash_size = %s\n\n' "$flash"
  done
}

# measure PACKAGE KIB DRIVES ROUND: one run, one line.
measure() {
  local package=$1 kib=$2 drives=$3 round=$4 run="$GUI_WORK/$1-$2-$3-$4" start end code own largest messages revisions
  mkdir -p "$run"
  cp "$GUI_WORK/$package-$kib/zerfin-sim.exe" "$run/"
  scenario "$drives" "$kib" >"$run/bench.ini"
  start=$(date +%s.%N)
  (cd "$run" && ZERFIN_SCENARIO=bench.ini ZERFIN_SIM_REPORT=report.ini ZERFIN_SIM_RESPONSIVENESS=1 \
     ZERFIN_SIM_REALTIME=$drive_time timeout 600 "$WINE_LOADER" ./zerfin-sim.exe /S /LOG </dev/null 2>&1 |
     while IFS= read -r line; do
       printf '%7.3f %s\n' "$(echo "$(date +%s.%N) - $start" | bc)" "${line%$'\r'}"
     done >program.out
   exit "${PIPESTATUS[0]}")
  code=$?
  end=$(date +%s.%N)
  # The program's own time: from the probe's start to its report (Wine's start and end left out).
  own=$(awk '/responsiveness: measuring/ { from = $1 } / messages, largest delay / && from != "" { printf "%.1f", $1 - from }' \
    "$run/program.out")
  largest=$(sed -n 's/.*responsiveness: .* largest delay \([0-9.]*\) ms.*/\1/p' "$run/program.out")
  messages=$(sed -n 's/.*responsiveness: \([0-9]*\) messages.*/\1/p' "$run/program.out")
  revisions=$(awk '/^\[drive /{d=substr($2, 1, 1)} /^revision = /{printf "%s%s=%s", sep, d, $3; sep=" "}' \
    "$run/report.ini" 2>/dev/null)
  printf '%-7s %-5s %-6s %-12s %-8s %-7.1f %-9s %-5s %s\n' "$package" "$kib" "$drives" "${largest:--}" "${messages:--}" \
    "$(echo "$end - $start" | bc)" "${own:--}" "$code" "${revisions:-no report}"
  if [ -n "$keep" ]; then
    mkdir -p "$keep/${run##*/}"
    cp "$run/program.out" "$run/bench.ini" "$keep/${run##*/}/"
    cp "$run/log.txt" "$run/report.ini" "$keep/${run##*/}/" 2>/dev/null
  fi
  rm -rf "$run"
}

echo "ui_responsiveness: $(basename "$build") build, drive time ZERFIN_SIM_REALTIME=$drive_time, $(nproc) cores, uptime:$(uptime | sed 's/.*up/ up/')"
printf '%-7s %-5s %-6s %-12s %-8s %-7s %-9s %-5s %s\n' package KiB drives "largest ms" messages "wall s" "program s" exit \
  "revisions after"
for kib in $sizes; do
  for package in $packages; do
    pack "$package" "$kib"
    for drives in $counts; do
      for round in $(seq "$repeat"); do measure "$package" "$kib" "$drives" "$round"; done
    done
  done
done
