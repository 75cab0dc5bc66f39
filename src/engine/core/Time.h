#pragma once
// Game time of the running engine.
//
// Inside a physics-step hook deltaTime() is the physics step length and time()
// the physics clock, so code that integrates reads one value wherever it runs.
// Elsewhere deltaTime() is the frame's game time: real frame time, capped at
// maximumDeltaTime, times the time scale.

namespace eng {

struct TimeState {
    float deltaTime = 0;              // s, >= 0: game time of this frame (fixed step inside physics steps)
    float frameDeltaTime = 0;         // s, >= 0: game time of this frame, also inside physics steps
    float unscaledDeltaTime = 0;      // s, >= 0: real time of this frame
    float fixedDeltaTime = 0.02f;     // s, > 0: physics step length
    float timeScale = 1;              // >= 0: game seconds per real second
    float maximumDeltaTime = 1.0f / 3.0f;  // s: real frame time counted at most (a stall does not fast-forward the game)
    int maxPhysicsStepsPerFrame = 8;  // more are dropped, so a slow frame cannot snowball
    double time = 0;                  // s: game time since start (frame clock)
    double fixedTime = 0;             // s: game time of the last physics step
    double unscaledTime = 0;          // s: real time since start
    long frameCount = 0;              // frames completed
    bool inPhysicsStep = false;
    double accumulator = 0;           // s: game time not yet consumed by physics steps
};

namespace Time {
namespace detail {
// The clock of the current engine (Engine::current()), nullptr while none
// runs. Kept by the engine itself, next to its own current pointer, so the
// step lengths that game code reads many times a frame are one load each, in
// line, instead of a call through Engine::current().
inline TimeState* current = nullptr;
// Throws what Engine::current() throws when no engine runs.
[[noreturn]] void noEngine();
inline const TimeState& state() {
    if (!current) [[unlikely]] noEngine();
    return *current;
}
}  // namespace detail

inline float deltaTime() { return detail::state().deltaTime; }
float unscaledDeltaTime();
inline float fixedDeltaTime() { return detail::state().fixedDeltaTime; }
void setFixedDeltaTime(float seconds);  // clamped to a sane 0.001..0.1 s; NaN is logged and ignored
float timeScale();
void setTimeScale(float scale);         // negative or NaN becomes 0; +infinity is logged and ignored
double time();                          // physics clock inside physics steps
double realtimeSinceStartup();
long frameCount();
}  // namespace Time

}  // namespace eng
