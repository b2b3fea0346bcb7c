/*
 * Reads and writes the two driver images of a DriverArea. Each image has its body and a text field
 * holding its length as ten decimal digits.
 */
#include "app/driver_area.h"

#include <algorithm>
#include <cstdio>

namespace app {

constinit DriverArea g_DriverArea = ZERFIN_EMPTY_DRIVER_AREA;

std::span<const std::uint8_t> DriverImage(const DriverArea& area, bool ntFamily) {
    const TextField<11>& digits = ntFamily ? area.NtSize : area.VxdSize;
    std::uint64_t size = 0;
    // All ten characters must be digits: "0000012345" gives 12345, and a space or NUL gives an
    // empty span.
    for (std::size_t i = 0; i < 10; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return {};
        size = size * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    }
    if (size == 0 || size > kDriverSlotSize) return {};
    const auto& body = ntFamily ? area.Nt : area.Vxd;
    return {body.data(), static_cast<std::size_t>(size)};
}

bool SetDriverImage(DriverArea& area, bool ntFamily, std::span<const std::uint8_t> image) {
    if (image.size() > kDriverSlotSize) return false;
    auto& body = ntFamily ? area.Nt : area.Vxd;
    // Zeroed first, so no bytes of a longer earlier image stay behind.
    body.fill(0);
    std::copy(image.begin(), image.end(), body.begin());
    char digits[16];
    // "%010u" turns 12345 into "0000012345"; field[10] then ends the text.
    std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(image.size()));
    TextField<11>& field = ntFamily ? area.NtSize : area.VxdSize;
    std::copy(digits, digits + 10, field.begin());
    field[10] = '\0';
    return true;
}

// Views the bytes in place; writes through the result change `bytes`.
DriverArea& DriverAreaAt(std::span<std::uint8_t> bytes) { return *reinterpret_cast<DriverArea*>(bytes.data()); }

}  // namespace app
