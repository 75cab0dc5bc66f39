#pragma once
// Message calls from the host (any thread) into the game (main thread).
//
// The host queues (object name, operation, one text); the engine delivers the
// queue at the start of each frame to the components of the first active
// object with that name that registered the operation.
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
};

}  // namespace eng
