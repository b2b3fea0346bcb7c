// The vendor information commands: extended revision, flash id, flash blocks, registers with
// the board strap, memory pokes, the post-flash handshake and the closing command.

#include <gtest/gtest.h>

#include "sim/drive_constants.h"
#include "tests/support/drive_bench.h"

namespace {

using sim_test::Cdb;
using sim_test::DriveBench;
using sim_test::Exchange;
using sim_test::MakeCdb;

// Zero latency, so commands finish without simulated delay.
sim::DriveConfig Drive() {
    sim::DriveConfig config;
    config.latencySeconds = 0;
    return config;
}

TEST(VendorCommands, ExtendedRevisionAndFlashId) {
    sim::DriveConfig config = Drive();
    config.extendedRevision = "ZR15-A3";
    config.flashId = {0xC2, 0x20, 0x00, 0x16};
    DriveBench bench(config);
    // F3 0E 02 returns the extended revision at the start of its data. DF 11 returns the flash id
    // bytes from byte 0.
    const auto revision = bench.In(MakeCdb({0xF3, 0x0E, 0x02}), 16);
    ASSERT_TRUE(revision.good());
    EXPECT_EQ(std::string(revision.data.begin(), revision.data.begin() + 7), "ZR15-A3");
    const auto id = bench.In(MakeCdb({0xDF, 0x11}), 128);
    ASSERT_TRUE(id.good());
    EXPECT_EQ(id.data[0], 0xC2);
    EXPECT_EQ(id.data[3], 0x16);

    // reportedFlashId changes what the drive reports, both in DF 11 and at byte 106 of the
    // extended inquiry.
    config.faults.reportedFlashId = std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF};
    DriveBench lying(config);
    EXPECT_EQ(lying.In(MakeCdb({0xDF, 0x11}), 128).data[0], 0xFF);
    EXPECT_EQ(lying.ExtendedInquiry().data[106], 0xFF);
}

TEST(VendorCommands, FlashBlockReadsTheFlashAtItsAddress) {
    sim::DriveConfig config = Drive();
    config.flashContents = sim_test::Noise(8192, 21);
    DriveBench bench(config);
    Cdb cdb = MakeCdb({0xDF, 0x83, 0, 0, 0xFF});
    // The 24-bit flash address goes at CDB offset 6, and the 128 bytes come back from 0x180
    // onwards.
    sim_test::Put24(cdb, 6, 0x180);
    const auto block = bench.In(cdb, 128);
    ASSERT_TRUE(block.good());
    EXPECT_TRUE(std::equal(block.data.begin(), block.data.end(), config.flashContents.begin() + 0x180));
    // An address 64 bytes short of 2 MiB is refused with sense code 0x21.
    sim_test::Put24(cdb, 6, 2 * 1024 * 1024 - 64);
    EXPECT_EQ(bench.In(cdb, 128).asc(), 0x21);
}

// The 32-bit address goes at CDB offset 5, and the 128 bytes returned start at that address. So
// data[4] is register 0x4814 and data[6] is register 0x4816.
Exchange ReadRegisters(DriveBench& bench, std::uint32_t address) {
    Cdb cdb = MakeCdb({0xDF, 0x03, 0, 0, 0x01});
    sim_test::Put32(cdb, 5, address);
    return bench.In(cdb, 128);
}
// The address goes at offset 5 and the value in byte 9; there is no data phase.
Exchange WriteRegister(DriveBench& bench, std::uint32_t address, std::uint8_t value) {
    Cdb cdb = MakeCdb({0xDF, 0x04, 0, 0, 0x01});
    sim_test::Put32(cdb, 5, address);
    cdb[9] = value;
    return bench.None(cdb);
}

TEST(VendorCommands, StrapShowsInRegister4814OnlyWhileItsLatchIsEnabled) {
    for (std::uint8_t strap : {0, 1}) {
        sim::DriveConfig config = Drive();
        config.strap = strap;
        DriveBench bench(config);
        // The saved 0x4816 value is put back at the end, so each pass leaves the register as it
        // found it.
        const std::uint8_t saved = ReadRegisters(bench, 0x4810).data[6];
        EXPECT_EQ(ReadRegisters(bench, 0x4810).data[4] & 0x02, 0) << "latch off";
        ASSERT_TRUE(WriteRegister(bench, 0x4816, saved | 0x01).good());
        // With bit 0x01 of 0x4816 set, bit 0x02 of 0x4814 follows the strap: set for strap 1,
        // clear for strap 0.
        EXPECT_EQ((ReadRegisters(bench, 0x4810).data[4] & 0x02) != 0, strap == 1);
        ASSERT_TRUE(WriteRegister(bench, 0x4816, saved).good());
        EXPECT_EQ(ReadRegisters(bench, 0x4810).data[6], saved);
    }
}

TEST(VendorCommands, MemoryPokesAndTheirSave) {
    DriveBench bench(Drive());
    const std::string marker = "MTBF";
    for (std::uint32_t i = 0; i < 4; ++i) {
        Cdb poke = MakeCdb({0xDF, 0x8A});
        // Each poke writes one byte, taken from CDB byte 9, at the 16-bit address at offset 7. The
        // four pokes spell MTBF at 0x1D0-0x1D3.
        sim_test::Put16(poke, 7, 0x1D0 + i);
        poke[9] = static_cast<std::uint8_t>(marker[i]);
        ASSERT_TRUE(bench.None(poke).good());
    }
    EXPECT_EQ(bench.drive.Memory(0x1D0, 4), std::vector<std::uint8_t>(marker.begin(), marker.end()));
    EXPECT_FALSE(bench.drive.Record().markerSaved);
    // The marker counts as saved only after DF 00 40.
    ASSERT_TRUE(bench.None(MakeCdb({0xDF, 0x00, 0x40})).good());
    EXPECT_TRUE(bench.drive.Record().markerSaved);
}

// Builds six big-endian words from the first 12 info bytes and computes the expected answer to the
// challenge. It adds tamper, where 1 makes the answer wrong, wrapping at 16 bits. The result is
// stored big-endian at kHandshakeAnswerOffset of a 128-byte buffer.
std::vector<std::uint8_t> Response(const Exchange& info, const Exchange& challenge, int tamper) {
    std::array<std::uint16_t, 6> words{};
    for (int i = 0; i < 6; ++i) words[i] = static_cast<std::uint16_t>((info.data[2 * i] << 8) | info.data[2 * i + 1]);
    using namespace sim::drive_constants;
    const std::uint16_t answer = static_cast<std::uint16_t>(
        HandshakeAnswer(words, challenge.data[kHandshakeChallengeHigh], challenge.data[kHandshakeChallengeLow]) + tamper);
    auto response = sim_test::Noise(128, 99);
    response[kHandshakeAnswerOffset] = static_cast<std::uint8_t>(answer >> 8);
    response[kHandshakeAnswerOffset + 1] = static_cast<std::uint8_t>(answer);
    return response;
}

TEST(VendorCommands, HandshakeAcceptsOnlyTheRightAnswerToTheLastChallenge) {
    for (int tamper : {0, 1}) {
        DriveBench bench(Drive());
        const auto info = bench.In(MakeCdb({0xDF, 0x89}), 128);
        ASSERT_TRUE(info.good());
        EXPECT_EQ((info.data[0] << 8) | info.data[1], sim::drive_constants::kDefaultInfoWords[0]);
        const auto challenge = bench.In(MakeCdb({0xDF, 0x00, 0x0A, 0x00}), 128);
        ASSERT_TRUE(challenge.good());
        const auto answered = bench.Out(MakeCdb({0xDF, 0x00, 0x0A, 0x01}), Response(info, challenge, tamper));
        EXPECT_EQ(answered.good(), tamper == 0);
        // Record().handshake is 1 after a right answer and -1 after a wrong one.
        EXPECT_EQ(bench.drive.Record().handshake, tamper == 0 ? 1 : -1);
    }
    DriveBench bench(Drive());
    // Without an earlier challenge, an answer is refused with sense code 0x2C.
    EXPECT_EQ(bench.Out(MakeCdb({0xDF, 0x00, 0x0A, 0x01}), std::vector<std::uint8_t>(128, 0)).asc(), 0x2C)
        << "no challenge asked for";
}

TEST(VendorCommands, ClosingCommandChecksItsGuardBytes) {
    const auto guard = sim::drive_constants::kClosingGuardBytes;
    DriveBench bench(Drive());
    // The guard bytes go in CDB bytes 10 and 11. Flipping one bit of the second makes the command
    // end in check() and leaves closingCommand unset.
    EXPECT_TRUE(bench.None(MakeCdb({0xDF, 0x0A, 0, 0, 0xF0, 0, 0, 0, 0, 0, guard[0], static_cast<std::uint8_t>(guard[1] ^ 1)})).check());
    EXPECT_FALSE(bench.drive.Record().closingCommand);
    EXPECT_TRUE(bench.None(MakeCdb({0xDF, 0x0A, 0, 0, 0xF0, 0, 0, 0, 0, 0, guard[0], guard[1]})).good());
    EXPECT_TRUE(bench.drive.Record().closingCommand);
}

}  // namespace
