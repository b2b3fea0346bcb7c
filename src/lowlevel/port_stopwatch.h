#pragma once
// Seconds since construction on the injected clock: its high-resolution counter, or its tick
// count where there is none, so that every bounded wait of the port-level code ends on either
// kind of system.

#include <cstdint>

#include "os/clock.h"

namespace lowlevel {

class PortStopwatch {
public:
    explicit PortStopwatch(os::Clock& clock) : clock_(clock) {
        counter_ = clock_.Frequency(frequency_) && frequency_ > 0 && clock_.Counter(start_);
        if (!counter_) ticks_ = clock_.TickCount();
    }

    double Seconds() {
        if (counter_) {
            std::int64_t now = start_;
            clock_.Counter(now);
            return static_cast<double>(now - start_) / static_cast<double>(frequency_);
        }
        return static_cast<double>(static_cast<std::uint32_t>(clock_.TickCount() - ticks_)) / 1000.0;
    }

private:
    os::Clock& clock_;
    bool counter_ = false;
    std::int64_t frequency_ = 0;
    std::int64_t start_ = 0;
    std::uint32_t ticks_ = 0;
};

}  // namespace lowlevel
