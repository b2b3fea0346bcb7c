#pragma once
// The running timers of a model back-end, counted on the injected clock. With the fake clock
// of the tests, waiting for the next timer advances virtual time at once, so a 30-second
// automatic closing takes no real time and lasts exactly 30 000 ms of the clock.

#include <cstdint>
#include <map>
#include <optional>

#include "os/clock.h"

namespace ui {

class Timer;

class TimerQueue {
public:
    explicit TimerQueue(os::Clock& clock);

    os::Clock& Clock() { return clock_; }
    // Milliseconds of the clock since the queue was made (the wrapping tick count, unwrapped).
    std::uint64_t NowMs();

    // Starts a new period for a running timer, or forgets a stopped one.
    void Update(Timer& timer);
    void Remove(Timer& timer);

    // Fires every timer whose period has passed, once each, earliest first. Returns how many.
    int FireDue();
    // Milliseconds until the earliest timer is due (0 when one is due now); empty when none runs.
    std::optional<std::uint64_t> MsUntilNext();
    // Sleeps on the clock until the earliest timer is due, at most `limitMs`, then fires what is
    // due. With `seen` (the clock's notification count read before the caller looked for posted
    // work), posted work ends the sleep early. False when no timer runs (nothing was waited for).
    bool SleepToNext(std::uint64_t limitMs, std::optional<std::uint64_t> seen = std::nullopt);

private:
    os::Clock& clock_;
    std::uint32_t lastTick_;
    std::uint64_t elapsed_ = 0;
    std::map<Timer*, std::uint64_t> due_;
};

}  // namespace ui
