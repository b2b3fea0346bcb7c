#pragma once
// The kernel driver's request records as they cross into Windows. The driver is a 32-bit
// component: its block-read record carries the destination as a 32-bit address, in the 32-bit
// program and in the 64-bit test build alike.

#include <cstddef>
#include <cstdint>

namespace os::win32 {

#pragma pack(push, 1)
struct FlashBlockRequest {
    std::uint32_t address;
    std::uint32_t reserved;
    std::uint8_t data[128];
    std::uint32_t destination;  // block reads: where the driver writes 256 bytes
};

struct DeviceIdentityRecord {
    std::uint8_t identity[512];  // INQUIRY layout: vendor 8..15, product 16..31, revision 32..35
    std::uint32_t answered;
    std::uint32_t kind;          // 2: ATAPI device
};
#pragma pack(pop)

static_assert(sizeof(FlashBlockRequest) == 140);
static_assert(offsetof(FlashBlockRequest, data) == 8);
static_assert(offsetof(FlashBlockRequest, destination) == 136);
static_assert(sizeof(DeviceIdentityRecord) == 520);
static_assert(offsetof(DeviceIdentityRecord, answered) == 512);
static_assert(offsetof(DeviceIdentityRecord, kind) == 516);

}  // namespace os::win32
