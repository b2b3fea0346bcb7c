#pragma once
// The simulated machine's clock as real windows need it: every sleep advances the virtual time
// exactly as before and, beside that, lets `pace` times as much real time pass, so that a user
// (or a test driving the windows) sees the waits of an update happen while the windows stay
// live. Counter and tick count stay the virtual ones, so every timing rule holds as on the
// simulated machine. A pace of 0 sleeps not at all.

#include <chrono>
#include <cstdint>
#include <thread>

#include "os/clock.h"
#include "sim/fake_clock.h"

namespace simulated {

class PacedClock final : public os::Clock {
public:
    PacedClock(sim::FakeClock& clock, double pace) : clock_(clock), pace_(pace > 0 ? pace : 0) {}

    bool Frequency(std::int64_t& perSecond) override { return clock_.Frequency(perSecond); }
    bool Counter(std::int64_t& count) override { return clock_.Counter(count); }
    std::uint32_t TickCount() override { return clock_.TickCount(); }

    void Sleep(std::uint32_t milliseconds) override {
        clock_.Sleep(milliseconds);
        if (pace_ > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds * pace_));
    }

private:
    sim::FakeClock& clock_;
    double pace_;
};

}  // namespace simulated
