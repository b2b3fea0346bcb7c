/*
 * Computes the post-flash handshake answer from six information-block words and two challenge
 * bytes, and tests four bytes against the image-tag family codes.
 */
#include "atapi/product_data.h"

#include <algorithm>

namespace atapi::product_data {

std::uint16_t HandshakeAnswer(std::span<const std::uint16_t, 6> words, std::uint8_t challengeHigh,
                              std::uint8_t challengeLow) {
    std::uint32_t value = kHandshakeSeed;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t word = words[i] == 0 ? 1 : words[i];
        // Masking to 16 bits at each step keeps the next product within 32 bits: at most 0xFFFF *
        // 0xFFFF + 0xFFFF, which is 0xFFFF0000.
        value = (value * word + kHandshakeAddends[i]) & 0xFFFF;
    }
    // The challenge bytes form one word, high byte first: 0x12 and 0x34 give 0x1234, which is
    // XORed onto the result.
    const std::uint32_t challenge = std::uint32_t{challengeHigh} << 8 | challengeLow;
    return static_cast<std::uint16_t>(value ^ challenge);
}

bool IsImageTagFamilyCode(const std::uint8_t* code) {
    return std::any_of(kImageTagFamilyCodes.begin(), kImageTagFamilyCodes.end(), [code](std::string_view family) {
        return std::equal(family.begin(), family.end(), code,
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    });
}

}  // namespace atapi::product_data
