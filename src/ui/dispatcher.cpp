/*
 * TaskQueue's Push appends a task under the mutex and wakes any waiter. RunPending takes the whole
 * queue under the lock and runs that batch unlocked.
 */
#include "ui/dispatcher.h"

#include <chrono>
#include <utility>

namespace ui {

void TaskQueue::Push(Dispatcher::Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_all();
}

std::size_t TaskQueue::RunPending() {
    std::deque<Dispatcher::Task> batch;
    {
        std::lock_guard lock(mutex_);
        // The queue is emptied before the tasks run, so a running task can Push without blocking
        // on the mutex.
        batch.swap(tasks_);
    }
    for (Dispatcher::Task& task : batch) task();
    return batch.size();
}

bool TaskQueue::Empty() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty();
}

bool TaskQueue::WaitForTask(unsigned milliseconds) {
    std::unique_lock lock(mutex_);
    return ready_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !tasks_.empty(); });
}

}  // namespace ui
