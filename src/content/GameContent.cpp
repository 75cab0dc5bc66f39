/*
 * Registers the game's content with the engine by name; no car or garage is built here.
 */
#include "content/GameContent.h"

#include "content/CarTemplates.h"
#include "content/GarageScene.h"
#include "content/TestPad.h"
#include "content/VehicleAssets.h"
#include "engine/core/Engine.h"

// registerSettingsAsset is in SettingsAsset.cpp.
void registerGameContent(eng::Engine& engine) {
    registerSettingsAsset(engine);
    VehicleAssets::registerAll(engine);
    // Each car's builder keeps a reference to its table row, so the rows must not move afterwards.
    CarTemplates::registerAll(engine);
    TestPad::registerScene(engine);
    GarageScene::registerScene(engine);
}
