// The simulated IDE channel driven register by register, as a host would: which unit answers,
// what a PACKET command's data phases look like, and the flash-mode controller's address latch.
#include <gtest/gtest.h>

#include "sim/machine.h"
#include "sim/port_bus.h"
#include "sim/scenario.h"

namespace {

// The channel sits at base 0x170, so its registers run from kBase+0 (data) to kBase+7
// (status/command), and no channel here decodes 0x1F7.
constexpr std::uint16_t kBase = 0x170;

class IdeChannelTest : public ::testing::Test {
protected:
    // bus is built from clock, which works only because clock is declared before bus and members
    // are initialised in declaration order; channel keeps the address of the channel that
    // AddChannel returns.
    IdeChannelTest() : bus(clock) { channel = &bus.AddChannel(kBase); }

    // Reads the status register of the unit that the drive/head register (kBase+6) last selected.
    std::uint8_t Status() { return bus.ReadByte(kBase + 7); }
    // Lets the unit's modelled time pass.
    void Settle() { clock.Advance(0.05); }

    sim::FakeClock clock;
    sim::PortBus bus;
    sim::IdeChannel* channel = nullptr;
};

// Attach puts a unit at position 0, the master; writing 0xA0 or 0xB0 to kBase+6 selects the master
// or the slave.
TEST_F(IdeChannelTest, TheSelectedPositionAnswers) {
    EXPECT_EQ(Status(), 0xFF) << "an empty channel floats";
    EXPECT_EQ(bus.ReadByte(0x1F7), 0xFF) << "ports no channel decodes float";
    channel->Attach(0, {}, clock);
    bus.WriteByte(kBase + 6, 0xB0);
    EXPECT_EQ(Status(), 0x00) << "the master answers for a missing slave";
    bus.WriteByte(kBase + 6, 0xA0);
    EXPECT_EQ(Status(), 0x50);

    // Once the bus is unusable the status read gives 0x00, even with the master present and
    // selected.
    bus.SetUsable(false);
    EXPECT_EQ(Status(), 0x00);
}

TEST_F(IdeChannelTest, APacketCommandMovesItsDataInPhasesWithinTheLimit) {
    sim::IdeUnitConfig config;
    config.identity.inquiry[8] = 'Z';
    channel->Attach(0, config, clock);
    bus.WriteByte(kBase + 6, 0xA0);
    // The byte count limit goes in kBase+4 (low) and kBase+5 (high) and bounds each data phase.
    bus.WriteByte(kBase + 4, 40);  // byte count limit 40
    bus.WriteByte(kBase + 5, 0);
    // 0xA0 on the command register is PACKET; once settled the unit sets DRQ (0x58 = 0x50 | 0x08),
    // and interrupt reason 0x01 asks for the packet.
    bus.WriteByte(kBase + 7, 0xA0);
    Settle();
    EXPECT_EQ(Status(), 0x58);
    EXPECT_EQ(bus.ReadByte(kBase + 2), 0x01) << "command bytes wanted";
    // Six little-endian words form the 12-byte packet 12 00 00 00 60 00 ..., an INQUIRY for 0x60 =
    // 96 bytes.
    for (std::uint16_t word : {0x0012, 0x0000, 0x0060, 0, 0, 0}) bus.WriteWord(kBase, word);
    EXPECT_EQ(Status() & 0x80, 0x80) << "busy with the command";

    std::vector<std::uint32_t> phases;
    std::vector<std::uint8_t> data;
    // Each pass settles the unit and continues while DRQ is set; each phase reports its own byte
    // count and is drained one word at a time, low byte first.
    for (Settle(); (Status() & 0x08) != 0; Settle()) {
        EXPECT_EQ(bus.ReadByte(kBase + 2), 0x02) << "data to the host";
        const std::uint32_t count = bus.ReadByte(kBase + 4) | (bus.ReadByte(kBase + 5) << 8);
        phases.push_back(count);
        for (std::uint32_t i = 0; i < count; i += 2) {
            const std::uint16_t word = bus.ReadWord(kBase);
            data.push_back(static_cast<std::uint8_t>(word));
            data.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    }
    // 96 bytes under a 40-byte limit split as 40 + 40 + 16.
    EXPECT_EQ(phases, (std::vector<std::uint32_t>{40, 40, 16}));
    ASSERT_EQ(data.size(), 96u);
    // Byte 8 is the first vendor byte, the one the config set to 'Z'.
    EXPECT_EQ(data[8], 'Z');
    EXPECT_EQ(Status(), 0x50);
    EXPECT_EQ(bus.ReadByte(kBase + 2), 0x03) << "command complete";
}

TEST_F(IdeChannelTest, TheFlashModeAddressIsTakenWhenItsSecondByteArrives) {
    sim::IdeUnitConfig config;
    config.flashModeNeedsUnlock = false;
    const sim::IdeUnit& unit = channel->Attach(0, config, clock);
    bus.WriteByte(kBase + 6, 0xA0);
    // The feature register gets 0x2A before command 0x80; after settling, the unit answers with
    // the 0x72 status of flash mode.
    bus.WriteByte(kBase + 3, 0x2A);
    bus.WriteByte(kBase + 7, 0x80);
    Settle();
    ASSERT_EQ(Status(), 0x72);

    // Variant 0: high byte, then low byte (which takes the address 0x8805).
    bus.WriteByte(kBase + 5, 0x88);
    // The address is latched on this write to kBase+4, using whatever high byte kBase+5 holds at
    // that moment; address 0x8805 lands at buffer offset 5.
    bus.WriteByte(kBase + 4, 0x05);
    bus.WriteByte(kBase + 3, 0xAA);
    // Command 0x01 stores the byte from kBase+3 at the latched address.
    bus.WriteByte(kBase + 7, 0x01);
    Settle();
    EXPECT_EQ(unit.FlashMode()->Buffer().ReadByte(5), 0xAA);

    // The other order takes the address while the high byte is still the old one.
    bus.WriteByte(kBase + 5, 0x00);
    bus.WriteByte(kBase + 4, 0x07);
    // This high byte comes after the latch, so the stored address stays 0x0007 and 0xBB never
    // reaches offset 7.
    bus.WriteByte(kBase + 5, 0x88);
    bus.WriteByte(kBase + 3, 0xBB);
    bus.WriteByte(kBase + 7, 0x01);
    Settle();
    EXPECT_EQ(unit.FlashMode()->Buffer().ReadByte(7), 0x00) << "0x0007 is outside the buffer window";

    // 0x81 leaves flash mode with no Settle needed: the status reads 0x50 at once.
    bus.WriteByte(kBase + 7, 0x81);
    EXPECT_EQ(Status(), 0x50);
    EXPECT_FALSE(unit.InFlashMode());
}

// The chip keys give the unit a serial flash chip of its own, with its faults, that the report shows.
TEST(PortScenario, ChipKeysPutASerialFlashChipOnTheUnitsBus) {
    sim::Machine machine;
    sim::ScenarioError error;
    // spi_size 512K is 512 * 1024 bytes, the 524288 that the report prints as flash_size.
    ASSERT_TRUE(sim::LoadScenarioText("[port 170 master]\nspi_chip = sst\nspi_id = BF 8E\nspi_size = 512K\n"
                                      "spi_stuck_address = 0x10\n",
                                      "test.ini", "", machine, error))
        << error.Text();
    // Position 0 of the channel at 0x170 is the unit that the [port 170 master] section described.
    const sim::SpiFlash* chip = machine.portBus().Channel(0x170)->Unit(0)->OwnSpiFlash();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->Contents().size(), 512u * 1024);
    const std::string report = machine.Report();
    // The report reuses the scenario's section header, and a unit with its own chip lists its
    // size, digest and flash-mode counters.
    EXPECT_NE(report.find("[port 170 master]\nflash_size = 524288\nflash_sha256 = "), std::string::npos) << report;
    EXPECT_NE(report.find("flash_mode_entries = 0\nflash_mode_leaves = 0\n"), std::string::npos) << report;
}

TEST(PortScenario, SectionsPlaceUnitsOnTheBus) {
    sim::Machine machine;
    sim::ScenarioError error;
    // Sections may come in any order; slave puts the unit at position 1 and master at position 0.
    ASSERT_TRUE(sim::LoadScenarioText("[port 1F0 slave]\nproduct = \"DVD-RW KD-816S\"\nflash_mode = 0x73\n"
                                      "hang_after_commands = 5\n[port 1F0 master]\nkind = ata_disk\n",
                                      "test.ini", "", machine, error))
        << error.Text();
    sim::IdeChannel* channel = machine.portBus().Channel(0x1F0);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->Unit(1), nullptr);
    // The 14-character product is padded with spaces to fill the 16-byte field.
    EXPECT_EQ(channel->Unit(1)->Config().identity.Product(), "DVD-RW KD-816S  ");
    EXPECT_EQ(channel->Unit(1)->Config().flashModeStatus, 0x73);
    EXPECT_EQ(channel->Unit(1)->Config().hangAfterCommands, 5u);
    ASSERT_NE(channel->Unit(0), nullptr);
    EXPECT_EQ(channel->Unit(0)->Config().kind, sim::IdeUnitConfig::Kind::AtaDisk);
    EXPECT_EQ(channel->Unit(1)->OwnSpiFlash(), nullptr) << "no chip keys, no chip";

    // Each text is refused for one reason: an unknown position, a non-hex port, a flash_mode of
    // 0x74 (0x73 is accepted above), an unknown key, an unknown chip kind, and a key given twice.
    for (const char* refused : {"[port 1F0 middle]\n", "[port XYZ master]\n", "[port 1F0 master]\nflash_mode = 0x74\n",
                                "[port 1F0 master]\nchip = 1\n", "[port 1F0 master]\nspi_chip = nand\n",
                                "[port 1F0 master]\nspi_size = 1M\nspi_size = 2M\n"}) {
        // Each text gets a fresh machine, so no refusal depends on state left by an earlier text.
        sim::Machine other;
        EXPECT_FALSE(sim::LoadScenarioText(refused, "test.ini", "", other, error)) << refused;
    }
}

}  // namespace
