#pragma once
// A clock on virtual time: every wait of an update (seconds or minutes on a real drive) runs in
// microseconds and its length can be asserted exactly.
//
// Two ways to move time. Free-running (the default, for tests of one thread): a sleep advances the
// time at once. Scheduled (whole runs with worker threads, SetScheduled): the threads of the run
// take turns, one at a time; a thread runs until it waits on the clock, and time moves only when
// every thread of the run waits, then to the earliest wake-up. Which thread runs next depends only
// on the wake-up times and the order the threads were started in, so the same scenario makes the
// same run every time, and every time the run sees is modelled time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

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

    void Sleep(std::uint32_t milliseconds) override;

    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(now_.load() / (kFrequency / 1000)); }

    void Notify() override;
    std::uint64_t Notifications() override;
    bool WaitForNotification(std::uint64_t seen, std::uint32_t milliseconds) override;

    std::uint64_t ThreadStarting() override;
    void ThreadEntered(std::uint64_t ticket) override;
    void ThreadLeaving() override;

    // Moves virtual time forward, as the passing of real time would (a drive busy with a command,
    // say). Scheduled, a thread of the run waits that long instead, so the others go on meanwhile.
    void Advance(double seconds) { AdvanceCounts(static_cast<std::int64_t>(seconds * kFrequency)); }
    void AdvanceCounts(std::int64_t counts);

    double Seconds() const { return static_cast<double>(now_.load()) / kFrequency; }
    std::uint64_t SleptMilliseconds() const { return sleptMs_.load(); }

    // Counts added by every counter read (0: time stands still between sleeps).
    void SetCountStep(std::int64_t step) { countStep_ = step; }
    // A system without a high-resolution counter.
    void SetHasCounter(bool has) { hasCounter_ = has; }

    // Turns on scheduled time; the calling thread becomes the first thread of the run and holds
    // the turn. Call it before any other thread uses the clock.
    void SetScheduled();
    bool Scheduled() const { return scheduled_.load(); }
    // True when the calling thread takes turns on this clock.
    bool TakesTurns();

private:
    struct Participant {
        std::uint64_t order = 0;            // the order the threads were started in breaks ties
        std::int64_t wakeAt = 0;            // when the thread wants to go on (kNever: only when notified)
        bool waitsForNotification = false;  // woken early by Notify
        bool stalled = false;               // woken because nothing else could ever wake it
    };
    static constexpr std::int64_t kNever = INT64_MAX;

    // Waits as the calling thread of the run until `wakeAt` (or a notification when asked for),
    // letting the other threads take their turns. False when it ended stalled.
    bool WaitTurn(std::unique_lock<std::mutex>& lock, Participant& self, std::int64_t wakeAt, bool forNotification);
    // Hands the turn to the waiting thread that is due first, moving time to its wake-up.
    void PassTurn();
    Participant* Self();

    std::atomic<std::int64_t> now_{0};
    std::atomic<std::uint64_t> sleptMs_{0};
    std::int64_t countStep_ = 0;
    bool hasCounter_ = true;

    std::atomic<bool> scheduled_{false};
    std::mutex mutex_;
    std::condition_variable turnChanged_;
    std::map<std::uint64_t, Participant> participants_;  // by ticket
    std::map<std::thread::id, std::uint64_t> ticketOf_;
    std::uint64_t nextTicket_ = 1;
    std::uint64_t turn_ = 0;  // the ticket of the thread whose turn it is (0: nobody's)
    std::uint64_t notifications_ = 0;
    std::condition_variable freeNotified_;  // free-running waits for a notification
};

}  // namespace sim
