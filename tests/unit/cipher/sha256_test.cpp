// SHA-256 against the FIPS 180-4 example messages (one block, two blocks, the padding that spills
// into a second block, a long message), and a message fed in pieces of every awkward size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cipher/sha256.h"

namespace cipher {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Vector {
    std::string message;
    const char* digest;
};

TEST(Sha256, PublishedVectors) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block's padding.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(Sha256::HexDigest(Bytes(v.message)), v.digest) << v.message.size() << " bytes";
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::vector<std::uint8_t> message(1000);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string whole = Sha256::HexDigest(message);
    for (std::size_t piece : {1u, 55u, 63u, 64u, 65u, 333u}) {
        Sha256 hash;
        for (std::size_t offset = 0; offset < message.size(); offset += piece)
            hash.Update(std::span(message).subspan(offset, std::min(piece, message.size() - offset)));
        std::string text;
        for (std::uint8_t byte : hash.Finish()) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            text += hex;
        }
        EXPECT_EQ(text, whole) << "pieces of " << piece;
    }
}

}  // namespace
}  // namespace cipher
