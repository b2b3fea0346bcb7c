#!/usr/bin/env bash
# Installs every Debian package the builds, the tests and the demo use. The Windows packages
# follow the Windows test leg this machine can run (scripts/windows-leg.sh): 32-bit Wine with the
# i386 architecture where 32-bit programs run, else 64-bit Wine and the 64-bit compilers, and no
# i386 packages that could not run. The 32-bit compilers are always installed: the shipped
# program is built on every leg. Where the shipped build's tests run in a QEMU guest
# (scripts/guest32/), QEMU and what makes the guest: mmdebstrap, busybox, Debian's kernel package
# (its files only: it is not booted here) and e2fsprogs; the guest's i386 packages go into the
# guest alone. Quiet, and quick when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/windows-leg.sh
choose_windows_leg

packages=(
  cmake ninja-build g++ googletest ccache libsystemd-dev
  clang-14 libclang-rt-14-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  xvfb xdotool imagemagick fonts-wqy-microhei
  nlohmann-json3-dev python3-jsonschema
)
case "$WINDOWS_LEG" in
  win32) packages+=(wine wine32) ;;
  win64) packages+=(wine wine64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev) ;;
esac
if [ "$WINDOWS_GUEST32" = yes ]; then
  packages+=(qemu-system-x86 mmdebstrap busybox-static linux-image-amd64 e2fsprogs kmod cpio xz-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  if [ "$WINDOWS_LEG" = win32 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
