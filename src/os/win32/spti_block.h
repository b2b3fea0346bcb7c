#pragma once
// The request block of the SCSI pass-through: SCSI_PASS_THROUGH_DIRECT (44 bytes in a 32-bit
// process), a 4-byte filler and a 32-byte sense area, handed to the system as one 80-byte buffer
// for input and output. This header shows the block as bytes, so that its layout can be checked
// without the system's headers; spti_win32.cpp builds it on the system's own structure.

#include <array>
#include <cstddef>
#include <cstdint>

#include "os/scsi_transport.h"

namespace os::win32 {

inline constexpr std::size_t kPassThroughBlockSize = 80;
inline constexpr std::uint16_t kPassThroughLength = 44;       // the structure's Length field
inline constexpr std::uint32_t kPassThroughSenseOffset = 48;  // SenseInfoOffset
inline constexpr std::uint8_t kPassThroughSenseLength = 18;   // SenseInfoLength
inline constexpr std::uint8_t kPassThroughCdbLength = 12;

using PassThroughBlock = std::array<std::uint8_t, kPassThroughBlockSize>;

// The block exactly as DeviceIoControl receives it for `request`: zeroed, then Length 44,
// PathId, TargetId, Lun, CdbLength 12, SenseInfoLength 18, DataIn, DataTransferLength,
// TimeOutValue, DataBuffer, SenseInfoOffset 48 and the CDB.
PassThroughBlock BuildPassThroughBlock(const PassThroughRequest& request);

// What the system left in a block after the call: ScsiStatus, DataTransferLength and the sense
// area. `callSucceeded` and `systemError` are the caller's to fill.
PassThroughResult ReadPassThroughBlock(const PassThroughBlock& block);

}  // namespace os::win32
