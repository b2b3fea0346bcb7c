// The simulated machine: its storage stack (drive letters, opening, address and property
// queries, pass-through to the drive), its in-memory files, and the state report.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim/machine.h"
#include "sim/scenario.h"
#include "sim/sha256.h"
#include "tests/support/temp_directory.h"

namespace {

// EXPECT is used rather than ASSERT because gtest's fatal assertions need a function returning
// void; a failed load still hands back the machine.
std::unique_ptr<sim::Machine> MachineFrom(const std::string& text) {
    auto machine = std::make_unique<sim::Machine>();
    sim::ScenarioError error;
    EXPECT_TRUE(sim::LoadScenarioText(text, "test.ini", "", *machine, error)) << error.Text();
    return machine;
}

// Builds a pass-through request over the whole buffer; an empty buffer is sent as nullptr with
// length 0, and the timeout is 108000 seconds, 30 hours.
os::PassThroughResult Send(os::ScsiDevice& device, std::array<std::uint8_t, 12> cdb, os::DataDirection direction,
                           std::vector<std::uint8_t>& buffer) {
    os::PassThroughRequest request;
    request.cdb = cdb;
    request.direction = direction;
    request.buffer = buffer.empty() ? nullptr : buffer.data();
    request.length = static_cast<std::uint32_t>(buffer.size());
    request.timeoutSeconds = 108000;
    return device.PassThrough(request);
}

TEST(MachineStorage, ListsLettersInOrderAndTellsTheirTypes) {
    // Letters come back sorted whatever the section order; fixed_disks makes C and D fixed disks,
    // and each [drive] section is a CD-ROM.
    auto machine = MachineFrom("[drive G]\n[drive E]\n[machine]\nfixed_disks = D C\n");
    os::StorageSystem& storage = machine->Storage();
    EXPECT_EQ(storage.LogicalDriveRoots(), (std::vector<std::string>{"C:\\", "D:\\", "E:\\", "G:\\"}));
    EXPECT_EQ(storage.GetDriveType("C:\\"), os::DriveType::Fixed);
    EXPECT_EQ(storage.GetDriveType("G:\\"), os::DriveType::CdRom);
    // A letter that nothing declared gives NoRootDir.
    EXPECT_EQ(storage.GetDriveType("Q:\\"), os::DriveType::NoRootDir);

    // storage_bus = no hides the declared drive: only C is listed, and opening E fails with file
    // not found.
    auto hidden = MachineFrom("[machine]\nstorage_bus = no\n[drive E]\n");
    EXPECT_EQ(hidden->Storage().LogicalDriveRoots(), (std::vector<std::string>{"C:\\"}));
    std::uint32_t error = 0;
    EXPECT_EQ(hidden->Storage().Open("\\\\.\\E:", error), nullptr);
    EXPECT_EQ(error, os::kErrorFileNotFound);
}

TEST(MachineStorage, OpensByDeviceNameAndRoutesCommandsToThatDrive) {
    auto machine = MachineFrom("[drive E]\nrevision = EEEE\n[drive F]\nrevision = FFFF\nopen_error = 5\n");
    std::uint32_t error = 0;
    // Device names are matched without regard to case: lower-case e: opens drive E.
    auto device = machine->Storage().Open("\\\\.\\e:", error);
    ASSERT_NE(device, nullptr);
    std::vector<std::uint8_t> reply(96);
    // INQUIRY for 96 bytes reaches drive E, whose revision sits at bytes 32..35.
    const auto result = Send(*device, {0x12, 0, 0, 0, 96}, os::DataDirection::DataIn, reply);
    ASSERT_TRUE(result.callSucceeded);
    EXPECT_EQ(std::string(reply.begin() + 32, reply.begin() + 36), "EEEE");

    // open_error makes Open fail with that error code.
    EXPECT_EQ(machine->Storage().Open("\\\\.\\F:", error), nullptr);
    EXPECT_EQ(error, 5u);
    EXPECT_EQ(machine->Storage().Open("\\\\.\\Z:", error), nullptr);
    EXPECT_EQ(error, os::kErrorFileNotFound);
    EXPECT_EQ(machine->Storage().Open("E:", error), nullptr);
}

TEST(MachineStorage, AddressQueryAnswersHasNoAddressOrFails) {
    // address takes port:path:target:lun, none, or fails.
    auto machine = MachineFrom("[drive E]\naddress = 2:1:3:0\n[drive F]\naddress = none\n[drive G]\naddress = fails\n");
    std::uint32_t error = 0;
    os::ScsiAddress address;
    // length starts at 99 so that each call is seen to set it.
    std::uint32_t length = 99;
    auto e = machine->Storage().Open("\\\\.\\E:", error);
    // A real address answers with 8 bytes filled in from the scenario.
    ASSERT_TRUE(e->GetAddress(address, length));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(address.portNumber, 2);
    EXPECT_EQ(address.pathId, 1);
    EXPECT_EQ(address.targetId, 3);
    auto f = machine->Storage().Open("\\\\.\\F:", error);
    // address = none succeeds but gives length 0.
    ASSERT_TRUE(f->GetAddress(address, length));
    EXPECT_EQ(length, 0u);
    auto g = machine->Storage().Open("\\\\.\\G:", error);
    // address = fails makes the query itself fail.
    EXPECT_FALSE(g->GetAddress(address, length));
}

TEST(MachineStorage, PropertyQueryGivesTheBusType) {
    auto machine = MachineFrom("[drive E]\nbus = usb\n[drive F]\n");
    std::uint32_t error = 0;
    std::array<std::uint8_t, 40> block{};
    // Byte 28 of the descriptor holds the bus type: 7 for bus = usb, 2 when no bus is set.
    ASSERT_TRUE(machine->Storage().Open("\\\\.\\E:", error)->QueryProperty(block));
    EXPECT_EQ(block[28], 7);
    // The block is cleared between queries so that a value from the previous drive cannot pass the
    // check.
    block.fill(0);
    ASSERT_TRUE(machine->Storage().Open("\\\\.\\F:", error)->QueryProperty(block));
    EXPECT_EQ(block[28], 2);
    block.fill(0);
    block[0] = 1;  // not the device descriptor
    EXPECT_FALSE(machine->Storage().Open("\\\\.\\F:", error)->QueryProperty(block));
}

TEST(MachineStorage, PathThatLosesNoDataCommands) {
    // With nodata_lost, the path drops no-data commands and still reports success.
    auto machine = MachineFrom("[machine]\nnodata_lost = yes\n[drive E]\ndisc = yes\n");
    std::uint32_t error = 0;
    auto device = machine->Storage().Open("\\\\.\\E:", error);
    std::vector<std::uint8_t> none;
    // PREVENT reported done, but the lock never reaches the drive
    EXPECT_TRUE(Send(*device, {0x1E, 0, 0, 0, 0x01}, os::DataDirection::NoData, none).callSucceeded);
    // The drive's record counts commands by opcode, so a dropped command leaves no 0x1E entry.
    EXPECT_EQ(machine->Drive('E')->Record().commandsByOpcode.count(0x1E), 0u);
    std::vector<std::uint8_t> sixteen(16);
    Send(*device, {0x1E, 0, 0, 0, 0x01}, os::DataDirection::DataIn, sixteen);
    EXPECT_TRUE(machine->Drive('E')->Medium().prevent) << "the 16-byte data-in form gets through";
}

TEST(MachineStorage, DriveThatLeftTheBusCannotBeOpened) {
    auto machine = MachineFrom("[drive E]\ntransfer_flags = 0x04\ndrop_after_commit = yes\n");
    std::uint32_t error = 0;
    auto device = machine->Storage().Open("\\\\.\\E:", error);
    std::vector<std::uint8_t> chunk(4096, 0x42);
    // WRITE BUFFER mode 5, buffer 1, offset 0x008000 from bytes 3..5, length 0x001000 = 4096 from
    // bytes 6..8.
    ASSERT_EQ(Send(*device, {0x3B, 0x05, 0x01, 0x00, 0x80, 0x00, 0x00, 0x10, 0x00}, os::DataDirection::DataOut, chunk).scsiStatus, 0);
    std::vector<std::uint8_t> none;
    // A zero-length WRITE BUFFER with 0x80 in byte 9 commits, and drop_after_commit then takes the
    // drive off the bus.
    ASSERT_TRUE(Send(*device, {0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0x80}, os::DataDirection::NoData, none).callSucceeded);
    // After that even TEST UNIT READY fails at the call level, and a new Open finds nothing.
    const auto gone = Send(*device, {0x00}, os::DataDirection::NoData, none);
    EXPECT_FALSE(gone.callSucceeded);
    EXPECT_EQ(machine->Storage().Open("\\\\.\\E:", error), nullptr);
}

TEST(MachineFiles, InMemoryFilesBehaveLikeWindowsFiles) {
    sim::Machine machine;
    os::Files& files = machine.Files();
    EXPECT_FALSE(files.Exists("C:\\log.txt"));
    {
        auto log = files.OpenAppend("C:\\log.txt");
        ASSERT_NE(log, nullptr);
        log->Write("START\n");
        log->Write("END=0\n");
    }
    // Text finds the file whatever the case and slash direction, and each written \n is stored as
    // \r\n.
    EXPECT_EQ(machine.Files().Text("c:/LOG.TXT"), "START\r\nEND=0\r\n");
    std::uint64_t size = 0;
    ASSERT_TRUE(files.Size("C:\\log.txt", size));
    // Two lines of 7 bytes each.
    EXPECT_EQ(size, 14u);
    std::vector<std::uint8_t> part;
    // The read stops at the end of the file: 7 bytes come back from offset 7, though 100 were
    // asked.
    ASSERT_TRUE(files.ReadAt("C:\\log.txt", 7, 100, part));
    EXPECT_EQ(std::string(part.begin(), part.end()), "END=0\r\n");
    // Offset 15 lies past the 14-byte file, so the read fails.
    EXPECT_FALSE(files.ReadAt("C:\\log.txt", 15, 1, part));
    machine.Files().SetReadOnly("C:\\log.txt", true);
    // A read-only file can be neither removed nor opened for append.
    EXPECT_FALSE(files.Remove("C:\\log.txt"));
    EXPECT_EQ(files.OpenAppend("C:\\log.txt"), nullptr);
    machine.Files().SetReadOnly("C:\\log.txt", false);
    EXPECT_TRUE(files.Remove("C:\\log.txt"));
    EXPECT_TRUE(files.Remove("C:\\log.txt")) << "a missing file is not an error";
}

TEST(MachineReport, TellsIdentityDigestCommandsAndReboot) {
    auto machine = MachineFrom("[drive E]\ntransfer_flags = 0x04\nreboot_seconds = 0\n[drive F]\n");
    std::uint32_t error = 0;
    auto device = machine->Storage().Open("\\\\.\\E:", error);
    std::vector<std::uint8_t> image(4096, 0);
    // A template at offset 100 of the image: bytes 0, 1, 3 and 4 are its header, and vendor,
    // product and revision follow from offset 108.
    image[100] = 0x05;
    image[101] = 0x80;
    image[103] = '2';
    image[104] = 0x1F;
    const std::string fields = "ACME    DVDRW AX-16     R1ZZ";
    std::copy(fields.begin(), fields.end(), image.begin() + 108);
    // The image goes to buffer offset 0x8000 and is then committed; reboot_seconds = 0 makes the
    // reboot immediate, so the report shows the identity from the template.
    ASSERT_EQ(Send(*device, {0x3B, 0x05, 0x01, 0x00, 0x80, 0x00, 0x00, 0x10, 0x00}, os::DataDirection::DataOut, image).scsiStatus, 0);
    std::vector<std::uint8_t> none;
    ASSERT_EQ(Send(*device, {0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0x80}, os::DataDirection::NoData, none).scsiStatus, 0);
    machine->SetExitCode(3010);

    const std::string report = machine->Report();
    // The digest is taken over the drive's flash after the commit.
    const std::string digest = sim::Sha256::HexDigest(machine->Drive('E')->Flash());
    EXPECT_NE(report.find("[machine]\nexit_code = 3010\n"), std::string::npos);
    EXPECT_NE(report.find("[drive E]\nvendor = ACME\nproduct = DVDRW AX-16\nrevision = R1ZZ\n"), std::string::npos) << report;
    EXPECT_NE(report.find("flash_sha256 = " + digest + "\n"), std::string::npos);
    EXPECT_NE(report.find("rebooted = yes\nreboots = 1\ncommits = 1\n"), std::string::npos);
    // Commands are counted by opcode: two WRITE BUFFER commands.
    EXPECT_NE(report.find("commands = 3B:2\n"), std::string::npos) << report;
    // Drive F was never written, so it keeps the default vendor and shows no reboot.
    EXPECT_NE(report.find("[drive F]\nvendor = ZERFIN"), std::string::npos);
    EXPECT_NE(report.find("rebooted = no"), std::string::npos);

    testing_support::TempDirectory folder;
    ASSERT_TRUE(machine->WriteReport(folder.File("report.ini")));
    // Reading back in binary means the file must equal the report byte for byte, line endings
    // included.
    std::ifstream in(folder.File("report.ini"), std::ios::binary);
    std::ostringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), report);
}

// What the program asked of the simulated Windows reaches the report: the accepted restarts and
// shutdowns, the run-once entries and the boot list; a refused restart is not reported.
TEST(MachineReport, TellsRestartsRunOnceEntriesAndTheBootList) {
    // A [registry ...] section seeds a value, and the multi: prefix makes it a multi-string.
    auto machine = MachineFrom(
        "[registry HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager]\n"
        "BootExecute = multi:autocheck autochk *|sweeper /boot\n");
    // Before any request, exit_windows is empty and no run_once line appears.
    EXPECT_NE(machine->Report().find("exit_windows =\n"), std::string::npos) << machine->Report();
    EXPECT_EQ(machine->Report().find("run_once."), std::string::npos);

    // Shutdown | Force is accepted and is reported as 0x5.
    ASSERT_TRUE(machine->System().RequestExit(os::kExitShutdown | os::kExitForce));
    // Clearing exitWindowsAccepted makes later requests fail, and the refused reboot leaves
    // exit_windows at 0x5.
    machine->systemState().exitWindowsAccepted = false;
    EXPECT_FALSE(machine->System().RequestExit(os::kExitReboot));
    const auto key = machine->Registry().CreateKey(os::RegistryRoot::LocalMachine,
                                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
    ASSERT_NE(key, nullptr);
    // A value written under RunOnce shows in the report as run_once.<name> = <data>.
    ASSERT_TRUE(key->Write("Check", os::RegistryValue::String("\"C:\\Zerfin\\zerfin.exe\" /VANTORCHECK 0 1.06")));

    const std::string report = machine->Report();
    EXPECT_NE(report.find("exit_windows = 0x5\n"), std::string::npos) << report;
    EXPECT_NE(report.find("run_once.Check = \"C:\\Zerfin\\zerfin.exe\" /VANTORCHECK 0 1.06\n"), std::string::npos) << report;
    EXPECT_NE(report.find("boot_execute = autocheck autochk *|sweeper /boot\n"), std::string::npos) << report;
}

}  // namespace

namespace {

TEST(MachineSystem, ScenarioFactsAnswerThroughTheSystemInterfaces) {
    // win7-x64 gives version 6.1 and a process running under WOW64; admin = no gives the standard
    // user token groups.
    auto machine = MachineFrom("[machine]\nwindows = win7-x64\nadmin = no\nac_power = offline\nbattery_flag = 4\n");
    os::SystemInfo& system = machine->System();
    os::VersionRecord version;
    ASSERT_TRUE(system.ReadVersionEx(version));
    EXPECT_EQ(version.majorVersion, 6u);
    EXPECT_EQ(version.minorVersion, 1u);
    bool wow64 = false;
    ASSERT_TRUE(system.IsWow64Process(wow64));
    EXPECT_TRUE(wow64);
    os::PowerStatus power;
    ASSERT_TRUE(system.ReadPowerStatus(power));
    // ac_power = offline reads as AC line status 0; battery_flag passes through unchanged.
    EXPECT_EQ(power.acLineStatus, 0);
    EXPECT_EQ(power.batteryFlag, 4);
    std::vector<os::Sid> groups;
    ASSERT_TRUE(system.ProcessTokenGroups(groups));
    EXPECT_EQ(groups, sim::StandardUserTokenGroups());
    EXPECT_EQ(machine->Registry().CreateKey(os::RegistryRoot::LocalMachine, "SOFTWARE\\Zerfin"), nullptr)
        << "a standard user cannot write HKLM";
}

}  // namespace
