#pragma once
// The firmware image sizes that choose how an image travels, and the units they are made of.

#include <cstdint>

namespace atapi::image_format {

// One bank of the drive's flash: the unit of a banked transfer and of the block commands.
inline constexpr std::uint32_t kBankSize = 64 * 1024;

// A two-bank image: sent bank by bank, the last first, and scrambled like any other.
inline constexpr std::int32_t kTwoBankImageSize = 2 * 64 * 1024;

// The image-tag download's sizes: a boot part (boot code and a 4-byte tag), a main part (main
// data, a checksum word, a 4-byte tag and two revision characters), both together, and the
// fixed-tag image with an optional boot block at 0 and the main data at 0x30000.
inline constexpr std::int32_t kBootPartSize = 32772;
inline constexpr std::int32_t kMainPartSize = 1769480;
inline constexpr std::int32_t kCombinedSize = kBootPartSize + kMainPartSize;  // 1802252
inline constexpr std::int32_t kFixedTagFullSize = 2031624;

}  // namespace atapi::image_format
