#pragma once
// The system's high-resolution counter and sleeping, behind one small interface so that every
// wait of the program can run on virtual time in tests.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace os {

class Clock {
public:
    // A wait for a notification without a time limit.
    static constexpr std::uint32_t kForever = UINT32_MAX;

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

    // Wakes every thread waiting in WaitForNotification (work was posted for it). Any thread.
    virtual void Notify();
    // How many notifications were given so far. A waiter reads it before it looks for work, so a
    // notification given between the look and the wait is not lost.
    virtual std::uint64_t Notifications();
    // Blocks until a notification newer than `seen` arrives or `milliseconds` of this clock have
    // passed. Returns true when notified. With kForever the clock may still give up when nothing
    // else can ever notify (the system clock after a minute, a virtual clock at once when every
    // thread of the run waits without a time limit); it then returns false.
    virtual bool WaitForNotification(std::uint64_t seen, std::uint32_t milliseconds);

    // The threads of a run that wait on this clock announce themselves, so that a clock running on
    // virtual time can move it only while every one of them waits. The creating thread calls
    // ThreadStarting before the new thread exists and hands the ticket to it; the new thread
    // calls ThreadEntered first and ThreadLeaving last. The system clock ignores them.
    virtual std::uint64_t ThreadStarting() { return 0; }
    virtual void ThreadEntered(std::uint64_t ticket) { (void)ticket; }
    virtual void ThreadLeaving() {}

private:
    std::mutex notifyMutex_;
    std::condition_variable notified_;
    std::uint64_t notifications_ = 0;
};

// Starts a thread of the run on `clock` (see ThreadStarting). `body` must not throw.
std::thread StartThread(Clock& clock, std::function<void()> body);

// The process-wide clock of the real system (QueryPerformanceCounter on Windows,
// CLOCK_MONOTONIC on POSIX). Never null, never destroyed.
Clock& SystemClock();

}  // namespace os
