#pragma once
// Drive work the window must not wait for. The work runs on a thread of the run (on the run's
// clock, as the flash workers do) while the user-interface thread goes on painting and answering;
// once it has ended, its continuation runs on the user-interface thread. One piece of work at a
// time; the destructor waits for one still running.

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

}  // namespace app
