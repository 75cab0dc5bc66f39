// SDL events into the engine's input state: named keys and the smoothed
// keyboard axes, the mouse as pointer, scroll axis and (for --touch) a
// finger, and a hot-plugged gamepad (an SDL virtual controller) driving the
// car through the keyboard's names. Needs no display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/backends/SdlInput.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"

using namespace eng;

namespace {

constexpr int kW = 1280, kH = 720;

class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }

    SdlInputSource& install(Engine& e, bool mouseAsTouch) {
        auto& s = InputSystem::of(e).emplaceSource<SdlInputSource>(mouseAsTouch);
        s.setWindowSize(kW, kH);
        return s;
    }
    static void key(SdlInputSource& s, SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        s.handle(e, kW, kH);
    }
    static void mouseButton(SdlInputSource& s, int x, int y, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        s.handle(e, kW, kH);
    }
    static void mouseMove(SdlInputSource& s, int x, int y, int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        s.handle(e, kW, kH);
    }
    // What SDL queued (device added or removed) goes through the source.
    static void pump(SdlInputSource& s) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) s.handle(e, kW, kH);
    }
    // A virtual game controller with every axis and button, plugged in until
    // unplug() or the end of the test (also one cut short by a failure).
    class VirtualPad {
    public:
        VirtualPad()
            : device_(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0)),
              pad_(device_ >= 0 ? SDL_JoystickOpen(device_) : nullptr) {}
        VirtualPad(const VirtualPad&) = delete;
        VirtualPad& operator=(const VirtualPad&) = delete;
        ~VirtualPad() { unplug(); }
        operator SDL_Joystick*() const { return pad_; }
        void unplug() {
            if (pad_) SDL_JoystickClose(pad_);
            if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
            pad_ = nullptr;
            device_ = -1;
        }

    private:
        int device_;
        SDL_Joystick* pad_;
    };
};

TEST_F(SdlInput, KeysAndKeyboardAxesFollowTheKeyboard) {
    Engine e;
    SdlInputSource& s = install(e, false);
    InputSystem& in = InputSystem::of(e);
    key(s, SDL_SCANCODE_D, true);
    key(s, SDL_SCANCODE_SPACE, true);
    e.runFrame(0.1f);
    EXPECT_NEAR(in.axis("Horizontal"), 0.3f, 1e-4f) << "rises at 3 a second";
    EXPECT_TRUE(in.key("space"));
    EXPECT_TRUE(in.keyDown("space"));
    key(s, SDL_SCANCODE_SPACE, false);
    key(s, SDL_SCANCODE_LSHIFT, true);
    e.runFrame(0.1f);
    EXPECT_TRUE(in.keyUp("space"));
    EXPECT_TRUE(in.keyDown("left shift"));
    EXPECT_EQ(SdlInputSource::keyName(SDL_SCANCODE_F11), "f11");
    EXPECT_EQ(SdlInputSource::keyName(SDL_SCANCODE_UP), "up");
}

// Both ways round: a key the input layer accepts by name but the keyboard
// never reports would make a binding to it silently dead (the keypad's
// operators, the Windows keys, f13..f15 and the lock keys used to be), and a
// key reported under a name the layer does not know could never be asked for.
TEST_F(SdlInput, EveryKnownKeyNameComesFromSomeKeyAndEveryKeysNameIsKnown) {
    std::set<std::string> reported;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        const std::string name = SdlInputSource::keyName(static_cast<SDL_Scancode>(code));
        if (name.empty()) continue;
        reported.insert(name);
        EXPECT_TRUE(InputSystem::isKnownKey(name)) << "scancode " << code << " reads '" << name << "'";
    }
    for (const std::string& name : InputSystem::knownKeyNames()) {
        if (name.rfind("mouse ", 0) == 0) continue;  // the buttons come as mouse events
        EXPECT_TRUE(reported.count(name)) << "no key reads '" << name << "'";
    }

    // A press reads under the key's own name whatever modifiers are on, and
    // the keyboard's auto-repeat while it is held is no new press.
    Engine e;
    SdlInputSource& s = install(e, false);
    InputSystem& in = InputSystem::of(e);
    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.keysym.scancode = SDL_SCANCODE_KP_PLUS;
    press.key.keysym.mod = KMOD_CAPS | KMOD_LSHIFT | KMOD_NUM;
    s.handle(press, kW, kH);
    e.runFrame(0.02f);
    EXPECT_TRUE(in.keyDown("[+]"));
    press.key.repeat = 1;
    s.handle(press, kW, kH);
    e.runFrame(0.02f);
    EXPECT_TRUE(in.key("[+]"));
    EXPECT_FALSE(in.keyDown("[+]")) << "a repeat is not a press";
}

// At a low frame rate a quick tap comes and goes between two frames: both
// events are pumped before the next poll. The tap must still be one frame
// pressed and the next released, as a longer press is; it used to leave no
// trace, so a gear change, the engine key or a click on a button was lost.
// Keys that read the same name (the PC's context-menu key and the menu key
// of other keyboards are both "menu") hold it while either is down: letting
// go of one used to release the name under the other.
TEST_F(SdlInput, KeysSharingANameHoldItUntilTheLastIsUp) {
    std::map<std::string, std::vector<SDL_Scancode>> byName;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code)
        if (std::string name = SdlInputSource::keyName(static_cast<SDL_Scancode>(code)); !name.empty())
            byName[name].push_back(static_cast<SDL_Scancode>(code));
    int shared = 0;
    for (const auto& [name, codes] : byName) {
        if (codes.size() < 2) continue;
        ++shared;
        for (const bool firstUpFirst : {true, false}) {
            SCOPED_TRACE(name + (firstUpFirst ? ", first key up first" : ", last key up first"));
            Engine e;
            SdlInputSource& s = install(e, false);
            InputSystem& in = InputSystem::of(e);
            for (SDL_Scancode code : codes) {
                key(s, code, true);
                e.runFrame(0.02f);
            }
            std::vector<SDL_Scancode> order = codes;
            if (!firstUpFirst) std::reverse(order.begin(), order.end());
            for (std::size_t i = 0; i + 1 < order.size(); ++i) {
                key(s, order[i], false);
                e.runFrame(0.02f);
                EXPECT_TRUE(in.key(name)) << "another key of the name is still down";
                EXPECT_FALSE(in.keyUp(name));
            }
            key(s, order.back(), false);
            e.runFrame(0.02f);
            EXPECT_TRUE(in.keyUp(name));
            EXPECT_FALSE(in.key(name));
        }
    }
    EXPECT_GT(shared, 0) << "no two keys share a name: nothing was checked";
}

TEST_F(SdlInput, AKeyOrClickTappedBetweenTwoFramesIsPressedForOneFrame) {
    struct Case {
        const char* name;
        std::function<void(SdlInputSource&, bool)> press;
        std::function<bool(InputSystem&)> held, down, up;
    };
    const Case cases[] = {
        {"key", [](SdlInputSource& s, bool d) { key(s, SDL_SCANCODE_LSHIFT, d); },
         [](InputSystem& in) { return in.key("left shift"); },
         [](InputSystem& in) { return in.keyDown("left shift"); },
         [](InputSystem& in) { return in.keyUp("left shift"); }},
        {"mouse button", [](SdlInputSource& s, bool d) { mouseButton(s, 10, 10, d); },
         [](InputSystem& in) { return in.mouseButton(0); },
         [](InputSystem& in) { return in.mouseButtonDown(0); },
         [](InputSystem& in) { return in.mouseButtonUp(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        SdlInputSource& s = install(e, false);
        InputSystem& in = InputSystem::of(e);
        e.runFrame(1.0f / 15);
        c.press(s, true);
        c.press(s, false);
        e.runFrame(1.0f / 15);
        EXPECT_TRUE(c.held(in));
        EXPECT_TRUE(c.down(in));
        e.runFrame(1.0f / 15);
        EXPECT_FALSE(c.held(in));
        EXPECT_TRUE(c.up(in));
        e.runFrame(1.0f / 15);
        EXPECT_FALSE(c.held(in));
        EXPECT_FALSE(c.up(in));

        // Held over a frame it reads as before: down, held, then up once released.
        c.press(s, true);
        e.runFrame(1.0f / 15);
        EXPECT_TRUE(c.down(in));
        e.runFrame(1.0f / 15);
        EXPECT_TRUE(c.held(in));
        EXPECT_FALSE(c.down(in));
        c.press(s, false);
        e.runFrame(1.0f / 15);
        EXPECT_FALSE(c.held(in));
        EXPECT_TRUE(c.up(in));
    }
}

// The side buttons (back, forward) are none of the three buttons the game
// reads. They used to count as the middle one: pressing one clicked it, and
// letting one go released a middle button that was still held.
TEST_F(SdlInput, MouseSideButtonsAreNotTheMiddleButton) {
    const auto click = [](SdlInputSource& s, Uint8 button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        s.handle(e, kW, kH);
    };
    for (Uint8 side : {Uint8(SDL_BUTTON_X1), Uint8(SDL_BUTTON_X2), Uint8(8)}) {
        SCOPED_TRACE(int(side));
        Engine e;
        SdlInputSource& s = install(e, false);
        InputSystem& in = InputSystem::of(e);
        click(s, side, true);
        e.runFrame(0.02f);
        EXPECT_FALSE(in.mouseButton(2)) << "a side button is no middle click";
        click(s, SDL_BUTTON_MIDDLE, true);
        click(s, side, false);
        e.runFrame(0.02f);
        EXPECT_TRUE(in.mouseButton(2)) << "the middle button is still held";
        EXPECT_TRUE(in.mouseButtonDown(2));
        click(s, SDL_BUTTON_MIDDLE, false);
        e.runFrame(0.02f);
        EXPECT_TRUE(in.mouseButtonUp(2));
    }
}

TEST_F(SdlInput, MouseIsPointerScrollAndWithTouchAFinger) {
    Engine e;
    SdlInputSource& s = install(e, true);
    InputSystem& in = InputSystem::of(e);
    mouseButton(s, 100, 200, true);
    e.runFrame(0.02f);
    ASSERT_EQ(in.touches().size(), 1u);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    EXPECT_EQ(in.touches()[0].position, Vec2(100, kH - 1 - 200)) << "origin bottom-left";
    EXPECT_TRUE(in.mouseButton(0));

    mouseMove(s, 150, 180, 50, -20);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    s.handle(wheel, kW, kH);
    e.runFrame(0.02f);
    ASSERT_EQ(in.touches().size(), 1u);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(in.touches()[0].deltaPosition, Vec2(50, 20));
    EXPECT_NEAR(in.axis("Mouse X"), 5.0f, 1e-4f);
    EXPECT_NEAR(in.axis("Mouse Y"), 2.0f, 1e-4f) << "up the screen is +";
    EXPECT_NEAR(in.axis("Mouse ScrollWheel"), 0.2f, 1e-4f);

    mouseButton(s, 150, 180, false);
    e.runFrame(0.02f);
    ASSERT_EQ(in.touches().size(), 1u);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Ended);
    e.runFrame(0.02f);
    EXPECT_TRUE(in.touches().empty());
}

// On a high-density screen SDL gives mouse positions in window points while
// the UI is laid out in drawable pixels: a click must land on the pixel under
// the cursor, as a mouse and as the --touch finger, or every press on a
// Retina screen or a Wayland desktop scaled 200 % misses its button.
TEST_F(SdlInput, MousePositionsAreDrawablePixelsOnAHighDensityScreen) {
    struct Case { Vec2 pixelsPerPoint; int x, y; Vec2 expected; };
    const Case cases[] = {
        {{1, 1}, 640, 360, {640, kH - 1 - 360}},
        {{2, 2}, 320, 180, {640, kH - 1 - 360}},
        {{2, 2}, 639, 359, {1278, kH - 1 - 718}},  // bottom-right point of a 640x360-point window
        {{1.5f, 1.5f}, 100, 40, {150, kH - 1 - 60}},
    };
    for (const Case& c : cases) {
        Engine e;
        SdlInputSource& s = install(e, true);
        InputSystem& in = InputSystem::of(e);
        const std::string where = "at " + std::to_string(c.pixelsPerPoint.x) + " px per point";
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button.button = SDL_BUTTON_LEFT;
        down.button.x = c.x;
        down.button.y = c.y;
        s.handle(down, kW, kH, c.pixelsPerPoint);
        e.runFrame(0.02f);
        EXPECT_EQ(in.mousePosition(), c.expected) << where;
        ASSERT_EQ(in.touches().size(), 1u) << where;
        EXPECT_EQ(in.touches()[0].position, c.expected) << where;

        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.x = c.x / 2;
        move.motion.y = c.y / 2;
        move.motion.xrel = c.x / 2 - c.x;
        move.motion.yrel = c.y / 2 - c.y;
        s.handle(move, kW, kH, c.pixelsPerPoint);
        e.runFrame(0.02f);
        const Vec2 half{static_cast<float>(c.x / 2) * c.pixelsPerPoint.x,
                        kH - 1 - static_cast<float>(c.y / 2) * c.pixelsPerPoint.y};
        EXPECT_EQ(in.mousePosition(), half) << where;
        // "Mouse X" and "Mouse Y" count pixels, as the position does: a
        // delta in points would turn a drag half as far on a doubled screen.
        EXPECT_EQ(in.mouseDelta(), half - c.expected) << where << ": the motion is the change of position";
        ASSERT_EQ(in.touches().size(), 1u) << where;
        EXPECT_EQ(in.touches()[0].position, half) << where << ": the finger follows the drag";
    }
}

TEST_F(SdlInput, HotPluggedGamepadSteersThrottlesAndPressesTheCarKeys) {
    Engine e;
    SdlInputSource& s = install(e, false);
    InputSystem& in = InputSystem::of(e);
    VirtualPad pad;
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    pump(s);

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_Y, 1);
    pump(s);
    e.runFrame(0.02f);
    EXPECT_NEAR(in.axis("Horizontal"), -1.0f, 1e-3f) << "full left lock";
    EXPECT_NEAR(in.axis("Vertical"), 1.0f, 1e-3f) << "right trigger is the throttle";
    EXPECT_TRUE(in.key("space")) << "A is the handbrake";
    EXPECT_TRUE(in.keyDown("c")) << "Y changes the camera";

    // A virtual pad's trigger spans the whole raw range: -32768 is released.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    pump(s);
    e.runFrame(0.02f);
    EXPECT_NEAR(in.axis("Vertical"), -1.0f, 1e-3f) << "left trigger brakes";
    EXPECT_TRUE(in.keyUp("space"));

    pad.unplug();
    pump(s);
    e.runFrame(0.02f);
    e.runFrame(0.02f);
    EXPECT_EQ(in.axisRaw("Vertical"), 0.0f) << "unplugged: the keyboard has the axes again";
    EXPECT_FALSE(in.key("c"));
}

// A gamepad button tapped between two frames is pressed for one frame and
// released in the next, as a key is; the buttons were read only as they
// stood at the poll, so a quick tap on the gear-up shoulder was lost.
TEST_F(SdlInput, GamepadButtonTappedBetweenTwoFramesIsPressedForOneFrame) {
    Engine e;
    SdlInputSource& s = install(e, false);
    InputSystem& in = InputSystem::of(e);
    VirtualPad pad;
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    pump(s);
    e.runFrame(1.0f / 15);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1);
    pump(s);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0);
    pump(s);
    e.runFrame(1.0f / 15);
    EXPECT_TRUE(in.keyDown("left shift"));
    e.runFrame(1.0f / 15);
    EXPECT_FALSE(in.key("left shift"));
    EXPECT_TRUE(in.keyUp("left shift"));
    e.runFrame(1.0f / 15);
    EXPECT_FALSE(in.keyUp("left shift"));

    // Held over frames it is one press, held until released.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1);
    pump(s);
    e.runFrame(1.0f / 15);
    EXPECT_TRUE(in.keyDown("left shift"));
    e.runFrame(1.0f / 15);
    EXPECT_TRUE(in.key("left shift"));
    EXPECT_FALSE(in.keyDown("left shift"));
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0);
    pump(s);
    e.runFrame(1.0f / 15);
    EXPECT_TRUE(in.keyUp("left shift"));

    pad.unplug();
    pump(s);
}

// Alt-tab with the gamepad's throttle down: the car must not drive on in
// the background. SDL lets go of the keyboard's keys when the window loses
// the focus but leaves a pad's buttons, triggers and stick as they were
// held, so the car kept full throttle, lock and handbrake, unseen, until the
// player let go. Unfocused, the pad reads idle (presses included); with the
// focus back, what is still held counts again.
TEST_F(SdlInput, GamepadHeldWhenTheWindowLosesTheFocusReadsIdleUntilItIsBack) {
    Engine e;
    SdlInputSource& s = install(e, false);
    InputSystem& in = InputSystem::of(e);
    VirtualPad pad;
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    pump(s);
    auto focus = [&](SDL_WindowEventID event) {
        SDL_Event w{};
        w.type = SDL_WINDOWEVENT;
        w.window.event = static_cast<Uint8>(event);
        s.handle(w, kW, kH);
    };
    auto hold = [&](bool down) {
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, down ? -32768 : 0);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, down ? 32767 : -32768);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, down ? 1 : 0);
        pump(s);
    };
    struct Reading {
        float steer, throttle;
        bool handbrake;
    };
    auto read = [&] {
        e.runFrame(0.02f);
        return Reading{in.axisRaw("Horizontal"), in.axisRaw("Vertical"), in.key("space")};
    };
    hold(true);
    Reading r = read();
    ASSERT_EQ(r.throttle, 1.0f);
    ASSERT_EQ(r.steer, -1.0f);
    ASSERT_TRUE(r.handbrake);

    focus(SDL_WINDOWEVENT_FOCUS_LOST);
    r = read();
    EXPECT_EQ(r.throttle, 0.0f) << "the car drives on at full throttle in a window in the background";
    EXPECT_EQ(r.steer, 0.0f);
    EXPECT_FALSE(r.handbrake);
    EXPECT_TRUE(in.keyUp("space")) << "the car is not told the handbrake was let go";
    hold(false);
    hold(true);  // pressed again while in the background
    r = read();
    EXPECT_EQ(r.throttle, 0.0f);
    EXPECT_FALSE(r.handbrake);

    focus(SDL_WINDOWEVENT_FOCUS_GAINED);
    r = read();
    EXPECT_EQ(r.throttle, 1.0f) << "the pad still held does not drive once the window is back";
    EXPECT_EQ(r.steer, -1.0f);
    EXPECT_TRUE(r.handbrake);
    EXPECT_TRUE(in.keyDown("space"));
    pad.unplug();
    pump(s);
}

// The stick at either end of its raw range is full lock and no more: SDL's
// axis reaches -32768 on one side and 32767 on the other, and full left used
// to read -1.00003, steering the car past its lock.
TEST_F(SdlInput, GamepadStickAndTriggersEndAtFullTravel) {
    Engine e;
    SdlInputSource& s = install(e, false);
    InputSystem& in = InputSystem::of(e);
    VirtualPad pad;
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    pump(s);
    struct Case {
        Sint16 stick, rightTrigger, leftTrigger;
        float horizontal, vertical;
    };
    const Case cases[] = {
        {-32768, 32767, -32768, -1, 1},
        {32767, -32768, 32767, 1, -1},
        {-32767, 32767, 32767, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stick);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, c.stick);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.rightTrigger);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.leftTrigger);
        pump(s);
        e.runFrame(0.02f);
        EXPECT_EQ(in.axis("Horizontal"), c.horizontal);
        EXPECT_EQ(in.axis("Vertical"), c.vertical);
    }
    pad.unplug();
    pump(s);
}

}  // namespace

// SDL's accelerometer gives the push holding the device up; the engine's
// reading is gravity's pull, in g on the same device axes, so that tilt
// steering (the reading's x times the sensitivity) turns the way the phone
// leans.
TEST(SdlAccelerometer, ReadsAsGravitysPullInG) {
    struct Case {
        const char* pose;
        float sdl[3];  // m/s^2, as SDL reports it
        Vec3 engine;   // g
    };
    const float g = SDL_STANDARD_GRAVITY;
    const Case cases[] = {
        {"lying flat face up", {0, 0, g}, {0, 0, -1}},
        {"upright, portrait", {0, g, 0}, {0, -1, 0}},
        {"leant on its right edge", {-g, 0, 0}, {1, 0, 0}},
        {"leant 30 degrees left, face up", {g * 0.5f, 0, g * 0.8660254f}, {-0.5f, 0, -0.8660254f}},
    };
    for (const Case& c : cases) {
        const Vec3 a = SdlInputSource::accelerationFromSensor(c.sdl);
        EXPECT_NEAR(a.x, c.engine.x, 1e-6f) << c.pose;
        EXPECT_NEAR(a.y, c.engine.y, 1e-6f) << c.pose;
        EXPECT_NEAR(a.z, c.engine.z, 1e-6f) << c.pose;
    }
}
