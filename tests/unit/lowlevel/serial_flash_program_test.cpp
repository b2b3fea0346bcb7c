// Erasing and programming the image through the controller's buffer, per chip family, and the
// ways an update ends without the firmware written.
#include <algorithm>

#include "serial_flash_fixture.h"

namespace lowlevel::testing {
namespace {

// An 8 KiB image in a 512 KiB chip is 32 blocks of 256 bytes, and kBlocks is the unit for most of
// the expected counts.
constexpr std::uint32_t kChipSize = 512 * 1024;
constexpr std::size_t kImageSize = 8 * 1024;
constexpr std::size_t kBlocks = kImageSize / 256;

class SerialFlashProgram : public SerialFlashFixture {
protected:
    // A chip holding an older firmware (all zero), identified, and the image set.
    sim::SpiFlash& Ready(const sim::SpiFlashConfig& config, std::size_t imageSize = kImageSize) {
        sim::SpiFlash& flashChip = Chip(config);
        std::fill(flashChip.Contents().begin(), flashChip.Contents().end(), 0x00);
        EXPECT_TRUE(flash.Identify());
        image = Image(imageSize);
        SetImage(image);
        bus.cycles.clear();
        return flashChip;
    }
    Bytes image;
};

// Every family must leave the image at address 0 and 0xFF after it, read each block back once, and
// report progress 33 times: 0, then once per block. The second value is 256*100/8192 = 3.
TEST_F(SerialFlashProgram, EachFamilyEndsWithTheImageInTheChip) {
    struct Case {
        const char* what;
        sim::SpiFamily family;
        std::uint8_t maker, device;
        std::uint8_t firstOpcode;  // programs the first byte of each block
        std::size_t firstCount;
        std::uint8_t nextOpcode;   // the other bytes (AAI)
        std::size_t nextCount;
        std::uint8_t readOpcode;
        std::uint64_t chipErases, sectorErases;
    };
    // Byte AAI sends one cycle per byte, 8192 here. The 040B row starts each block with one 0xAD
    // and sends 0xAF for the other 255 bytes. The ST row gets no chip erase but 512K/64K = 8
    // sector erases.
    const Case cases[] = {
        {"SST, byte AAI", sim::SpiFamily::SstAai, 0xBF, 0x44, 0xAF, kBlocks * 256, 0xAF, kBlocks * 256, 0x0B, 1, 0},
        {"SST 040B: 0xAD first, then 0xAF", sim::SpiFamily::SstAai, 0xBF, 0x8D, 0xAD, kBlocks, 0xAF, kBlocks * 255, 0x0B, 1, 0},
        {"SST 080B: 0xAD throughout", sim::SpiFamily::SstAai, 0xBF, 0x8E, 0xAD, kBlocks * 256, 0xAD, kBlocks * 256, 0x0B, 1, 0},
        {"Winbond", sim::SpiFamily::Winbond, 0xEF, 0x14, 0x02, kBlocks, 0x02, kBlocks, 0x03, 1, 0},
        {"PMC", sim::SpiFamily::Pmc, 0x9D, 0x7E, 0x02, kBlocks, 0x02, kBlocks, 0x03, 1, 0},
        {"Macronix, chip erase longer than a status wait", sim::SpiFamily::Macronix, 0xC2, 0x13, 0x02, kBlocks, 0x02, kBlocks,
         0x03, 1, 0},
        {"Spansion", sim::SpiFamily::Spansion, 0x01, 0x14, 0x02, kBlocks, 0x02, kBlocks, 0x03, 1, 0},
        {"ST signature 0x12: erased sector by sector", sim::SpiFamily::St, 0x20, 0x12, 0x02, kBlocks, 0x02, kBlocks, 0x03, 0,
         kChipSize / 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.Reset(false);
        progress.clear();
        sim::SpiFlash& flashChip = Ready(sim::SpiFlashModel(c.family, c.maker, c.device, kChipSize));
        ASSERT_TRUE(flash.Program()) << SerialResultText(static_cast<std::int32_t>(flash.ResultCode()));
        EXPECT_EQ(flash.ResultCode(), SerialResult::Success);
        EXPECT_EQ(FlashBytes(0, kImageSize), image);
        const auto& contents = flashChip.Contents();
        EXPECT_TRUE(std::all_of(contents.begin() + kImageSize, contents.end(), [](std::uint8_t b) { return b == 0xFF; }))
            << "the rest of the chip is erased";
        EXPECT_EQ(bus.Count(c.firstOpcode), c.firstCount);
        EXPECT_EQ(bus.Count(c.nextOpcode), c.nextCount);
        EXPECT_EQ(bus.Count(c.readOpcode), kBlocks);
        EXPECT_EQ(flashChip.Count().chipErases, c.chipErases);
        EXPECT_EQ(flashChip.Count().erases, c.sectorErases);
        ASSERT_EQ(progress.size(), kBlocks + 1);
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress[1], 256 * 100 / static_cast<int>(kImageSize));
        EXPECT_EQ(progress.back(), 100);
    }
}

TEST_F(SerialFlashProgram, PageProgramCommandCarriesAddressAndBlock) {
    Ready(sim::SpiFlashModel(sim::SpiFamily::Winbond, 0xEF, 0x14, kChipSize));
    ASSERT_TRUE(flash.Program());
    const auto second = std::find_if(bus.cycles.begin(), bus.cycles.end(), [](const Bytes& cycle) {
        // The second block's page program is the 260-byte cycle whose middle address byte is 0x01.
        return cycle[0] == 0x02 && cycle.size() == 260 && cycle[2] == 0x01;
    });
    ASSERT_NE(second, bus.cycles.end());
    // That cycle is the opcode, the address 0x000100 in three bytes, then image bytes 256 to 511.
    EXPECT_EQ(Bytes(second->begin(), second->begin() + 4), (Bytes{0x02, 0x00, 0x01, 0x00}));
    EXPECT_EQ(Bytes(second->begin() + 4, second->end()), Bytes(image.begin() + 256, image.begin() + 512));
}

// The 2 MiB word-AAI part is erased by 0xD8 blocks, 2M/64K = 32 of them, with no chip erase. It
// programs two bytes per cycle, 128 cycles per block and 4096 in all.
TEST_F(SerialFlashProgram, TwoMebibyteSstPartsProgramWordsAndEraseByBlocks) {
    constexpr std::uint32_t k2M = 2 * 1024 * 1024;
    sim::SpiFlash& flashChip = Ready(sim::SpiFlashModel(sim::SpiFamily::SstWordAai, 0xBF, 0x41, k2M));
    EXPECT_EQ(state.chipRow.size, k2M);
    ASSERT_TRUE(flash.Program()) << SerialResultText(static_cast<std::int32_t>(flash.ResultCode()));
    EXPECT_EQ(FlashBytes(0, kImageSize), image);
    EXPECT_EQ(FlashBytes(kImageSize, k2M - kImageSize), Bytes(k2M - kImageSize, 0xFF));
    EXPECT_EQ(flashChip.Count().chipErases, 0u);
    EXPECT_EQ(bus.Count(0xD8), k2M / 0x10000);
    EXPECT_EQ(bus.Count(0xAD), kBlocks * 128);
    const auto first = std::find_if(bus.cycles.begin(), bus.cycles.end(), [](const Bytes& c) { return c[0] == 0xAD; });
    ASSERT_NE(first, bus.cycles.end());
    // Only the first AAI cycle carries the address 0 with its two data bytes, and the next cycle
    // carries just the following two bytes.
    EXPECT_EQ(*first, (Bytes{0xAD, 0, 0, 0, image[0], image[1]}));
    EXPECT_EQ(*(first + 1), (Bytes{0xAD, image[2], image[3]}));
}

TEST_F(SerialFlashProgram, AtmelChipsAreRefusedBeforeAnythingIsErased) {
    // Atmel is refused for both a serial row and a parallel row: Program returns ChipNotErasable
    // before any bus cycle, progress report, program or erase.
    for (const std::uint8_t device : {0x63, 0x13}) {  // a serial row, and a parallel row
        SCOPED_TRACE(int{device});
        state.Reset(false);
        progress.clear();
        sim::SpiFlash& flashChip = Ready(sim::SpiFlashModel(sim::SpiFamily::Atmel, 0x1F, device, kChipSize));
        EXPECT_EQ(state.chipType, SerialChipType::Atmel);
        EXPECT_FALSE(flash.Program());
        EXPECT_EQ(flash.ResultCode(), SerialResult::ChipNotErasable);
        EXPECT_TRUE(bus.cycles.empty());
        EXPECT_TRUE(progress.empty());
        EXPECT_EQ(flashChip.Count().programs + flashChip.Count().erases + flashChip.Count().chipErases, 0u);
    }
}

// With byte 522 stuck, blocks 0 and 1 are written whole and block 2 matches up to the stuck byte.
// Block 3 stays erased, so only three page programs are sent.
TEST_F(SerialFlashProgram, AReadBackDifferenceStopsAfterThatBlock) {
    sim::SpiFlash& flashChip = Ready(sim::SpiFlashModel(sim::SpiFamily::Spansion, 0x01, 0x14, kChipSize));
    flashChip.Faults().stuckAddress = 2 * 256 + 10;  // a byte of the third block keeps its erased value
    EXPECT_FALSE(flash.Program());
    EXPECT_EQ(flash.ResultCode(), SerialResult::ReadBackDiffers);
    EXPECT_EQ(flash.MismatchAddress(), 2u * 256 + 10);
    EXPECT_EQ(FlashBytes(0, 2 * 256), Bytes(image.begin(), image.begin() + 2 * 256));
    EXPECT_EQ(FlashBytes(2 * 256, 10), Bytes(image.begin() + 2 * 256, image.begin() + 2 * 256 + 10));
    EXPECT_EQ(FlashBytes(3 * 256, 256), Bytes(256, 0xFF)) << "no block after it is written";
    EXPECT_EQ(bus.Count(0x02), 3u);
    // The last progress is 512*100/8192 = 6, so the failing block reports no progress of its own.
    EXPECT_EQ(progress.back(), 2 * 256 * 100 / static_cast<int>(kImageSize));
}

// In each case Program carries on past the step that went wrong, and the first block's read-back
// reports the difference. The run must still finish within the chip-erase wait plus 10 s.
TEST_F(SerialFlashProgram, FailuresThatOnlyTheReadBackSees) {
    struct Case {
        const char* what;
        sim::SpiFlashConfig chip;
        bool eraseNeverFinishes;
    };
    sim::SpiFlashConfig protectedSpansion = sim::SpiFlashModel(sim::SpiFamily::Spansion, 0x01, 0x14, kChipSize);
    protectedSpansion.initialStatus = 0x1C;  // the type gets no status write before its erase
    const Case cases[] = {
        {"a chip whose erase never finishes", sim::SpiFlashModel(sim::SpiFamily::Winbond, 0xEF, 0x14, kChipSize), true},
        {"AAI by words only, on a row programmed by bytes", sim::SpiFlashModel(sim::SpiFamily::SstWordAai, 0xBF, 0x8E, kChipSize),
         false},
        {"block protection left on", protectedSpansion, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.Reset(false);
        sim::SpiFlash& flashChip = Ready(c.chip);
        flashChip.Faults().eraseNeverFinishes = c.eraseNeverFinishes;
        const double before = clock.Seconds();
        EXPECT_FALSE(flash.Program());
        EXPECT_EQ(flash.ResultCode(), SerialResult::ReadBackDiffers);
        EXPECT_LT(flash.MismatchAddress(), 256u) << "in the first block";
        EXPECT_LT(clock.Seconds() - before, kChipEraseWaitSeconds + 10.0) << "every wait is bounded";
    }
}

TEST_F(SerialFlashProgram, APartialLastBlockIsWrittenPaddedAndAnEmptyImageNotAtAll) {
    // A 612-byte image is three blocks: the last holds 100 image bytes, and the other 156 bytes of
    // that block read as 0xFF. Progress runs 0, 25600/612 = 41, 51200/612 = 83, then 100.
    Ready(sim::SpiFlashModel(sim::SpiFamily::Macronix, 0xC2, 0x13, kChipSize), 2 * 256 + 100);
    ASSERT_TRUE(flash.Program());
    EXPECT_EQ(FlashBytes(0, image.size()), image);
    EXPECT_EQ(FlashBytes(image.size(), 156), Bytes(156, 0xFF));
    EXPECT_EQ(progress, (std::vector<int>{0, 256 * 100 / 612, 512 * 100 / 612, 100}));

    progress.clear();
    // An empty image gives NoImage before any cycle, so the chip is not even erased.
    Ready(sim::SpiFlashModel(sim::SpiFamily::Macronix, 0xC2, 0x13, kChipSize), 0);
    EXPECT_FALSE(flash.Program());
    EXPECT_EQ(flash.ResultCode(), SerialResult::NoImage);
    EXPECT_TRUE(bus.cycles.empty()) << "not even erased";
    // Goes through the fixture's chip directly, since Ready's returned reference was not kept
    // here.
    EXPECT_EQ(chip->Count().chipErases + chip->Count().programs, 0u);
}

}  // namespace
}  // namespace lowlevel::testing
