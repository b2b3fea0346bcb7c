#pragma once
// The checksums the vendor download protocols carry: over bytes, over big-endian 16-bit words
// and over big-endian 32-bit groups, all in wrapping arithmetic.

#include <cstddef>
#include <cstdint>

namespace atapi {

inline std::uint16_t BigEndianWord(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

inline std::uint16_t LittleEndianWord(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// The 16-bit sum of the bytes.
inline std::uint16_t AdditiveSum16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum = static_cast<std::uint16_t>(sum + data[i]);
    return sum;
}

// For each byte: rotate the 16-bit value right by one bit, then add the byte.
inline std::uint16_t RotatingSum16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
        sum = static_cast<std::uint16_t>(sum >> 1 | sum << 15);
        sum = static_cast<std::uint16_t>(sum + data[i]);
    }
    return sum;
}

// The 16-bit sum of the data read as big-endian words (a trailing odd byte is not counted).
inline std::uint16_t WordChecksum16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) sum = static_cast<std::uint16_t>(sum + BigEndianWord(data + i));
    return sum;
}

// The 32-bit sum of all whole 4-byte groups, each read big-endian.
inline std::uint32_t GroupSum32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 3 < length; i += 4) {
        sum += std::uint32_t{data[i]} << 24 | std::uint32_t{data[i + 1]} << 16 | std::uint32_t{data[i + 2]} << 8 |
               data[i + 3];
    }
    return sum;
}

}  // namespace atapi
