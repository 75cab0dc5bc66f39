#pragma once
// Message calls from the host (any thread) into the game (main thread).
//
// The host queues (object name, operation, one text); the engine delivers the
// queue at the start of each frame to the components of the first active
// object with that name that registered the operation.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace eng {

struct HostMessage {
    std::string objectName;
    std::string operation;
    std::string text;
};

class HostMessageQueue {
public:
    void post(std::string objectName, std::string operation, std::string text);
    std::vector<HostMessage> drain();
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<HostMessage> queue_;
    // queue_ is not empty. Written under the lock, read without it by drain
    // (every frame, nearly always with nothing queued), so an empty frame
    // takes no lock; a message posted while drain looks is seen next frame,
    // as it would be had it come a moment later.
    std::atomic<bool> queued_{false};
};

}  // namespace eng
