// ASPI for Windows through a stand-in manager: a pair of entry points that answer the SRB
// records the way an ASPI manager does, with a simulated drive on adapter 0, target 1. Checks
// the records as the manager receives them, waiting on the event and by polling, and a drive
// object that finds and identifies the drive through ASPI.
#include "os/win32/aspi_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "atapi/atapi_device.h"
#include "os/win32/aspi_srb.h"
#include "sim/fake_clock.h"
#include "sim/mtk_drive.h"

namespace os::win32 {
namespace {

constexpr std::uint8_t kStatusError = 0x04;     // SS_ERR
constexpr std::uint8_t kStatusNoDevice = 0x82;  // SS_NO_DEVICE
constexpr std::uint8_t kDriveTarget = 1;

// How the stand-in manager completes a command.
enum class Completion { AtOnce, LaterWithEvent, LaterWithoutEvent, Never };

// The entry points are plain functions with no context, so they reach this state through the
// global `manager`.
struct StandInManager {
    sim::MtkDrive* drive = nullptr;
    std::uint32_t support = 0x0101;  // SS_COMP, one adapter
    Completion completion = Completion::AtOnce;
    std::vector<std::vector<std::uint8_t>> received;  // every record as it arrived
    // Completes a delayed command; the fixture joins it before the record or the global goes away.
    std::thread worker;
};
// Set in the fixture's constructor and cleared in its destructor; the entry points dereference it,
// so they may only run while a fixture exists.
StandInManager* manager = nullptr;

// Turns an exec record into a pass-through request: 12 CDB bytes, a direction from the flags
// (NoData when neither is set), and length 0 when there is no buffer.
void RunOnDrive(SRB_ExecSCSICmd* srb) {
    PassThroughRequest request;
    std::memcpy(request.cdb.data(), srb->CDBByte, 12);
    request.direction = (srb->SRB_Flags & kSrbDirIn) ? DataDirection::DataIn
                        : (srb->SRB_Flags & kSrbDirOut) ? DataDirection::DataOut
                                                        : DataDirection::NoData;
    request.buffer = srb->SRB_BufPointer;
    request.length = srb->SRB_BufPointer ? srb->SRB_BufLen : 0;
    request.timeoutSeconds = 60;
    const PassThroughResult result = manager->drive->Execute(request);
    // The sense data and target status are written back before SRB_Status, which the caller waits
    // on.
    std::memcpy(srb->SenseArea, result.sense.data(), kAspiSenseLength);
    srb->SRB_TargStat = result.scsiStatus;
    // The status is stored last through atomic_ref so that a polling thread sees completion only
    // after the other fields are in place; a failed call or a non-zero SCSI status gives SS_ERR.
    std::atomic_ref<std::uint8_t>(srb->SRB_Status)
        .store(result.callSucceeded && result.scsiStatus == 0 ? kAspiStatusComplete : kStatusError);
}

std::uint32_t StandInSupportInfo() { return manager->support; }

// Records each record with the size the manager would see (60 bytes for an adapter inquiry, 12 for
// a device type, the full exec record otherwise) and then answers it by command code.
std::uint32_t StandInSend(void* record) {
    auto* bytes = static_cast<std::uint8_t*>(record);
    const std::size_t size = bytes[0] == kScHaInquiry ? 60 : bytes[0] == kScGetDevType ? 12 : sizeof(SRB_ExecSCSICmd);
    manager->received.emplace_back(bytes, bytes + size);
    switch (bytes[0]) {
        case kScHaInquiry: {
            auto* srb = static_cast<SRB_HAInquiry*>(record);
            srb->HA_Count = 1;
            // Only adapter 0 exists; any other adapter id gets a status other than complete.
            srb->SRB_Status = srb->SRB_HaId == 0 ? kAspiStatusComplete : 0x81;
            return srb->SRB_Status;
        }
        case kScGetDevType: {
            auto* srb = static_cast<SRB_GDEVBlock*>(record);
            const bool drive = srb->SRB_HaId == 0 && srb->SRB_Target == kDriveTarget && srb->SRB_Lun == 0;
            // Type 5 is returned only for the drive's address; every other address gets
            // SS_NO_DEVICE.
            srb->SRB_DeviceType = drive ? 5 : 0;
            srb->SRB_Status = drive ? kAspiStatusComplete : kStatusNoDevice;
            return srb->SRB_Status;
        }
        default: break;
    }
    auto* srb = static_cast<SRB_ExecSCSICmd*>(record);
    // AtOnce completes before returning, the two Later modes complete on the worker after 20 ms,
    // only LaterWithEvent signals the event, and Never leaves the record pending.
    switch (manager->completion) {
        case Completion::AtOnce: RunOnDrive(srb); break;
        case Completion::LaterWithEvent:
        case Completion::LaterWithoutEvent:
            // The lambda keeps the raw record pointer, so the record must outlive the worker;
            // Inquire joins it before returning.
            manager->worker = std::thread([srb, signal = manager->completion == Completion::LaterWithEvent] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                RunOnDrive(srb);
                if (signal) SignalAspiEvent(srb->SRB_PostProc);
            });
            break;
        case Completion::Never: break;
    }
    // Exec records always get 0 back, and the outcome is read from SRB_Status.
    return 0;
}

class AspiTransportTest : public ::testing::Test {
protected:
    AspiTransportTest() : drive_(sim::DriveConfig{}, clock_) {
        stand_in_.drive = &drive_;
        manager = &stand_in_;
    }
    ~AspiTransportTest() override {
        // The worker is joined before the global is cleared, so a late completion never reaches a
        // null manager.
        if (stand_in_.worker.joinable()) stand_in_.worker.join();
        manager = nullptr;
    }

    // Sends a 96-byte INQUIRY to the drive's target through a manager built with the given wait
    // mode, then joins any worker so that reply_ and the received records are settled.
    AspiResult Inquire(AspiWait wait, std::uint32_t waitMilliseconds) {
        auto aspi = MakeAspiManager(StandInSupportInfo, StandInSend, wait);
        AspiRequest request;
        request.target = kDriveTarget;
        // Byte 4 of the CDB is the allocation length, which matches the 96-byte buffer.
        request.cdb = {0x12, 0, 0, 0, 96, 0};
        request.direction = DataDirection::DataIn;
        request.buffer = reply_;
        request.length = 96;
        request.waitMilliseconds = waitMilliseconds;
        const AspiResult result = aspi->Execute(request);
        if (stand_in_.worker.joinable()) stand_in_.worker.join();
        return result;
    }

    sim::FakeClock clock_;
    sim::MtkDrive drive_;
    StandInManager stand_in_;
    std::uint8_t reply_[96] = {};
};

TEST_F(AspiTransportTest, AdapterAndDeviceTypeRecordsCarryTheirFields) {
    auto aspi = MakeAspiManager(StandInSupportInfo, StandInSend);
    EXPECT_EQ(aspi->SupportInfo(), 0x0101u);
    std::uint8_t count = 0;
    EXPECT_EQ(aspi->HostAdapterInquiry(0, count), kAspiStatusComplete);
    EXPECT_EQ(count, 1);
    std::uint8_t type = 0;
    EXPECT_EQ(aspi->DeviceType(0, kDriveTarget, 0, type), kAspiStatusComplete);
    EXPECT_EQ(type, 5);
    // Target 2 holds no drive, so the device-type call returns SS_NO_DEVICE.
    EXPECT_EQ(aspi->DeviceType(0, 2, 0, type), kStatusNoDevice);

    // One adapter inquiry followed by two device-type records, in the order sent.
    ASSERT_EQ(stand_in_.received.size(), 3u);
    const auto& inquiry = stand_in_.received[0];
    EXPECT_EQ(inquiry.size(), 60u);
    EXPECT_EQ(inquiry[0], kScHaInquiry);
    const auto& deviceType = stand_in_.received[1];
    EXPECT_EQ(deviceType[0], kScGetDevType);
    EXPECT_EQ(deviceType[2], 0);             // adapter
    EXPECT_EQ(deviceType[8], kDriveTarget);  // target
    EXPECT_EQ(deviceType[9], 0);             // lun
}

// The command record's byte places with 4-byte pointers (the shipped program) and 8-byte ones
// (the 64-bit test build); the row of this process is checked against the bytes sent.
struct CommandRecordPlaces {
    // Byte offsets in the exec record of the sense length, CDB length, post-proc handle and CDB,
    // and the record's size.
    std::size_t pointerSize, size, senseLen, cdbLen, postProc, cdb;
};
// The pointer fields shift the later places: sense length from 20 to 24 and the CDB from 48 to 56,
// and the record grows from 80 to 88 bytes.
constexpr CommandRecordPlaces kCommandRecordPlaces[] = {
    {.pointerSize = 4, .size = 80, .senseLen = 20, .cdbLen = 21, .postProc = 24, .cdb = 48},
    {.pointerSize = 8, .size = 88, .senseLen = 24, .cdbLen = 25, .postProc = 28, .cdb = 56},
};

TEST_F(AspiTransportTest, CommandRecordAsTheManagerReceivesIt) {
    // The row is chosen by this process's pointer size, and the assert guards the choice.
    const CommandRecordPlaces& at = kCommandRecordPlaces[sizeof(void*) == 4 ? 0 : 1];
    ASSERT_EQ(at.pointerSize, sizeof(void*));
    const AspiResult result = Inquire(AspiWait::Event, 1000);
    EXPECT_EQ(result.srbStatus, kAspiStatusComplete);
    ASSERT_EQ(stand_in_.received.size(), 1u);
    const auto& srb = stand_in_.received[0];
    ASSERT_EQ(srb.size(), at.size);
    EXPECT_EQ(srb[0], kScExecScsiCmd);
    EXPECT_EQ(srb[3], kSrbDirIn | kSrbEventNotify);  // SRB_Flags
    EXPECT_EQ(srb[8], kDriveTarget);
    EXPECT_EQ(srb[12], 96);                          // SRB_BufLen
    EXPECT_EQ(srb[at.senseLen], 14);                 // SRB_SenseLen
    EXPECT_EQ(srb[at.cdbLen], 12);                   // SRB_CDBLen
    // Only the first four bytes of the post-proc field are checked.
    EXPECT_NE(srb[at.postProc] | srb[at.postProc + 1] | srb[at.postProc + 2] | srb[at.postProc + 3], 0);  // the event
    EXPECT_EQ(srb[at.cdb], 0x12);
    EXPECT_EQ(srb[at.cdb + 4], 96);
    // Bytes 8 to 13 of the INQUIRY reply carry the vendor name returned by the simulated drive.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply_) + 8, 6), "ZERFIN");
}

TEST_F(AspiTransportTest, PendingCommandIsAwaitedOnTheEventOrByPolling) {
    stand_in_.completion = Completion::LaterWithEvent;
    EXPECT_EQ(Inquire(AspiWait::Event, 60000).srbStatus, kAspiStatusComplete);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply_) + 8, 6), "ZERFIN");

    // The reply is cleared so that the polling check shows a fresh transfer.
    std::memset(reply_, 0, sizeof reply_);
    stand_in_.completion = Completion::LaterWithoutEvent;
    EXPECT_EQ(Inquire(AspiWait::Poll, 60000).srbStatus, kAspiStatusComplete);
    EXPECT_EQ(stand_in_.received.back()[3], kSrbDirIn);  // no event notification when polling
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply_) + 8, 6), "ZERFIN");
}

TEST_F(AspiTransportTest, CommandThatNeverCompletesEndsPendingAfterTheWait) {
    stand_in_.completion = Completion::Never;
    // With Never no worker is started, and after the 30 ms wait both the event and the polling
    // mode report the command as pending.
    EXPECT_EQ(Inquire(AspiWait::Event, 30).srbStatus, kAspiStatusPending);
    EXPECT_EQ(Inquire(AspiWait::Poll, 30).srbStatus, kAspiStatusPending);
}

// The system's WNASPI32 is replaced by the stand-in manager.
class StandInLibrary final : public AspiLibrary {
public:
    std::unique_ptr<AspiManager> Load(AspiLoadError& error) override {
        error = AspiLoadError::None;
        return MakeAspiManager(StandInSupportInfo, StandInSend);
    }
};

TEST_F(AspiTransportTest, DriveObjectOnTheNinetyFiveFamilyFindsAndIdentifiesTheDriveThroughAspi) {
    StandInLibrary library;
    std::vector<std::string> boxes;
    // isNT is false and wow64 false, so the device finds its drives through the ASPI library;
    // showError collects every error text, and none is expected.
    const atapi::AtapiEnvironment environment{
        .storage = SystemStorage(),
        .aspi = library,
        .clock = clock_,
        .facts = {.isNT = false, .wow64 = false},
        .showError = [&](const std::string& text, const std::string&) { boxes.push_back(text); }};
    atapi::AtapiDevice device(environment);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(device.DriveCount(), 1);
    const atapi::DriveInfo* drive = device.DriveAt(0);
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->viaAspi);
    EXPECT_EQ(drive->port, 0);
    EXPECT_EQ(drive->target, kDriveTarget);
    // A drive found through ASPI has no root path.
    EXPECT_STREQ(drive->rootPath, "");
    // The vendor is padded to 8 characters and the identity to 24.
    EXPECT_STREQ(drive->vendor, "ZERFIN  ");
    EXPECT_STREQ(drive->identity, "ZERFIN  DVD-RW ZR-2000  ");

    ASSERT_TRUE(device.SelectDrive(0));
    EXPECT_TRUE(device.Commands().Inquiry(false, false, 0, 96));
    // Result 1 follows a good command, and result 2 the CHECK CONDITION below.
    EXPECT_EQ(device.Status().result, 1);
    EXPECT_EQ(device.Status().transferred, 96u);
    // No disc: CHECK CONDITION, with the sense from the SRB's sense area.
    EXPECT_FALSE(device.Commands().TestUnitReady());
    EXPECT_EQ(device.Status().result, 2);
    EXPECT_EQ(device.Status().senseKey, 0x02);
    EXPECT_EQ(device.Status().asc, 0x3A);
    // Nothing is transferred when the command ends in CHECK CONDITION.
    EXPECT_EQ(device.Status().transferred, 0u);
}

}  // namespace
}  // namespace os::win32
