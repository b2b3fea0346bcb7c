#pragma once
// SHA-256 (FIPS 180-4): the digest that names a firmware backup's contents in its description, so
// that a restore writes back exactly the bytes that were read from the drive.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace cipher {

inline constexpr std::size_t kSha256Length = 32;

class Sha256 {
public:
    Sha256();

    // Adds bytes to the message; may be called any number of times before Finish.
    void Update(std::span<const std::uint8_t> data);
    // Pads the message and returns its digest; the object is spent afterwards.
    std::array<std::uint8_t, kSha256Length> Finish();

    // The digest of `data` as 64 lower-case hexadecimal digits.
    static std::string HexDigest(std::span<const std::uint8_t> data);

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockLength_ = 0;
    std::uint64_t totalLength_ = 0;
};

}  // namespace cipher
