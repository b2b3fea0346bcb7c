// The interval timer and its waits on virtual time.
#include "atapi/hi_timer.h"

#include <gtest/gtest.h>

#include <thread>

#include "sim/fake_clock.h"

namespace atapi {
namespace {

class HiTimerTest : public ::testing::Test {
protected:
    void TearDown() override { SetMessagePump({}); }

    sim::FakeClock clock;
};

TEST_F(HiTimerTest, StoppedTimerRunsZeroButKeepsItsTotal) {
    HiTimer timer(clock);
    timer.Start(true);
    clock.Advance(1.5);
    EXPECT_DOUBLE_EQ(timer.RunningSeconds(), 1.5);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.RunningSeconds(), 0.0);
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 1.5);

    // A second Stop adds nothing.
    clock.Advance(5.0);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 1.5);

    timer.Reset();
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 0.0);
}

TEST_F(HiTimerTest, StartWithoutResetKeepsAccumulatedTime) {
    HiTimer timer(clock);
    timer.Start(true);
    clock.Advance(1.0);
    timer.Stop();

    clock.Advance(4.0);
    timer.Start(false);
    // Before any running-time query the current interval counts as empty.
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 1.0);
    clock.Advance(0.5);
    EXPECT_DOUBLE_EQ(timer.RunningSeconds(), 0.5);  // the current interval only
    clock.Advance(0.25);
    // While running, the total uses the counter value of the latest running-time query.
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 1.5);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 1.75);

    // Starting a running timer again restarts only its current interval.
    timer.Start(false);
    clock.Advance(3.0);
    timer.Start(false);
    clock.Advance(0.25);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 2.0);

    timer.Start(true);
    clock.Advance(0.125);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 0.125);
}

TEST_F(HiTimerTest, CalibrationTakesTheCostOfReadingTheCounterOff) {
    // Every counter reading costs 100 counts, as a start/stop pair does on a real system.
    clock.SetCountStep(100);
    HiTimer timer(clock);
    timer.Start(true);
    clock.Advance(2.0);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 2.0);

    timer.Start(true);
    clock.Advance(1.0);
    EXPECT_DOUBLE_EQ(timer.RunningSeconds(), 1.0);
}

TEST_F(HiTimerTest, WithoutCounterTimesReadZeroAndWaitsStillEnd) {
    clock.SetHasCounter(false);
    HiTimer timer(clock);
    EXPECT_FALSE(timer.HasCounter());
    timer.Start(true);
    clock.Advance(1.0);
    EXPECT_DOUBLE_EQ(timer.RunningSeconds(), 0.0);
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 0.0);

    int pumped = 0;
    SetMessagePump([&] { ++pumped; });
    const double before = clock.Seconds();
    timer.WaitSeconds(2.0);
    EXPECT_NEAR(clock.Seconds() - before, 2.0, 0.01);
    EXPECT_GT(pumped, 0);

    const double beforeMs = clock.Seconds();
    timer.WaitMilliseconds(250);
    EXPECT_NEAR(clock.Seconds() - beforeMs, 0.25, 0.01);
}

TEST_F(HiTimerTest, WaitsSleepInSlicesAndPumpOnlyTheInstallingThread) {
    int pumped = 0;
    SetMessagePump([&] { ++pumped; });
    HiTimer timer(clock);

    const double before = clock.Seconds();
    timer.WaitSeconds(2.0);
    EXPECT_NEAR(clock.Seconds() - before, 2.0, 0.01);
    EXPECT_DOUBLE_EQ(static_cast<double>(clock.SleptMilliseconds()), 2000.0);
    EXPECT_FALSE(timer.Running());
    // Pumped between slices of a few milliseconds, not once for the whole wait.
    EXPECT_GE(pumped, 100);

    const int pumpedOnUiThread = pumped;
    int workerPumped = 0;
    std::thread worker([&] {
        HiTimer workerTimer(clock);
        workerTimer.WaitMilliseconds(500);
        SetMessagePump([&] { ++workerPumped; });
        workerTimer.WaitMilliseconds(100);
    });
    worker.join();
    EXPECT_EQ(pumped, pumpedOnUiThread);
    EXPECT_GT(workerPumped, 0);
    EXPECT_NEAR(clock.Seconds() - before, 2.6, 0.01);

    const double beforeMs = clock.Seconds();
    timer.WaitMilliseconds(250);
    EXPECT_NEAR(clock.Seconds() - beforeMs, 0.25, 0.01);
    EXPECT_GT(pumped, pumpedOnUiThread);
}

}  // namespace
}  // namespace atapi
