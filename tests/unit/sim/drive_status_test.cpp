// Status and sense: TEST UNIT READY, REQUEST SENSE, unit attention after a reset, the drive
// becoming ready after it rebooted, unknown operation codes, per-command latency.

#include <gtest/gtest.h>

#include "tests/support/drive_bench.h"

namespace {

using sim_test::DriveBench;
using sim_test::MakeCdb;

// Checks the simulated drive's status and sense through the bench and its fake clock. TEST UNIT
// READY follows the tray and the disc: with no disc it reports 3A/01 when closed and 3A/02 when
// open, and after a load it is not ready until the spin-up time has passed on the clock. REQUEST
// SENSE reports stored sense once. A power cycle gives not-ready while rebooting, then a single
// unit attention. An unknown opcode is an illegal request, and each command costs the configured
// latency and is counted by opcode.
TEST(DriveStatus, TestUnitReadyFollowsTrayAndDisc) {
    sim::DriveConfig config;
    config.spinUpSeconds = 2.0;
    config.latencySeconds = 0.0;
    DriveBench bench(config);
    auto tur = bench.None(MakeCdb({0x00}));
    EXPECT_TRUE(tur.check());
    EXPECT_EQ(tur.key(), 2);
    EXPECT_EQ(tur.asc(), 0x3A);
    EXPECT_EQ(tur.ascq(), 0x01);  // tray closed

    bench.drive.PullTray();
    // With the tray pulled open and a disc inserted, the drive still reports medium not present;
    // only the qualifier changes to show the open tray.
    bench.drive.InsertDisc();
    tur = bench.None(MakeCdb({0x00}));
    EXPECT_EQ(tur.asc(), 0x3A);
    EXPECT_EQ(tur.ascq(), 0x02);  // tray open

    // START STOP UNIT with byte 4 = 0x03 sets both the start bit and the load bit, which loads the
    // disc and starts the 2-second spin-up.
    ASSERT_TRUE(bench.None(MakeCdb({0x1B, 0, 0, 0, 0x03})).good());  // load
    tur = bench.None(MakeCdb({0x00}));
    EXPECT_EQ(tur.key(), 2);
    EXPECT_EQ(tur.asc(), 0x04);  // becoming ready while the disc spins up
    // Sleep takes milliseconds, so 2000 matches spinUpSeconds = 2.0.
    bench.clock.Sleep(2000);
    EXPECT_TRUE(bench.None(MakeCdb({0x00})).good());
}

TEST(DriveStatus, RequestSenseReportsTheLastCheckConditionOnce) {
    DriveBench bench;
    ASSERT_TRUE(bench.None(MakeCdb({0x00})).check());
    auto sense = bench.In(MakeCdb({0x03, 0, 0, 0, 18}), 18);
    ASSERT_TRUE(sense.good());
    EXPECT_EQ(sense.data[0], 0x70);
    EXPECT_EQ(sense.data[2], 2);
    EXPECT_EQ(sense.data[12], 0x3A);
    sense = bench.In(MakeCdb({0x03, 0, 0, 0, 18}), 18);
    // The first REQUEST SENSE used up the stored sense, so the second one reports key 0.
    EXPECT_EQ(sense.data[2], 0);
}

TEST(DriveStatus, AfterPowerCycleNotReadyThenUnitAttentionOnceThenNormal) {
    sim::DriveConfig config;
    config.rebootSeconds = 3.0;
    config.latencySeconds = 0.0;
    config.discPresent = true;
    DriveBench bench(config);
    bench.drive.PowerCycle();

    auto tur = bench.None(MakeCdb({0x00}));
    EXPECT_EQ(tur.key(), 2);
    EXPECT_EQ(tur.asc(), 0x04);
    EXPECT_EQ(tur.ascq(), 0x01);
    // INQUIRY is answered during the 3-second reboot while TEST UNIT READY reports 04/01.
    EXPECT_TRUE(bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96).good()) << "INQUIRY answers while booting";

    bench.clock.Sleep(3000);
    tur = bench.None(MakeCdb({0x00}));
    // After the reboot, sense key 6 with ASC 0x29 is reported once, and the next TEST UNIT READY
    // is good.
    EXPECT_EQ(tur.key(), 6);
    EXPECT_EQ(tur.asc(), 0x29);
    EXPECT_TRUE(bench.None(MakeCdb({0x00})).good());
    EXPECT_EQ(bench.drive.Record().reboots, 1u);
}

TEST(DriveStatus, UnknownOperationCodeIsRefused) {
    DriveBench bench;
    const auto reply = bench.In(MakeCdb({0xA8}), 2048);
    ASSERT_TRUE(reply.check());
    EXPECT_EQ(reply.key(), 5);
    EXPECT_EQ(reply.asc(), 0x20);
}

TEST(DriveStatus, EveryCommandTakesItsLatencyOnTheClockAndIsCounted) {
    sim::DriveConfig config;
    config.latencySeconds = 0.25;
    DriveBench bench(config);
    bench.None(MakeCdb({0x00}));
    bench.None(MakeCdb({0x00}));
    bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96);
    // Three commands at 0.25 s each leave the clock at 0.75 s.
    EXPECT_DOUBLE_EQ(bench.clock.Seconds(), 0.75);
    const auto record = bench.drive.Record();
    EXPECT_EQ(record.commandsByOpcode.at(0x00), 2u);
    EXPECT_EQ(record.commandsByOpcode.at(0x12), 1u);
}

TEST(DriveStatus, NoDataCommandWithSixteenByteDataInPhaseIsAccepted) {
    // 64-bit systems may deliver a no-data command as a 16-byte data-in transfer.
    sim::DriveConfig config;
    config.discPresent = true;
    config.spinUpSeconds = 0;
    DriveBench bench(config);
    // Asking for 16 bytes of data-in on TEST UNIT READY still gives good status, with nothing
    // transferred.
    const auto reply = bench.In(MakeCdb({0x00}), 16);
    EXPECT_TRUE(reply.good());
    EXPECT_EQ(reply.result.transferred, 0u);
}

}  // namespace
