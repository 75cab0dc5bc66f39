#pragma once
// The physics world: rigid bodies, colliders and wheels of one engine, on
// Bullet (an implementation detail of this folder).
//
// Order inside one physics step (Engine::physicsStep):
//   1. every component's onPhysicsStep hook (the vehicle sets motor torque,
//      brake torque and steer angle, adds its forces);
//   2. onPhysicsAdvance: colliders and bodies added, removed, moved or
//      changed since the last step are brought into the world; forces given
//      through RigidBody::add* are applied; linear and angular drag; then for
//      every body (in the order the bodies were enabled) its wheels (in the
//      order they were enabled) cast their suspension rays and the tyre forces
//      are solved and applied; then the world advances one fixed step with
//      continuous collision for fast bodies; poses are written back to the
//      transforms;
//   3. onPhysicsEvents: collision-begun, trigger-entered and trigger-left
//      hooks, in a stable order (the order the touching pairs first appeared).
// No wall-clock time and no unordered iteration enter a step, so the same
// scenario run twice gives bit-identical poses.
//
// Hooks: a rigid body (all its solid colliders together), a static collider
// and a trigger collider each count as one party. Collision begun goes once
// per touch of two parties, to every component on the object of the collider
// touched and on the object of its rigid body, each with the other side's
// view; a touch ends after a few steps without contact (resting contacts may
// drop out for a step). Trigger entered / left go once per overlap of a
// trigger with a party, to both sides. A collider or body that leaves the
// world (disabled, destroyed) ends its touches without hooks.
//
// Sleep: a body asleep stays put until something wakes it. Anything that
// takes a solid contact away from under it between steps (the other side
// leaving the world, moved, reshaped, made a trigger, or refused by a layer
// change) wakes it at once, so it falls in the next step; docs/engine.md.
//
// Layers: the collision matrix uses the layer of a body's object for the
// whole body, and each static or trigger collider's own object layer; ray
// queries test the layer of each collider hit.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/math/Vec.h"

namespace eng {

class Collider;
class RigidBody;
class WheelPhysics;
class GameObject;

namespace physics_detail {
struct WorldImpl;
}

struct RaycastHit {
    Vec3 point;                       // world, m
    Vec3 normal;                      // unit, world, of the surface hit
    float distance = 0;               // m from the ray origin
    Collider* collider = nullptr;
    RigidBody* rigidbody = nullptr;   // the collider's rigid body, or null for static colliders
    GameObject* gameObject() const;   // the collider's object (null without a hit)
};

struct QueryOptions {
    std::uint32_t layerMask = 0xFFFFFFFFu;  // bit n: colliders on layer n are hit
    bool hitTriggers = false;
    // Skips this body and everything in its object's hierarchy (the car's
    // own colliders, triggers and sub-bodies).
    const RigidBody* ignoreBody = nullptr;
};

class PhysicsWorld : public EngineSystem {
public:
    static constexpr int kOrder = 100;
    static constexpr int kLayerCount = 32;

    PhysicsWorld();
    ~PhysicsWorld() override;

    // The world of `engine`, made on first use. In line: the wheels and the
    // car's aids look it up several times a step.
    static PhysicsWorld& of(Engine& engine) { return engine.systemOrCreate<PhysicsWorld>(kOrder); }

    const char* systemName() const override { return "PhysicsWorld"; }

    Vec3 gravity() const { return gravity_; }  // m/s^2
    void setGravity(Vec3 g);

    // Layer collision matrix (symmetric); every pair collides by default.
    // Raycasts ignore it and use their own layer mask.
    void setLayersCollide(int a, int b, bool collide);
    bool layersCollide(int a, int b) const;

    // Closest hit along the ray within maxDistance (m, > 0; infinite reads as
    // 1e6 m). dir need not be unit; a zero dir hits nothing. Points world, m.
    bool raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit* hit = nullptr, QueryOptions opts = {});
    bool linecast(Vec3 from, Vec3 to, RaycastHit* hit = nullptr, QueryOptions opts = {});
    // Every hit along the ray, nearest first.
    std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 dir, float maxDistance, QueryOptions opts = {});

    // Iterations of the tyre-force solver per step (more: stiffer holding of a
    // parked car with many wheels; 8 holds four wheels to well below 1 mm/s).
    int wheelSolverIterations = 8;

    std::size_t bodyCount() const;
    std::size_t colliderCount() const;
    // Line queries answered from the world's cache of unchanged queries
    // (physics_detail::RayCache) instead of a new Bullet ray, since creation.
    std::uint64_t rayCacheHits() const;
    // The objects a line query's broadphase walk hands on for a closer look,
    // in order, each as the game object of its body or collider: from the
    // world's own walk and from Bullet's. For tests, which hold them equal.
    struct RayWalks {
        std::vector<const GameObject*> ours, bullets;
        bool viaGrid = false;  // ours looked at the still parts of the world through their grid
    };
    RayWalks rayWalksForTests(Vec3 from, Vec3 to);
    // Tests: Bullet's own walks of the step (the pairs' dispatch, the island
    // pass, the solve, the sleep update) instead of the world's, which must
    // leave every result the same; and the steps so far whose island pass
    // was the world's own.
    void useBulletStepForTests(bool on);
    std::uint64_t singleIslandStepsForTests() const;
    // While Bullet's walks are on, the dispatcher also compares every object
    // it would have taken as unchanged without a look: the looks since
    // creation that found a change there anyway (a write that did not mark
    // the object; there must be none).
    std::uint64_t unmarkedChangesForTests() const;
    // A line query's answer from Bullet's own ray test of the world (no
    // cache, no mesh grids), for tests to hold the world's answers to.
    bool bulletLinecastForTests(Vec3 from, Vec3 to, RaycastHit* hit = nullptr, QueryOptions opts = {});
    // The triangles of a mesh collider a line query tests, in order, each as
    // its index in the mesh: through the mesh's grid, and through Bullet's
    // walk of the mesh's tree. viaGrid is false when the grid left the ray to
    // Bullet (ours is then Bullet's walk too). For tests, which hold them equal.
    struct MeshRayTriangles {
        std::vector<int> ours, bullets;
        bool viaGrid = false;
    };
    MeshRayTriangles meshRayTrianglesForTests(const Collider& mesh, Vec3 from, Vec3 to);
    // Structural changes are picked up at the next step or query (a
    // re-parented collider joins the body now above it at the next step);
    // this one forces a full re-scan (after re-parenting wheels under
    // another body).
    void markStructureChanged() { structureDirty_ = true; }

    // EngineSystem
    void onPhysicsAdvance(Engine& engine, float dt) override;
    void onPhysicsEvents(Engine& engine) override;
    void onObjectDestroyed(GameObject& object) override;

private:
    friend class RigidBody;
    friend class Collider;
    friend class WheelPhysics;
    void addBody(RigidBody& body);
    void removeBody(RigidBody& body);
    void addCollider(Collider& collider);
    void removeCollider(Collider& collider);
    void addWheel(WheelPhysics& wheel);
    void removeWheel(WheelPhysics& wheel);
    void syncStructure();  // brings registrations and changed fields into Bullet

    std::unique_ptr<physics_detail::WorldImpl> impl_;
    Vec3 gravity_{0, -9.81f, 0};
    std::uint32_t layerMatrix_[kLayerCount];
    bool structureDirty_ = false;
    bool layersDirty_ = false;
};

}  // namespace eng
