// The drive table against the simulated machine: the drive-letter scan with its addresses and
// made-up ports, the order by address, identities, selection and its invariants, the trace
// lines of an open, and the storage-property query.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "tests/unit/atapi/device_fixture.h"

namespace atapi::testing {
namespace {

// A default drive config that differs only in its product string, which the scan's identity then
// carries.
sim::DriveConfig Named(const std::string& product) {
    sim::DriveConfig config;
    config.product = product;
    return config;
}

// Fields are given in port, path, target, lun order, the same order the tests expect the table to
// be sorted by.
os::ScsiAddress At(std::uint8_t port, std::uint8_t path, std::uint8_t target, std::uint8_t lun) {
    return {.portNumber = port, .pathId = path, .targetId = target, .lun = lun};
}

using DriveTableTest = DeviceTest;

// Drives with answered addresses sort by port, then path, then target, then lun: G, F, I, D. E and
// H, whose address queries fail, follow with made-up ports 2 and 3, past every answered port, in
// letter order. J (NoAddress) and K (failed open) are absent, which leaves six slots. Each
// identity is the 8-byte vendor field followed by the 16-byte product field, padded with spaces.
TEST_F(DriveTableTest, ScanOrdersDrivesByAddressAndReadsTheirIdentities) {
    AddDrive('D', Named("DRIVE D"), sim::AddressQuery::Answers, At(1, 0, 0, 0));
    AddDrive('E', Named("DRIVE E"), sim::AddressQuery::Fails);
    AddDrive('F', Named("DRIVE F"), sim::AddressQuery::Answers, At(0, 0, 1, 0));
    AddDrive('G', Named("DRIVE G"), sim::AddressQuery::Answers, At(0, 0, 0, 0));
    AddDrive('H', Named("DRIVE H"), sim::AddressQuery::Fails);
    AddDrive('I', Named("DRIVE I"), sim::AddressQuery::Answers, At(0, 1, 0, 0));
    AddDrive('J', Named("DRIVE J"), sim::AddressQuery::NoAddress);
    sim::DriveConfig locked = Named("DRIVE K");
    locked.faults.openError = os::kErrorAccessDenied;
    AddDrive('K', locked, sim::AddressQuery::Answers, At(0, 0, 2, 0));

    const auto device = MakeDevice();
    const struct {
        const char* root;
        const char* identity;
        int port, pathId, target, lun;
    } expected[] = {
        {"G:\\", "ZERFIN  DRIVE G         ", 0, 0, 0, 0},
        {"F:\\", "ZERFIN  DRIVE F         ", 0, 0, 1, 0},
        {"I:\\", "ZERFIN  DRIVE I         ", 0, 1, 0, 0},
        {"D:\\", "ZERFIN  DRIVE D         ", 1, 0, 0, 0},
        {"E:\\", "ZERFIN  DRIVE E         ", 2, 0, 0, 0},  // no address from the system: made-up ports
        {"H:\\", "ZERFIN  DRIVE H         ", 3, 0, 0, 0},
    };
    ASSERT_EQ(device->DriveCount(), std::size(expected));
    for (std::size_t slot = 0; slot < std::size(expected); ++slot) {
        const DriveInfo* drive = device->DriveAt(static_cast<int>(slot));
        ASSERT_NE(drive, nullptr) << slot;
        EXPECT_STREQ(drive->rootPath, expected[slot].root) << slot;
        EXPECT_STREQ(drive->identity, expected[slot].identity) << slot;
        EXPECT_STREQ(drive->vendor, "ZERFIN  ");
        EXPECT_STREQ(drive->revision, "ZR15");
        EXPECT_STREQ(drive->extendedRevision, "");
        EXPECT_EQ(drive->port, expected[slot].port) << slot;
        EXPECT_EQ(drive->pathId, expected[slot].pathId) << slot;
        EXPECT_EQ(drive->target, expected[slot].target) << slot;
        EXPECT_EQ(drive->lun, expected[slot].lun) << slot;
        EXPECT_TRUE(drive->present);
        EXPECT_FALSE(drive->viaAspi);
    }
    // Slot 6 is past the six listed drives, so DriveAt returns null rather than an empty entry.
    EXPECT_EQ(device->DriveAt(6), nullptr);
    // The error of K's failed open during the scan is kept even though the scan as a whole went
    // ahead.
    EXPECT_EQ(device->LastOpenError(), os::kErrorAccessDenied);  // K: would not open
    // The scan fills the table but opens nothing for use; a slot is selected only by SelectDrive.
    EXPECT_EQ(device->CurrentIndex(), kNoSlotSelected);
    EXPECT_EQ(device->CurrentDrive(), nullptr);
}

// With no drive letters added, the scan sends no command at all, and selecting slot 0 fails.
TEST_F(DriveTableTest, MachineWithoutCdRomLettersHasAnEmptyTable) {
    const auto device = MakeDevice();
    EXPECT_EQ(device->DriveCount(), 0);
    EXPECT_EQ(device->DriveAt(0), nullptr);
    EXPECT_EQ(device->CurrentDrive(), nullptr);
    EXPECT_FALSE(device->SelectDrive(0));
    EXPECT_TRUE(sent_.empty());
}

// Seventeen drives, D through T, get distinct addresses; T, at target 0 lun 1, would sort second.
// It is still absent, so the letter scan stops after sixteen roots, before any sorting by address.
TEST_F(DriveTableTest, OnlySixteenCdRomRootsAreRecorded) {
    for (int i = 0; i < 17; ++i) {
        AddDrive(static_cast<char>('D' + i), Named("DRIVE " + std::string(1, static_cast<char>('D' + i))),
                 sim::AddressQuery::Answers, At(0, 0, static_cast<std::uint8_t>(i % 16), static_cast<std::uint8_t>(i / 16)));
    }
    const auto device = MakeDevice();
    ASSERT_EQ(device->DriveCount(), kDriveSlots);
    for (int slot = 0; slot < kDriveSlots; ++slot) EXPECT_STRNE(device->DriveAt(slot)->rootPath, "T:\\");
}

// SLOW fails INQUIRY on tries 1 to 9 and answers on the tenth, the last the scan allows. MUTE
// never answers, yet it is still listed.
TEST_F(DriveTableTest, IdentityIsReadUpToTenTimesDuringTheScan) {
    sim::DriveConfig slow = Named("SLOW");
    slow.faults.failCommands = {{.prefix = {0x12}, .first = 1, .last = 9}};
    AddDrive('D', slow);
    sim::DriveConfig mute = Named("MUTE");
    mute.faults.failCommands = {{.prefix = {0x12}, .first = 1, .last = std::numeric_limits<std::uint32_t>::max()}};
    AddDrive('E', mute, sim::AddressQuery::Answers, At(0, 0, 1, 0));

    const auto device = MakeDevice();
    ASSERT_EQ(device->DriveCount(), 2);
    EXPECT_STREQ(device->DriveAt(0)->identity, "ZERFIN  SLOW            ");
    EXPECT_TRUE(device->DriveAt(1)->present);  // listed, though it never told who it is
    EXPECT_STREQ(device->DriveAt(1)->identity, "");
    int inquiriesToMute = 0;
    // Counts INQUIRY (0x12) sent to E's device path; the bool adds as 0 or 1.
    for (const auto& sent : sent_) inquiriesToMute += sent.device == "\\\\.\\E:" && sent.cdb[0] == 0x12;
    EXPECT_EQ(inquiriesToMute, 10);  // identity tries per drive during the scan
}

// The option stores the longer vendor revision in extendedRevision, while revision keeps the four
// characters from INQUIRY.
TEST_F(DriveTableTest, ExtendedRevisionsFetchTheVendorRevision) {
    AddDrive('D');
    const AtapiDevice device(Environment(), {.extendedRevisions = true});
    ASSERT_EQ(device.DriveCount(), 1);
    EXPECT_STREQ(device.DriveAt(0)->extendedRevision, "ZR15-S1");
    EXPECT_STREQ(device.DriveAt(0)->revision, "ZR15");
}

// Slot 2 is past the two drives, and 15, 16 and 127 are further out. Each must fail without an
// open and without closing drive E, which stays selected.
TEST_F(DriveTableTest, SelectingAnAbsentSlotKeepsThePreviousSelectionOpen) {
    AddDrive('D', Named("FIRST"), sim::AddressQuery::Answers, At(0, 0, 0, 0));
    AddDrive('E', Named("SECOND"), sim::AddressQuery::Answers, At(0, 0, 1, 0));
    const auto device = MakeDevice();
    ASSERT_TRUE(device->SelectDrive(1));
    EXPECT_EQ(device->CurrentIndex(), 1);
    // The open count taken now lets the loop prove that no open was even tried.
    const int opens = storage_.opens;

    for (int slot : {2, 15, 16, 127}) EXPECT_FALSE(device->SelectDrive(slot)) << slot;
    EXPECT_EQ(storage_.opens, opens);
    EXPECT_EQ(device->CurrentIndex(), 1);
    ASSERT_TRUE(device->Commands().Inquiry(false, false, 0, 96));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(device->ReplyBuffer()) + 16, 6), "SECOND");
    EXPECT_EQ(TakeSent().back().device, "\\\\.\\E:");

    // Slot -1 selects the current slot again, opening it anew.
    ASSERT_TRUE(device->SelectDrive(-1));
    EXPECT_EQ(device->CurrentIndex(), 1);
    // Reopening uses ReadWriteDelete sharing, unlike the ReadWrite that the storage-property query
    // below uses.
    EXPECT_EQ(storage_.shares.back(), os::ShareMode::ReadWriteDelete);

    // After CloseDrive, commands fail without sending anything, and Status().result reads 0.
    device->CloseDrive();
    EXPECT_EQ(device->CurrentIndex(), kNoSlotSelected);
    EXPECT_EQ(device->CurrentDrive(), nullptr);
    EXPECT_FALSE(device->Commands().TestUnitReady());
    EXPECT_EQ(device->Status().result, 0);
    EXPECT_TRUE(TakeSent().empty());
}

// Clearing bus makes later opens fail with file-not-found. The failed select leaves
// kSlotOpenFailed, not kNoSlotSelected, and commands then fail unsent, with their status rebuilt
// from the attempt.
TEST_F(DriveTableTest, FailedOpenLeavesNoDriveSelectedAndCommandsFailAtOnce) {
    AddDrive('D');
    const auto device = MakeDevice();
    ASSERT_TRUE(device->SelectDrive(0));
    ASSERT_TRUE(device->Commands().Inquiry(false, false, 0, 96));
    machine_.storageSettings().bus = false;  // the drive has gone from the storage stack

    EXPECT_FALSE(device->SelectDrive(0));
    EXPECT_EQ(device->CurrentIndex(), kSlotOpenFailed);
    EXPECT_EQ(device->LastOpenError(), os::kErrorFileNotFound);
    EXPECT_EQ(device->CurrentDrive(), nullptr);
    TakeSent();
    EXPECT_FALSE(device->Commands().Inquiry(false, false, 0, 96));
    EXPECT_EQ(device->Status().result, 0);  // not the earlier INQUIRY's success
    EXPECT_EQ(device->Status().cdb[0], 0x12);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(DriveTableTest, WaitIdentityTriesUpToAThousandTimes) {
    sim::DriveConfig config = Named("LATE");
    // Ten tries of the scan, then 989 more failures: the thousandth try of the wait answers.
    config.faults.failCommands = {{.prefix = {0x12}, .first = 1, .last = 10 + 999}};
    AddDrive('D', config);
    const auto device = MakeDevice();
    ASSERT_STREQ(device->DriveAt(0)->identity, "");
    ASSERT_TRUE(device->SelectDrive(0));
    // On success WaitIdentity also writes the new identity back into the table entry and
    // CurrentIdentity.
    EXPECT_TRUE(device->WaitIdentity());
    EXPECT_STREQ(device->DriveAt(0)->identity, "ZERFIN  LATE            ");
    EXPECT_STREQ(device->CurrentIdentity().product, "LATE            ");

    sim::DriveConfig never = Named("NEVER");
    never.faults.failCommands = {{.prefix = {0x12}, .first = 1, .last = std::numeric_limits<std::uint32_t>::max()}};
    AddDrive('E', never, sim::AddressQuery::Answers, At(0, 0, 1, 0));
    // The rescan adds E at target 1, which sorts it after D into slot 1.
    device->EnumerateDrives();
    ASSERT_TRUE(device->SelectDrive(1));
    TakeSent();
    EXPECT_FALSE(device->WaitIdentity());
    // Every INQUIRY to NEVER fails, so WaitIdentity gives up after exactly 1000. The record was
    // emptied just before, so these are all its commands.
    EXPECT_EQ(TakeSent().size(), 1000u);  // the re-identification's tries
}

TEST_F(DriveTableTest, OpeningAndCommandsLeaveTraceLines) {
    AddDrive('D');
    RecordingSink sink;
    const auto device = MakeDevice(&sink);
    sink.Clear();

    ASSERT_TRUE(device->SelectDrive(0));
    // SelectDrive writes three message lines, each ending in a space.
    EXPECT_EQ(sink.text(), "SELP=1 \nSDEV=1 \nSDEV=2 \n");
    sink.Clear();

    EXPECT_FALSE(device->Commands().TestUnitReady());  // no disc, tray closed
    const std::string failed =
        "CDB[00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00, 00], Elapsed time: 0.001000, XferSize: 0h, Timeout: No, "
        "Sensekey: 02/3A/01\n";
    // A failed command's line gives the 12 CDB bytes, the elapsed time, the transfer size in hex,
    // whether it timed out, and sense key/ASC/ASCQ.
    EXPECT_EQ(sink.text(), failed);
    sink.Clear();

    // Messages after a failed command carry that command's line.
    ASSERT_TRUE(device->SelectDrive(0));
    // Once a command has failed, each later message line is followed by a copy of that command's
    // line, so the three select lines come out interleaved with it.
    EXPECT_EQ(sink.text(), "SELP=1 \n" + failed + "SDEV=1 \n" + failed + "SDEV=2 \n" + failed);
}

TEST_F(DriveTableTest, TimedOutCommandReportsItsTimeOut) {
    sim::DriveConfig config;
    config.faults.timeoutCommands = {{.prefix = {0x12}, .first = 2, .last = 2}};  // the one after the scan
    AddDrive('D', config);
    RecordingSink sink;
    const auto device = MakeDevice(&sink);
    ASSERT_TRUE(device->SelectDrive(0));
    sink.Clear();

    // The timed-out INQUIRY moves no bytes, reports result 0, leaves the semaphore time-out as the
    // system error, and writes "Timeout: Yes" with empty sense.
    EXPECT_FALSE(device->Commands().Inquiry(false, false, 0, 96));
    EXPECT_TRUE(device->Status().timedOut);
    EXPECT_EQ(device->Status().result, 0);
    EXPECT_EQ(device->Status().transferred, 0u);
    EXPECT_EQ(device->LastSystemError(), os::kErrorSemTimeout);
    EXPECT_NE(sink.text().find("Timeout: Yes, Sensekey: 00/00/00\n"), std::string::npos) << sink.text();

    // The next INQUIRY is outside the time-out range, so it succeeds and clears the timed-out
    // flag.
    EXPECT_TRUE(device->Commands().Inquiry(false, false, 0, 96));
    EXPECT_FALSE(device->Status().timedOut);
    EXPECT_EQ(device->Status().transferred, 96u);
}

TEST_F(DriveTableTest, StoragePropertyQueryPassesTheBlockThrough) {
    sim::DriveConfig usb;
    usb.bus = sim::BusType::Usb;
    AddDrive('D', usb);
    const auto device = MakeDevice();

    std::array<std::uint8_t, 40> block{};  // property 0 (device), query type 0 (standard)
    // The root is opened with ReadWrite sharing, and the descriptor comes back in the same 40-byte
    // block, with the bus type at byte 28.
    ASSERT_TRUE(device->QueryStorageProperty("D:\\", block));
    EXPECT_EQ(block[28], 7);  // USB
    EXPECT_EQ(storage_.shares.back(), os::ShareMode::ReadWrite);

    block.fill(0);
    // Q: has no drive, so the query fails and the open error reads file-not-found.
    EXPECT_FALSE(device->QueryStorageProperty("Q:\\", block));
    EXPECT_EQ(device->LastOpenError(), os::kErrorFileNotFound);
}

}  // namespace
}  // namespace atapi::testing
