/*
 * Reads and writes two embedded file images, the library and the driver, each held in a fixed body
 * with a size field of ten decimal digits and a closing NUL. KitFileImage turns the digits into a
 * length and cuts that much from the body. SetKitFileImage writes the body and the digits
 * together. PortIoKitAreaAt views raw bytes as an area.
 */
#include "app/port_io_kit_area.h"

#include <algorithm>
#include <cstdio>

namespace app {

// The program's own area starts from the empty initialiser, built at compile time.
constinit PortIoKitArea g_PortIoKitArea = ZERFIN_EMPTY_PORT_IO_KIT_AREA;

std::span<const std::uint8_t> KitFileImage(const PortIoKitArea& area, KitFile file) {
    const bool library = file == KitFile::Library;
    const TextField<11>& digits = library ? area.LibrarySize : area.DriverSize;
    const std::span<const std::uint8_t> body = library ? std::span<const std::uint8_t>(area.Library)
                                                       : std::span<const std::uint8_t>(area.Driver);
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        // Any non-digit among the ten gives an empty span; e.g. "0000004096" yields the first 4096
        // body bytes.
        if (digits[i] < '0' || digits[i] > '9') return {};
        size = size * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    }
    // A size of zero or one beyond the body also gives an empty span.
    if (size == 0 || size > body.size()) return {};
    return body.first(static_cast<std::size_t>(size));
}

bool SetKitFileImage(PortIoKitArea& area, KitFile file, std::span<const std::uint8_t> image) {
    const bool library = file == KitFile::Library;
    const std::span<std::uint8_t> body = library ? std::span<std::uint8_t>(area.Library) : std::span<std::uint8_t>(area.Driver);
    if (image.size() > body.size()) return false;
    // Zeroing the whole body first leaves no old bytes after a shorter image.
    std::fill(body.begin(), body.end(), 0);
    std::copy(image.begin(), image.end(), body.begin());
    char digits[16];
    // "%010u" pads to ten digits, e.g. 4096 becomes "0000004096"; only those ten are copied, then
    // the NUL is set.
    std::snprintf(digits, sizeof digits, "%010u", static_cast<unsigned>(image.size()));
    TextField<11>& field = library ? area.LibrarySize : area.DriverSize;
    std::copy_n(digits, 10, field.begin());
    field[10] = '\0';
    return true;
}

PortIoKitArea& PortIoKitAreaAt(std::span<std::uint8_t> bytes) { return *reinterpret_cast<PortIoKitArea*>(bytes.data()); }

}  // namespace app
