#include "race/SpawnPoint.h"

#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "vehicle_support/Zavor_Camera.h"

namespace {

std::string unknownCarMessage(bool testDrive, const std::string& id) {
    const std::string entry =
        testDrive ? "\"TestCar\" (a test drive is pending: \"TestDrive\" is 43)" : "\"CURRENTCAR\"";
    const std::string held = id.empty() ? "no car id" : "'" + id + "', which has no CARS/" + id + " template";
    std::string fix = "choose a car in the garage, or move prefs.sqlite away to start a fresh save";
    if (testDrive) fix = "store 0 under \"TestDrive\" to drive the current car instead";
    else if (id.empty()) fix = "run the game once without --scene, so that the garage's first-run start-up writes the save";
    return "no car to spawn: the save's " + entry + " holds " + held + "; fix: " + fix;
}

}  // namespace

void SpawnPoint::onStarted() {
    eng::PrefStore& prefs = eng::PrefStore::current();
    const bool testDrive = prefs.getInt("TestDrive") == kTestDrivePending;
    const std::string id = testDrive ? prefs.getString("TestCar") : PlayerValues::getValue("CURRENTCAR");
    eng::Engine& engine = gameObject().engine();
    // An id without a car template stops the hook here, before anything is
    // spawned or "TestDrive" is cleared. The id comes from the save, so the
    // error says which entry holds it and how a player gets past it, rather
    // than the template registry's advice to a developer.
    if (!engine.hasTemplate("CARS/" + id)) throw eng::TemplateError(unknownCarMessage(testDrive, id));
    const eng::Template car = engine.loadTemplate("CARS/" + id);
    eng::GameObject& spawned = engine.instantiate(car, transform().position(), transform().rotation());
    spawned_.reset(&spawned);
    if (Zavor_Camera* cam = camera.get()) cam->playerCar.reset(&spawned);
    prefs.setInt("TestDrive", 0);
}

void SpawnPoint::ToMenu() { gameObject().engine().loadScene("Garage_scene"); }
