// The controller's flash mode over the task-file registers against the simulated channel:
// entering and leaving it, the choice of the register layout, and the transfer buffer with its
// transactions in both layouts.

#include "unit/lowlevel/port_fixture.h"

namespace lowlevel::testing {
namespace {


class PortFlashModeTest : public PortFixture {};

// UnlockLowLevelFlash has to come first. The unit counts each EnterFlashMode request, and one
// request suffices here.
TEST_F(PortFlashModeTest, EnterAfterTheUnlockAndLeave) {
    const sim::IdeUnit& unit = Master();
    Work();
    EXPECT_TRUE(atapi.UnlockLowLevelFlash());
    EXPECT_TRUE(unit.LowLevelUnlocked());
    EXPECT_TRUE(atapi.EnterFlashMode());
    EXPECT_TRUE(unit.InFlashMode());
    EXPECT_EQ(unit.FlashModeRequests(), 1u);

    atapi.LeaveFlashMode();
    EXPECT_FALSE(unit.InFlashMode());
    EXPECT_EQ(unit.FlashModeLeaves(), 1u);

    bus.Record(true);
    // A second leave while already out of flash mode must not write the 0x81 leave command to the
    // command register.
    atapi.LeaveFlashMode();
    for (const auto& [port, value] : BusWrites()) EXPECT_FALSE(port == 0x1F7 && value == 0x81) << "no leave outside flash mode";
}

// EnterFlashMode repeats its request up to 30 times. A failed entry costs between 1.7 and 1.75 s
// of virtual time, roughly 57 to 58 ms per request.
TEST_F(PortFlashModeTest, EntryTriesThirtyTimes) {
    struct Case {
        const char* what;
        bool unlock;
        bool never;
        std::uint32_t entryTry;
        bool entered;
        std::uint32_t requests;
    };
    const Case cases[] = {
        {"entered on the fifth request", true, false, 5, true, 5},
        {"a unit that never enters flash mode", true, true, 1, false, 30},
        {"a unit that was not unlocked", false, false, 1, false, 30},
    };
    for (const Case& c : cases) {
        sim::IdeUnitConfig config = Atapi();
        config.neverEntersFlashMode = c.never;
        // The request number on which the unit enters flash mode; 5 means four refused requests
        // before success.
        config.flashModeEntryTries = c.entryTry;
        const sim::IdeUnit& unit = Master(config);
        Work();
        if (c.unlock) atapi.UnlockLowLevelFlash();
        const double before = clock.Seconds();
        EXPECT_EQ(atapi.EnterFlashMode(), c.entered) << c.what;
        EXPECT_EQ(unit.FlashModeRequests(), c.requests) << c.what;
        if (!c.entered) {
            EXPECT_GE(clock.Seconds() - before, 1.7) << c.what;
            EXPECT_LT(clock.Seconds() - before, 1.75) << c.what;
        }
    }
}

// After entry the unit's status byte picks the register layout. 0x72 gives variant 0 with buffer
// offset 0x8800, and 0x73 gives variant 1 with offset 0. 0x71 leaves the variant unset and
// SelectFlashProtocol false, though the unit stays in flash mode.
TEST_F(PortFlashModeTest, TheLayoutComesFromTheStatus) {
    struct Case {
        std::uint8_t status;
        bool chosen;
        std::uint8_t variant;
        std::uint16_t offset;
    };
    for (const Case& c : {Case{0x72, true, 0, 0x8800}, Case{0x73, true, 1, 0}, Case{0x71, false, kFlashVariantUnset, 0}}) {
        sim::IdeUnitConfig config = Atapi();
        config.flashModeStatus = c.status;
        const sim::IdeUnit& unit = Master(config);
        // Clears the engine state so the variant and offset chosen in the previous case cannot
        // carry over.
        state.ResetEngine(false);
        Work();
        atapi.UnlockLowLevelFlash();
        ASSERT_TRUE(atapi.EnterFlashMode()) << int(c.status);
        EXPECT_EQ(atapi.SelectFlashProtocol({}), c.chosen) << int(c.status);
        EXPECT_EQ(state.flashVariant, c.variant) << int(c.status);
        EXPECT_EQ(state.bufferOffset, c.offset) << int(c.status);
        if (c.chosen) {
            EXPECT_EQ(state.readyStatus, c.status);
        }
        EXPECT_TRUE(unit.InFlashMode()) << "0x71 is flash mode all the same";
    }
    Master();
    Work();
    atapi.UnlockLowLevelFlash();
    ASSERT_TRUE(atapi.EnterFlashMode());
    // The callback given to SelectFlashProtocol can refuse even a layout the status accepted.
    EXPECT_FALSE(atapi.SelectFlashProtocol([] { return false; })) << "the chip's identification decides";
}

// Writing 0xAB at 0x105 in variant 0 adds the 0x8800 offset, giving 0x8905, and writes high byte
// 0x89 to 0x1F5 before low byte 0x05 to 0x1F4. Variant 1 writes low then high, with no offset. The
// data byte then goes to 0x1F3 and command 0x01 to 0x1F7.
TEST_F(PortFlashModeTest, BufferBytesInTheRegisterOrderOfEachLayout) {
    struct Case {
        std::uint8_t status;
        WriteList expected;
    };
    const Case cases[] = {
        {0x72, {{0x1F6, 0xA0}, {0x1F5, 0x89}, {0x1F4, 0x05}, {0x1F3, 0xAB}, {0x1F7, 0x01}}},
        {0x73, {{0x1F6, 0xA0}, {0x1F4, 0x05}, {0x1F5, 0x01}, {0x1F3, 0xAB}, {0x1F7, 0x01}}},
    };
    for (const Case& c : cases) {
        sim::IdeUnitConfig config = Atapi();
        config.flashModeStatus = c.status;
        const sim::IdeUnit& unit = Master(config);
        ASSERT_TRUE(InFlashMode());
        bus.Record(true);
        ASSERT_TRUE(atapi.WriteBufferByte(0x105, 0xAB));
        EXPECT_EQ(BusWrites(), c.expected) << int(c.status);
        EXPECT_EQ(unit.FlashMode()->Buffer().ReadByte(0x105), 0xAB) << int(c.status);

        // 300 addresses cross 0xFF, so the high address byte is exercised as well; i * 3 wraps to
        // a byte.
        for (std::uint16_t i = 0; i < 300; ++i) ASSERT_TRUE(atapi.WriteBufferByte(i, static_cast<std::uint8_t>(i * 3)));
        for (std::uint16_t i = 0; i < 300; ++i) ASSERT_EQ(atapi.ReadBufferByte(i), static_cast<std::uint8_t>(i * 3)) << i;
    }
}

TEST_F(PortFlashModeTest, ATransactionClocksTheSendBytesAndStoresTheAnswerAfterThem) {
    // Runs in both layouts. chip.sent is cleared because the fixture's one chip is attached to
    // each new master.
    for (std::uint8_t status : {0x72, 0x73}) {
        sim::IdeUnitConfig config = Atapi();
        config.flashModeStatus = status;
        const sim::IdeUnit& unit = Master(config);
        chip.sent.clear();
        ASSERT_TRUE(InFlashMode());
        ASSERT_TRUE(atapi.WriteBufferByte(0, 0x9F));
        ASSERT_TRUE(atapi.WriteBufferByte(1, 0x00));
        // The first argument is the receive length and the second the send length, as the unit
        // reports them below.
        ASSERT_TRUE(atapi.SetTransferLengths(3, 1));
        EXPECT_EQ(unit.FlashMode()->SendLength(), 1u) << int(status);
        EXPECT_EQ(unit.FlashMode()->ReceiveLength(), 3u) << int(status);
        // The chip gets only the single send byte 0x9F. Its three id bytes land at buffer
        // addresses 1 to 3, right after the send byte, overwriting the 0x00 written at 1.
        ASSERT_TRUE(atapi.RunTransaction());
        ASSERT_EQ(chip.sent.size(), 1u);
        EXPECT_EQ(chip.sent[0], std::vector<std::uint8_t>{0x9F});
        EXPECT_EQ(atapi.ReadBufferByte(1), 0xBF) << int(status);
        EXPECT_EQ(atapi.ReadBufferByte(2), 0x25) << int(status);
        EXPECT_EQ(atapi.ReadBufferByte(3), 0x8E) << int(status);

        // Lengths above 255 use both bytes of each count.
        ASSERT_TRUE(atapi.SetTransferLengths(0x104, 0x203));
        EXPECT_EQ(unit.FlashMode()->SendLength(), 0x203u) << int(status);
        EXPECT_EQ(unit.FlashMode()->ReceiveLength(), 0x104u) << int(status);
    }
}

// The buffer write after the three counted commands hangs and waits its full 3 s. From then on
// every call returns at once, with ReadBufferByte giving 0xFF.
TEST_F(PortFlashModeTest, AControllerThatDoesNotComeBackIsLost) {
    sim::IdeUnitConfig config = Atapi();
    config.hangAfterCommands = 3;  // unlock, flash-mode request, one buffer write
    Master(config);
    ASSERT_TRUE(InFlashMode());
    EXPECT_TRUE(atapi.WriteBufferByte(0, 0x06));
    double before = clock.Seconds();
    EXPECT_FALSE(atapi.WriteBufferByte(1, 0x00));
    EXPECT_GE(clock.Seconds() - before, 3.0);
    EXPECT_LT(clock.Seconds() - before, 3.1);

    before = clock.Seconds();
    EXPECT_EQ(atapi.ReadBufferByte(0), 0xFF);
    EXPECT_FALSE(atapi.SetTransferLengths(0, 1));
    EXPECT_FALSE(atapi.RunTransaction());
    EXPECT_LT(clock.Seconds() - before, 0.01) << "no further 3-second waits";
}

}  // namespace
}  // namespace lowlevel::testing
