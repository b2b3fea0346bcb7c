#!/usr/bin/env bash
# run.sh --bake|--test GUEST-DIR SOURCE-DIR RESULTS-DIR [BUILD-DIR]
# Boots the guest of scripts/guest32/image.sh in QEMU (software emulation: no KVM is needed) and
# runs one script of the source tree inside it:
#   --bake  scripts/guest32/bake.sh, the root written for good (while the image is made);
#   --test  scripts/guest32/tests.sh on the 32-bit build BUILD-DIR, the root's writes thrown away.
# SOURCE-DIR is shared with the guest at the same path (so the build's test commands hold there)
# and RESULTS-DIR at /results, where the guest writes "booted" first and "status" last.
# Every wait is bounded: a guest that has not booted within ZERFIN_GUEST_BOOT_LIMIT seconds
# (default 420) is stopped and started once more; a guest still running after
# ZERFIN_GUEST_RUN_LIMIT seconds (default 2400 for --bake, 1800 for --test) is stopped, and the
# run fails with the end of its console and of its log. Exit status: 0 when the guest ran its
# script to the end, 1 when it failed or overran, 3 when it did not boot.
set -euo pipefail
mode=$1 guest=$2 source=$3 results=$4 build=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
case "$mode" in
  --bake) script=$source/scripts/guest32/bake.sh snapshot=off default_limit=2400 ;;
  --test) script=$source/scripts/guest32/tests.sh snapshot=on default_limit=1800 ;;
  *) echo "usage: run.sh --bake|--test GUEST-DIR SOURCE-DIR RESULTS-DIR [BUILD-DIR]" >&2; exit 2 ;;
esac
boot_limit=${ZERFIN_GUEST_BOOT_LIMIT:-420}
run_limit=${ZERFIN_GUEST_RUN_LIMIT:-$default_limit}
memory=${ZERFIN_GUEST_MEMORY:-2048}

say() { echo "guest32: $*"; }

show_tails() {
  echo "--- the guest's console (last lines)"
  tail -n 25 "$results/console.log" 2>/dev/null | tr -d '\r'
  local f
  for f in "$results"/*.log; do
    [ -f "$f" ] && [ "$f" != "$results/console.log" ] || continue
    echo "--- $(basename "$f") (last lines)"
    tail -n 40 "$f"
  done
}

qemu_pid=""
stop_qemu() {
  [ -n "$qemu_pid" ] || return 0
  if kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid" 2>/dev/null
    local i
    for i in $(seq 1 50); do kill -0 "$qemu_pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$qemu_pid" 2>/dev/null || true
  fi
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=""
}
trap stop_qemu EXIT

# One boot: 0 when the guest ran its script to the end (a status was written), 1 when it ran but
# failed or overran its limit, 2 when it did not boot.
boot_once() {
  rm -f "$results/booted" "$results/status" "$results/console.log"
  local append="console=ttyS0 panic=-1 no_timer_check loglevel=4 zshare=$source zrun=$script zmode=${mode#--}"
  [ -z "$build" ] || append+=" zbuild=$build"
  qemu-system-x86_64 -accel tcg -cpu max,-smap -smp 1 -m "$memory" \
    -nodefaults -no-user-config -no-reboot -display none -monitor none -nic none \
    -serial "file:$results/console.log" \
    -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" -append "$append" \
    -drive "file=$guest/root.ext4,format=raw,if=virtio,cache=unsafe,snapshot=$snapshot" \
    -virtfs "local,path=$source,mount_tag=source,security_model=none,multidevs=remap" \
    -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap" \
    </dev/null >"$results/qemu.out" 2>&1 &
  qemu_pid=$!
  local start=$SECONDS
  until [ -f "$results/booted" ]; do
    if ! kill -0 "$qemu_pid" 2>/dev/null; then
      wait "$qemu_pid" 2>/dev/null || true
      qemu_pid=""
      say "QEMU ended before the guest booted: $(tr -d '\r' <"$results/qemu.out" | tail -n 3)"
      return 2
    fi
    if [ $((SECONDS - start)) -ge "$boot_limit" ]; then
      say "the guest did not boot within $boot_limit s"
      stop_qemu
      return 2
    fi
    sleep 1
  done
  say "booted in $((SECONDS - start)) s"
  while kill -0 "$qemu_pid" 2>/dev/null; do
    if [ $((SECONDS - start)) -ge "$run_limit" ]; then
      say "the guest was still running after $run_limit s: stopped"
      stop_qemu
      return 1
    fi
    sleep 2
  done
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=""
  say "the guest ended after $((SECONDS - start)) s"
  [ -s "$results/status" ] || { say "the guest ended without writing its status"; return 1; }
  return 0
}

mkdir -p "$results"
for attempt in 1 2; do
  status=0
  boot_once || status=$?
  case $status in
    0) exit 0 ;;
    1) show_tails; exit 1 ;;
    2) show_tails
       [ $attempt -eq 1 ] && say "starting the guest once more" ;;
  esac
done
say "the guest did not boot twice: giving up"
exit 3
