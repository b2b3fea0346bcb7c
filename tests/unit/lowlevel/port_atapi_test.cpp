// ATA/ATAPI over the task-file registers against the simulated IDE channel: finding units by
// their reset signature, PACKET commands with their PIO data phases, errors and sense, time-outs.

#include <cstring>

#include "unit/lowlevel/port_fixture.h"

namespace lowlevel::testing {
namespace {


// Reads the identity up to its first zero byte, so a buffer the probe never wrote still shows
// whatever the test put there before the call.
std::string Text(const std::array<char, 256>& identity) { return std::string(identity.data()); }

class PortAtapiTest : public PortFixture {};

// Places an ATAPI unit as primary master and an ATA disk as master of a second channel at 0x170.
// Only the ATAPI unit may be accepted, and a refused probe must leave the caller's buffer as it
// was.
TEST_F(PortAtapiTest, ProbeFindsAtapiUnitsOnlyAndReadsTheirIdentity) {
    Master(Atapi("DVD-RW ZR-2000"));
    sim::IdeUnitConfig disk;
    disk.kind = sim::IdeUnitConfig::Kind::AtaDisk;
    bus.AddChannel(0x170).Attach(0, disk, clock);

    std::array<char, 256> identity{};
    ASSERT_TRUE(atapi.ProbeDevice(kPrimary, kMasterSelect, identity));
    EXPECT_EQ(Text(identity), "ZERFIN  DVD-RW ZR-2000  ZR15");

    struct Case {
        std::uint16_t base;
        std::uint8_t select;
        const char* what;
    };
    for (const Case& c : {Case{kPrimary, kSlaveSelect, "no slave behind the master"},
                          Case{0x170, kMasterSelect, "an ATA hard disk"},
                          Case{0x170, kSlaveSelect, "no slave behind the disk"},
                          Case{0x1E8, kMasterSelect, "ports no channel decodes"}}) {
        // Only the first element is 'x' and the rest are zero, so Text gives "x" exactly when the
        // probe wrote nothing.
        std::array<char, 256> untouched{'x'};
        EXPECT_FALSE(atapi.ProbeDevice(c.base, c.select, untouched)) << c.what;
        EXPECT_EQ(Text(untouched), "x") << c.what;
    }

    // With port I/O unusable every read returns 0, so even the unit that answered above is no
    // longer found.
    bus.SetUsable(false);
    EXPECT_FALSE(atapi.ProbeDevice(kPrimary, kMasterSelect, identity)) << "an unusable port-I/O reads 0 everywhere";
}

// The six writes are the drive select, then zeros to the features, sector-count and both
// byte-count registers, then 0x08 (ATA DEVICE RESET) to the command register. The clock must move
// at least 0.1 s before the reset counts as done.
TEST_F(PortAtapiTest, ResetWritesTheTaskFileThenWaitsForTheSignature) {
    Master();
    bus.Record(true);
    state.commandTimeout = 5.0F;
    const double before = clock.Seconds();
    ASSERT_TRUE(atapi.ResetDevice(kPrimary, kMasterSelect));
    EXPECT_GE(clock.Seconds() - before, 0.1);
    const WriteList writes = BusWrites();
    ASSERT_GE(writes.size(), 6u);
    EXPECT_EQ(WriteList(writes.begin(), writes.begin() + 6),
              (WriteList{{0x1F6, 0xA0}, {0x1F1, 0}, {0x1F2, 0}, {0x1F4, 0}, {0x1F5, 0}, {0x1F7, 0x08}}));
}

// Each case sets how long the simulated reset lasts and what the unit shows meanwhile.
// atMostSeconds bounds the virtual time ResetDevice may spend, against the 5 s command timeout set
// in the loop.
TEST_F(PortAtapiTest, ResetSignatureCases) {
    struct Case {
        const char* what;
        std::uint32_t resetUs;
        bool signatureWhileBusy;
        bool drq;
        bool hung;
        bool found;
        double atMostSeconds;
    };
    // A 3 s reset ends within 0.2 s because the signature is accepted while busy is still set.
    // When the signature appears only after a 1 s reset, success comes between 1 and 1.2 s. DRQ
    // during busy fails at once. A unit hung from its first command is given up only after the 5 s
    // timeout.
    const Case cases[] = {
        {"busy but showing the signature is accepted at once", 3'000'000, true, false, false, true, 0.2},
        {"the signature after busy clears", 1'000'000, false, false, false, true, 1.2},
        {"DRQ while busy is rejected at once", 3'000'000, false, true, false, false, 0.2},
        {"a unit that never leaves busy fails at the timeout", 0, true, false, true, false, 5.2},
    };
    for (const Case& c : cases) {
        sim::IdeUnitConfig config = Atapi();
        config.timing.resetUs = c.resetUs;
        config.signatureWhileBusy = c.signatureWhileBusy;
        config.drqDuringReset = c.drq;
        if (c.hung) config.hangAfterCommands = 0;
        // Master attaches a fresh unit at position 0 for each case, replacing the one from the
        // case before.
        Master(config);
        state.commandTimeout = 5.0F;
        const double before = clock.Seconds();
        EXPECT_EQ(atapi.ResetDevice(kPrimary, kMasterSelect), c.found) << c.what;
        EXPECT_LE(clock.Seconds() - before, c.atMostSeconds) << c.what;
        if (c.hung) {
            EXPECT_GT(clock.Seconds() - before, 5.0) << c.what;
        }
    }
}

// phaseBytes splits the 96-byte reply into three PIO phases of 32, so SendPacket must keep reading
// phases until the unit ends the command. The test then checks the packet words and the task-file
// set-up before the 0xA0 PACKET command.
TEST_F(PortAtapiTest, PacketInOverSeveralDataPhasesWritesTheCommandAsLittleEndianWords) {
    sim::IdeUnitConfig config = Atapi();
    config.phaseBytes = 32;  // the 96 bytes come in three phases
    const sim::IdeUnit& unit = Master(config);
    bus.Record(true);
    state.commandTimeout = 2.0F;
    const PacketCommand inquiry{0x12, 0, 0, 0, 0x60};
    std::array<std::uint8_t, 96> reply{};
    PortCommandStatus status;
    ASSERT_TRUE(atapi.SendPacket(kPrimary, kMasterSelect, inquiry, status, reply.size(), reply.data(), 0x60,
                                 PacketDirection::In));
    // On this success path result is 1, transferred counts the bytes actually moved, and status
    // echoes the command that was sent.
    EXPECT_EQ(status.result, 1);
    EXPECT_EQ(status.transferred, 96u);
    EXPECT_FALSE(status.timedOut);
    EXPECT_EQ(status.command, inquiry);
    EXPECT_GT(status.elapsedSeconds, 0.0);
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), unit.Config().identity.inquiry.begin()));

    // Writes to the data register 0x1F0 carry the 12-byte packet as six 16-bit words, low byte
    // first. Bytes 0x12,0x00 give 0x0012, and bytes 4 and 5 (0x60,0x00) give the third word
    // 0x0060.
    WriteList packet;
    for (const auto& access : bus.Recorded())
        if (access.write && access.port == kPrimary) packet.emplace_back(access.port, access.value);
    EXPECT_EQ(packet, (WriteList{{kPrimary, 0x0012}, {kPrimary, 0}, {kPrimary, 0x0060}, {kPrimary, 0}, {kPrimary, 0}, {kPrimary, 0}}));
    const WriteList writes = BusWrites();
    const auto command = std::find(writes.begin(), writes.end(), std::pair<std::uint16_t, std::uint16_t>{0x1F7, 0xA0});
    ASSERT_NE(command, writes.end());
    // Guarantees command - 3 stays inside the list before the range below is built from it.
    ASSERT_GE(command - writes.begin(), 3);
    // The byte-count limit 0x60 is split into its low byte at 0x1F4 and its high byte at 0x1F5.
    // These come after a zero features write and immediately before the command.
    EXPECT_EQ(WriteList(command - 3, command), (WriteList{{0x1F1, 0}, {0x1F4, 0x60}, {0x1F5, 0}})) << "features, byte count limit";
}

TEST_F(PortAtapiTest, SurplusDataInIsDroppedAndShortDataOutPadded) {
    Master();
    state.commandTimeout = 2.0F;
    // Reply longer than the buffer: the rest is read and dropped, the unit finishes the command.
    std::array<std::uint8_t, 36> shortBuffer{};
    PortCommandStatus status;
    ASSERT_TRUE(atapi.SendPacket(kPrimary, kMasterSelect, PacketCommand{0x12, 0, 0, 0, 0x60}, status,
                                 shortBuffer.size(), shortBuffer.data(), 0x60, PacketDirection::In));
    // Of the 96 reply bytes only 36 are stored; the remaining 60 are still read so the unit
    // reaches the end of the command.
    EXPECT_EQ(status.transferred, 36u);
    // Bytes 8 to 13 of the stored reply are the start of the vendor field, which must have come
    // through intact.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shortBuffer.data()) + 8, 6), "ZERFIN");

    // The unit asks for fewer bytes than the caller offers: what moved is what counts.
    std::vector<std::uint8_t> data(512);
    // i * 7 + 1 truncated to a byte gives a pattern with no runs, so a shifted or partial copy
    // would show up in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // Byte 8 of this WRITE BUFFER packet holds the length the unit will request, 100, while the
    // caller offers 512 bytes.
    const PacketCommand writeBuffer100{0x3B, 0x02, 0, 0, 0, 0, 0, 0, 100};
    ASSERT_TRUE(atapi.SendPacket(kPrimary, kMasterSelect, writeBuffer100, status, static_cast<std::uint32_t>(data.size()),
                                 data.data(), 0xFFFE, PacketDirection::Out));
    EXPECT_EQ(status.transferred, 100u);
    const sim::IdeUnit& unit = *primary->Unit(0);
    EXPECT_EQ(unit.BufferMemory(), std::vector<std::uint8_t>(data.begin(), data.begin() + 100));

    // The unit asks for more than the caller has: the rest goes out as zeros.
    const PacketCommand writeBuffer20{0x3B, 0x02, 0, 0, 0, 0, 0, 0, 20};
    ASSERT_TRUE(atapi.SendPacket(kPrimary, kMasterSelect, writeBuffer20, status, 10, data.data(), 0xFFFE,
                                 PacketDirection::Out));
    // transferred is 10, the caller's data, even though the unit took 20 bytes, the last 10 of
    // them zeros.
    EXPECT_EQ(status.transferred, 10u);
    std::vector<std::uint8_t> expected(data.begin(), data.begin() + 10);
    expected.resize(20, 0);
    EXPECT_EQ(unit.BufferMemory(), expected);

    // A data phase the caller did not expect is drained, and the next command still works.
    ASSERT_TRUE(atapi.SendPacket(kPrimary, kMasterSelect, PacketCommand{0x12, 0, 0, 0, 0x60}, status, 0, nullptr, 0x60,
                                 PacketDirection::None));
    EXPECT_EQ(status.transferred, 0u);
    std::array<std::uint8_t, 96> reply{};
    EXPECT_TRUE(atapi.SendPacket(kPrimary, kMasterSelect, PacketCommand{0x12, 0, 0, 0, 0x60}, status, reply.size(),
                                 reply.data(), 0x60, PacketDirection::In));
}

// Work points the engine state at the primary master with a 1 s timeout, and TestUnitReady uses
// that state instead of port arguments. A failed command that returns sense reports result 2.
TEST_F(PortAtapiTest, AnErrorReadsTheSense) {
    sim::IdeUnitConfig config = Atapi();
    config.unitAttention = true;
    Master(config);
    Work();
    EXPECT_FALSE(atapi.TestUnitReady());
    // The unit-attention sense set up by the config is read back into state.current after the
    // failed command.
    EXPECT_EQ(state.current.result, 2);
    EXPECT_EQ(state.current.senseKey, 0x06);
    EXPECT_EQ(state.current.additionalSenseCode, 0x29);
    EXPECT_EQ(state.current.transferred, 0u);
    EXPECT_TRUE(atapi.TestUnitReady()) << "the attention is reported once";

    PortCommandStatus status;
    // 0xEE is an opcode the simulated unit rejects. The sense read afterwards gives key 0x05, code
    // 0x20 and qualifier 0, with no time-out.
    EXPECT_FALSE(atapi.SendPacket(kPrimary, kMasterSelect, PacketCommand{0xEE}, status, 0, nullptr, 0, PacketDirection::None));
    EXPECT_EQ(status.result, 2);
    EXPECT_EQ(status.senseKey, 0x05);
    EXPECT_EQ(status.additionalSenseCode, 0x20);
    EXPECT_EQ(status.additionalSenseQualifier, 0x00);
    EXPECT_FALSE(status.timedOut);
}

// The unit never answers the probe's INQUIRY. ProbeDevice still reports a device, fills the
// identity with the fixed "ABNORMAL DEVICE" text and resets the unit after the time-out, all
// within 2 to 2.5 s of virtual time.
TEST_F(PortAtapiTest, AnInquiryThatTimesOutLeavesAnAbnormalDeviceAndResetsTheUnit) {
    sim::IdeUnitConfig config = Atapi();
    config.inquiryNeverAnswers = true;
    const sim::IdeUnit& unit = Master(config);
    std::array<char, 256> identity{};
    const double before = clock.Seconds();
    ASSERT_TRUE(atapi.ProbeDevice(kPrimary, kMasterSelect, identity));
    EXPECT_EQ(Text(identity), "ABNORMAL DEVICE");
    EXPECT_EQ(unit.Resets(), 2u) << "the probe's reset and the time-out's";
    EXPECT_GT(clock.Seconds() - before, 2.0);
    EXPECT_LT(clock.Seconds() - before, 2.5);
}

TEST_F(PortAtapiTest, ACommandToAUnitThatStaysBusyTimesOut) {
    sim::IdeUnitConfig config = Atapi();
    config.hangAfterCommands = 1;  // the probe's INQUIRY still comes back
    const sim::IdeUnit& unit = Master(config);
    std::array<char, 256> identity{};
    ASSERT_TRUE(atapi.ProbeDevice(kPrimary, kMasterSelect, identity));
    // Work sets the 1 s command timeout, hence the elapsed bounds of 1.0 to 1.1 s below. A
    // timed-out command reports result 0 with timedOut set.
    Work();
    EXPECT_FALSE(atapi.TestUnitReady());
    EXPECT_TRUE(state.current.timedOut);
    EXPECT_EQ(state.current.result, 0);
    EXPECT_GE(state.current.elapsedSeconds, 1.0);
    EXPECT_LT(state.current.elapsedSeconds, 1.1);
    // One reset from the probe, one after the time-out.
    EXPECT_EQ(unit.Resets(), 2u);
}

// WaitUnitReady repeats TEST UNIT READY until the unit answers ready or the 2 s limit passes.
// Three not-ready answers account for the 0.9 s lower bound at 300 ms between tries.
TEST_F(PortAtapiTest, WaitUnitReadyRepeatsWhileBecomingReadyWithinItsLimit) {
    sim::IdeUnitConfig config = Atapi();
    config.notReadyCommands = 3;
    Master(config);
    Work();
    const double before = clock.Seconds();
    EXPECT_TRUE(atapi.WaitUnitReady(2.0, 300));
    EXPECT_GE(clock.Seconds() - before, 0.9);

    // With 1000 not-ready answers the unit cannot become ready in time, so the call fails once the
    // 2 s limit has passed, before 2.5 s.
    config.notReadyCommands = 1000;
    Master(config);
    const double start = clock.Seconds();
    EXPECT_FALSE(atapi.WaitUnitReady(2.0, 300));
    EXPECT_GE(clock.Seconds() - start, 2.0);
    EXPECT_LT(clock.Seconds() - start, 2.5);
}

}  // namespace
}  // namespace lowlevel::testing
