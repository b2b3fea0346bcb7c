#pragma once
// For the responsiveness benchmark: a thread posts a timestamped message to the user-interface
// thread every 50 ms while the program runs; each message notes how late it ran. The largest
// delay tells how long the user-interface thread was ever kept from its messages; the late ones
// (above the goal of 100 ms), with when they were sent, tell where in the run.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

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

    // A message that ran later than the goal: when it was sent (seconds after the probe started)
    // and how late it ran. The first kLateKept of them are kept.
    struct Late {
        double sentSeconds = 0;
        double delayMs = 0;
    };
    static constexpr std::size_t kLateKept = 32;
    static constexpr double kGoalMs = 100;
    std::vector<Late> LateMessages() const {
        const std::lock_guard lock(lateMutex_);
        return late_;
    }

private:
    using Clock = std::chrono::steady_clock;

    void Post() {
        auto next = Clock::now();
        while (!stop_) {
            const auto sent = Clock::now();
            dispatcher_.Post([this, sent] {
                const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                if (const double delayMs = static_cast<double>(delay) / 1000.0; delayMs > kGoalMs) {
                    const std::lock_guard lock(lateMutex_);
                    if (late_.size() < kLateKept)
                        late_.push_back({std::chrono::duration<double>(sent - start_).count(), delayMs});
                }
                // Tasks run on the one user-interface thread: the largest delay and its time
                // change together there.
                if (static_cast<std::uint64_t>(delay) > largestDelayUs_.load()) {
                    largestDelayUs_ = static_cast<std::uint64_t>(delay);
                    largestAtUs_ = static_cast<std::uint64_t>(
                        std::chrono::duration_cast<std::chrono::microseconds>(sent - start_).count());
                }
                ++messages_;
            });
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
        }
    }

    ui::Dispatcher& dispatcher_;
    const Clock::time_point start_ = Clock::now();
    mutable std::mutex lateMutex_;
    std::vector<Late> late_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> largestDelayUs_{0};
    std::atomic<std::uint64_t> largestAtUs_{0};
    std::atomic<std::uint64_t> messages_{0};
    std::thread thread_;
};

}  // namespace simulated
