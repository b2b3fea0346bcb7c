#pragma once
// Work handed to the user-interface thread. Worker threads post their end events and their
// progress and status updates here; the user-interface thread runs them whenever it processes
// messages. Waits of the drive layers call PumpIfUiThread: on the user-interface thread it keeps
// the windows alive, on a worker thread it does nothing (the worker just sleeps).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ui {

class Dispatcher {
public:
    using Task = std::function<void()>;

    virtual ~Dispatcher() = default;

    // Queues `task` to run on the user-interface thread, in posting order. Any thread may call it.
    virtual void Post(Task task) = 0;

    // Runs the posted tasks and the window events that are due (timers, repaints, input).
    // User-interface thread only.
    virtual void ProcessMessages() = 0;

    // True on the thread that created the back-end.
    virtual bool OnUiThread() const = 0;

    // The hook of message-pumping waits.
    void PumpIfUiThread() {
        if (OnUiThread()) ProcessMessages();
    }
};

// The thread-safe queue behind Post, shared by the back-ends.
class TaskQueue {
public:
    void Push(Dispatcher::Task task);
    // Runs what was queued when the call began (tasks posted by those tasks wait for the next
    // call, so a task that re-posts itself cannot starve the caller). Returns how many ran.
    std::size_t RunPending();
    bool Empty() const;
    // Blocks the calling thread until a task is queued or `milliseconds` of real time passed.
    // True when a task is waiting.
    bool WaitForTask(unsigned milliseconds);

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Dispatcher::Task> tasks_;
};

}  // namespace ui
