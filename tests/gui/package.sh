# Sourced by the GUI tests: packs the sample package into a program.
#   gui_pack PACK MKIMAGE SOURCE PROGRAM OUTPUT EDITION OPTIONS [IMAGE-BYTES]
# The firmware image is made next to the package in GUI_WORK; the tools run under the session's
# Wine loader (they are Windows programs of this build). GUI_PACK_FLAGS, when set, is the option
# flags byte; GUI_PACK_EXTRA, when set, is added to the manifest (executable slots).
gui_pack() {
  local pack=$1 mkimage=$2 source=$3 program=$4 output=$5 edition=$6 options=$7 size=${8:-$((1024 * 1024))}
  sed -e "s/^edition = 0/edition = $edition/" -e "s/^options = .*/options = $options/" \
      -e "s/^flags = .*/flags = ${GUI_PACK_FLAGS:-0x00}/" \
      "$source/data/manifests/sample.ini" >"$GUI_WORK/package.ini"
  [ -z "${GUI_PACK_EXTRA:-}" ] || printf '\n%s\n' "$GUI_PACK_EXTRA" >>"$GUI_WORK/package.ini"
  (cd "$GUI_WORK" &&
   timeout "$(gui_limit 120)" "$WINE_LOADER" "$mkimage" firmware-1.06.bin "$size" KALDORA "DVD-RW KD-816S" 1.06 816 \
     </dev/null >/dev/null 2>&1 &&
   cp "$program" program-unpacked.exe &&
   timeout "$(gui_limit 120)" "$WINE_LOADER" "$pack" package.ini program-unpacked.exe "$output" </dev/null >/dev/null 2>&1) ||
    { echo "gui: packing failed"; exit 1; }
}
