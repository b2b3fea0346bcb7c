#pragma once
// Interval timer on the system's high-resolution counter, and the program's waits that keep the
// user interface alive.

#include <cstdint>
#include <functional>

#include "os/clock.h"

namespace atapi {

// Installs the message processing that waits run between their sleeps, for the calling thread
// only. The user-interface thread installs its dispatcher's pump; every other thread keeps an
// empty pump, so a flash worker's wait just sleeps. An empty function uninstalls.
void SetMessagePump(std::function<void()> pump);

// Runs the calling thread's message pump, if one is installed.
void PumpMessages();

class HiTimer {
public:
    explicit HiTimer(os::Clock& clock);
    ~HiTimer();

    HiTimer(const HiTimer&) = delete;
    HiTimer& operator=(const HiTimer&) = delete;

    // With `reset`, clears the accumulated time first; then begins a new interval. Without it the
    // accumulated time is kept and only the current interval restarts.
    void Start(bool reset);
    // Ends the current interval and adds it to the accumulated time.
    void Stop();
    // Stops a running timer and clears the accumulated time.
    void Reset();

    // Seconds of the current interval (not the accumulated time); 0 when the timer is stopped.
    double RunningSeconds();
    // Accumulated seconds; while running, plus the current interval up to the latest counter
    // reading taken by RunningSeconds (no new reading).
    double TotalSeconds() const;

    // Wait this long, sleeping in short slices and running the calling thread's message pump
    // between them. Without a high-resolution counter the waits measure with the tick count.
    void WaitSeconds(double seconds);
    void WaitMilliseconds(double milliseconds);

    bool HasCounter() const { return !noCounter_; }
    bool Running() const { return running_; }

private:
    std::int64_t Now() const;
    void Wait(double seconds);
    void WaitOnTickCount(double seconds);

    os::Clock& clock_;
    std::int64_t frequency_ = 0;
    std::int64_t start_ = 0;
    std::int64_t last_ = 0;
    std::int64_t accumulated_ = 0;
    std::int64_t calibration_ = 0;  // counts one Start/Stop pair costs, taken off every interval
    bool noCounter_ = false;
    bool running_ = false;  // a count of 0 is a valid reading, so running is kept apart from start_
};

}  // namespace atapi
