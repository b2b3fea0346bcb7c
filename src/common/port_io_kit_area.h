#pragma once
// The port-I/O kit of the port-level back-end (another firm's product: its library and, for the
// NT family, its kernel driver), carried in the program's data beside the configuration block.
// A vendor that holds the kit packs it with the packaging tool, which finds the area by its KEY
// texts; a program packed without it carries sizes of 0, and its port back-end is unusable.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/empty_regions.h"

namespace common {

inline constexpr std::size_t kKitLibrarySlotSize = 64 * 1024;  // the kit's library is 65536 bytes
inline constexpr std::size_t kKitDriverSlotSize = 16 * 1024;   // its NT driver 6080
inline constexpr std::string_view kPortIoKitKey = "PORT_IO_KIT=";
inline constexpr std::string_view kKitLibrarySizeKey = "KIT_DLL_SIZE=";
inline constexpr std::string_view kKitDriverSizeKey = "KIT_SYS_SIZE=";

struct PortIoKitArea {
    TextField<16> Key;
    TextField<16> LibrarySizeKey;
    TextField<11> LibrarySize;  // ten decimal digits and a NUL
    TextField<16> DriverSizeKey;
    TextField<11> DriverSize;
    std::array<std::uint8_t, kKitLibrarySlotSize> Library;
    std::array<std::uint8_t, kKitDriverSlotSize> Driver;
};
static_assert(offsetof(PortIoKitArea, LibrarySizeKey) == 16);
static_assert(offsetof(PortIoKitArea, LibrarySize) == 32);
static_assert(offsetof(PortIoKitArea, DriverSizeKey) == 43);
static_assert(offsetof(PortIoKitArea, DriverSize) == 59);
static_assert(offsetof(PortIoKitArea, Library) == 70);
static_assert(offsetof(PortIoKitArea, Driver) == 70 + kKitLibrarySlotSize);
static_assert(sizeof(PortIoKitArea) == 70 + kKitLibrarySlotSize + kKitDriverSlotSize);

#define ZERFIN_EMPTY_PORT_IO_KIT_AREA                                       \
    {                                                                       \
        .Key = ::common::Field<16>(::common::kPortIoKitKey),                      \
        .LibrarySizeKey = ::common::Field<16>(::common::kKitLibrarySizeKey),      \
        .LibrarySize = ::common::Field<11>("0000000000"),                     \
        .DriverSizeKey = ::common::Field<16>(::common::kKitDriverSizeKey),        \
        .DriverSize = ::common::Field<11>("0000000000"),                      \
    }

// The program's own area, constant-initialised so that its KEY texts stand in the executable.
extern PortIoKitArea g_PortIoKitArea;

enum class KitFile : std::uint8_t { Library, Driver };

// The file as packed; empty when none was packed or its size field is not a size that fits.
std::span<const std::uint8_t> KitFileImage(const PortIoKitArea& area, KitFile file);

// Places a file into the area (the packaging tool); false when it does not fit its slot.
bool SetKitFileImage(PortIoKitArea& area, KitFile file, std::span<const std::uint8_t> image);

void FillEmptyPortIoKitArea(PortIoKitArea& area);

PortIoKitArea& PortIoKitAreaAt(std::span<std::uint8_t> bytes);

}  // namespace common
