#include "race/SpawnPoint.h"

#include "data/PlayerValues.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "vehicle_support/Zavor_Camera.h"

void SpawnPoint::onStarted() {
    eng::PrefStore& prefs = eng::PrefStore::current();
    const std::string id = prefs.getInt("TestDrive") == kTestDrivePending ? prefs.getString("TestCar")
                                                                           : PlayerValues::getValue("CURRENTCAR");
    eng::Engine& engine = gameObject().engine();
    // An unknown id gives an empty template, and instantiating it throws a
    // TemplateError naming "CARS/<id>": the hook stops there, nothing is spawned.
    const eng::Template car = engine.loadTemplate("CARS/" + id);
    eng::GameObject& spawned = engine.instantiate(car, transform().position(), transform().rotation());
    spawned_.reset(&spawned);
    if (Zavor_Camera* cam = camera.get()) cam->playerCar.reset(&spawned);
    prefs.setInt("TestDrive", 0);
}

void SpawnPoint::ToMenu() { gameObject().engine().loadScene("Garage_scene"); }
