#pragma once
// Collision shapes on scene objects.
//
// Every enabled collider on an active object takes part in the physics world
// from the next physics step (or the next query) on, so fields set right after
// addComponent are the ones that count. A collider belongs to the nearest
// RigidBody on its own object or a parent: all solid colliders below one rigid
// body form that body's compound shape. Colliders without a rigid body are
// static. Triggers never push anything; they report overlaps through the
// trigger hooks (onTriggerEntered / onTriggerLeft).
//
// Shapes are sized in the collider object's local units and scaled by its
// lossy scale when they are built. Changing a primitive's fields (center,
// size, radius, ...) or a mesh's vertex count rebuilds it at the next step;
// editing vertices of a mesh in place needs markShapeChanged().
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vec.h"
#include "engine/physics/Collision.h"
#include "engine/physics/SurfaceMaterial.h"
#include "engine/render/Bounds.h"  // one box type for meshes and colliders

namespace eng {

class RigidBody;
class PhysicsWorld;

namespace physics_detail {
struct ColliderProxy;
struct SyncOps;
}


enum class ColliderKind { Box, Sphere, Capsule, ConvexHull, Mesh };

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    // A trigger reports overlaps and has no contact response.
    bool isTrigger = false;
    // Null: the world's default material (SurfaceMaterial's defaults).
    SurfaceMaterialPtr material;

    virtual ColliderKind kind() const = 0;

    // The rigid body this collider moves with (nearest on this object or a
    // parent), or null for a static collider.
    RigidBody* attachedRigidbody() const;
    // World-space bounding box of the built shape; before the collider was
    // built (no physics step or query since it was added), the box of its
    // object's position.
    Bounds bounds() const;
    // Rebuild the shape at the next step (after editing mesh data in place).
    void markShapeChanged() { shapeChanged_ = true; }

    void onEnabled() override;
    void onDisabled() override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::ColliderProxy;
    friend struct physics_detail::SyncOps;
    physics_detail::ColliderProxy* proxy_ = nullptr;  // owned by the world
    PhysicsWorld* world_ = nullptr;
    bool shapeChanged_ = false;
};

// Box of `size` (metres, full edge lengths) centred at `center` (local).
class BoxCollider : public Collider {
public:
    Vec3 center{};        // local, m
    Vec3 size{1, 1, 1};   // m, full edge lengths (sign ignored), scaled by the object's scale
    ColliderKind kind() const override { return ColliderKind::Box; }
};

class SphereCollider : public Collider {
public:
    Vec3 center{};        // local, m
    float radius = 0.5f;  // m, > 0, scaled by the object's largest scale
    ColliderKind kind() const override { return ColliderKind::Sphere; }
};

// Capsule along a local axis: direction 0 = x, 1 = y, 2 = z. height is the
// full length including both caps (m); a height below 2 x radius is a sphere.
class CapsuleCollider : public Collider {
public:
    Vec3 center{};        // local, m
    float radius = 0.5f;  // m, > 0, scaled by the largest scale across the axis
    float height = 2.0f;  // m, end to end, scaled along the axis
    int direction = 1;    // 0, 1 or 2
    ColliderKind kind() const override { return ColliderKind::Capsule; }
};

// Convex hull of local points (for dynamic bodies of any shape).
class ConvexHullCollider : public Collider {
public:
    // local, m, scaled by the object's scale. The hull stands where they are
    // (it is not moved onto its own centre); the middle of their box counts
    // only as its centre for a body's centre of mass.
    std::vector<Vec3> points;
    ColliderKind kind() const override { return ColliderKind::ConvexHull; }
};

// Static triangle mesh (ground, walls): vertices in local space and three
// indices per triangle. Contacts with it are corrected at internal edges, so
// a body sliding or rolling over the seam of two coplanar triangles does not
// catch on it. The mesh is one-sided: a triangle's front is the side
// cross(b - a, c - a) points to (b and c following a in `indices`), and a
// body pressed in behind the surface is pushed back out through the front,
// never on through (a ground holds what sinks into it). Beside a ridge or
// the mesh's rim a body can be below a face's plane without being inside;
// it is left to the edge correction there. A mesh collider under a rigid body is ignored with
// a logged error: use box, sphere, capsule or convex hull colliders on
// moving bodies.
class MeshCollider : public Collider {
public:
    std::vector<Vec3> vertices;          // local, m
    std::vector<std::uint32_t> indices;  // three per triangle, into vertices
    ColliderKind kind() const override { return ColliderKind::Mesh; }
};

}  // namespace eng
