#pragma once
// Surface material of a collider: friction and bounciness for the rigid-body
// contacts, and an identity that the wheel model looks up in its ground table.
#include <memory>
#include <string>

namespace eng {

// Shared between colliders through std::shared_ptr. Two colliders are "on the
// same ground" when they hold the same material object: the ground-material
// table compares pointers, never names or values.
//
// Rigid-body contacts use dynamicFriction (0..1+, the contact friction of the
// solver) and bounciness (0..1, restitution); the two materials of a contact
// are averaged. staticFriction is kept for content that sets it; the solver has
// a single friction coefficient. Wheels do not use these numbers at all: tyre
// grip comes from the wheel's friction curves and the ground table.
struct SurfaceMaterial {
    std::string name;
    float dynamicFriction = 0.6f;  // >= 0
    float staticFriction = 0.6f;   // >= 0, see above
    float bounciness = 0;          // 0..1
};

using SurfaceMaterialPtr = std::shared_ptr<SurfaceMaterial>;

}  // namespace eng
