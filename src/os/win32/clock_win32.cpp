/*
 * Supplies the clock from the performance counter, Sleep and GetTickCount, through one instance
 * created on first use of SystemClock.
 */
#include "os/clock.h"

#include <windows.h>

namespace os {
namespace {

class Win32Clock final : public Clock {
public:
    bool Frequency(std::int64_t& perSecond) override {
        LARGE_INTEGER value;
        // A zero frequency counts as failure, so callers never divide by it.
        if (!QueryPerformanceFrequency(&value) || value.QuadPart == 0) return false;
        perSecond = value.QuadPart;
        return true;
    }

    bool Counter(std::int64_t& count) override {
        LARGE_INTEGER value;
        if (!QueryPerformanceCounter(&value)) return false;
        count = value.QuadPart;
        return true;
    }

    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

    // Milliseconds since boot in 32 bits, which wrap after about 49.7 days.
    std::uint32_t TickCount() override { return GetTickCount(); }
};

}  // namespace

Clock& SystemClock() {
    static Win32Clock clock;
    return clock;
}

}  // namespace os
