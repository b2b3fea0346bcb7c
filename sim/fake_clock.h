#pragma once
// A clock on virtual time: sleeping advances the time at once, so that every wait of an update
// (seconds or minutes on a real drive) runs in microseconds and its length can be asserted exactly.

#include <atomic>
#include <cstdint>

#include "os/clock.h"

namespace sim {

class FakeClock final : public os::Clock {
public:
    static constexpr std::int64_t kFrequency = 10'000'000;  // 100 ns per count, as on most Windows systems

    bool Frequency(std::int64_t& perSecond) override {
        if (!hasCounter_) return false;
        perSecond = kFrequency;
        return true;
    }

    bool Counter(std::int64_t& count) override {
        if (!hasCounter_) return false;
        count = now_.fetch_add(countStep_) + countStep_;
        return true;
    }

    void Sleep(std::uint32_t milliseconds) override {
        now_.fetch_add(static_cast<std::int64_t>(milliseconds) * (kFrequency / 1000));
        sleptMs_.fetch_add(milliseconds);
    }

    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(now_.load() / (kFrequency / 1000)); }

    // Moves virtual time forward, as the passing of real time would (a command's latency, say).
    void Advance(double seconds) { now_.fetch_add(static_cast<std::int64_t>(seconds * kFrequency)); }
    void AdvanceCounts(std::int64_t counts) { now_.fetch_add(counts); }

    double Seconds() const { return static_cast<double>(now_.load()) / kFrequency; }
    std::uint64_t SleptMilliseconds() const { return sleptMs_.load(); }

    // Counts added by every counter read (0: time stands still between sleeps).
    void SetCountStep(std::int64_t step) { countStep_ = step; }
    // A system without a high-resolution counter.
    void SetHasCounter(bool has) { hasCounter_ = has; }

private:
    std::atomic<std::int64_t> now_{0};
    std::atomic<std::uint64_t> sleptMs_{0};
    std::int64_t countStep_ = 0;
    bool hasCounter_ = true;
};

}  // namespace sim
