// Fault injection: the n-th command of a kind failing or timing out, corrupted read-backs,
// a refused commit, a drive that leaves the bus after its commit, endless unit attention.

#include <gtest/gtest.h>

#include "tests/support/drive_bench.h"

namespace {

using sim_test::DriveBench;
using sim_test::MakeCdb;
using sim_test::Noise;

// Injects faults through DriveConfig::faults and checks how each one shows up on the bench. A
// command fault names a CDB prefix and a first and last occurrence counted among matching
// commands: {0x3B},2,2 fails only the second WRITE BUFFER, and {0x3C,0x01,0x01},3,4 fails the
// third and fourth matching READ BUFFER. Other switches corrupt read-backs or flash reads, refuse
// the commit, drop the drive off the bus after its commit, or make unit attention permanent.
// Drive() zeroes latency and reboot time so the clock moves only through an injected timeout.
sim::DriveConfig Drive() {
    sim::DriveConfig config;
    config.latencySeconds = 0;
    config.rebootSeconds = 0;
    config.transferFlags = 0x04;  // no profile needed
    return config;
}

TEST(Faults, NthCommandOfAKindFails) {
    sim::DriveConfig config = Drive();
    config.faults.failCommands.push_back({{0x3B}, 2, 2});
    config.faults.failCommands.push_back({{0x3C, 0x01, 0x01}, 3, 4});
    DriveBench bench(config);
    std::vector<bool> writes, reads;
    for (int i = 0; i < 5; ++i) {
        writes.push_back(bench.WriteBuffer(0x8000, Noise(512, i)).good());
        reads.push_back(bench.ReadBuffer(1, 0x8000, 512).good());
    }
    EXPECT_EQ(writes, (std::vector<bool>{true, false, true, true, true}));
    EXPECT_EQ(reads, (std::vector<bool>{true, true, false, false, true}));
    const auto failed = bench.WriteBuffer(0x8000, Noise(512, 9));  // the 6th: fine again
    // The sixth write lies past the 2..2 range, so it succeeds again.
    EXPECT_TRUE(failed.good());
}

TEST(Faults, InjectedFailureCarriesTheConfiguredSense) {
    sim::DriveConfig config = Drive();
    config.faults.failCommands.push_back({{0x12}, 1, 1});
    // failSense sets the key and ASC that the injected failure reports instead of a fixed sense.
    config.faults.failSense = {3, 0x11, 0x00};
    DriveBench bench(config);
    const auto reply = bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96);
    ASSERT_TRUE(reply.check());
    EXPECT_EQ(reply.key(), 3);
    EXPECT_EQ(reply.asc(), 0x11);
}

TEST(Faults, TimedOutCommandFailsTheCallAndTakesItsTimeOut) {
    sim::DriveConfig config = Drive();
    config.faults.timeoutCommands.push_back({{0x00}, 1, 1});
    DriveBench bench(config);
    const auto reply = bench.None(MakeCdb({0x00}));
    EXPECT_FALSE(reply.result.callSucceeded);
    EXPECT_EQ(reply.result.systemError, os::kErrorSemTimeout);
    EXPECT_EQ(reply.result.transferred, 0u);
    // Latency is zero, so the whole 108000 s on the clock comes from the timed-out command.
    EXPECT_DOUBLE_EQ(bench.clock.Seconds(), 108000.0);
}

TEST(Faults, CorruptedReadBackOnceOrAlways) {
    for (bool always : {false, true}) {
        sim::DriveConfig config = Drive();
        config.faults.corruptReadbacks = 1;
        config.faults.corruptReadbacksAlways = always;
        DriveBench bench(config);
        const auto chunk = Noise(4096, 3);
        ASSERT_TRUE(bench.WriteBuffer(0, chunk).good());
        // With corruptReadbacks = 1, the first read-back always differs; the second matches only
        // when the corruption is not set to always.
        EXPECT_NE(bench.ReadBuffer(1, 0, 4096).data, chunk);
        EXPECT_EQ(bench.ReadBuffer(1, 0, 4096).data == chunk, !always);
    }
}

TEST(Faults, CorruptedFlashReadOnce) {
    sim::DriveConfig config = Drive();
    config.faults.corruptFlashReads = 1;
    config.flashContents = Noise(4096, 4);
    DriveBench bench(config);
    const std::vector<std::uint8_t> expected(config.flashContents.begin(), config.flashContents.begin() + 128);
    // Mode 0xF0 reads flash; the first read is corrupted and the second returns the configured
    // first 128 bytes.
    EXPECT_NE(bench.ReadBuffer(0xF0, 0, 128).data, expected);
    EXPECT_EQ(bench.ReadBuffer(0xF0, 0, 128).data, expected);
}

TEST(Faults, RefusedCommitLeavesTheFlash) {
    sim::DriveConfig config = Drive();
    config.faults.refuseCommit = true;
    DriveBench bench(config);
    ASSERT_TRUE(bench.WriteBuffer(0x8000, Noise(4096, 5)).good());
    // The refused commit reports key 3 / ASC 0x0C and leaves the commit counter at 0.
    const auto commit = bench.Commit(0x80);
    EXPECT_EQ(commit.key(), 3);
    EXPECT_EQ(commit.asc(), 0x0C);
    EXPECT_EQ(bench.drive.Record().commits, 0u);
}

TEST(Faults, DriveLeavesTheBusAfterItsCommitUntilPowerCycled) {
    sim::DriveConfig config = Drive();
    config.faults.dropAfterCommit = true;
    DriveBench bench(config);
    ASSERT_TRUE(bench.WriteBuffer(0x8000, Noise(4096, 6)).good());
    EXPECT_TRUE(bench.Commit(0x80).good());
    // The commit itself succeeds before the drive leaves the bus. Every later call then fails at
    // the system level with kErrorDeviceNotConnected until PowerCycle brings it back.
    EXPECT_FALSE(bench.drive.OnBus());
    const auto gone = bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96);
    EXPECT_FALSE(gone.result.callSucceeded);
    EXPECT_EQ(gone.result.systemError, sim::kErrorDeviceNotConnected);
    bench.drive.PowerCycle();
    EXPECT_TRUE(bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96).good());
}

TEST(Faults, UnitAttentionForever) {
    sim::DriveConfig config = Drive();
    config.faults.unitAttentionForever = true;
    DriveBench bench(config);
    // Every TEST UNIT READY reports key 6, but INQUIRY still answers.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bench.None(MakeCdb({0x00})).key(), 6);
    EXPECT_TRUE(bench.In(MakeCdb({0x12, 0, 0, 0, 96, 0}), 96).good());
}

}  // namespace
