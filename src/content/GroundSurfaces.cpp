#include "content/GroundSurfaces.h"

#include "engine/physics/SurfaceMaterial.h"

namespace {
std::shared_ptr<eng::SurfaceMaterial> make(const char* name, float friction, float bounce) {
    auto m = std::make_shared<eng::SurfaceMaterial>();
    m->name = name;
    m->dynamicFriction = friction;
    m->staticFriction = friction;
    m->bounciness = bounce;
    return m;
}
}  // namespace

// Friction here is the body contact friction only (a car on its roof, a
// body against a wall); tyre grip comes from the ground-material table.
std::shared_ptr<eng::SurfaceMaterial> GroundSurfaces::asphalt() {
    static const auto m = make("Asphalt", 0.7f, 0.0f);
    return m;
}
std::shared_ptr<eng::SurfaceMaterial> GroundSurfaces::grass() {
    static const auto m = make("Grass", 0.5f, 0.0f);
    return m;
}
std::shared_ptr<eng::SurfaceMaterial> GroundSurfaces::dirt() {
    static const auto m = make("Dirt", 0.55f, 0.0f);
    return m;
}
std::shared_ptr<eng::SurfaceMaterial> GroundSurfaces::sand() {
    static const auto m = make("Sand", 0.6f, 0.0f);
    return m;
}
std::shared_ptr<eng::SurfaceMaterial> GroundSurfaces::barrier() {
    static const auto m = make("Barrier", 0.25f, 0.1f);
    return m;
}
std::shared_ptr<eng::SurfaceMaterial> GroundSurfaces::carBody() {
    static const auto m = make("Car Body", 0.3f, 0.05f);
    return m;
}
