// Every builder of the command set, checked on what the simulated drive received: the twelve
// CDB bytes, the direction and length of the data phase, and how often it is tried when the
// drive refuses it.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numeric>

#include "tests/unit/atapi/device_fixture.h"

namespace atapi::testing {
namespace {

using os::DataDirection;

// Short names for the three data-phase directions that the table rows compare against what the
// analyser recorded.
constexpr DataDirection kIn = DataDirection::DataIn;
constexpr DataDirection kOut = DataDirection::DataOut;
constexpr DataDirection kNone = DataDirection::NoData;

// One table row: how to call a builder on a device, and what the first request it puts on the bus
// must carry.
struct BuilderCase {
    const char* name;
    // Returns the builder's own result, which the refusing-drive test expects to be false for
    // every row.
    std::function<bool(AtapiDevice&)> send;
    // Compared as a whole, so a row that lists fewer than twelve bytes, such as TestUnitReady's
    // empty braces or ReadInfoBlock's two bytes, expects the bytes left out to be zero, as
    // aggregate initialization makes them.
    Cdb cdb;
    DataDirection direction;
    // Byte count of the data phase, 0 in every NoData row; it need not equal a length argument of
    // the builder.
    std::uint32_t length;
    // One by default, so only the rows that give 3 or 4 expect a builder to send again after a
    // refusal.
    int attempts = 1;  // sends when the drive refuses every one
};

// Four bytes with no terminator, always passed with an explicit length of 4; the CcEnterImageMode
// row expects them verbatim in CDB bytes 4 to 7.
const std::uint8_t kImageTag[4] = {'Z', 'F', 'I', 'M'};

// Built fresh on each call and walked by both table-driven tests on one device, so a row must not
// rely on state left by another. Multi-byte fields in the expected bytes are most significant
// first: ReadDiscInformation(256) puts 0x01, 0x00 in bytes 7 and 8, and Inquiry's 240 fits byte 4
// alone as 0xF0. ModeSense10 with page control 2 and page 0x2A expects 2 << 6 | 0x2A = 0xAA in
// byte 2. WriteCheckedChunk of 4096 bytes expects a 4098-byte phase, 0x10, 0x02, for the two sum
// bytes that follow the data. The WriteBufferBank trailer row expects 16 bytes out although its
// length argument is 0.
std::vector<BuilderCase> Cases() {
    return {
        {"CloseTrackSession", [](AtapiDevice& d) { return d.Commands().CloseTrackSession(true, 0x0D, 0x1234, 0x40); },
         {0x5B, 0x01, 0x05, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00}, kNone, 0},
        {"ReadDiscInformation", [](AtapiDevice& d) { return d.Commands().ReadDiscInformation(256); },
         {0x51, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0}, kIn, 256},
        {"GetEventStatus", [](AtapiDevice& d) { return d.Commands().GetEventStatus(true, 0x10, 8); },
         {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0x00, 0x08, 0, 0, 0}, kIn, 8},
        {"Inquiry standard", [](AtapiDevice& d) { return d.Commands().Inquiry(false, false, 0, 96); },
         {0x12, 0, 0, 0, 0x60, 0, 0, 0, 0, 0, 0, 0}, kIn, 96},
        {"Inquiry 240 in one byte", [](AtapiDevice& d) { return d.Commands().Inquiry(true, true, 0x83, 240, 0x40); },
         {0x12, 0x03, 0x83, 0, 0xF0, 0x40, 0, 0, 0, 0, 0, 0}, kIn, 240},
        {"ReadBuffer", [](AtapiDevice& d) { return d.Commands().ReadBuffer(1, 0xF0, 0x012345, 128); },
         {0x3C, 0x01, 0xF0, 0x01, 0x23, 0x45, 0x00, 0x00, 0x80, 0, 0, 0}, kIn, 128},
        {"StartStopUnit", [](AtapiDevice& d) { return d.Commands().StartStopUnit(true, 3, true, false); },
         {0x1B, 0x01, 0, 0, 0x32, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
        {"LoadTray", [](AtapiDevice& d) { return d.Readiness().LoadTray(); }, {0x1B, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
        {"EjectTray", [](AtapiDevice& d) { return d.Readiness().EjectTray(); }, {0x1B, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
        {"StopUnit", [](AtapiDevice& d) { return d.Readiness().StopUnit(); }, {0x1B, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
        {"TestUnitReady", [](AtapiDevice& d) { return d.Commands().TestUnitReady(); }, {}, kNone, 0},
        {"PreventAllowMediumRemoval", [](AtapiDevice& d) { return d.Commands().PreventAllowMediumRemoval(true, true); },
         {0x1E, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0}, kNone, 0},
        {"ReadBufferChunk", [](AtapiDevice& d) { return d.Commands().ReadBufferChunk(0x011000, 4096); },
         {0x3C, 0x01, 0x01, 0x01, 0x10, 0x00, 0x00, 0x10, 0x00, 0, 0, 0}, kIn, 4096, 3},
        {"GetConfiguration", [](AtapiDevice& d) { return d.Commands().GetConfiguration(2, 0x0003, 1024); },
         {0x46, 0x02, 0x00, 0x03, 0, 0, 0, 0x04, 0x00, 0, 0, 0}, kIn, 1024},
        {"ModeSense10 DBD", [](AtapiDevice& d) { return d.Commands().ModeSense10(true, 0, 0x2A, 240); },
         {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0x00, 0xF0, 0, 0, 0}, kIn, 240},
        {"ModeSense10 page control", [](AtapiDevice& d) { return d.Commands().ModeSense10(false, 2, 0x2A, 42, 0x40); },
         {0x5A, 0x00, 0xAA, 0, 0, 0, 0, 0x00, 0x2A, 0x40, 0, 0}, kIn, 42},
        {"WriteBufferChunk", [](AtapiDevice& d) { return d.Commands().WriteBufferChunk(0x80000, 318, 0); },
         {0x3B, 0x05, 0x01, 0x08, 0x00, 0x00, 0x00, 0x01, 0x3E, 0x00, 0, 0}, kOut, 318, 3},
        {"WriteBufferChunk empty", [](AtapiDevice& d) { return d.Commands().WriteBufferChunk(0, 0, 0x7F); },
         {0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0x7F, 0, 0}, kNone, 0, 3},
        {"WriteBufferBank", [](AtapiDevice& d) { return d.Writer().WriteBufferBank(0x1000, 4096, 2, false, 0); },
         {0x3B, 0x05, 0x01, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0}, kOut, 4096, 3},
        {"WriteBufferBank trailer", [](AtapiDevice& d) { return d.Writer().WriteBufferBank(0, 0, kNoBank, true, 0xA0); },
         {0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0}, kOut, 16, 3},
        {"WriteBufferBank commit", [](AtapiDevice& d) { return d.Writer().WriteBufferBank(0, 0, 1, false, 0x80); },
         {0x3B, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0}, kNone, 0, 3},
        {"ReadExtendedRevision", [](AtapiDevice& d) { return d.Vendor().ReadExtendedRevision(); },
         {0xF3, 0x0E, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kIn, 16},
        {"ReadFlashIdCommand", [](AtapiDevice& d) { return d.Vendor().ReadFlashIdCommand(); },
         {0xDF, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kIn, 128},
        {"PokeMemory", [](AtapiDevice& d) { return d.Vendor().PokeMemory(0x1234, 0x56); },
         {0xDF, 0x8A, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0, 0}, kNone, 0},
        {"ReadInfoBlock", [](AtapiDevice& d) { return d.Vendor().ReadInfoBlock(); }, {0xDF, 0x89}, kIn, 128},
        {"ReadFlashBlock", [](AtapiDevice& d) { return d.Vendor().ReadFlashBlock(0xFF, 0x000180); },
         {0xDF, 0x83, 0, 0, 0xFF, 0, 0x00, 0x01, 0x80, 0, 0, 0}, kIn, 128},
        {"ReadChallenge", [](AtapiDevice& d) { return d.Vendor().ReadChallenge(); }, {0xDF, 0x00, 0x0A, 0x00}, kIn, 128},
        {"WriteResponse", [](AtapiDevice& d) { return d.Vendor().WriteResponse(); }, {0xDF, 0x00, 0x0A, 0x01}, kOut, 128},
        {"ReadRegisters", [](AtapiDevice& d) { return d.Vendor().ReadRegisters(0x00004814); },
         {0xDF, 0x03, 0, 0, 0x01, 0x00, 0x00, 0x48, 0x14, 0, 0, 0}, kIn, 128},
        {"WriteRegister", [](AtapiDevice& d) { return d.Vendor().WriteRegister(0x12004816, 0x01); },
         {0xDF, 0x04, 0, 0, 0x01, 0x12, 0x00, 0x48, 0x16, 0x01, 0, 0}, kNone, 0},
        {"BeginCheckedDownload", [](AtapiDevice& d) { return d.Vendor().BeginCheckedDownload(); }, {0xF2, 0x01}, kNone, 0},
        {"WriteCheckedChunk", [](AtapiDevice& d) { return d.Vendor().WriteCheckedChunk(0x00010000, 4096); },
         {0xF2, 0x03, 0x00, 0x01, 0x00, 0x00, 0, 0, 0x10, 0x02, 0, 0}, kOut, 4098},
        {"FinishCheckedDownload", [](AtapiDevice& d) { return d.Vendor().FinishCheckedDownload(0x001E0000); },
         {0xF2, 0x04, 0, 0, 0, 0, 0x00, 0x1E, 0x00, 0x00, 0, 0x01}, kNone, 0},
        {"UnlockTaggedDownload", [](AtapiDevice& d) { return d.Vendor().UnlockTaggedDownload(); },
         {0xFD, 0xF1, 'Z', 'F', 'T', 'D', 0, 0, 0, 0, 0, 0}, kNone, 0},
        {"WriteTaggedChunk", [](AtapiDevice& d) { return d.Vendor().WriteTaggedChunk(0x1234, 0xABCD, 5, 32, 65536); },
         {0xFA, 0x12, 0x34, 0xAB, 0xCD, 0x05, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x20}, kOut, 65536},
        {"CbWriteBoot", [](AtapiDevice& d) { return d.Vendor().CbWriteBoot(0x00001000, 4096); },
         {0xCB, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x01, 0, 0}, kOut, 4096},
        {"CbWriteMain", [](AtapiDevice& d) { return d.Vendor().CbWriteMain(0x00030000, 4096); },
         {0xCB, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0, 0}, kOut, 4096},
        {"CbCommitBoot", [](AtapiDevice& d) { return d.Vendor().CbCommitBoot(); },
         {0xCB, 0x02, 0, 0, 0, 0, 0, 0x80, 0, 0x01, 0, 0}, kNone, 0},
        {"CbProgramBlock", [](AtapiDevice& d) { return d.Vendor().CbProgramBlock(7); },
         {0xCB, 0x02, 0, 0x07, 0, 0, 0x01, 0, 0, 0, 0, 0}, kNone, 0},
        {"CbEraseBlock", [](AtapiDevice& d) { return d.Vendor().CbEraseBlock(29); },
         {0xCB, 0x04, 0, 0x1D, 0, 0, 0x01, 0, 0, 0, 0, 0}, kNone, 0},
        {"CcEnterFixedMode", [](AtapiDevice& d) { return d.Vendor().CcEnterFixedMode(1); },
         {0xCC, 0x01, 0x01, 0, 'Z', 'F', 'M', '0', 0x01, 0, 0, 0}, kNone, 0, 4},
        {"CcBootChecksum", [](AtapiDevice& d) { return d.Vendor().CcBootChecksum(0xBEEF); },
         {0xCC, 0x04, 0xBE, 0xEF, 0, 0, 0, 0x80, 0, 0x01, 0, 0}, kNone, 0},
        {"CcMainChecksum", [](AtapiDevice& d) { return d.Vendor().CcMainChecksum(0x1234); },
         {0xCC, 0x04, 0x12, 0x34, 0, 0, 0x1B, 0, 0, 0, 0, 0}, kNone, 0},
        {"CcReadId", [](AtapiDevice& d) { return d.Vendor().CcReadId(nullptr); },
         {0xCC, 0x00, 0x00, 0x01, 0x08, 0, 0, 0, 0x04, 0, 0, 0}, kIn, 4},
        {"CcReadMemory", [](AtapiDevice& d) { return d.Vendor().CcReadMemory(0x123456, 0x0200); },
         {0xCC, 0x00, 0x00, 0x12, 0x34, 0x56, 0, 0x02, 0x00, 0, 0, 0}, kIn, 512},
        {"CbWriteMemory", [](AtapiDevice& d) { return d.Vendor().CbWriteMemory(0x00ABCD, kImageTag, 4); },
         {0xCB, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0, 0x00, 0x04, 0, 0, 0}, kOut, 4},
        {"CcEnterImageMode", [](AtapiDevice& d) { return d.Vendor().CcEnterImageMode(1, kImageTag); },
         {0xCC, 0x01, 0x01, 0, 'Z', 'F', 'I', 'M', 0x01, 0, 0, 0}, kNone, 0},
        {"CcBootBlockChecksum", [](AtapiDevice& d) { return d.Vendor().CcBootBlockChecksum(0x0102); },
         {0xCC, 0x04, 0x01, 0x02, 0, 0, 0, 0, 0, 0x01, 0, 0}, kNone, 0},
        {"CcImageChecksum", [](AtapiDevice& d) { return d.Vendor().CcImageChecksum(0x0304, 1); },
         {0xCC, 0x06, 0x03, 0x04, 0, 0, 0, 0, 0, 0x05, 0, 0}, kNone, 0},
        {"CbEraseRange boot", [](AtapiDevice& d) { return d.Vendor().CbEraseRange(true, 3); },
         {0xCB, 0x04, 0, 0x03, 0, 0, 0x01, 0, 0, 0, 0, 0}, kNone, 0},
        {"CbEraseRange main", [](AtapiDevice& d) { return d.Vendor().CbEraseRange(false, 3); },
         {0xCB, 0x14, 0, 0x03, 0, 0, 0x01, 0, 0, 0, 0, 0}, kNone, 0},
        {"CbWriteRange boot", [](AtapiDevice& d) { return d.Vendor().CbWriteRange(true, 0, 0x9999, 0x8004); },
         {0xCB, 0x01, 0, 0, 0, 0, 0x00, 0x80, 0x04, 0x01, 0x00, 0x00}, kOut, 0x8004},
        {"CbWriteRange main", [](AtapiDevice& d) { return d.Vendor().CbWriteRange(false, 0x30000, 0xABCD, 4096); },
         {0xCB, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0xAB, 0xCD}, kOut, 4096},
        {"CbProgramRange boot", [](AtapiDevice& d) { return d.Vendor().CbProgramRange(true, 0, 0x8000, false); },
         {0xCB, 0x02, 0, 0, 0, 0, 0x00, 0x80, 0x00, 0x01, 0x00, 0}, kNone, 0},
        {"CbProgramRange main last", [](AtapiDevice& d) { return d.Vendor().CbProgramRange(false, 0x30000, 0x10000, true); },
         {0xCB, 0x12, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0}, kNone, 0},
    };
}

// Adds to the shared drive fixture a one-call way to get a device already working on a single
// drive.
class CommandSetTest : public DeviceTest {
protected:
    // Puts drive D on the machine with the given configuration, builds a device and selects drive
    // 0. Every test here goes through it before sending anything.
    std::unique_ptr<AtapiDevice> DeviceOn(sim::DriveConfig config) {
        AddDrive('D', std::move(config));
        auto device = MakeDevice();
        EXPECT_TRUE(device->SelectDrive(0));
        // Drops whatever selection sent, so a test's first TakeSent holds only the commands of its
        // own builder call and sent[0] is that builder's request.
        TakeSent();
        return device;
    }
};

// Runs every row on one plain drive that accepts everything, checking only the first request a
// builder sent. Later requests are left to the status check.
TEST_F(CommandSetTest, EveryBuilderSendsItsBytesDirectionAndLength) {
    const auto device = DeviceOn({});
    for (const BuilderCase& c : Cases()) {
        c.send(*device);
        const auto sent = TakeSent();
        // An ASSERT inside the loop ends the whole test, so the first builder that sends nothing
        // hides the rows after it.
        ASSERT_FALSE(sent.empty()) << c.name;
        EXPECT_EQ(sent[0].cdb, c.cdb) << c.name;
        EXPECT_EQ(sent[0].direction, c.direction) << c.name;
        EXPECT_EQ(sent[0].length, c.length) << c.name;
        // The device status must describe the last request sent, which matters for builders that
        // send more than once.
        EXPECT_EQ(device->Status().cdb, sent.back().cdb) << c.name;
    }
}

// Every builder must report failure against a drive that refuses everything, and must have sent
// exactly its row's attempt count.
TEST_F(CommandSetTest, RefusedCommandsAreTriedAsOftenAsTheirBuilderSays) {
    sim::DriveConfig refusing;
    // An empty prefix with a range from 1 to the largest uint32 has to cover every command, since
    // every row is expected to fail under this one rule.
    refusing.faults.failCommands = {{.prefix = {}, .first = 1, .last = std::numeric_limits<std::uint32_t>::max()}};
    const auto device = DeviceOn(refusing);
    for (const BuilderCase& c : Cases()) {
        EXPECT_FALSE(c.send(*device)) << c.name;
        const auto sent = TakeSent();
        // For example, CcEnterFixedMode gives up after 4 sends and ReadBufferChunk after 3; every
        // other builder sends once.
        EXPECT_EQ(sent.size(), static_cast<std::size_t>(c.attempts)) << c.name;
        // Result 2 follows a refusal by the drive. Contrast result 0 in the tests where the device
        // refuses to send at all.
        EXPECT_EQ(device->Status().result, 2) << c.name;
    }
}

// The drive accepts only the tag ZFM2, so the builder must send ZFM0, ZFM1 and ZFM2 and stop
// there: 3 sends, not the 4 it makes when all are refused.
TEST_F(CommandSetTest, FixedModeTagsAreTriedInOrderUntilOneIsAccepted) {
    sim::DriveConfig drive;
    drive.fixedModeTag = "ZFM2";
    const auto device = DeviceOn(drive);
    EXPECT_TRUE(device->Vendor().CcEnterFixedMode(1));
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // CDB bytes 4 to 7 carry the tag, and the i-th send must carry the digit i.
        EXPECT_EQ(std::string(sent[i].cdb.begin() + 4, sent[i].cdb.begin() + 8), "ZFM" + std::to_string(i));
        // The mode argument 1 stays in byte 2 on every attempt.
        EXPECT_EQ(sent[i].cdb[2], 1);
    }
}

// Checks the attempt indicator in two cases: it reads -1 when a write finally succeeds, and 3 when
// all attempts are refused.
TEST_F(CommandSetTest, WriteBufferBankCountsItsAttemptsInTheIndicator) {
    sim::DriveConfig drive;
    // Refuses only the first two WRITE BUFFER commands, so the third attempt is accepted.
    drive.faults.failCommands = {{.prefix = {0x3B}, .first = 1, .last = 2}};
    const auto device = DeviceOn(drive);
    EXPECT_TRUE(device->Writer().WriteBufferBank(0, 4096, 0, false, 0));
    EXPECT_EQ(TakeSent().size(), 3u);  // two refusals, then accepted
    // -1 after a success, even though two attempts were refused first.
    EXPECT_EQ(device->Writer().WriteAttemptIndicator(), -1);

    sim::DriveConfig stubborn;
    // Refusals 1 to 100 outlast the builder's three attempts.
    stubborn.faults.failCommands = {{.prefix = {0x3B}, .first = 1, .last = 100}};
    // Port number 1 gives drive E an address distinct from drive D's default one.
    AddDrive('E', stubborn, sim::AddressQuery::Answers, {.portNumber = 1});
    // E was added after the device was built, so drives must be enumerated again before index 1
    // exists.
    device->EnumerateDrives();
    ASSERT_TRUE(device->SelectDrive(1));
    EXPECT_FALSE(device->Writer().WriteBufferBank(0, 4096, 0, false, 0));
    // Counts the three refused attempts.
    EXPECT_EQ(device->Writer().WriteAttemptIndicator(), 3);
}

// The two bytes after the data carry the 16-bit byte sum of the data.
TEST_F(CommandSetTest, CheckedChunkCarriesItsByteSumAfterTheData) {
    const auto device = DeviceOn({});
    // WriteCheckedChunk sends from the device's own payload buffer, so the data is written there
    // before the call.
    std::uint8_t* payload = device->PayloadBuffer();
    // Byte i is 0xF0 + i % 16, giving repeating runs of F0 to FF. One run sums to 16 × 0xF0 + 120
    // = 3960.
    for (std::uint32_t i = 0; i < 4096; ++i) payload[i] = static_cast<std::uint8_t>(0xF0 + i % 16);
    device->Vendor().WriteCheckedChunk(0, 4096);
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].dataOut.size(), 4098u);
    // 256 runs of F0..FF: 256 x 3960 = 0xF7800, of which the low 16 bits are kept.
    EXPECT_EQ(sent[0].dataOut[4096], 0x00);
    // The kept sum, 0x7800, goes low byte first: 0x00 at offset 4096, then 0x78.
    EXPECT_EQ(sent[0].dataOut[4097], 0x78);
    // Byte 4095 is 0xF0 + 15 = 0xFF, unchanged, so the sum is appended after the data rather than
    // written over it.
    EXPECT_EQ(sent[0].dataOut[4095], 0xFF);
}

// CbWriteMemory must put exactly the caller's bytes on the wire, none more.
TEST_F(CommandSetTest, MemoryWriteCopiesItsDataIntoThePayloadBuffer) {
    const auto device = DeviceOn({});
    const std::uint8_t data[] = {1, 2, 3, 4, 5};
    device->Vendor().CbWriteMemory(0x100, data, sizeof data);
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dataOut, std::vector<std::uint8_t>(std::begin(data), std::end(data)));
}

// A data phase one byte past 64 KiB is refused before any request reaches the drive.
TEST_F(CommandSetTest, DataPhaseLongerThanTheBuffersIsNotSent) {
    const auto device = DeviceOn({});
    // A successful command first, so the status afterwards shows a change.
    ASSERT_TRUE(device->Commands().ReadBuffer(1, 1, 0, 0));
    // The raw SendCdb path is refused too, not only the builders.
    EXPECT_FALSE(device->SendCdb(TemplateOf(CdbTemplate::ReadBuffer), os::DataDirection::DataIn, 65537));
    // Result 0, unlike the 2 of a refusal by the drive, means the device itself declined to send.
    EXPECT_EQ(device->Status().result, 0);
    // Discards the ReadBuffer request sent above so the next check sees only WriteBufferChunk's
    // traffic.
    TakeSent();
    EXPECT_FALSE(device->Commands().WriteBufferChunk(0, 65537, 0));
    // The chunk builder sends nothing, not even a shortened request.
    EXPECT_TRUE(TakeSent().empty());
}

// A field that cannot hold its value refuses the command: nothing reaches the drive, and the
// status says the command failed, instead of a truncated length or address going out.
TEST_F(CommandSetTest, FieldValuesThatDoNotFitRefuseTheCommand) {
    const auto device = DeviceOn({});
    ASSERT_TRUE(device->Commands().ReadBuffer(1, 1, 0, 0));  // the status then holds a success
    TakeSent();
    // Each case overflows exactly one field by one: 0x1000000 is one past the largest 24-bit
    // value.
    const struct {
        const char* name;
        std::function<bool(AtapiDevice&)> send;
    } cases[] = {
        // 65534 data bytes and the two sum bytes make 65536, which a 16-bit length would send as 0.
        {"checked chunk of 65534 bytes", [](AtapiDevice& d) { return d.Vendor().WriteCheckedChunk(0, 65534); }},
        {"24-bit offset", [](AtapiDevice& d) { return d.Commands().ReadBuffer(1, 1, 0x1000000, 128); }},
        {"24-bit chunk offset", [](AtapiDevice& d) { return d.Commands().WriteBufferChunk(0x1000000, 4096, 0); }},
        {"24-bit flash address", [](AtapiDevice& d) { return d.Vendor().ReadFlashBlock(0, 0x1000000); }},
        {"24-bit range length", [](AtapiDevice& d) { return d.Vendor().CbProgramRange(false, 0, 0x1000000, false); }},
    };
    // Refusals do not alter the device's state, so the same device serves every case.
    for (const auto& c : cases) {
        EXPECT_FALSE(c.send(*device)) << c.name;
        EXPECT_TRUE(TakeSent().empty()) << c.name;
        // Result 0, rather than the success left by the ReadBuffer above, shows each refusal
        // reached the status.
        EXPECT_EQ(device->Status().result, 0) << c.name;
    }
    // The largest values that fit still go out whole.
    device->Vendor().WriteCheckedChunk(0, 65533);
    // 65533 data bytes plus the two sum bytes make 65535, the largest 16-bit length.
    const auto sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    // 0xFFFF appears whole in the length bytes 8 and 9, the same field the table's 4098-byte row
    // fills with 0x10, 0x02.
    EXPECT_EQ(sent[0].cdb[8], 0xFF);
    EXPECT_EQ(sent[0].cdb[9], 0xFF);
}

// Each helper returns whether the value fit, and a refused value writes nothing to its field.
TEST(CdbFieldTest, PutHelpersRefuseValuesWiderThanTheirField) {
    Cdb cdb{};
    EXPECT_TRUE(Put16(cdb, 0, 0xFFFF));
    EXPECT_FALSE(Put16(cdb, 2, 0x10000));
    EXPECT_TRUE(Put24(cdb, 4, 0xFFFFFF));
    EXPECT_FALSE(Put24(cdb, 7, 0x1000000));
    // Only the two accepted writes show up: bytes 0 to 1 and 4 to 6 are 0xFF, while bytes 2 to 3
    // and 7 to 9 stay zero.
    EXPECT_EQ(cdb, (Cdb{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}));
}

// Each row's id must equal its position in the table.
TEST(CdbTemplateTableTest, RowsAreInTheOrderOfTheirNames) {
    for (std::size_t i = 0; i < kCdbTemplates.size(); ++i)
        EXPECT_EQ(static_cast<std::size_t>(kCdbTemplates[i].id), i);
}

}  // namespace
}  // namespace atapi::testing
