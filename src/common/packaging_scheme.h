#pragma once
// Constants of the packaging scheme shared by the program and the packaging tool: where the
// image key is picked from the key table, and how the images are scrambled in their slot.
// They are this build's own choice; a real product replaces them with its packager's values,
// and the program and the packaging tool must always agree on them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/config_block.h"

namespace common {

// The key table byte that holds the start index of the image key, and the stride by which
// the picker advances (modulo 256) for each of the 16 key bytes.
inline constexpr std::size_t kKeyStartPosition = 0x5A;
inline constexpr std::size_t kKeyStride = 0x1D;

// Unscrambling: the image is cut into 1024 strides of imageLength / 1024 bytes; in stride i the
// byte at (slotBlock[i] & kScrambleOffsetMask) is XORed with the key byte when i's place in a
// cycle of kScrambleCycle is one of kScrambleKeyPlaces, else with slotBlock[i] itself.
inline constexpr std::uint8_t kScrambleOffsetMask = 0x7F;
inline constexpr std::size_t kScrambleCycle = 3;
inline constexpr std::array<std::size_t, 2> kScrambleKeyPlaces = {0, 2};

// The sum of the first four characters of a revision, each taken as a signed 8-bit value.
std::int32_t RevisionSum(std::string_view revision);

// The unscrambling key byte: the low 8 bits of the slot's new revision's sum.
std::uint8_t ScrambleKeyByte(std::span<const char> newRevision);

// Scrambles or unscrambles (the same operation, since it only XORs) an image in place.
// Touches exactly 1024 bytes; an image shorter than 1024 bytes is left alone.
void ScrambleImage(std::span<std::uint8_t> image, std::span<const std::uint8_t, kSlotBlockSize> slotBlock,
                   std::uint8_t keyByte);

}  // namespace common
