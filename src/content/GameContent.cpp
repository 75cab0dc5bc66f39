#include "content/GameContent.h"

#include <memory>

#include "engine/core/Engine.h"
#include "vehicle_support/Zavor_Settings.h"

void registerGameContent(eng::Engine& engine) { registerSettingsAsset(engine); }

void registerSettingsAsset(eng::Engine& engine) {
    // The defaults of the struct are the game's configuration for now; the
    // fields only the cars read are set here as they arrive.
    engine.registerAsset<Zavor_Settings>(Zavor_Settings::kAssetPath, [] { return std::make_shared<Zavor_Settings>(); });
}
