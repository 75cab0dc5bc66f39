#include "content/GameContent.h"

#include <memory>

#include "content/VehicleAssets.h"
#include "engine/core/Engine.h"
#include "vehicle_support/Zavor_Settings.h"

void registerGameContent(eng::Engine& engine) { registerSettingsAsset(engine); }

void registerSettingsAsset(eng::Engine& engine) {
    // The struct's defaults hold the game's keys, behaviour and volumes; the
    // sounds and templates are filled in here.
    engine.registerAsset<Zavor_Settings>(Zavor_Settings::kAssetPath, [] {
        auto settings = std::make_shared<Zavor_Settings>();
        VehicleAssets::configureSettings(*settings);
        return settings;
    });
}
