/*
 * Checks sim::Sha256 against known digests in two ways: through the one-shot HexDigest, and
 * through repeated Update calls ending in Finish. For the second, the test turns Finish's raw
 * bytes into lowercase hex itself.
 */
#include "sim/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The string's bytes go in as a pointer and a length; the empty string passes length 0.
std::string Digest(const std::string& text) {
    return sim::Sha256::HexDigest({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// FIPS 180-4 example vectors.
TEST(Sha256, PublishedVectors) {
    EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Digest("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
              "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
}

TEST(Sha256, MillionLettersFedInUnevenPieces) {
    sim::Sha256 hash;
    // Pieces of 997 bytes make 1003 full calls and a last one of 9 bytes. The pieces rarely line
    // up with the 64-byte blocks, so buffering across calls is exercised.
    const std::vector<std::uint8_t> piece(997, 'a');
    std::size_t left = 1000000;
    while (left > 0) {
        const std::size_t n = std::min(left, piece.size());
        hash.Update({piece.data(), n});
        left -= n;
    }
    std::string text;
    // Two hex digits plus the terminating nul need three chars.
    char digits[3];
    for (std::uint8_t byte : hash.Finish()) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    EXPECT_EQ(text, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
