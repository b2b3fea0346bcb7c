#!/usr/bin/env bash
# image.sh SOURCE-DIR: makes (or finds) the QEMU guest that runs the shipped 32-bit build's tests
# on a machine whose kernel cannot run 32-bit programs, and prints the folder that holds it:
#   vmlinuz     this machine's Debian kernel (linux-image-amd64, built with IA32 emulation)
#   initrd.img  busybox and the kernel's modules for virtio-blk, 9p and ext4 (init: ./init)
#   root.ext4   Debian 12 made by mmdebstrap, the i386 architecture added inside it only: 32-bit
#               and 64-bit Wine, Xvfb, xdotool, the CJK fonts, ctest; and the 32-bit Wine
#               prefixes made once in the guest itself (./bake.sh), one for the headless tests and
#               one for the tests in real windows
# The guest is cached between runs in ZERFIN_GUEST_CACHE (by default /var/cache/zerfin-guest when
# writable, else $XDG_CACHE_HOME/zerfin-guest), under a key hashed from these scripts and the
# kernel's version: a change to any of them makes a new guest, and older ones are removed. Nothing
# there is required: a missing or half-made guest is made again.
# Progress goes to stderr; stdout carries only the folder.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

log() { echo "guest32 image: $*" >&2; }

kernel_version() {
  # The newest kernel of Debian's package on this machine (its files only: it is not booted here).
  local v
  v=$(ls /boot/vmlinuz-*-amd64 2>/dev/null | sed 's|^/boot/vmlinuz-||' | sort -V | tail -n1)
  [ -n "$v" ] && [ -d "/lib/modules/$v" ] || { log "no Debian amd64 kernel in /boot (install linux-image-amd64)"; return 1; }
  printf '%s' "$v"
}

cache_root() {
  if [ -n "${ZERFIN_GUEST_CACHE:-}" ]; then
    printf '%s' "$ZERFIN_GUEST_CACHE"
  elif mkdir -p /var/cache/zerfin-guest 2>/dev/null && [ -w /var/cache/zerfin-guest ]; then
    printf '%s' /var/cache/zerfin-guest
  else
    printf '%s' "${XDG_CACHE_HOME:-$HOME/.cache}/zerfin-guest"
  fi
}

kver=$(kernel_version)
key=$( { cat "$here/image.sh" "$here/init" "$here/bake.sh"; echo "$kver"; } | sha256sum | cut -c1-16)
cache=$(cache_root)
guest=$cache/$key
mkdir -p "$cache"

# One maker at a time on a machine; a second caller waits for the first one's guest.
exec 9>"$cache/.lock"
flock -w 3600 9 || { log "another run holds $cache/.lock for an hour"; exit 1; }

if [ -f "$guest/ready" ]; then
  log "cached guest $guest"
  printf '%s\n' "$guest"
  exit 0
fi

started=$SECONDS
for old in "$cache"/*; do
  [ -d "$old" ] && [ "$old" != "$guest" ] && { log "removing the older guest $old"; rm -rf "$old"; }
done
work=$guest.part
rm -rf "$work" "$guest"
mkdir -p "$work"

# --- the root file system ---
log "making the Debian 12 root with mmdebstrap (a few minutes)"
root=$work/root
i386_x=(libx11-6 libxext6 libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxfixes3
        libxxf86vm1 libfreetype6 libfontconfig1)
include=wine,wine64,wine32:i386,xvfb,xdotool,fonts-wqy-microhei,cmake,procps
for p in "${i386_x[@]}"; do include+=",$p:i386"; done
attempt=1
until mmdebstrap --variant=minbase --architectures=amd64,i386 --include="$include" \
        --aptopt='APT::Install-Recommends "false"' --dpkgopt=force-unsafe-io \
        --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
        --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-include=/usr/share/locale/locale.alias' \
        bookworm "$root" >"$work/mmdebstrap.log" 2>&1; do
  if [ $attempt -ge 2 ]; then
    tail -n 30 "$work/mmdebstrap.log" >&2
    log "mmdebstrap failed twice"
    exit 1
  fi
  log "mmdebstrap failed; trying once more"
  attempt=$((attempt + 1))
  rm -rf "$root"
done
log "root made in $((SECONDS - started)) s ($(du -sm "$root" | cut -f1) MB)"
echo zerfin-guest >"$root/etc/hostname"
mkdir -p "$root/root/wine"

# --- the kernel and the initramfs ---
cp "/boot/vmlinuz-$kver" "$work/vmlinuz"
initrd=$work/initrd
mkdir -p "$initrd"/{bin,dev,proc,sys,newroot,modules}
cp /bin/busybox "$initrd/bin/busybox"
cp "$here/init" "$initrd/init"
chmod +x "$initrd/init"
: >"$initrd/modules/order"
for module in virtio_pci virtio_blk 9pnet_virtio 9p crc32c_generic ext4; do
  modprobe -S "$kver" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' | while read -r file; do
  name=$(basename "$file")
  case "$name" in
    *.ko.xz) xz -dc "$file" >"$initrd/modules/${name%.xz}"; name=${name%.xz} ;;
    *.ko.zst) zstd -qdc "$file" >"$initrd/modules/${name%.zst}"; name=${name%.zst} ;;
    *) cp "$file" "$initrd/modules/$name" ;;
  esac
  echo "$name" >>"$initrd/modules/order"
done
(cd "$initrd" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.img"
rm -rf "$initrd"

# --- the ext4 image, with room for the Wine prefixes ---
size_mb=$(( $(du -sm "$root" | cut -f1) * 12 / 10 + 2048 ))
mkfs.ext4 -q -F -L zerfin-guest -d "$root" "$work/root.ext4" "${size_mb}M" >&2
rm -rf "$root"
log "image made ($size_mb MB, sparse) at $((SECONDS - started)) s"

# --- the 32-bit Wine prefixes, made once inside the guest ---
log "making the 32-bit Wine prefixes inside the guest (several minutes in software emulation)"
bake_dir=$(mktemp -d)
trap 'rm -rf "$bake_dir"' EXIT
if ! "$here/run.sh" --bake "$work" "$source_dir" "$bake_dir" >&2; then
  log "the guest could not make its Wine prefixes"
  exit 1
fi
grep -qx 'bake 0' "$bake_dir/status" 2>/dev/null || { cat "$bake_dir/bake.log" >&2 2>/dev/null; log "baking failed"; exit 1; }

mv "$work" "$guest"
date -u +%FT%TZ >"$guest/ready"
log "guest ready in $((SECONDS - started)) s: $guest"
printf '%s\n' "$guest"
