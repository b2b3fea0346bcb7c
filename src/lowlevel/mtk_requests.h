#pragma once
// The requests of the vendor's kernel driver on the IDE-channel path: their codes in the NT
// build (method-buffered codes of device type 0x9500) and the 9x build (plain dynamic-driver
// control codes), and the records they carry, filled little-endian by small put helpers.

#include <array>
#include <cstdint>
#include <span>

namespace lowlevel {

enum class MtkRequest : std::uint8_t {
    PortRead,
    PortWrite,
    PciRead,
    PciWrite,
    StopCdrom,
    ChangeDevice,
    IdentifyNoWait,
    ReadFlashMem,
    ReadOneSectorFlashMem,
    WritePageFlashMem,
    WriteFlashMemNonBlock,
    IdentifyFlashMem,
    EraseFlashMem,
    EnterFlashMode,
    AtaSoftReset,
    AtapiIdentify,
    SetTransferMode,
};

// The request's code for the driver build in use; 0 when that build has no such request.
std::uint32_t MtkRequestCode(MtkRequest request, bool ntFamily);

// Record sizes.
inline constexpr std::size_t kMtkQuadRecordSize = 16;          // four 32-bit fields
inline constexpr std::size_t kDeviceIdentityRecordSize = 520;
inline constexpr std::size_t kFlashBlockRequestSize = 140;
inline constexpr std::size_t kFlashBlockDataOffset = 8;
inline constexpr std::size_t kFlashBlockDestinationOffset = 136;
inline constexpr std::size_t kFlashPageSize = 128;
inline constexpr std::size_t kFlashReadBlockSize = 256;

// DeviceIdentityRecord field offsets: identity bytes in INQUIRY layout, then the answered flag
// and the device kind (2 = ATAPI).
inline constexpr std::size_t kIdentityAnsweredOffset = 512;
inline constexpr std::size_t kIdentityKindOffset = 516;
inline constexpr std::uint32_t kDeviceKindAtapi = 2;

inline void PutLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline std::uint32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

// A record of four 32-bit fields.
inline std::array<std::uint8_t, kMtkQuadRecordSize> QuadRecord(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                                               std::uint32_t d) {
    std::array<std::uint8_t, kMtkQuadRecordSize> record{};
    PutLe32(record, 0, a);
    PutLe32(record, 4, b);
    PutLe32(record, 8, c);
    PutLe32(record, 12, d);
    return record;
}

}  // namespace lowlevel
