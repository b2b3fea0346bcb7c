#pragma once
// The outcome of the last command a drive object sent, overwritten by every command.

#include <array>
#include <cstdint>

namespace atapi {

struct CommandStatus {
    std::uint8_t result = 0;  // 1 success; 2 CHECK CONDITION (or sense key set, ASPI); 0 other failure
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    double elapsed = 0.0;  // seconds, from the command timer
    std::uint32_t transferred = 0;
    bool timedOut = false;
    std::array<std::uint8_t, 12> cdb{};

    bool SenseIs(std::uint8_t key, std::uint8_t code) const { return senseKey == key && asc == code; }
    bool SenseKeyIs(std::uint8_t key) const { return senseKey == key; }
};

// UpdateResult values: the outcome byte of a drive's update.
inline constexpr std::uint8_t kUpdateSuccess = 0x00;
inline constexpr std::uint8_t kUpdateFailure = 0x2A;
inline constexpr std::uint8_t kUpdateVerifyMismatch = 0xD0;

}  // namespace atapi
