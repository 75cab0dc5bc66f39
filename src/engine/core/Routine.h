#pragma once
// Timed routines: sequences of steps that span frames.
//
// A routine is a C++20 coroutine returning eng::Routine. It runs its first
// step inside startRoutine, then each `co_await` suspends it:
//
//   Routine Car::startEngine() {
//       engineStarting = true;
//       co_await waitSeconds(1.0f);   // game seconds: a time scale of 0 freezes it
//       engineRunning = true;
//       co_await nextFrame();         // resume in the next frame's routine phase
//   }
//   ...
//   startRoutine("StartEngine", startEngine());
//
// Routines belong to the component that started them. They are stepped in the
// frame after the frame hooks (see docs/engine.md), die with the component,
// and stop when its object leaves the active hierarchy. An exception escaping
// a step is logged with the component and routine name and ends that routine
// only.
//
// Member coroutines capture `this`; never start a routine from a lambda with
// captures (the lambda object dies before the coroutine body runs).
#include <coroutine>
#include <exception>
#include <utility>

namespace eng {

class Routine {
public:
    struct promise_type {
        double resumeAt = 0;      // game time (s) at which the wait is over
        long resumeFrame = 0;     // earliest frame number to resume in
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { destroy(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }

private:
    void destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Awaitable: suspend for `seconds` of game time (scaled). A wait of 0 or less
// still yields until the next frame, as a routine step never repeats within one
// routine phase.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Awaitable: suspend until the next frame's routine phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

inline WaitSeconds waitSeconds(float seconds) { return WaitSeconds{seconds}; }
inline NextFrame nextFrame() { return NextFrame{}; }

}  // namespace eng
