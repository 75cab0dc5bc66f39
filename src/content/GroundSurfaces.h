#pragma once
// The surface materials of the game's grounds. One object per ground for the
// whole process: the ground-material table matches wheels to its entries by
// material identity, so every collider of a ground must hold this very
// object (never a copy with the same name).
#include <memory>

namespace eng {
struct SurfaceMaterial;
}

struct GroundSurfaces {
    static std::shared_ptr<eng::SurfaceMaterial> asphalt();  // entry 0, the default ground
    static std::shared_ptr<eng::SurfaceMaterial> grass();
    static std::shared_ptr<eng::SurfaceMaterial> dirt();
    static std::shared_ptr<eng::SurfaceMaterial> sand();
    // Walls, kerbs and barriers: low friction so a car scraping along slides off.
    static std::shared_ptr<eng::SurfaceMaterial> barrier();
    // Car bodies.
    static std::shared_ptr<eng::SurfaceMaterial> carBody();
};
