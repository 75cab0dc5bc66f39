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
#include "support/FreshGame.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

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

// GL objects alive in the current context, by kind: every name the driver
// has handed out so far is far below the bound.
struct GlObjects {
    int buffers = 0, textures = 0, vertexArrays = 0, programs = 0, framebuffers = 0;
    bool operator==(const GlObjects&) const = default;
};
GlObjects liveGlObjects() {
    GlObjects n;
    for (GLuint name = 1; name < 20000; ++name) {
        n.buffers += glIsBuffer(name) ? 1 : 0;
        n.textures += glIsTexture(name) ? 1 : 0;
        n.vertexArrays += glIsVertexArray(name) ? 1 : 0;
        n.programs += glIsProgram(name) ? 1 : 0;
        n.framebuffers += glIsFramebuffer(name) ? 1 : 0;
    }
    return n;
}
std::string describe(const GlObjects& n) {
    return std::to_string(n.buffers) + " buffers, " + std::to_string(n.textures) + " textures, " +
           std::to_string(n.vertexArrays) + " vertex arrays, " + std::to_string(n.programs) + " programs, " +
           std::to_string(n.framebuffers) + " framebuffers";
}

// Going from the garage to the race and back, again and again, frees what
// the scene that was left drew with and makes it again for the one entered:
// each scene holds as many GL objects on its sixth visit as on its second
// (the first sets up the save and fills the shared shape cache, and copies
// of meshes still alive outlast a scene by a few seconds), and no drawing
// pass of either raises a GL error (the error flag stays set until read,
// so one read a scene catches any pass).
TEST(WindowedRun, GarageAndRaceLeaveNoGlObjectsBehind) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (scripts/test runs the suite under xvfb-run)";
    setenv("ALSOFT_DRIVERS", "null", 1);
    FreshGame game(true);
    eng::Engine& engine = game.engine();
    app::Options options;
    options.width = 320;
    options.height = 180;
    app::WindowedRun run(options, engine);
    if (!run.ok()) GTEST_SKIP() << "no window with OpenGL 3.3 here: " << run.error();
    engine.loadSceneNow("Garage_scene");  // the start-up, as the game begins
    engine.runFrame(0.02f);
    GlObjects firstRace, firstGarage;
    for (int visit = 1; visit <= 6; ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit));
        engine.loadSceneNow("TestPad");
        for (int frame = 0; frame < 20; ++frame) engine.runFrame(0.02f);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "in the race";
        const GlObjects race = liveGlObjects();
        engine.loadSceneNow("Garage_scene");
        for (int frame = 0; frame < 3; ++frame) engine.runFrame(0.02f);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "in the garage";
        const GlObjects garage = liveGlObjects();
        if (visit == 1) continue;
        if (visit == 2) {
            firstRace = race;
            firstGarage = garage;
            EXPECT_GT(race.buffers, garage.buffers) << "the race drew nothing of its own";
        }
        EXPECT_EQ(race, firstRace) << describe(race) << " in the race, " << describe(firstRace) << " on the second visit";
        EXPECT_EQ(garage, firstGarage) << describe(garage) << " in the garage, " << describe(firstGarage)
                                       << " on the second visit";
    }
}

}  // namespace
