// The Linux SG_IO transport without a device: the request it builds, how it reads the kernel's
// answer, and the drive locator over a sysfs tree laid out in a temporary folder.
#include "os/posix/sgio_posix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "atapi/atapi_device.h"
#include "sim/fake_clock.h"

namespace os::posix {
namespace {

namespace fs = std::filesystem;

// Every test shares this 12-byte command. Its distinct bytes at positions 0, 9 and 10 let the copy
// into the SG_IO block be checked by position. The 108000-second time-out tests the conversion to
// milliseconds.
PassThroughRequest Request(DataDirection direction, std::uint8_t* buffer, std::uint32_t length) {
    PassThroughRequest request;
    request.cdb = {0x3B, 0x05, 0x01, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x7F, 0x02, 0x00};
    request.direction = direction;
    request.buffer = buffer;
    request.length = length;
    request.timeoutSeconds = 108000;
    return request;
}

// Each direction maps to its sg_io_hdr constant. A DataOut of zero length becomes SG_DXFER_NONE
// with a null pointer, the same as NoData.
TEST(SgioRequestTest, CarriesTheCommandItsDataPhaseAndTheTimeOut) {
    std::uint8_t data[4096] = {};
    struct {
        DataDirection direction;
        std::uint8_t* buffer;
        std::uint32_t length;
        int sgDirection;
        unsigned sgLength;
    } cases[] = {
        {DataDirection::DataIn, data, 96, SG_DXFER_FROM_DEV, 96},
        {DataDirection::DataOut, data, 4096, SG_DXFER_TO_DEV, 4096},
        {DataDirection::NoData, nullptr, 0, SG_DXFER_NONE, 0},
        {DataDirection::DataOut, data, 0, SG_DXFER_NONE, 0},
    };
    for (const auto& c : cases) {
        SgIoRequest sg;
        BuildSgIoRequest(Request(c.direction, c.buffer, c.length), sg);
        const sg_io_hdr_t& h = sg.header;
        EXPECT_EQ(h.interface_id, 'S');
        EXPECT_EQ(h.dxfer_direction, c.sgDirection);
        EXPECT_EQ(h.dxfer_len, c.sgLength);
        // dxferp points at the caller's buffer only when bytes move; otherwise it is null.
        EXPECT_EQ(h.dxferp, c.sgLength ? static_cast<void*>(data) : nullptr);
        EXPECT_EQ(h.cmd_len, 12);
        // cmdp and sbp point into the SgIoRequest's own arrays, so that object must stay in place
        // until the ioctl returns.
        ASSERT_EQ(h.cmdp, sg.cdb.data());
        EXPECT_EQ(sg.cdb[0], 0x3B);
        EXPECT_EQ(sg.cdb[9], 0x7F);
        EXPECT_EQ(sg.cdb[10], 0x02);
        EXPECT_EQ(h.mx_sb_len, 18);
        EXPECT_EQ(h.sbp, sg.sense.data());
        // The time-out is converted from seconds to milliseconds: 108000 s becomes 108000000 ms,
        // which still fits the unsigned 32-bit field.
        EXPECT_EQ(h.timeout, 108000u * 1000u);
    }
}

TEST(SgioRequestTest, ReadsStatusSenseAndTransferredBytes) {
    std::uint8_t data[128] = {};
    SgIoRequest sg;
    BuildSgIoRequest(Request(DataDirection::DataIn, data, 128), sg);

    // The bytes transferred are the length minus resid: 128 - 28 = 100.
    sg.header.resid = 28;
    PassThroughResult good = ReadSgIoResult(sg, true, 0);
    EXPECT_TRUE(good.callSucceeded);
    EXPECT_EQ(good.scsiStatus, 0);
    EXPECT_EQ(good.transferred, 100u);

    // CHECK CONDITION: the call completed, with its sense bytes (NOT READY, medium not present).
    sg.header.status = 2;
    // A check condition with driver status 0x08 still counts as a completed call. The result keeps
    // status 2 and the sense bytes that were written.
    sg.header.driver_status = 0x08;
    sg.header.sb_len_wr = 18;
    sg.sense[0] = 0x70;
    sg.sense[2] = 0x02;
    sg.sense[12] = 0x3A;
    PassThroughResult check = ReadSgIoResult(sg, true, 0);
    EXPECT_TRUE(check.callSucceeded);
    EXPECT_EQ(check.scsiStatus, 2);
    EXPECT_EQ(check.sense[2], 0x02);
    EXPECT_EQ(check.sense[12], 0x3A);
}

// A time-out shows in three ways (host status 0x03, driver status 0x06, or ETIMEDOUT from a failed
// ioctl), and all three give kErrorSemTimeout. Host status 0x01 gives 31, EACCES gives access
// denied and ENODEV gives file not found. Each case reports the call as failed.
TEST(SgioRequestTest, TimeOutsAndFailuresReadAsTheSystemErrorsTheProgramKnows) {
    std::uint8_t data[16] = {};
    struct {
        const char* name;
        bool ioctlOk;
        int error;
        unsigned host;
        unsigned driver;
        std::uint32_t expected;
    } cases[] = {
        {"host time-out", true, 0, 0x03, 0, kErrorSemTimeout},
        {"driver time-out", true, 0, 0, 0x06, kErrorSemTimeout},
        {"call timed out", false, ETIMEDOUT, 0, 0, kErrorSemTimeout},
        {"host gone", true, 0, 0x01, 0, 31},
        {"no permission", false, EACCES, 0, 0, kErrorAccessDenied},
        {"no device", false, ENODEV, 0, 0, kErrorFileNotFound},
    };
    for (const auto& c : cases) {
        SgIoRequest sg;
        BuildSgIoRequest(Request(DataDirection::DataIn, data, 16), sg);
        sg.header.host_status = static_cast<unsigned short>(c.host);
        sg.header.driver_status = static_cast<unsigned short>(c.driver);
        const PassThroughResult result = ReadSgIoResult(sg, c.ioctlOk, c.error);
        EXPECT_FALSE(result.callSucceeded) << c.name;
        EXPECT_EQ(result.systemError, c.expected) << c.name;
    }
}

// A sysfs tree with the links and files the locator reads.
class SgioLocatorTest : public ::testing::Test {
protected:
    // The folder name joins the run's random seed and the test name, so tests never share a tree.
    // It is removed first, so leftovers under the same name cannot leak in.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("zerfin-sysfs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "block");
        fs::create_directories(root_ / "class" / "scsi_generic");
        fs::create_directories(root_ / "devices");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes devices/<address>/type holding the peripheral type, and a <classDir>/<name>/device
    // symlink to that folder. The type and the link's target address are what the locator reads.
    void AddDevice(const std::string& classDir, const std::string& name, const std::string& address, int type) {
        const fs::path device = root_ / "devices" / address;
        fs::create_directories(device);
        std::ofstream(device / "type") << type << "\n";
        fs::create_directories(root_ / classDir / name);
        fs::create_directory_symlink(device, root_ / classDir / name / "device");
    }

    fs::path root_;
};

// sg1 shares sr0's address and is dropped as the same drive. sg0 has type 0 and is skipped. sg2
// has no block node and is kept under its sg path. The three sort by host 1, 2, 3 and take letters
// from D.
TEST_F(SgioLocatorTest, FindsOpticalDrivesWithTheirAddressesInAddressOrder) {
    AddDevice("block", "sr1", "3:0:1:0", 5);
    AddDevice("block", "sr0", "1:0:0:0", 5);
    AddDevice("class/scsi_generic", "sg0", "0:0:0:0", 0);  // a disk
    AddDevice("class/scsi_generic", "sg1", "1:0:0:0", 5);  // the same drive as sr0
    AddDevice("class/scsi_generic", "sg2", "2:1:4:2", 5);  // a CD-ROM without a block node

    const auto drives = FindOpticalDrives(root_.string(), "/dev");
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].devicePath, "/dev/sr0");
    EXPECT_EQ(drives[0].root, "D:\\");
    EXPECT_EQ(drives[1].devicePath, "/dev/sg2");
    EXPECT_EQ(drives[1].host, 2u);
    EXPECT_EQ(drives[1].address.portNumber, 1);  // the second of hosts 1, 2, 3
    EXPECT_EQ(drives[1].address.pathId, 1);
    EXPECT_EQ(drives[1].address.targetId, 4);
    EXPECT_EQ(drives[1].address.lun, 2);
    EXPECT_EQ(drives[1].root, "E:\\");
    EXPECT_EQ(drives[2].devicePath, "/dev/sr1");
    EXPECT_EQ(drives[2].root, "F:\\");
}

TEST_F(SgioLocatorTest, StorageShowsTheDrivesAsCdRomRootsAndReportsAMissingNode) {
    AddDevice("block", "sr0", "0:0:0:0", 5);
    // The device root here points at a folder that is never created, so no node for sr0 exists
    // under it.
    const auto storage = MakeSgioStorage(root_.string(), (root_ / "dev").string());
    ASSERT_EQ(storage->LogicalDriveRoots(), std::vector<std::string>{"D:\\"});
    EXPECT_EQ(storage->GetDriveType("D:\\"), DriveType::CdRom);
    EXPECT_EQ(storage->GetDriveType("C:\\"), DriveType::NoRootDir);

    std::uint32_t error = 0;
    // Open fails with file-not-found both for a listed drive whose node is missing and for a
    // letter that was never listed.
    EXPECT_EQ(storage->Open("\\\\.\\D:", error), nullptr);  // no node under the device root
    EXPECT_EQ(error, kErrorFileNotFound);
    error = 0;
    EXPECT_EQ(storage->Open("\\\\.\\Q:", error), nullptr);
    EXPECT_EQ(error, kErrorFileNotFound);
}

// Real machines give every AHCI port and USB device a SCSI host of its own: host numbers of 16
// and more are common, and the drive table packs the port into four bits of its sort key.
TEST_F(SgioLocatorTest, LargeHostNumbersBecomeSmallPortsInHostOrderAndNoDriveIsLost) {
    AddDevice("block", "sr4", "256:0:0:0", 5);
    AddDevice("block", "sr0", "1:0:0:0", 5);
    AddDevice("block", "sr2", "16:0:0:0", 5);
    AddDevice("block", "sr1", "15:0:0:0", 5);
    AddDevice("block", "sr3", "33:0:0:0", 5);
    AddDevice("class/scsi_generic", "sg9", "33:0:1:0", 5);  // a second drive on host 33
    AddDevice("class/scsi_generic", "sg0", "0:0:0:0", 0);   // a disk: not counted among the hosts

    const auto drives = FindOpticalDrives(root_.string(), "/dev");
    const struct {
        const char* node;
        unsigned host;
        int port;
        const char* root;
    } expected[] = {
        {"/dev/sr0", 1, 0, "D:\\"},  {"/dev/sr1", 15, 1, "E:\\"}, {"/dev/sr2", 16, 2, "F:\\"},
        {"/dev/sr3", 33, 3, "G:\\"}, {"/dev/sg9", 33, 3, "H:\\"}, {"/dev/sr4", 256, 4, "I:\\"},
    };
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].devicePath, expected[i].node) << i;
        EXPECT_EQ(drives[i].host, expected[i].host) << i;
        EXPECT_EQ(drives[i].address.portNumber, expected[i].port) << i;
        EXPECT_EQ(drives[i].root, expected[i].root) << i;
    }

    // The drive object over the same tree, with device nodes to open, keeps every drive in its
    // table, ordered by the ports given.
    fs::create_directories(root_ / "dev");
    // An empty file at each node path is enough for the storage to open every drive.
    for (const char* node : {"sr0", "sr1", "sr2", "sr3", "sr4", "sg9"}) std::ofstream(root_ / "dev" / node) << "";
    const auto storage = MakeSgioStorage(root_.string(), (root_ / "dev").string());
    sim::FakeClock clock;
    MissingAspiLibrary aspi;
    // The device is built directly over the sgio storage with a fake clock and no ASPI library.
    // Its table therefore holds exactly the drives the locator found, in the same order and with
    // the same ports.
    atapi::AtapiDevice device(atapi::AtapiEnvironment{.storage = *storage, .aspi = aspi, .clock = clock,
                                                             .facts = {}, .showError = {}});
    ASSERT_EQ(device.DriveCount(), std::size(expected));
    for (int slot = 0; slot < device.DriveCount(); ++slot) {
        const atapi::DriveInfo* drive = device.DriveAt(slot);
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(std::string(drive->rootPath), expected[slot].root) << slot;
        EXPECT_EQ(drive->port, expected[slot].port) << slot;
    }
}

}  // namespace
}  // namespace os::posix
