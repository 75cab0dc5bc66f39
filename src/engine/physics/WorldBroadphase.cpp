// The broadphase walk of ray and line queries (see WorldBroadphase).
#include <cmath>
#include <limits>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace eng::physics_detail {

namespace {

// The float nearest `from` + side * reach (side +1 or -1, reach >= 0 in
// metres) that is at least `reach` away from `from` on that side.
float atLeastReachAway(float from, double reach, double side) {
    float t = static_cast<float>(static_cast<double>(from) + side * reach);
    const float outward = side > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    while (side * (static_cast<double>(t) - from) < reach) t = std::nextafter(t, outward);
    return t;
}

}  // namespace

// Bullet's walk tests every node it reaches with its ray-box slab test; here
// an inner node is only compared with a box around the ray (six float
// comparisons instead of the slab arithmetic), and only leaves get the slab
// test, done exactly as Bullet does it with Bullet's own inverse direction,
// signs and ray length. The leaves offered, and their order, stay Bullet's:
//  - a node left out here fails Bullet's test too. On an axis the ray runs
//    along in +x (inverse direction v > 0, from f), Bullet's slab test fails
//    when the box's max x <= f (its exit parameter is <= 0) or when its entry
//    parameter fl(fl(min x - f) * v) reaches the ray's length L. The second
//    holds once min x - f >= (L / v) * (1 + 1e-6): two float roundings lose
//    at most 2^-23 of the product, far less than the 1e-6 kept in hand (the
//    limit is taken in double and rounded outwards). The -x side mirrors it.
//    A comparison with a NaN never leaves a node out.
//  - a node kept here that Bullet would leave out holds no leaf that passes:
//    every box of Bullet's tree contains its children's boxes, and the slab
//    test only gets harder as the box shrinks (each rounding step is
//    monotonic), so a leaf below a failing node fails its own test.
// The walk order is Bullet's too: the dynamic tree, then the fixed one, each
// depth first with a node's second child before its first.
void WorldBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                              const btVector3& aabbMin, const btVector3& aabbMax) {
    RayWindow window;
    const bool plainRay = aabbMin.x() == 0 && aabbMin.y() == 0 && aabbMin.z() == 0 && aabbMax.x() == 0 &&
                          aabbMax.y() == 0 && aabbMax.z() == 0;
    if (!plainRay || !windowOf(rayFrom, callback, window)) {
        // Swept boxes and odd rays (non-finite, zero length): Bullet's own walk.
        btDbvtBroadphase::rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
        return;
    }
    walk(m_sets[0].m_root, rayFrom, callback, window);
    walk(m_sets[1].m_root, rayFrom, callback, window);
}

bool WorldBroadphase::windowOf(const btVector3& from, const btBroadphaseRayCallback& callback, RayWindow& window) {
    const double length = callback.m_lambda_max;  // m, along the unit direction
    // A length below float's normal range would let the roundings above
    // lose more than their share.
    if (!(length >= 1e-30) || !std::isfinite(length)) return false;
    for (int i = 0; i < 3; ++i) {
        const float f = from[i];
        const float v = callback.m_rayDirectionInverse[i];  // 1/m; Bullet's 1e30 for an axis the ray does not move along
        if (!std::isfinite(f) || !std::isfinite(v) || v == 0 || (v < 0) != (callback.m_signs[i] != 0)) return false;
        const double reach = length / std::fabs(static_cast<double>(v)) * (1 + 1e-6);
        if (v > 0) {
            window.minBelow[i] = atLeastReachAway(f, reach, 1);
            window.maxAbove[i] = f;
        } else {
            window.minBelow[i] = f;
            window.maxAbove[i] = atLeastReachAway(f, reach, -1);
        }
    }
    return true;
}

void WorldBroadphase::walk(const btDbvtNode* root, const btVector3& from, btBroadphaseRayCallback& callback,
                           const RayWindow& w) {
    if (!root) return;
    stack_.clear();
    stack_.push_back(root);
    const btVector3 zero(0, 0, 0);
    while (!stack_.empty()) {
        const btDbvtNode* node = stack_.back();
        stack_.pop_back();
        const btVector3& lo = node->volume.Mins();
        const btVector3& hi = node->volume.Maxs();
        if (lo.x() >= w.minBelow[0] || lo.y() >= w.minBelow[1] || lo.z() >= w.minBelow[2] || hi.x() <= w.maxAbove[0] ||
            hi.y() <= w.maxAbove[1] || hi.z() <= w.maxAbove[2])
            continue;
        if (node->isinternal()) {
            stack_.push_back(node->childs[0]);
            stack_.push_back(node->childs[1]);
            continue;
        }
        const btVector3 bounds[2] = {lo - zero, hi - zero};  // as Bullet's walk forms them for a plain ray
        btScalar tmin = 1;
        if (btRayAabb2(from, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin, 0, callback.m_lambda_max))
            callback.process(static_cast<const btBroadphaseProxy*>(node->data));
    }
}

}  // namespace eng::physics_detail

namespace eng {

namespace {

// Notes each leaf the walk hands on, as btCollisionWorld's ray callback would
// see it, with the inverse direction, signs and length formed as Bullet's.
struct LeafRecorder : btBroadphaseRayCallback {
    std::vector<const GameObject*> seen;
    LeafRecorder(const btVector3& from, const btVector3& to) {
        const btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i) {
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const auto* ref = static_cast<const physics_detail::ObjectRef*>(object->getUserPointer());
        seen.push_back(!ref                                             ? nullptr
                       : ref->kind == physics_detail::ObjectKind::Body ? &ref->body->body->gameObject()
                                                                       : &ref->collider->collider->gameObject());
        return true;
    }
};

}  // namespace

PhysicsWorld::RayWalks PhysicsWorld::rayWalksForTests(Vec3 from, Vec3 to) {
    if (structureDirty_) syncStructure();
    const btVector3 a = physics_detail::toBt(from), b = physics_detail::toBt(to);
    LeafRecorder ours(a, b), bullets(a, b);
    impl_->broadphase.rayTest(a, b, ours);
    impl_->broadphase.bulletRayTest(a, b, bullets);
    return {std::move(ours.seen), std::move(bullets.seen)};
}

}  // namespace eng
