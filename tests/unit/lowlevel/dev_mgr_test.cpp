// The device manager against the simulated machine's device tree and storage stack.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lowlevel/dev_mgr.h"
#include "sim/device_tree.h"
#include "sim/machine.h"

namespace lowlevel {
namespace {

// The parent chain reports this instance id's VEN_ and DEV_ fields as the controller's vendorId
// 0x8086 and deviceId 0x7111.
constexpr const char* kController = "PCI\\VEN_8086&DEV_7111&SUBSYS_00000000&REV_01\\3&267A616A&0&39";
constexpr const char* kChannel0 = "PCIIDE\\IDECHANNEL\\4&1&0";
constexpr const char* kChannel1 = "PCIIDE\\IDECHANNEL\\4&1&1";
constexpr const char* kCdRomClass = "{4D36E965-E325-11CE-BFC1-08002BE10318}";

// Splits a trace file's text at each CR LF and returns every line ending in a single \n, which is
// the form the expectations are written in. Any text after the last CR LF is dropped, and empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The trace files are text files: each line ends in CR LF on disk.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start) + "\n");
    }
    return lines;
}

// Matches whole lines only, including trailing spaces and the \n. An expectation must therefore
// copy a trace line exactly, such as the space before the line end in Constructor ok.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A machine with a dual-channel IDE controller (its ranges listed on the controller, none on the
// channels) and a CD-ROM drive on each channel.
class DevMgrTest : public ::testing::Test {
protected:
    // Declaring the device-install libraries gives the manager the entry points its support check
    // looks for; one test erases a single export to make that check fail. The controller lists two
    // command ranges, each followed by its control port, plus an I/O range at 0xF000 and a memory
    // range flagged true. The channels list no ranges, so every range lookup climbs to the
    // controller.
    DevMgrTest() {
        sim::DeclareDeviceInstallLibraries(machine.libraryState());
        tree.SetComputerName(machine.systemState().computerName);
        tree.Add({.instanceId = kController, .classGuid = lowlevel::kHardDiskControllerGuid,
                  .description = "Dual IDE controller", .driverKey = "{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0000",
                  .resources = {{0x1F0, 0x1F7}, {0x3F6, 0x3F6}, {0x170, 0x177}, {0x376, 0x376}, {0xF000, 0xF00F},
                                {0xFEB00000, 0xFEB00FFF, true}}});
        // Channel n gets address n and a driver key ending in 000(n+1). Channel 0's key therefore
        // ends in 0001 and channel 1's in 0002, which are the keys the timing-mode test writes to.
        for (int channel = 0; channel < 2; ++channel) {
            tree.Add({.instanceId = channel == 0 ? kChannel0 : kChannel1, .parentId = kController,
                      .classGuid = lowlevel::kHardDiskControllerGuid, .description = "IDE channel",
                      .driverKey = "{4D36E96A-E325-11CE-BFC1-08002BE10318}\\000" + std::to_string(channel + 1),
                      .address = static_cast<std::uint32_t>(channel), .uiNumber = 0});
        }
    }

    // A CD-ROM drive at a letter, on a channel, with the device interface the storage stack opens.
    void AddCdRom(char letter, int channel, sim::AddressQuery query, os::ScsiAddress address,
                  const std::string& enumerator = "IDE") {
        // The drive is added to the machine under its letter and then as a node under the chosen
        // channel. The interface path is mapped back to the letter in the storage settings, which
        // ties the device node to its drive.
        machine.AddDrive(letter, sim::DriveConfig{}, query, address);
        const std::string id = "IDE\\CDROMZERFIN\\5&1&" + std::to_string(channel) + "&" + letter;
        const std::string path = std::string("\\\\?\\ide#cdrom#") + letter + "#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";
        tree.Add({.instanceId = id, .parentId = channel == 0 ? kChannel0 : kChannel1, .classGuid = kCdRomClass,
                  .description = std::string("CD-ROM ") + letter, .enumerator = enumerator,
                  .hardwareId = "IDE\\CdRomZERFIN", .friendlyName = std::string("ZERFIN ") + letter,
                  .interfaceClass = kCdRomInterfaceGuid, .interfacePath = path});
        machine.storageSettings().interfacePaths[path] = letter;
    }

    // The manager is built on first use, so a test can set up the tree, the files and the exports
    // before the constructor runs. The constructor already writes the first root-trace line and
    // clears the old temporary trace. No log callback is passed here.
    TDevMgr& Manager() {
        if (!manager) {
            manager = std::make_unique<TDevMgr>(DevMgrEnvironment{machine.Files(), machine.System(), machine.Libraries(),
                                                                  tree, machine.Storage(), machine.Registry(), nullptr});
        }
        return *manager;
    }

    std::vector<std::string> RootTrace() { return Lines(machine.Files().Text("C:\\DEBUG.TXT")); }
    std::vector<std::string> TempTrace() { return Lines(machine.Files().Text("C:\\TEMP\\DEBUG.TXT")); }

    sim::Machine machine;
    sim::DeviceTree tree{machine.libraryState()};
    std::unique_ptr<TDevMgr> manager;
};

// F's all-zero address sorts before E's. G's address query fails, so G goes last with
// scsiAddressValid false. Records follow this order, not the order in which the drives were added.
TEST_F(DevMgrTest, RecordsAreOrderedBySCSIAddressWithTheUnreadableOnesLast) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {.portNumber = 1, .pathId = 0, .targetId = 1});   // key 0x1010
    AddCdRom('F', 0, sim::AddressQuery::Answers, {});                                              // key 0x0000
    AddCdRom('G', 1, sim::AddressQuery::Fails, {});
    ASSERT_TRUE(Manager().Initialize());
    ASSERT_EQ(Manager().RecordCount(), 3);
    const auto& records = Manager().Records();
    EXPECT_EQ(records[0].friendlyName, "ZERFIN F");
    EXPECT_EQ(records[1].friendlyName, "ZERFIN E");
    EXPECT_EQ(records[2].friendlyName, "ZERFIN G");
    EXPECT_TRUE(records[1].scsiAddressValid);
    EXPECT_EQ(records[1].scsiAddress.portNumber, 1);
    EXPECT_FALSE(records[2].scsiAddressValid);
}

// Both drives have port 0 and target 1, so their keys tie, and the tie puts F, which was added
// after E, in front.
TEST_F(DevMgrTest, EqualSCSIKeysPutTheLaterRecordFirst) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {.targetId = 1});
    AddCdRom('F', 1, sim::AddressQuery::Answers, {.targetId = 1});
    ASSERT_TRUE(Manager().Initialize());
    EXPECT_EQ(Manager().Records()[0].friendlyName, "ZERFIN F");
    EXPECT_EQ(Manager().Records()[1].friendlyName, "ZERFIN E");
}

// The drive on channel 1 gets a chain of channel 1, then the controller, then the root;
// functionNumber 1 and UIAddress 1 follow from the channel's address 1. Because the channel lists
// no ranges, the controller's second command/control pair is taken. The range 0x170 through 0x177
// gives length 8, and 0x376 alone gives length 1.
TEST_F(DevMgrTest, ARecordKnowsItsPropertiesParentChainAndChannelRanges) {
    AddCdRom('E', 1, sim::AddressQuery::Answers, {.portNumber = 1});
    ASSERT_TRUE(Manager().Initialize());
    ASSERT_EQ(Manager().RecordCount(), 1);
    const RegDataRecord& record = Manager().Records()[0];
    EXPECT_EQ(record.instanceId, "IDE\\CDROMZERFIN\\5&1&1&E");
    EXPECT_EQ(record.interfacePath, "\\\\?\\ide#cdrom#E#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}");
    EXPECT_EQ(record.description, "CD-ROM E");
    EXPECT_EQ(record.hardwareId, "IDE\\CdRomZERFIN");
    EXPECT_EQ(record.classGuid, kCdRomClass);
    EXPECT_TRUE(record.ide);

    ASSERT_NE(record.parentChain, nullptr);
    EXPECT_EQ(record.parentChain->instanceId, kChannel1);
    EXPECT_TRUE(record.parentChain->uiNumberValid);
    EXPECT_EQ(record.parentChain->functionNumber, 1);
    const DevNodeInfo* controller = record.parentChain->next.get();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->instanceId, kController);
    EXPECT_EQ(controller->vendorId, 0x8086);
    EXPECT_EQ(controller->deviceId, 0x7111);
    ASSERT_NE(controller->next, nullptr);
    EXPECT_EQ(controller->next->instanceId, sim::kRootInstanceId);

    // The channel lists no ranges: the controller's, chosen by the channel's address 1.
    EXPECT_EQ(record.UIAddress, 1u);
    EXPECT_TRUE(record.channelNumberKnown);
    EXPECT_TRUE(record.ioFound);
    EXPECT_EQ(record.rangeCount, 2u);
    EXPECT_EQ(record.commandBase, 0x170u);
    EXPECT_EQ(record.commandLength, 8u);
    EXPECT_EQ(record.controlBase, 0x376u);
    EXPECT_EQ(record.controlLength, 1u);
    EXPECT_TRUE(record.memoryFound);
    EXPECT_EQ(record.memoryRanges[0], (std::pair<std::uint32_t, std::uint32_t>{0xFEB00000, 0x1000}));

    // The root trace logs the failed lookup on the channel, the climb to the parent, the chosen
    // pair's index 1, and that pair's base written in hex without a prefix.
    const auto root = RootTrace();
    EXPECT_TRUE(Contains(root, "IO Address not found \n"));
    EXPECT_TRUE(Contains(root, "Get parent for IO Address \n"));
    EXPECT_TRUE(Contains(root, "IO Resource (1)\n"));
    EXPECT_TRUE(Contains(root, "tMyIOResource.IO_Addr[t].IOD_Alloc_Base = 170\n"));
    EXPECT_TRUE(Contains(root, "Mem IO Resource (0)\n"));
}

// Trace text is compared verbatim, and the support-check line appears twice: once from the
// constructor and once after GetCdRomRegistryInfo is called. dwCountDriver = 3 counts the
// controller and both channels in the controller class, and dwCount = 1 counts the one CD-ROM. The
// temporary trace is restarted at construction, so the line put there beforehand is gone.
TEST_F(DevMgrTest, TheTraceFilesTellEachStep) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {});
    machine.Files().PutText("C:\\TEMP\\DEBUG.TXT", "left from before\n");
    ASSERT_TRUE(Manager().Initialize());
    const auto root = RootTrace();
    ASSERT_GE(root.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(root.begin(), root.begin() + 6),
              (std::vector<std::string>{"Constructor ok \n", "Check sysytem support\n", "Check sysytem support ok\n",
                                        "new memory for mRegData\n", "call GetCdRomRegistryInfo\n",
                                        "Check sysytem support\n"}));
    EXPECT_TRUE(Contains(root, "dwCount = 1\n"));
    EXPECT_TRUE(Contains(root, "dwCountDriver = 3\n"));
    EXPECT_TRUE(Contains(root, "DRIVER = {4D36E96A-E325-11CE-BFC1-08002BE10318}\\0000...i=0\n"));
    EXPECT_EQ(root.back(), "call LoadTxModeSetting\n");
    const auto temp = TempTrace();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.front(), "call fpSetupDiGetClassDevs\n");
    EXPECT_TRUE(Contains(temp, "nCount = 0\n"));
    EXPECT_TRUE(Contains(temp, "call fpSetupDiGetDeviceRegistryProperty SPDRP_FRIENDLYNAME\n"));
    EXPECT_FALSE(Contains(temp, "left from before\n"));
    // Destroying the manager appends the last root-trace line, so the reset has to come before
    // that check.
    manager.reset();
    EXPECT_EQ(RootTrace().back(), "Deconstructor ok \n");
}

// Links planted at the trace names by someone else are never followed: nothing is truncated or
// appended through them, and the run log says so once per file. The temporary folder's name is
// cleared at construction as the old trace is (the link goes, not its target); a second name
// planted there afterwards is refused as well.
TEST_F(DevMgrTest, TraceNamesPlantedAsLinksAreNeverFollowed) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {});
    sim::MemoryFiles& files = machine.Files();
    files.PutText("C:\\WINDOWS\\system32\\config\\SAM", "hive");
    files.PutText("C:\\WINDOWS\\win.ini", "[fonts]\n");
    files.PlantLink("C:\\DEBUG.TXT", "C:\\WINDOWS\\system32\\config\\SAM");
    files.PlantLink("C:\\TEMP\\DEBUG.TXT", "C:\\WINDOWS\\system32\\config\\SAM");
    std::vector<std::string> logLines;
    {
        // The block ends the manager's life before the checks, so its destructor's trace writes
        // are covered too. The callback passed as the environment's last member receives one line
        // for each refused trace name.
        TDevMgr devices(DevMgrEnvironment{machine.Files(), machine.System(), machine.Libraries(), tree, machine.Storage(),
                                          machine.Registry(), nullptr,
                                          [&logLines](const std::string& line) { logLines.push_back(line); }});
        EXPECT_FALSE(files.IsLink("C:\\TEMP\\DEBUG.TXT"));
        // Construction removed the symbolic link at the temporary trace name, and a hard link to
        // win.ini is now planted there. The later trace writes must refuse it rather than append
        // to win.ini.
        files.PlantLink("C:\\TEMP\\DEBUG.TXT", "C:\\WINDOWS\\win.ini", sim::MemoryFiles::LinkKind::Hard);
        ASSERT_TRUE(devices.Initialize());
        EXPECT_TRUE(devices.RescanPC());
    }
    // Both link targets keep their content. The root trace name stays a link, because only the
    // temporary name is cleared at construction.
    EXPECT_EQ(files.Text("C:\\WINDOWS\\system32\\config\\SAM"), "hive");
    EXPECT_EQ(files.Text("C:\\WINDOWS\\win.ini"), "[fonts]\n");
    EXPECT_TRUE(files.IsLink("C:\\DEBUG.TXT"));
    EXPECT_EQ(logLines, (std::vector<std::string>{"DEVTRACE=0 C:\\DEBUG.TXT is a link, not followed",
                                                  "DEVTRACE=0 C:\\TEMP\\DEBUG.TXT has more than one name (a hard link)"}));
}

// With no CD-ROM in the tree, Initialize still succeeds and builds zero records.
TEST_F(DevMgrTest, NoCdRomLetterLeavesNoRecordButSucceeds) {
    EXPECT_TRUE(Manager().Initialize());
    EXPECT_EQ(Manager().RecordCount(), 0);
}

// Erasing one cfgmgr32 export makes the support check fail. Every later call then returns false
// without touching the tree: the channel is still present, and the trace never reaches the check's
// ok line.
TEST_F(DevMgrTest, AMissingEntryPointFailsEveryOperationAfterTheCheck) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {});
    machine.libraryState().exports["cfgmgr32.dll"].erase("CM_Get_Sibling");
    EXPECT_FALSE(Manager().Initialize());
    EXPECT_FALSE(Manager().RemoveDevice(kChannel0));
    EXPECT_FALSE(Manager().RescanPC());
    EXPECT_TRUE(tree.IsPresent(kChannel0));
    EXPECT_FALSE(Contains(RootTrace(), "Check sysytem support ok\n"));
}

// The first record's parent is channel 0. Removing it also takes away the CD-ROM node under it and
// leaves channel 1, and RescanPC brings the CD-ROM back. OpenSets 0 shows that each device set
// opened during removal and rescan was closed again. The machine name in the trace comes from
// SetComputerName in the fixture.
TEST_F(DevMgrTest, RemovingTheDrivesParentAndRescanningBringsItBack) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {});
    ASSERT_TRUE(Manager().Initialize());
    const std::string parent = Manager().Records()[0].parentChain->instanceId;
    ASSERT_TRUE(Manager().RemoveDevice(parent));
    EXPECT_FALSE(tree.IsPresent(kChannel0));
    EXPECT_FALSE(tree.IsPresent("IDE\\CDROMZERFIN\\5&1&0&E"));
    EXPECT_TRUE(tree.IsPresent(kChannel1));
    ASSERT_TRUE(Manager().RescanPC());
    EXPECT_TRUE(tree.IsPresent("IDE\\CDROMZERFIN\\5&1&0&E"));
    EXPECT_EQ(tree.OpenSets(), 0);
    const auto root = RootTrace();
    EXPECT_TRUE(Contains(root, std::string("sTargetDrvId: ") + kChannel0 + "\n"));
    EXPECT_TRUE(Contains(root, "DeviceInfoData.cbSize: 28\n"));
    EXPECT_TRUE(Contains(root, "fpSetupDiCallClassInstaller OK\n"));
    EXPECT_TRUE(Contains(root, "Before RescanPC: \\\\ZERFIN-PC\n"));
    EXPECT_EQ(root.back(), "RescanPC OK: \\\\ZERFIN-PC\n");
}

// An unknown instance id fails before anything is opened: no device set stays open and the tree
// records no event. A node marked cannotRemove makes the class installer fail, and that node stays
// present.
TEST_F(DevMgrTest, RemoveDeviceFailures) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {});
    EXPECT_FALSE(Manager().RemoveDevice("PCIIDE\\IDECHANNEL\\NOTHERE"));
    EXPECT_EQ(tree.OpenSets(), 0);
    EXPECT_TRUE(tree.Events().empty());

    tree.Add({.instanceId = "ROOT\\STUCK\\0000", .classGuid = kCdRomClass, .cannotRemove = true});
    EXPECT_FALSE(Manager().RemoveDevice("ROOT\\STUCK\\0000"));
    EXPECT_TRUE(tree.IsPresent("ROOT\\STUCK\\0000"));
    EXPECT_TRUE(Contains(RootTrace(), "fpSetupDiCallClassInstaller FAIL\n"));
}

// Without Initialize, a failing connection ends RescanPC right after its first trace line, and the
// call returns false.
TEST_F(DevMgrTest, RescanPCThatCannotConnectWritesOnlyItsFirstLine) {
    tree.SetConnectFails(true);
    EXPECT_FALSE(Manager().RescanPC());
    const auto root = RootTrace();
    EXPECT_EQ(root.back(), "Before RescanPC: \\\\ZERFIN-PC\n");
}

// RemoveCdRomDevices takes away only the CD-ROM nodes and leaves the channels.
// ReenumerateControllers brings both drives back, and neither call needs Initialize first.
TEST_F(DevMgrTest, CdRomDevicesRemovedComeBackWithTheControllers) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {});
    AddCdRom('F', 1, sim::AddressQuery::Answers, {.targetId = 1});
    ASSERT_TRUE(Manager().RemoveCdRomDevices());
    EXPECT_FALSE(tree.IsPresent("IDE\\CDROMZERFIN\\5&1&0&E"));
    EXPECT_FALSE(tree.IsPresent("IDE\\CDROMZERFIN\\5&1&1&F"));
    EXPECT_TRUE(tree.IsPresent(kChannel0));
    ASSERT_TRUE(Manager().ReenumerateControllers());
    EXPECT_TRUE(tree.IsPresent("IDE\\CDROMZERFIN\\5&1&0&E"));
    EXPECT_TRUE(tree.IsPresent("IDE\\CDROMZERFIN\\5&1&1&F"));
}

// The controller's four port ranges become two pairs in the order listed: 0x1F0 with 0x3F6, and
// 0x170 with 0x376. The range at 0xF000 is not counted in ioCount, and the memory range gives
// memCount 1. A channel with no ranges of its own and an unknown id both return false.
TEST_F(DevMgrTest, DeviceResourcesPairEachCommandRangeWithItsControlRange) {
    tMyIOResource resources;
    ASSERT_TRUE(Manager().GetDeviceResources(kController, resources));
    ASSERT_EQ(resources.ioCount, 2);
    EXPECT_EQ(resources.IO_Addr[0].base, 0x1F0u);
    EXPECT_EQ(resources.controlAddr[0].base, 0x3F6u);
    EXPECT_EQ(resources.IO_Addr[1].base, 0x170u);
    EXPECT_EQ(resources.controlAddr[1].end, 0x376u);
    EXPECT_EQ(resources.memCount, 1);
    EXPECT_FALSE(Manager().GetDeviceResources(kChannel0, resources));  // no ranges of its own
    EXPECT_FALSE(Manager().GetDeviceResources("PCI\\NOTHERE", resources));
}

// Neither the drive's channel at address 0 nor its controller lists any ranges. So the record
// falls back to the legacy ports for channel 0: command 0x1F0 with length 8, and control 0x3F6
// with length 1.
TEST_F(DevMgrTest, AChannelWithoutAnyRangesFallsBackToTheLegacyPorts) {
    // A second controller that lists no ranges anywhere; its first channel at address 0.
    tree.Add({.instanceId = "PCI\\VEN_1106&DEV_0571\\3&2", .classGuid = kHardDiskControllerGuid});
    tree.Add({.instanceId = "PCIIDE\\IDECHANNEL\\4&2&0", .parentId = "PCI\\VEN_1106&DEV_0571\\3&2",
              .classGuid = kHardDiskControllerGuid, .address = 0, .uiNumber = 0});
    machine.AddDrive('E', sim::DriveConfig{}, sim::AddressQuery::Answers, {});
    tree.Add({.instanceId = "IDE\\CDROMX\\1", .parentId = "PCIIDE\\IDECHANNEL\\4&2&0", .classGuid = kCdRomClass,
              .enumerator = "IDE", .interfaceClass = kCdRomInterfaceGuid, .interfacePath = "\\\\?\\x"});
    machine.storageSettings().interfacePaths["\\\\?\\x"] = 'E';
    ASSERT_TRUE(Manager().Initialize());
    const RegDataRecord& record = Manager().Records()[0];
    EXPECT_TRUE(record.ioFound);
    EXPECT_EQ(record.commandBase, 0x1F0u);
    EXPECT_EQ(record.commandLength, 8u);
    EXPECT_EQ(record.controlBase, 0x3F6u);
    EXPECT_EQ(record.controlLength, 1u);
}

// Records are ordered E then F, so record 0 reads channel 0's key ending in 0001 and record 1
// reads channel 1's key ending in 0002. The expected current modes keep only the highest set bit:
// 0x1F gives 0x10, and 0x410 gives 0x400. The allowed mask 0xFFFFFFFF reads back as -1, and a
// value of the wrong type or no value at all gives 0.
TEST_F(DevMgrTest, TimingModesAreReadFromTheChannelsDriverKey) {
    AddCdRom('E', 0, sim::AddressQuery::Answers, {.targetId = 0});
    AddCdRom('F', 1, sim::AddressQuery::Answers, {.targetId = 1});
    const std::string key0 = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0001";
    const std::string key1 = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}\\0002";
    machine.registryState().Set(os::RegistryRoot::LocalMachine, key0, "MasterDeviceTimingMode", os::RegistryValue::Dword(0x1F));
    machine.registryState().Set(os::RegistryRoot::LocalMachine, key0, "MasterDeviceTimingModeAllowed",
                                os::RegistryValue::Dword(0xFFFFFFFF));
    machine.registryState().Set(os::RegistryRoot::LocalMachine, key1, "SlaveDeviceTimingMode", os::RegistryValue::Dword(0x410));
    machine.registryState().Set(os::RegistryRoot::LocalMachine, key1, "UserSlaveDeviceTimingModeAllowed",
                                os::RegistryValue::String("wrong type"));
    ASSERT_TRUE(Manager().Initialize());
    const auto& records = Manager().Records();
    EXPECT_EQ(records[0].currentMode, 0x10);
    EXPECT_EQ(records[0].allowedModes, -1);
    EXPECT_EQ(records[0].userAllowedModes, 0);
    EXPECT_EQ(records[1].currentMode, 0x400);
    EXPECT_EQ(records[1].userAllowedModes, 0);
}

}  // namespace
}  // namespace lowlevel
