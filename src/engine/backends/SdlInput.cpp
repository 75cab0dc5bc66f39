#include "engine/backends/SdlInput.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace eng {

namespace {

constexpr float kStickDeadZone = 0.15f;    // of full travel; sticks rarely rest at exactly 0
constexpr float kTriggerDeadZone = 0.05f;
constexpr float kGravity = 9.80665f;       // m/s² per g

// -1..1. SDL's axes run from -32768 to 32767: a stick pushed fully left
// would read -1.00003 and steer the car past its full lock.
float axisValue(SDL_GameController* c, SDL_GameControllerAxis a) {
    return std::max(-1.0f, static_cast<float>(SDL_GameControllerGetAxis(c, a)) / 32767.0f);
}

// The gamepad buttons that stand for keys of the car.
struct PadButton {
    SDL_GameControllerButton button;
    const char* key;
};
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, "space"},          {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "left shift"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "left ctrl"}, {SDL_CONTROLLER_BUTTON_Y, "c"},
    {SDL_CONTROLLER_BUTTON_X, "i"},              {SDL_CONTROLLER_BUTTON_B, "l"},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "f"},
};

const char* padKey(Uint8 button) {
    for (const PadButton& m : kPadButtons)
        if (m.button == button) return m.key;
    return nullptr;
}

}  // namespace

std::string SdlInputSource::keyName(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return std::string(1, static_cast<char>('a' + (code - SDL_SCANCODE_A)));
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return std::string(1, static_cast<char>('1' + (code - SDL_SCANCODE_1)));
    if (code == SDL_SCANCODE_0) return "0";
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return "f" + std::to_string(1 + (code - SDL_SCANCODE_F1));
    if (code >= SDL_SCANCODE_F13 && code <= SDL_SCANCODE_F15) return "f" + std::to_string(13 + (code - SDL_SCANCODE_F13));
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return std::string("[") + static_cast<char>('1' + (code - SDL_SCANCODE_KP_1)) + "]";
    switch (code) {
        case SDL_SCANCODE_KP_0: return "[0]";
        case SDL_SCANCODE_UP: return "up";
        case SDL_SCANCODE_DOWN: return "down";
        case SDL_SCANCODE_LEFT: return "left";
        case SDL_SCANCODE_RIGHT: return "right";
        case SDL_SCANCODE_SPACE: return "space";
        case SDL_SCANCODE_RETURN: return "return";
        case SDL_SCANCODE_KP_ENTER: return "enter";
        case SDL_SCANCODE_ESCAPE: return "escape";
        case SDL_SCANCODE_TAB: return "tab";
        case SDL_SCANCODE_BACKSPACE: return "backspace";
        case SDL_SCANCODE_DELETE: return "delete";
        case SDL_SCANCODE_INSERT: return "insert";
        case SDL_SCANCODE_HOME: return "home";
        case SDL_SCANCODE_END: return "end";
        case SDL_SCANCODE_PAGEUP: return "page up";
        case SDL_SCANCODE_PAGEDOWN: return "page down";
        case SDL_SCANCODE_LSHIFT: return "left shift";
        case SDL_SCANCODE_RSHIFT: return "right shift";
        case SDL_SCANCODE_LCTRL: return "left ctrl";
        case SDL_SCANCODE_RCTRL: return "right ctrl";
        case SDL_SCANCODE_LALT: return "left alt";
        case SDL_SCANCODE_RALT: return "right alt";
        case SDL_SCANCODE_LGUI: return "left cmd";  // the Windows or Command key
        case SDL_SCANCODE_RGUI: return "right cmd";
        case SDL_SCANCODE_CAPSLOCK: return "caps lock";
        case SDL_SCANCODE_NUMLOCKCLEAR: return "numlock";
        case SDL_SCANCODE_SCROLLLOCK: return "scroll lock";
        case SDL_SCANCODE_PRINTSCREEN: return "print screen";
        case SDL_SCANCODE_APPLICATION:  // the context-menu key of PC keyboards
        case SDL_SCANCODE_MENU: return "menu";
        case SDL_SCANCODE_KP_PLUS: return "[+]";
        case SDL_SCANCODE_KP_MINUS: return "[-]";
        case SDL_SCANCODE_KP_MULTIPLY: return "[*]";
        case SDL_SCANCODE_KP_DIVIDE: return "[/]";
        case SDL_SCANCODE_KP_PERIOD: return "[.]";
        case SDL_SCANCODE_KP_EQUALS: return "[=]";
        case SDL_SCANCODE_MINUS: return "-";
        case SDL_SCANCODE_EQUALS: return "=";
        case SDL_SCANCODE_LEFTBRACKET: return "[";
        case SDL_SCANCODE_RIGHTBRACKET: return "]";
        case SDL_SCANCODE_SEMICOLON: return ";";
        case SDL_SCANCODE_APOSTROPHE: return "'";
        case SDL_SCANCODE_COMMA: return ",";
        case SDL_SCANCODE_PERIOD: return ".";
        case SDL_SCANCODE_SLASH: return "/";
        case SDL_SCANCODE_BACKSLASH: return "\\";
        case SDL_SCANCODE_GRAVE: return "`";
        case SDL_SCANCODE_PAUSE: return "pause";
        default: return {};
    }
}

SdlInputSource::~SdlInputSource() {
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
    if (accel_) SDL_SensorClose(accel_);
}

void SdlInputSource::openControllers() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) addController(i);
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            accel_ = SDL_SensorOpen(i);
            break;
        }
}

void SdlInputSource::addController(int deviceIndex) {
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    if (controllers_.count(id)) {
        SDL_GameControllerClose(c);
        return;
    }
    controllers_[id] = c;
    const char* name = SDL_GameControllerName(c);
    log::info(std::string("gamepad connected: ") + (name ? name : "unnamed"));
}

void SdlInputSource::removeController(SDL_JoystickID id) {
    auto it = controllers_.find(id);
    if (it == controllers_.end()) return;
    SDL_GameControllerClose(it->second);
    controllers_.erase(it);
    log::info("gamepad disconnected");
}

void SdlInputSource::handle(const SDL_Event& e, int w, int h, Vec2 pixelsPerPoint) {
    width_ = w;
    height_ = h;
    auto toScreen = [&](int x, int y) {  // SDL: points, origin top-left; ours: pixels, bottom-left
        return Vec2{static_cast<float>(x) * pixelsPerPoint.x,
                    static_cast<float>(h - 1) - static_cast<float>(y) * pixelsPerPoint.y};
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Scancode code = e.key.keysym.scancode;
            const std::string name = keyName(code);
            if (name.empty()) break;
            if (e.type == SDL_KEYDOWN) {
                scancodesHeld_.insert(code);
                keyboardHeld_.insert(name);
                keysDownSincePoll_.insert(name);
            } else {
                scancodesHeld_.erase(code);
                // Both context-menu keys read "menu": letting go of one while
                // the other is down leaves the name held.
                if (std::any_of(scancodesHeld_.begin(), scancodesHeld_.end(),
                                [&](SDL_Scancode other) { return keyName(other) == name; }))
                    break;
                keyboardHeld_.erase(name);
            }
            break;
        }
        case SDL_MOUSEMOTION: {
            const Vec2 p = toScreen(e.motion.x, e.motion.y);
            // SDL's relative motion is in points too: scaled like the
            // position, so the delta is the change of mousePosition.
            mouseDelta_ += Vec2{static_cast<float>(e.motion.xrel) * pixelsPerPoint.x,
                                static_cast<float>(-e.motion.yrel) * pixelsPerPoint.y};
            mousePos_ = p;
            if (mouseAsTouch_ && mouseButtons_[0]) fingers_[-1].position = p;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) break;  // real touches arrive as finger events
            // The side buttons (back, forward) are none of the game's three.
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT &&
                e.button.button != SDL_BUTTON_MIDDLE)
                break;
            const int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (down) mouseDownSincePoll_[b] = true;
            mouseButtons_[b] = down;
            mousePos_ = toScreen(e.button.x, e.button.y);
            if (mouseAsTouch_ && b == 0) {
                if (down) {
                    fingers_[-1] = Finger{mousePos_, false};
                } else if (fingers_.count(-1)) {
                    fingers_[-1].ended = true;
                }
            }
            break;
        }
        case SDL_MOUSEWHEEL:
            scroll_ += static_cast<float>(e.wheel.y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const Vec2 p{e.tfinger.x * static_cast<float>(w), (1.0f - e.tfinger.y) * static_cast<float>(h)};
            Finger& f = fingers_[static_cast<long long>(e.tfinger.fingerId)];
            f.position = p;
            if (e.type == SDL_FINGERUP) f.ended = true;
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focused_ = false;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused_ = true;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (const char* k = padKey(e.cbutton.button); k && focused_) padDownSincePoll_.insert(k);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            addController(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            removeController(e.cdevice.which);
            break;
        default:
            break;
    }
}

void SdlInputSource::pollControllers(RawInput& state) {
    float steer = 0, throttle = 0;
    bool any = false;
    // SDL ignores a gamepad's presses while the window is in the background
    // but keeps what was held when it went there: alt-tab with the trigger
    // down left the car driving on, at full throttle, lock and handbrake,
    // unseen, while the keyboard's keys were let go. Unfocused, the pads
    // read idle; with the focus back, they read as they are.
    for (auto& [id, c] : controllers_) {
        if (!focused_) break;
        const float x = axisValue(c, SDL_CONTROLLER_AXIS_LEFTX);
        const float rt = axisValue(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        const float lt = axisValue(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        if (std::fabs(x) > kStickDeadZone) {
            steer = (x - std::copysign(kStickDeadZone, x)) / (1 - kStickDeadZone);
            any = true;
        }
        if (rt > kTriggerDeadZone || lt > kTriggerDeadZone) {
            throttle = std::clamp(rt, 0.0f, 1.0f) - std::clamp(lt, 0.0f, 1.0f);
            any = true;
        }
        for (const PadButton& m : kPadButtons)
            if (SDL_GameControllerGetButton(c, m.button)) state.keysHeld.insert(m.key);
    }
    state.keysHeld.insert(padDownSincePoll_.begin(), padDownSincePoll_.end());
    padDownSincePoll_.clear();
    // A gamepad in use overrides the keyboard axes; idle, it leaves them alone.
    if (any) {
        state.axisOverrides["Horizontal"] = steer;
        state.axisOverrides["Vertical"] = throttle;
    } else {
        state.axisOverrides.erase("Horizontal");
        state.axisOverrides.erase("Vertical");
    }
}

void SdlInputSource::poll(RawInput& state, const TimeState&) {
    state.keysHeld.clear();
    state.keysHeld.insert(keyboardHeld_.begin(), keyboardHeld_.end());
    state.keysHeld.insert(keysDownSincePoll_.begin(), keysDownSincePoll_.end());
    keysDownSincePoll_.clear();
    pollControllers(state);
    for (std::size_t b = 0; b < mouseButtons_.size(); ++b) state.mouseButtons[b] = mouseButtons_[b] || mouseDownSincePoll_[b];
    mouseDownSincePoll_ = {};
    state.mousePosition = mousePos_;
    state.mouseDelta = mouseDelta_;
    state.scrollDelta = scroll_;
    mouseDelta_ = {};
    scroll_ = 0;
    state.screenWidth = width_;
    state.screenHeight = height_;
    state.touches.clear();
    for (auto it = fingers_.begin(); it != fingers_.end();) {
        auto idIt = fingerIds_.find(it->first);
        if (idIt == fingerIds_.end()) idIt = fingerIds_.emplace(it->first, nextFingerId_++).first;
        RawTouch t;
        t.fingerId = idIt->second;
        t.position = it->second.position;
        t.ended = it->second.ended;
        state.touches.push_back(t);
        if (it->second.ended) {
            fingerIds_.erase(idIt);
            it = fingers_.erase(it);
        } else {
            ++it;
        }
    }
    if (accel_) {
        float a[3] = {0, 0, 0};
        if (SDL_SensorGetData(accel_, a, 3) == 0) state.acceleration = accelerationFromSensor(a);
    }
}

// SDL reports what the device feels, the support pushing it away from the
// ground; the engine's reading is gravity's pull. Passed through unturned, a
// phone lying face up read (0, 0, +1) and, under tilt steering, leaning the
// phone to the right steered the car to the left.
Vec3 SdlInputSource::accelerationFromSensor(const float values[3]) {
    return Vec3{values[0], values[1], values[2]} / -kGravity;
}

}  // namespace eng
