/*
 * Connects the engine to a real window and drives it in real time. The constructor opens the
 * window, then installs the GL renderer, the window's input source and, where available, OpenAL
 * sound in the engine's systems. loop() then alternates events, one engine frame and a buffer swap
 * until told to stop, and the destructor puts null backends back. Check ok() before calling
 * loop(), which uses the window and renderer without testing them.
 */
#include "app/WindowedRun.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/audio/AudioSystem.h"
#include "engine/backends/GlRenderBackend.h"
#include "engine/backends/OpenAlAudio.h"
#include "engine/backends/PngWriter.h"
#include "engine/backends/SdlWindow.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Quality.h"
#include "engine/render/RenderSystem.h"

namespace app {

// Both arguments are kept as references, so they must outlive this object.
WindowedRun::WindowedRun(const Options& options, eng::Engine& engine) : options_(options), engine_(engine) {
    eng::WindowSettings ws;
    ws.width = options.width;
    ws.height = options.height;
    ws.fullscreen = options.fullscreen;
    ws.mouseAsTouch = options.touch;
    window_ = eng::SdlWindow::open(ws, error_);
    if (!window_) return;
    auto renderer = eng::GlRenderBackend::create(error_);
    if (!renderer) {
        // Without a renderer the window goes too, which makes ok() false and tells the destructor
        // that nothing was installed.
        window_.reset();
        return;
    }
    // Taken before the move below: the render system owns the backend, while loop() still needs it
    // to set the viewport.
    renderer_ = renderer.get();
    renderer_->setViewport(window_->drawableWidth(), window_->drawableHeight());
    eng::RenderSystem::of(engine).setBackend(std::move(renderer));
    eng::InputSystem::of(engine).setSource(window_->makeInputSource());
    // Sound is optional: if it fails to open, the engine keeps the audio backend it has and ok()
    // is unaffected.
    if (auto audio = eng::OpenAlAudioBackend::open()) eng::AudioSystem::of(engine).setBackend(std::move(audio));
}

// The engine outlives this object, so it must not be left holding backends tied to the window.
WindowedRun::~WindowedRun() {
    if (!window_) return;
    // The GL and AL objects die with their context, before the window closes.
    eng::RenderSystem::of(engine_).setBackend(std::make_unique<eng::NullRenderBackend>());
    eng::AudioSystem::of(engine_).setBackend(std::make_unique<eng::NullAudioBackend>());
    eng::InputSystem::of(engine_).setSource(std::make_unique<eng::NullInputSource>());
}

int WindowedRun::loop(const std::function<bool(long)>& stop) {
    using clock = std::chrono::steady_clock;
    long frames = 0;
    double last = window_->clockSeconds();
    bool wantShot = options_.screenshot.has_value();
    bool soundHeld = false;
    while (!stop(frames)) {
        if (!window_->pumpEvents()) break;
        const double now = window_->clockSeconds();
        float realDt = static_cast<float>(now - last);
        // Updated before the minimised check, so time spent minimised is dropped: after ten
        // seconds away, the next frame gets roughly the last 50 ms pass, not ten seconds.
        last = now;
        if (window_->minimized()) {
            // Minimised: the game's time stands still, nothing is drawn and
            // nothing is heard (the next frame resumes the sound).
            if (!soundHeld) eng::AudioSystem::of(engine_).backend().holdAll();
            soundHeld = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        soundHeld = false;
        const auto frameStart = clock::now();
        renderer_->setViewport(window_->drawableWidth(), window_->drawableHeight());
        engine_.runFrame(realDt);
        ++frames;
        // Asks in advance whether this frame is the last: with --frames 3, stop(3) is already true
        // here. The pixels must be read before the swap, after which the back buffer's content is
        // undefined.
        if (wantShot && stop(frames)) {
            int w = 0, h = 0;
            auto pixels = window_->readPixels(w, h);
            if (eng::writePng(*options_.screenshot, w, h, pixels))
                eng::log::info("screenshot written to " + *options_.screenshot);
            wantShot = false;
        }
        window_->swapBuffers();
        // Honour the target frame rate on top of vsync (a 144 Hz screen with a
        // 60 fps target waits out the rest of each 1/60 s).
        const int target = eng::FrameRate::target();
        if (target > 0) {
            const auto budget = std::chrono::duration<double>(1.0 / target);
            const auto spent = clock::now() - frameStart;
            // The time spent includes the swap and its vsync wait. At 60 fps the budget is about
            // 16.7 ms, so a 7 ms frame sleeps about 9.7 ms and a 20 ms frame not at all.
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
    eng::log::info("windowed run stopped after " + std::to_string(frames) + " frames");
    return 0;
}

}  // namespace app
