/*
 * Runs virtual time on 100 ns counts. Free-running calls move now_ at once. Once SetScheduled has
 * run, each thread that holds a ticket runs only while turn_ names it. When it waits, WaitTurn
 * records its wake-up and PassTurn hands the turn to the participant with the earliest (wakeAt,
 * order), moving now_ forward to that time. Notify pulls waiting threads' wake-ups to the present.
 * New threads register through ThreadStarting, take their first turn in ThreadEntered and give it
 * up in ThreadLeaving.
 */
#include "sim/fake_clock.h"

#include <chrono>
#include <tuple>

namespace sim {
namespace {

// 10,000,000 / 1000 gives 10,000 counts per millisecond.
constexpr std::int64_t kCountsPerMs = FakeClock::kFrequency / 1000;
// A free-running wait for a notification without limit gives up after this much real time.
constexpr auto kEndlessRealWait = std::chrono::seconds(60);

}  // namespace

// Callers must hold mutex_; a thread without a ticket, or whose participant has left, gets
// nullptr.
FakeClock::Participant* FakeClock::Self() {
    const auto ticket = ticketOf_.find(std::this_thread::get_id());
    if (ticket == ticketOf_.end()) return nullptr;
    const auto participant = participants_.find(ticket->second);
    return participant == participants_.end() ? nullptr : &participant->second;
}

bool FakeClock::TakesTurns() {
    if (!scheduled_.load()) return false;
    std::lock_guard lock(mutex_);
    return Self() != nullptr;
}

void FakeClock::SetScheduled() {
    std::lock_guard lock(mutex_);
    // A second call changes nothing; the first gets ticket 1 and the turn.
    if (scheduled_.load()) return;
    const std::uint64_t ticket = nextTicket_++;
    participants_[ticket] = Participant{.order = ticket};
    ticketOf_[std::this_thread::get_id()] = ticket;
    turn_ = ticket;
    scheduled_.store(true);
}

void FakeClock::Sleep(std::uint32_t milliseconds) {
    // Slept milliseconds are counted in both modes.
    sleptMs_.fetch_add(milliseconds);
    AdvanceCounts(static_cast<std::int64_t>(milliseconds) * kCountsPerMs);
}

void FakeClock::AdvanceCounts(std::int64_t counts) {
    if (scheduled_.load()) {
        std::unique_lock lock(mutex_);
        if (Participant* self = Self(); self != nullptr) {
            // The thread waits until now + counts while the other threads take their turns; now_
            // reaches that time through PassTurn.
            WaitTurn(lock, *self, now_.load() + counts, false);
            return;
        }
    }
    now_.fetch_add(counts);
}

void FakeClock::Notify() {
    {
        std::lock_guard lock(mutex_);
        ++notifications_;
        for (auto& [ticket, participant] : participants_) {
            // Each notification waiter becomes due now, so the next PassTurn can pick it, with
            // ties still going by start order.
            if (participant.waitsForNotification && participant.wakeAt > now_.load()) participant.wakeAt = now_.load();
        }
    }
    freeNotified_.notify_all();
}

std::uint64_t FakeClock::Notifications() {
    std::lock_guard lock(mutex_);
    return notifications_;
}

bool FakeClock::WaitForNotification(std::uint64_t seen, std::uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    // A notification that arrived since `seen` returns at once, without the clock moving.
    if (notifications_ != seen) return true;
    if (Participant* self = scheduled_.load() ? Self() : nullptr; self != nullptr) {
        const std::int64_t start = now_.load();
        const std::int64_t wakeAt =
            milliseconds == kForever ? kNever : start + static_cast<std::int64_t>(milliseconds) * kCountsPerMs;
        const bool stalled = !WaitTurn(lock, *self, wakeAt, true);
        // Time spent waiting is counted in whole milliseconds, rounded down.
        sleptMs_.fetch_add(static_cast<std::uint64_t>((now_.load() - start) / kCountsPerMs));
        return !stalled && notifications_ != seen;
    }
    if (milliseconds == kForever) {
        // Only this case waits in real time, up to 60 seconds, for another thread's Notify.
        return freeNotified_.wait_for(lock, kEndlessRealWait, [&] { return notifications_ != seen; });
    }
    sleptMs_.fetch_add(milliseconds);
    // A free-running finite wait passes its whole time at once and then reports whether the count
    // moved.
    now_.fetch_add(static_cast<std::int64_t>(milliseconds) * kCountsPerMs);
    return notifications_ != seen;
}

std::uint64_t FakeClock::ThreadStarting() {
    // Ticket 0 makes ThreadEntered a no-op.
    if (!scheduled_.load()) return 0;
    std::lock_guard lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    // Ready to run from now on; it gets its turn when the running thread next waits.
    participants_[ticket] = Participant{.order = ticket, .wakeAt = now_.load()};
    return ticket;
}

void FakeClock::ThreadEntered(std::uint64_t ticket) {
    if (ticket == 0) return;
    std::unique_lock lock(mutex_);
    ticketOf_[std::this_thread::get_id()] = ticket;
    // The new thread blocks until PassTurn picks its ticket.
    turnChanged_.wait(lock, [&] { return turn_ == ticket; });
}

void FakeClock::ThreadLeaving() {
    if (!scheduled_.load()) return;
    std::lock_guard lock(mutex_);
    const auto ticket = ticketOf_.find(std::this_thread::get_id());
    if (ticket == ticketOf_.end()) return;
    const std::uint64_t leaving = ticket->second;
    ticketOf_.erase(ticket);
    participants_.erase(leaving);
    // A leaving thread that holds the turn must pass it on, or every other thread would wait
    // forever.
    if (turn_ == leaving) PassTurn();
}

bool FakeClock::WaitTurn(std::unique_lock<std::mutex>& lock, Participant& self, std::int64_t wakeAt,
                         bool forNotification) {
    const std::uint64_t ticket = self.order;
    self.wakeAt = wakeAt;
    self.waitsForNotification = forNotification;
    self.stalled = false;
    // PassTurn can pick this same thread again when it is due first; the wait then ends at once.
    PassTurn();
    turnChanged_.wait(lock, [&] { return turn_ == ticket; });
    self.waitsForNotification = false;
    return !self.stalled;
}

void FakeClock::PassTurn() {
    Participant* next = nullptr;
    for (auto& [ticket, participant] : participants_) {
        // The earliest wake-up wins, and the lower start order breaks ties.
        if (next == nullptr || std::tie(participant.wakeAt, participant.order) < std::tie(next->wakeAt, next->order)) {
            next = &participant;
        }
    }
    if (next == nullptr) {
        turn_ = 0;
        return;
    }
    // Every thread waits without a time limit: nothing can ever wake one; the first gives up.
    if (next->wakeAt == kNever) next->stalled = true;
    else if (next->wakeAt > now_.load()) now_.store(next->wakeAt);
    turn_ = next->order;
    turnChanged_.notify_all();
}

}  // namespace sim
