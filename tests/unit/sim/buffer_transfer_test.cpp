// WRITE BUFFER staging, read-back and commit, the flash profile download in both framings, and
// the enciphered bank with its trailer — driven with hand-built CDBs, as the host would send them.

#include <gtest/gtest.h>

#include "cipher/rijndael.h"
#include "tests/support/drive_bench.h"

namespace {

using sim_test::DriveBench;
using sim_test::Exchange;
using sim_test::MakeCdb;
using sim_test::Noise;

// kChunk is the size of each transfer; kBank is the 64 KiB unit that the bank byte selects.
constexpr std::uint32_t kChunk = 4096;
constexpr std::uint32_t kBank = 65536;

// With zero latency and reboot time, commits and resets do not make the tests wait.
sim::DriveConfig QuietDrive() {
    sim::DriveConfig config;
    config.latencySeconds = 0;
    config.rebootSeconds = 0;
    return config;
}

// The layout is the 4-byte key, then (for the 6-byte header only) the body length as two
// big-endian bytes, then the body. It is padded to an even length: a body of 601 gives 4 + 2 + 601
// = 607, padded to 608, while 4098 gives 4104. Any header value other than 6 leaves out the
// length.
std::vector<std::uint8_t> FramedProfile(const std::array<std::uint8_t, 4>& key, std::size_t body, std::size_t header = 6) {
    std::vector<std::uint8_t> framed(key.begin(), key.end());
    if (header == 6) {
        framed.push_back(static_cast<std::uint8_t>(body >> 8));
        framed.push_back(static_cast<std::uint8_t>(body));
    }
    const auto bytes = Noise(body, 77);
    framed.insert(framed.end(), bytes.begin(), bytes.end());
    if (framed.size() % 2) framed.push_back(0);
    return framed;
}

// Sends a 6-byte-framed profile in chunks, the last with control 0x7F.
Exchange SendProfile(DriveBench& bench, const std::vector<std::uint8_t>& framed) {
    Exchange last;
    // A 4104-byte profile goes as 4096 bytes at 0 with control 0x00 and then 8 bytes at 4096 with
    // 0x7F. An empty profile sends nothing and returns a default Exchange.
    for (std::uint32_t offset = 0; offset < framed.size(); offset += kChunk) {
        const std::uint32_t length = std::min<std::uint32_t>(kChunk, static_cast<std::uint32_t>(framed.size()) - offset);
        const bool isLast = offset + length >= framed.size();
        last = bench.WriteBuffer(offset, {framed.begin() + offset, framed.begin() + offset + length}, isLast ? 0x7F : 0x00);
        // The first refused chunk ends the download, and its exchange is what the caller sees.
        if (!last.good()) return last;
    }
    return last;
}

// Writes `image` (or one 64 KiB bank of it) chunk by chunk, reading each chunk back.
void WriteAndReadBack(DriveBench& bench, const std::vector<std::uint8_t>& source, std::uint8_t bank = 0) {
    for (std::uint32_t offset = 0; offset < source.size(); offset += kChunk) {
        // Each chunk is a full kChunk, so the source length must be a multiple of 4096.
        const std::vector<std::uint8_t> chunk(source.begin() + offset, source.begin() + offset + kChunk);
        ASSERT_TRUE(bench.WriteBuffer(offset, chunk, 0, bank).good()) << offset;
        const auto back = bench.ReadBuffer(1, offset, kChunk);
        // These ASSERTs end only this helper, not the calling test, so callers go on after a
        // failed read-back.
        ASSERT_TRUE(back.good()) << offset;
        ASSERT_EQ(back.data, chunk) << offset;
    }
}

TEST(BufferTransfer, FullDownloadWithReadBackAndCommitProgramsTheImageByteForByte) {
    DriveBench bench(QuietDrive());
    auto image = Noise(512 * 1024, 1);
    sim_test::PlaceTemplate(image, 0x12340, "ZERFIN", "DVD-RW ZR-2000", "ZR16");
    // A body of 4098 makes the framed profile 4104 bytes, one byte more than fits in a single
    // chunk, so the download takes two.
    ASSERT_TRUE(SendProfile(bench, FramedProfile(bench.drive.Config().flashId, 4098)).good());
    WriteAndReadBack(bench, image);
    const auto commit = bench.Commit(0xA0);
    ASSERT_TRUE(commit.good());

    const auto flash = bench.drive.Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    // Flash beyond the image stays 0xFF, so the commit programs only what was staged.
    EXPECT_TRUE(std::all_of(flash.begin() + image.size(), flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(bench.drive.Record().commits, 1u);
    EXPECT_EQ(bench.drive.Record().reboots, 1u);

    // The first command after the commit's reboot gets sense key 6.
    const auto attention = bench.None(MakeCdb({0x00}));
    EXPECT_EQ(attention.key(), 6);
    const auto identity = bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96);
    // Bytes 32 to 35 of the 96-byte identity reply must show the revision from the template placed
    // at 0x12340, so the identity is read from the newly programmed flash.
    EXPECT_EQ(std::string(identity.data.begin() + 32, identity.data.begin() + 36), "ZR16");
}

TEST(BufferTransfer, CommitWithout0xA0LeavesTheBootArea) {
    DriveBench bench(QuietDrive());
    const auto image = Noise(128 * 1024, 2);
    ASSERT_TRUE(SendProfile(bench, FramedProfile(bench.drive.Config().flashId, 600)).good());
    WriteAndReadBack(bench, image);
    ASSERT_TRUE(bench.Commit(0x80).good());
    const auto flash = bench.drive.Flash();
    const std::uint32_t boot = bench.drive.Config().bootAreaSize;
    // Commit mode 0x80 leaves the first bootAreaSize bytes erased and programs only what follows.
    EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + boot, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(image.begin() + boot, image.end(), flash.begin() + boot));
}

TEST(BufferTransfer, BankByteSelectsTheBankAndReadBackFollowsIt) {
    sim::DriveConfig config = QuietDrive();
    config.transferFlags = 0x04;  // no profile
    DriveBench bench(config);
    const auto image = Noise(2 * kBank, 3);
    // bank 1 first, as a 128 KiB image goes over
    WriteAndReadBack(bench, {image.begin() + kBank, image.end()}, 1);
    // SettleReady is called between the two commits before bank 0 is staged.
    ASSERT_TRUE(bench.Commit(0x80, {}, 1).good());
    bench.SettleReady();
    WriteAndReadBack(bench, {image.begin(), image.begin() + kBank}, 0);
    ASSERT_TRUE(bench.Commit(0xA0, {}, 0).good());
    const auto flash = bench.drive.Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_EQ(bench.drive.Record().commits, 2u);
}

TEST(BufferTransfer, CommitRefusals) {
    struct Case {
        const char* name;
        std::uint8_t flags;
        bool sendProfile;
        bool stage;
        std::vector<std::uint8_t> commitData;
        std::uint8_t asc;
    };
    // Each case gets a fresh drive. Without staged data, or staged data with no profile, the
    // commit is refused with ASC 0x2C; a 20-byte data phase on the commit is refused with 0x24.
    const Case cases[] = {
        {"nothing staged", 0x04, false, false, {}, 0x2C},
        {"no profile", 0x00, false, true, {}, 0x2C},
        {"odd data phase", 0x04, false, true, std::vector<std::uint8_t>(20, 0), 0x24},
    };
    for (const auto& c : cases) {
        sim::DriveConfig config = QuietDrive();
        config.transferFlags = c.flags;
        DriveBench bench(config);
        if (c.stage) {
            ASSERT_TRUE(bench.WriteBuffer(0x8000, Noise(kChunk, 4)).good());
        }
        const auto commit = bench.Commit(0x80, c.commitData);
        EXPECT_TRUE(commit.check()) << c.name;
        EXPECT_EQ(commit.key(), 5) << c.name;
        EXPECT_EQ(commit.asc(), c.asc) << c.name;
        EXPECT_EQ(bench.drive.Record().commits, 0u) << c.name;
    }
}

TEST(BufferTransfer, ProfileWithTheWrongKeyIsRefusedAndTheCommitWithIt) {
    DriveBench bench(QuietDrive());
    // The key differs from the drive's flashId, so the profile is refused.
    const auto refused = SendProfile(bench, FramedProfile({0xBF, 0xD6, 0x00, 0x01}, 1280));
    ASSERT_TRUE(refused.check());
    EXPECT_EQ(refused.key(), 5);
    EXPECT_EQ(refused.asc(), 0x26);
    ASSERT_TRUE(bench.WriteBuffer(0x8000, Noise(kChunk, 5)).good());
    // A refused profile does not count as sent, so a later commit is still refused as if there
    // were none.
    EXPECT_EQ(bench.Commit(0x80).asc(), 0x2C);
}

TEST(BufferTransfer, FourByteFramingAtOffset80000AndTheEmptyProfile) {
    {
        sim::DriveConfig config = QuietDrive();
        config.flashId = {0xDA, 0xC8, 0x00, 0x00};
        DriveBench bench(config);
        // 4-byte framing carries no length field; it is sent as a single write at 0x80000 without
        // control 0x7F.
        EXPECT_TRUE(bench.WriteBuffer(0x80000, FramedProfile(config.flashId, 314, 4)).good());
        ASSERT_TRUE(bench.WriteBuffer(0x8000, Noise(kChunk, 6)).good());
        EXPECT_TRUE(bench.Commit(0x80).good());
    }
    {
        sim::DriveConfig config = QuietDrive();
        config.transferFlags = 0x08;  // only an empty profile
        DriveBench bench(config);
        // Sixteen zero bytes sent with 0x7F act as the empty profile that flags 0x08 accepts.
        EXPECT_TRUE(bench.WriteBuffer(0, std::vector<std::uint8_t>(16, 0), 0x7F).good());
        ASSERT_TRUE(bench.WriteBuffer(0x8000, Noise(kChunk, 6)).good());
        EXPECT_TRUE(bench.Commit(0x80).good());
    }
    {
        DriveBench bench(QuietDrive());  // this drive needs its real profile
        // The same empty profile is refused by a drive that keeps the default flags.
        EXPECT_TRUE(bench.WriteBuffer(0, std::vector<std::uint8_t>(16, 0), 0x7F).check());
    }
}

// A 16-byte key and the 16-byte chain value that starts CBC.
struct KeyMaterial {
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> chain{};
};

// Key and chain as the host takes them from the extended inquiry reply.
KeyMaterial FromReply(const std::vector<std::uint8_t>& reply) {
    KeyMaterial material;
    // The key's position depends on reply[115]: a value of 2 puts the key at bytes 132 to 147.
    // Nothing checks the reply's length.
    const std::size_t at = 116 + 8 * std::size_t{reply[115]};
    std::copy_n(reply.begin() + 16, 16, material.chain.begin());
    std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(at), 16, material.key.begin());
    return material;
}

void CbcEncrypt(const KeyMaterial& material, std::uint8_t* data, std::size_t length) {
    // A new cipher object on each call starts CBC from the reply's chain value, so each buffer is
    // enciphered on its own; length must be a multiple of 16.
    cipher::CRijndael cipher;
    cipher.SetKey(material.key.data(), material.chain.data(), 16, 16);
    cipher.EncryptBuffer(data, data, length, cipher::CRijndael::CBC);
}

std::vector<std::uint8_t> Trailer(const KeyMaterial& material, const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> tag(16);
    // The tag is a CMAC under the same key, taken over the bytes as they are passed in, which are
    // the enciphered ones here.
    cipher::Cmac128(material.key.data(), data, length, tag.data());
    return tag;
}

class EncipheredTransfer : public ::testing::Test {
protected:
    EncipheredTransfer() : bench(Config()) {}

    static sim::DriveConfig Config() {
        sim::DriveConfig config = QuietDrive();
        config.encryption = 0x01;
        config.bankModulus = 3;
        // The enciphered bank must come out as 2, the value Stage asserts.
        config.flashId = {0xEF, 0x42, 0x15, 0x16};  // (0xEF + 0x42) % 3 = 2
        return config;
    }

    // Enciphers the profile and the bank the drive names, as the host does, and stages both.
    void Stage(std::vector<std::uint8_t>& image) {
        const auto reply = bench.ExtendedInquiry();
        ASSERT_TRUE(reply.good());
        material = FromReply(reply.data);
        // The drive names the bank it expects enciphered through these reply bytes; with this
        // config it must be bank 2.
        bank = (reply.data[106] + reply.data[107]) % reply.data[111];
        ASSERT_EQ(bank, 2u);

        auto profile = FramedProfile(bench.drive.Config().flashId, 1280);
        // CBC needs whole 16-byte blocks: the 1286-byte profile grows to 1296, and with its
        // 16-byte trailer it goes as one 1312-byte chunk.
        profile.resize((profile.size() + 15) / 16 * 16, 0);
        CbcEncrypt(material, profile.data(), profile.size());
        const auto profileTrailer = Trailer(material, profile.data(), profile.size());
        profile.insert(profile.end(), profileTrailer.begin(), profileTrailer.end());
        ASSERT_TRUE(SendProfile(bench, profile).good());

        // Only the named bank, at offset 2 × 65536, is enciphered in place; the other banks are
        // sent plain.
        CbcEncrypt(material, image.data() + bank * kBank, kBank);
        trailer = Trailer(material, image.data() + bank * kBank, kBank);
        // The whole image is staged, including the enciphered bank.
        WriteAndReadBack(bench, image);
    }

    DriveBench bench;
    KeyMaterial material;
    std::uint32_t bank = 0;
    std::vector<std::uint8_t> trailer;
};

TEST_F(EncipheredTransfer, CorrectTrailerIsAcceptedAndTheFlashHoldsThePlainImage) {
    const auto plain = Noise(4 * kBank, 8);
    auto image = plain;
    Stage(image);
    ASSERT_TRUE(bench.Commit(0xA0, trailer).good());
    const auto flash = bench.drive.Flash();
    // The flash holds the plain image, so the drive deciphers the bank with the accepted trailer
    // before it programs.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), flash.begin()));
}

TEST_F(EncipheredTransfer, WrongTrailerIsRefusedAndNothingIsProgrammed) {
    auto image = Noise(4 * kBank, 9);
    Stage(image);
    // One flipped bit is enough to fail the trailer check.
    trailer[5] ^= 0x40;
    const auto commit = bench.Commit(0xA0, trailer);
    ASSERT_TRUE(commit.check());
    EXPECT_EQ(commit.key(), 5);
    EXPECT_EQ(commit.asc(), 0x26);
    const auto flash = bench.drive.Flash();
    // The refusal leaves every flash byte erased.
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(bench.Commit(0xA0).asc(), 0x26) << "no trailer at all";
}

TEST_F(EncipheredTransfer, PlainProfileIsRefusedByAnEncipheringDrive) {
    EXPECT_TRUE(SendProfile(bench, FramedProfile(bench.drive.Config().flashId, 1280)).check());
}

TEST_F(EncipheredTransfer, FlashReadsComeBackEncipheredPerCommand) {
    const auto plain = Noise(4 * kBank, 10);
    auto image = plain;
    Stage(image);
    ASSERT_TRUE(bench.Commit(0xA0, trailer).good());
    bench.SettleReady();

    // Offset 0x2FA0 lies in bank 0, which was sent plain, yet it still comes back enciphered.
    auto viaBuffer = bench.ReadBuffer(0xF0, 0x2FA0, 128);
    ASSERT_TRUE(viaBuffer.good());
    cipher::CRijndael cipher;
    cipher.SetKey(material.key.data(), material.chain.data(), 16, 16);
    cipher.DecryptBuffer(viaBuffer.data.data(), viaBuffer.data.data(), 128, cipher::CRijndael::CBC);
    EXPECT_TRUE(std::equal(viaBuffer.data.begin(), viaBuffer.data.end(), plain.begin() + 0x2FA0));

    sim_test::Cdb block = MakeCdb({0xDF, 0x83, 0, 0, 0xFF});
    // Address 0x20080 lies in bank 2.
    sim_test::Put24(block, 6, 0x20080);
    auto viaBlock = bench.In(block, 128);
    ASSERT_TRUE(viaBlock.good());
    // The key is set again so this read deciphers from the chain start, which shows each command's
    // data is enciphered on its own.
    cipher.SetKey(material.key.data(), material.chain.data(), 16, 16);
    cipher.DecryptBuffer(viaBlock.data.data(), viaBlock.data.data(), 128, cipher::CRijndael::CBC);
    EXPECT_TRUE(std::equal(viaBlock.data.begin(), viaBlock.data.end(), plain.begin() + 0x20080));
}

TEST(BufferTransfer, PlainRevisionSchemeAnswersTheProbeOnlyOnceSomethingIsStaged) {
    sim::DriveConfig config = QuietDrive();
    config.revisionScheme = sim::RevisionScheme::Plain;
    DriveBench bench(config);
    // Under the plain scheme the probe fails until a write has staged something; the default drive
    // below answers it at once.
    EXPECT_TRUE(bench.ReadBuffer(1, 0, 64).check());
    ASSERT_TRUE(bench.WriteBuffer(0, Noise(kChunk, 11)).good());
    EXPECT_TRUE(bench.ReadBuffer(1, 0, 64).good());

    DriveBench structured(QuietDrive());
    EXPECT_TRUE(structured.ReadBuffer(1, 0, 64).good());
}

TEST(BufferTransfer, WritesBeyondTheFlashOrWithAMismatchedDataPhaseAreRefused) {
    DriveBench bench(QuietDrive());
    // 32 bytes starting 16 below 2 MiB run 16 bytes past that mark.
    EXPECT_EQ(bench.WriteBuffer(2 * 1024 * 1024 - 16, Noise(32, 12)).asc(), 0x21);
    sim_test::Cdb cdb = MakeCdb({0x3B, 0x05, 0x01});
    sim_test::Put24(cdb, 6, 4096);
    // The CDB announces 4096 bytes but only 4000 are sent.
    EXPECT_EQ(bench.Out(cdb, Noise(4000, 13)).asc(), 0x24);
    // Both refused commands are recorded as events.
    EXPECT_EQ(bench.drive.Record().events.size(), 2u);
}

}  // namespace
