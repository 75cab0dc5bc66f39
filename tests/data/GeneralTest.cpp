// Garage start-up: settings defaults and their application, the first run,
// the migration of older saves, and that neither the first run nor the
// migration can leave a half-written save (failing at every write, and
// killing the process).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "GarageRig.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/render/Quality.h"

namespace {

namespace fs = std::filesystem;
using eng::PrefStore;
using Entries = std::map<std::string, std::string>;

// Runs the whole garage start-up over prepared stores and checks the applied settings, the
// first-run save and the migration, then interrupts the first run at chosen writes. Each
// runStartUp builds a new engine, so one start-up hands state to the next only through the current
// PrefStore and other process-wide objects such as Zavor_Settings. The failure tests judge an
// interrupted save with expectConsistent, run the start-up again and compare the result with
// freshInstall. The kill test does the same with a child process and a store on disk. The keys
// listed here are stored unencoded, and expectConsistent counts every other key as player data.
const std::vector<std::string> kPlainKeys = {"Volume", "Graphics", "Gyro", "havefile", "controls",
                                             "gearbox", "Version", "MULT"};

// Store, settings object and log lines are process-wide, so each test begins with an empty store,
// reset settings and no lines. Otherwise values and counts from an earlier test would leak into
// its checks.
class GeneralTest : public ::testing::Test {
protected:
    GeneralTest() {
        PrefStore::setCurrent(PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        eng::log::clearLines();
    }
    ~GeneralTest() override {
        PrefStore::setCurrent(nullptr);
        Zavor_Settings::resetForTests();
    }
    PrefStore& store() { return PrefStore::current(); }
    Zavor_Settings& settings() { return Zavor_Settings::Instance(); }
    Entries entries() { return readableEntries(store()); }

    // The store after a fresh install, made once: the state every recovery
    // must reach.
    static const Entries& freshInstall() {
        static const Entries fresh = [] {
            // Takes the running test's store out of the current slot so that it survives while
            // another is installed; it is moved back below. Only the store is swapped: the extra
            // start-up still adds log lines and changes the settings object, so check those before
            // the first call.
            auto saved = PrefStore::releaseCurrent();
            PrefStore::setCurrent(PrefStore::openInMemory());
            runStartUp();
            Entries e = readableEntries(PrefStore::current());
            PrefStore::setCurrent(std::move(saved));
            return e;
        }();
        return fresh;
    }
};

// ---- fresh install ---------------------------------------------------------------

TEST_F(GeneralTest, FreshInstallEndsWithTheWholeFactorySave) {
    // Volume and quality start away from the defaults, so the values checked below can only come
    // from the start-up.
    eng::Audio::setMasterVolume(0.3f);
    eng::Quality::setLevel(2, true);
    runStartUp();
    const Entries e = entries();
    const Entries plain = {{"Volume", "100"}, {"Graphics", "0"},  {"Gyro", "200"},   {"havefile", "true"},
                           {"controls", "0"}, {"gearbox", "0"},   {"Version", "3"},  {"MULT", "1"}};
    for (const auto& [key, value] : plain) EXPECT_EQ(e.at(key), value) << key;
    // 8 plain keys, 2 player entries and 26 times 25 car elements make 660, so a stray or missing
    // key shows up even if no check names it.
    EXPECT_EQ(e.size(), plain.size() + 2 + 26 * 25) << "plain keys, cash, current car and 25 elements per car";
    EXPECT_EQ(PlayerValues::playerMoney(), 25000);
    EXPECT_EQ(PlayerValues::getValue("CURRENTCAR"), "AE86");

    EXPECT_EQ(eng::FrameRate::target(), 60);
    EXPECT_FLOAT_EQ(eng::Audio::masterVolume(), 1.0f);
    EXPECT_EQ(eng::Quality::level(), 0);
    EXPECT_FALSE(eng::Quality::lastApplyExpensiveChanges()) << "the first run's default is applied cheaply";
    EXPECT_FLOAT_EQ(settings().gyroSensitivity, 2.0f);
    EXPECT_TRUE(settings().useAccelerometerForSteering);
    EXPECT_FALSE(settings().useSteeringWheelForSteering);
    EXPECT_TRUE(settings().useAutomaticGear);

    for (const FactoryLook& look : kFactoryLooks) {
        const std::string_view id = look.carId;
        EXPECT_EQ(carValue(e, id, "ISBOUGHT"), id == "AE86" ? "1" : "0") << id;
        // addCarData writes 50 here, so 10 shows that a fresh install goes through the migration
        // as well.
        EXPECT_EQ(carValue(e, id, "FRONTOFFSET"), "10") << id;
        EXPECT_EQ(carValue(e, id, "REAROFFSET"), "10") << id;
        // AE86 got its factory look before it became owned.
        EXPECT_EQ(carValue(e, id, "PAINTTYPE"), std::to_string(look.paintType)) << id;
        EXPECT_EQ(carValue(e, id, "RIMSPAINTTYPE"), std::to_string(look.rimsPaintType)) << id;
        EXPECT_EQ(carValue(e, id, "BODYCOLOR"), look.bodyColor) << id;
        EXPECT_EQ(carValue(e, id, "RIMSCOLOR"), look.rimsColor) << id;
        EXPECT_EQ(carValue(e, id, "CURRENTRIMS"), std::to_string(look.currentRims)) << id;
    }
    // Two cars with different factory stages, one at stage 1 and one without a turbo. TURBO and
    // TURBOMAX must agree, since a factory turbo is fitted at its full stage.
    const std::map<std::string_view, std::string> turbos = {{"EVO", "2"}, {"CLA45", "3"}, {"AE86", "0"}, {"S15", "1"}};
    for (const auto& [id, stage] : turbos) {
        EXPECT_EQ(carValue(e, id, "TURBO"), stage) << id;
        EXPECT_EQ(carValue(e, id, "TURBOMAX"), stage) << id;
    }
    // Both CreateSaveFile runs: new cars on the first, known ones on the migration.
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "New car "), 26u);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "Its car from older version "), 26u);
}

TEST_F(GeneralTest, ASecondStartUpChangesNothingButMult) {
    runStartUp();
    store().setInt("MULT", 2);
    // A migration would set this offset back to 10, so the 25 reveals whether one ran again.
    PlayerValues::replaceElementInDataSet("S14", "FRONTOFFSET", "25");
    const Entries before = entries();
    runStartUp();
    Entries after = entries();
    EXPECT_EQ(after.at("MULT"), "1") << "returning from a doubled race";
    // Undoes the one expected difference, so that the rest of the two saves can be compared whole.
    after["MULT"] = "2";
    EXPECT_EQ(after, before) << "no migration once Version is 3";
}

// ---- settings --------------------------------------------------------------------

TEST_F(GeneralTest, StoredSettingsAreAppliedAsTheyAreAndNotRewritten) {
    // Volume and Gyro are stored in hundredths: 35 becomes a volume of 0.35 and 150 a sensitivity
    // of 1.5. Graphics is the quality level itself.
    store().setInt("Volume", 35);
    store().setInt("Graphics", 2);
    store().setInt("Gyro", 150);
    runStartUp();
    EXPECT_FLOAT_EQ(eng::Audio::masterVolume(), 0.35f);
    EXPECT_EQ(eng::Quality::level(), 2);
    // A stored level is applied with the expensive changes, unlike the default level of a first
    // run.
    EXPECT_TRUE(eng::Quality::lastApplyExpensiveChanges());
    EXPECT_FLOAT_EQ(settings().gyroSensitivity, 1.5f);
    EXPECT_EQ(store().getInt("Volume"), 35);
    EXPECT_EQ(store().getInt("Graphics"), 2);
    EXPECT_EQ(store().getInt("Gyro"), 150);
}

TEST_F(GeneralTest, OutOfRangeSettingsAreNotValidated) {
    store().setInt("Volume", 150);
    store().setInt("Gyro", -40);
    runStartUp();
    // The division by 100 is not followed by a clamp, so 150 gives 1.5 and -40 gives -0.4.
    EXPECT_FLOAT_EQ(eng::Audio::masterVolume(), 1.5f);
    EXPECT_FLOAT_EQ(settings().gyroSensitivity, -0.4f);
}

// One stored "controls" value, with nullopt for an absent key, and the two steering flags the
// start-up must set for it. Both flags false means steering by buttons.
struct ControlsCase {
    std::optional<int32_t> stored;
    bool accelerometer;
    bool wheel;
};

TEST_F(GeneralTest, ControlsSelectTiltButtonsOrWheel) {
    // Absent and 0 select tilt and 1 selects buttons. The remaining rows, 2 as well as the odd
    // values 3 and -1, all end at the wheel.
    const ControlsCase table[] = {
        {std::nullopt, true, false}, {0, true, false}, {1, false, false},
        {2, false, true},            {3, false, true}, {-1, false, true},
    };
    for (const ControlsCase& row : table) {
        // Each row needs its own store and settings, or the flags and the stored value of the row
        // before would still be there.
        PrefStore::setCurrent(PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        if (row.stored) store().setInt("controls", *row.stored);
        runStartUp();
        const std::string label = row.stored ? std::to_string(*row.stored) : "absent";
        EXPECT_EQ(settings().useAccelerometerForSteering, row.accelerometer) << label;
        EXPECT_EQ(settings().useSteeringWheelForSteering, row.wheel) << label;
        // An absent key is written as 0, while a stored value stays as it was, even -1.
        EXPECT_EQ(store().getInt("controls"), row.stored.value_or(0)) << label;
    }
}

TEST_F(GeneralTest, GearboxSelectsAutomaticOnlyForZero) {
    const std::pair<std::optional<int32_t>, bool> table[] = {{std::nullopt, true}, {0, true}, {1, false}, {2, false}};
    for (const auto& [stored, automatic] : table) {
        PrefStore::setCurrent(PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        if (stored) store().setInt("gearbox", *stored);
        runStartUp();
        // -99 only labels the row with the absent key in a failure message.
        EXPECT_EQ(settings().useAutomaticGear, automatic) << stored.value_or(-99);
        EXPECT_EQ(store().getInt("gearbox"), stored.value_or(0));
    }
}

// ---- migration -------------------------------------------------------------------

// A save as an older version left it: no "Version" (or another one), the
// player's own car painted and tuned, a turbo bought below the factory
// stage, a factory turbo never fitted, and a car the old version lacked.
void makeOlderSave(std::optional<std::string> version) {
    // Starts from a complete current save and then takes it back step by step, so everything not
    // touched below is known to be whole.
    runStartUp();
    PrefStore& s = PrefStore::current();
    if (version) {
        s.setString("Version", *version);
    } else {
        s.deleteKey("Version");
    }
    PlayerValues::setValue("PLAYERMONEY", "1234");
    // Ownership is what protects the paint set below: visualUpdate skips owned cars. The offsets
    // are reset to 10 for owned cars too.
    PlayerValues::addCar("S14");
    PlayerValues::setValue("CURRENTCAR", "S14");
    PlayerValues::replaceElementInDataSet("S14", "PAINTTYPE", "0");
    PlayerValues::replaceElementInDataSet("S14", "BODYCOLOR", "3.4.5");
    PlayerValues::replaceElementInDataSet("S14", "FRONTOFFSET", "25");
    PlayerValues::replaceElementInDataSet("S14", "REAROFFSET", "30");
    // S15 is not owned, so this colour must give way to the factory look.
    PlayerValues::replaceElementInDataSet("S15", "BODYCOLOR", "7.7.7");
    PlayerValues::replaceElementInDataSet("EVO", "TURBO", "0");
    PlayerValues::replaceElementInDataSet("EVO", "TURBOMAX", "0");
    // Stage 1 is below M1's factory stage 2 but is not "0", so addTurbo has to leave it.
    PlayerValues::replaceElementInDataSet("M1", "TURBO", "1");
    PlayerValues::replaceElementInDataSet("M1", "TURBOMAX", "1");
    // All 25 elements have to go. If the ownership entry stayed, addCarData would take RWB for a
    // known car and write nothing.
    for (const CarElementDefault& d : kCarDataDefaults) s.deleteKey(PlayerValues::encode("RWB_" + std::string(d.element)));
}

void expectMigrated(const Entries& e) {
    EXPECT_EQ(e.at("Version"), "3");
    EXPECT_EQ(e.at("PLAYERMONEY"), "1234");
    EXPECT_EQ(e.at("CURRENTCAR"), "S14");
    for (std::string_view id : kCarIds) {
        EXPECT_EQ(carValue(e, id, "FRONTOFFSET"), "10") << id;
        EXPECT_EQ(carValue(e, id, "REAROFFSET"), "10") << id;
    }
    EXPECT_EQ(carValue(e, "S14", "PAINTTYPE"), "0") << "owned cars keep their paint";
    EXPECT_EQ(carValue(e, "S14", "BODYCOLOR"), "3.4.5");
    EXPECT_EQ(carValue(e, "S15", "BODYCOLOR"), "97.87.0") << "unowned cars get the factory look back";
    EXPECT_EQ(carValue(e, "EVO", "TURBO"), "2");
    EXPECT_EQ(carValue(e, "EVO", "TURBOMAX"), "2");
    EXPECT_EQ(carValue(e, "M1", "TURBO"), "1") << "a bought stage is kept";
    EXPECT_EQ(carValue(e, "M1", "TURBOMAX"), "1");
    EXPECT_EQ(carValue(e, "RWB", "ISBOUGHT"), "0") << "a car new in this version gets factory data";
    // Turbo and colour reach RWB only if addCarData runs before addTurbo and visualUpdate, because
    // those two skip cars without data.
    EXPECT_EQ(carValue(e, "RWB", "TURBOMAX"), "2");
    EXPECT_EQ(carValue(e, "RWB", "BODYCOLOR"), "100.54.0");
    EXPECT_EQ(carValue(e, "RWB", "BRAKEBIAS"), "70");
}

TEST_F(GeneralTest, SaveWithoutVersionIsMigratedOnce) {
    makeOlderSave(std::nullopt);
    // The start-up inside makeOlderSave has already logged "New car RWB" once, so without this the
    // count below would be 2.
    eng::log::clearLines();
    runStartUp();
    expectMigrated(entries());
    EXPECT_EQ(eng::log::count(eng::LogLevel::Info, "New car RWB"), 1u);
    PlayerValues::replaceElementInDataSet("S14", "FRONTOFFSET", "25");
    runStartUp();
    EXPECT_EQ(PlayerValues::paintInDataSet("S14", "FRONTOFFSET"), "25") << "migrated once only";
}

TEST_F(GeneralTest, SaveOfVersionTwoIsMigrated) {
    makeOlderSave("2");
    runStartUp();
    expectMigrated(entries());
}

TEST_F(GeneralTest, SaveOfVersionThreeIsNotMigrated) {
    makeOlderSave("3");
    runStartUp();
    EXPECT_EQ(PlayerValues::paintInDataSet("S14", "FRONTOFFSET"), "25");
    // RWB's data was deleted, and with Version at 3 nothing brings it back. An absent element
    // reads as an empty text.
    EXPECT_EQ(PlayerValues::paintInDataSet("RWB", "ISBOUGHT"), "");
}

// ---- failures: nothing half written ----------------------------------------------

// What any load may find, however the previous one ended: the save either
// does not exist or holds its whole first-run data; "Version" 3 only with
// migrated offsets; and no car with only part of its data set.
void expectConsistent(const Entries& e, const std::string& when) {
    // Fits only saves that grew from a fresh install, since the money and the current car are
    // compared with their first-run values.
    std::size_t playerEntries = 0;
    for (const auto& [key, value] : e) {
        if (std::find(kPlainKeys.begin(), kPlainKeys.end(), key) == kPlainKeys.end()) ++playerEntries;
    }
    // The marker and the first-run data are committed together, so without the marker only plain
    // settings may be present.
    if (!e.count("havefile")) {
        EXPECT_EQ(playerEntries, 0u) << when << ": player data without the save marker";
        EXPECT_FALSE(e.count("Version")) << when;
        return;
    }
    EXPECT_EQ(e.count("PLAYERMONEY") ? e.at("PLAYERMONEY") : "", "25000") << when;
    EXPECT_EQ(e.count("CURRENTCAR") ? e.at("CURRENTCAR") : "", "AE86") << when;
    EXPECT_EQ(carValue(e, "AE86", "ISBOUGHT"), "1") << when;
    for (std::string_view id : kCarIds) {
        for (const CarElementDefault& d : kCarDataDefaults)
            EXPECT_NE(carValue(e, id, d.element), "<absent>") << when << ": " << id << "_" << d.element;
    }
    // A save with the marker but no Version is allowed: the first run was committed and the
    // migration was not. The next start-up then migrates it.
    if (e.count("Version")) {
        EXPECT_EQ(e.at("Version"), "3") << when;
        for (std::string_view id : kCarIds) {
            EXPECT_EQ(carValue(e, id, "FRONTOFFSET"), "10") << when << ": " << id;
            EXPECT_EQ(carValue(e, id, "REAROFFSET"), "10") << when << ": " << id;
        }
    }
}

// Plain names of the writes a fresh install makes, in order.
std::vector<std::string> freshInstallWrites() {
    auto saved = PrefStore::releaseCurrent();
    PrefStore::setCurrent(PrefStore::openInMemory());
    std::vector<std::string> keys;
    // Called before each write, repeated keys included, so an index in this list is also the
    // number of that write in a start-up on an empty store. The failure tests rely on this to pick
    // and name their points.
    PrefStore::current().beforeWrite = [&](std::string_view k) {
        try {
            keys.push_back(PlayerValues::decode(k));
        } catch (const KeyNotFoundError&) {
            keys.emplace_back(k);
        }
    };
    runStartUp();
    PrefStore::setCurrent(std::move(saved));
    return keys;
}

// Has a message of its own, so the log count can tell the injected failure from any other error.
struct SimulatedFault : std::runtime_error {
    SimulatedFault() : runtime_error("simulated write failure") {}
};

TEST_F(GeneralTest, FailingAtAnyWriteLeavesAConsistentSaveThatTheNextLoadCompletes) {
    const std::vector<std::string> writes = freshInstallWrites();
    // Guards the loop below: with a list cut short it would pass after trying only a few failure
    // points.
    ASSERT_GT(writes.size(), 900u);
    eng::log::setEchoToStderr(false);
    // The ~1000 failure points leave only a handful of distinct saves; the
    // next load is checked once per distinct save, which keeps this affordable.
    std::set<Entries> seen;
    for (std::size_t failAt = 0; failAt < writes.size(); ++failAt) {
        PrefStore::setCurrent(PrefStore::openInMemory());
        std::size_t n = 0;
        store().beforeWrite = [&](std::string_view) {
            // The counter equals failAt just once, so one start-up meets one fault. With failAt 2
            // the first two writes go through and the third throws.
            if (n++ == failAt) throw SimulatedFault();
        };
        runStartUp();
        // The store is used again for the recovery run, which must not meet the hook.
        store().beforeWrite = nullptr;
        const std::string when = "failing at write " + std::to_string(failAt) + " (" + writes[failAt] + ")";
        // Exactly one error proves both that the fault was reached and that the engine caught and
        // logged it.
        ASSERT_EQ(eng::log::count(eng::LogLevel::Error, "simulated write failure"), 1u) << when;
        eng::log::clearLines();
        Entries left = entries();
        // insert reports false for a save that an earlier failure point already left, and the
        // recovery run is skipped for it.
        if (!seen.insert(left).second) continue;
        expectConsistent(left, when);
        runStartUp();
        ASSERT_EQ(entries(), freshInstall()) << when << ", then a clean start-up";
        // Stops at the first bad point, since hundreds of later ones would most likely repeat the
        // same message.
        if (HasFailure()) break;
    }
    eng::log::setEchoToStderr(true);
    // The start-up commits in eight units: the six plain settings writes
    // ("Volume", "Graphics", "Gyro", "controls", "gearbox", "MULT") and the
    // two transactions. A failure anywhere leaves the units before it, so
    // exactly eight saves can be left; a ninth would be a half-done unit.
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(GeneralTest, ABadCarIdFailsTheFirstRunWithoutMarkingTheSaveCreated) {
    std::vector<std::string> ids = allCarIds();
    // Lower-case letters cannot be encoded, so this id throws. At index 5 it comes after five good
    // cars, which gives the rollback something to undo.
    ids.insert(ids.begin() + 5, "e36");
    runStartUp(ids);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "exception in onStarted of General"), 1u);
    EXPECT_FALSE(store().hasKey("havefile"));
    EXPECT_FALSE(store().hasKey(PlayerValues::encode("AE86_ISBOUGHT"))) << "cars before the bad id rolled back too";
    EXPECT_EQ(store().getInt("Volume"), 100) << "the steps before stay done";
    // The same store with good ids must end as a fresh install does, with no trace of the failed
    // attempt.
    runStartUp();
    EXPECT_EQ(entries(), freshInstall());
}

TEST_F(GeneralTest, MissingShowroomIsAnErrorNamingTheFix) {
    eng::Engine engine;
    engine.createObject("Garage").addComponent<General>();
    engine.runFrame(0.02f);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "General.cars is not set"), 1u);
    // Without a showroom the first run must not mark the save as created, or a later start-up
    // would take the missing car data for done.
    EXPECT_FALSE(store().hasKey("havefile"));
}

// ---- killed during the first run ------------------------------------------------------

fs::path freshFolder(const std::string& tag) {
    const char* base = std::getenv("DRIFT_TEST_TMP");
    // An unset or empty variable falls back to the system's temporary folder.
    const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    static std::atomic<int> counter{0};
    // The process id separates test processes running side by side, and the counter separates
    // calls within one process.
    const fs::path dir = root / ("general-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + tag);
    // Process ids are reused, so a folder of the same name may remain from an earlier run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Child: runs the first start-up on `file` and, just before write `killAt`,
// tells the parent and waits to be killed.
[[noreturn]] void startUpUntilKilled(const fs::path& file, std::size_t killAt, int reportFd) {
    eng::log::setEchoToStderr(false);
    try {
        // Opened in the child, after the fork, so that the file connection belongs to the process
        // that gets killed.
        PrefStore::setCurrent(PrefStore::open(file));
        Zavor_Settings::resetForTests();
        std::size_t n = 0;
        PrefStore::current().beforeWrite = [&](std::string_view) {
            if (n++ != killAt) return;
            const char ready = 'k';
            // One byte tells the parent that write killAt is next and has not happened yet.
            if (::write(reportFd, &ready, 1) != 1) _exit(2);
            // pause returns after a handled signal, hence the loop. The child stays here, with any
            // transaction still open, until SIGKILL ends it.
            for (;;) ::pause();
        };
        runStartUp();
    } catch (...) {
        // _exit leaves without running the exit handlers or flushing the output buffers copied
        // from the parent. The codes tell the cases apart: 2 for a failed report, 3 for an
        // exception, 4 for a start-up that ended before the kill point.
        _exit(3);
    }
    _exit(4);  // every kill point lies inside the start-up
}

TEST_F(GeneralTest, KilledDuringTheFirstRunTheNextLaunchFindsAConsistentSaveAndCompletesIt) {
    const std::vector<std::string> writes = freshInstallWrites();
    // occurrence counts from 0 and drops only when the key matches. indexOf("AE86_ISBOUGHT", 1)
    // therefore passes over the write by addCarData and finds the one that makes the car owned.
    auto indexOf = [&](const std::string& key, int occurrence = 0) {
        for (std::size_t i = 0; i < writes.size(); ++i)
            if (writes[i] == key && occurrence-- == 0) return i;
        throw std::logic_error("no write of " + key);
    };
    const std::size_t marker = indexOf("havefile");
    const std::size_t version = indexOf("Version");
    // Chosen to fall before, inside and after each of the two transactions, because a forked run
    // with a file for every write would take far longer than the in-memory test.
    const std::size_t killPoints[] = {
        0,                               // "Volume", before anything of the save
        marker,                          // the save marker itself
        marker + 1,                      // first car's data
        marker + 333,                    // half way through the cars
        indexOf("PLAYERMONEY"),
        indexOf("AE86_ISBOUGHT", 1),     // the first car becomes owned
        indexOf("CURRENTCAR"),
        indexOf("controls"),             // first run committed, migration not begun
        version,
        indexOf("AE86_FRONTOFFSET", 1),  // the migration's offsets
        writes.size() - 2,               // last write of the migration
        writes.size() - 1,               // "MULT"
    };
    for (std::size_t killAt : killPoints) {
        const std::string when = "killed before write " + std::to_string(killAt) + " (" + writes[killAt] + ")";
        const fs::path dir = freshFolder(std::to_string(killAt));
        const fs::path file = dir / "prefs.sqlite";
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            // Never returns, so the child cannot fall through into the parent's part of the loop.
            startUpUntilKilled(file, killAt, fds[1]);
        }
        ::close(fds[1]);
        char ready = 0;
        // The parent has closed its own copy of the write end. If the child exits early, read
        // therefore returns 0 instead of blocking, and reached is false.
        const bool reached = ::read(fds[0], &ready, 1) == 1;
        ::close(fds[0]);
        ::kill(pid, SIGKILL);
        // The signal is sent even if the child has already exited: until waitpid collects it, its
        // process id cannot pass to another process.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(reached) << when << ": the child never got there (exit status " << status << ")";
        // Confirms that the child died by the signal and not by an exit of its own, so no orderly
        // shutdown touched the file.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << when;

        // Opened only after waitpid, when the child no longer holds the file. This is the next
        // launch finding whatever the kill left.
        PrefStore::setCurrent(PrefStore::open(file));
        expectConsistent(entries(), when);
        runStartUp();
        EXPECT_EQ(entries(), freshInstall()) << when << ", then the next launch";
        // Lets go of the store before the folder with its file is deleted.
        PrefStore::setCurrent(nullptr);
        fs::remove_all(dir);
        if (HasFailure()) break;
    }
}

// ---- the vehicle settings object ---------------------------------------------------------

TEST(ZavorSettingsInstance, LoadsTheContentsAssetOnceAndKeepsIt) {
    Zavor_Settings::resetForTests();
    {
        eng::Engine engine;
        engine.registerAsset<Zavor_Settings>(Zavor_Settings::kAssetPath, [] {
            auto s = std::make_shared<Zavor_Settings>();
            // Differs from the default 2.0, so reading 7 proves that the registered asset was
            // used.
            s->gyroSensitivity = 7.0f;
            return s;
        });
        EXPECT_FLOAT_EQ(Zavor_Settings::Instance().gyroSensitivity, 7.0f);
        Zavor_Settings::Instance().useAutomaticGear = false;
    }
    // Nothing is registered with this engine, so 7 and the changed gear flag can only come from
    // the object kept since the first engine.
    eng::Engine later;  // a later engine in the same process sees the same object
    EXPECT_FALSE(Zavor_Settings::Instance().useAutomaticGear);
    EXPECT_FLOAT_EQ(Zavor_Settings::Instance().gyroSensitivity, 7.0f);
    // Forgets the kept object, so the next Instance call has to load again, this time with `later`
    // as the engine.
    Zavor_Settings::resetForTests();
    EXPECT_FLOAT_EQ(Zavor_Settings::Instance().gyroSensitivity, 2.0f) << "default asset when the content has none";
    EXPECT_NE(later.loadAsset<Zavor_Settings>(Zavor_Settings::kAssetPath), nullptr);
    // Leaves no settings object behind for tests that run afterwards.
    Zavor_Settings::resetForTests();
}

}  // namespace
