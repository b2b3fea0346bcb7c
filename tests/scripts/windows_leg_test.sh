#!/usr/bin/env bash
# The choice of the Windows test leg: the probe's verdict picks win32 or win64, the override
# skips the probe, a wrong override is refused, and the built-in probe agrees with the kernel.
# Runs with `set -e`, as the scripts that source the choice do: a failing probe must not end them.
set -eu
root=$1
. "$root/scripts/windows-leg.sh"
failures=0
expect() {  # description expected-leg
  if [ "$WINDOWS_LEG" = "$2" ]; then echo "ok: $1 -> $WINDOWS_LEG ($WINDOWS_LEG_REASON)"
  else echo "FAILED: $1 -> '$WINDOWS_LEG', expected '$2'"; failures=$((failures + 1)); fi
}

unset ZERFIN_WINDOWS_LEG ZERFIN_GUEST32
ZERFIN_PROBE_32BIT=true choose_windows_leg; expect "a probe that runs" win32
ZERFIN_PROBE_32BIT=false choose_windows_leg; expect "a probe that fails" win64
case "$WINDOWS_LEG_REASON" in *"cannot run 32-bit"*) ;; *) echo "FAILED: reason '$WINDOWS_LEG_REASON'"; failures=$((failures + 1)) ;; esac
ZERFIN_PROBE_32BIT=/nonexistent/loader choose_windows_leg; expect "a probe that is missing" win64
ZERFIN_WINDOWS_LEG=win32 ZERFIN_PROBE_32BIT=false choose_windows_leg; expect "override win32" win32
ZERFIN_WINDOWS_LEG=win64 ZERFIN_PROBE_32BIT=true choose_windows_leg; expect "override win64" win64
# The QEMU guest that runs the shipped 32-bit build follows the 64-bit leg where the probe fails,
# unless switched off; chosen by name it runs alone, and no other chosen leg brings it.
guest() {  # description expected-yes-or-no
  if [ "$WINDOWS_GUEST32" = "$2" ]; then echo "ok: $1 -> guest32 $WINDOWS_GUEST32"
  else echo "FAILED: $1 -> guest32 '$WINDOWS_GUEST32', expected '$2'"; failures=$((failures + 1)); fi
}
ZERFIN_PROBE_32BIT=false choose_windows_leg; guest "a probe that fails" yes
ZERFIN_PROBE_32BIT=true choose_windows_leg; guest "a probe that runs" no
ZERFIN_GUEST32=off ZERFIN_PROBE_32BIT=false choose_windows_leg; expect "a probe that fails, guest off" win64
guest "a probe that fails, guest off" no
ZERFIN_WINDOWS_LEG=guest32 ZERFIN_PROBE_32BIT=true choose_windows_leg; expect "override guest32" guest32
guest "override guest32" yes
ZERFIN_WINDOWS_LEG=win64 ZERFIN_PROBE_32BIT=false choose_windows_leg; guest "override win64" no
if (ZERFIN_WINDOWS_LEG=win16 choose_windows_leg 2>/dev/null); then
  echo "FAILED: override win16 accepted"; failures=$((failures + 1))
else echo "ok: override win16 refused"; fi

# The built-in probe: a 32-bit program built here either runs or fails with "Exec format error";
# the leg must follow what the kernel does with it.
dir=$(mktemp -d)
printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$dir/p.s"
if as --32 -o "$dir/p.o" "$dir/p.s" && ld -m elf_i386 -o "$dir/p" "$dir/p.o"; then
  if "$dir/p" 2>/dev/null; then kernel=win32; else kernel=win64; fi
  unset ZERFIN_PROBE_32BIT
  choose_windows_leg; expect "the built-in probe on this kernel" "$kernel"
fi
rm -rf "$dir"
exit $((failures > 0))
