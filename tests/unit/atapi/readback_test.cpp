// Reading the drive back: the boot firmware version (from the extended inquiry, or found in the
// flash, plain or enciphered), and the comparison of the flash with the image after an update
// with the ranges the drive lists as changeable.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "atapi/parser.h"
#include "tests/unit/atapi/transfer_fixture.h"

namespace transfer_test {
namespace {

constexpr std::uint32_t kImageSize = 256 * 1024;

// Flash contents whose boot code carries an identification template naming `version`.
Image BootFlash(const std::string& version, std::size_t at = 0x240) {
    Image flash = sim_test::Noise(0x8000, 5);
    sim_test::PlaceTemplate(flash, at, "ZERFIN", "BOOT", version);
    return flash;
}

TEST_F(TransferTest, BootVersionComesFromTheExtendedInquiryWithoutReadingFlash) {
    sim::DriveConfig config = TransferDrive();
    config.bootVersion = "B123";
    atapi::AtapiDevice& device = Open(config);
    EXPECT_EQ(device.ReadBootVersion(), "B123");
    EXPECT_TRUE(SentWith(0xDF).empty());
}

TEST_F(TransferTest, BootVersionIsFoundInTheFlash) {
    struct Case {
        const char* name;
        Image flash;
        std::uint8_t encryption;
        std::string version;
    };
    Image zeroStart = BootFlash("BT09", 0x300);
    std::fill_n(zeroStart.begin(), 3, 0);
    const Case cases[] = {
        {"plain flash", BootFlash("BT07"), 0x00, "BT07"},
        {"enciphered flash", BootFlash("BT08"), 0x82, "BT08"},
        {"no template", sim_test::Noise(0x8000, 6), 0x00, ""},
        {"block 0 begins with three zeros: the scan stops", zeroStart, 0x00, ""},
        {"template past the searched 8 KiB", BootFlash("BT10", 0x2000), 0x00, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SimulatedDriveRig rig;
        sim::DriveConfig config = TransferDrive();
        config.extendedLength = 10;  // too short to carry the version
        config.encryption = c.encryption;
        config.flashContents = c.flash;
        ASSERT_TRUE(rig.machine.AddDrive('E', config));
        atapi::AtapiDevice device(rig.Environment());
        ASSERT_TRUE(device.SelectDrive(0));
        EXPECT_EQ(device.ReadBootVersion(), c.version);
    }
}

struct ToleranceCase {
    const char* name;
    std::vector<sim::RangeRecord> ranges;
    bool transferBoot;       // the update wrote the boot area
    bool verifyBoot;         // the check is told it did
    std::int64_t changedAt;  // where the image differs from what was written; -1 nowhere
    bool passes;
};

std::ostream& operator<<(std::ostream& out, const ToleranceCase& c) { return out << c.name; }

class Tolerance : public TransferTest, public ::testing::WithParamInterface<ToleranceCase> {};

TEST_P(Tolerance, DifferencesPassOnlyInsideCountedRanges) {
    const ToleranceCase& c = GetParam();
    sim::DriveConfig config = TransferDrive();
    config.ranges = c.ranges;
    atapi::AtapiDevice& device = Open(config);
    Image image = Firmware(kImageSize, "ZR16");
    ASSERT_TRUE(device.Writer().TransferFirmware({.image = {image.data(), static_cast<std::size_t>(kImageSize)}, .bootIncluded = c.transferBoot}));

    if (c.changedAt >= 0) image[static_cast<std::size_t>(c.changedAt)] ^= 0x5A;
    atapi::Parser parser({.device = &device}, {.clock = machine_.clock()});
    EXPECT_EQ(parser.VerifyImage(image.data(), kImageSize, c.verifyBoot), c.passes);
}

const sim::RangeRecord kBootRecord{0, 0x000000, 0x007FFF};

INSTANTIATE_TEST_SUITE_P(
    VerifyImage, Tolerance,
    ::testing::Values(
        ToleranceCase{"SameEverywhere", {kBootRecord}, true, true, -1, true},
        ToleranceCase{"KindOneRange", {kBootRecord, {1, 0x20000, 0x20FFF}}, true, true, 0x20010, true},
        ToleranceCase{"KindFourRange", {{4, 0x20000, 0x20FFF}}, true, true, 0x20FFF, true},
        ToleranceCase{"KindFiveDoesNotCount", {{5, 0x20000, 0x20FFF}}, true, true, 0x20010, false},
        ToleranceCase{"OutsideEveryRange", {kBootRecord, {1, 0x20000, 0x20FFF}}, true, true, 0x21000, false},
        ToleranceCase{"BootAreaNotWrittenKindZero", {kBootRecord}, false, false, -1, true},
        ToleranceCase{"BootAreaWrittenKindZeroDoesNotCount", {kBootRecord}, true, true, 0x100, false},
        ToleranceCase{"BootAreaClaimedKindZeroDoesNotCount", {kBootRecord}, false, true, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, VerifyImageReadsFlashBlocksWhenReadBufferIsRefusedAndDeciphersThem) {
    sim::DriveConfig config = TransferDrive();
    config.bufferF0 = false;
    config.encryption = 0x01;
    atapi::AtapiDevice& device = Open(config);
    Image image = Firmware(kImageSize, "ZR16");
    ASSERT_TRUE(device.Writer().TransferFirmware({.image = {image.data(), static_cast<std::size_t>(kImageSize)}, .bootIncluded = true}));
    TakeSent();

    atapi::Parser parser({.device = &device}, {.clock = machine_.clock()});
    EXPECT_TRUE(parser.VerifyImage(image.data(), kImageSize, true));
    EXPECT_EQ(SentWith(0xDF).size(), kImageSize / 128);

    image[0x30000] ^= 1;
    EXPECT_FALSE(parser.VerifyImage(image.data(), kImageSize, true));
}

// Plain flash reads come a reply buffer at a time; enciphered ones stay one block a command, each
// deciphered from the session's own chain. A difference in the last block of a reply buffer, and
// one in the last block of the image, is still found.
class ReadBackTest : public TransferTest {
protected:
    // A drive of `config` holding the image just written, nothing recorded of it yet.
    atapi::AtapiDevice& Written(const sim::DriveConfig& config) {
        atapi::AtapiDevice& device = Open(config);
        EXPECT_TRUE(device.Writer().TransferFirmware(
            {.image = {image_.data(), static_cast<std::size_t>(kImageSize)}, .bootIncluded = true}));
        TakeSent();
        return device;
    }
    // The lengths of the flash reads (READ BUFFER of the flash buffer) sent since.
    std::vector<std::uint32_t> FlashReadLengths() {
        std::vector<std::uint32_t> lengths;
        for (const auto& sent : SentWith(0x3C))
            if (sent.cdb[2] == 0xF0) lengths.push_back(sent.cdb[6] << 16 | sent.cdb[7] << 8 | sent.cdb[8]);
        return lengths;
    }
    Image image_ = Firmware(kImageSize, "ZR16");
};

class ReadLengthTest : public ReadBackTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(ReadLengthTest, VerifyImageReadsPlainFlashAReplyBufferAtATimeAndEncipheredFlashByBlock) {
    const std::uint8_t encryption = GetParam();
    sim::DriveConfig config = TransferDrive();
    config.encryption = encryption;
    atapi::AtapiDevice& device = Written(config);
    const Image& image = image_;

    atapi::Parser parser({.device = &device}, {.clock = machine_.clock()});
    EXPECT_TRUE(parser.VerifyImage(image.data(), kImageSize, true));
    const std::vector<std::uint32_t> lengths = FlashReadLengths();
    const std::uint32_t chunk = encryption == 0 ? device.ReplyBufferSize() : 128;
    // The probe of the first block, then the image in chunks.
    std::vector<std::uint32_t> expected{128};
    for (std::uint32_t at = 0; at < kImageSize; at += chunk) expected.push_back(std::min(chunk, kImageSize - at));
    EXPECT_EQ(lengths, expected);

    for (const std::size_t changed : {std::size_t{device.ReplyBufferSize() - 1}, std::size_t{kImageSize - 1}}) {
        Image altered = image;
        altered[changed] ^= 1;
        EXPECT_FALSE(parser.VerifyImage(altered.data(), kImageSize, true)) << changed;
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndEnciphered, ReadLengthTest, ::testing::Values(std::uint8_t{0x00}, std::uint8_t{0x01}));

// A drive that takes one block per flash read: the first long read is refused (ILLEGAL REQUEST),
// the same address is read again as one block, and the rest of the flash block by block; a
// difference anywhere after the refusal is still found.
TEST_F(ReadBackTest, VerifyImageReadsBlockByBlockOnceTheDriveRefusesALongRead) {
    sim::DriveConfig config = TransferDrive();
    config.longFlashReads = false;
    atapi::AtapiDevice& device = Written(config);
    const Image& image = image_;

    atapi::Parser parser({.device = &device}, {.clock = machine_.clock()});
    EXPECT_TRUE(parser.VerifyImage(image.data(), kImageSize, true));
    const std::vector<std::uint32_t> lengths = FlashReadLengths();
    // The probe, the refused reply buffer's worth, then every block once.
    std::vector<std::uint32_t> expected{128, device.ReplyBufferSize()};
    expected.insert(expected.end(), kImageSize / 128, 128);
    EXPECT_EQ(lengths, expected);

    for (const std::size_t changed : {std::size_t{0}, std::size_t{device.ReplyBufferSize()}, std::size_t{kImageSize - 1}}) {
        Image altered = image;
        altered[changed] ^= 1;
        EXPECT_FALSE(parser.VerifyImage(altered.data(), kImageSize, true)) << changed;
    }
}

}  // namespace
}  // namespace transfer_test
