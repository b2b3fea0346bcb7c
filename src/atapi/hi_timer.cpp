#include "atapi/hi_timer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace atapi {
namespace {

// Short enough that a window stays responsive during a wait, long enough that the CPU stays idle.
constexpr std::uint32_t kSliceMilliseconds = 5;

thread_local std::function<void()> threadPump;

// Sleep no longer than what is left of the wait, and at least 1 ms so the wait always advances.
std::uint32_t SliceFor(double remainingMilliseconds) {
    if (!(remainingMilliseconds < kSliceMilliseconds)) return kSliceMilliseconds;
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(remainingMilliseconds)));
}

}  // namespace

void SetMessagePump(std::function<void()> pump) { threadPump = std::move(pump); }

void PumpMessages() {
    if (threadPump) threadPump();
}

HiTimer::HiTimer(os::Clock& clock) : clock_(clock) {
    if (!clock_.Frequency(frequency_) || frequency_ <= 0) {
        noCounter_ = true;
        frequency_ = 0;
        return;
    }
    Start(false);
    Stop();
    calibration_ = accumulated_;
    start_ = 0;
    last_ = 0;
    accumulated_ = 0;
}

HiTimer::~HiTimer() {
    if (running_) Stop();
}

std::int64_t HiTimer::Now() const {
    std::int64_t count = 0;
    clock_.Counter(count);
    return count;
}

void HiTimer::Start(bool reset) {
    if (noCounter_) return;
    if (reset) Reset();
    start_ = Now();
    // Until the first running-time query, the interval read so far is empty.
    last_ = start_;
    running_ = true;
}

void HiTimer::Stop() {
    // Stopping a stopped timer would add the whole counter value to the accumulated time.
    if (noCounter_ || !running_) return;
    last_ = Now();
    accumulated_ += last_ - start_ - calibration_;
    start_ = 0;
    running_ = false;
}

void HiTimer::Reset() {
    if (noCounter_) return;
    if (running_) Stop();
    accumulated_ = 0;
}

double HiTimer::RunningSeconds() {
    if (noCounter_ || !running_) return 0.0;
    last_ = Now();
    return static_cast<double>(last_ - start_ - calibration_) / static_cast<double>(frequency_);
}

double HiTimer::TotalSeconds() const {
    if (noCounter_) return 0.0;
    std::int64_t counts = accumulated_;
    if (running_) counts += last_ - start_ - calibration_;
    return static_cast<double>(counts) / static_cast<double>(frequency_);
}

void HiTimer::WaitSeconds(double seconds) { Wait(seconds); }

void HiTimer::WaitMilliseconds(double milliseconds) { Wait(milliseconds / 1000.0); }

void HiTimer::Wait(double seconds) {
    if (noCounter_) {
        WaitOnTickCount(seconds);
        return;
    }
    Start(true);
    for (double elapsed = RunningSeconds(); elapsed < seconds; elapsed = RunningSeconds()) {
        PumpMessages();
        clock_.Sleep(SliceFor((seconds - elapsed) * 1000.0));
    }
    Stop();
}

// Without the counter the running time stays 0 and could never reach the limit; the tick count
// (milliseconds, wrapping) still measures the wait. Deltas are summed so a wrap does no harm.
void HiTimer::WaitOnTickCount(double seconds) {
    const double target = seconds * 1000.0;
    double elapsed = 0.0;
    std::uint32_t previous = clock_.TickCount();
    while (elapsed < target) {
        PumpMessages();
        clock_.Sleep(SliceFor(target - elapsed));
        const std::uint32_t now = clock_.TickCount();
        elapsed += static_cast<double>(static_cast<std::uint32_t>(now - previous));
        previous = now;
    }
}

}  // namespace atapi
