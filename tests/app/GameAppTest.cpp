// The headless game from start-up to a drive on the test pad, and back to a
// save that later runs read.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "data/PlayerValues.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

std::filesystem::path freshDataDir(const char* name) {
    const char* root = std::getenv("DRIFT_TEST_TMP");
    auto dir = std::filesystem::path(root ? root : std::filesystem::temp_directory_path().string()) /
               (std::string("app-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// A headless run of `frames` frames on a fresh data folder `name`.
app::Options headlessRun(const char* name, long frames) {
    app::Options o;
    o.headless = true;
    o.frames = frames;
    o.dataDir = freshDataDir(name).string();
    return o;
}

TEST(GameApp, HeadlessRunsStartUpThenTheTestPadAndLeavesTheSaveIntact) {
    eng::log::setEchoToStderr(false);
    const auto dir = freshDataDir("run");
    app::Options first;
    first.headless = true;
    first.seconds = 2;
    first.dataDir = dir.string();
    ASSERT_EQ(app::runGame(first), 0);

    app::Options drive = first;
    drive.scene = "TestPad";
    drive.seconds = 60;
    ASSERT_EQ(app::runGame(drive), 0);
    eng::log::setEchoToStderr(true);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "exception"), 0u);

    eng::PrefStore::setCurrent(eng::PrefStore::open(dir / "prefs.sqlite"));
    EXPECT_EQ(eng::PrefStore::current().getString("havefile"), "true");
    EXPECT_EQ(eng::PrefStore::current().getString("Version"), "3");
    EXPECT_EQ(PlayerValues::getValue("CURRENTCAR"), "AE86");
    EXPECT_TRUE(PlayerValues::isCarBought("AE86"));
    EXPECT_GE(PlayerValues::playerMoney(), 25000) << "driving only ever adds cash";
    EXPECT_TRUE(std::filesystem::exists(dir / "drift.log"));
    eng::PrefStore::releaseCurrent();
}

// A scene name that is not there fails the run: an empty world driven for
// the asked time and an exit code of 0 would pass for a drive in a script.
TEST(GameApp, UnknownSceneFailsTheRunAndNamesTheFix) {
    eng::log::setEchoToStderr(false);
    eng::log::clearLines();
    app::Options o;
    o.headless = true;
    o.seconds = 30;
    o.dataDir = freshDataDir("unknown-scene").string();
    for (const char* name : {"Nope", "", "testpad"}) {
        o.scene = name;
        EXPECT_EQ(app::runGame(o), 2) << "'" << name << "'";
        EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "no scene named '" + std::string(name) + "': try --scene TestPad"), 1u);
    }
    eng::log::setEchoToStderr(true);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "headless run stopped"), 0u) << "no frame runs";
}

// A save that cannot be opened stops the run before the engine is made, and
// the reason goes to drift.log too: on a phone, where nobody reads stderr,
// the log is the only record of why the game did not start.
TEST(GameApp, ASaveThatCannotBeOpenedFailsTheRunAndSaysWhyInTheLogFile) {
    eng::log::setEchoToStderr(false);
    eng::log::clearLines();
    const app::Options o = headlessRun("bad-save", 2);  // a fresh, empty data folder
    const std::filesystem::path dir = *o.dataDir;
    std::filesystem::create_directories(dir / "prefs.sqlite");  // a folder where the save should be
    EXPECT_EQ(app::runGame(o), 1);
    eng::log::setEchoToStderr(true);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "cannot start: "), 1u);
    std::ifstream logFile(dir / "drift.log");
    const std::string text((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[error] cannot start: "), std::string::npos) << text;
    EXPECT_NE(text.find("prefs.sqlite"), std::string::npos) << "names the save it could not open:\n" << text;
}

// A windowed run that gets no window says why in drift.log as well: started
// from a desktop menu, nobody reads stderr. No display is the sure way to
// get no window, with or without an X server on this machine.
TEST(GameApp, AWindowThatCannotBeOpenedFailsTheRunAndSaysWhyInTheLogFile) {
#ifndef DRIFT_HAVE_WINDOW
    GTEST_SKIP() << "this build has no window";
#endif
    struct SavedEnv {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<SavedEnv> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
        ::unsetenv(name);
    }
    eng::log::setEchoToStderr(false);
    app::Options o = headlessRun("no-window", 2);
    o.headless = false;
    const int code = app::runGame(o);
    eng::log::setEchoToStderr(true);
    for (const SavedEnv& e : saved)
        if (e.set) ::setenv(e.name, e.value.c_str(), 1);
    EXPECT_EQ(code, 1);
    std::ifstream logFile(std::filesystem::path(*o.dataDir) / "drift.log");
    const std::string text((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[error] cannot start: no display"), std::string::npos) << text;
    EXPECT_NE(text.find("to run without a window: drift --headless"), std::string::npos) << "names the fix:\n" << text;
}

// The vehicle settings outlive a run (cars of a later engine in the process
// read the same object), so each run sets the controls its command line
// asks for: a run without --touch after one with it drives from the
// keyboard again, which the car reads only under the keyboard controls.
TEST(GameApp, EachRunDrivesWithTheControlsOfItsOwnCommandLine) {
    eng::log::setEchoToStderr(false);
    app::Options o = headlessRun("controls", 2);
    using C = Zavor_Settings::ControllerType;
    for (const bool touch : {true, false, true, false}) {
        o.touch = touch;
        ASSERT_EQ(app::runGame(o), 0);
        EXPECT_EQ(Zavor_Settings::Instance().controllerType, touch ? C::Mobile : C::Keyboard) << "touch " << touch;
    }
    eng::log::setEchoToStderr(true);
    Zavor_Settings::resetForTests();
}

// A stop asked for by a signal ends the run it arrives in, not every later
// run in the process: each run drives the frames its command line asks for.
TEST(GameApp, AStopSignalBetweenRunsDoesNotCutTheNextRunShort) {
    eng::log::setEchoToStderr(false);
    const app::Options o = headlessRun("signal", 10);
    ASSERT_EQ(app::runGame(o), 0);  // the run installs its stop handlers
    std::raise(SIGINT);             // arrives with no run going
    for (int run = 0; run < 2; ++run) {
        eng::log::clearLines();
        ASSERT_EQ(app::runGame(o), 0);
        EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "headless run stopped after 10 frames"), 1u) << "run " << run;
    }
    eng::log::setEchoToStderr(true);
}

}  // namespace
