#pragma once
// Drive work the window must not wait for. The work runs on a thread of the run (on the run's
// clock, as the flash workers do) while the user-interface thread goes on painting and answering;
// once it has ended, its continuation runs on the user-interface thread. One piece of work at a
// time; the destructor waits for one still running.

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "os/clock.h"
#include "ui/dispatcher.h"

namespace app {

class DriveWork {
public:
    DriveWork(os::Clock& clock, ui::Dispatcher& dispatcher) : clock_(clock), dispatcher_(dispatcher) {}
    ~DriveWork() {
        if (thread_.joinable()) thread_.join();
    }
    DriveWork(const DriveWork&) = delete;
    DriveWork& operator=(const DriveWork&) = delete;

    // Runs `work` on its own thread, then `then` on the user-interface thread. An exception
    // `work` throws is thrown again on the user-interface thread, where the run's handlers see it.
    void Start(std::function<void()> work, std::function<void()> then) {
        if (thread_.joinable()) thread_.join();
        thread_ = os::StartThread(clock_, [this, work = std::move(work), then = std::move(then)]() mutable {
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            dispatcher_.Post([this, failure, then = std::move(then)] {
                if (thread_.joinable()) thread_.join();
                if (failure) std::rethrow_exception(failure);
                then();
            });
        });
    }

private:
    os::Clock& clock_;
    ui::Dispatcher& dispatcher_;
    std::thread thread_;
};

// Runs `work` on a thread of the run and returns once it has ended, the user-interface thread
// handling its messages meanwhile (painting, timers, posted tasks): for drive work in the middle
// of a step that goes on with its result. An exception `work` throws is thrown again here.
inline void RunBesideWindow(os::Clock& clock, ui::Dispatcher& dispatcher, const std::function<void()>& work) {
    // The window's own messages do not notify the run's clock: the wait looks at them this often.
    constexpr std::uint32_t kLookMilliseconds = 10;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread thread = os::StartThread(clock, [&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        clock.Notify();
    });
    for (;;) {
        const std::uint64_t seen = clock.Notifications();
        dispatcher.ProcessMessages();
        if (done) break;
        clock.WaitForNotification(seen, kLookMilliseconds);
    }
    thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace app
