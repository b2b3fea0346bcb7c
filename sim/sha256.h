#pragma once
// SHA-256 (FIPS 180-4), used by the simulator's state report to name a drive's flash contents
// by digest. Small and self-contained; checked against the published test vectors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sim {

class Sha256 {
public:
    Sha256();

    void Update(std::span<const std::uint8_t> data);
    std::array<std::uint8_t, 32> Finish();

    // The digest of `data` as 64 lower-case hexadecimal digits.
    static std::string HexDigest(std::span<const std::uint8_t> data);

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockLength_ = 0;
    std::uint64_t totalLength_ = 0;
};

}  // namespace sim
