// The kernel-driver flash sequence against the simulated driver: what reaches the chip, the
// controller and the CD-ROM devices, and each result code.

#include <algorithm>

#include "mtk_fixture.h"

namespace lowlevel::testing {
namespace {

class MtkSequence : public MtkFixture {
protected:
    // A drive at `position` with `chip` (holding `contents`), the driver initialised and the
    // position selected.
    MtkDriver& Ready(int position, sim::ParallelChipConfig chip, std::vector<std::uint8_t> contents = {}) {
        // The position is configured before the MtkDriver is built, so Initialize sees the drive.
        driver.SetPosition(position, Drive(chip), std::move(contents));
        mtk = std::make_unique<MtkDriver>(Environment());
        mtk->Initialize();
        mtk->SelectPosition(position);
        // Requests from Initialize and SelectPosition are dropped, so the CountOf checks in each
        // test count only the requests the flash sequence issues.
        driver.ClearRequests();
        return *mtk;
    }

    // Copies the first length bytes of the simulated flash at position; length must not exceed the
    // chip size.
    std::vector<std::uint8_t> Chip(int position, std::size_t length) const {
        const auto& flash = driver.At(position).flash;
        return {flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(length)};
    }

    // Owned here so the reference Ready returns stays valid for the test; each Ready call replaces
    // it, leaving earlier references dangling.
    std::unique_ptr<MtkDriver> mtk;
};

TEST_F(MtkSequence, WritesAnEraseAllChipAndBringsEverythingBack) {
    MtkDriver& flash = Ready(0, kEraseAllChip, std::vector<std::uint8_t>(4096, 0x00));
    // 65664 bytes make 513 pages of 128 bytes, which sets the expected request and progress counts
    // below.
    auto image = Image(64 * 1024 + 128);
    flash.SetFlashParameter(WriteParameter(image));
    flash.RunFlashSequence();

    EXPECT_EQ(flash.ResultCode(), 0);
    EXPECT_EQ(Chip(0, image.size()), image);
    EXPECT_EQ(driver.At(0).erases, 1);
    // The flag stays 0 because the first identification method finds this chip, unlike the
    // alternate-only case further down.
    EXPECT_EQ(driver.At(0).eraseFlag, 0u);
    EXPECT_EQ(flash.FlashRow(), 0);
    EXPECT_EQ(driver.CountOf(0x95002444u), static_cast<int>(image.size() / 128));  // non-blocking writes
    EXPECT_EQ(driver.CountOf(0x95002424u), 0);
    EXPECT_EQ(driver.CountOf(0x9500241Cu), static_cast<int>(image.size()));       // one read-back per byte
    EXPECT_EQ(driver.At(0).resets, 1);

    EXPECT_EQ(statuses, (std::vector<std::string>{"Stop CDROM ...", "DetectSiSChip ...", "RecordPCIData ...",
                                                  "SetSiSTimming ...", "UpdateMessage ...", "GetDMAMode ...",
                                                  "WriteCmd ...", "Updating ...", "RestorePCIData ...",
                                                  "ResetDevice ...", "SetDMAMode ..."}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // 513 pages give 514 reports: one per page plus the opening 0.
    EXPECT_EQ(progress.size(), image.size() / 128 + 1);

    // The CD-ROM devices were stopped before and started after, and the drive is found again.
    EXPECT_EQ(tree.Events(), (std::vector<std::string>{"stop IDE\\CDROM0", "stop IDE\\CDROM1", "start IDE\\CDROM0",
                                                       "start IDE\\CDROM1"}));
    // Only position 0 has a drive configured, so one drive is found after the devices restart.
    EXPECT_EQ(flash.PresentCount(), 1);
}

TEST_F(MtkSequence, WritesAPageWriteChipWithoutErasing) {
    // The chip starts at all zeros and no erase runs, yet the image must appear, so page-write
    // chips are written without erasing.
    MtkDriver& flash = Ready(3, kPageChip, std::vector<std::uint8_t>(256 * 1024, 0x00));
    auto image = Image(3 * 32768);
    flash.SetFlashParameter(WriteParameter(image));
    flash.RunFlashSequence();
    EXPECT_EQ(flash.ResultCode(), 0);
    EXPECT_EQ(Chip(3, image.size()), image);
    EXPECT_EQ(driver.At(3).erases, 0);
    // 98304 bytes / 128 = 768 page requests, issued with 0x95002424 rather than the 0x95002444
    // that the erase-all chip uses.
    EXPECT_EQ(driver.CountOf(0x95002424u), 3 * 256);
    EXPECT_EQ(driver.CountOf(0x9500242Cu), 0);
}

TEST_F(MtkSequence, AShortLastPageIsPaddedNotReadPastTheImage) {
    MtkDriver& flash = Ready(0, kEraseAllChip);
    // 1000 bytes fill seven pages and 104 bytes of an eighth. The other 24 bytes of that page must
    // come from padding rather than from past the vector's end, and byte 1000 reads 0xFF.
    auto image = Image(1000);
    flash.SetFlashParameter(WriteParameter(image));
    flash.RunFlashSequence();
    EXPECT_EQ(flash.ResultCode(), 0);
    EXPECT_EQ(Chip(0, 1000), image);
    EXPECT_EQ(driver.At(0).flash[1000], 0xFF);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(MtkSequence, TheKeepAreaIsTakenFromTheChipIntoTheImage) {
    // Seed 99 makes the old chip contents differ from the new image, so the kept bytes can be told
    // apart.
    std::vector<std::uint8_t> old = Image(1024 * 1024, 99);
    MtkDriver& flash = Ready(0, kEraseAllChip, old);
    auto image = Image(128 * 1024);
    auto parameter = WriteParameter(image);
    parameter.keepArea = true;
    // The kept range runs from 0x4000 up to 0x42FF, which is 0x300 bytes.
    parameter.keepStart = 0x4000;
    parameter.keepLength = 0x300;
    flash.SetFlashParameter(parameter);
    flash.RunFlashSequence();
    ASSERT_EQ(flash.ResultCode(), 0);
    const auto chip = Chip(0, image.size());
    EXPECT_TRUE(std::equal(chip.begin() + 0x4000, chip.begin() + 0x4300, old.begin() + 0x4000));
    EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + 0x4000, Image(128 * 1024).begin()));
    EXPECT_TRUE(std::equal(chip.begin() + 0x4300, chip.end(), Image(128 * 1024).begin() + 0x4300));
    EXPECT_EQ(chip, image);  // the caller's image took the kept bytes in place
    // The 0x300 kept bytes take three 0x9500245C requests.
    EXPECT_EQ(driver.CountOf(0x9500245Cu), 3);
}

TEST_F(MtkSequence, ResultCodesOfTheFailures) {
    struct Case {
        const char* name;
        sim::ParallelChipConfig chip;
        // Null when the case needs no fault and no parameter change.
        std::function<void(sim::KernelDriver&, atapi::_MTKFLASH_PARAMETER&)> arrange;
        std::uint8_t result;
    };
    const Case cases[] = {
        {"chip in no row", {.maker = 0x04, .device = 0x5B, .size = 64 * 1024}, nullptr, kMtkChipUnknown},
        {"erase never ends", kEraseAllChip, [](sim::KernelDriver& d, auto&) { d.faults().eraseNeverFinishes = true; },
         kMtkEraseFailed},
        {"byte never reads back", kEraseAllChip, [](sim::KernelDriver& d, auto&) { d.faults().stuckAddress = 0x1234; },
         kMtkVerifyFailed},
        {"keep area past the chip", kPageChip,
         [](sim::KernelDriver&, atapi::_MTKFLASH_PARAMETER& p) {
             p.keepArea = true;
             // 0x3FF00 + 0x101 = 0x40001, which ends one byte past the 256 KiB chip.
             p.keepStart = 256 * 1024 - 0x100;
             p.keepLength = 0x101;
         },
         kMtkKeepAreaOutside},
        {"keep block past the chip's end", kPageChip,
         [](sim::KernelDriver&, atapi::_MTKFLASH_PARAMETER& p) {
             p.keepArea = true;
             // 0x3FF80 + 0x80 = 0x40000 ends exactly at the chip's end, so the area check passes,
             // but the block read starting there runs past it.
             p.keepStart = 256 * 1024 - 0x80;
             p.keepLength = 0x80;
         },
         kMtkBlockReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's faults and counters, so resets can be expected as exactly 1.
        driver.Reset();
        MtkDriver& flash = Ready(0, c.chip);
        auto image = Image(32 * 1024);
        auto parameter = WriteParameter(image);
        if (c.arrange) c.arrange(driver, parameter);
        flash.SetFlashParameter(parameter);
        flash.RunFlashSequence();
        EXPECT_EQ(flash.ResultCode(), c.result);
        // Whatever the outcome, the drive was reset and the CD-ROM devices came back.
        EXPECT_EQ(driver.At(0).resets, 1);
        EXPECT_TRUE(tree.IsStarted("IDE\\CDROM0"));
    }
}

TEST_F(MtkSequence, AnUnknownChipIsAskedByBothMethodsAndNeitherErasedNorWritten) {
    MtkDriver& flash = Ready(0, {.maker = 0x04, .device = 0x5B, .size = 64 * 1024});
    auto image = Image(4096);
    flash.SetFlashParameter(WriteParameter(image));
    flash.RunFlashSequence();
    EXPECT_EQ(flash.ResultCode(), kMtkChipUnknown);
    std::vector<std::uint32_t> methods;
    for (const auto& r : driver.Requests()) {
        // input[8] carries the identification method, so the unknown chip is asked with method 0
        // and then with method 1.
        if (r.code == 0x95002428u) methods.push_back(r.input[8]);
    }
    EXPECT_EQ(methods, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(driver.CountOf(0x9500242Cu), 0);
    // Neither per-page request code is issued.
    EXPECT_EQ(driver.CountOf(0x95002444u) + driver.CountOf(0x95002424u), 0);
    // Progress starts only with writing, so no report is made at all.
    EXPECT_TRUE(progress.empty());
}

TEST_F(MtkSequence, AStuckBytePageIsTriedSixTimes) {
    MtkDriver& flash = Ready(0, kEraseAllChip);
    // 0x85 = 133 lies in page 1, which covers bytes 128 to 255.
    driver.faults().stuckAddress = 0x0085;
    auto image = Image(1024);
    flash.SetFlashParameter(WriteParameter(image));
    flash.RunFlashSequence();
    EXPECT_EQ(flash.ResultCode(), kMtkVerifyFailed);
    EXPECT_EQ(driver.CountOf(0x95002444u), 1 + 6);  // page 0, then six attempts at page 1
    // 128 * 100 / 1024 = 12.5, which is reported as 12.
    EXPECT_EQ(progress.back(), 12);                 // 128 of 1024 bytes
}

TEST_F(MtkSequence, TheAlternateIdentificationSetsTheSpecialEraseFlag) {
    for (const bool alternateOnly : {false, true}) {
        SCOPED_TRACE(alternateOnly);
        driver.Reset();
        MtkDriver& flash =
            Ready(0, {.maker = 0x20, .device = 0xEF, .eraseAll = true, .size = 512 * 1024, .alternateOnly = alternateOnly});
        auto image = Image(256);
        flash.SetFlashParameter(WriteParameter(image));
        flash.RunFlashSequence();
        EXPECT_EQ(flash.ResultCode(), 0);
        EXPECT_EQ(flash.FlashRow(), 1);
        EXPECT_EQ(flash.AlternateIdentification(), alternateOnly);
        EXPECT_EQ(driver.At(0).eraseFlag, alternateOnly ? 1u : 0u);
    }
}

TEST_F(MtkSequence, SisTimingIsSlowedForTheDrivesHalfAndRestored) {
    struct Case {
        int position;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    };
    const std::uint32_t ide = 0x80000900;  // device 1, function 1
    // Position 0 gets 0x0503 in the low half of register 0x40 and position 3 gets it in the high
    // half of 0x44, while position 4 gets no slowed write. Every case then writes 0x40 and 0x44
    // back to 0x11112222 and 0x33334444.
    const Case cases[] = {
        {0, {{ide | 0x40, 0x11110503}, {ide | 0x40, 0x11112222}, {ide | 0x44, 0x33334444}}},
        {3, {{ide | 0x44, 0x05034444}, {ide | 0x40, 0x11112222}, {ide | 0x44, 0x33334444}}},
        {4, {{ide | 0x40, 0x11112222}, {ide | 0x44, 0x33334444}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        driver.Reset();
        // Each case places the SiS IDE function at the same address, after Reset has cleared the
        // previous case's PCI writes.
        driver.SetSisChipset(ide);
        MtkDriver& flash = Ready(c.position, kPageChip);
        auto image = Image(128);
        flash.SetFlashParameter(WriteParameter(image));
        flash.RunFlashSequence();
        EXPECT_TRUE(flash.SisFound());
        EXPECT_EQ(driver.PciWrites(), c.writes);
    }
}

TEST_F(MtkSequence, NoSisIdeFunctionMeansNoTimingChange) {
    // With no SiS IDE function, the run must make no PCI write at all.
    driver.SetSisChipset(std::nullopt);
    MtkDriver& flash = Ready(0, kPageChip);
    auto image = Image(128);
    flash.SetFlashParameter(WriteParameter(image));
    flash.RunFlashSequence();
    EXPECT_FALSE(flash.SisFound());
    EXPECT_TRUE(driver.PciWrites().empty());
}

TEST_F(MtkSequence, TheDmaModeReadBeforeIsSetAgainAfter) {
    struct Case {
        std::uint8_t multiword, ultra;
        std::optional<std::uint8_t> restored;
    };
    // Each row gives the multiword and ultra values selected before the run and the transfer mode
    // expected afterwards; with neither selected, no mode is set again.
    for (const Case& c : {Case{0x04, 0x20, 0x22}, Case{0, 0x10, 0x44}, Case{0, 0, std::nullopt}}) {
        driver.Reset();
        sim::IdePositionConfig config = Drive(kPageChip);
        config.multiwordSelected = c.multiword;
        config.ultraSelected = c.ultra;
        // Configured directly instead of through Ready because the selected modes are changed
        // first; requests are not cleared, since only the transfer mode is checked.
        driver.SetPosition(1, config);
        mtk = std::make_unique<MtkDriver>(Environment());
        mtk->Initialize();
        mtk->SelectPosition(1);
        auto image = Image(128);
        mtk->SetFlashParameter(WriteParameter(image));
        mtk->RunFlashSequence();
        EXPECT_EQ(driver.At(1).transferMode, c.restored) << int(c.multiword) << "/" << int(c.ultra);
    }
}

TEST_F(MtkSequence, DumpModeWritesTheWholeChipToTheFile) {
    auto contents = Image(64 * 1024, 3);
    MtkDriver& flash = Ready(0, {.maker = 0x1F, .device = 0x03, .eraseAll = true, .size = 64 * 1024}, contents);
    // A default parameter with no image; write false asks for a dump to dumpFileName.
    atapi::_MTKFLASH_PARAMETER parameter;
    parameter.dumpFileName = "C:\\dump.bin";
    parameter.write = false;
    parameter.progress = &recorder;
    flash.SetFlashParameter(parameter);
    flash.RunFlashSequence();
    EXPECT_EQ(flash.ResultCode(), 0);
    // The file holds the whole 64 KiB chip.
    EXPECT_EQ(machine.Files().Get("C:\\dump.bin"), contents);
    EXPECT_EQ(driver.At(0).erases, 0);
    // A dump reports no progress.
    EXPECT_TRUE(progress.empty());
}

TEST_F(MtkSequence, TheNineXFamilyStopsTheCdRomsThroughTheDriverAndReadsPciDirectly) {
    driver.SetPosition(0, Drive(kPageChip));
    driver.SetSisChipset(0x80000100);
    // Environment(false) takes the 9x path; flash is a local here rather than mtk, because Ready
    // always builds the NT environment.
    MtkDriver flash(Environment(false));
    flash.Initialize();
    flash.SelectPosition(0);
    auto image = Image(128);
    flash.SetFlashParameter(WriteParameter(image));
    flash.RunFlashSequence();
    EXPECT_EQ(flash.ResultCode(), 0);
    // The 9x path uses request 0x1003 once and request 0x1000 at least once, and never 0x95002400.
    EXPECT_EQ(driver.CountOf(0x1003), 1);
    EXPECT_GT(driver.CountOf(0x1000), 0);
    EXPECT_EQ(driver.CountOf(0x95002400u), 0);
    EXPECT_TRUE(flash.SisFound());
    // No device-tree stop or start happens on this path.
    EXPECT_TRUE(tree.Events().empty());
}

}  // namespace
}  // namespace lowlevel::testing
