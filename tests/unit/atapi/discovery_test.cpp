// What construction learns from the system: the no-data test under WOW64 and the workaround it
// switches on, and loading ASPI on the 95/98/ME family with its messages.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/atapi/device_fixture.h"

namespace atapi::testing {
namespace {

bool Locked(AtapiDevice& device) {
    EXPECT_TRUE(device.Commands().ModeSense10(true, 0, 0x2A, 240));
    return (device.ReplyBuffer()[14] & 0x02) != 0;
}

using NoDataTest = DeviceTest;

// With a 64-bit Windows and a storage stack set to lose no-data commands, construction reports
// WOW64 and runs its no-data test, which turns the workaround on. The rest of the test checks what
// the workaround does to ordinary commands.
TEST_F(NoDataTest, LostNoDataCommandsGetASixteenByteDataPhaseUnderWow64) {
    UseWindowsVersion("win7-x64");
    machine_.storageSettings().noDataLost = true;
    AddDrive('D');
    const auto device = MakeDevice();
    EXPECT_TRUE(device->Wow64());
    EXPECT_TRUE(device->NoDataWorkaround());

    ASSERT_TRUE(device->SelectDrive(0));
    // SelectDrive sends commands of its own, so the record is emptied first and the next take
    // holds only TEST UNIT READY.
    TakeSent();
    // Filling 32 bytes with 0xAA shows how far the substituted data phase writes: the first 16
    // bytes must come back zeroed and byte 16 must be left alone.
    std::memset(device->ReplyBuffer(), 0xAA, 32);
    device->Commands().TestUnitReady();
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].direction, os::DataDirection::DataIn);
    EXPECT_EQ(sent[0].length, 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(device->ReplyBuffer()[i], 0) << i;
    EXPECT_EQ(device->ReplyBuffer()[16], 0xAA);

    // The lock now reaches the drive.
    EXPECT_FALSE(Locked(*device));
    // Locked read false just before, so reading true after PREVENT ALLOW MEDIUM REMOVAL proves the
    // no-data command really reached the drive through the 16-byte data-in phase.
    ASSERT_TRUE(device->Commands().PreventAllowMediumRemoval(false, true));
    EXPECT_TRUE(Locked(*device));

    // An empty WRITE BUFFER goes without data, so it becomes data in too; a zero-length
    // data-out command keeps its direction.
    TakeSent();
    // WRITE BUFFER with length 0 carries no data and is rewritten like TEST UNIT READY.
    // CbWriteMemory with a null buffer and zero length keeps DataOut, though, as the checks below
    // show, it also goes out with length 16.
    device->Commands().WriteBufferChunk(0, 0, 0x7F);
    device->Vendor().CbWriteMemory(0x100, nullptr, 0);
    const auto empty = TakeSent();
    // The check is at least two rather than exactly two, and only the first and last commands are
    // examined, because the vendor call may send more than one command.
    ASSERT_GE(empty.size(), 2u);
    EXPECT_EQ(empty.front().cdb[0], 0x3B);
    EXPECT_EQ(empty.front().direction, os::DataDirection::DataIn);
    EXPECT_EQ(empty.front().length, 16u);
    EXPECT_EQ(empty.back().cdb[0], 0xCB);
    EXPECT_EQ(empty.back().direction, os::DataDirection::DataOut);
    EXPECT_EQ(empty.back().length, 16u);
}

// Without noDataLost the test sees the command arrive, so the workaround stays off. The lock bit
// reads clear after selection, so the test left the drive unlocked.
TEST_F(NoDataTest, DeliveredNoDataCommandsNeedNoWorkaroundAndTheLockIsRestored) {
    UseWindowsVersion("win7-x64");
    AddDrive('D');
    const auto device = MakeDevice();
    EXPECT_TRUE(device->Wow64());
    EXPECT_FALSE(device->NoDataWorkaround());
    ASSERT_TRUE(device->SelectDrive(0));
    EXPECT_FALSE(Locked(*device));
    TakeSent();
    device->Commands().TestUnitReady();
    const auto sent = TakeSent();
    EXPECT_EQ(sent[0].direction, os::DataDirection::NoData);
    EXPECT_EQ(sent[0].length, 0u);
}

// Without UseWindowsVersion the fixture's default system is used, and Wow64 reads false for it.
// Even with noDataLost set, the test is skipped: nothing sent during construction is a MODE
// SENSE(10), 0x5A.
TEST_F(NoDataTest, NotTestedWithoutWow64) {
    machine_.storageSettings().noDataLost = true;
    AddDrive('D');
    const auto device = MakeDevice();
    EXPECT_FALSE(device->Wow64());
    EXPECT_FALSE(device->NoDataWorkaround());
    for (const auto& sent : sent_) EXPECT_NE(sent.cdb[0], 0x5A);
}

// A WNASPI32 that fails in the ways the loader tells apart.
class FailingAspi final : public os::AspiLibrary {
public:
    // A manager that reports one host adapter holding a CD-ROM, so once loading succeeds, the
    // value from SupportInfo is the only thing that can fail. Execute returns a default result.
    class Manager final : public os::AspiManager {
    public:
        explicit Manager(std::uint32_t support) : support_(support) {}
        std::uint32_t SupportInfo() override { return support_; }
        std::uint8_t HostAdapterInquiry(std::uint8_t, std::uint8_t& count) override {
            count = 1;
            return os::kAspiStatusComplete;
        }
        std::uint8_t DeviceType(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t& type) override {
            type = os::kAspiDeviceTypeCdRom;
            return os::kAspiStatusComplete;
        }
        os::AspiResult Execute(const os::AspiRequest&) override { return {}; }

    private:
        // Returned unchanged by SupportInfo, so each case can put its own value before the loader.
        std::uint32_t support_;
    };

    FailingAspi(os::AspiLoadError error, std::uint32_t support) : error_(error), support_(support) {}
    // Each call is counted in loads, and error_ goes out through the reference. A Manager is built
    // only when error_ is None, so the three missing-library and missing-procedure cases stop
    // before SupportInfo is ever asked.
    std::unique_ptr<os::AspiManager> Load(os::AspiLoadError& error) override {
        ++loads;
        error = error_;
        if (error_ != os::AspiLoadError::None) return nullptr;
        return std::make_unique<Manager>(support_);
    }
    // Lets the tests check that construction calls the loader exactly once on the 95/98/ME family
    // and never on the NT family.
    int loads = 0;

private:
    os::AspiLoadError error_;
    std::uint32_t support_;
};

using AspiLoadingTest = DeviceTest;

// The three load errors each have their own caption. The four support values after a successful
// load share the caption "GetASPISupportInfo:". Every case must show one box, list no drive and
// still report ASPI in use.
TEST_F(AspiLoadingTest, EachFailureShowsItsMessageAndLeavesTheTableEmpty) {
    UseWindowsVersion("win98");
    AddDrive('D');
    const struct {
        os::AspiLoadError error;
        std::uint32_t support;
        const char* text;
        const char* caption;
    } cases[] = {
        {os::AspiLoadError::LibraryMissing, 0, "LoadLibrary:\nWNASPI32.DLL not found.", "Error FS 002"},
        {os::AspiLoadError::SupportInfoMissing, 0, "GetProcAddress:\nGetASPI32SupportInfo not fount.", "Error FS 003"},
        {os::AspiLoadError::SendCommandMissing, 0, "GetProcAddress:\npfnSendASPI32Command not found.", "Error FS 004"},
        {os::AspiLoadError::None, 0xE100, "Old ASPI manager.", "GetASPISupportInfo:"},
        {os::AspiLoadError::None, 0xE200, "ASPI for Windows does not support real mode.", "GetASPISupportInfo:"},
        {os::AspiLoadError::None, 0xE300, "Could not find the ASPI manager.", "GetASPISupportInfo:"},
        {os::AspiLoadError::None, 0x0400, "Error initializing ASPI.", "GetASPISupportInfo:"},
    };
    for (const auto& c : cases) {
        // errorBoxes_ is fixture state shared across the loop, so it is cleared so that only this
        // construction's message is counted.
        errorBoxes_.clear();
        FailingAspi aspi(c.error, c.support);
        // Loading, messages and the drive scan all happen in the constructor; afterwards the
        // object is only inspected.
        const AtapiDevice device(Environment(aspi));
        EXPECT_EQ(aspi.loads, 1);
        ASSERT_EQ(errorBoxes_.size(), 1u) << c.text;
        EXPECT_EQ(errorBoxes_[0].first, c.text);
        EXPECT_EQ(errorBoxes_[0].second, c.caption);
        EXPECT_EQ(device.DriveCount(), 0) << c.text;
        // AspiInUse follows the Windows family, not whether loading succeeded, so it stays true
        // even with an empty table.
        EXPECT_TRUE(device.AspiInUse());
    }
    EXPECT_TRUE(sent_.empty());  // the storage stack is not used on this family
}

// Environment() without a library gives the simulated machine's own, which has no WNASPI32.
// LoadLibrary's message appears whatever the host running the tests has installed.
TEST_F(AspiLoadingTest, TheSimulatedMachineHasNoAspiManagerWhateverTheHostHas) {
    UseWindowsVersion("win98");
    AddDrive('D');
    const AtapiDevice device(Environment());
    ASSERT_EQ(errorBoxes_.size(), 1u);
    EXPECT_EQ(errorBoxes_[0].first, "LoadLibrary:\nWNASPI32.DLL not found.");
    EXPECT_EQ(errorBoxes_[0].second, "Error FS 002");
    EXPECT_EQ(device.DriveCount(), 0);
    EXPECT_TRUE(sent_.empty());
}

// Without UseWindowsVersion the fixture runs the NT family. There, loads stays 0, no message box
// appears, and drive D is found through the storage stack.
TEST_F(AspiLoadingTest, NtFamilyDoesNotLoadAspi) {
    AddDrive('D');
    FailingAspi aspi(os::AspiLoadError::LibraryMissing, 0);
    const AtapiDevice device(Environment(aspi));
    EXPECT_EQ(aspi.loads, 0);
    EXPECT_TRUE(errorBoxes_.empty());
    EXPECT_EQ(device.DriveCount(), 1);
    EXPECT_FALSE(device.AspiInUse());
}

}  // namespace
}  // namespace atapi::testing
