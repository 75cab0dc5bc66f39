#include "data/General.h"

#include <stdexcept>

#include "data/PlayerValues.h"
#include "engine/audio/Audio.h"
#include "engine/core/PrefStore.h"
#include "engine/render/Quality.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

constexpr int kTargetFrameRate = 60;      // frames per second
constexpr int32_t kDefaultVolume = 100;   // percent
constexpr int32_t kDefaultGraphics = 0;   // high
constexpr int32_t kDefaultGyro = 200;     // hundredths: gain 2.0
constexpr int32_t kTiltControls = 0;
constexpr int32_t kButtonControls = 1;
constexpr int32_t kAutomaticGearbox = 0;
constexpr const char* kSaveVersion = "3";
constexpr const char* kStartingCash = "25000";
constexpr const char* kFirstCar = "AE86";

eng::PrefStore& store() { return eng::PrefStore::current(); }

}  // namespace

void General::onStarted() {
    eng::FrameRate::setTarget(kTargetFrameRate);
    applyVolume();
    applyGraphics();
    applyGyro();
    createSaveOnFirstRun();
    applyControls();
    applyGearbox();
    migrateOldSave();
    // Placing the current car in the showroom (and refreshing its buttons and
    // cash label) belongs here, between the migration and "MULT"; it arrives
    // with the showroom of the garage screens, which adds Cars::carPlacer.
    store().setInt("MULT", 1);
}

void General::CreateSaveFile() {
    if (!cars) {
        throw std::logic_error("General.cars is not set on '" + gameObject().path() +
                               "'; fix: point it at the scene's Cars showroom in the garage scene data");
    }
    for (const std::string& id : cars->carNames) PlayerValues::addCarData(id);
}

void General::applyVolume() {
    if (store().hasKey("Volume")) {
        eng::Audio::setMasterVolume(static_cast<float>(store().getInt("Volume")) / 100.0f);
    } else {
        store().setInt("Volume", kDefaultVolume);
        eng::Audio::setMasterVolume(1.0f);
    }
}

// A stored level is a choice the player made on the settings screen, so it
// may rebuild expensive state (anti-aliasing, shadows); the first run's
// default is applied without, since nothing has been built yet.
void General::applyGraphics() {
    if (store().hasKey("Graphics")) {
        eng::Quality::setLevel(store().getInt("Graphics"), true);
    } else {
        store().setInt("Graphics", kDefaultGraphics);
        eng::Quality::setLevel(kDefaultGraphics, false);
    }
}

void General::applyGyro() {
    if (store().hasKey("Gyro")) {
        Zavor_Settings::Instance().gyroSensitivity = static_cast<float>(store().getInt("Gyro")) / 100.0f;
    } else {
        store().setInt("Gyro", kDefaultGyro);
        Zavor_Settings::Instance().gyroSensitivity = 2.0f;
    }
}

// "havefile" marks the save as created, and nothing repeats the starting
// cash, the owned first car or "CURRENTCAR" later; so the marker and that data
// commit together or not at all.
void General::createSaveOnFirstRun() {
    if (store().hasKey("havefile")) return;
    eng::PrefStore::Transaction tx(store());
    store().setString("havefile", "true");
    CreateSaveFile();
    PlayerValues::setValue("PLAYERMONEY", kStartingCash);
    PlayerValues::addTurbo();
    PlayerValues::visualUpdate();
    PlayerValues::addCar(kFirstCar);
    PlayerValues::setValue("CURRENTCAR", kFirstCar);
    tx.commit();
}

void General::applyControls() {
    Zavor_Settings& settings = Zavor_Settings::Instance();
    int32_t controls = kTiltControls;
    if (store().hasKey("controls")) {
        controls = store().getInt("controls");
    } else {
        store().setInt("controls", kTiltControls);
    }
    // 1 is the on-screen buttons; 2, and any other non-zero value, the wheel.
    settings.useAccelerometerForSteering = controls == kTiltControls;
    settings.useSteeringWheelForSteering = controls != kTiltControls && controls != kButtonControls;
}

void General::applyGearbox() {
    if (store().hasKey("gearbox")) {
        Zavor_Settings::Instance().useAutomaticGear = store().getInt("gearbox") == kAutomaticGearbox;
    } else {
        store().setInt("gearbox", kAutomaticGearbox);
        Zavor_Settings::Instance().useAutomaticGear = true;
    }
}

// Saves without "Version" (older versions, and the first run just made) or
// with another version get the current car list's factory data, factory
// turbos and paint on unowned cars, and neutral track offsets. "Version" is
// written first, as it always was, but inside the same transaction, so it
// becomes visible only together with the migrated data.
void General::migrateOldSave() {
    const bool hasVersion = store().hasKey("Version");
    const bool needed = hasVersion ? store().getString("Version") != kSaveVersion : store().hasKey("havefile");
    if (!needed) return;
    eng::PrefStore::Transaction tx(store());
    store().setString("Version", kSaveVersion);
    CreateSaveFile();
    PlayerValues::addTurbo();
    PlayerValues::visualUpdate();
    PlayerValues::AddOffset();
    tx.commit();
}
