/*
 * Keeps, for each running timer, the absolute millisecond at which it is next due, on a 64-bit
 * count built from the clock's 32-bit tick. Update and Remove edit that map, and FireDue fires
 * whatever is past due. MsUntilNext and SleepToNext read the earliest entry to decide how long to
 * wait on the clock.
 */
#include "ui/timer_queue.h"

#include <algorithm>
#include <vector>

#include "ui/timer.h"

namespace ui {

TimerQueue::TimerQueue(os::Clock& clock) : clock_(clock), lastTick_(clock.TickCount()) {}

std::uint64_t TimerQueue::NowMs() {
    const std::uint32_t tick = clock_.TickCount();
    // Unsigned subtraction spans a wrap: with a last tick of 0xFFFFFFF0 and a new tick of 0x10 it
    // adds 32 ms. Calls spaced more than 2^32 ms apart lose whole wraps.
    elapsed_ += static_cast<std::uint32_t>(tick - lastTick_);
    lastTick_ = tick;
    return elapsed_;
}

void TimerQueue::Update(Timer& timer) {
    if (timer.Running()) due_[&timer] = NowMs() + timer.Interval();
    else due_.erase(&timer);
}

void TimerQueue::Remove(Timer& timer) { due_.erase(&timer); }

int TimerQueue::FireDue() {
    const std::uint64_t now = NowMs();
    std::vector<std::pair<std::uint64_t, Timer*>> due;
    for (const auto& [timer, at] : due_) {
        if (at <= now) due.emplace_back(at, timer);
    }
    // Sorted by due time, and by pointer when two timers are due at the same time.
    std::sort(due.begin(), due.end());
    int fired = 0;
    for (const auto& [at, timer] : due) {
        // An earlier handler may have stopped, re-timed or destroyed this timer.
        auto it = due_.find(timer);
        if (it == due_.end() || it->second != at) continue;
        // The next period counts from now rather than from the missed due time, so a late timer
        // fires once. It is set before Fire so that the handler may re-time or stop the timer.
        it->second = now + timer->Interval();
        timer->Fire();
        ++fired;
    }
    return fired;
}

std::optional<std::uint64_t> TimerQueue::MsUntilNext() {
    if (due_.empty()) return std::nullopt;
    const std::uint64_t now = NowMs();
    std::uint64_t earliest = UINT64_MAX;
    for (const auto& entry : due_) earliest = std::min(earliest, entry.second);
    return earliest > now ? earliest - now : 0;
}

bool TimerQueue::SleepToNext(std::uint64_t limitMs, std::optional<std::uint64_t> seen) {
    const std::optional<std::uint64_t> next = MsUntilNext();
    if (!next) return false;
    std::uint64_t wait = std::min(*next, limitMs);
    while (wait > 0) {
        // Each slice fits the clock's 32-bit wait. A posted notification ends the wait early, and
        // whatever is due then is still fired.
        const auto slice = static_cast<std::uint32_t>(std::min<std::uint64_t>(wait, 0x7FFFFFFF));
        if (seen) {
            if (clock_.WaitForNotification(*seen, slice)) break;
        } else {
            clock_.Sleep(slice);
        }
        wait -= slice;
    }
    FireDue();
    return true;
}

}  // namespace ui
