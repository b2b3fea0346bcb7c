#pragma once
// The request block of the SCSI pass-through: SCSI_PASS_THROUGH_DIRECT followed by a 32-byte
// sense area on the next 8-byte boundary, handed to the system as one buffer for input and
// output. The structure holds a pointer (DataBuffer), so its layout depends on the process: the
// shipped program is a 32-bit process (structure 44 bytes, block 80); the 64-bit test build has
// its own layout. This header shows the block as bytes, so that its layout can be checked without
// the system's headers; spti_win32.cpp builds it on the system's own structure.

#include <array>
#include <cstddef>
#include <cstdint>

#include "os/scsi_transport.h"

namespace os::win32 {

// Where the fields of the block stand in a process with pointers of `pointerSize` bytes.
struct PassThroughLayout {
    std::size_t pointerSize;
    std::uint16_t structureLength;   // sizeof(SCSI_PASS_THROUGH_DIRECT), its Length field
    std::size_t dataBufferAt;        // DataBuffer, the data phase's pointer
    std::size_t senseInfoOffsetAt;   // SenseInfoOffset
    std::size_t cdbAt;               // Cdb
    std::uint32_t senseAt;           // the sense area, the value of SenseInfoOffset
    std::size_t blockSize;           // the whole block
};

inline constexpr PassThroughLayout kPassThroughLayout32{
    .pointerSize = 4, .structureLength = 44, .dataBufferAt = 20, .senseInfoOffsetAt = 24, .cdbAt = 28,
    .senseAt = 48, .blockSize = 80};
inline constexpr PassThroughLayout kPassThroughLayout64{
    .pointerSize = 8, .structureLength = 56, .dataBufferAt = 24, .senseInfoOffsetAt = 32, .cdbAt = 36,
    .senseAt = 56, .blockSize = 88};

// The layout of this process.
inline constexpr PassThroughLayout kPassThroughLayout =
    sizeof(void*) == 4 ? kPassThroughLayout32 : kPassThroughLayout64;
static_assert(sizeof(void*) == kPassThroughLayout.pointerSize);

inline constexpr std::size_t kPassThroughBlockSize = kPassThroughLayout.blockSize;
inline constexpr std::uint16_t kPassThroughLength = kPassThroughLayout.structureLength;
inline constexpr std::uint32_t kPassThroughSenseOffset = kPassThroughLayout.senseAt;
inline constexpr std::uint8_t kPassThroughSenseLength = 18;   // SenseInfoLength
inline constexpr std::uint8_t kPassThroughCdbLength = 12;

using PassThroughBlock = std::array<std::uint8_t, kPassThroughBlockSize>;

// The block exactly as DeviceIoControl receives it for `request`: zeroed, then Length, PathId,
// TargetId, Lun, CdbLength 12, SenseInfoLength 18, DataIn, DataTransferLength, TimeOutValue,
// DataBuffer, SenseInfoOffset and the CDB.
PassThroughBlock BuildPassThroughBlock(const PassThroughRequest& request);

// What the system left in a block after the call: ScsiStatus, DataTransferLength and the sense
// area. `callSucceeded` and `systemError` are the caller's to fill.
PassThroughResult ReadPassThroughBlock(const PassThroughBlock& block);

}  // namespace os::win32
