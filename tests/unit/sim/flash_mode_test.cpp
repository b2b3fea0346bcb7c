// The CB/CC download mode: the fixed-tag protocol (four mode tags tried in order, boot block,
// main blocks with their checksum) and the image-tag protocol (tag from the image, per-chunk
// word checksums, image checksum at the end), each CDB filled by hand from its template.

#include <gtest/gtest.h>

#include "sim/drive_constants.h"
#include "tests/support/drive_bench.h"

namespace {

using sim_test::Cdb;
using sim_test::DriveBench;
using sim_test::Exchange;
using sim_test::MakeCdb;
using sim_test::Noise;

// Drives the CB/CC flash mode of the simulated drive with hand-filled CDBs, in 64 KiB blocks whose
// main area is blocks 3..29 starting at 0x30000. The fixed-tag path enters the mode by trying each
// fixed tag, then writes to drive RAM, confirms an area checksum, erases and programs, and leaves
// with mode 0. The image-tag path takes its tag from the image, checks every 32768-byte chunk with
// its own word sum, and confirms an image checksum when opening and at the end. Programming before
// the checksum is confirmed, or into an unerased block, is refused with 0x2C. Success shows in
// flash, revision and downloads.
constexpr std::uint32_t kBlock = 65536;
// 27 blocks of 65536 give 1769472 bytes, covering 0x30000 up to 0x1DFFFF.
constexpr std::uint32_t kMainLength = 27 * kBlock;

sim::DriveConfig Drive() {
    sim::DriveConfig config;
    config.latencySeconds = 0;
    config.rebootSeconds = 0;
    return config;
}

// Adds big-endian 16-bit words modulo 65536 and skips an odd final byte. For example, bytes 01 02
// 03 04 give 0x0102 + 0x0304 = 0x0406.
std::uint16_t WordSum(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) sum = static_cast<std::uint16_t>(sum + ((data[i] << 8) | data[i + 1]));
    return sum;
}
std::uint16_t WordAt(const std::vector<std::uint8_t>& image, std::size_t at) {
    return static_cast<std::uint16_t>((image[at] << 8) | image[at + 1]);
}
void PutWord(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t value) {
    image[at] = static_cast<std::uint8_t>(value >> 8);
    image[at + 1] = static_cast<std::uint8_t>(value);
}

Exchange ModeCommand(DriveBench& bench, std::uint8_t mode, std::string_view tag) {
    // Byte 2 selects entering (1) or leaving (0), and the four tag characters go in bytes 4..7.
    Cdb cdb = MakeCdb({0xCC, 0x01, mode, 0x00, 0, 0, 0, 0, 0x01});
    for (int i = 0; i < 4; ++i) cdb[4 + i] = static_cast<std::uint8_t>(tag[i]);
    return bench.None(cdb);
}
// Tries the four fixed tags in order until one is answered.
bool FixedMode(DriveBench& bench, std::uint8_t mode) {
    // Returns at the first tag the drive accepts, so refusals of the earlier tags are expected. On
    // the default drive only the fourth tag works, so each call can send up to four commands.
    for (auto tag : sim::drive_constants::kFixedModeTags)
        if (ModeCommand(bench, mode, tag).good()) return true;
    return false;
}
Exchange Write(DriveBench& bench, std::uint8_t sub, std::uint32_t address, std::vector<std::uint8_t> data, bool boot,
               std::uint16_t checksum = 0) {
    // The address goes at byte 2, the 24-bit length at byte 6 (taken from the data size) and the
    // boot flag at byte 9; only sub-command 0x11 also carries a chunk checksum at byte 10.
    Cdb cdb = MakeCdb({0xCB, sub});
    sim_test::Put32(cdb, 2, address);
    sim_test::Put24(cdb, 6, static_cast<std::uint32_t>(data.size()));
    cdb[9] = boot ? 1 : 0;
    if (sub == 0x11) sim_test::Put16(cdb, 10, checksum);
    return bench.Out(cdb, std::move(data));
}
Exchange Erase(DriveBench& bench, std::uint8_t sub, std::uint8_t block) {
    // Only the block number at byte 3 varies.
    return bench.None(MakeCdb({0xCB, sub, 0x00, block, 0x00, 0x00, 0x01, 0x00}));
}
Exchange Program(DriveBench& bench, std::uint8_t sub, std::uint32_t address, std::uint32_t length, bool boot, bool last) {
    Cdb cdb = MakeCdb({0xCB, sub});
    sim_test::Put32(cdb, 2, address);
    sim_test::Put24(cdb, 6, length);
    cdb[9] = boot ? 1 : 0;
    // Byte 10 marks the last program of a block, which SendMainBlocks sets on every sub-0x12
    // program.
    cdb[10] = last ? 1 : 0;
    return bench.None(cdb);
}
Exchange AreaChecksum(DriveBench& bench, std::uint16_t checksum, std::uint32_t length, bool boot) {
    Cdb cdb = MakeCdb({0xCC, 0x04});
    sim_test::Put16(cdb, 2, checksum);
    sim_test::Put24(cdb, 6, length);
    cdb[9] = boot ? 1 : 0;
    return bench.None(cdb);
}
Exchange ImageChecksum(DriveBench& bench, std::uint8_t mode, std::uint16_t checksum) {
    Cdb cdb = MakeCdb({0xCC, 0x06});
    sim_test::Put16(cdb, 2, checksum);
    // Byte 9 is 4 + mode, so the opening checksum sends 5 and the closing one sends 4.
    cdb[9] = static_cast<std::uint8_t>(4 + mode);
    return bench.None(cdb);
}

// A 2031624-byte fixed-tag image: boot block at 0, main data at 0x30000, main checksum at 1966080.
std::vector<std::uint8_t> FixedTagImage() {
    auto image = Noise(2031624, 61);
    // The boot part is the first 32768 bytes, and its last word holds the word sum of the 32766
    // bytes before it.
    PutWord(image, 32766, WordSum(image.data(), 32766));
    sim_test::PlaceTemplate(image, 0x30000 + 0x2000, "ZERFIN", "DVD-RW ZR-2000", "ZR20");
    // The main checksum covers kMainLength bytes from 0x30000 and is stored at 1966080, the word
    // right after the main area (0x30000 + 1769472).
    PutWord(image, 1966080, WordSum(image.data() + 0x30000, kMainLength));
    return image;
}

TEST(FixedTagDownload, WellFormedImageWithBootPartIsProgrammedAndBooted) {
    DriveBench bench(Drive());
    const auto image = FixedTagImage();

    // Drive memory block read and written back with two bytes cleared; then the chip id.
    const auto block = bench.In(MakeCdb({0xCC, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00}), 4096);
    ASSERT_TRUE(block.good());
    auto patched = block.data;
    patched[192] = patched[704] = 0;
    // Writes the patched 4096 bytes back to the same place, drive memory 0x20000 (bytes 2..5 = 00
    // 02 00 00), which the Memory() check confirms.
    ASSERT_TRUE(bench.Out(MakeCdb({0xCB, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00}), patched).good());
    EXPECT_EQ(bench.drive.Memory(0x20000 + 192, 1)[0], 0);
    // Reads 4 bytes (24-bit length at bytes 6..8) from address 0x00010800; they must match the
    // configured flashId.
    const auto id = bench.In(MakeCdb({0xCC, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}), 4);
    ASSERT_TRUE(id.good());
    EXPECT_TRUE(std::equal(id.data.begin(), id.data.end(), bench.drive.Config().flashId.begin()));

    ASSERT_TRUE(FixedMode(bench, 1));
    // boot part
    ASSERT_TRUE(Write(bench, 0x01, 0, {image.begin(), image.begin() + 32768}, true).good());
    // The same as AreaChecksum(stored boot word, 0x8000, true), with the CDB written out byte by
    // byte.
    ASSERT_TRUE(bench.None(MakeCdb({0xCC, 0x04, static_cast<std::uint8_t>(image[32766]), image[32767], 0, 0, 0x00, 0x80, 0x00, 0x01})).good());
    for (std::uint8_t b = 3; b <= 29; ++b) ASSERT_TRUE(Erase(bench, 0x04, b).good());
    // Programs the boot part: address 0, length 0x8000, boot flag set.
    ASSERT_TRUE(bench.None(MakeCdb({0xCB, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00})).good());
    // main part, after the drive was reopened
    ASSERT_TRUE(FixedMode(bench, 1));
    for (std::uint32_t o = 0; o < kMainLength; o += 32768)
        ASSERT_TRUE(Write(bench, 0x01, 0x30000 + o, {image.begin() + 0x30000 + o, image.begin() + 0x30000 + o + 32768}, false).good());
    const std::uint16_t checksum = WordAt(image, 1966080);
    // Byte 6 = 0x1B makes the 24-bit length 0x1B0000, which is kMainLength.
    ASSERT_TRUE(bench.None(MakeCdb({0xCC, 0x04, static_cast<std::uint8_t>(checksum >> 8), static_cast<std::uint8_t>(checksum), 0, 0, 0x1B})).good());
    for (std::uint8_t b = 3; b <= 29; ++b) ASSERT_TRUE(Erase(bench, 0x04, b).good());
    // Byte 3 = b gives address b * kBlock, and bytes 6..8 = 01 00 00 give one block of length
    // 0x10000.
    for (std::uint8_t b = 3; b <= 29; ++b) ASSERT_TRUE(bench.None(MakeCdb({0xCB, 0x02, 0x00, b, 0x00, 0x00, 0x01, 0x00})).good());
    // Leaving with mode 0 completes the download; the drive then reports the template's "ZR20".
    ASSERT_TRUE(FixedMode(bench, 0));

    const auto flash = bench.drive.Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 32768, flash.begin()));
    EXPECT_TRUE(std::equal(image.begin() + 0x30000, image.begin() + 0x30000 + kMainLength, flash.begin() + 0x30000));
    EXPECT_EQ(bench.drive.Record().downloads, 1u);
    EXPECT_EQ(bench.drive.Identity().Revision(), "ZR20");
}

TEST(FixedTagDownload, OnlyTheDrivesOwnTagOpensTheMode) {
    DriveBench bench(Drive());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ModeCommand(bench, 1, sim::drive_constants::kFixedModeTags[i]).check());
    EXPECT_TRUE(ModeCommand(bench, 1, sim::drive_constants::kFixedModeTags[3]).good());
}

TEST(FixedTagDownload, RefusesBadChecksumsAndProgrammingOutOfOrder) {
    DriveBench bench(Drive());
    auto image = FixedTagImage();
    ASSERT_TRUE(FixedMode(bench, 1));
    // A non-boot write below 0x30000 is refused with 0x21.
    EXPECT_EQ(Write(bench, 0x01, 0x1000, Noise(16, 1), false).asc(), 0x21) << "main writes start at 0x30000";
    ASSERT_TRUE(Write(bench, 0x01, 0, {image.begin(), image.begin() + 32768}, true).good());
    EXPECT_EQ(AreaChecksum(bench, static_cast<std::uint16_t>(WordAt(image, 32766) + 1), 0x8000, true).asc(), 0x26);
    // The wrong boot checksum was refused, so programming the boot part is still out of order.
    EXPECT_EQ(Program(bench, 0x02, 0, 0x8000, true, false).asc(), 0x2C) << "boot checksum not confirmed";

    for (std::uint32_t o = 0; o < kMainLength; o += 32768)
        ASSERT_TRUE(Write(bench, 0x01, 0x30000 + o, {image.begin() + 0x30000 + o, image.begin() + 0x30000 + o + 32768}, false).good());
    // Flipping bit 8 of the stored main checksum makes it fail with 0x26.
    EXPECT_EQ(AreaChecksum(bench, static_cast<std::uint16_t>(WordAt(image, 1966080) ^ 0x0100), 0x1B0000, false).asc(), 0x26);
    ASSERT_TRUE(Erase(bench, 0x04, 3).good());
    // Block 3 is erased, but the main checksum is not yet confirmed, so programming it is refused.
    EXPECT_EQ(Program(bench, 0x02, 3 * kBlock, kBlock, false, false).asc(), 0x2C) << "main checksum not confirmed";
    ASSERT_TRUE(AreaChecksum(bench, WordAt(image, 1966080), 0x1B0000, false).good());
    // Once the checksum is confirmed, only the erased block 3 can be programmed; block 4 is
    // refused.
    EXPECT_EQ(Program(bench, 0x02, 4 * kBlock, kBlock, false, false).asc(), 0x2C) << "block 4 not erased";
    EXPECT_TRUE(Program(bench, 0x02, 3 * kBlock, kBlock, false, false).good());
}

TEST(FixedTagDownload, CommandsOutsideTheModeAreRefused) {
    DriveBench bench(Drive());
    EXPECT_EQ(Erase(bench, 0x04, 3).asc(), 0x2C);
    EXPECT_EQ(AreaChecksum(bench, 0, 0x8000, true).asc(), 0x2C);
    EXPECT_EQ(ModeCommand(bench, 0, sim::drive_constants::kFixedModeTags[3]).asc(), 0x2C) << "leaving without entering";
}

// A 1769480-byte image-tag main part: data for 0x30000.., checksum, tag, revision characters.
std::vector<std::uint8_t> ImageTagMainPart() {
    // 1769480 bytes = kMainLength + 8: the checksum word at 1769472, the 4-byte tag at
    // 1769474..1769477 and the characters '1' and '5' last. Image offset 0 maps to flash 0x30000.
    auto image = Noise(1769480, 71);
    sim_test::PlaceTemplate(image, 0x100, "ZERFIN", "DVD-RW ZR-2000", "ZR30");
    PutWord(image, 1769472, WordSum(image.data(), kMainLength));
    const std::string tag(sim::drive_constants::kDefaultImageModeTag);
    std::copy(tag.begin(), tag.end(), image.begin() + 1769474);
    image[1769478] = '1';
    image[1769479] = '5';
    return image;
}

void SendMainBlocks(DriveBench& bench, const std::vector<std::uint8_t>& image, std::size_t imageOffsetOf30000) {
    for (std::uint32_t j = 3; j <= 29; ++j) {
        // Each block of 65536 bytes gets two 32768-byte chunks, each with its own word sum,
        // followed by a sub-0x12 program marked last.
        for (std::uint32_t k = 0; k < kBlock / 32768; ++k) {
            const std::uint32_t address = j * kBlock + k * 32768;
            // imageOffsetOf30000 says where flash address 0x30000 lies within the image; every
            // test here passes 0.
            const auto from = image.begin() + static_cast<std::ptrdiff_t>(imageOffsetOf30000 + address - 0x30000);
            const std::vector<std::uint8_t> chunk(from, from + 32768);
            ASSERT_TRUE(Write(bench, 0x11, address, chunk, false, WordSum(chunk.data(), chunk.size())).good()) << address;
        }
        ASSERT_TRUE(Program(bench, 0x12, j * kBlock, kBlock, false, true).good()) << j;
    }
}

TEST(ImageTagDownload, MainPartIsProgrammedAndTheEndChecksumConfirmed) {
    DriveBench bench(Drive());
    const auto image = ImageTagMainPart();
    // The tag is read from the image's own bytes rather than from the constants.
    const std::string_view tag(reinterpret_cast<const char*>(&image[1769474]), 4);
    ASSERT_TRUE(ModeCommand(bench, 1, tag).good());
    ASSERT_TRUE(bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96).good());
    // The opening image checksum is sent before any erase and carries the image word at offset 14.
    ASSERT_TRUE(ImageChecksum(bench, 1, WordAt(image, 14)).good());
    // This protocol erases with sub-command 0x14, where the fixed-tag path uses 0x04.
    for (std::uint8_t b = 3; b <= 29; ++b) ASSERT_TRUE(Erase(bench, 0x14, b).good());
    SendMainBlocks(bench, image, 0);
    ASSERT_TRUE(ImageChecksum(bench, 0, WordAt(image, 1769472)).good());
    ASSERT_TRUE(ModeCommand(bench, 0, tag).good());

    const auto flash = bench.drive.Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kMainLength, flash.begin() + 0x30000));
    EXPECT_EQ(bench.drive.Identity().Revision(), "ZR30");
}

TEST(ImageTagDownload, RefusesWrongChunkChecksumWrongTagAndWrongEndChecksum) {
    DriveBench bench(Drive());
    const auto image = ImageTagMainPart();
    EXPECT_TRUE(ModeCommand(bench, 1, "NOPE").check());
    ASSERT_TRUE(ModeCommand(bench, 1, sim::drive_constants::kDefaultImageModeTag).good());
    const std::vector<std::uint8_t> chunk(image.begin(), image.begin() + 32768);
    // A chunk sum one too high is refused with 0x26 at the chunk itself.
    EXPECT_EQ(Write(bench, 0x11, 0x30000, chunk, false, static_cast<std::uint16_t>(WordSum(chunk.data(), 32768) + 1)).asc(), 0x26);
    for (std::uint8_t b = 3; b <= 29; ++b) ASSERT_TRUE(Erase(bench, 0x14, b).good());
    SendMainBlocks(bench, image, 0);
    EXPECT_EQ(ImageChecksum(bench, 0, static_cast<std::uint16_t>(WordAt(image, 1769472) + 1)).asc(), 0x26);
}

TEST(ImageTagDownload, KeepModeLeavesTheOldIdentityUntilThePowerCycle) {
    DriveBench bench(Drive());
    const auto image = ImageTagMainPart();
    ASSERT_TRUE(ModeCommand(bench, 1, sim::drive_constants::kDefaultImageModeTag).good());
    // This run erases with 0x04, sends no image checksum and never leaves the mode. The blocks are
    // still programmed, yet the drive keeps reporting the configured "ZR15" until PowerCycle shows
    // "ZR30".
    for (std::uint8_t b = 3; b <= 29; ++b) ASSERT_TRUE(Erase(bench, 0x04, b).good());
    SendMainBlocks(bench, image, 0);
    EXPECT_EQ(bench.drive.Identity().Revision(), "ZR15");
    bench.drive.PowerCycle();
    EXPECT_EQ(bench.drive.Identity().Revision(), "ZR30");
}

}  // namespace
