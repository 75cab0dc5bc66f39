#pragma once
// A list of listeners for one widget notification (a click, a value change).
//
// Each listener runs guarded: an exception escaping one is logged as an error
// and the remaining listeners still run, as for any engine hook.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace eng {

namespace detail {
void logListenerError(const char* what);
}

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for removeListener.
    int addListener(Listener listener) {
        slots_.push_back({nextId_, std::move(listener)});
        return nextId_++;
    }
    void removeListener(int id) {
        for (auto it = slots_.begin(); it != slots_.end(); ++it)
            if (it->id == id) { slots_.erase(it); return; }
    }
    void removeAllListeners() { slots_.clear(); }
    int listenerCount() const { return static_cast<int>(slots_.size()); }

    // Runs the listeners registered when the call began, in order.
    void invoke(Args... args) const {
        const std::vector<Slot> snapshot = slots_;
        for (const Slot& s : snapshot) {
            try {
                s.call(args...);
            } catch (const std::exception& e) {
                detail::logListenerError(e.what());
            } catch (...) {
                detail::logListenerError("unknown exception");
            }
        }
    }

private:
    struct Slot {
        int id;
        Listener call;
    };
    std::vector<Slot> slots_;
    int nextId_ = 1;
};

}  // namespace eng
