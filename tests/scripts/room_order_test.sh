#!/usr/bin/env bash
# The room check of scripts/check-imports.sh on a small tree of its own: includes downward and
# within a room pass; an include of a room above, of the tests, and a room missing from the order
# each fail the check and are named with their file and line.
set -u
root=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/docs" "$tree/tests/support" "$tree/src/os" "$tree/src/atapi" "$tree/src/drives" "$tree/src/common" "$tree/src/extra"
cp "$root/docs/architecture.md" "$tree/docs/"
printf '#include <vector>\n#include "os/clock.h"\n#include "common/texts.h"\n#include "atapi/parser.h"\n#include "local.h"\n' >"$tree/src/atapi/fine.cpp"
printf '#include "drives/drive_list.h"\n\n#include "dialogs/notice_form.h"\n' >"$tree/src/drives/upward.cpp"
printf '#pragma once\n#  include "ui/form.h"\n' >"$tree/src/os/upward.h"
printf '#include "tests/support/simulated_system.h"\n' >"$tree/src/common/test_header.cpp"
printf '#include "os/clock.h"\n' >"$tree/src/extra/unlisted.h"

output=$("$root/scripts/check-imports.sh" --rooms "$tree")
status=$?
echo "$output"
failures=0
expect() {  # description pattern
  if grep -qF -- "$2" <<<"$output"; then echo "ok: $1"
  else echo "FAILED: $1: no line with '$2'"; failures=$((failures + 1)); fi
}
[ "$status" -ne 0 ] && echo "ok: the check fails" || { echo "FAILED: the check passed"; failures=$((failures + 1)); }
expect "a room above" 'drives/upward.cpp:3: drives includes dialogs, a room above it'
expect "a room above, spaced directive" 'os/upward.h:2: os includes ui, a room above it'
expect "a test header" 'common/test_header.cpp:1: common includes tests, which is not part of the program'
expect "a room not in the order" "extra/unlisted.h: the room 'extra' is not in the room order"
if grep -q 'fine.cpp' <<<"$output"; then echo "FAILED: a downward include was flagged"; failures=$((failures + 1)); fi
[ "$(grep -c ': ' <<<"$output")" -eq 4 ] || { echo "FAILED: more or fewer findings than the four"; failures=$((failures + 1)); }
exit $((failures > 0))
