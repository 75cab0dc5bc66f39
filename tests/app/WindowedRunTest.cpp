// The windowed run's own loop under a real X display (Xvfb in CI), driven by
// the window events a desktop sends: what the player hears while the window
// is minimised and after it comes back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>

#include "app/WindowedRun.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/backends/OpenAlAudio.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace {

void sendWindowEvent(SDL_WindowEventID event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    e.window.event = static_cast<Uint8>(event);
    SDL_PushEvent(&e);
}

// A looping sound plays on in the device after the last frame hands it over,
// so a minimised window, which runs no frames, must hold it itself; the
// restored window's first frames must bring it back.
TEST(WindowedRun, MinimisedWindowIsSilentAndTheRestoredOneSoundsAgain) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test runs the suite under xvfb-run)";
    setenv("ALSOFT_DRIVERS", "null", 1);  // OpenAL Soft's device without speakers
    eng::Engine engine;
    app::Options options;
    options.width = 320;
    options.height = 240;
    app::WindowedRun run(options, engine);
    if (!run.ok()) GTEST_SKIP() << "no window with OpenGL 3.3 here: " << run.error();
    auto* device = dynamic_cast<eng::OpenAlAudioBackend*>(&eng::AudioSystem::of(engine).backend());
    ASSERT_NE(device, nullptr) << "OpenAL Soft's null device did not open: is libopenal1 installed?";

    eng::GameObject& car = engine.createObject("Car");
    car.addComponent<eng::AudioListener>();
    auto& engineSound = car.addComponent<eng::AudioSource>();
    engineSound.loop = true;
    engineSound.setClip(eng::AudioClip::tone("engine", 1.0f, 110));
    engineSound.play();

    using clock = std::chrono::steady_clock;
    enum class Phase { Playing, Minimised, Restored, Done } phase = Phase::Playing;
    clock::time_point minimisedAt;
    long restoredAtFrame = 0;
    bool playedBefore = false, playedMinimised = true, playedRestored = false;
    const auto deadline = clock::now() + std::chrono::seconds(20);
    auto playing = [&] {
        eng::OpenAlAudioBackend::VoiceReadback r;
        return device->readBack(&engineSound, r) && r.playing;
    };
    run.loop([&](long frames) {
        if (clock::now() > deadline) return true;
        switch (phase) {
            case Phase::Playing:
                if (frames < 5) return false;
                playedBefore = playing();
                sendWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
                minimisedAt = clock::now();
                phase = Phase::Minimised;
                return false;
            case Phase::Minimised:
                // Long enough for several of the minimised loop's naps.
                if (clock::now() - minimisedAt < std::chrono::milliseconds(400)) return false;
                playedMinimised = playing();
                sendWindowEvent(SDL_WINDOWEVENT_RESTORED);
                restoredAtFrame = frames;
                phase = Phase::Restored;
                return false;
            case Phase::Restored:
                if (frames < restoredAtFrame + 3) return false;
                playedRestored = playing();
                phase = Phase::Done;
                return true;
            case Phase::Done:
                return true;
        }
        return true;
    });
    unsetenv("ALSOFT_DRIVERS");
    ASSERT_EQ(phase, Phase::Done) << "the run did not get through minimise and restore in 20 s";
    EXPECT_TRUE(playedBefore);
    EXPECT_FALSE(playedMinimised) << "the engine sound plays on in a minimised window whose game stands still";
    EXPECT_TRUE(playedRestored) << "the sound did not come back with the window";
}

}  // namespace
