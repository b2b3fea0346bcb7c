/*
 * Holds the program's own kit area and reads or places its two files through their decimal size
 * fields and fixed slots. PortIoKitAreaAt views a byte buffer in place as an area.
 */
#include "common/port_io_kit_area.h"

#include "common/sized_slot.h"

namespace common {

constinit PortIoKitArea g_PortIoKitArea = ZERFIN_EMPTY_PORT_IO_KIT_AREA;

std::span<const std::uint8_t> KitFileImage(const PortIoKitArea& area, KitFile file) {
    // Library selects the 64 KiB slot and its size field; any other value selects the 16 KiB
    // driver slot.
    return file == KitFile::Library ? SizedSlotImage(area.LibrarySize, area.Library)
                                    : SizedSlotImage(area.DriverSize, area.Driver);
}

bool SetKitFileImage(PortIoKitArea& area, KitFile file, std::span<const std::uint8_t> image) {
    return file == KitFile::Library ? PlaceInSizedSlot(area.LibrarySize, area.Library, image)
                                    : PlaceInSizedSlot(area.DriverSize, area.Driver, image);
}

PortIoKitArea& PortIoKitAreaAt(std::span<std::uint8_t> bytes) { return *reinterpret_cast<PortIoKitArea*>(bytes.data()); }

}  // namespace common
