#include "app/GameApp.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "content/GameContent.h"
#include "content/GarageScene.h"
#include "engine/core/DataDir.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/host/JavaHost.h"
#include "engine/host/StandInHost.h"
#include "engine/render/Quality.h"
#include "vehicle_support/Zavor_Settings.h"
#ifdef DRIFT_HAVE_WINDOW
#include "app/WindowedRun.h"
#endif

namespace app {

namespace {

std::atomic<bool> gStopRequested{false};

extern "C" void onStopSignal(int) { gStopRequested = true; }

// The headless run steps 50 frames per second of game time, each one
// physics step long, so a scenario gives the same numbers every run.
constexpr float kHeadlessFrameSeconds = 0.02f;

// Exit code of a run whose --scene names no scene: a bad command line, as
// main's usage errors are.
constexpr int kUnknownScene = 2;

bool limitsReached(const Options& o, const eng::Engine& engine, long frames) {
    if (o.frames && frames >= *o.frames) return true;
    // Half a frame of slack: game time is summed from float frame steps.
    if (o.seconds && engine.time().time + 0.5 * engine.time().frameDeltaTime >= *o.seconds) return true;
    return false;
}

// The garage's start-up runs (it is the first scene's started hook); the
// drive then begins on the test pad with the current car. False when --scene
// names no scene: the run stops there with a failing exit code, since running
// an empty world for the asked time and exiting 0 would pass for a drive.
bool enterFirstScene(const Options& o, eng::Engine& engine) {
    if (o.scene) {
        if (!engine.hasScene(*o.scene)) {
            eng::log::error("no scene named '" + *o.scene + "': try --scene " + kTestPadScene);
            return false;
        }
        engine.loadSceneNow(*o.scene);
        return true;
    }
    if (engine.hasScene(kGarageScene)) {
        engine.loadSceneNow(kGarageScene);
        engine.runFrame(0);  // start-up sequence: the garage's started hooks
    }
    if (engine.hasScene(kTestPadScene)) engine.loadScene(kTestPadScene);
    return true;
}

int runHeadless(const Options& o, eng::Engine& engine) {
    long frames = 0;
    while (!gStopRequested && !limitsReached(o, engine, frames)) {
        engine.runFrame(kHeadlessFrameSeconds);
        ++frames;
    }
    eng::log::info("headless run stopped after " + std::to_string(frames) + " frames, " +
                   std::to_string(engine.time().time) + " s of game time");
    return 0;
}

}  // namespace

int runGame(const Options& o) {
    // The flag outlives a run, and its handlers stay installed after it: a
    // stop asked for by an earlier run, or by a signal that came between
    // runs, would otherwise end this one before its first frame.
    gStopRequested = false;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::filesystem::path dataDir;
    try {
        dataDir = eng::resolveDataDir(o.dataDir);
        eng::log::openFile(dataDir / eng::kLogFileName);
        eng::PrefStore::setCurrent(eng::PrefStore::open(dataDir / eng::kPrefFileName));
    } catch (const std::exception& e) {
        // Through the log, so that the reason also lands in drift.log when
        // only the save failed (a read-only or damaged save): on a phone that
        // file is the player's only record of why the game did not start.
        eng::log::error(std::string("cannot start: ") + e.what());
        eng::log::closeFile();
        return 1;
    }
    eng::log::info(versionText() + " starting; data folder " + dataDir.string());
    int code = 0;
    {
        eng::Engine engine;
        registerGameContent(engine);
        // On the desktop there is no Android host: the stand-in accepts every
        // text and answers reward requests at once, as a watched video would.
        eng::JavaHost::setCurrent(std::make_unique<eng::StandInHost>(engine, GarageScene::kReceiverObject));
        // --touch drives with the on-screen controls, as a phone would. Set
        // either way: the settings object outlives this run, and a later run
        // in the process without --touch would otherwise keep the touch
        // controls, under which the keyboard no longer reaches the car.
        Zavor_Settings::Instance().controllerType =
            o.touch ? Zavor_Settings::ControllerType::Mobile : Zavor_Settings::kBuildControllerType;
#ifdef DRIFT_HAVE_WINDOW
        if (!o.headless) {
            WindowedRun run(o, engine);
            if (!run.ok()) {
                // Through the log, as a save that cannot be opened is: started
                // from a desktop menu, nobody reads stderr, and drift.log would
                // otherwise say only that the game started and stopped.
                eng::log::error("cannot start: " + run.error() + "; to run without a window: drift --headless");
                code = 1;
            } else if (!enterFirstScene(o, engine)) {
                code = kUnknownScene;
            } else {
                code = run.loop([&](long frames) { return gStopRequested || limitsReached(o, engine, frames); });
            }
        } else
#endif
        {
            if (!o.headless) eng::log::info("this build has no window: running headless");
            code = enterFirstScene(o, engine) ? runHeadless(o, engine) : kUnknownScene;
        }
    }
    eng::JavaHost::setCurrent(nullptr);
    eng::PrefStore::releaseCurrent();
    eng::log::info("stopped");
    eng::log::closeFile();
    return code;
}

}  // namespace app
