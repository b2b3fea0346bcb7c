/*
 * A monotonic clock in nanoseconds, so Frequency is always 1e9 and TickCount takes its
 * milliseconds from the same counter.
 */
#include "os/clock.h"

#include <ctime>

namespace os {
namespace {

class PosixClock final : public Clock {
public:
    bool Frequency(std::int64_t& perSecond) override {
        perSecond = 1'000'000'000;
        return true;
    }

    bool Counter(std::int64_t& count) override {
        timespec now{};
        if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
        count = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        return true;
    }

    void Sleep(std::uint32_t milliseconds) override {
        timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
        // An interrupted nanosleep writes the time left back into wait, so the loop sleeps only
        // the remainder.
        while (nanosleep(&wait, &wait) != 0) {
        }
    }

    std::uint32_t TickCount() override {
        std::int64_t count = 0;
        Counter(count);
        // Cut to 32 bits, the milliseconds wrap about every 49.7 days; a failed Counter leaves 0.
        return static_cast<std::uint32_t>(count / 1'000'000);
    }
};

}  // namespace

Clock& SystemClock() {
    static PosixClock clock;
    return clock;
}

}  // namespace os
