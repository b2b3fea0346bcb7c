#pragma once
// The system's high-resolution counter and sleeping, behind one small interface so that every
// wait of the program can run on virtual time in tests.

#include <cstdint>

namespace os {

class Clock {
public:
    virtual ~Clock() = default;

    // Counts per second of the high-resolution counter. Returns false when the system has no
    // such counter; `perSecond` is then left untouched.
    virtual bool Frequency(std::int64_t& perSecond) = 0;

    // The current count. Returns false when the system has no high-resolution counter.
    virtual bool Counter(std::int64_t& count) = 0;

    // Blocks the calling thread for about `milliseconds` (0 yields the rest of the time slice).
    virtual void Sleep(std::uint32_t milliseconds) = 0;

    // Milliseconds since some fixed point, wrapping; available even without the counter.
    virtual std::uint32_t TickCount() = 0;
};

// The process-wide clock of the real system (QueryPerformanceCounter on Windows,
// CLOCK_MONOTONIC on POSIX). Never null, never destroyed.
Clock& SystemClock();

}  // namespace os
