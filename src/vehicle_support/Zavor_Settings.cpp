#include "vehicle_support/Zavor_Settings.h"

#include <memory>

#include "content/GameContent.h"
#include "engine/core/Engine.h"

namespace {
// Shared with the engine's asset slot, so the object outlives the engine it
// came from: cars of a later engine in the same process keep reading it.
std::shared_ptr<Zavor_Settings>& kept() {
    static std::shared_ptr<Zavor_Settings> settings;
    return settings;
}
}  // namespace

Zavor_Settings& Zavor_Settings::Instance() {
    std::shared_ptr<Zavor_Settings>& slot = kept();
    if (slot) return *slot;
    eng::Engine& engine = eng::Engine::current();
    slot = engine.loadAsset<Zavor_Settings>(kAssetPath);
    if (!slot) {
        registerSettingsAsset(engine);
        slot = engine.loadAsset<Zavor_Settings>(kAssetPath);
    }
    return *slot;
}

void Zavor_Settings::resetForTests() { kept().reset(); }
