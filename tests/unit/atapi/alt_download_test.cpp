// The vendor download protocols against the simulated drive: each writes a well-formed image of
// its family into the flash, and each refuses what it must refuse before harm is done.
#include <string>
#include <vector>

#include "atapi/alternative_downloads.h"
#include "atapi/parser.h"
#include "tests/unit/atapi/transfer_fixture.h"

namespace transfer_test {
namespace {

// The chunk size passed to the fixed-tag and image-tag downloads.
constexpr std::int32_t kTagChunk = 32768;

// Copies the bytes from `from` up to `from + length`; the range must lie inside the image.
Image Slice(const Image& image, std::size_t from, std::size_t length) {
    return Image(image.begin() + static_cast<std::ptrdiff_t>(from),
                 image.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// Counts the sent commands whose first two CDB bytes match, which tells the vendor command's
// sub-commands apart.
int Count(const std::vector<atapi::testing::SentCommand>& sent, std::uint8_t opcode, std::uint8_t second) {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const auto& s) {
        return s.cdb[0] == opcode && s.cdb[1] == second;
    }));
}

// One chunk fails once during the first pass, and the download must recover, leave the whole image
// in flash and count as a single download.
TEST_F(TransferTest, CheckedDownloadWritesTheImageAndRetriesAPass) {
    sim::DriveConfig config = TransferDrive();
    config.faults.failCommands = {{{0xF2, 0x03}, 5, 5}};  // the fifth chunk fails once
    atapi::AtapiDevice& device = Open(config);
    // A 128 KiB image carrying the revision "ZR16".
    const Image image = Firmware(128 * 1024, "ZR16");

    ASSERT_TRUE(atapi::AlternativeDownloads(device).CheckedDownload({image.data(), 128 * 1024}));
    const auto sent = TakeSent();
    // The opening command is sent only once, so the retry repeats only the pass of chunks.
    EXPECT_EQ(Count(sent, 0xF2, 0x01), 1);
    // The failed pass sent 5 chunks before it stopped, and the complete pass sent 32 for the 128
    // KiB image.
    EXPECT_EQ(Count(sent, 0xF2, 0x03), 5 + 32) << "the failed pass stopped at its fifth chunk";
    EXPECT_EQ(Flash(0, 128 * 1024), image);
    // The drive records one download even though a pass was retried.
    EXPECT_EQ(Drive().Record().downloads, 1u);
}

// With a revision of "0R15" the opening command F2 01 is never sent, yet the image is still
// written.
TEST_F(TransferTest, CheckedDownloadSkipsTheOpeningForRevisionsBeginningWithZero) {
    sim::DriveConfig config = TransferDrive();
    config.revision = "0R15";
    atapi::AtapiDevice& device = Open(config);
    const Image image = Firmware(128 * 1024, "ZR16");
    ASSERT_TRUE(atapi::AlternativeDownloads(device).CheckedDownload({image.data(), 128 * 1024}));
    EXPECT_EQ(Count(TakeSent(), 0xF2, 0x01), 0);
    EXPECT_EQ(Flash(0, 128 * 1024), image);
}

// An image of 8 tagged chunks: the last CDB carries index 7 in byte 5 and the count 8 in byte 11,
// and the flash holds the 8 * 16384 data bytes that follow the first 36 bytes of the image.
TEST_F(TransferTest, TaggedDownloadSendsTheDataBehindTheHeader) {
    atapi::AtapiDevice& device = Open();
    const Image image = TaggedImage(8);
    ASSERT_TRUE(atapi::AlternativeDownloads(device).TaggedDownload({image.data(), image.size()}));
    const auto chunks = SentWith(0xFA);
    ASSERT_EQ(chunks.size(), 8u);
    EXPECT_EQ(chunks.back().cdb[5], 7);
    EXPECT_EQ(chunks.back().cdb[11], 8);
    EXPECT_EQ(Flash(0, 8 * 16384), Slice(image, 36, 8 * 16384));
}

// Each bad image must be refused with no command sent at all, and the flash stays erased.
TEST_F(TransferTest, TaggedImagesThatCannotGoAreRefusedBeforeAnyCommand) {
    atapi::AtapiDevice& device = Open();
    Image wrongAdditive = TaggedImage(2);
    // One bit is flipped in the fourth-last byte, and in the next image in the last byte; the
    // variable names give the sum each one breaks.
    wrongAdditive[wrongAdditive.size() - 4] ^= 1;
    Image wrongRotating = TaggedImage(2);
    wrongRotating[wrongRotating.size() - 1] ^= 1;
    // 256 chunks of data behind a 40-byte start; only the chunk count can reject it.
    Image tooManyChunks(40 + 256 * 16384, 0);  // its sums are zero, and right
    // A 39-byte image is refused as well.
    Image tooShort(39, 0);
    for (const Image* image : {&wrongAdditive, &wrongRotating, &tooManyChunks, &tooShort}) {
        EXPECT_FALSE(atapi::AlternativeDownloads(device).TaggedDownload({image->data(), image->size()}));
        // TakeSent also empties the record, so each image is checked on its own.
        EXPECT_TRUE(TakeSent().empty());
    }
    // 0xFF is the erased state of the simulated flash.
    EXPECT_EQ(Flash(0, 16), Image(16, 0xFF));
}

// Downloading the main part must open the drive once more, after at least 5 s of simulated time,
// and write the main area from the image's first bytes.
TEST_F(TransferTest, FixedTagMainPartReopensTheDriveAndProgramsTheMainArea) {
    atapi::AtapiDevice& device = Open();
    const Image image = FixedTagMainPart();
    const int opensBefore = storage_.opens;
    const double startedAt = machine_.clock().Seconds();

    // kMainPartSize bytes are passed with boot set to true; the main part alone holds no boot
    // area.
    ASSERT_TRUE(atapi::AlternativeDownloads(device).FixedTagDownload({image.data(), kMainPartSize}, true, kTagChunk));
    EXPECT_EQ(storage_.opens, opensBefore + 1);
    EXPECT_GE(machine_.clock().Seconds() - startedAt, 5.0) << "the pause before the drive is opened again";
    EXPECT_EQ(Flash(kMainAddress, kMainLength), Slice(image, 0, kMainLength));
    // The two drive memory bytes this test reads must be 0 after the main part is written.
    EXPECT_EQ(Drive().Memory(0x20000 + 192, 1)[0], 0);
    EXPECT_EQ(Drive().Memory(0x20000 + 704, 1)[0], 0);
    EXPECT_EQ(Drive().Record().downloads, 1u);
}

TEST_F(TransferTest, FixedTagFullImageWritesTheBootPartOnlyWhenAsked) {
    // Each pass gets its own rig and drive, so the flash starts erased and the count of opens
    // starts fresh.
    for (const bool boot : {true, false}) {
        SCOPED_TRACE(boot ? "with boot" : "without boot");
        testing_support::SimulatedDriveRig rig;
        ASSERT_TRUE(rig.machine.AddDrive('E', TransferDrive()));
        std::vector<atapi::testing::SentCommand> sent;
        // The wrapper passes commands on to the machine's storage, records them in `sent` and
        // counts each time the drive is opened.
        atapi::testing::AnalysedStorage storage(rig.machine.Storage(), sent);
        atapi::AtapiDevice device(rig.Environment({.storage = &storage}));
        ASSERT_TRUE(device.SelectDrive(0));
        const int opensBefore = storage.opens;
        const Image image = FixedTagFullImage();

        ASSERT_TRUE(atapi::AlternativeDownloads(device).FixedTagDownload({image.data(), kFixedTagFullSize}, boot, kTagChunk));
        // The reopen happens whether or not the boot part is written.
        EXPECT_EQ(storage.opens, opensBefore + 1) << "the drive is reopened before the main part either way";
        const Image flash = rig.machine.Drive('E')->Flash();
        EXPECT_EQ(Slice(flash, kMainAddress, kMainLength), Slice(image, kMainAddress, kMainLength));
        // The first 32 KiB of flash hold the boot part only when boot was asked for, and stay
        // erased otherwise.
        EXPECT_EQ(Slice(flash, 0, 32768), boot ? Slice(image, 0, 32768) : Image(32768, 0xFF));
    }
}

TEST_F(TransferTest, ImageTagImagesOfEachShape) {
    struct Case {
        const char* name;
        Image image;
        bool boot;
        bool keep;
        bool writesBoot;
        bool writesMain;
        std::uint32_t downloads;  // leaving the mode reboots the drive
    };
    // The combined image is the boot part followed by a main part for revision "15".
    Image combined = ImageTagBootPart();
    const Image main = ImageTagMainPart("15");
    combined.insert(combined.end(), main.begin(), main.end());
    // Only the rows that write the main part and leave the mode count a download; the boot part
    // alone and keep mode count none.
    const Case cases[] = {
        {"boot part only", ImageTagBootPart(), true, false, true, false, 0},
        {"main part only", main, true, false, false, true, 1},
        {"combined with boot", combined, true, false, true, true, 1},
        {"combined without boot", combined, false, false, false, true, 1},
        {"combined in keep mode", combined, true, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::SimulatedDriveRig rig;
        ASSERT_TRUE(rig.machine.AddDrive('E', TransferDrive()));
        atapi::AtapiDevice device(rig.Environment());
        ASSERT_TRUE(device.SelectDrive(0));

        ASSERT_TRUE(atapi::AlternativeDownloads(device).ImageTagDownload({c.image.data(), c.image.size()}, c.keep, c.boot,
                                            kTagChunk));
        const Image flash = rig.machine.Drive('E')->Flash();
        EXPECT_EQ(Slice(flash, 0, 32768), c.writesBoot ? Slice(c.image, 0, 32768) : Image(32768, 0xFF));
        // The expected main area comes from `main` itself, so in the combined rows the boot part
        // in front must be skipped.
        EXPECT_EQ(Slice(flash, kMainAddress, kMainLength), c.writesMain ? Slice(main, 0, kMainLength) : Image(kMainLength, 0xFF));
        EXPECT_EQ(rig.machine.Drive('E')->Record().downloads, c.downloads);
    }
}

// A main part built for revision "16" does not fit the drive's "ZR15", so no 0xCB command is sent
// and the main area stays erased.
TEST_F(TransferTest, ImageTagMainPartForAnotherRevisionIsRefused) {
    atapi::AtapiDevice& device = Open();  // revision "ZR15"
    const Image image = ImageTagMainPart("16");
    EXPECT_FALSE(atapi::AlternativeDownloads(device).ImageTagDownload({image.data(), kMainPartSize}, false, true, kTagChunk));
    EXPECT_TRUE(SentWith(0xCB).empty());
    EXPECT_EQ(Flash(kMainAddress, 16), Image(16, 0xFF));
}

// Runs the model-tag download through Parser::RunModelTagDownload, with the image and device
// passed in its settings.
class ModelTagTest : public TransferTest {
protected:
    bool Download(atapi::AtapiDevice& device, Image& image) {
        // The image length is narrowed to int32_t for the parser's settings.
        atapi::Parser parser({.device = &device, .image = image.data(), .imageLength = static_cast<std::int32_t>(image.size())},
                             {.clock = machine_.clock()});
        return parser.RunModelTagDownload();
    }
};

// 3 * 16384 + 1 bytes make 4 chunks marked 0x00, 0xFF, 0xFF and 0x10. The last chunk carries the
// one leftover byte first, then 16383 zero bytes.
TEST_F(ModelTagTest, ChunksAreMarkedFirstMiddleAndLastAndTheTailIsZero) {
    atapi::AtapiDevice& device = Open();
    Image image = ModelTagImage(3 * 16384 + 1);
    ASSERT_TRUE(Download(device, image));

    const auto chunks = SentWith(0xFA);
    ASSERT_EQ(chunks.size(), 4u);
    const std::uint8_t marks[] = {0x00, 0xFF, 0xFF, 0x10};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(chunks[k].cdb[5], marks[k]) << "chunk " << k;
    EXPECT_EQ(chunks[3].dataOut[0], image.back());
    EXPECT_EQ(Image(chunks[3].dataOut.begin() + 1, chunks[3].dataOut.end()), Image(16383, 0));
    EXPECT_EQ(Flash(0, image.size()), image);
}

// One 5000-byte chunk is both first and last, and it takes the last mark 0x10 and not 0x00.
TEST_F(ModelTagTest, ASingleChunkIsMarkedAsTheLast) {
    atapi::AtapiDevice& device = Open();
    Image image = ModelTagImage(5000);
    ASSERT_TRUE(Download(device, image));
    const auto chunks = SentWith(0xFA);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].cdb[5], 0x10);
    EXPECT_EQ(Flash(0, image.size()), image);
}

// Writing 19 into the third-last byte breaks the printable tag, and a 15-byte image is refused as
// well; neither sends a command.
TEST_F(ModelTagTest, AnImageWithoutItsPrintableTagIsNotSent) {
    atapi::AtapiDevice& device = Open();
    Image image = ModelTagImage(20000);
    image[image.size() - 3] = 19;
    EXPECT_FALSE(Download(device, image));
    Image tiny(15, 'A');
    EXPECT_FALSE(Download(device, tiny));
    EXPECT_TRUE(TakeSent().empty());
}

}  // namespace
}  // namespace transfer_test
