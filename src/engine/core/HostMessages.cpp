/*
 * Posts append under a lock; a drain takes the whole batch, oldest first, in one swap.
 */
#include "engine/core/HostMessages.h"

namespace eng {

void HostMessageQueue::post(std::string objectName, std::string operation, std::string text) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(objectName), std::move(operation), std::move(text)});
    queued_.store(true, std::memory_order_release);
}

std::vector<HostMessage> HostMessageQueue::drain() {
    std::vector<HostMessage> out;
    if (!queued_.load(std::memory_order_acquire)) return out;
    std::lock_guard lock(mutex_);
    out.swap(queue_);
    // Cleared before unlocking: a post slipping in between would leave its message queued with the
    // flag down.
    queued_.store(false, std::memory_order_relaxed);
    return out;
}

std::size_t HostMessageQueue::pending() const {
    std::lock_guard lock(mutex_);
    // May be outdated once the lock is released.
    return queue_.size();
}

}  // namespace eng
