// Ray and line tests.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace eng {

using namespace physics_detail;

namespace physics_detail {

namespace {

// A null `ignore` excludes nothing, and testing it first keeps the dereference from running.
bool underIgnored(const GameObject& object, const RigidBody* ignore) {
    return ignore && object.transform().isChildOf(ignore->transform());
}

// Broadphase-level filter shared by the closest and the all-hits tests.
bool acceptsObject(const btCollisionObject* object, const QueryOptions& opts) {
    // Objects without an ObjectRef in their user pointer can't be mapped back to a collider, so
    // queries pass through them.
    const auto* ref = static_cast<const ObjectRef*>(object->getUserPointer());
    if (!ref) return false;
    if (ref->kind == ObjectKind::Trigger && !opts.hitTriggers) return false;
    if (opts.ignoreBody) {
        if (ref->body && ref->body->body == opts.ignoreBody) return false;
        // Which pointer of the ref is read depends on its kind: every kind but Body is expected to
        // carry a collider, since it is dereferenced unchecked.
        const GameObject& owner =
            ref->kind == ObjectKind::Body ? ref->body->body->gameObject() : ref->collider->collider->gameObject();
        if (underIgnored(owner, opts.ignoreBody)) return false;
    }
    return true;
}

// Collider-level filter: the layer of the collider hit (a body's children
// may sit on different layers).
Collider* acceptedCollider(const btCollisionWorld::LocalRayResult& r, const QueryOptions& opts) {
    // Bullet reports a compound's child number and a mesh's triangle number in the same field.
    // Only for a Body ref is it passed on as a child index; anything else gets -1, so that a
    // triangle number is not taken for a child.
    const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const auto* ref = static_cast<const ObjectRef*>(r.m_collisionObject->getUserPointer());
    Collider* c = colliderOf(r.m_collisionObject, ref && ref->kind == ObjectKind::Body ? index : -1);
    if (!c) return nullptr;
    // Bit n of the mask admits layer n: mask 0b0100 shifted by 2 leaves 1 and the hit stands,
    // shifted by 3 it leaves 0 and the hit is dropped.
    if (((opts.layerMask >> c->gameObject().layer()) & 1u) == 0) return nullptr;
    if (opts.ignoreBody && underIgnored(c->gameObject(), opts.ignoreBody)) return nullptr;
    return c;
}

struct ClosestCallback : btCollisionWorld::ClosestRayResultCallback {
    const QueryOptions& opts;
    Collider* collider = nullptr;
    ClosestCallback(const btVector3& from, const btVector3& to, const QueryOptions& o)
        : ClosestRayResultCallback(from, to), opts(o) {}
    // Replaces Bullet's own group and mask test, so those bits play no part in what this callback
    // accepts.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return acceptsObject(static_cast<btCollisionObject*>(proxy->m_clientObject), opts);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        Collider* c = acceptedCollider(r, opts);
        // Returning the fraction unchanged leaves the ray at its current length, so a refused
        // collider does not hide an accepted one behind it.
        if (!c) return m_closestHitFraction;
        // Set together with the base's record of the hit: each accepted hit shortens the ray, so
        // the last one stored is the nearest, and collider, point and normal belong to the same
        // hit.
        collider = c;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
};

struct AllCallback : btCollisionWorld::RayResultCallback {
    const QueryOptions& opts;
    btVector3 from, to;
    std::vector<RaycastHit> hits;
    AllCallback(const btVector3& f, const btVector3& t, const QueryOptions& o) : opts(o), from(f), to(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return acceptsObject(static_cast<btCollisionObject*>(proxy->m_clientObject), opts);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        Collider* c = acceptedCollider(r, opts);
        // A fraction of 1 keeps the ray at full length; a smaller one would let Bullet skip
        // colliders farther along.
        if (!c) return 1.0f;
        // The base's hasHit() reads this field, and no base addSingleResult runs here to fill it.
        m_collisionObject = r.m_collisionObject;
        RaycastHit h;
        // A local normal is only rotated by the object's basis; its position must not enter into a
        // direction.
        const btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        h.normal = normalized(fromBt(n));
        h.point = fromBt(from.lerp(to, r.m_hitFraction));
        // The fraction runs from 0 to 1 along the segment: 0.25 of a 40 m ray is 10 m.
        h.distance = r.m_hitFraction * (to - from).length();
        h.collider = c;
        h.rigidbody = c->attachedRigidbody();
        // One hit per collider (a mesh reports every triangle the ray
        // crosses, several at a shared vertex): the nearest.
        for (RaycastHit& old : hits)
            if (old.collider == c) {
                // Triangles of one mesh met at 12 m, 8 m and 9 m leave a single entry at 8 m; on a
                // tie the first one found stays.
                if (h.distance < old.distance) old = h;
                return 1.0f;
            }
        hits.push_back(h);
        return 1.0f;  // keep looking: every collider counts
    }
};

}  // namespace

namespace {

// bulletsOwn: Bullet's world ray test itself, without the mesh grids (tests).
bool bulletRayClosest(WorldImpl& impl, Vec3 from, Vec3 to, const QueryOptions& opts, RaycastHit& hit,
                      bool bulletsOwn = false) {
    const btVector3 a = toBt(from), b = toBt(to);
    ClosestCallback cb(a, b, opts);
    if (bulletsOwn) impl.world.rayTest(a, b, cb);
    else worldRayTest(impl, a, b, cb);
    if (!cb.hasHit() || !cb.collider) return false;
    hit.point = fromBt(cb.m_hitPointWorld);
    hit.normal = normalized(fromBt(cb.m_hitNormalWorld));
    hit.distance = cb.m_closestHitFraction * distance(from, to);
    hit.collider = cb.collider;
    const auto* ref = static_cast<const ObjectRef*>(cb.m_collisionObject->getUserPointer());
    // A static collider yields null, and a trigger yields a body only if its ref has one.
    hit.rigidbody = ref && ref->kind == ObjectKind::Body ? ref->body->body
                    : ref && ref->kind == ObjectKind::Trigger && ref->body ? ref->body->body
                                                                           : nullptr;
    return true;
}

}  // namespace

const BodyProxy* BodyProxy::of(const RigidBody* body) { return body ? body->proxy_ : nullptr; }

bool rayClosest(WorldImpl& impl, Vec3 from, Vec3 to, const QueryOptions& opts, RaycastHit* hit) {
    // The ignored body's own object is never looked at (the broadphase filter
    // drops it), and moving one leaf of Bullet's object tree keeps the order
    // of all the others, so its mass-centre shifts cannot change the answer.
    const BodyProxy* ignored = BodyProxy::of(opts.ignoreBody);
    // With 10 shifts in all, 3 of them the ignored body's, the key is 7. One more shift of that
    // body gives 11 - 4, still 7, so the stored answer goes on matching; a shift of any other body
    // changes the key.
    const std::uint64_t shifts = impl.massCentreShifts - (ignored ? ignored->massCentreShifts : 0);
    bool found = false;
    RayCache::Probe probe;
    // The return value tells whether the cache had an answer, `found` what that answer was, so a
    // remembered miss also saves the ray test.
    if (impl.rayCache.find(impl.queryEpoch, shifts, from, to, opts, found, hit, probe)) return found;
    RaycastHit h;
    // The test fills a local result because `hit` may be null while the cache still needs the
    // whole answer for later callers.
    found = bulletRayClosest(impl, from, to, opts, h);
    impl.rayCache.store(impl.queryEpoch, shifts, probe, found, h);
    if (found && hit) *hit = h;
    return found;
}

}  // namespace physics_detail

bool PhysicsWorld::raycast(Vec3 origin, Vec3 dir, float maxDistance, RaycastHit* hit, QueryOptions opts) {
    const Vec3 d = normalized(dir);
    // Written as a negation so that a NaN distance is turned down along with zero and negative
    // ones.
    if (d == Vec3::zero() || !(maxDistance > 0)) return false;
    // Only positive infinity gets this far. Multiplied into a direction with a zero component it
    // would give NaN, so a long finite ray stands in for it.
    if (!std::isfinite(maxDistance)) maxDistance = 1e6f;
    return linecast(origin, origin + d * maxDistance, hit, opts);
}

bool PhysicsWorld::linecast(Vec3 from, Vec3 to, RaycastHit* hit, QueryOptions opts) {
    // Pending structural changes are applied before the query, which would otherwise run against
    // the old set of objects.
    if (structureDirty_) syncStructure();
    return rayClosest(*impl_, from, to, opts, hit);
}

// Goes past both the ray cache and worldRayTest, so its answer can be compared with linecast's for
// the same segment. `hit` is written only when something was found.
bool PhysicsWorld::bulletLinecastForTests(Vec3 from, Vec3 to, RaycastHit* hit, QueryOptions opts) {
    if (structureDirty_) syncStructure();
    RaycastHit h;
    const bool found = bulletRayClosest(*impl_, from, to, opts, h, true);
    if (found && hit) *hit = h;
    return found;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3 origin, Vec3 dir, float maxDistance, QueryOptions opts) {
    const Vec3 d = normalized(dir);
    if (d == Vec3::zero() || !(maxDistance > 0)) return {};
    if (!std::isfinite(maxDistance)) maxDistance = 1e6f;
    // Done after the early returns, so a call with no usable ray costs no sync. Unlike linecast,
    // this path does not consult the ray cache.
    if (structureDirty_) syncStructure();
    const btVector3 a = toBt(origin), b = toBt(origin + d * maxDistance);
    AllCallback cb(a, b, opts);
    worldRayTest(*impl_, a, b, cb);
    // Hits arrive in the order the objects are tested, not by distance; the stable sort keeps that
    // order among equal distances.
    std::stable_sort(cb.hits.begin(), cb.hits.end(),
                     [](const RaycastHit& x, const RaycastHit& y) { return x.distance < y.distance; });
    return cb.hits;
}

}  // namespace eng
