#pragma once
// The vehicle package's shared assets: the ground-material table, the ground
// and spark particle templates and the skid-mark manager template.
#include <memory>

#include "engine/core/Engine.h"

struct Zavor_GroundMaterials;
class Zavor_Settings;

struct VehicleAssets {
    static constexpr const char* kSkidmarksTemplate = "ZavorAssets/Skidmarks Manager";
    static constexpr const char* kContactSparksTemplate = "ZavorAssets/Particles/Contact Sparks";
    static constexpr const char* kAsphaltSmokeTemplate = "ZavorAssets/Particles/Asphalt Smoke";
    static constexpr const char* kGrassTemplate = "ZavorAssets/Particles/Grass";
    static constexpr const char* kDirtTemplate = "ZavorAssets/Particles/Dirt";
    static constexpr const char* kSandTemplate = "ZavorAssets/Particles/Sand";

    // Registers the templates above and the table at
    // Zavor_GroundMaterials::kAssetPath.
    static void registerAll(eng::Engine& engine);
    // The table's contents: entry 0 asphalt, 1 grass, 2 dirt, 3 sand.
    static std::shared_ptr<Zavor_GroundMaterials> makeGroundMaterials();
    // The templates themselves, usable without registration (the settings
    // and the table hold them, and outlive any one engine).
    static eng::Template templateOf(const char* path);
    // The game's vehicle configuration on top of the struct's defaults: the
    // shared sounds, the skid-mark manager and the spark template.
    static void configureSettings(Zavor_Settings& settings);
};
