# Sourced by install-deps.sh and test.sh: chooses the Windows test leg this machine can run.
#   win32  the shipped 32-bit build, its tests under 32-bit Wine (needs a kernel that runs
#          32-bit programs);
#   win64  the 64-bit test build under 64-bit Wine, plus a compile-only 32-bit build so that the
#          shipped program's layout checks still hold;
#   guest32 the shipped 32-bit build's own tests under 32-bit Wine inside a QEMU guest
#          (scripts/guest32/): on a machine that cannot run 32-bit programs it follows win64.
# The probe runs a tiny 32-bit Linux program: Wine's 32-bit loader starts exactly where that runs.
# ZERFIN_PROBE_32BIT names another program to run as the probe (for example one that fails, to try
# the 64-bit leg on a machine that could run 32-bit programs); ZERFIN_WINDOWS_LEG=win32|win64|guest32
# skips the probe and runs that leg alone. ZERFIN_GUEST32=off leaves the guest out after win64.
# Sets WINDOWS_LEG, WINDOWS_LEG_REASON and WINDOWS_GUEST32 (yes when the guest leg runs).

probe_32bit_program() {
  local dir
  dir=$(mktemp -d)
  printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$dir/probe.s"
  if as --32 -o "$dir/probe.o" "$dir/probe.s" 2>/dev/null && ld -m elf_i386 -o "$dir/probe" "$dir/probe.o" 2>/dev/null; then
    local status=0
    "$dir/probe" >/dev/null 2>&1 || status=$?
    rm -rf "$dir"
    return $status
  fi
  rm -rf "$dir"
  return 127
}

choose_windows_leg() {
  if [ -n "${ZERFIN_WINDOWS_LEG:-}" ]; then
    case "$ZERFIN_WINDOWS_LEG" in
      win32|win64|guest32) WINDOWS_LEG=$ZERFIN_WINDOWS_LEG
                           WINDOWS_LEG_REASON="chosen by ZERFIN_WINDOWS_LEG" ;;
      *) echo "ZERFIN_WINDOWS_LEG must be win32, win64 or guest32, not '$ZERFIN_WINDOWS_LEG'" >&2; return 2 ;;
    esac
    WINDOWS_GUEST32=no
    [ "$WINDOWS_LEG" != guest32 ] || WINDOWS_GUEST32=yes
    return 0
  fi
  # The probe is expected to fail on some machines: its status is kept, never fatal to a
  # caller running with `set -e`.
  local status=0
  if [ -n "${ZERFIN_PROBE_32BIT:-}" ]; then
    "$ZERFIN_PROBE_32BIT" >/dev/null 2>&1 || status=$?
  else
    probe_32bit_program || status=$?
  fi
  WINDOWS_GUEST32=no
  if [ "$status" -eq 0 ]; then
    WINDOWS_LEG=win32
    WINDOWS_LEG_REASON="this machine runs 32-bit programs"
  elif [ "${ZERFIN_GUEST32:-on}" = off ]; then
    WINDOWS_LEG=win64
    WINDOWS_LEG_REASON="this machine cannot run 32-bit programs (the probe ended with $status), so the 32-bit build is compiled only (ZERFIN_GUEST32=off)"
  else
    WINDOWS_LEG=win64
    WINDOWS_GUEST32=yes
    WINDOWS_LEG_REASON="this machine cannot run 32-bit programs (the probe ended with $status)"
  fi
}
