// The vendor downloads that carry a whole image: F2 (checked), FD F1 + FA (tagged) and F0 + FA
// (model tag). Each succeeds with a well-formed image and refuses a bad sum, tag or order.

#include <gtest/gtest.h>

#include "sim/drive_constants.h"
#include "tests/support/drive_bench.h"

namespace {

using sim_test::Cdb;
using sim_test::DriveBench;
using sim_test::Exchange;
using sim_test::MakeCdb;
using sim_test::Noise;

// Exercises three vendor download protocols that each carry a whole image to a simulated drive,
// building every CDB and payload by hand and checking the flash contents, the reported revision
// and the download counter. Each protocol must be opened first: F2 01 (skipped when the revision
// starts with '0'), FD F1 with the unlock tag, or F0 with the model tag. Chunks then follow in
// order with their sums: a trailing 16-bit byte sum per F2 chunk, an additive and rotating pair
// over the whole image in every FA chunk, or a 32-bit group sum. Drive() zeroes latency and reboot
// time and can set the revision, "ZR15" by default.
sim::DriveConfig Drive(const std::string& revision = "ZR15") {
    sim::DriveConfig config;
    config.latencySeconds = 0;
    config.rebootSeconds = 0;
    config.revision = revision;
    return config;
}

// --- F2: checked download -------------------------------------------------------------------

Exchange CheckedChunk(DriveBench& bench, std::uint32_t offset, std::vector<std::uint8_t> data, int sumError = 0) {
    // The sum is every data byte added modulo 65536, and sumError shifts it so a test can send a
    // wrong sum. For example, bytes 0xFF and 0x02 give 0x0101.
    std::uint16_t sum = 0;
    for (std::uint8_t b : data) sum = static_cast<std::uint16_t>(sum + b);
    sum = static_cast<std::uint16_t>(sum + sumError);
    // The length is taken before the two sum bytes are appended; the CDB's transfer length at byte
    // 8 is length + 2 so that it covers the sum too.
    const auto length = static_cast<std::uint32_t>(data.size());
    // The sum goes after the data, low byte first: 0x0101 is appended as 0x01, 0x01.
    data.push_back(static_cast<std::uint8_t>(sum));
    data.push_back(static_cast<std::uint8_t>(sum >> 8));
    Cdb cdb = MakeCdb({0xF2, 0x03});
    sim_test::Put32(cdb, 2, offset);
    sim_test::Put16(cdb, 8, length + 2);
    return bench.Out(cdb, data);
}

// Closes the checked download with the total image size at byte 6 and byte 11 set to 1, with no
// data phase; the drive compares that size with what it received.
Exchange CheckedFinish(DriveBench& bench, std::uint32_t size) {
    Cdb cdb = MakeCdb({0xF2, 0x04});
    sim_test::Put32(cdb, 6, size);
    cdb[11] = 1;
    return bench.None(cdb);
}

TEST(CheckedDownload, WellFormedImageIsProgrammedAndBooted) {
    DriveBench bench(Drive());
    // 131072 bytes is exactly 32 chunks of 4096. The template at 0x4000 carries revision "ZC53",
    // which differs from the configured "ZR15", so the revision check proves the drive booted the
    // new image.
    auto image = Noise(131072, 31);
    sim_test::PlaceTemplate(image, 0x4000, "ZERFIN", "CDRW ZC-52", "ZC53");
    ASSERT_TRUE(bench.None(MakeCdb({0xF2, 0x01})).good());
    for (std::uint32_t j = 0; j < 32; ++j)
        ASSERT_TRUE(CheckedChunk(bench, j * 4096, {image.begin() + j * 4096, image.begin() + (j + 1) * 4096}).good()) << j;
    ASSERT_TRUE(CheckedFinish(bench, 131072).good());
    const auto flash = bench.drive.Flash();
    // Flash is compared from its first byte, because chunk offsets start at 0.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    EXPECT_EQ(bench.drive.Identity().Revision(), "ZC53");
    EXPECT_EQ(bench.drive.Record().downloads, 1u);
}

TEST(CheckedDownload, RefusesBadSumMissingBeginAndMissingData) {
    DriveBench bench(Drive());
    // Before F2 01 begins the download, even a chunk with a correct sum is refused with 0x2C.
    EXPECT_EQ(CheckedChunk(bench, 0, Noise(4096, 32)).asc(), 0x2C) << "not begun";
    ASSERT_TRUE(bench.None(MakeCdb({0xF2, 0x01})).good());
    // A sum one too high is refused with 0x26, and the following correct chunk at offset 0 is
    // still accepted, so a refused chunk does not advance the download.
    EXPECT_EQ(CheckedChunk(bench, 0, Noise(4096, 32), 1).asc(), 0x26) << "byte sum";
    ASSERT_TRUE(CheckedChunk(bench, 0, Noise(4096, 32)).good());
    // Only 4096 of the announced 8192 bytes arrived, so the finish fails and the download counter
    // stays at 0.
    EXPECT_EQ(CheckedFinish(bench, 8192).asc(), 0x2C) << "second chunk missing";
    EXPECT_EQ(bench.drive.Record().downloads, 0u);
}

TEST(CheckedDownload, RevisionBeginningWithZeroNeedsNoBegin) {
    // Revision "0Z15" starts with '0', and under that revision the chunk is accepted without F2
    // 01.
    DriveBench bench(Drive("0Z15"));
    ASSERT_TRUE(CheckedChunk(bench, 0, Noise(4096, 33)).good());
    EXPECT_TRUE(CheckedFinish(bench, 4096).good());
}

// --- FD F1 + FA: tagged download ----------------------------------------------------------

struct Sums {
    // Plain byte sum modulo 65536.
    std::uint16_t additive = 0;
    // The same bytes added after rotating the running value right by one bit.
    std::uint16_t rotating = 0;
};

// Sums are taken over the whole image, not per chunk. For bytes 0x01, 0x01: additive is 0x0002,
// and rotating goes 0x0001, then rotates to 0x8000, then adds 1 to give 0x8001.
Sums SumsOf(const std::uint8_t* data, std::size_t length) {
    Sums sums;
    for (std::size_t i = 0; i < length; ++i) {
        sums.additive = static_cast<std::uint16_t>(sums.additive + data[i]);
        sums.rotating = static_cast<std::uint16_t>((sums.rotating >> 1) | (sums.rotating << 15));
        sums.rotating = static_cast<std::uint16_t>(sums.rotating + data[i]);
    }
    return sums;
}

Exchange Unlock(DriveBench& bench, std::string_view tag) {
    Cdb cdb = MakeCdb({0xFD, 0xF1});
    // Only the first four characters of the tag are sent, in bytes 2..5, so the tag must be at
    // least four characters long.
    for (int i = 0; i < 4; ++i) cdb[2 + i] = static_cast<std::uint8_t>(tag[i]);
    return bench.None(cdb);
}

// Every chunk carries the same whole-image sums twice, at bytes 1/3 and 7/9. Its index goes at
// byte 5 and the chunk count at byte 11.
Exchange TaggedChunk(DriveBench& bench, Sums sums, std::uint8_t index, std::uint8_t count, std::vector<std::uint8_t> data) {
    Cdb cdb = MakeCdb({0xFA});
    sim_test::Put16(cdb, 1, sums.additive);
    sim_test::Put16(cdb, 3, sums.rotating);
    cdb[5] = index;
    cdb[6] = 1;
    sim_test::Put16(cdb, 7, sums.additive);
    sim_test::Put16(cdb, 9, sums.rotating);
    cdb[11] = count;
    return bench.Out(cdb, std::move(data));
}

TEST(TaggedDownload, WellFormedImageIsProgrammed) {
    DriveBench bench(Drive());
    // Three 16384-byte chunks; the sums are computed once over all 49152 bytes.
    const auto data = Noise(3 * 16384, 41);
    const Sums sums = SumsOf(data.data(), data.size());
    ASSERT_TRUE(Unlock(bench, sim::drive_constants::kTaggedUnlockTag).good());
    for (std::uint8_t k = 0; k < 3; ++k)
        ASSERT_TRUE(TaggedChunk(bench, sums, k, 3, {data.begin() + k * 16384, data.begin() + (k + 1) * 16384}).good());
    // No closing command is sent: after the chunk with index count-1 the flash holds the image and
    // the counter is 1.
    const auto flash = bench.drive.Flash();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin()));
    EXPECT_EQ(bench.drive.Record().downloads, 1u);
}

TEST(TaggedDownload, RefusesWrongTagWrongSumsAndChunksOutOfOrder) {
    const auto data = Noise(2 * 16384, 42);
    const Sums sums = SumsOf(data.data(), data.size());
    const std::vector<std::uint8_t> first(data.begin(), data.begin() + 16384), second(data.begin() + 16384, data.end());
    {
        DriveBench bench(Drive());
        // With a wrong tag the unlock fails and the drive stays locked, so the next chunk gets
        // 0x2C.
        EXPECT_TRUE(Unlock(bench, "XXXX").check());
        EXPECT_EQ(TaggedChunk(bench, sums, 0, 2, first).asc(), 0x2C) << "not unlocked";
    }
    {
        DriveBench bench(Drive());
        ASSERT_TRUE(Unlock(bench, sim::drive_constants::kTaggedUnlockTag).good());
        // With the additive sum off by one, the first chunk is still accepted; only the last chunk
        // (index 1 of 2) is refused with 0x26 and nothing is programmed.
        const Sums wrong{static_cast<std::uint16_t>(sums.additive + 1), sums.rotating};
        ASSERT_TRUE(TaggedChunk(bench, wrong, 0, 2, first).good());
        EXPECT_EQ(TaggedChunk(bench, wrong, 1, 2, second).asc(), 0x26);
        EXPECT_EQ(bench.drive.Record().downloads, 0u);
    }
    {
        DriveBench bench(Drive());
        ASSERT_TRUE(Unlock(bench, sim::drive_constants::kTaggedUnlockTag).good());
        // Starting at index 1 without index 0 is refused as out of order.
        EXPECT_EQ(TaggedChunk(bench, sums, 1, 2, second).asc(), 0x2C);
    }
}

// --- F0 + FA: model-tag download ----------------------------------------------------------

Exchange OpenModelTag(DriveBench& bench, std::string_view tag) {
    Cdb cdb = MakeCdb({0xF0, 0x00});
    // Exactly nine tag characters go into bytes 2..10, and byte 11 is 0xAA; the reply is a 32-byte
    // data-in transfer.
    for (int i = 0; i < 9; ++i) cdb[2 + i] = static_cast<std::uint8_t>(tag[i]);
    cdb[11] = 0xAA;
    return bench.In(cdb, 32);
}

std::uint32_t GroupSum(const std::vector<std::uint8_t>& image) {
    // The image is read as big-endian 32-bit groups summed modulo 2^32. Bytes past the last full
    // group are ignored, so the 49153-byte test image adds 12288 groups and leaves out its final
    // byte.
    std::uint32_t sum = 0;
    for (std::size_t g = 0; g + 4 <= image.size(); g += 4)
        sum += (std::uint32_t{image[g]} << 24) | (std::uint32_t{image[g + 1]} << 16) | (std::uint32_t{image[g + 2]} << 8) | image[g + 3];
    return sum;
}

// Sends the image in 16384-byte chunks; the last one carries whatever the payload buffer held.
Exchange SendModelTagImage(DriveBench& bench, const std::vector<std::uint8_t>& image, std::uint32_t sum) {
    // The count rounds up: 49153 bytes give 4 chunks, the last holding one image byte.
    const std::size_t count = (image.size() + 16383) / 16384;
    // The buffer is reused and always sent whole, so every chunk is 16384 bytes and the drive
    // itself must find where the image ends.
    std::vector<std::uint8_t> payload(16384, 0);
    Exchange last;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t length = std::min<std::size_t>(16384, image.size() - k * 16384);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(k * 16384), length, payload.begin());
        Cdb cdb = MakeCdb({0xFA});
        sim_test::Put32(cdb, 1, sum);
        // The position byte is 0x00 for the first chunk, 0x10 for the last and 0xFF for the ones
        // in between. A single-chunk image takes the first branch, so it never sends 0x10.
        cdb[5] = k == 0 ? 0x00 : (k + 1 == count ? 0x10 : 0xFF);
        cdb[6] = 1;
        sim_test::Put32(cdb, 7, sum);
        cdb[11] = 0xAA;
        last = bench.Out(cdb, payload);
        // Stops at the first refused chunk so the caller sees that refusal rather than a later
        // reply.
        if (!last.good()) return last;
    }
    return last;
}

std::vector<std::uint8_t> ModelTagImage() {
    // 16384*3+1 bytes makes the last chunk a single image byte; the 16-character tag fills the
    // image's last 16 bytes.
    auto image = Noise(16384 * 3 + 1, 51);
    const std::string tag = "ZRF-MODEL-TAG-01";
    std::copy(tag.begin(), tag.end(), image.end() - 16);
    return image;
}

TEST(ModelTagDownload, WellFormedImageIsProgrammedUpToItsTag) {
    DriveBench bench(Drive());
    const auto image = ModelTagImage();
    ASSERT_TRUE(OpenModelTag(bench, sim::drive_constants::kModelTag).good());
    ASSERT_TRUE(SendModelTagImage(bench, image, GroupSum(image)).good());
    const auto flash = bench.drive.Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    // The byte right after the image reads 0xFF, so the stale padding sent after the tag was not
    // programmed.
    EXPECT_EQ(flash[image.size()], 0xFF);
    EXPECT_EQ(bench.drive.Record().downloads, 1u);
}

TEST(ModelTagDownload, RefusesWrongSumAndDownloadNotOpened) {
    const auto image = ModelTagImage();
    {
        DriveBench bench(Drive());
        ASSERT_TRUE(OpenModelTag(bench, sim::drive_constants::kModelTag).good());
        // A group sum one too high makes some chunk fail with 0x26, and the send stops there
        // without programming.
        EXPECT_EQ(SendModelTagImage(bench, image, GroupSum(image) + 1).asc(), 0x26);
        EXPECT_EQ(bench.drive.Record().downloads, 0u);
    }
    {
        DriveBench bench(Drive());
        // "WRONGTAG!" is exactly nine characters, as the helper reads.
        EXPECT_TRUE(OpenModelTag(bench, "WRONGTAG!").check());
        EXPECT_EQ(SendModelTagImage(bench, image, GroupSum(image)).asc(), 0x2C);
    }
}

TEST(DownloadFamilies, FamilyTheFirmwareDoesNotSpeakIsAnUnknownCommand) {
    sim::DriveConfig config = Drive();
    // Only the write-buffer family is enabled, so the F2, FD and CC openers below are all unknown
    // opcodes (0x20).
    config.families = sim::kFamilyWriteBuffer;
    DriveBench bench(config);
    EXPECT_EQ(bench.None(MakeCdb({0xF2, 0x01})).asc(), 0x20);
    EXPECT_EQ(Unlock(bench, sim::drive_constants::kTaggedUnlockTag).asc(), 0x20);
    EXPECT_EQ(bench.None(MakeCdb({0xCC, 0x01, 0x01})).asc(), 0x20);
}

}  // namespace
