#include "engine/core/HostMessages.h"

namespace eng {

void HostMessageQueue::post(std::string objectName, std::string operation, std::string text) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(objectName), std::move(operation), std::move(text)});
}

std::vector<HostMessage> HostMessageQueue::drain() {
    std::lock_guard lock(mutex_);
    std::vector<HostMessage> out;
    out.swap(queue_);
    return out;
}

std::size_t HostMessageQueue::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace eng
