// Identification of the chip and the opcodes chosen by chip type.
#include <cstring>

#include "lowlevel/serial_flash_table.h"
#include "serial_flash_fixture.h"

namespace lowlevel::testing {
namespace {

// Takes the Winbond model, passes zero for maker and device, and overwrites its identification
// replies with `ids`. Each case can then fix exactly which opcode answers, and with which bytes.
sim::SpiFlashConfig AnswersOnly(std::vector<sim::SpiIdReply> ids) {
    sim::SpiFlashConfig config = sim::SpiFlashModel(sim::SpiFamily::Winbond, 0, 0, 64 * 1024);
    config.ids = std::move(ids);
    return config;
}

class SerialFlashIdentify : public SerialFlashFixture {};

// For each chip, Identify must report whether a row was found, end with the expected chip type,
// and leave as its last bus cycle the identification opcode that decided, with the number of bytes
// it sent. The first cycle is always the lone write-disable byte.
TEST_F(SerialFlashIdentify, FindsTheRowByTheFirstOpcodeThatAnswers) {
    struct Case {
        const char* what;
        sim::SpiFlashConfig chip;
        int row;                  // -1: not found
        SerialChipType type;      // after the last opcode tried
        std::uint8_t lastOpcode;  // the identification cycle that decided
        std::size_t lastSent;     // bytes it sent: 4 in the first pass, 1 in the second
    };
    // The two-rows case expects row 75, although row 50 holds the same pair, so the lookup keeps
    // the last match. Every miss ends on 0x9F sending one byte, which is the end of the second
    // pass.
    const Case cases[] = {
        {"read ID in the first pass", sim::SpiFlashModel(sim::SpiFamily::Winbond, 0xEF, 0x52, 0x80000), 21,
         SerialChipType::Winbond, 0x90, 4},
        {"signature only: the device byte twice", AnswersOnly({{0xAB, 3, {0x12}}}), 13, SerialChipType::Generic, 0xAB, 4},
        {"Atmel product ID", sim::SpiFlashModel(sim::SpiFamily::Atmel, 0x1F, 0x63, 0x40000), 4, SerialChipType::Atmel,
         0x15, 4},
        {"JEDEC only: second pass, maker at 1 and device at 3", AnswersOnly({{0x9F, 0, {0x20, 0x80, 0x13}}}), 20,
         SerialChipType::Generic, 0x9F, 1},
        {"a pair in two rows: the last one wins", AnswersOnly({{0x90, 3, {0x7F, 0xAF}}}), 75, SerialChipType::Generic,
         0x90, 4},
        {"0xFF is never an ID, not even of the last row", AnswersOnly({{0x90, 3, {0xBF, 0xFF}}, {0x9F, 0, {0xFF, 0xFF, 0xFF}}}),
         -1, SerialChipType::Generic, 0x9F, 1},
        {"a pair the table does not know", AnswersOnly({{0x90, 3, {0x55, 0x66}}}), -1, SerialChipType::Generic, 0x9F, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state and the cycle record are cleared per case, so the first and last cycles and
        // the cycle count belong to this case's Identify alone.
        state.Reset(false);
        bus.cycles.clear();
        Chip(c.chip);
        EXPECT_EQ(flash.Identify(), c.row >= 0);
        EXPECT_EQ(state.chipFound, c.row >= 0);
        EXPECT_EQ(state.chipType, c.type);
        ASSERT_FALSE(bus.cycles.empty());
        EXPECT_EQ(bus.cycles.front(), Bytes{0x04}) << "write disable first";
        EXPECT_EQ(bus.cycles.back()[0], c.lastOpcode);
        EXPECT_EQ(bus.cycles.back().size(), c.lastSent);
        if (c.row >= 0) {
            // The whole row is compared byte for byte with the table entry, so Identify must copy
            // the matched row into the state, not just its maker and device.
            EXPECT_EQ(std::memcmp(&state.chipRow, &SerialFlashTable[c.row], sizeof state.chipRow), 0);
        } else {
            // A miss costs nine cycles: the write disable plus four opcodes in each of the two
            // passes, so nothing stops the search early.
            EXPECT_EQ(bus.cycles.size(), 9u) << "write disable and both passes of four opcodes";
        }
    }
}

// Type and row are set by hand, without Identify, and PrepareCommand must either load the type's
// opcode or return false. For SST the AAI opcodes also depend on the device byte: 0x8D gives 0xAD
// then 0xAF, 0x8E gives 0xAD for both, and 0x44 gives 0xAF for both.
TEST_F(SerialFlashIdentify, OpcodesByChipType) {
    using C = SerialCommand;
    using T = SerialChipType;
    struct Case {
        T type;
        std::uint8_t maker, device;  // the identified row
        C command;
        int opcode;  // -1: the type has none
    };
    const Case cases[] = {
        {T::Winbond, 0xEF, 0x14, C::WriteEnable, 0x06},    {T::Atmel, 0x1F, 0x63, C::WriteDisable, 0x04},
        {T::Pmc, 0x9D, 0x7E, C::ReadStatus, 0x05},         {T::Spansion, 0x01, 0x14, C::WriteStatus, 0x01},
        {T::Sst, 0xBF, 0x44, C::Read, 0x03},               {T::Generic, 0x12, 0x12, C::FastRead, 0x0B},
        {T::Sst, 0xBF, 0x44, C::EnableWriteStatus, 0x50},  {T::Macronix, 0xC2, 0x13, C::EnableWriteStatus, -1},
        {T::Generic, 0x12, 0x12, C::PageProgram, 0x02},    {T::Winbond, 0xEF, 0x14, C::PageProgram, 0x02},
        {T::Spansion, 0x01, 0x14, C::PageProgram, 0x02},   {T::Pmc, 0x9D, 0x7E, C::PageProgram, 0x02},
        {T::Macronix, 0xC2, 0x13, C::PageProgram, 0x02},   {T::Sst, 0xBF, 0x44, C::PageProgram, -1},
        {T::Atmel, 0x1F, 0x63, C::PageProgram, -1},        {T::Sst, 0xBF, 0x44, C::ChipErase, 0x60},
        {T::Spansion, 0x01, 0x14, C::ChipErase, 0xC7},     {T::Macronix, 0xC2, 0x13, C::ChipErase, 0xC7},
        {T::Winbond, 0xEF, 0x14, C::ChipErase, -1},        {T::Generic, 0x12, 0x12, C::ChipErase, -1},
        {T::Atmel, 0x1F, 0x63, C::ChipErase, -1},          {T::Sst, 0xBF, 0x8D, C::AaiFirst, 0xAD},
        {T::Sst, 0xBF, 0x8D, C::AaiNext, 0xAF},            {T::Sst, 0xBF, 0x8E, C::AaiFirst, 0xAD},
        {T::Sst, 0xBF, 0x8E, C::AaiNext, 0xAD},            {T::Sst, 0xBF, 0x44, C::AaiFirst, 0xAF},
        {T::Sst, 0xBF, 0x44, C::AaiNext, 0xAF},            {T::Sst, 0xBF, 0x41, C::AaiWord, 0xAD},
        {T::Macronix, 0xC2, 0x14, C::AaiWord, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << static_cast<int>(c.type) << " command " << static_cast<int>(c.command));
        state.Reset(false);
        state.chipType = c.type;
        state.chipRow.maker = c.maker;
        state.chipRow.device = c.device;
        // This sentinel is an opcode no case expects, so a failed prepare that still overwrote the
        // opcode would show up.
        state.preparedOpcode = 0x77;
        EXPECT_EQ(flash.PrepareCommand(c.command), c.opcode >= 0);
        EXPECT_EQ(state.preparedOpcode, c.opcode >= 0 ? c.opcode : 0x77) << "a missing opcode leaves the prepared one";
    }
}

TEST_F(SerialFlashIdentify, StatusHelpersAndTheBoundedWait) {
    sim::SpiFlash& sst = Chip(sim::SpiFamily::SstAai, 0xBF, 0x44);
    ASSERT_TRUE(flash.Identify());
    EXPECT_EQ(flash.ReadStatus(), 0x1C);
    // SST: 0x50 right before the status write, no write enable.
    bus.cycles.clear();
    // On an SST row the status write is the single byte 0x50 followed by the two-byte status
    // cycle, with no write enable between them, and the chip counts exactly one status write.
    EXPECT_EQ(flash.WriteStatus(0x00), 0x00);
    EXPECT_EQ(bus.cycles.at(0), Bytes{0x50});
    EXPECT_EQ(bus.cycles.at(1), (Bytes{0x01, 0x00}));
    EXPECT_TRUE(flash.WriteEnable());
    EXPECT_TRUE(flash.WaitStatus(0x02));
    EXPECT_EQ(sst.Count().statusWrites, 1u);

    // A chip that never leaves busy: the wait gives up just after its 3 seconds.
    sst.Faults().eraseNeverFinishes = true;
    bus.cycles.clear();
    link.WriteBufferByte(0, 0x60);
    link.SetTransferLengths(0, 1);
    link.RunTransaction();
    // The measured span must be at least 3 s and under 3.1 s, and the status opcode 0x05 must be
    // sent more than 100 times. That shows the chip is polled between short sleeps rather than
    // waited on in one step.
    const double before = clock.Seconds();
    EXPECT_FALSE(flash.WaitStatus(0x00));
    EXPECT_GE(clock.Seconds() - before, 3.0);
    EXPECT_LT(clock.Seconds() - before, 3.1);
    EXPECT_GT(bus.Count(0x05), 100u) << "polled in short sleeps";
}

}  // namespace
}  // namespace lowlevel::testing
