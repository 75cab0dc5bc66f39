/*
 * Ties a collider to the physics world while it is enabled and turns its settings into a Bullet
 * shape. buildShape fills a ColliderProxy with the shape, its volume, centre offset and inertia at
 * unit mass; bounds() then asks that shape for its world box. signatureOf gathers the settings a
 * shape is made from and the collider's pose under its body. colliderOf and materialOf lead from a
 * Bullet object back to the collider and its surface. A body's children list and its compound's
 * child shapes must keep the same order, because one index is used for both.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace eng {

using namespace physics_detail;

Collider::Collider() = default;

// world_ stays set after onDisabled, so a collider that is disabled and then destroyed calls
// removeCollider twice; that call has to accept a collider already taken out.
Collider::~Collider() {
    if (world_) world_->removeCollider(*this);
}

void Collider::onEnabled() {
    world_ = &PhysicsWorld::of(gameObject().engine());
    world_->addCollider(*this);
}

void Collider::onDisabled() {
    if (world_) world_->removeCollider(*this);
}

// A built collider answers with the body it was joined to. Before that, the walk starts at its own
// object and goes up, and the nearest enabled body wins; disabled ones are passed over.
RigidBody* Collider::attachedRigidbody() const {
    if (proxy_ && proxy_->owner) return proxy_->owner->body;
    // Not built yet: the body it will join.
    for (const Transform* t = &transform(); t; t = t->parent())
        for (RigidBody* rb : t->gameObject().getComponents<RigidBody>())
            if (rb->enabled()) return rb;
    return nullptr;
}

// World-space box, taken from the collider's own Bullet object if it has one, otherwise from its
// place in the owner's compound.
Bounds Collider::bounds() const {
    btVector3 lo, hi;
    if (proxy_ && proxy_->attached && proxy_->shape) {
        if (proxy_->object) {
            proxy_->shape->getAabb(proxy_->object->getWorldTransform(), lo, hi);
            return {fromBt(lo), fromBt(hi)};
        }
        if (proxy_->owner && proxy_->owner->rb) {
            const auto& children = proxy_->owner->children;
            const auto it = std::find(children.begin(), children.end(), proxy_);
            const int index = static_cast<int>(it - children.begin());
            // The index is only used once the proxy is known to be in the list and the compound
            // already has a child at that place; otherwise the point box below is returned.
            if (it != children.end() && index < proxy_->owner->compound->getNumChildShapes()) {
                const btTransform world =
                    proxy_->owner->rb->getWorldTransform() * proxy_->owner->compound->getChildTransform(index);
                proxy_->shape->getAabb(world, lo, hi);
                return {fromBt(lo), fromBt(hi)};
            }
        }
    }
    // With no attached shape the box has zero size and sits at the transform's position, without
    // the collider's centre offset.
    const Vec3 p = transform().position();
    return {p, p};
}

namespace physics_detail {

// Climbs from t, applying each level's scale, rotation and offset, and stops before the ancestor's
// own, so its scale is not included. A child at (1, 0, 0) under a parent at (0, 3, 0) with scale 2
// and no rotation gives (2, 3, 0). If t is the ancestor the result is zero and identity; if the
// ancestor is not above t, the walk runs to the root.
void poseRelativeTo(const Transform& t, const Transform& ancestor, Vec3& position, Quat& rotation) {
    Vec3 p{};
    Quat q{};
    for (const Transform* at = &t; at && at != &ancestor; at = at->parent()) {
        p = at->localPosition() + at->localRotation() * scale(at->localScale(), p);
        q = at->localRotation() * q;
    }
    position = p;
    rotation = q;
}

namespace {

Vec3 centerOf(const Collider& c) {
    switch (c.kind()) {
        case ColliderKind::Box: return static_cast<const BoxCollider&>(c).center;
        case ColliderKind::Sphere: return static_cast<const SphereCollider&>(c).center;
        case ColliderKind::Capsule: return static_cast<const CapsuleCollider&>(c).center;
        default: return {};
    }
}

float maxAbs(Vec3 s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }
Vec3 absVec(Vec3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

}  // namespace

// Hull points and mesh data enter by count alone, so moving a vertex without adding or removing
// any leaves the signature the same. The relative pose is filled in only when there is an owner.
ShapeSignature signatureOf(const Collider& c, const RigidBody* owner) {
    ShapeSignature s;
    s.kind = static_cast<std::uint32_t>(c.kind());
    s.scale = c.transform().lossyScale();
    switch (c.kind()) {
        case ColliderKind::Box: {
            const auto& b = static_cast<const BoxCollider&>(c);
            const float v[] = {b.center.x, b.center.y, b.center.z, b.size.x, b.size.y, b.size.z};
            std::copy(std::begin(v), std::end(v), s.values);
            break;
        }
        case ColliderKind::Sphere: {
            const auto& b = static_cast<const SphereCollider&>(c);
            const float v[] = {b.center.x, b.center.y, b.center.z, b.radius};
            std::copy(std::begin(v), std::end(v), s.values);
            break;
        }
        case ColliderKind::Capsule: {
            const auto& b = static_cast<const CapsuleCollider&>(c);
            const float v[] = {b.center.x, b.center.y, b.center.z, b.radius, b.height, static_cast<float>(b.direction)};
            std::copy(std::begin(v), std::end(v), s.values);
            break;
        }
        case ColliderKind::ConvexHull:
            s.count0 = static_cast<std::uint32_t>(static_cast<const ConvexHullCollider&>(c).points.size());
            break;
        case ColliderKind::Mesh: {
            const auto& m = static_cast<const MeshCollider&>(c);
            s.count0 = static_cast<std::uint32_t>(m.vertices.size());
            s.count1 = static_cast<std::uint32_t>(m.indices.size());
            break;
        }
    }
    if (owner) poseRelativeTo(c.transform(), owner->transform(), s.relativePosition, s.relativeRotation);
    return s;
}

namespace {

// False when there is no whole triangle, no vertex or a bad index, and p.shape then stays empty.
// Indices past the last whole triangle are dropped: 7 indices make 2 triangles.
bool buildMesh(ColliderProxy& p, const MeshCollider& m, Vec3 scl) {
    const std::size_t triangles = m.indices.size() / 3;
    if (triangles == 0 || m.vertices.empty()) return false;
    p.meshVertices.clear();
    p.meshVertices.reserve(m.vertices.size() * 3);
    for (Vec3 v : m.vertices) {
        const Vec3 s = scale(v, scl);
        p.meshVertices.insert(p.meshVertices.end(), {s.x, s.y, s.z});
    }
    p.meshIndices.assign(m.indices.begin(), m.indices.begin() + static_cast<std::ptrdiff_t>(triangles * 3));
    const int vertexCount = static_cast<int>(m.vertices.size());
    // Checked before the neighbour search and Bullet use these indices to reach into the vertex
    // array.
    for (int& i : p.meshIndices) {
        if (i < 0 || i >= vertexCount) {
            log::error("MeshCollider on '" + m.gameObject().path() +
                       "' has an index past its vertex list: fix the mesh data (indices must be < vertex count)");
            return false;
        }
    }
    // A mirroring scale (an odd number of negative axes) turns every
    // triangle's winding, and with it its front, to the other side: wound
    // back, the mesh keeps the front its data gives (MeshContacts.cpp).
    if (scl.x * scl.y * scl.z < 0)
        for (std::size_t t = 0; t < triangles; ++t) std::swap(p.meshIndices[t * 3 + 1], p.meshIndices[t * 3 + 2]);
    p.meshNeighbours = meshNeighbours(p.meshVertices, p.meshIndices);
    // Bullet keeps pointers into meshIndices and meshVertices instead of copying them, so neither
    // may be resized or freed while the shape lives. The same holds for meshArray, which the shape
    // points to.
    p.meshArray = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(triangles), p.meshIndices.data(), 3 * static_cast<int>(sizeof(int)), vertexCount,
        p.meshVertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
    auto shape = std::make_unique<btBvhTriangleMeshShape>(p.meshArray.get(), true);
    // Contacts near a triangle's edge are given the face normal unless the
    // edge is a real crease: without this a wheel or a sliding body catches
    // on the seams between coplanar triangles.
    p.triangleInfo = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(shape.get(), p.triangleInfo.get());
    p.shape = std::move(shape);
    p.volume = 0;
    p.unitInertia = {};
    return true;
}

// The capsule's height (m, end to end) is scaled along its axis and its
// radius (m) by the largest scale across it; the straight part is what the
// height leaves between the two caps, never less than none.
void buildCapsule(ColliderProxy& p, const CapsuleCollider& cap, Vec3 scl) {
    const int axis = std::clamp(cap.direction, 0, 2);
    const Vec3 a = absVec(scl);
    const float along = axis == 0 ? a.x : axis == 1 ? a.y : a.z;
    const float across = axis == 0 ? std::max(a.y, a.z) : axis == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
    const float r = std::fabs(cap.radius) * across;
    // Radius 0.5 and height 2 along y with scale (1, 3, 2) give r = 1 and a straight part of 6 - 2
    // = 4, so 6 end to end. A height below 2r leaves 0, which is a sphere.
    const float cylinder = std::max(0.0f, cap.height * along - 2.0f * r);
    if (axis == 0) p.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
    else if (axis == 1) p.shape = std::make_unique<btCapsuleShape>(r, cylinder);
    else p.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
    p.volume = kPi * r * r * cylinder + 4.0f / 3.0f * kPi * r * r * r;
}

// False for a hull without points. The hull keeps its points where they
// are; the middle of their box is its centre only for the body's mass
// weighting (shapeOffset: a hull is not a centred shape, see centredShape).
bool buildHull(ColliderProxy& p, const ConvexHullCollider& hull, Vec3 scl) {
    if (hull.points.empty()) return false;
    auto shape = std::make_unique<btConvexHullShape>();
    Vec3 lo = scale(hull.points[0], scl), hi = lo;
    for (Vec3 pt : hull.points) {
        const Vec3 s = scale(pt, scl);
        // False puts off the bounding box update, which is done once after the loop; skipping that
        // call would leave the box out of date.
        shape->addPoint(toBt(s), false);
        lo = componentMin(lo, s);
        hi = componentMax(hi, s);
    }
    shape->recalcLocalAabb();
    p.shape = std::move(shape);
    const Vec3 size = hi - lo;
    // A hull fills roughly half its box; only the weighting between
    // colliders of one body uses this.
    p.volume = 0.5f * size.x * size.y * size.z;
    p.shapeOffset = (lo + hi) * 0.5f;
    return true;
}

}  // namespace

// On false p.shape is empty, while volume and unitInertia may still hold values from an earlier
// build.
bool buildShape(ColliderProxy& p) {
    const Collider& c = *p.collider;
    const Vec3 scl = c.transform().lossyScale();
    // The shape goes first because a mesh shape points into meshArray and triangleInfo.
    p.shape.reset();
    p.meshArray.reset();
    p.triangleInfo.reset();
    p.meshNeighbours.clear();
    p.shapeOffset = scale(centerOf(c), scl);
    switch (c.kind()) {
        case ColliderKind::Box: {
            // Bullet takes half extents, and abs keeps them positive under a mirroring scale: size
            // (2, 1, 4) with scale (1, -2, 1) gives (1, 1, 2) and a volume of 16.
            const Vec3 h = absVec(scale(static_cast<const BoxCollider&>(c).size, scl)) * 0.5f;
            auto box = std::make_unique<btBoxShape>(toBt(h));
            box->initializePolyhedralFeatures();
            p.shape = std::move(box);
            p.volume = 8.0f * h.x * h.y * h.z;
            break;
        }
        case ColliderKind::Sphere: {
            // A sphere cannot be stretched, so uneven scale takes the largest axis.
            const float r = std::fabs(static_cast<const SphereCollider&>(c).radius) * maxAbs(scl);
            p.shape = std::make_unique<btSphereShape>(r);
            p.volume = 4.0f / 3.0f * kPi * r * r * r;
            break;
        }
        case ColliderKind::Capsule:
            buildCapsule(p, static_cast<const CapsuleCollider&>(c), scl);
            break;
        case ColliderKind::ConvexHull:
            if (!buildHull(p, static_cast<const ConvexHullCollider&>(c), scl)) return false;
            break;
        case ColliderKind::Mesh:
            // Returns early because Bullet does not compute inertia for triangle meshes; buildMesh
            // sets it to zero itself.
            return buildMesh(p, static_cast<const MeshCollider&>(c), scl);
    }
    btVector3 inertia(0, 0, 0);
    // Inertia grows in proportion to mass, so the value for mass 1 can be multiplied by the real
    // mass later.
    p.shape->calculateLocalInertia(1.0f, inertia);
    p.unitInertia = fromBt(inertia);
    return true;
}

// For a body, index picks the child; one out of range, such as -1, falls back to the first child.
// Null means the object has no ObjectRef, no collider or no children.
Collider* colliderOf(const btCollisionObject* object, int index) {
    const auto* ref = static_cast<const ObjectRef*>(object->getUserPointer());
    if (!ref) return nullptr;
    if (ref->kind != ObjectKind::Body) return ref->collider ? ref->collider->collider : nullptr;
    const auto& children = ref->body->children;
    if (index >= 0 && static_cast<std::size_t>(index) < children.size()) return children[index]->collider;
    return children.empty() ? nullptr : children.front()->collider;
}

const SurfaceMaterial& materialOf(const Collider* collider) {
    // Static, so the reference returned for a missing collider or material stays valid after the
    // call.
    static const SurfaceMaterial kDefault{};
    return collider && collider->material ? *collider->material : kDefault;
}

}  // namespace physics_detail
}  // namespace eng
