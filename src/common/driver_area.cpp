/*
 * Keeps the program's own driver area and reads or places a driver by family flag: true selects
 * the NT size field and slot, false the 9x ones.
 */
#include "common/driver_area.h"

#include "common/sized_slot.h"

namespace common {

constinit DriverArea g_DriverArea = ZERFIN_EMPTY_DRIVER_AREA;

std::span<const std::uint8_t> DriverImage(const DriverArea& area, bool ntFamily) {
    return ntFamily ? SizedSlotImage(area.NtSize, area.Nt) : SizedSlotImage(area.VxdSize, area.Vxd);
}

bool SetDriverImage(DriverArea& area, bool ntFamily, std::span<const std::uint8_t> image) {
    return ntFamily ? PlaceInSizedSlot(area.NtSize, area.Nt, image) : PlaceInSizedSlot(area.VxdSize, area.Vxd, image);
}

// Views `bytes` in place as an area, so the span must begin with at least sizeof(DriverArea)
// bytes.
DriverArea& DriverAreaAt(std::span<std::uint8_t> bytes) { return *reinterpret_cast<DriverArea*>(bytes.data()); }

}  // namespace common
