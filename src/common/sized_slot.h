#pragma once
// A file carried in a fixed slot of the program's data, its length written beside it as ten
// decimal digits and a NUL. Both the kernel-driver area and the port-I/O kit area hold their
// files this way; the packaging tool writes them, the program reads them back.

#include <cstdint>
#include <span>

#include "common/empty_regions.h"

namespace common {

// The file as packed; empty when the length is 0, not ten digits, or larger than the slot.
std::span<const std::uint8_t> SizedSlotImage(const TextField<11>& length, std::span<const std::uint8_t> slot);

// Clears the slot, copies `image` to its start and writes its length; false (nothing written)
// when it does not fit.
bool PlaceInSizedSlot(TextField<11>& length, std::span<std::uint8_t> slot, std::span<const std::uint8_t> image);

}  // namespace common
