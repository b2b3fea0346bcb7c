// Tray, disc and formatting as the drive preparation sees them: eject, load and stop, the lock
// and its bit in the capabilities page, the tray-open event, the loading mechanism and profile
// list of GET CONFIGURATION, and the background format that CLOSE TRACK stops.

#include <gtest/gtest.h>

#include "tests/support/drive_bench.h"

namespace {

using sim_test::Cdb;
using sim_test::DriveBench;
using sim_test::Exchange;
using sim_test::MakeCdb;

// Zero latency and spin-up mean commands answer with no modelled delay; disc sets whether a disc
// is loaded.
sim::DriveConfig Drive(bool disc) {
    sim::DriveConfig config;
    config.latencySeconds = 0;
    config.spinUpSeconds = 0;
    config.discPresent = disc;
    return config;
}

// START STOP UNIT with LoEj: byte 4 value 0x02 ejects, 0x03 loads, and 0x00 is a plain stop.
Exchange Eject(DriveBench& bench) { return bench.None(MakeCdb({0x1B, 0, 0, 0, 0x02})); }
Exchange Load(DriveBench& bench) { return bench.None(MakeCdb({0x1B, 0, 0, 0, 0x03})); }
// PREVENT ALLOW MEDIUM REMOVAL: bit 0 prevents removal and bit 1 makes it persistent.
Exchange Prevent(DriveBench& bench, bool prevent, bool persistent) {
    return bench.None(MakeCdb({0x1E, 0, 0, 0, static_cast<std::uint8_t>((persistent ? 2 : 0) | (prevent ? 1 : 0))}));
}
// GET EVENT STATUS NOTIFICATION, polled, for the media class, 8 bytes; bit 0 of byte 5 means the
// tray is open, and a refused command counts as closed.
bool TrayOpen(DriveBench& bench) {
    const auto reply = bench.In(MakeCdb({0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8}), 8);
    return reply.good() && (reply.data[5] & 0x01) != 0;
}
// MODE SENSE(10) of capabilities page 0x2A with block descriptors disabled, so the page starts at
// byte 8.
Exchange CapabilitiesPage(DriveBench& bench) { return bench.In(MakeCdb({0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 240}), 240); }
// Page byte 6 is reply byte 14, and its bit 1 is the lock state.
bool LockBit(DriveBench& bench) { return (CapabilitiesPage(bench).data[14] & 0x02) != 0; }
// READ DISC INFORMATION for 256 bytes; the low two bits of byte 7 are the background format
// status, and a failed command returns 4, which no two-bit status can be.
std::uint8_t FormatStatus(DriveBench& bench) {
    const auto reply = bench.In(MakeCdb({0x51, 0, 0, 0, 0, 0, 0, 0x01, 0x00}), 256);
    return reply.good() ? reply.data[7] & 0x03 : 4;
}
// CLOSE TRACK with every field zero.
Exchange StopFormat(DriveBench& bench) { return bench.None(MakeCdb({0x5B, 0, 0})); }

TEST(Medium, EjectOpensTheTrayLoadClosesItStopIsAccepted) {
    DriveBench bench(Drive(true));
    EXPECT_FALSE(TrayOpen(bench));
    ASSERT_TRUE(Eject(bench).good());
    EXPECT_TRUE(TrayOpen(bench));
    // With the tray open, TEST UNIT READY answers with ASCQ 0x02.
    EXPECT_EQ(bench.None(MakeCdb({0x00})).ascq(), 0x02);
    ASSERT_TRUE(Load(bench).good());
    EXPECT_FALSE(TrayOpen(bench));
    EXPECT_TRUE(bench.None(MakeCdb({0x00})).good()) << "the disc is still there";
    EXPECT_TRUE(bench.None(MakeCdb({0x1B, 0, 0, 0, 0x00})).good());
}

TEST(Medium, UserWhoTakesTheDiscLeavesAnEmptyDrive) {
    sim::DriveConfig config = Drive(true);
    config.takeDiscOnEject = true;
    DriveBench bench(config);
    ASSERT_TRUE(Eject(bench).good());
    ASSERT_TRUE(Load(bench).good());
    const auto tur = bench.None(MakeCdb({0x00}));
    // After the user takes the disc: NOT READY (2), medium not present (0x3A).
    EXPECT_EQ(tur.key(), 2);
    EXPECT_EQ(tur.asc(), 0x3A);
}

TEST(Medium, PreventedRemovalRefusesEjectAndShowsInTheLockBit) {
    // The lock behaves the same whether or not it is persistent.
    for (bool persistent : {false, true}) {
        DriveBench bench(Drive(true));
        EXPECT_FALSE(LockBit(bench));
        ASSERT_TRUE(Prevent(bench, true, persistent).good());
        EXPECT_TRUE(LockBit(bench));
        const auto refused = Eject(bench);
        // Ejecting while removal is prevented gives ILLEGAL REQUEST (5) with ASC 0x53.
        EXPECT_EQ(refused.key(), 5);
        EXPECT_EQ(refused.asc(), 0x53);
        ASSERT_TRUE(Prevent(bench, false, persistent).good());
        EXPECT_FALSE(LockBit(bench));
        EXPECT_TRUE(Eject(bench).good());
    }
}

TEST(Medium, DiscLockedByAnotherProgramNeverEjects) {
    sim::DriveConfig config = Drive(true);
    config.faults.discLocked = true;
    DriveBench bench(config);
    // The discLocked fault keeps the lock even after ALLOW succeeds, so eject fails and the tray
    // stays closed.
    ASSERT_TRUE(Prevent(bench, false, false).good());
    EXPECT_TRUE(Eject(bench).check());
    EXPECT_TRUE(LockBit(bench));
    EXPECT_FALSE(TrayOpen(bench));
}

TEST(Medium, CapabilityBytesFollowTheHeader) {
    sim::DriveConfig config = Drive(false);
    config.readCapabilities = 0x08;
    config.writeCapabilities = 0x03;
    DriveBench bench(config);
    // Without DBD the reply still puts the page code at byte 8, read capabilities at 10 and write
    // capabilities at 11.
    const auto page = bench.In(MakeCdb({0x5A, 0x00, 0x2A, 0, 0, 0, 0, 0, 42}), 42);
    ASSERT_TRUE(page.good());
    // 42 asked, 38 moved: the reply is shorter than the allocation.
    EXPECT_EQ(page.result.transferred, 38u);
    EXPECT_EQ(page.data[8], 0x2A);
    EXPECT_EQ(page.data[10], 0x08);
    EXPECT_EQ(page.data[11], 0x03);
    // 0xEA is 0xC0 | 0x2A, a request for saved values, refused with ASC 0x39; page 0x0E is refused
    // as an invalid field (0x24).
    EXPECT_EQ(bench.In(MakeCdb({0x5A, 0x00, 0xEA, 0, 0, 0, 0, 0, 42}), 42).asc(), 0x39) << "saved values";
    EXPECT_EQ(bench.In(MakeCdb({0x5A, 0x00, 0x0E, 0, 0, 0, 0, 0, 42}), 42).asc(), 0x24) << "other page";
}

// GET CONFIGURATION with RT = 2 (only the named feature), the starting feature in bytes 2..3 and
// the allocation in bytes 7..8.
Exchange Feature(DriveBench& bench, std::uint16_t feature, std::uint16_t allocation) {
    Cdb cdb = MakeCdb({0x46, 0x02});
    sim_test::Put16(cdb, 2, feature);
    sim_test::Put16(cdb, 7, allocation);
    return bench.In(cdb, allocation);
}

TEST(Medium, RemovableMediumFeatureTellsTrayFromSlot) {
    for (auto loader : {sim::LoadingMechanism::Tray, sim::LoadingMechanism::Slot}) {
        sim::DriveConfig config = Drive(false);
        config.loader = loader;
        DriveBench bench(config);
        // Feature 3: data length at 2..3, feature code at 8..9, additional length at 11; the
        // loading mechanism is in the top three bits of byte 12, so a slot gives a value below 32
        // and a tray gives at least 32.
        const auto reply = Feature(bench, 3, 1024);
        ASSERT_TRUE(reply.good());
        EXPECT_GE((reply.data[2] << 8) | reply.data[3], 8);
        EXPECT_EQ((reply.data[8] << 8) | reply.data[9], 3);
        EXPECT_GT(reply.data[11], 1);
        EXPECT_EQ(reply.data[12] < 32, loader == sim::LoadingMechanism::Slot);
    }
}

TEST(Medium, ProfileListCarriesEveryProfileEvenRepeated) {
    sim::DriveConfig config = Drive(false);
    config.profiles = {0x08, 0x11, 0x11};
    DriveBench bench(config);
    // Feature 0 lists profiles at 4 bytes each: three profiles give additional length 12, low
    // profile bytes at 13, 17 and 21, and a data length of 4 + 16 = 20 (the rest of the header,
    // the feature header and the descriptors).
    const auto reply = Feature(bench, 0, 248);
    ASSERT_TRUE(reply.good());
    ASSERT_EQ(reply.data[11], 12);
    EXPECT_EQ(reply.data[13], 0x08);
    EXPECT_EQ(reply.data[17], 0x11);
    EXPECT_EQ(reply.data[21], 0x11);
    EXPECT_EQ((reply.data[2] << 8) | reply.data[3], 4 + 16);
}

TEST(Medium, SlotLoaderWithoutDiscReportsTheDoorOpen) {
    sim::DriveConfig config = Drive(false);
    config.loader = sim::LoadingMechanism::Slot;
    DriveBench bench(config);
    // With a slot and no disc the door reads open; inserting a disc closes it, and eject takes the
    // disc out.
    EXPECT_TRUE(TrayOpen(bench));
    bench.drive.InsertDisc();
    EXPECT_FALSE(TrayOpen(bench));
    EXPECT_TRUE(Eject(bench).good());
    EXPECT_FALSE(bench.drive.Medium().discPresent);
}

TEST(Medium, BackgroundFormatStopsOnCloseTrackUnlessItNeverDoes) {
    for (bool neverStops : {false, true}) {
        sim::DriveConfig config = Drive(true);
        config.backgroundFormat = sim::BackgroundFormat::Running;
        config.faults.formatNeverStops = neverStops;
        DriveBench bench(config);
        // Status 2 is a running format; after CLOSE TRACK it becomes 1, unless formatNeverStops
        // keeps it at 2.
        EXPECT_EQ(FormatStatus(bench), 2);
        EXPECT_TRUE(StopFormat(bench).good());
        EXPECT_EQ(FormatStatus(bench), neverStops ? 2 : 1);
    }
    DriveBench empty(Drive(false));
    EXPECT_EQ(FormatStatus(empty), 4) << "no disc: READ DISC INFORMATION fails";
}

TEST(Medium, EventStatusOnlyWhenPolled) {
    DriveBench bench(Drive(false));
    // Byte 1 value 0x00 asks for asynchronous notification, which this drive refuses; only the
    // polled form answers.
    EXPECT_TRUE(bench.In(MakeCdb({0x4A, 0x00, 0, 0, 0x10, 0, 0, 0, 8}), 8).check());
}

}  // namespace
