#include "engine/core/Time.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Engine.h"

namespace eng::Time {

void detail::noEngine() {
    Engine::current();  // throws: no engine is running
    throw std::logic_error("Time::detail::current is set without a current Engine");
}

float unscaledDeltaTime() { return Engine::current().time().unscaledDeltaTime; }
void setFixedDeltaTime(float seconds) {
    Engine::current().time().fixedDeltaTime = std::clamp(seconds, 0.001f, 0.1f);
}
float timeScale() { return Engine::current().time().timeScale; }
void setTimeScale(float scale) { Engine::current().time().timeScale = scale > 0 ? scale : 0.0f; }
double time() {
    const TimeState& t = Engine::current().time();
    return t.inPhysicsStep ? t.fixedTime : t.time;
}
double realtimeSinceStartup() { return Engine::current().time().unscaledTime; }
long frameCount() { return Engine::current().time().frameCount; }

}  // namespace eng::Time
