#pragma once
// Registration of the game's content with an engine: scenes, templates and
// assets. The game calls registerGameContent once after making its engine;
// each content family has its own register function, which
// registerGameContent calls.
namespace eng {
class Engine;
}

void registerGameContent(eng::Engine& engine);

// The vehicle settings object at "ZavorAssets/Zavor_Settings".
void registerSettingsAsset(eng::Engine& engine);
