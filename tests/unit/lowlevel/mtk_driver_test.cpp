// The kernel-driver back-end's installation, position probes and selection, and the chip table.

#include "lowlevel/parallel_flash_table.h"
#include "mtk_fixture.h"

namespace lowlevel::testing {
namespace {

using MtkInstall = MtkFixture;

// Position 5 answers as an ATA disk (kind 1) and is not counted, so only position 2 is present,
// and it maps to port 1, target 0. The vendor and product come back padded to 8 and 16 characters,
// and identity is the two joined together. The driver file is written straight into the system
// drivers folder.
TEST_F(MtkInstall, InstallsTheDriverFromTheProgramsDataAndFindsTheDrives) {
    driver.SetPosition(2, Drive(kEraseAllChip));
    sim::IdePositionConfig disk = Drive(kEraseAllChip);
    disk.kind = 1;  // an ATA disk answers but is no drive
    driver.SetPosition(5, disk);
    MtkDriver mtk(Environment());
    mtk.Initialize();

    EXPECT_FALSE(machine.Files().Exists("C:\\TEMP\\MTK.SYS"));  // straight into the system folder
    EXPECT_EQ(machine.Files().Get("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS"), driverImage);
    os::ServiceConfig service;
    ASSERT_TRUE(machine.Services().Find("MTK", service));
    EXPECT_EQ(service.displayName, "Media Technology Kernel Driver");
    EXPECT_EQ(service.binaryPath, "System32\\Drivers\\mtk.sys");
    EXPECT_EQ(service.serviceType, 2u);
    EXPECT_EQ(service.startType, 3u);
    EXPECT_EQ(service.errorControl, 0u);
    os::ServiceState state{};
    ASSERT_TRUE(machine.Services().Query("MTK", state));
    EXPECT_EQ(state, os::ServiceState::Running);
    EXPECT_TRUE(mtk.DriverOpen());
    EXPECT_TRUE(diagnostics.empty());

    EXPECT_EQ(mtk.PresentCount(), 1);
    EXPECT_FALSE(mtk.IsPresent(5));
    const atapi::DriveInfo* drive = mtk.NthPresentDrive(0);
    ASSERT_EQ(drive, mtk.DriveAt(2));
    EXPECT_EQ(drive->port, 1);
    EXPECT_EQ(drive->target, 0);
    EXPECT_STREQ(drive->vendor, "ZERFIN  ");
    EXPECT_STREQ(drive->product, "DVD-ROM 16X     ");
    EXPECT_STREQ(drive->revision, "1.00");
    EXPECT_STREQ(drive->identity, "ZERFIN  DVD-ROM 16X     ");
    EXPECT_TRUE(drive->present);
    EXPECT_EQ(mtk.NthPresentDrive(1), nullptr);

    // The destruction takes the installed driver file away again.
}

// Each of the eight positions gets one change request, then identification is retried until it is
// answered, up to 101 times. Position 0 answers at once, so the total is 1 + 7 × 101 = 708
// identifications.
TEST_F(MtkInstall, ProbesSendChangeDeviceThenIdentifyUntilAnswered) {
    driver.SetPosition(0, Drive(kEraseAllChip));
    MtkDriver mtk(Environment());
    mtk.Initialize();
    const auto requests = driver.Requests();
    ASSERT_GE(requests.size(), 2u);
    // Position 0: one change and one identification that is answered at once.
    EXPECT_EQ(requests[0].code, 0x95002414u);
    EXPECT_EQ(requests[0].input, (std::vector<std::uint8_t>{0xF0, 0x01, 0, 0, 0xA0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(requests[1].code, 0x95002448u);
    EXPECT_EQ(requests[1].input.size(), 520u);
    // Positions 1..7 are absent: 101 identification tries each.
    EXPECT_EQ(driver.CountOf(0x95002448u), 1 + 7 * 101);
    EXPECT_EQ(driver.CountOf(0x95002414u), 8);
}

// The driver installed for the run goes with it: service stopped and deleted, file removed, also
// when the service was one left by an earlier run and replaced; a copy an earlier version left in
// the temporary folder goes at the start.
TEST_F(MtkInstall, TheDriverInstalledForTheRunIsGoneWhenItEnds) {
    // Both iterations share one machine, so the first must leave no service and no file behind;
    // the second then starts from the leftover state alone. In the second iteration, the old TEMP
    // copy is already gone at the checks inside the block.
    for (const bool leftover : {false, true}) {
        SCOPED_TRACE(leftover ? "service left by an earlier run" : "no service before");
        if (leftover) {
            machine.Services().Add({.name = "MTK", .binaryPath = "System32\\Drivers\\mtk.sys"}, os::ServiceState::Running);
            machine.Files().Put("C:\\TEMP\\MTK.SYS", {1, 2, 3});
        }
        {
            MtkDriver mtk(Environment());
            mtk.Initialize();
            EXPECT_TRUE(mtk.DriverOpen());
            EXPECT_TRUE(machine.Files().Exists("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS"));
            EXPECT_FALSE(machine.Files().Exists("C:\\TEMP\\MTK.SYS"));
        }
        os::ServiceConfig service;
        EXPECT_FALSE(machine.Services().Find("MTK", service));
        EXPECT_FALSE(machine.Files().Exists("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS"));
    }
}

// A driver file that does not read back as the program's own (swapped by someone right after it was
// written) is removed and never started.
TEST_F(MtkInstall, ADriverFileThatDoesNotReadBackIsNeverStarted) {
    driver.SetPosition(0, Drive(kEraseAllChip));
    // The file is replaced right after it is written, so the read-back check fails. The file is
    // deleted, no service is created, no request reaches the driver, and the run log gets one
    // line.
    machine.Files().SwapAfterWrite("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS", {'M', 'Z', 0x90});
    MtkDriver mtk(Environment());
    mtk.Initialize();
    EXPECT_FALSE(mtk.DriverOpen());
    EXPECT_EQ(mtk.PresentCount(), 0);
    EXPECT_EQ(logLines, std::vector<std::string>{"MTKDRV=0 driver file check failed"});
    EXPECT_FALSE(machine.Files().Exists("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS"));
    os::ServiceConfig service;
    EXPECT_FALSE(machine.Services().Find("MTK", service));
    EXPECT_TRUE(driver.Requests().empty());
}

TEST_F(MtkInstall, AProgramPackedWithoutTheDriverHasNoDrivesAndSaysSo) {
    driver.SetPosition(0, Drive(kEraseAllChip));
    // With an empty driver image nothing is installed, the run log holds just MTKDRV=0, and
    // SelectPosition answers 0.
    driverImage.clear();
    MtkDriver mtk(Environment());
    mtk.Initialize();
    EXPECT_FALSE(mtk.DriverOpen());
    EXPECT_EQ(mtk.PresentCount(), 0);
    EXPECT_EQ(mtk.SelectPosition(0), 0);
    EXPECT_EQ(logLines, std::vector<std::string>{"MTKDRV=0"});
    os::ServiceConfig service;
    EXPECT_FALSE(machine.Services().Find("MTK", service));
    EXPECT_TRUE(driver.Requests().empty());
}

TEST_F(MtkInstall, ADriverThatCannotBeOpenedIsTriedFiveTimesASecondApart) {
    driver.SetPosition(0, Drive(kEraseAllChip));
    driver.faults().openFails = true;
    MtkDriver mtk(Environment());
    mtk.Initialize();
    EXPECT_FALSE(mtk.DriverOpen());
    // Five attempts with a one-second pause between each pair give four pauses, or 4000 ms in all;
    // no pause follows the last failure.
    EXPECT_EQ(machine.clock().SleptMilliseconds(), 4000u);
    EXPECT_EQ(mtk.LastSystemError(), 2u);
    EXPECT_EQ(mtk.PresentCount(), 0);
}

TEST_F(MtkInstall, ADriverThatCannotBeInstalledIsNotOpened) {
    // A service that cannot start leaves the driver closed and no drives found.
    machine.Services().SetStartFails("MTK", true);
    MtkDriver mtk(Environment());
    mtk.Initialize();
    EXPECT_FALSE(mtk.DriverOpen());
    EXPECT_EQ(mtk.PresentCount(), 0);
}

TEST_F(MtkInstall, AServiceLeftByAnEarlierRunIsReplaced) {
    // The old service is first removed, which the diagnostics report, and then installed again
    // with the program's own binary path.
    machine.Services().Add({.name = "MTK", .displayName = "old", .binaryPath = "old.sys"}, os::ServiceState::Running);
    MtkDriver mtk(Environment());
    mtk.Initialize();
    EXPECT_EQ(diagnostics, "Unstalling.\nService installed.\n");
    os::ServiceConfig service;
    ASSERT_TRUE(machine.Services().Find("MTK", service));
    EXPECT_EQ(service.binaryPath, "System32\\Drivers\\mtk.sys");
    EXPECT_TRUE(mtk.DriverOpen());
}

TEST_F(MtkInstall, AMissingSetupApiEntryPointFailsTheOpening) {
    // Removing one setupapi export makes the opening fail, with kErrorProcNotFound as the last
    // system error.
    machine.libraryState().exports["setupapi.dll"].erase("SetupDiCallClassInstaller");
    MtkDriver mtk(Environment());
    mtk.Initialize();
    EXPECT_FALSE(mtk.DriverOpen());
    EXPECT_EQ(mtk.LastSystemError(), os::kErrorProcNotFound);
}

// Position 3's other unit is position 2, which is present, so SelectPosition answers 1 and the
// selection costs exactly one request. Position 4 has no present partner, so selecting it answers
// 0.
TEST_F(MtkInstall, SelectingAPositionTellsWhetherTheOtherUnitIsPresent) {
    driver.SetPosition(2, Drive(kEraseAllChip));
    driver.SetPosition(3, Drive(kPageChip));
    MtkDriver mtk(Environment());
    mtk.Initialize();
    driver.ClearRequests();
    EXPECT_EQ(mtk.SelectPosition(3), 1);
    EXPECT_EQ(mtk.SelectedDrive(), mtk.DriveAt(3));
    const auto requests = driver.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].input, (std::vector<std::uint8_t>{0x70, 0x01, 0, 0, 0xB0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(mtk.SelectPosition(4), 0);  // nobody there
}

// Environment(false) gives the 9x family: a dynamic driver file goes into the system folder, no
// service is created, and code 0x1009 is sent once per position, eight times in all.
TEST_F(MtkInstall, TheNineXFamilyLoadsTheDynamicDriver) {
    driver.SetPosition(1, Drive(kEraseAllChip));
    MtkDriver mtk(Environment(false));
    mtk.Initialize();
    EXPECT_FALSE(machine.Files().Exists("C:\\TEMP\\MTKVXD.VXD"));
    EXPECT_TRUE(machine.Files().Exists("C:\\WINDOWS\\system32\\MTKVXD.VXD"));
    os::ServiceConfig service;
    EXPECT_FALSE(machine.Services().Find("MTK", service));
    EXPECT_EQ(driver.CountOf(0x1009), 8);
    EXPECT_EQ(mtk.PresentCount(), 1);
}

// Every row before the unknown row has family 0 or 1 and one of the five sizes from 64 KiB to 1
// MiB. Rows of family 0 keep their sectors at most 0x100 bytes.
TEST(ParallelFlashTableTest, RowsKeepTheirInvariants) {
    EXPECT_EQ(ParallelFlashTable.size(), 70u);
    EXPECT_STREQ(ParallelFlashTable[kUnknownFlashRow].name, "Unknown Flash Memory");
    for (int row = 0; row < kUnknownFlashRow; ++row) {
        const ParallelFlashChip& chip = ParallelFlashTable[static_cast<std::size_t>(row)];
        SCOPED_TRACE(row);
        EXPECT_LE(chip.family, 1);
        EXPECT_TRUE(chip.size == 64 * 1024 || chip.size == 128 * 1024 || chip.size == 256 * 1024 ||
                    chip.size == 512 * 1024 || chip.size == 1024 * 1024);
        EXPECT_EQ(chip.size % 128, 0u);
        // Page-write chips have 128-byte sectors or pages of 256.
        if (chip.family == 0) {
            EXPECT_LE(chip.sectorSize, 0x100u);
        }
    }
}

// Rows are searched from the top. The pairs 0xFF/0xFF and 0x04/0x5B both give row 69, the last of
// the 70 rows, which the test above names Unknown Flash Memory.
TEST(ParallelFlashTableTest, LookupTakesTheFirstMatchingRow) {
    struct Case {
        std::uint8_t maker, device, row;
    };
    for (const Case& c : {Case{0xBF, 0xD8, 0}, Case{0x20, 0xEF, 1}, Case{0x7F, 0xAF, 8}, Case{0xDA, 0xC8, 68},
                          Case{0xFF, 0xFF, 69}, Case{0x04, 0x5B, 69}}) {
        EXPECT_EQ(FindParallelFlashRow(c.maker, c.device), c.row) << int(c.maker) << "/" << int(c.device);
    }
}

}  // namespace
}  // namespace lowlevel::testing
