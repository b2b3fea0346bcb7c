#pragma once
// The sense keys and additional sense codes the program compares drive answers with (SPC/MMC).

#include <cstdint>

namespace atapi {

inline constexpr std::uint8_t kSenseNotReady = 0x02;
inline constexpr std::uint8_t kSenseUnitAttention = 0x06;

// ASC 04h: logical unit not ready (becoming ready, format in progress, ...; the ASCQ tells which).
inline constexpr std::uint8_t kAscNotReady = 0x04;
inline constexpr std::uint8_t kAscMediumNotPresent = 0x3A;

}  // namespace atapi
