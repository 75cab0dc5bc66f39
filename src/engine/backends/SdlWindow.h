#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, its event pump,
// and the input source that turns SDL's keyboard, mouse, touch, gamepad and
// accelerometer events into the engine's device state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/InputSource.h"
#include "engine/math/Vec.h"

namespace eng {

struct WindowSettings {
    int width = 1280, height = 720;  // px
    bool fullscreen = false;
    bool vsync = true;
    std::string title = "Drift";
    bool mouseAsTouch = false;       // the left mouse button acts as one finger
};

class SdlInputSource;

class SdlWindow {
public:
    // Opens the window and its GL context. Returns null with `error` set when
    // there is no display or no OpenGL 3.3 driver; the caller suggests --headless.
    static std::unique_ptr<SdlWindow> open(const WindowSettings& settings, std::string& error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Handles pending events; false once the player asked to quit.
    bool pumpEvents();
    void swapBuffers();
    void toggleFullscreen();
    bool minimized() const { return minimized_; }
    int drawableWidth() const;
    int drawableHeight() const;
    // Drawable pixels per window point in x and y: 1 on most desktops, 2 on a
    // Retina screen or a Wayland desktop scaled 200 %.
    Vec2 pixelsPerPoint() const;
    // The back buffer as RGBA8, top row first (call before swapBuffers).
    std::vector<std::uint8_t> readPixels(int& width, int& height) const;
    // Seconds since the window opened, from SDL's high-resolution counter.
    double clockSeconds() const;
    std::string glRendererName() const;

    // The input source fed by this window's events; the engine's input
    // system owns a forwarding source that reads from it.
    SdlInputSource& input() { return *input_; }
    std::unique_ptr<InputSource> makeInputSource();

private:
    SdlWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<SdlInputSource> input_;
    bool minimized_ = false;
};

}  // namespace eng
