/*
 * Gives every Clock a notification counter under one mutex and condition variable, and starts run
 * threads with the ticket handshake. Notify bumps the counter; a waiter reads Notifications first
 * and waits for a change, so a notification given in between wakes it at once.
 */
#include "os/clock.h"

#include <chrono>
#include <utility>

namespace os {
namespace {

// A wait without limit on the real clock gives up after this long: nothing is coming.
constexpr std::uint32_t kEndlessWaitMs = 60'000;

}  // namespace

void Clock::Notify() {
    {
        std::lock_guard lock(notifyMutex_);
        ++notifications_;
    }
    notified_.notify_all();
}

std::uint64_t Clock::Notifications() {
    std::lock_guard lock(notifyMutex_);
    return notifications_;
}

bool Clock::WaitForNotification(std::uint64_t seen, std::uint32_t milliseconds) {
    // kForever becomes a one-minute limit for this base wait.
    const std::uint32_t limit = milliseconds == kForever ? kEndlessWaitMs : milliseconds;
    std::unique_lock lock(notifyMutex_);
    return notified_.wait_for(lock, std::chrono::milliseconds(limit), [&] { return notifications_ != seen; });
}

std::thread StartThread(Clock& clock, std::function<void()> body) {
    // The ticket is taken here, before the thread exists.
    const std::uint64_t ticket = clock.ThreadStarting();
    return std::thread([&clock, ticket, body = std::move(body)] {
        clock.ThreadEntered(ticket);
        body();
        clock.ThreadLeaving();
    });
}

}  // namespace os
