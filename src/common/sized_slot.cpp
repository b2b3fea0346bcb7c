/*
 * Keeps a file in a fixed slot with its length beside it as ten decimal digits and a NUL:
 * SizedSlotImage reads the digits back into a view of the slot, and PlaceInSizedSlot writes the
 * image and its digits together.
 */
#include "common/sized_slot.h"

#include <algorithm>
#include <cstdio>

namespace common {

std::span<const std::uint8_t> SizedSlotImage(const TextField<11>& length, std::span<const std::uint8_t> slot) {
    std::uint64_t size = 0;
    // Only the first ten characters are parsed and length[10] is not read; for example,
    // "0000001234" gives 1234.
    for (std::size_t i = 0; i < 10; ++i) {
        if (length[i] < '0' || length[i] > '9') return {};
        size = size * 10 + static_cast<std::uint64_t>(length[i] - '0');
    }
    if (size == 0 || size > slot.size()) return {};
    return slot.first(static_cast<std::size_t>(size));
}

bool PlaceInSizedSlot(TextField<11>& length, std::span<std::uint8_t> slot, std::span<const std::uint8_t> image) {
    if (image.size() > slot.size()) return false;
    std::fill(slot.begin(), slot.end(), 0);
    std::copy(image.begin(), image.end(), slot.begin());
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(image.size()));
    std::copy_n(digits, 10, length.begin());
    length[10] = '\0';
    return true;
}

}  // namespace common
