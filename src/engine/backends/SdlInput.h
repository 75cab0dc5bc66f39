#pragma once
// SDL events into device state. Gamepads drive the car through the same
// names as the keyboard: left stick -> "Horizontal", right trigger minus left
// trigger -> "Vertical", A -> "space" (handbrake), right shoulder -> "left
// shift" (gear up), left shoulder -> "left ctrl" (gear down), Y -> "c"
// (camera), X -> "i" (engine), B -> "l" (lights), right stick click -> "f"
// (nitrous). While the window is in the background the gamepads read idle.
#include <SDL.h>

#include <map>
#include <set>
#include <string>

#include "engine/input/InputSource.h"

namespace eng {

class SdlInputSource : public InputSource {
public:
    explicit SdlInputSource(bool mouseAsTouch) : mouseAsTouch_(mouseAsTouch) {}
    ~SdlInputSource() override;
    const char* sourceName() const override { return "sdl"; }
    void poll(RawInput& state, const TimeState& time) override;

    // `drawableWidth` x `drawableHeight`: the GL drawable, px. Mouse events
    // come in window points, which a high-density screen (Retina, a scaled
    // Wayland desktop) draws with `pixelsPerPoint` drawable pixels each;
    // positions are turned into drawable pixels, where the UI is laid out.
    void handle(const SDL_Event& e, int drawableWidth, int drawableHeight, Vec2 pixelsPerPoint = {1, 1});
    void setWindowSize(int w, int h) { width_ = w; height_ = h; }
    void openControllers();

    // The engine's name of a key, "" for keys the game has no name for. The
    // name follows the key's place on the keyboard, not its label: it is the
    // US-layout key at that place, so WASD and the arrows' neighbours stay
    // under the same fingers on every layout (on AZERTY the key labelled "A"
    // reads "q"), and shift, caps lock or a dead key never rename a key.
    // Every name InputSystem::isKnownKey accepts except the mouse buttons
    // comes from some scancode, so no binding the input layer takes is dead here.
    static std::string keyName(SDL_Scancode code);
    // SDL's accelerometer reading (m/s^2, the push that holds the device up:
    // +9.8 on z lying flat face up) as the engine's acceleration (g, the pull
    // of gravity: (0, 0, -1) lying flat face up), same device axes.
    static Vec3 accelerationFromSensor(const float values[3]);

private:
    void addController(int deviceIndex);
    void removeController(SDL_JoystickID id);
    void pollControllers(RawInput& state);

    bool mouseAsTouch_;
    int width_ = 1280, height_ = 720;
    // A key or button that goes down and up again between two polls (a tap
    // shorter than a frame: at 15 frames a second a frame is 67 ms, about a
    // quick tap) is reported held at the next poll anyway, so the game sees
    // it pressed in one frame and released in the next instead of not at all.
    // Every press waits in a "since poll" set until a poll has reported it
    // held: keys, gamepad buttons (read as they are at the poll) and mouse
    // buttons alike.
    std::set<std::string> keyboardHeld_;
    std::set<SDL_Scancode> scancodesHeld_;  // several keys may share a name
    std::set<std::string> keysDownSincePoll_;
    std::set<std::string> padDownSincePoll_;
    std::array<bool, 3> mouseButtons_{};
    std::array<bool, 3> mouseDownSincePoll_{};
    Vec2 mousePos_;
    Vec2 mouseDelta_;
    float scroll_ = 0;
    struct Finger {
        Vec2 position;
        bool ended = false;
    };
    std::map<long long, Finger> fingers_;  // SDL finger id -> state, kept until reported ended
    std::map<long long, int> fingerIds_;   // SDL finger id -> our small id
    int nextFingerId_ = 1;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    bool focused_ = true;  // the window has the keyboard focus (SDL's focus events)
    SDL_Sensor* accel_ = nullptr;
};

class ForwardingInputSource : public InputSource {
public:
    explicit ForwardingInputSource(SdlInputSource& target) : target_(target) {}
    const char* sourceName() const override { return "sdl"; }
    void poll(RawInput& state, const TimeState& time) override { target_.poll(state, time); }

private:
    SdlInputSource& target_;
};

}  // namespace eng
