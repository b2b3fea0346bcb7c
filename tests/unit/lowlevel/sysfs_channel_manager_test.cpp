// The port back-end's device manager on Linux over a sysfs and procfs tree of the test's own: the
// CD-ROM devices leave and only they, the hosts are scanned after, the port list is read into
// command blocks, and a missing file is reported in the trace instead of ending the run. Last, the
// serial-flash engine over it finds the units on the simulated channels the port list names.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lowlevel/serial_driver.h"
#include "lowlevel/sysfs_channel_manager.h"
#include "sim/fake_clock.h"
#include "sim/port_bus.h"
#include "tests/support/bus_port_access.h"
#include "tests/support/sysfs_tree.h"
#include "tests/support/temp_directory.h"
#include "unit/lowlevel/port_fixture.h"

namespace lowlevel::testing {

using os::ChannelDeviceManager;
using os::ControllerKind;
using os::ControllerPorts;
using os::IoRange;

namespace {

using Lines = std::vector<std::string>;

// Formats each range as uppercase hex "BASE-END" with no padding, joined by single spaces. For
// example, {0x170, 0x177} becomes "170-177".
std::string Blocks(const std::vector<IoRange>& blocks) {
    std::string text;
    for (const IoRange& block : blocks) {
        char range[24];
        std::snprintf(range, sizeof range, "%s%llX-%llX", text.empty() ? "" : " ", static_cast<unsigned long long>(block.base),
                      static_cast<unsigned long long>(block.end));
        text += range;
    }
    return text;
}

class SysfsChannelManagerTest : public ::testing::Test {
protected:
    // The manager is made on first use and then kept, so one manager sees the tree's later
    // changes. Each trace line it emits is appended to `log` in order.
    SysfsChannelManager& Manager() {
        if (!manager) {
            manager = std::make_unique<SysfsChannelManager>(SysfsRoots{tree.Sysfs(), tree.Procfs()},
                                                            [this](const std::string& line) { log.push_back(line); });
        }
        return *manager;
    }

    testing_support::TempDirectory folder;
    testing_support::SysfsTree tree{folder.path()};
    std::unique_ptr<SysfsChannelManager> manager;
    Lines log;
};

// Only type-5 devices get "1" written to their delete attribute, while the disk (type 0) and tape
// (type 1) keep an unwritten one. No host is scanned during removal.
TEST_F(SysfsChannelManagerTest, OnlyTheCdRomsLeaveAndEveryHostIsScannedAfter) {
    tree.AddScsiDevice("0:0:0:0", 0);  // a disk
    tree.AddScsiDevice("1:0:0:0", 5);
    tree.AddScsiDevice("1:0:1:0", 1);  // a tape
    tree.AddScsiDevice("4:0:0:0", 5);
    for (const int host : {0, 1, 4, 12}) tree.AddHost(host);

    EXPECT_TRUE(Manager().RemoveCdRomDevices());
    EXPECT_EQ(tree.Deleted("1:0:0:0"), "1");
    EXPECT_EQ(tree.Deleted("4:0:0:0"), "1");
    EXPECT_EQ(tree.Deleted("0:0:0:0"), "") << "the disk was taken out";
    EXPECT_EQ(tree.Deleted("1:0:1:0"), "") << "the tape was taken out";
    EXPECT_EQ(tree.Scanned(1), "") << "a host was scanned before the end";

    // Reenumeration writes "- - -" to every host's scan file, including host 12, which has no
    // device, and logs each host after the count and removal lines.
    EXPECT_TRUE(Manager().ReenumerateControllers());
    for (const int host : {0, 1, 4, 12}) EXPECT_EQ(tree.Scanned(host), "- - -") << "host" << host;
    EXPECT_EQ(log, (Lines{"DM:CDROMS=2", "DM:REMOVE=1 1:0:0:0", "DM:REMOVE=1 4:0:0:0", "DM:RESCAN=1 host0",
                          "DM:RESCAN=1 host1", "DM:RESCAN=1 host4", "DM:RESCAN=1 host12"}));
}

// With an empty tree each call fails and logs one line. ListControllers returns 0 and empties the
// vector it was given, even though that vector held a range.
TEST_F(SysfsChannelManagerTest, MissingFilesAreReportedAndNothingIsCreated) {
    // Nothing at all: no device class, no host class, no port list.
    EXPECT_FALSE(Manager().RemoveCdRomDevices());
    std::vector<ControllerPorts> controllers{ControllerPorts{{IoRange{1, 8}}}};
    EXPECT_EQ(Manager().ListControllers(ControllerKind::HardDiskController, controllers), 0);
    EXPECT_TRUE(controllers.empty());
    EXPECT_FALSE(Manager().ReenumerateControllers());
    EXPECT_EQ(log, (Lines{"DM:CDROMS=0 the SCSI devices cannot be listed", "DM:RANGES=0 the port list cannot be read",
                          "DM:RESCAN=0 the SCSI hosts cannot be listed"}));

    // A CD-ROM without its attribute stays (and none is made for it); the one beside it goes. A
    // host without "scan" is reported, the others are still scanned.
    log.clear();
    // The false argument leaves out the delete attribute, so Deleted later returns nullopt (no
    // file) rather than "" (file never written).
    tree.AddScsiDevice("2:0:0:0", 5, false);
    tree.AddScsiDevice("3:0:0:0", 5);
    tree.AddHost(2, false);
    tree.AddHost(3);
    // Both calls report false because one item failed, even though the item beside it succeeded.
    EXPECT_FALSE(Manager().RemoveCdRomDevices());
    EXPECT_FALSE(Manager().ReenumerateControllers());
    EXPECT_EQ(tree.Deleted("2:0:0:0"), std::nullopt);
    EXPECT_EQ(tree.Scanned(2), std::nullopt);
    EXPECT_EQ(tree.Scanned(3), "- - -");
    EXPECT_EQ(log, (Lines{"DM:CDROMS=2", "DM:REMOVE=0 2:0:0:0 no delete attribute", "DM:REMOVE=1 3:0:0:0",
                          "DM:RESCAN=0 host2 no scan attribute", "DM:RESCAN=1 host3"}));
}

TEST_F(SysfsChannelManagerTest, TheRemovedDevicesHostsAreScannedEvenWhenTheHostListIsGone) {
    tree.AddScsiDevice("7:0:0:0", 5);
    tree.AddHost(7);
    EXPECT_TRUE(Manager().RemoveCdRomDevices());
    // Moving the host class away breaks listing. The host remembered from the removal is still
    // tried after the listing failure is logged, and it fails because its scan file is gone from
    // the expected path.
    std::filesystem::rename(folder.path() / "sys" / "class" / "scsi_host", folder.path() / "sys" / "hosts");
    EXPECT_FALSE(Manager().ReenumerateControllers());
    EXPECT_EQ(log.back(), "DM:RESCAN=0 host7 no scan attribute");
    EXPECT_EQ(log[log.size() - 2], "DM:RESCAN=0 the SCSI hosts cannot be listed");
}

// AtaCommandBlocks keeps only eight-port ranges whose owner is accepted, counts a block once, and
// outputs each kept block as its base and end. Owners such as ahci, a bare PCI function, and
// ranges that are malformed, reversed, beyond 16 bits or all zero are dropped. Hex is taken in
// either case, and CRLF endings and a missing final newline are both accepted.
TEST(AtaCommandBlocks, ReadsTheDriversEightPortBlocksOnceAndPassesOverOddLines) {
    struct Case {
        const char* what;
        std::string portList;
        const char* blocks;
    };
    const Case cases[] = {
        {"legacy channels under their PCI function; control ports and the bus-master block left out",
         testing_support::SysfsTree::kLegacyChannels, "170-177 1F0-1F7"},
        {"native-mode and add-in controllers by their driver's name",
         "d000-d007 : 0000:00:1f.2\n  d000-d007 : pata_via\nd100-d107 : sata_sil\nd200-d207 : ide0\n"
         "d300-d307 : libata\nD400-D407 : ATA1\n",
         "D000-D007 D100-D107 D200-D207 D300-D307 D400-D407"},
        {"owners that only look like one", "e000-e007 : ahci\ne100-e107 : video\ne200-e207 : data\ne300-e307 : 0000:00:1f.2\n", ""},
        {"a block listed twice counts once", "01f0-01f7 : ata_piix\n01f0-01f7 : libata\n", "1F0-1F7"},
        {"odd lines", "\n\ngarbage\n01f0-01f7 ata_piix\n01g0-01f7 : ata_piix\n01f7-01f0 : ata_piix\n"
                      "fffc-10003 : ata_piix\n123456789-12345678f : ata_piix\n-0177 : ata_piix\n0170- : ata_piix\n"
                      "0170-0177 : ata_piix\r\n",
         "170-177"},
        {"read without the right: every range 0000-0000", "0000-0000 : PCI Bus 0000:00\n  0000-0000 : ata_piix\n", ""},
        {"no final line end", "0170-0177 : pata_amd", "170-177"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Blocks(AtaCommandBlocks(c.portList)), c.blocks) << c.what;
}

// Each kept block becomes one hard-disk controller with that block as its only command range: the
// two legacy channels plus the nested C800 block. The log prints them zero-padded to four digits,
// and a SCSI adapter query returns 0 with the vector emptied.
TEST_F(SysfsChannelManagerTest, TheBlocksAreHardDiskControllersAndThereAreNoAdapters) {
    tree.SetPortList(std::string(testing_support::SysfsTree::kLegacyChannels) + "  c800-c807 : pata_jmicron\n");
    std::vector<ControllerPorts> controllers;
    EXPECT_EQ(Manager().ListControllers(ControllerKind::HardDiskController, controllers), 3);
    ASSERT_EQ(controllers.size(), 3u);
    EXPECT_EQ(controllers[2].commandRanges.size(), 1u);
    EXPECT_EQ(controllers[2].commandRanges[0].base, 0xC800u);
    EXPECT_EQ(controllers[2].commandRanges[0].end, 0xC807u);
    EXPECT_EQ(Manager().ListControllers(ControllerKind::ScsiAdapter, controllers), 0);
    EXPECT_TRUE(controllers.empty());
    EXPECT_EQ(log, (Lines{"DM:RANGES=3 0170-0177 01F0-01F7 C800-C807"}));
}

// The engine over the Linux device manager: the CD-ROM leaves before the first probe, the legacy
// channels the port list names are probed once, a native-mode channel only the port list knows is
// found, and the hosts are scanned when the engine goes.
TEST_F(SysfsChannelManagerTest, TheEngineFindsTheUnitsOnTheChannelsThePortListNames) {
    tree.AddScsiDevice("1:0:0:0", 5);
    tree.AddHost(1);
    tree.SetPortList(std::string(testing_support::SysfsTree::kLegacyChannels) + "  c800-c807 : pata_jmicron\n");
    sim::FakeClock clock;
    sim::PortBus bus(clock);
    bus.AddChannel(kPrimary).Attach(0, Atapi("PRIMARY"), clock);
    bus.AddChannel(0xC800).Attach(1, Atapi("NATIVE"), clock);
    // Port 0xD800 is absent from the port list, so its unit is never found.
    bus.AddChannel(0xD800).Attach(0, Atapi("UNLISTED"), clock);
    bool removedBeforeProbe = false;
    auto engine = std::make_unique<TSerialDriver>(SerialDriverSeams{
        clock,
        [&](std::string&) -> std::unique_ptr<os::PortIo> { return std::make_unique<testing_support::BusPorts>(bus); },
        [&]() -> std::unique_ptr<ChannelDeviceManager> {
            return std::make_unique<SysfsChannelManager>(SysfsRoots{tree.Sysfs(), tree.Procfs()}, [&](const std::string& line) {
                // Records whether the bus had seen no access when the CD-ROM was removed, which
                // proves removal comes before any port probe.
                if (line == "DM:REMOVE=1 1:0:0:0") removedBeforeProbe = bus.Accesses() == 0;
                log.push_back(line);
            });
        }});
    ASSERT_TRUE(engine->CreatePortAccess());
    engine->DetectDrives(true);
    EXPECT_TRUE(removedBeforeProbe) << "the CD-ROM was still there when the ports were probed";
    // Two drives are found: the primary one and the native channel's unit 1 at 0xC800. The three
    // controllers come from the port list.
    ASSERT_EQ(engine->DriveCount(), 2);
    EXPECT_EQ(engine->DriveAt(0)->basePort, kPrimary);
    EXPECT_EQ(engine->DriveAt(1)->basePort, 0xC800);
    EXPECT_EQ(engine->DriveAt(1)->info.lun, 1);
    EXPECT_EQ(engine->ControllerCount(), 3);
    EXPECT_EQ(engine->AdapterCount(), 0);
    // The host is scanned only when the engine is destroyed, not during detection.
    EXPECT_EQ(tree.Scanned(1), "");
    engine.reset();
    EXPECT_EQ(tree.Scanned(1), "- - -");
    EXPECT_EQ(log.back(), "DM:RESCAN=1 host1");
}

}  // namespace
}  // namespace lowlevel::testing
