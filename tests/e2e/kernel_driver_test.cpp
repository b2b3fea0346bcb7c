// Whole runs on the kernel-driver path: the package carries the vendor's driver, the program
// installs it, finds the drive on its IDE position, writes the parallel flash chip and reports
// the outcome the driver object gives; every fault ends as an honest failure. And the device
// restart after an update, on the storage-stack path.
#include <algorithm>

#include "cipher/sha256.h"
#include "drivers.h"
#include "e2e/run_fixture.h"
#include "e2e/saved_backups.h"
#include "lowlevel/device_manager_service.h"

namespace e2e {
namespace {

// AutoStart, ExitAfterUpdate, the kernel-driver path.
const std::map<int, char> kKernelDriverRun = {{7, '1'}, {8, '1'}, {11, '1'}};

// Matches whole lines only, so a code followed by more text (such as "MTKDRV=0,ERR=2" when looking
// for "MTKDRV=0") does not count as a match.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Adds a kernel-driver package and a drive at IDE position 2 to the run harness; tests that need
// several independent machines, such as the fault loop and the restore, each build their own
// instance.
class KernelDriverHarness : public RunHarness {
public:
    // The package: the standard one on the kernel-driver path, with the vendor's NT driver.
    void PackWithDriver(bool withDriver = true) {
        // The kernel-driver run options include AutoStart and ExitAfterUpdate, so the program
        // takes the kernel-driver path and writes without a click.
        pack::Manifest manifest = StandardManifest(Options(kKernelDriverRun));
        // When withDriver is false the package carries no driver image, which is what the
        // unavailable-driver case "packed without the driver" relies on.
        if (withDriver) manifest.kernelDriverNt = WriteImage("mtk.sys", std::vector<std::uint8_t>(17536, 0x4D));
        Pack(manifest);
        std::string error;
        // ApplyDrivers fills area_ from the manifest; on failure the assertion records the
        // packer's error and leaves this method before drivers is set.
        ASSERT_TRUE(pack::ApplyDrivers(manifest, *area_, error)) << error;
        // drivers points into area_, which this harness owns, so it stays valid only while the
        // harness lives.
        drivers = area_.get();
    }

    // The package's drive model at IDE position 2 (secondary master) with a 1 MiB erase-all chip.
    void DriveAtPosition2(const std::string& revision = "1.05",
                          sim::ParallelChipConfig chip = {.maker = 0xBF, .device = 0xD8, .eraseAll = true,
                                                          .size = 1024 * 1024}) {
        sim::IdePositionConfig config;
        config.present = true;
        // 0x05 in the first INQUIRY byte is the SCSI peripheral type of a CD/DVD device.
        config.identity.inquiry[0] = 0x05;
        // Writes text into the INQUIRY field at offset and pads it with spaces to width, cutting
        // longer text; for example, the revision "1.05" fills bytes 32 to 35 exactly, and "1.5"
        // would become "1.5 ".
        const auto put = [&](std::size_t offset, const std::string& text, std::size_t width) {
            for (std::size_t i = 0; i < width; ++i)
                config.identity.inquiry[offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
        };
        put(8, kVendor, 8);
        put(16, kProduct, 16);
        put(32, revision, 4);
        config.chip = chip;
        // The chip starts as chip.size zero bytes, so a test can tell an untouched chip from one
        // that was erased or written.
        machine_.kernelDriver().SetPosition(2, config, std::vector<std::uint8_t>(chip.size, 0x00));
    }

    // Copies the first length bytes of position 2's chip; length must not exceed the chip's size.
    std::vector<std::uint8_t> Chip(std::size_t length) {
        const auto& flash = machine_.kernelDriver().At(2).flash;
        return {flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(length)};
    }

    std::unique_ptr<common::DriverArea> area_ = std::make_unique<common::DriverArea>();
};

// Mixing the gtest fixture with the harness lets TEST_F bodies call the harness members directly.
class KernelDriverRun : public ::testing::Test, public KernelDriverHarness {};

TEST_F(KernelDriverRun, UpdatesTheDriveThroughTheKernelDriver) {
    PackWithDriver();
    DriveAtPosition2();
    EXPECT_EQ(RunProgram({"/S", "/LOG"}), 0) << Transcript() << Log();
    EXPECT_EQ(Chip(kImageSize), FirmwareImage(kImageSize, kVendor, kProduct, "1.06"));
    // Exactly one erase: the default chip is erase-all, so the whole write needs a single erase.
    EXPECT_EQ(machine_.kernelDriver().At(2).erases, 1);
    // The drive came back with its new firmware's identity; the driver installed for the run is gone
    // with it (service and file), and it never passed through the temporary folder.
    EXPECT_EQ(machine_.kernelDriver().At(2).config.identity.Revision(), "1.06");
    // The service named MTK and its driver file must both be gone after the run, and the driver
    // file must never have been written to the temporary folder.
    os::ServiceState state{};
    EXPECT_FALSE(machine_.Services().Query("MTK", state));
    EXPECT_FALSE(machine_.Files().Exists("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS"));
    EXPECT_FALSE(machine_.Files().Exists("C:\\TEMP\\MTK.SYS"));
    const auto codes = LogCodes();
    EXPECT_TRUE(Contains(codes, "MTK:RC=0")) << Log();
    // DEV=0 is what the unavailable-driver cases expect, so its absence shows the drive was
    // reached.
    EXPECT_FALSE(Contains(codes, "DEV=0"));
    EXPECT_TRUE(Boxes().empty()) << Transcript();
}

TEST_F(KernelDriverRun, TheDriveListShowsThePositionsDrive) {
    PackWithDriver();
    DriveAtPosition2();
    // This second package lacks AutoStart and ExitAfterUpdate, so the window stays up and waits
    // for the user instead of writing.
    pack::Manifest manifest = StandardManifest(Options({{11, '1'}}));
    manifest.kernelDriverNt = WriteImage("mtk.sys", std::vector<std::uint8_t>(17536, 0x4D));
    Pack(manifest);
    // The callback checks the drive list and both revision labels while the window is up, then
    // Terminate ends the run without an update.
    User().Look([this](ui::Form*) {
        app::TZerfinMain* window = Window();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->cboDrives.Items().size(), 1u);
        EXPECT_NE(window->cboDrives.Items()[0].find(kProduct), std::string::npos) << window->cboDrives.Items()[0];
        EXPECT_EQ(window->lblOldFW.Caption(), "1.05");
        EXPECT_EQ(window->lblNewFW.Caption(), "1.06");
        EXPECT_TRUE(window->cmdUpdate.Enabled());
        window->Terminate();
    });
    RunProgram({"/LOG"});
}

TEST_F(KernelDriverRun, EachFaultEndsAsAnHonestFailure) {
    struct Case {
        const char* name;
        std::function<void(sim::KernelDriver&)> fault;
        sim::ParallelChipConfig chip;
        const char* resultCode;
    };
    // The default chip; the third case replaces it with different maker and device bytes that, as
    // its name says, are in no row of the driver's table.
    const sim::ParallelChipConfig eraseAll{.maker = 0xBF, .device = 0xD8, .eraseAll = true, .size = 1024 * 1024};
    const Case cases[] = {
        {"a byte that does not read back", [](sim::KernelDriver& d) { d.faults().stuckAddress = 0x3000; }, eraseAll,
         "MTK:RC=11"},
        {"a chip that never finishes erasing", [](sim::KernelDriver& d) { d.faults().eraseNeverFinishes = true; },
         eraseAll, "MTK:RC=10"},
        {"a chip in no row of the table", nullptr,
         {.maker = 0x04, .device = 0x5B, .eraseAll = true, .size = 1024 * 1024}, "MTK:RC=13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case keeps one case's fault and chip from carrying over into
        // the next.
        KernelDriverHarness run;
        run.PackWithDriver();
        run.DriveAtPosition2("1.05", c.chip);
        if (c.fault) c.fault(run.machine_.kernelDriver());
        // These user steps are set up before RunProgram: wait for the write to end, then dismiss
        // the error box, which appears because the run has no /S.
        run.WaitForCompletion();
        run.User().Press("OK");
        EXPECT_EQ(run.RunProgram({"/LOG"}), 259) << run.Transcript() << run.Log();
        const auto codes = run.LogCodes();
        EXPECT_TRUE(Contains(codes, c.resultCode)) << run.Log();
        // The failed drive (channel 1, unit 0) is named in the log and in the error box.
        const std::string line = " 1-0-0-0 KALDORA DVD-RW KD-816S      1.0";
        EXPECT_NE(run.Log().find("TD:E=1,"), std::string::npos);
        EXPECT_NE(run.Log().find(line), std::string::npos) << run.Log();
        const auto boxes = run.Boxes();
        ASSERT_FALSE(boxes.empty()) << run.Transcript();
        EXPECT_NE(boxes.back().text.find(line), std::string::npos) << run.Transcript();
        // Whatever the fault, the chip must not end up holding the complete 1.06 image.
        EXPECT_NE(run.Chip(kImageSize), FirmwareImage(kImageSize, kVendor, kProduct, "1.06"));
    }
}

TEST_F(KernelDriverRun, ADriverThatIsUnavailableEndsTheRunAsAFailedDriveAccess) {
    struct Case {
        const char* name;
        bool packed;
        std::function<void(sim::Machine&)> fault;
        const char* log;
    };
    const Case cases[] = {
        {"packed without the driver", false, nullptr, "MTKDRV=0"},
        {"a driver that cannot be opened", true, [](sim::Machine& m) { m.kernelDriver().faults().openFails = true; },
         "MTKDRV=0,ERR=2"},
        {"a driver that cannot be installed", true, [](sim::Machine& m) { m.Services().SetStartFails("MTK", true); },
         "MTKDRV=0,ERR=2"},
        {"a driver file swapped after it was written", true,
         [](sim::Machine& m) { m.Files().SwapAfterWrite("C:\\WINDOWS\\system32\\DRIVERS\\MTK.SYS", {'M', 'Z'}); },
         "MTKDRV=0 driver file check failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelDriverHarness run;
        // A false packed value builds a package without the driver; the other cases pack it and
        // make the machine refuse it.
        run.PackWithDriver(c.packed);
        run.DriveAtPosition2();
        if (c.fault) c.fault(run.machine_);
        run.User().Press("OK");
        // Only a nonzero exit is required; the log codes identify the cause.
        const std::int32_t exitCode = run.RunProgram({"/S", "/LOG"});
        EXPECT_NE(exitCode, 0) << run.Transcript() << run.Log();
        const auto codes = run.LogCodes();
        EXPECT_TRUE(Contains(codes, c.log)) << run.Log();
        EXPECT_TRUE(Contains(codes, "DEV=0")) << run.Log();
        // Neither an erase nor a write may happen: the chip must still be all zeros, as
        // DriveAtPosition2 left it.
        EXPECT_EQ(run.machine_.kernelDriver().At(2).erases, 0);
        EXPECT_TRUE(std::all_of(run.machine_.kernelDriver().At(2).flash.begin(),
                                run.machine_.kernelDriver().At(2).flash.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

// The kernel driver's dump backs the chip up before the write; a dump that reads differently the
// second time leaves the chip as it was; the backup written back returns the drive to 1.05.
class KernelDriverBackup : public ::testing::Test, public KernelDriverHarness {
public:
    // The package's drive at position 2, its chip holding firmware 1.05 (the rest erased).
    void OldChip() {
        DriveAtPosition2();
        // The chip is replaced with a 1.05 image, so the dump taken before the write has firmware
        // worth restoring.
        std::vector<std::uint8_t> flash = FirmwareImage(kImageSize, kVendor, kProduct, "1.05", 105);
        machine_.kernelDriver().At(2).flash = flash;
    }
};

TEST_F(KernelDriverBackup, TheDumpIsSavedBeforeTheWriteAndRestoredAfterIt) {
    PackWithDriver();
    OldChip();
    const std::vector<std::uint8_t> before = machine_.kernelDriver().At(2).flash;
    EXPECT_EQ(RunProgram({"/S", "/LOG", "/BACKUP"}), 0) << Transcript() << Log();
    EXPECT_EQ(Chip(kImageSize), FirmwareImage(kImageSize, kVendor, kProduct, "1.06"));
    const auto backups = SavedBackups(machine_.Files());
    // Exactly one backup must be written, and its bytes and recorded SHA-256 must match the chip
    // as it was before the write.
    ASSERT_EQ(backups.size(), 1u) << Log();
    EXPECT_TRUE(backups[0].bytes == before) << "the backup is not the chip before the write";
    ASSERT_TRUE(backups[0].description);
    EXPECT_EQ(backups[0].description->backend, "kernel driver");
    EXPECT_EQ(backups[0].description->sha256, cipher::Sha256::HexDigest(before));
    EXPECT_TRUE(Contains(LogCodes(), "MTK:RC=0")) << Log();

    // A second machine starts from the chip the first run produced and receives that run's backup
    // and description, so the restore runs on a drive that is really on 1.06.
    KernelDriverHarness restore;
    restore.PackWithDriver();
    restore.DriveAtPosition2("1.06");
    restore.machine_.kernelDriver().At(2).flash = machine_.kernelDriver().At(2).flash;
    restore.machine_.Files().Put("old.bin", backups[0].bytes);
    // The backup's description is copied alongside it as old.txt.
    restore.machine_.Files().PutText("old.txt", machine_.Files().Text(drives::DescriptionPathOf(backups[0].path)));
    EXPECT_EQ(restore.RunProgram({"/S", "/LOG", "/RESTORE", "old.bin"}), 0) << restore.Transcript() << restore.Log();
    // The whole chip must be byte for byte what it was before the first run, and the drive
    // identifies as 1.05 again.
    EXPECT_TRUE(restore.machine_.kernelDriver().At(2).flash == before) << restore.Log();
    EXPECT_EQ(restore.machine_.kernelDriver().At(2).config.identity.Revision(), "1.05");
}

TEST_F(KernelDriverBackup, ADumpThatReadsDifferentlyLeavesTheChipUnwritten) {
    PackWithDriver();
    OldChip();
    const std::vector<std::uint8_t> before = machine_.kernelDriver().At(2).flash;
    // One corrupted block read makes the two reads of the dump disagree, so the program must stop
    // before erasing and save no backup.
    machine_.kernelDriver().faults().corruptBlockReads = 1;
    // Dismisses the failure box that the run shows.
    User().Press("OK");
    EXPECT_EQ(RunProgram({"/S", "/LOG", "/BACKUP"}), 259) << Transcript() << Log();
    EXPECT_EQ(machine_.kernelDriver().At(2).erases, 0);
    EXPECT_TRUE(machine_.kernelDriver().At(2).flash == before);
    EXPECT_TRUE(SavedBackups(machine_.Files()).empty());
    EXPECT_TRUE(Contains(LogCodes(), "BK:E=2 two reads of the flash differ (the reads differ at 0x000080)")) << Log();
}

// The storage-stack path: flag bit 6 restarts the drive's parent device node after the update.
TEST_F(RunTest, TheDeviceIsRestartedAfterTheUpdateWhenAsked) {
    sim::DeviceTree& tree = machine_.deviceTree();
    // The IDE channel node is the parent that a restart removes.
    tree.Add({.instanceId = "PCIIDE\\IDECHANNEL\\4&1&1", .classGuid = lowlevel::kHardDiskControllerGuid});
    const std::string path = "\\\\?\\ide#cdromkaldora#5&1&1#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";
    // The CD-ROM node hangs under the channel and exposes the interface path that the storage
    // settings later tie to drive E.
    tree.Add({.instanceId = "IDE\\CDROMKALDORA\\5&1&1", .parentId = "PCIIDE\\IDECHANNEL\\4&1&1",
              .classGuid = "{4D36E965-E325-11CE-BFC1-08002BE10318}", .enumerator = "IDE", .interfaceClass = lowlevel::kCdRomInterfaceGuid, .interfacePath = path});
    lowlevel::DeviceManagerService manager(
        lowlevel::DevMgrEnvironment{machine_.Files(), machine_.System(), machine_.Libraries(), tree,
                                    machine_.Storage(), machine_.Registry(), nullptr},
        machine_.clock());
    // deviceManager points at a local object, so it is valid only inside this test.
    deviceManager = &manager;
    pack::Manifest manifest = StandardManifest(Options({{7, '1'}, {8, '1'}}));
    manifest.flags = 0x40;  // RestartDeviceAfterUpdate
    Pack(manifest);
    Machine(ModelDrive('E', "1.05"));
    // Links the interface path to drive E, so the program can find the device node of the drive it
    // updated.
    machine_.storageSettings().interfacePaths[path] = 'E';
    EXPECT_EQ(RunProgram({"/S", "/LOG"}), 0) << Transcript();
    EXPECT_EQ(Drive('E').Identity().Revision(), "1.06");
    // The order is checked: first the parent channel is removed, then the root is re-enumerated.
    EXPECT_EQ(tree.Events(), (std::vector<std::string>{"remove PCIIDE\\IDECHANNEL\\4&1&1", "reenumerate HTREE\\ROOT\\0"}))
        << machine_.Files().Text("C:\\DEBUG.TXT");
    // After re-enumeration the drive's node must be present again.
    EXPECT_TRUE(tree.IsPresent("IDE\\CDROMKALDORA\\5&1&1"));
}

}  // namespace
}  // namespace e2e
