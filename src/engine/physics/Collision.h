#pragma once
// What the collision-begun hook receives (Component::onCollisionBegun).
#include <vector>

#include "engine/math/Vec.h"

namespace eng {

class Collider;
class RigidBody;
class GameObject;

// One contact, seen from the object receiving the hook.
struct ContactPoint {
    // world, m: midway between the two surfaces, carried along with the
    // receiving body to where the step left it (the pose its hook sees), so
    // taken into its frame it names the spot on it that touched.
    Vec3 point;
    Vec3 normal;                      // unit, world: points from the other collider towards this one
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    float separation = 0;             // m: distance between the surfaces, negative when penetrating
};

// A collision that began this physics step, seen from the object receiving the
// hook. The pointers are valid during the hook call.
struct Collision {
    std::vector<ContactPoint> contacts;  // at least one
    // m/s, world: this body's velocity minus the other's at the first contact,
    // taken before the step that resolved the impact (so a car that hits a
    // wall head-on at 20 m/s reads about 20 m/s here).
    Vec3 relativeVelocity;
    Collider* collider = nullptr;     // the other collider (of the first contact)
    RigidBody* rigidbody = nullptr;   // the other's rigid body; null for static ground
    GameObject* gameObject = nullptr; // the other collider's object (its layer tells what was hit)
    Vec3 impulse;                     // N s, world: total impulse the solver applied to this object
};

}  // namespace eng
