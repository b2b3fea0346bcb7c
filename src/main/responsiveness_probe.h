#pragma once
// For the responsiveness benchmark: a thread posts a timestamped message to the user-interface
// thread every 50 ms while the program runs; each message notes how late it ran. The largest
// delay tells how long the user-interface thread was ever kept from its messages.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "ui/dispatcher.h"

namespace simulated {

class ResponsivenessProbe {
public:
    explicit ResponsivenessProbe(ui::Dispatcher& dispatcher) : dispatcher_(dispatcher), thread_([this] { Post(); }) {}
    ~ResponsivenessProbe() { Stop(); }
    ResponsivenessProbe(const ResponsivenessProbe&) = delete;
    ResponsivenessProbe& operator=(const ResponsivenessProbe&) = delete;

    // Stops posting. Messages still queued are not counted.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    double LargestDelayMs() const { return static_cast<double>(largestDelayUs_.load()) / 1000.0; }
    // When the task that waited longest was posted, in seconds since the probe started: where in
    // the run to look for what held the thread.
    double LargestDelayAtSeconds() const { return static_cast<double>(largestAtUs_.load()) / 1e6; }
    std::uint64_t Messages() const { return messages_.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void Post() {
        const auto start = Clock::now();
        auto next = start;
        while (!stop_) {
            const auto sent = Clock::now();
            dispatcher_.Post([this, sent, start] {
                const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                // Tasks run on the one user-interface thread: the largest delay and its time
                // change together there.
                if (static_cast<std::uint64_t>(delay) > largestDelayUs_.load()) {
                    largestDelayUs_ = static_cast<std::uint64_t>(delay);
                    largestAtUs_ = static_cast<std::uint64_t>(
                        std::chrono::duration_cast<std::chrono::microseconds>(sent - start).count());
                }
                ++messages_;
            });
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
        }
    }

    ui::Dispatcher& dispatcher_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> largestDelayUs_{0};
    std::atomic<std::uint64_t> largestAtUs_{0};
    std::atomic<std::uint64_t> messages_{0};
    std::thread thread_;
};

}  // namespace simulated
