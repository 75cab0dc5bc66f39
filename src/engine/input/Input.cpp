/*
 * Forwards each static query to the current engine's InputSystem, looked up anew on every call, so
 * no input state is held here. With no engine running, queries give idle values, except getTouch,
 * which throws for every index.
 */
#include "engine/input/Input.h"

#include <stdexcept>
#include <string>

#include "engine/input/InputSystem.h"

namespace eng {

namespace {
// Without a running engine nothing is pressed (tools, static set-up code).
InputSystem* current() { return Engine::hasCurrent() ? &InputSystem::of(Engine::current()) : nullptr; }
// The RawInput defaults: gravity reads (0, 0, -1) and the screen 1920 x 1080, not zero.
const RawInput kIdle{};
}  // namespace

// Only the InputSystem checks names: without an engine a misspelled axis or key reads as 0 or
// false instead of throwing.
float Input::getAxis(std::string_view name) { auto* s = current(); return s ? s->axis(name) : 0.0f; }
float Input::getAxisRaw(std::string_view name) { auto* s = current(); return s ? s->axisRaw(name) : 0.0f; }
bool Input::getKey(std::string_view k) { auto* s = current(); return s && s->key(k); }
bool Input::getKeyDown(std::string_view k) { auto* s = current(); return s && s->keyDown(k); }
bool Input::getKeyUp(std::string_view k) { auto* s = current(); return s && s->keyUp(k); }

// Includes fingers lifted this frame, which stay listed once as Ended or Canceled.
int Input::touchCount() {
    auto* s = current();
    return s ? static_cast<int>(s->touches().size()) : 0;
}

Touch Input::getTouch(int i) {
    auto* s = current();
    // The null test must come first, as the size is read through s. With 2 touches, index 2
    // throws.
    if (!s || i < 0 || i >= static_cast<int>(s->touches().size()))
        throw std::out_of_range("Input::getTouch(" + std::to_string(i) + "): only " +
                                std::to_string(s ? s->touches().size() : 0) +
                                " touches this frame; check Input::touchCount() first");
    return s->touches()[static_cast<size_t>(i)];
}

Vec3 Input::acceleration() { auto* s = current(); return s ? s->acceleration() : kIdle.acceleration; }
bool Input::getMouseButton(int b) { auto* s = current(); return s && s->mouseButton(b); }
bool Input::getMouseButtonDown(int b) { auto* s = current(); return s && s->mouseButtonDown(b); }
bool Input::getMouseButtonUp(int b) { auto* s = current(); return s && s->mouseButtonUp(b); }
Vec2 Input::mousePosition() { auto* s = current(); return s ? s->mousePosition() : Vec2{}; }
int Input::screenWidth() { auto* s = current(); return s ? s->screenWidth() : kIdle.screenWidth; }
int Input::screenHeight() { auto* s = current(); return s ? s->screenHeight() : kIdle.screenHeight; }

}  // namespace eng
