#pragma once
// The task-file registers of an IDE channel's command block, as offsets from its base port, and
// the status bits the port-level code reads. In flash mode the controller gives the same
// registers other meanings (buffer address, byte, lengths).

#include <cstdint>

namespace lowlevel::task_file {

inline constexpr int kData = 0;
inline constexpr int kFeatures = 1;     // error when read
inline constexpr int kSectorCount = 2;  // interrupt reason in the PACKET protocol
inline constexpr int kLbaLow = 3;
inline constexpr int kLbaMid = 4;       // byte count low in the PACKET protocol
inline constexpr int kLbaHigh = 5;      // byte count high
inline constexpr int kDriveSelect = 6;
inline constexpr int kCommand = 7;      // status when read

inline constexpr std::uint8_t kBusy = 0x80;
inline constexpr std::uint8_t kDataRequest = 0x08;
inline constexpr std::uint8_t kError = 0x01;

}  // namespace lowlevel::task_file
