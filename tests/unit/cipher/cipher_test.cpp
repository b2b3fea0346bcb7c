// The cipher object and CMAC against published vectors (FIPS-197, the Rijndael reference vectors
// for larger blocks, SP 800-38A, RFC 4493), plus the chain and error behaviour the transfer code
// relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cipher/rijndael.h"

namespace cipher {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a hex string into bytes two digits at a time. The condition i + 1 < size drops a trailing
// odd digit, an empty string gives an empty vector, and std::stoi throws on a pair that is not
// hex.
Bytes Hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Gives the bytes 0, 1, 2, … with the cast wrapping at 256, so up to 256 bytes each byte equals
// its own offset. DeriveTransferKeyTest relies on that to show which offsets were copied.
Bytes Sequence(std::size_t count) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(i);
    return out;
}

// Single blocks: FIPS-197 appendix C (block 16, keys 16/24/32) and appendix B, and the Rijndael
// reference vectors for blocks of 24 and 32 bytes.
struct BlockVector {
    // Hex strings for one key, one plain block and its expected cipher block. The block length is
    // taken from the plain text, so 32 hex digits mean a 16-byte block and 64 mean a 32-byte
    // block.
    const char* key;
    const char* plain;
    const char* cipher;
};

// Each longer key extends the shorter one by appending bytes, and kPlain32 extends kPlain24 the
// same way.
const char* const kKey16 = "2b7e151628aed2a6abf7158809cf4f3c";
const char* const kKey24 = "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5";
const char* const kKey32 = "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe";
const char* const kPlain24 = "3243f6a8885a308d313198a2e03707344a4093822299f31d";
const char* const kPlain32 = "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8";

// The first three rows keep a 16-byte block while the key grows from 16 to 24 to 32 bytes. The
// rest pair each key size with blocks of 16, 24 and 32 bytes.
const BlockVector kBlockVectors[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
    {kKey16, "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {kKey16, kPlain24, "b24d275489e82bb8f7375e0d5fcdb1f481757c538b65148a"},
    {kKey24, kPlain24, "725ae43b5f3161de806a7c93e0bca93c967ec1ae1b71e1cf"},
    {kKey32, kPlain24, "0ebacf199e3315c2e34b24fcc7c46ef4388aa475d66c194c"},
    {kKey16, kPlain32, "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19"},
    {kKey24, kPlain32, "5d7101727bb25781bf6715b0e6955282b9610e23a43c2eb062699f0ebf5887b2"},
    {kKey32, kPlain32, "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a"},
};

// For every vector, sets the key with no chain and a block length equal to the plain size. It then
// checks one-block encryption and decryption, and the same result through the buffer calls with
// input and output as the same pointer.
TEST(CRijndaelTest, SingleBlocksMatchPublishedVectorsBothWays) {
    for (const BlockVector& v : kBlockVectors) {
        Bytes key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
        SCOPED_TRACE(std::string("key ") + v.key + " block " + v.plain);
        CRijndael aes;
        // SetKey takes the key, the chain (null here), the key length and the block length, in
        // that order.
        aes.SetKey(key.data(), nullptr, static_cast<int>(key.size()), static_cast<int>(plain.size()));
        Bytes out(plain.size());
        aes.EncryptOneBlock(plain.data(), out.data());
        EXPECT_EQ(out, cipher);
        aes.DecryptOneBlock(cipher.data(), out.data());
        EXPECT_EQ(out, plain);
        // ECB over the buffer is the same transformation, and may work in place.
        Bytes inPlace = plain;
        aes.EncryptBuffer(inPlace.data(), inPlace.data(), inPlace.size(), CRijndael::ECB);
        EXPECT_EQ(inPlace, cipher);
        aes.DecryptBuffer(inPlace.data(), inPlace.data(), inPlace.size(), 7);  // any other mode is ECB
        EXPECT_EQ(inPlace, plain);
    }
}

// SP 800-38A, F.2.1/F.2.2 (CBC-AES128) and F.3.13/F.3.14 (CFB128-AES128).
const char* const kSpPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* const kSpIv = "000102030405060708090a0b0c0d0e0f";

// A mode constant and the expected 64-byte cipher text of kSpPlain under kKey16 with kSpIv as the
// starting chain.
struct ModeVector {
    int mode;
    const char* cipher;
};

const ModeVector kModeVectors[] = {
    {CRijndael::CBC,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {CRijndael::CFB,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
};

TEST(CRijndaelTest, ChainedModesMatchSp80038a) {
    const Bytes key = Hex(kKey16), iv = Hex(kSpIv), plain = Hex(kSpPlain);
    for (const ModeVector& v : kModeVectors) {
        SCOPED_TRACE(v.mode);
        const Bytes cipher = Hex(v.cipher);
        CRijndael aes;
        aes.SetKey(key.data(), iv.data(), 16, 16);
        Bytes out(plain.size());
        aes.EncryptBuffer(plain.data(), out.data(), plain.size(), v.mode);
        EXPECT_EQ(out, cipher);

        // Encryption moved the object's chain on, so the key is set again before decrypting.
        // Without this, decryption would start from the last cipher block instead of kSpIv.
        aes.SetKey(key.data(), iv.data(), 16, 16);
        Bytes inPlace = cipher;
        aes.DecryptBuffer(inPlace.data(), inPlace.data(), inPlace.size(), v.mode);
        EXPECT_EQ(inPlace, plain);
    }
}

// Encrypting 16 then 48 bytes must equal one 64-byte call, and decrypting 32 plus 32 must give the
// plain text back. This only holds if the object keeps its chain between buffer calls.
TEST(CRijndaelTest, ChainCarriesOverBetweenCallsUntilSetKey) {
    const Bytes key = Hex(kKey16), iv = Hex(kSpIv), plain = Hex(kSpPlain);
    for (const ModeVector& v : kModeVectors) {
        SCOPED_TRACE(v.mode);
        CRijndael aes;
        aes.SetKey(key.data(), iv.data(), 16, 16);
        Bytes split(plain.size());
        aes.EncryptBuffer(plain.data(), split.data(), 16, v.mode);
        aes.EncryptBuffer(plain.data() + 16, split.data() + 16, 48, v.mode);
        EXPECT_EQ(split, Hex(v.cipher));

        aes.SetKey(key.data(), iv.data(), 16, 16);
        Bytes decrypted(plain.size());
        aes.DecryptBuffer(split.data(), decrypted.data(), 32, v.mode);
        aes.DecryptBuffer(split.data() + 32, decrypted.data() + 32, 32, v.mode);
        EXPECT_EQ(decrypted, plain);

        // A new SetKey starts again from the given chain.
        aes.SetKey(key.data(), iv.data(), 16, 16);
        Bytes again(16);
        aes.EncryptBuffer(plain.data(), again.data(), 16, v.mode);
        EXPECT_EQ(again, Bytes(split.begin(), split.begin() + 16));
    }
}

// A 32-byte key, a 32-byte block and a 32-byte chain, with 96 bytes of plain text, which is three
// blocks.
TEST(CRijndaelTest, WideBlocksChainOverTheirWholeWidth) {
    const Bytes key = Hex(kKey32);
    const Bytes iv = Sequence(32);
    const Bytes plain = Sequence(96);
    // The braces make both elements int, so the initializer list has a single element type.
    for (int mode : {int{CRijndael::CBC}, int{CRijndael::CFB}}) {
        SCOPED_TRACE(mode);
        CRijndael aes;
        aes.SetKey(key.data(), iv.data(), 32, 32);
        Bytes cipher(plain.size());
        aes.EncryptBuffer(plain.data(), cipher.data(), plain.size(), mode);
        // Identical plain blocks must not give identical cipher blocks once chained.
        Bytes repeated(64, 0x5A), repeatedOut(64);
        aes.SetKey(key.data(), iv.data(), 32, 32);
        aes.EncryptBuffer(repeated.data(), repeatedOut.data(), 64, mode);
        EXPECT_NE(Bytes(repeatedOut.begin(), repeatedOut.begin() + 32), Bytes(repeatedOut.begin() + 32, repeatedOut.end()));

        aes.SetKey(key.data(), iv.data(), 32, 32);
        Bytes back(plain.size());
        aes.DecryptBuffer(cipher.data(), back.data(), cipher.size(), mode);
        EXPECT_EQ(back, plain);
    }
}

// Runs the action and fails the test if it returns normally. Otherwise it compares what() of the
// CipherError with the expected text. Any other exception type is not caught here and propagates
// out of the test body, which gtest reports as a failure.
void ExpectCipherError(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected \"" << message << "\"";
    } catch (const CipherError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST(CRijndaelTest, FailuresCarryTheirFixedMessages) {
    const Bytes key = Hex(kKey16);
    Bytes data(64), out(64);
    CRijndael fresh;
    EXPECT_FALSE(fresh.Initialized());
    ExpectCipherError([&] { fresh.EncryptOneBlock(data.data(), out.data()); }, "Object not Initialized");
    ExpectCipherError([&] { fresh.DecryptOneBlock(data.data(), out.data()); }, "Object not Initialized");
    ExpectCipherError([&] { fresh.EncryptBuffer(data.data(), out.data(), 16, 1); }, "Object not Initialized");
    ExpectCipherError([&] { fresh.DecryptBuffer(data.data(), out.data(), 16, 1); }, "Object not Initialized");

    // A null key is refused with its own message, even though the lengths given with it are valid.
    ExpectCipherError([&] { fresh.SetKey(nullptr, nullptr, 16, 16); }, "Empty key");
    // Each length in the list is refused both as a key length and as a block length. The object
    // stays uninitialized after all of these failed SetKey calls.
    for (int length : {0, 8, 20, 31, 64}) {
        ExpectCipherError([&] { fresh.SetKey(key.data(), nullptr, length, 16); }, "Incorrect key length");
        ExpectCipherError([&] { fresh.SetKey(key.data(), nullptr, 16, length); }, "Incorrect block length");
    }
    EXPECT_FALSE(fresh.Initialized());

    CRijndael aes;
    aes.SetKey(key.data(), nullptr, 16, 16);
    EXPECT_TRUE(aes.Initialized());
    // With a 16-byte block, a length of zero is refused like 20 and 15 rather than treated as
    // nothing to do. Modes 0, 1 and 2 are all checked for both directions.
    for (std::size_t length : {std::size_t{0}, std::size_t{20}, std::size_t{15}}) {
        SCOPED_TRACE(length);
        for (int mode : {0, 1, 2}) {
            ExpectCipherError([&] { aes.EncryptBuffer(data.data(), out.data(), length, mode); },
                              "Data not multiple of Block Size");
            ExpectCipherError([&] { aes.DecryptBuffer(data.data(), out.data(), length, mode); },
                              "Data not multiple of Block Size");
        }
    }
    // With a 32-byte block, 16 bytes is no longer a whole block.
    Bytes key32 = Hex(kKey32);
    aes.SetKey(key32.data(), nullptr, 32, 32);
    ExpectCipherError([&] { aes.EncryptBuffer(data.data(), out.data(), 16, 1); }, "Data not multiple of Block Size");
}

// RFC 4493 section 4: the four example messages under the example key.
TEST(Cmac128Test, MatchesRfc4493Examples) {
    // Each example signs a prefix of kSpPlain: 0 bytes (empty), 16 bytes (one full block), 40
    // bytes (a partial last block) and 64 bytes (four full blocks).
    const Bytes key = Hex(kKey16);
    const Bytes message = Hex(kSpPlain);
    const struct {
        std::size_t length;
        const char* tag;
    } examples[] = {
        {0, "bb1d6929e95937287fa37d129b756746"},
        {16, "070a16b46b4d4144f79bdd9dd04a287c"},
        {40, "dfa66747de9ae63030ca32611497c827"},
        {64, "51f0bebf7e3b9d92fc49741779363cfe"},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.length);
        Bytes tag(16);
        // Takes the key, the message, the message length and a 16-byte output for the tag.
        Cmac128(key.data(), message.data(), example.length, tag.data());
        EXPECT_EQ(tag, Hex(example.tag));
    }
}

// Computes a CMAC under a different key between the two halves of a CBC encryption. The second
// half must still complete the expected cipher text, so Cmac128 must change neither the key nor
// the chain of aes.
TEST(Cmac128Test, LeavesACipherObjectUntouched) {
    const Bytes key = Hex(kKey16), iv = Hex(kSpIv), plain = Hex(kSpPlain);
    CRijndael aes;
    aes.SetKey(key.data(), iv.data(), 16, 16);
    Bytes out(64);
    aes.EncryptBuffer(plain.data(), out.data(), 32, CRijndael::CBC);
    Bytes tag(16);
    // The temporary made by Sequence(16) lives until this call returns.
    Cmac128(Sequence(16).data(), plain.data(), 64, tag.data());
    aes.EncryptBuffer(plain.data() + 32, out.data() + 32, 32, CRijndael::CBC);
    EXPECT_EQ(out, Hex(kModeVectors[0].cipher));
}

// The reply is 240 bytes where each byte equals its offset, except byte 115. The chain must be
// bytes 16 to 31. The key must start at 140 when byte 115 holds 3, and at 116 when it holds 0;
// both cases fit 116 + 8 × that count.
TEST(DeriveTransferKeyTest, TakesChainFromProductFieldAndKeyAfterTheRangeRecords) {
    Bytes reply = Sequence(240);
    reply[115] = 3;
    Bytes chain(16), key(16);
    DeriveTransferKey(reply.data(), chain.data(), key.data());
    EXPECT_EQ(chain, Bytes(reply.begin() + 16, reply.begin() + 32));
    EXPECT_EQ(key, Bytes(reply.begin() + 140, reply.begin() + 156));

    reply[115] = 0;
    DeriveTransferKey(reply.data(), chain.data(), key.data());
    EXPECT_EQ(key, Bytes(reply.begin() + 116, reply.begin() + 132));
}

}  // namespace
}  // namespace cipher
