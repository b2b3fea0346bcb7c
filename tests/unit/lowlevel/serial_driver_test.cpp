// The serial-flash engine on a simulated machine: units on the IDE channels with serial flash
// chips, the port-I/O kit behind the wrapper, and the device tree the device manager works on.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lowlevel/dev_mgr_channels.h"
#include "lowlevel/nt_port.h"
#include "lowlevel/serial_driver.h"
#include "sim/device_tree.h"
#include "sim/machine.h"
#include "sim/spi_flash_models.h"
#include "unit/lowlevel/port_fixture.h"

namespace lowlevel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Instance ids of the IDE controller, a second adapter and the CD-ROM in the simulated device
// tree, plus the CD-ROM class GUID. The tests use them only in tree entries, presence checks and
// event strings.
constexpr char kController[] = "PCI\\VEN_8086&DEV_7111&SUBSYS_00000000&REV_01\\3&267A616A&0&39";
constexpr char kAdapter[] = "PCI\\VEN_1095&DEV_0680&SUBSYS_00000000&REV_02\\3&267A616A&0&48";
constexpr char kCdRom[] = "IDE\\CDROMZERFIN\\5&1&0&E";
constexpr char kCdRomClass[] = "{4D36E965-E325-11CE-BFC1-08002BE10318}";
// 256 KiB, well above the 65,636-byte image, so every image byte has a place in the chip.
constexpr std::uint32_t kChipSize = 256 * 1024;

// Byte i is (i * 13 + i / 256) % 253, so values stay below 253 and the i / 256 term shifts the
// pattern every 256 bytes. For i = 300 it is (3900 + 1) % 253 = 106.
Bytes Image(std::size_t length) {
    Bytes image(length);
    for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<std::uint8_t>((i * 13 + i / 256) % 253);
    return image;
}

class SerialDriverTest : public ::testing::Test {
public:
    // Registers the device-install libraries and builds the tree that detection works on. A
    // controller owns the 8-port ranges at 0x1F0 and 0x170, the single ports 0x3F6 and 0x376 and a
    // 16-port range at 0xF000, with the CD-ROM as its child.
    SerialDriverTest() {
        sim::DeclareDeviceInstallLibraries(machine.libraryState());
        tree().SetComputerName(machine.systemState().computerName);
        tree().Add({.instanceId = kController, .classGuid = kHardDiskControllerGuid, .description = "Dual IDE controller",
                    .driverKey = "{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0000",
                    .resources = {{0x1F0, 0x1F7}, {0x3F6, 0x3F6}, {0x170, 0x177}, {0x376, 0x376}, {0xF000, 0xF00F}}});
        tree().Add({.instanceId = kCdRom, .parentId = kController, .classGuid = kCdRomClass, .description = "CD-ROM E",
                    .enumerator = "IDE", .interfaceClass = kCdRomInterfaceGuid,
                    .interfacePath = "\\\\?\\ide#cdrom#E#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}"});
    }

    sim::DeviceTree& tree() { return machine.deviceTree(); }
    // Null when no channel was ever added at 0x1F0, as in the no-unit failure case.
    const sim::IdeUnit* PrimaryMaster() {
        sim::IdeChannel* channel = machine.portBus().Channel(kPrimary);
        return channel == nullptr ? nullptr : channel->Unit(0);
    }

    sim::IdeUnit& Unit(std::uint16_t base, int position, sim::IdeUnitConfig config = Atapi()) {
        return machine.portBus().AddChannel(base).Attach(position, std::move(config), machine.clock());
    }
    // Puts a serial flash model of kChipSize bytes on the primary master and returns it, so tests
    // can read its contents or set its faults.
    sim::SpiFlash& UnitWithChip(sim::SpiFamily family, std::uint8_t maker, std::uint8_t device,
                                sim::IdeUnitConfig config = Atapi()) {
        return Unit(kPrimary, 0, std::move(config)).PlaceSpiFlash(sim::SpiFlashModel(family, maker, device, kChipSize));
    }

    // Built on first use, so a test can change the kit bytes, the tree or the units beforehand.
    // Resetting the pointer destroys the driver, which the re-enumeration test relies on. The port
    // factory hands back its failure text through the out-parameter, and both callbacks append to
    // the lists the tests inspect.
    TSerialDriver& Driver() {
        if (!driver) {
            driver = std::make_unique<TSerialDriver>(SerialDriverSeams{
                machine.clock(),
                [this](std::string& failure) -> std::unique_ptr<os::PortIo> {
                    auto ports = std::make_unique<TNtPort>(NtPortSeams{machine.System(), machine.Registry(), machine.Files(),
                                                                       machine.Services(), machine.portIoLibrary()},
                                                           PortIoKitFiles{kitLibrary, kitDriver});
                    failure = ports->Failure();
                    return ports;
                },
                [this] {
                    return std::make_unique<DevMgrChannels>(DevMgrEnvironment{machine.Files(), machine.System(), machine.Libraries(),
                                                                              tree(), machine.Storage(), machine.Registry(), nullptr});
                }});
            driver->SetStatusCallback([this](const std::string& text) { statuses.push_back(text); });
            driver->SetProgressCallback([this](int percent) { progress.push_back(percent); });
        }
        return *driver;
    }
    // Start-up as the main window does it: port access, then a detection that removes the CD-ROMs.
    TSerialDriver& Started() {
        // CreatePortAccess has to come before DetectDrives, which probes through that port I/O.
        TSerialDriver& serial = Driver();
        EXPECT_TRUE(serial.CreatePortAccess());
        EXPECT_TRUE(serial.PortAccessUsable()) << serial.PortAccessFailure();
        serial.DetectDrives(true);
        return serial;
    }
    bool Update(TSerialDriver& serial) {
        // The image is handed over again on every call, right before the update runs.
        serial.SetImage(image.data(), static_cast<std::uint32_t>(image.size()));
        return serial.Update();
    }
    bool Saw(const std::string& event) {
        const auto events = machine.deviceTree().Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    sim::Machine machine;
    // Filler bytes for the port-I/O kit's library and driver files; emptying both makes port
    // access unusable.
    Bytes kitLibrary = Bytes(65536, 0x4D);
    Bytes kitDriver = Bytes(6080, 0x5A);
    Bytes image = Image(64 * 1024 + 100);
    std::unique_ptr<TSerialDriver> driver;
    std::vector<std::string> statuses;
    std::vector<int> progress;
};

// Each case starts with a fresh driver and empty status and progress lists. It places its chip on
// the primary master before start-up, so exactly one drive is found.
TEST_F(SerialDriverTest, AFullUpdateLeavesTheImageInEachFamilysChip) {
    struct Case {
        const char* what;
        sim::SpiFamily family;
        std::uint8_t maker, device;
    };
    const Case cases[] = {
        {"Winbond: page program", sim::SpiFamily::Winbond, 0xEF, 0x14},
        {"Macronix: page program after a chip erase", sim::SpiFamily::Macronix, 0xC2, 0x13},
        {"SST: byte AAI", sim::SpiFamily::SstAai, 0xBF, 0x44},
        {"SST 080B: AAI with 0xAD throughout", sim::SpiFamily::SstAai, 0xBF, 0x8E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.reset();
        statuses.clear();
        progress.clear();
        sim::SpiFlash& chip = UnitWithChip(c.family, c.maker, c.device);
        TSerialDriver& serial = Started();
        ASSERT_EQ(serial.DriveCount(), 1);
        ASSERT_TRUE(Update(serial)) << SerialResultText(serial.ResultCode());
        EXPECT_EQ(serial.ResultCode(), 0);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.Contents().begin()));
        // One status text per stage of the update, in this order, ending with the leave.
        EXPECT_EQ(statuses, (std::vector<std::string>{"Initial variable ...", "Clear unit attention ...",
                                                      "Unlock low level flash ...", "Entering flash mode ...",
                                                      "Checking flash type ...", "Updating ...", "Leaving flash mode ..."}));
        ASSERT_FALSE(progress.empty());
        // Progress starts at 0 and ends at 100.
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        const sim::IdeUnit* unit = PrimaryMaster();
        EXPECT_FALSE(unit->InFlashMode()) << "the unit is out of flash mode after the update";
        EXPECT_EQ(unit->FlashModeLeaves(), 1u);
    }
}

// Two units sit on the controller's primary channel, and one each on the adapter's 8-port and
// 16-port ranges. A silent slave at 0x170 never answers INQUIRY.
TEST_F(SerialDriverTest, DetectionFindsSlaveBeforeMasterAndProbesRangesByTheirOwner) {
    Unit(kPrimary, 0, Atapi("MASTER DRIVE"));
    Unit(kPrimary, 1, Atapi("SLAVE DRIVE"));
    Unit(0xE800, 0, Atapi("ADAPTER CHANNEL"));
    Unit(0xE400, 0, Atapi("16-PORT RANGE"));
    tree().Add({.instanceId = kAdapter, .classGuid = kScsiAdapterGuid, .description = "IDE RAID adapter",
                .driverKey = "{4D36E97B-E325-11CE-BFC1-08002BE10318}\\0000",
                .resources = {{0x1F0, 0x1F7}, {0xE800, 0xE807}, {0xE400, 0xE40F}}});
    sim::IdeUnitConfig abnormal = Atapi("SILENT");
    abnormal.inquiryNeverAnswers = true;
    Unit(0x170, 1, abnormal);
    TSerialDriver& serial = Started();
    // 0x1F0 and 0x170 of the controller are not probed a second time, the adapter's 0x1F0 is;
    // a range that is not 8 ports long is never probed.
    ASSERT_EQ(serial.DriveCount(), 6);
    EXPECT_EQ(serial.ControllerCount(), 1);
    EXPECT_EQ(serial.AdapterCount(), 1);
    // The six drives are slave and master at 0x1F0, then the silent slave at 0x170 as an abnormal
    // device. The adapter's own 0x1F0 probe finds the same two units again, and the sixth is the
    // unit at 0xE800. rfind(prefix, 0) == 0 is a prefix test, since the product field may hold
    // more after the name.
    EXPECT_EQ(std::string(serial.DriveAt(0)->info.product).rfind("SLAVE DRIVE", 0), 0u);
    EXPECT_EQ(serial.DriveAt(0)->info.lun, 1);
    EXPECT_EQ(std::string(serial.DriveAt(1)->info.product).rfind("MASTER DRIVE", 0), 0u);
    EXPECT_EQ(serial.DriveAt(1)->info.lun, 0);
    EXPECT_STREQ(serial.DriveAt(2)->info.identity, kAbnormalDeviceIdentity);
    EXPECT_EQ(serial.DriveAt(2)->basePort, 0x170);
    EXPECT_EQ(serial.DriveAt(3)->basePort, kPrimary);
    EXPECT_EQ(serial.DriveAt(4)->basePort, kPrimary);
    EXPECT_EQ(serial.DriveAt(5)->basePort, 0xE800);
    // The first drive found is selected by default. Indices outside 0 to 5 give null and cannot be
    // selected.
    EXPECT_EQ(serial.SelectedIndex(), 0);
    EXPECT_EQ(serial.SelectedDrive(), serial.DriveAt(0));
    EXPECT_EQ(serial.DriveAt(6), nullptr);
    EXPECT_EQ(serial.DriveAt(-1), nullptr);
    EXPECT_FALSE(serial.SelectDrive(6));
}

// Start-up removes the CD-ROM before probing. A later detection with false does not re-enumerate.
// Destroying the driver re-enumerates the controller and waits at least 3 s of virtual time for
// it.
TEST_F(SerialDriverTest, CdRomsLeaveTheTreeFirstAndControllersAreReenumeratedAtTheEnd) {
    UnitWithChip(sim::SpiFamily::Winbond, 0xEF, 0x14);
    TSerialDriver& serial = Started();
    EXPECT_FALSE(tree().IsPresent(kCdRom)) << "the CD-ROM device is out before the ports are probed";
    EXPECT_EQ(serial.DriveCount(), 1);
    serial.DetectDrives(false);
    EXPECT_FALSE(Saw(std::string("reenumerate ") + kController));
    const double before = machine.clock().Seconds();
    driver.reset();
    EXPECT_TRUE(Saw(std::string("reenumerate ") + kController));
    EXPECT_GE(machine.clock().Seconds() - before, 3.0) << "the program waits for the re-enumeration";
}

// Each failure stops the update with its own result code: 2 with no unit, 3 when flash mode is
// never entered, 4 for an unknown layout or chip id, 5 when the chip cannot be erased, 6 when a
// program or erase does not complete. Where flash mode was entered, the leave is still sent and is
// the last status.
TEST_F(SerialDriverTest, FailuresGiveTheirResultCodes) {
    struct Case {
        const char* what;
        std::function<void(SerialDriverTest&)> arrange;
        std::int32_t code;
        bool leaves;  // the leave command was sent
    };
    const Case cases[] = {
        {"no unit found", [](SerialDriverTest&) {}, 2, false},
        {"the unit never enters flash mode",
         [](SerialDriverTest& t) {
             sim::IdeUnitConfig config = Atapi();
             config.neverEntersFlashMode = true;
             t.UnitWithChip(sim::SpiFamily::Winbond, 0xEF, 0x14, config);
         },
         3, false},
        {"a flash-mode layout no host knows",
         [](SerialDriverTest& t) {
             sim::IdeUnitConfig config = Atapi();
             config.flashModeStatus = 0x71;
             t.UnitWithChip(sim::SpiFamily::Winbond, 0xEF, 0x14, config);
         },
         4, true},
        {"a chip id the table does not hold",
         [](SerialDriverTest& t) { t.UnitWithChip(sim::SpiFamily::Winbond, 0xEF, 0x7A); }, 4, true},
        {"an Atmel chip cannot be erased",
         [](SerialDriverTest& t) { t.UnitWithChip(sim::SpiFamily::Atmel, 0x1F, 0x63); }, 5, true},
        {"a program that does not stick",
         [](SerialDriverTest& t) { t.UnitWithChip(sim::SpiFamily::Winbond, 0xEF, 0x14).Faults().stuckAddress = 0x1234; }, 6,
         true},
        {"an erase that never finishes",
         [](SerialDriverTest& t) { t.UnitWithChip(sim::SpiFamily::Winbond, 0xEF, 0x14).Faults().eraseNeverFinishes = true; },
         6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // arrange takes the fixture by reference, so the case lambdas can reach UnitWithChip.
        SerialDriverTest& self = *this;
        driver.reset();
        statuses.clear();
        // Each case starts from an empty primary channel.
        if (auto* channel = machine.portBus().Channel(kPrimary)) *channel = sim::IdeChannel();
        c.arrange(self);
        TSerialDriver& serial = Started();
        EXPECT_FALSE(Update(serial));
        EXPECT_EQ(serial.ResultCode(), c.code);
        // Checked only when a primary master exists. It must be out of flash mode in every case,
        // and its leave count shows whether the leave was sent.
        if (const sim::IdeUnit* unit = PrimaryMaster()) {
            EXPECT_FALSE(unit->InFlashMode());
            EXPECT_EQ(unit->FlashModeLeaves(), c.leaves ? 1u : 0u);
        }
        if (c.leaves) {
            EXPECT_EQ(statuses.back(), "Leaving flash mode ...");
        }
    }
}

// A selected drive whose base port is 0 is refused with result code 1. The reset inside the update
// keeps the image pointer and the length of 10 set just before.
TEST_F(SerialDriverTest, ARecordWithoutBasePortIsRefusedAndTheImageSurvivesTheReset) {
    UnitWithChip(sim::SpiFamily::Winbond, 0xEF, 0x14);
    TSerialDriver& serial = Started();
    serial.SetImage(image.data(), 10);
    EXPECT_EQ(serial.Engine().serial.image, image.data());
    serial.DriveAt(serial.SelectedIndex())->basePort = 0;
    EXPECT_FALSE(serial.Update());
    EXPECT_EQ(serial.ResultCode(), 1);
    EXPECT_EQ(serial.Engine().serial.image, image.data()) << "the update's reset keeps the image";
    EXPECT_EQ(serial.Engine().serial.imageLength, 10u);
}

// Without kit bytes, port access is unusable and carries a failure text. Started is not used, so
// DetectDrives never runs, no drive exists and Update fails with code 2.
TEST_F(SerialDriverTest, WithoutTheKitThePortAccessIsUnusableAndNothingIsFound) {
    UnitWithChip(sim::SpiFamily::Winbond, 0xEF, 0x14);
    kitLibrary.clear();
    kitDriver.clear();
    TSerialDriver& serial = Driver();
    serial.CreatePortAccess();
    EXPECT_FALSE(serial.PortAccessUsable());
    EXPECT_NE(serial.PortAccessFailure(), "");
    EXPECT_EQ(serial.DriveCount(), 0);
    EXPECT_FALSE(Update(serial));
    EXPECT_EQ(serial.ResultCode(), 2);
}

// Current returns the most recently constructed driver, and destroying that one leaves it null
// rather than going back to the older driver. With null seams port access cannot be created and
// detection finds nothing.
TEST(SerialDriverCurrent, TheLastConstructedIsCurrent) {
    sim::FakeClock clock;
    auto first = std::make_unique<TSerialDriver>(SerialDriverSeams{clock, nullptr, nullptr});
    EXPECT_EQ(TSerialDriver::Current(), first.get());
    {
        TSerialDriver second(SerialDriverSeams{clock, nullptr, nullptr});
        EXPECT_EQ(TSerialDriver::Current(), &second);
        EXPECT_FALSE(second.CreatePortAccess());
        second.DetectDrives(true);
        EXPECT_EQ(second.DriveCount(), 0);
    }
    EXPECT_EQ(TSerialDriver::Current(), nullptr);
}

}  // namespace
}  // namespace lowlevel::testing
