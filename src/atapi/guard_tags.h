#pragma once
// The 4-byte guard tags the drive firmware requires in two vendor commands before it accepts
// them. The values are fixed by the firmware of the drives a product supports; these are our
// own, shared with the simulated drive, and a real product replaces them together with it.

#include <array>
#include <string_view>

namespace atapi::guard_tags {

// FD F1 followed by this tag (CDB bytes 2..5) unlocks the tagged download.
inline constexpr std::string_view kTaggedUnlock = "ZFTD";

// CC 01 with one of these (CDB bytes 4..7) enters or leaves the fixed-tag download mode; a drive
// answers only its own, so they are tried in this order.
inline constexpr std::array<std::string_view, 4> kFixedMode = {"ZFM0", "ZFM1", "ZFM2", "ZFM3"};

}  // namespace atapi::guard_tags
