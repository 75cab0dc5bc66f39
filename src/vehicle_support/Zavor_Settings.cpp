/*
 * Fills the kept pointer the first time Instance() finds it empty.
 */
#include "vehicle_support/Zavor_Settings.h"

#include <memory>

#include "content/GameContent.h"
#include "engine/core/Engine.h"

Zavor_Settings& Zavor_Settings::load() {
    eng::Engine& engine = eng::Engine::current();
    kept_ = engine.loadAsset<Zavor_Settings>(kAssetPath);
    // A null result means no content registered the asset, so the default is registered and looked
    // up.
    if (!kept_) {
        registerSettingsAsset(engine);
        kept_ = engine.loadAsset<Zavor_Settings>(kAssetPath);
    }
    return *kept_;
}

void Zavor_Settings::resetForTests() { kept_.reset(); }
