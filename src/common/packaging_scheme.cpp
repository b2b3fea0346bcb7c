/*
 * Derives the scramble key byte from a revision and applies the XOR scramble. Running it twice
 * with the same slot block and key byte restores the image.
 */
#include "common/packaging_scheme.h"

#include <algorithm>

namespace common {

std::int32_t RevisionSum(std::string_view revision) {
    std::int32_t sum = 0;
    // Only the first four characters count, and each is sign-extended, so a byte of 0x80 adds
    // -128.
    for (std::size_t i = 0; i < 4 && i < revision.size(); ++i) sum += static_cast<std::int8_t>(revision[i]);
    return sum;
}

std::uint8_t ScrambleKeyByte(std::span<const char> newRevision) {
    return static_cast<std::uint8_t>(RevisionSum(std::string_view(newRevision.data(), newRevision.size())) & 0xFF);
}

void ScrambleImage(std::span<std::uint8_t> image, std::span<const std::uint8_t, kSlotBlockSize> slotBlock,
                   std::uint8_t keyByte) {
    // For example, a 10240-byte image has a stride of 10. A slot byte of 0x37 gives (0x37 & 0x7F)
    // % 10 = 5, so byte i*10+5 changes. Bytes past the 1024 strides are never touched.
    const std::size_t stride = image.size() / 1024;
    if (stride == 0) return;
    for (std::size_t i = 0; i < 1024; ++i) {
        // An offset past a short stride wraps inside it, so the byte touched always belongs to it.
        const std::size_t offset = (slotBlock[i] & kScrambleOffsetMask) % stride;
        const bool withKey =
            std::find(kScrambleKeyPlaces.begin(), kScrambleKeyPlaces.end(), i % kScrambleCycle) != kScrambleKeyPlaces.end();
        image[i * stride + offset] ^= withKey ? keyByte : slotBlock[i];
    }
}

}  // namespace common
