#pragma once
// The parallel flash chips the kernel-driver path can program, looked up by the (maker, device)
// pair the chip answers to identification. Family 1 chips are erased as a whole before
// programming; family 0 chips program whole pages without an erase. The last row stands for a
// chip that matches no known one.

#include <array>
#include <cstdint>

namespace lowlevel {

struct ParallelFlashChip {
    std::uint8_t maker;
    std::uint8_t device;
    std::uint8_t family;       // 1 erase-all, 0 page-write
    std::uint32_t size;        // bytes
    std::uint32_t sectorSize;  // descriptive only
    const char* name;
};

inline constexpr int kParallelFlashRows = 70;
inline constexpr std::uint8_t kUnknownFlashRow = 69;

extern const std::array<ParallelFlashChip, kParallelFlashRows> ParallelFlashTable;

// The first known row (0..68) with the pair; kUnknownFlashRow when none matches.
std::uint8_t FindParallelFlashRow(std::uint8_t maker, std::uint8_t device);

}  // namespace lowlevel
