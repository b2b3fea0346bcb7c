// Drive work beside the window: the work runs on a thread of the run while the user-interface
// thread goes on handling its messages, on the scheduled clock the whole runs use.
#include "app/drive_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "sim/fake_clock.h"
#include "ui/headless/headless_backend.h"

namespace {

struct DriveWorkTest : ::testing::Test {
    DriveWorkTest() { clock.SetScheduled(); }
    sim::FakeClock clock;
    ui::headless::HeadlessBackend window{clock};
};

// A message posted to the window while a drive is being read runs before the read ends: the
// window paints and answers during drive work instead of after it.
TEST_F(DriveWorkTest, WindowAnswersWhileTheWorkRuns) {
    std::atomic<bool> answered{false};
    bool answeredDuringWork = false;
    std::thread::id worker;
    app::RunBesideWindow(clock, window, [&] {
        worker = std::this_thread::get_id();
        window.Post([&] { answered = true; });
        // A long drive command: two seconds in 10 ms steps, unless the window answered first.
        for (int step = 0; step < 200 && !answered; ++step) clock.Sleep(10);
        answeredDuringWork = answered;
    });
    EXPECT_TRUE(answeredDuringWork);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_LT(clock.Seconds(), 2.0);
}

// What the work throws reaches the step that asked for it, and the call waited for the work.
TEST_F(DriveWorkTest, FailureOfTheWorkIsThrownToTheCaller) {
    bool finished = false;
    EXPECT_THROW(app::RunBesideWindow(clock, window,
                                      [&] {
                                          clock.Sleep(50);
                                          finished = true;
                                          throw std::runtime_error("the drive went away");
                                      }),
                 std::runtime_error);
    EXPECT_TRUE(finished);
}

}  // namespace
