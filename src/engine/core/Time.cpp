#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace eng::Time {

void detail::noEngine() {
    Engine::current();  // throws: no engine is running
    throw std::logic_error("Time::detail::current is set without a current Engine");
}

float unscaledDeltaTime() { return Engine::current().time().unscaledDeltaTime; }
// std::clamp hands a NaN back unchanged, and a NaN step length would stop
// every physics step for good (the accumulator never reaches it again).
void setFixedDeltaTime(float seconds) {
    TimeState& t = Engine::current().time();
    if (std::isnan(seconds)) {
        log::error("physics step length NaN ignored, kept " + std::to_string(t.fixedDeltaTime) +
                   " s; fix: pass a length in seconds (0.001..0.1)");
        return;
    }
    t.fixedDeltaTime = std::clamp(seconds, 0.001f, 0.1f);
}
float timeScale() { return Engine::current().time().timeScale; }
// An infinite scale would make one frame's game time infinite, and the game
// clock could never come back from that.
void setTimeScale(float scale) {
    TimeState& t = Engine::current().time();
    if (std::isinf(scale) && scale > 0) {
        log::error("infinite time scale ignored, kept " + std::to_string(t.timeScale) +
                   "; fix: pass a finite number of game seconds per real second");
        return;
    }
    t.timeScale = scale > 0 ? scale : 0.0f;
}
double time() {
    const TimeState& t = Engine::current().time();
    return t.inPhysicsStep ? t.fixedTime : t.time;
}
double realtimeSinceStartup() { return Engine::current().time().unscaledTime; }
long frameCount() { return Engine::current().time().frameCount; }

}  // namespace eng::Time
