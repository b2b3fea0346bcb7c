/*
 * Drives the simulated SPI flash chip one chip-select cycle at a time through a fixture. It checks
 * identification, the write-enable latch, programming, erasing, block protection, the AAI modes
 * and injected faults across several chip families. Time is a FakeClock that the test advances by
 * hand, so a busy period ends only when the test moves the clock past it. Status reads show bit
 * 0x01 while busy and 0x02 while the latch is set. The last test checks the scenario keys that
 * build a chip's configuration.
 */
#include "sim/spi_flash.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/fake_clock.h"
#include "sim/scenario_spi_flash.h"
#include "sim/spi_flash_models.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SpiFlashTest : public ::testing::Test {
protected:
    // Emplacing destroys any chip made earlier in the test, so one test can try several families.
    // Every chip runs on the fixture's clock, and size defaults to 64 KiB.
    sim::SpiFlash& Make(sim::SpiFamily family, std::uint8_t maker, std::uint8_t device, std::uint32_t size = 64 * 1024) {
        chip_.emplace(sim::SpiFlashModel(family, maker, device, size), clock);
        return *chip_;
    }
    // One chip-select cycle: sends `out`, returns the `receive` bytes clocked in after it.
    Bytes Cycle(const Bytes& out, std::size_t receive = 0) {
        // The bytes the chip drives after `out` fill `in`. Anything it sends while `out` is still
        // going out is not returned.
        Bytes in(receive);
        chip_->Transact(out, in);
        return in;
    }
    std::uint8_t Status() { return Cycle({0x05}, 1)[0]; }
    void WriteEnable() { Cycle({0x06}); }
    void Unprotect() {
        WriteEnable();
        Cycle({0x01, 0x00});
        clock.Advance(0.1);
    }
    // The address goes out as three bytes, most significant first; bits above 24 are cut off by
    // the casts.
    Bytes Read(std::uint32_t address, std::size_t length) {
        return Cycle({0x03, static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
                      static_cast<std::uint8_t>(address)},
                     length);
    }

    sim::FakeClock clock;
    // Optional because the chip is built, with its model and the clock, only when Make is called.
    std::optional<sim::SpiFlash> chip_;
};

TEST_F(SpiFlashTest, IdentificationAnswersByOpcodeAfterTheAddressBytes) {
    Make(sim::SpiFamily::Winbond, 0xEF, 0x52);
    // Read ID: opcode and three address bytes, then maker and device, alternating.
    EXPECT_EQ(Cycle({0x90, 0, 0, 0}, 4), (Bytes{0xEF, 0x52, 0xEF, 0x52}));
    // Sent alone, the master clocks in during the address phase: nothing driven yet.
    EXPECT_EQ(Cycle({0x90}, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xEF}));
    // 0xAB repeats the device byte after the three address bytes.
    EXPECT_EQ(Cycle({0xAB, 0, 0, 0}, 2), (Bytes{0x52, 0x52}));
    // JEDEC: maker, type, capacity right after the opcode; what came out while the master still
    // sent is lost.
    EXPECT_EQ(Cycle({0x9F}, 3), (Bytes{0xEF, 0x30, 0x52}));
    EXPECT_EQ(Cycle({0x9F, 0, 0, 0}, 2), (Bytes{0xEF, 0x30}));
    // This Winbond chip does not answer 0x15, so the bus reads 0xFF.
    EXPECT_EQ(Cycle({0x15}, 2), (Bytes{0xFF, 0xFF}));

    Make(sim::SpiFamily::St, 0x20, 0x13);
    // An St part does not answer 0x90 but does answer 0xAB.
    EXPECT_EQ(Cycle({0x90, 0, 0, 0}, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(Cycle({0xAB, 0, 0, 0}, 2), (Bytes{0x13, 0x13}));

    Make(sim::SpiFamily::Atmel, 0x1F, 0x63);
    // An Atmel part answers 0x15 with maker and device after the address bytes.
    EXPECT_EQ(Cycle({0x15, 0, 0, 0}, 2), (Bytes{0x1F, 0x63}));
}

TEST_F(SpiFlashTest, WriteEnableLatchGatesProgramAndDropsWhenTheProgramEnds) {
    Make(sim::SpiFamily::Macronix, 0xC2, 0x13);
    // A fresh chip shows neither the latch nor busy.
    EXPECT_EQ(Status(), 0x00);
    Cycle({0x02, 0, 0, 0, 0x12});
    EXPECT_EQ(Read(0, 1), (Bytes{0xFF})) << "no program without the latch";

    WriteEnable();
    EXPECT_EQ(Status(), 0x02);
    // 0x04 clears the latch without any write.
    Cycle({0x04});
    EXPECT_EQ(Status(), 0x00);

    WriteEnable();
    Cycle({0x02, 0, 0, 0, 0x12, 0x34});
    EXPECT_EQ(Status(), 0x03) << "busy, latch still set";
    EXPECT_EQ(Read(0, 2), (Bytes{0xFF, 0xFF})) << "a read while busy is ignored";
    // This write enable arrives while the chip is busy and is ignored, like the read above.
    WriteEnable();
    // The program takes between 1.4 and 1.6 ms here: busy is still set at 1.4 ms and gone 0.2 ms
    // later.
    clock.Advance(1.4e-3);
    EXPECT_EQ(Status() & 0x01, 0x01);
    clock.Advance(0.2e-3);
    EXPECT_EQ(Status(), 0x00);
    EXPECT_EQ(Read(0, 3), (Bytes{0x12, 0x34, 0xFF}));
    // ignoredWhileBusy counts the read and the write enable sent during the program.
    EXPECT_EQ(chip_->Count().ignoredWhileBusy, 2u);
}

TEST_F(SpiFlashTest, PageProgramWrapsAtThePageBoundaryAndOnlyClearsBits) {
    Make(sim::SpiFamily::Winbond, 0xEF, 0x14);
    WriteEnable();
    Bytes command{0x02, 0x00, 0x01, 0xFE};  // two bytes before the end of page 0x100
    for (std::uint8_t b : {0xA1, 0xA2, 0xA3, 0xA4}) command.push_back(b);
    // Four data bytes from 0x1FE: two fill 0x1FE-0x1FF, then the address wraps to 0x100, the start
    // of the same page, instead of spilling into 0x200.
    Cycle(command);
    clock.Advance(0.01);
    EXPECT_EQ(Read(0x1FE, 2), (Bytes{0xA1, 0xA2}));
    EXPECT_EQ(Read(0x100, 2), (Bytes{0xA3, 0xA4}));
    EXPECT_EQ(Read(0x200, 1), (Bytes{0xFF}));

    WriteEnable();
    Cycle({0x02, 0x00, 0x01, 0x00, 0x5C});
    clock.Advance(0.01);
    // Programming only clears bits: 0xA3 AND 0x5C is 0x00.
    EXPECT_EQ(Read(0x100, 1), (Bytes{0xA3 & 0x5C}));
}

TEST_F(SpiFlashTest, EraseGranularityByOpcode) {
    Make(sim::SpiFamily::Winbond, 0xEF, 0x14, 256 * 1024);
    // Zeroing the contents first makes every erased byte show as 0xFF against its 0x00 neighbours.
    std::fill(chip_->Contents().begin(), chip_->Contents().end(), 0x00);
    WriteEnable();
    Cycle({0x20, 0x01, 0x23, 0x45});  // the 4 KiB sector at 0x12000
    EXPECT_EQ(Status(), 0x03);
    clock.Advance(0.03);
    EXPECT_EQ(Status(), 0x00);
    // Address 0x012345 rounds down to the sector 0x12000-0x12FFF, whose neighbours 0x11FFF and
    // 0x13000 stay 0x00.
    EXPECT_EQ(Read(0x11FFF, 1), (Bytes{0x00}));
    EXPECT_EQ(Read(0x12000, 1), (Bytes{0xFF}));
    EXPECT_EQ(Read(0x12FFF, 2), (Bytes{0xFF, 0x00}));

    WriteEnable();
    Cycle({0xD8, 0x02, 0x80, 0x00});  // the 64 KiB block at 0x20000
    clock.Advance(0.6);
    // Address 0x028000 rounds down to the block 0x20000-0x2FFFF.
    EXPECT_EQ(Read(0x1FFFF, 2), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(Read(0x2FFFF, 2), (Bytes{0xFF, 0x00}));

    WriteEnable();
    Cycle({0xC7});
    clock.Advance(1.0);
    // The chip erase is still busy after 1.0 s and done by 1.6 s.
    EXPECT_EQ(Status() & 0x01, 0x01) << "a chip erase takes its modelled time";
    clock.Advance(0.6);
    EXPECT_EQ(Status(), 0x00);
    EXPECT_EQ(Read(0, 1), (Bytes{0xFF}));
    EXPECT_EQ(Read(0x3FFFF, 1), (Bytes{0xFF}));
    // Sector and block erases count in erases; the chip erase counts only in chipErases.
    EXPECT_EQ(chip_->Count().erases, 2u);
    EXPECT_EQ(chip_->Count().chipErases, 1u);
}

TEST_F(SpiFlashTest, BlockProtectionRefusesUntilTheStatusIsWritten) {
    sim::SpiFlash& chip = Make(sim::SpiFamily::SstAai, 0xBF, 0x8E);
    EXPECT_EQ(Status(), 0x1C) << "SST parts start protected";
    WriteEnable();
    // 0x60 is refused on the protected chip: it is counted in refusedProtected and the latch is
    // dropped.
    Cycle({0x60});
    EXPECT_EQ(Status(), 0x1C) << "refused, latch dropped";
    EXPECT_EQ(chip.Count().refusedProtected, 1u);

    // The status write needs 0x50 (or the latch) right before it.
    Cycle({0x01, 0x00});
    // Without 0x50 or the latch right before it, the status write is ignored.
    EXPECT_EQ(Status(), 0x1C);
    Cycle({0x50});
    Cycle({0x01, 0x00});
    EXPECT_EQ(Status(), 0x00);

    Make(sim::SpiFamily::Pmc, 0x9D, 0x7E);
    WriteEnable();
    Cycle({0x01, 0x0C});
    // 0x0F is the written 0x0C plus busy and latch. After 20 ms only 0x0C stays, and with those
    // bits set the program at address 0 is refused, leaving 0xFF.
    EXPECT_EQ(Status(), 0x0F) << "the status write keeps the chip busy for a moment";
    clock.Advance(0.02);
    EXPECT_EQ(Status(), 0x0C);
    WriteEnable();
    Cycle({0x02, 0, 0, 0, 0x00});
    clock.Advance(0.01);
    EXPECT_EQ(Read(0, 1), (Bytes{0xFF}));
}

TEST_F(SpiFlashTest, SstByteAaiProgramsConsecutiveBytesUntilWriteDisable) {
    Make(sim::SpiFamily::SstAai, 0xBF, 0x44);
    Cycle({0x50});
    Cycle({0x01, 0x00});
    WriteEnable();
    Cycle({0x02, 0, 0, 0x10, 0x11, 0x22});  // a byte program takes one byte only
    clock.Advance(1e-4);
    EXPECT_EQ(Read(0x10, 2), (Bytes{0x11, 0xFF}));

    WriteEnable();
    Cycle({0xAF, 0, 0, 0x20, 0x01});
    // 0x43 is busy and latch plus bit 0x40. Bit 0x40 stays set as long as AAI lasts and clears
    // with 0x04.
    EXPECT_EQ(Status(), 0x43);
    // A data-only 0xAF sent before the previous byte finished is ignored and counted. The resent
    // one goes to the next address, 0x21.
    Cycle({0xAF, 0x02}) ;
    EXPECT_EQ(chip_->Count().ignoredWhileBusy, 1u) << "the next byte must wait for the previous one";
    clock.Advance(20e-6);
    Cycle({0xAF, 0x02});
    clock.Advance(20e-6);
    Cycle({0x03, 0, 0, 0});  // any other command is ignored during AAI
    Cycle({0xAF, 0x03});
    clock.Advance(20e-6);
    EXPECT_EQ(Status(), 0x42);
    Cycle({0x04});
    EXPECT_EQ(Status(), 0x00);
    // The three AAI bytes land at 0x20-0x22; the ignored read and the early 0xAF left no trace.
    EXPECT_EQ(Read(0x20, 4), (Bytes{0x01, 0x02, 0x03, 0xFF}));
    // Fast read: one dummy byte after the address.
    EXPECT_EQ(Cycle({0x0B, 0, 0, 0x20}, 3), (Bytes{0xFF, 0x01, 0x02}));

    // Only the chip's own AAI opcode starts it.
    WriteEnable();
    // 0xAD is not this chip's AAI opcode, so nothing is written at 0x30.
    Cycle({0xAD, 0, 0, 0x30, 0x44});
    clock.Advance(20e-6);
    EXPECT_EQ(Read(0x30, 1), (Bytes{0xFF}));
}

TEST_F(SpiFlashTest, WordAaiProgramsTwoBytesPerCommandAndSkipsShortOnes) {
    Make(sim::SpiFamily::SstWordAai, 0xBF, 0x41);
    Cycle({0x50});
    Cycle({0x01, 0x00});
    WriteEnable();
    // The first word-AAI command carries the address and two bytes. Later ones carry two bytes
    // each and continue at the next pair.
    Cycle({0xAD, 0, 0, 0x00, 0x10, 0x11});
    clock.Advance(20e-6);
    Cycle({0xAD, 0x12});  // one byte short: not executed
    clock.Advance(20e-6);
    Cycle({0xAD, 0x13, 0x14});
    clock.Advance(20e-6);
    Cycle({0x04});
    // The short command moves nothing, so 0x13 and 0x14 land at 2 and 3, right after 0x10 and
    // 0x11.
    EXPECT_EQ(Read(0, 5), (Bytes{0x10, 0x11, 0x13, 0x14, 0xFF}));
}

TEST_F(SpiFlashTest, Faults) {
    sim::SpiFlash& chip = Make(sim::SpiFamily::Spansion, 0x01, 0x14);
    // With stuckAddress = 1, programming at address 1 does not take: it keeps 0xFF while its
    // neighbours become 0x00.
    chip.Faults().stuckAddress = 1;
    WriteEnable();
    Cycle({0x02, 0, 0, 0, 0x00, 0x00, 0x00});
    clock.Advance(0.01);
    EXPECT_EQ(Read(0, 3), (Bytes{0x00, 0xFF, 0x00})) << "the program did not stick at 1";

    // With eraseNeverFinishes, status stays busy with the latch set even after an hour of fake
    // time. The read, ignored while busy, gives 0xFF.
    chip.Faults().eraseNeverFinishes = true;
    WriteEnable();
    Cycle({0xC7});
    clock.Advance(3600.0);
    EXPECT_EQ(Status(), 0x03);
    EXPECT_EQ(Read(0, 1), (Bytes{0xFF}));
}

}  // namespace

namespace {

TEST(SpiChipScenario, KeysMakeTheChipAndRefuseWhatIsNotOne) {
    sim::SpiChipScenario chip;
    std::string why;
    const auto take = [&](const char* key, const char* value) { return sim::TakeSpiChipKey({key, value, 1}, chip, why); };
    EXPECT_EQ(take("spi_chip", "sst"), sim::ScenarioKey::Taken);
    EXPECT_EQ(take("spi_id", "BF 8E"), sim::ScenarioKey::Taken);
    EXPECT_EQ(take("spi_size", "1M"), sim::ScenarioKey::Taken);
    EXPECT_EQ(take("spi_stuck_address", "0x1234"), sim::ScenarioKey::Taken);
    EXPECT_EQ(take("spi_erase_never_finishes", "yes"), sim::ScenarioKey::Taken);
    EXPECT_EQ(take("vendor", "ZERFIN"), sim::ScenarioKey::NotMine);
    EXPECT_EQ(take("spi_chip", "nor"), sim::ScenarioKey::Refused);
    EXPECT_FALSE(why.empty());
    // A plain 1000 is refused; the 1M taken earlier stays, as the size check below shows.
    EXPECT_EQ(take("spi_size", "1000"), sim::ScenarioKey::Refused);

    const sim::SpiFlashConfig config = chip.Config();
    EXPECT_EQ(config.size, 1024u * 1024);
    // spi_chip sst gives the AAI opcode list {0xAD}.
    EXPECT_EQ(config.aaiOpcodes, (std::vector<std::uint8_t>{0xAD}));
    EXPECT_EQ(chip.faults.stuckAddress, 0x1234u);
    EXPECT_TRUE(chip.faults.eraseNeverFinishes);

    sim::SpiChipScenario winbond;
    // On a chip with no family given, spi_protected = yes starts the status at the chip's
    // protection mask.
    EXPECT_EQ(sim::TakeSpiChipKey({"spi_protected", "yes", 2}, winbond, why), sim::ScenarioKey::Taken);
    EXPECT_EQ(winbond.Config().initialStatus, winbond.Config().protectionMask);
}

}  // namespace
