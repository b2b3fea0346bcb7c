#pragma once
// The vendor's kernel drivers for the kernel-driver path (the NT driver and the 9x dynamic
// driver), carried in the program's data beside the configuration block. The packaging tool
// finds the area by its KEY texts and fills it; a program packed without them carries sizes of
// 0, and the kernel-driver path then finds its driver unavailable.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/empty_regions.h"

namespace common {

inline constexpr std::size_t kDriverSlotSize = 64 * 1024;
inline constexpr std::string_view kDriverAreaKey = "KERNEL_DRIVERS=";
inline constexpr std::string_view kDriverNtSizeKey = "DRIVER_NT_SIZE=";
inline constexpr std::string_view kDriver9xSizeKey = "DRIVER_9X_SIZE=";

struct DriverArea {
    TextField<16> Key;
    TextField<16> NtSizeKey;
    TextField<11> NtSize;  // ten decimal digits and a NUL
    TextField<16> VxdSizeKey;
    TextField<11> VxdSize;
    std::array<std::uint8_t, kDriverSlotSize> Nt;
    std::array<std::uint8_t, kDriverSlotSize> Vxd;
};
static_assert(offsetof(DriverArea, NtSizeKey) == 16);
static_assert(offsetof(DriverArea, NtSize) == 32);
static_assert(offsetof(DriverArea, VxdSizeKey) == 43);
static_assert(offsetof(DriverArea, VxdSize) == 59);
static_assert(offsetof(DriverArea, Nt) == 70);
static_assert(offsetof(DriverArea, Vxd) == 70 + kDriverSlotSize);
static_assert(sizeof(DriverArea) == 70 + 2 * kDriverSlotSize);

#define ZERFIN_EMPTY_DRIVER_AREA                                                      \
    {                                                                                 \
        .Key = ::common::Field<16>(::common::kDriverAreaKey),                               \
        .NtSizeKey = ::common::Field<16>(::common::kDriverNtSizeKey),                       \
        .NtSize = ::common::Field<11>("0000000000"),                                    \
        .VxdSizeKey = ::common::Field<16>(::common::kDriver9xSizeKey),                      \
        .VxdSize = ::common::Field<11>("0000000000"),                                   \
    }

// The program's own area, constant-initialised so that its KEY texts stand in the executable.
extern DriverArea g_DriverArea;

// The driver of the family (NT or 9x) as packed; empty when none was packed or its size field
// is not a size that fits the slot.
std::span<const std::uint8_t> DriverImage(const DriverArea& area, bool ntFamily);

// Places a driver into the area (the packaging tool); false when it does not fit its slot.
bool SetDriverImage(DriverArea& area, bool ntFamily, std::span<const std::uint8_t> image);

void FillEmptyDriverArea(DriverArea& area);

DriverArea& DriverAreaAt(std::span<std::uint8_t> bytes);

}  // namespace common
