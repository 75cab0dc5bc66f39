// The vehicle settings asset lives in its own file so that loading the
// settings (the garage does, through Zavor_Settings::Instance) does not pull
// every car template into a program.
#include <memory>

#include "content/GameContent.h"
#include "content/VehicleAssets.h"
#include "engine/core/Engine.h"
#include "vehicle_support/Zavor_Settings.h"

void registerSettingsAsset(eng::Engine& engine) {
    // The struct's defaults hold the game's keys, behaviour and volumes; the
    // sounds and templates are filled in here.
    engine.registerAsset<Zavor_Settings>(Zavor_Settings::kAssetPath, [] {
        auto settings = std::make_shared<Zavor_Settings>();
        VehicleAssets::configureSettings(*settings);
        return settings;
    });
}
