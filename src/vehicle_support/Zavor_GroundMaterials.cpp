#include "vehicle_support/Zavor_GroundMaterials.h"

#include <stdexcept>
#include <string>

Zavor_GroundMaterials& Zavor_GroundMaterials::load() {
    std::shared_ptr<Zavor_GroundMaterials> loaded =
        eng::Engine::current().loadAsset<Zavor_GroundMaterials>(kAssetPath);
    if (!loaded) {
        throw std::runtime_error(std::string("Zavor_GroundMaterials: no asset registered at \"") + kAssetPath +
                                 "\"; register the ground-material table in src/content "
                                 "(engine.registerAsset<Zavor_GroundMaterials>) before any car is created");
    }
    // Every wheel falls back to entry 0 on unknown ground, so an empty table
    // would only fail later, deep inside a physics step.
    if (loaded->frictions.empty()) {
        throw std::runtime_error(std::string("Zavor_GroundMaterials: the table at \"") + kAssetPath +
                                 "\" has no entries; give it at least entry 0 (the default ground) in src/content");
    }
    kept_ = std::move(loaded);
    return *kept_;
}

void Zavor_GroundMaterials::resetForTests() { kept_.reset(); }
