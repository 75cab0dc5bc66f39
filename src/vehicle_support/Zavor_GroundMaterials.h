#pragma once
// Ground-material table: per surface material, the tyre stiffness, the slip
// above which ground particles fly, the wheel damping, the particles and the
// skid sound. Entry 0 is the default ground (asphalt); the table holds at
// least one entry. One process-wide instance, loaded once from
// "ZavorAssets/Zavor_GroundMaterials".
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace eng {
struct SurfaceMaterial;
struct AudioClip;
}  // namespace eng

struct GroundMaterialFrictions {
    std::shared_ptr<eng::SurfaceMaterial> groundMaterial;  // matched by identity
    // Factors >= 0 that become the wheel's curve stiffness on this ground
    // (the sideways one times the traction helper's factor).
    float forwardStiffness = 1;
    float sidewaysStiffness = 1;
    // The particles emit while |sideways slip| (rad) or |forward slip|
    // (ratio) is above this.
    float slip = 0.25f;
    float damp = 1;           // N m s/rad, >= 0: the wheel's spin damping rate on this ground
    eng::Template groundParticles;  // particle template, one per wheel
    std::shared_ptr<eng::AudioClip> groundSound;  // skid sound on this ground
};

struct Zavor_GroundMaterials {
    static constexpr const char* kAssetPath = "ZavorAssets/Zavor_GroundMaterials";

    std::vector<GroundMaterialFrictions> frictions;
    bool useTerrainSplatMapForGroundFrictions = false;
    std::shared_ptr<eng::SurfaceMaterial> terrainPhysicMaterial;
    std::vector<int> terrainSplatMapIndex;  // entry index per terrain texture layer

    // The table of the running game, loaded from the current engine's assets
    // on first use and kept. Every wheel reads it each physics step, so the
    // kept case is inline.
    static Zavor_GroundMaterials& Instance() { return kept_ ? *kept_ : load(); }
    static void resetForTests();

private:
    static Zavor_GroundMaterials& load();
    // Shared with the engine's asset slot, so the table outlives the engine it
    // came from: wheels of a later engine in the same process keep reading it.
    static inline std::shared_ptr<Zavor_GroundMaterials> kept_;
};
