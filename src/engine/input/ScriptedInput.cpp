#include "engine/input/ScriptedInput.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Mathf.h"

namespace eng {

namespace {

// Same names and the same bits (-0 and +0 are different axis values here).
bool sameOverrides(const std::map<std::string, float, std::less<>>& a,
                   const std::map<std::string, float, std::less<>>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.first == y.first && sameBits(x.second, y.second);
           });
}

// to = from, field by field. A script holds the same keys and axes for many
// frames: a set or map that already matches keeps its nodes instead of
// being rebuilt, and one that the script has not changed since it was last
// reported into `to` (keysSame, axesSame) is not even compared.
// The binding names every field of RawInput in order, so a field added
// there stops the build here until it is copied too (a check of the
// struct's size would hold only for one pointer width and one standard
// library).
void report(RawInput& to, const RawInput& from, bool keysSame, bool axesSame) {
    const auto& [keysHeld, axisOverrides, mouseButtons, mousePosition, mouseDelta, scrollDelta, touches, acceleration,
                 screenWidth, screenHeight] = from;
    if (!keysSame && to.keysHeld != keysHeld) to.keysHeld = keysHeld;
    if (!axesSame && !sameOverrides(to.axisOverrides, axisOverrides)) to.axisOverrides = axisOverrides;
    to.mouseButtons = mouseButtons;
    to.mousePosition = mousePosition;
    to.mouseDelta = mouseDelta;
    to.scrollDelta = scrollDelta;
    if (!to.touches.empty() || !touches.empty()) to.touches = touches;
    to.acceleration = acceleration;
    to.screenWidth = screenWidth;
    to.screenHeight = screenHeight;
}

}  // namespace

ScriptedInput& ScriptedInput::install(Engine& engine) {
    return InputSystem::of(engine).emplaceSource<ScriptedInput>();
}

void ScriptedInput::poll(RawInput& state, const TimeState& time) {
    // Steps may schedule further steps that are already due; run until none is.
    for (bool ran = true; ran;) {
        ran = false;
        for (std::size_t i = 0; i < frameSteps_.size(); ++i) {
            if (frameSteps_[i].frame > time.frameCount) continue;
            Step step = std::move(frameSteps_[i].step);
            frameSteps_.erase(frameSteps_.begin() + static_cast<std::ptrdiff_t>(i));
            step(*this);
            ran = true;
            break;
        }
        if (ran) continue;
        for (std::size_t i = 0; i < timeSteps_.size(); ++i) {
            // A hair of tolerance: 50 frames of 0.02 s add up to 0.99999994 s in float.
            if (timeSteps_[i].time > time.time + 1e-6) continue;
            Step step = std::move(timeSteps_[i].step);
            timeSteps_.erase(timeSteps_.begin() + static_cast<std::ptrdiff_t>(i));
            step(*this);
            ran = true;
            break;
        }
    }
    const bool sameTarget = &state == reportedTo_;
    report(state, state_, sameTarget && !keysEdited_, sameTarget && !axesEdited_);
    reportedTo_ = &state;
    keysEdited_ = axesEdited_ = false;
    // What this poll reported once is gone from the next one.
    state_.mouseDelta = {};
    state_.scrollDelta = 0;
    std::erase_if(state_.touches, [](const RawTouch& t) { return t.ended || t.canceled; });
}

void ScriptedInput::pressKey(std::string_view name) {
    if (!InputSystem::isKnownKey(name))
        throw std::invalid_argument("ScriptedInput::pressKey: unknown key '" + std::string(name) +
                                    "'; use lower-case names such as \"a\", \"space\", \"left shift\"");
    if (state_.keysHeld.insert(InputSystem::canonicalKeyName(name)).second) keysEdited_ = true;
}

void ScriptedInput::releaseKey(std::string_view name) {
    if (state_.keysHeld.empty()) return;  // a driver releasing every frame needs no lower-case copy then
    auto it = state_.keysHeld.find(InputSystem::canonicalKeyName(name));
    if (it == state_.keysHeld.end()) return;
    state_.keysHeld.erase(it);
    keysEdited_ = true;
}

void ScriptedInput::releaseAllKeys() {
    if (state_.keysHeld.empty()) return;
    state_.keysHeld.clear();
    keysEdited_ = true;
}

void ScriptedInput::setAxis(std::string_view name, float value) {
    auto it = state_.axisOverrides.find(name);
    if (it == state_.axisOverrides.end()) {
        state_.axisOverrides.emplace(std::string(name), value);
    } else {
        if (sameBits(it->second, value)) return;
        it->second = value;
    }
    axesEdited_ = true;
}

void ScriptedInput::clearAxis(std::string_view name) {
    auto it = state_.axisOverrides.find(name);
    if (it == state_.axisOverrides.end()) return;
    state_.axisOverrides.erase(it);
    axesEdited_ = true;
}

RawTouch* ScriptedInput::findTouch(int fingerId) {
    for (RawTouch& t : state_.touches)
        if (t.fingerId == fingerId && !t.ended && !t.canceled) return &t;
    return nullptr;
}

void ScriptedInput::addTouch(int fingerId, Vec2 position) {
    if (findTouch(fingerId))
        throw std::invalid_argument("ScriptedInput::addTouch: finger " + std::to_string(fingerId) +
                                    " is already down; move or end it first");
    state_.touches.push_back(RawTouch{fingerId, position});
}

namespace {
[[noreturn]] void noFinger(const char* call, int id) {
    throw std::invalid_argument(std::string("ScriptedInput::") + call + ": finger " + std::to_string(id) +
                                " is not down; addTouch it first");
}
}  // namespace

void ScriptedInput::moveTouch(int fingerId, Vec2 position) {
    RawTouch* t = findTouch(fingerId);
    if (!t) noFinger("moveTouch", fingerId);
    t->position = position;
}

void ScriptedInput::moveTouchBy(int fingerId, Vec2 delta) {
    RawTouch* t = findTouch(fingerId);
    if (!t) noFinger("moveTouchBy", fingerId);
    t->position += delta;
}

void ScriptedInput::endTouch(int fingerId) {
    RawTouch* t = findTouch(fingerId);
    if (!t) noFinger("endTouch", fingerId);
    t->ended = true;
}

void ScriptedInput::cancelTouch(int fingerId) {
    RawTouch* t = findTouch(fingerId);
    if (!t) noFinger("cancelTouch", fingerId);
    t->canceled = true;
}

void ScriptedInput::setAcceleration(Vec3 g) { state_.acceleration = g; }

void ScriptedInput::setScreenSize(int widthPx, int heightPx) {
    if (widthPx <= 0 || heightPx <= 0)
        throw std::invalid_argument("ScriptedInput::setScreenSize: width and height must be positive pixels");
    state_.screenWidth = widthPx;
    state_.screenHeight = heightPx;
}

void ScriptedInput::setMousePosition(Vec2 px) { state_.mousePosition = px; }

void ScriptedInput::moveMouse(Vec2 deltaPx) {
    state_.mousePosition += deltaPx;
    state_.mouseDelta += deltaPx;
}

void ScriptedInput::scrollWheel(float notches) { state_.scrollDelta += notches; }

void ScriptedInput::pressMouseButton(int button) {
    if (button < 0 || button > 2)
        throw std::invalid_argument("ScriptedInput::pressMouseButton: button must be 0 (left), 1 (right) or 2 (middle)");
    state_.mouseButtons[static_cast<size_t>(button)] = true;
}

void ScriptedInput::releaseMouseButton(int button) {
    if (button >= 0 && button < 3) state_.mouseButtons[static_cast<size_t>(button)] = false;
}

void ScriptedInput::atFrame(long frame, Step step) {
    // Stable by frame so equal frames keep the order they were given in.
    auto at = std::upper_bound(frameSteps_.begin(), frameSteps_.end(), frame,
                               [](long f, const FrameStep& s) { return f < s.frame; });
    frameSteps_.insert(at, FrameStep{frame, std::move(step)});
}

void ScriptedInput::atTime(double gameSeconds, Step step) {
    auto at = std::upper_bound(timeSteps_.begin(), timeSteps_.end(), gameSeconds,
                               [](double t, const TimeStep& s) { return t < s.time; });
    timeSteps_.insert(at, TimeStep{gameSeconds, std::move(step)});
}

void ScriptedInput::holdKey(std::string_view name, long fromFrame, long toFrame) {
    if (!InputSystem::isKnownKey(name))
        throw std::invalid_argument("ScriptedInput::holdKey: unknown key '" + std::string(name) + "'");
    std::string key(name);
    atFrame(fromFrame, [key](ScriptedInput& s) { s.pressKey(key); });
    atFrame(toFrame, [key](ScriptedInput& s) { s.releaseKey(key); });
}

}  // namespace eng
