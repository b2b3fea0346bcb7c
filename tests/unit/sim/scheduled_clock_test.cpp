// The fake clock on scheduled time: the threads of a run take turns, time moves only while every
// one of them waits and then to the earliest wake-up, posted work ends a wait at once, a wait
// nothing can end gives up, and the message loop of the model back-ends wakes for posted work.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim/fake_clock.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"
#include "ui/timer.h"

namespace {

// What a thread saw, as "<who>@<milliseconds>"; only the thread whose turn it is writes.
struct Events {
    sim::FakeClock& clock;
    std::vector<std::string> seen;
    void Note(const std::string& who) {
        seen.push_back(who + "@" + std::to_string(static_cast<long long>(clock.Seconds() * 1000.0 + 0.5)));
    }
};

// Waits on the clock until the worker has posted its end, then joins it (it has left by then).
void AwaitEnd(sim::FakeClock& clock, std::uint64_t seen, std::thread& worker) {
    while (!clock.WaitForNotification(seen, 1000)) {
    }
    worker.join();
}

TEST(ScheduledClock, TimeStandsStillWhileAThreadWorksAndMovesToTheEarliestWakeUp) {
    sim::FakeClock clock;
    clock.SetScheduled();
    Events events{clock, {}};
    const std::uint64_t seen = clock.Notifications();
    std::thread worker = os::StartThread(clock, [&] {
        events.Note("w");
        // Real work that takes real time: the main thread sleeps meanwhile, yet no time passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        events.Note("w-busy");
        clock.Sleep(10);
        events.Note("w");
        clock.Sleep(10);
        events.Note("w");
        clock.Notify();
    });
    clock.Sleep(5);
    events.Note("m");
    clock.Sleep(10);
    events.Note("m");
    AwaitEnd(clock, seen, worker);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"w@0", "w-busy@0", "m@5", "w@10", "m@15", "w@20"}));
    EXPECT_NEAR(clock.Seconds(), 0.020, 1e-9);
}

TEST(ScheduledClock, ADriveBusyWithACommandLetsTheOtherThreadsGoOn) {
    sim::FakeClock clock;
    clock.SetScheduled();
    int ticksDuringCommit = 0;
    bool committed = false;
    const std::uint64_t seen = clock.Notifications();
    std::thread worker = os::StartThread(clock, [&] {
        clock.Advance(6.0);  // a commit
        committed = true;
        clock.Notify();
    });
    while (!committed) {
        clock.Sleep(100);
        if (!committed) ++ticksDuringCommit;
    }
    AwaitEnd(clock, seen, worker);
    // Ticks at 0.1 s to 6.0 s; at 6.0 s the thread started first goes first.
    EXPECT_EQ(ticksDuringCommit, 60) << "the user-interface timer keeps its pace while the drive works";
    EXPECT_NEAR(clock.Seconds(), 6.1, 1e-9);
}

TEST(ScheduledClock, PostedWorkEndsAWaitAtOnceAndAnEndlessWaitGivesUp) {
    sim::FakeClock clock;
    clock.SetScheduled();
    std::uint64_t seen = clock.Notifications();
    std::thread worker = os::StartThread(clock, [&] {
        clock.Sleep(3);
        clock.Notify();
        clock.Sleep(500);
        clock.Notify();
    });
    EXPECT_TRUE(clock.WaitForNotification(seen, 1000));
    EXPECT_NEAR(clock.Seconds(), 0.003, 1e-9);
    seen = clock.Notifications();
    EXPECT_FALSE(clock.WaitForNotification(seen, 50)) << "the worker sleeps on: the limit ends the wait";
    EXPECT_NEAR(clock.Seconds(), 0.053, 1e-9);
    AwaitEnd(clock, seen, worker);
    EXPECT_NEAR(clock.Seconds(), 0.503, 1e-9);
    // Alone, waiting without a limit: nothing can ever notify, and the clock says so at once.
    seen = clock.Notifications();
    const double before = clock.Seconds();
    EXPECT_FALSE(clock.WaitForNotification(seen, os::Clock::kForever));
    EXPECT_EQ(clock.Seconds(), before);
}

TEST(ScheduledClock, TheMessageLoopTakesUpAWorkersEndWhenItIsPosted) {
    sim::FakeClock clock;
    clock.SetScheduled();
    ui::headless::HeadlessBackend backend{clock};
    ui::Form form{backend, "TZerfinMain", "ZerfinMain"};
    ui::Timer slow{form, "tmrSlow", 1000, true};
    int slowTicks = 0;
    slow.OnTimer = [&] { ++slowTicks; };
    std::uint64_t endedAtMs = 0;
    std::thread worker = os::StartThread(clock, [&] {
        clock.Sleep(2003);
        backend.Post([&] {
            endedAtMs = backend.NowMs();
            backend.Terminate();
        });
    });
    backend.Run();
    worker.join();
    EXPECT_EQ(endedAtMs, 2003u) << "not at the next timer tick";
    EXPECT_EQ(slowTicks, 2);
}

}  // namespace
