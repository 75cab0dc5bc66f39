// Collision-begun, trigger-entered and trigger-left hooks from Bullet's
// contact manifolds.
//
// A "pair" is two Bullet objects: a rigid body (all its solid colliders are
// one compound object), a static collider, or a trigger collider. A pair
// begins the first step it has a contact point (collisions: surfaces within
// kTouchDistance; triggers: overlapping) and ends the first step it has none,
// (collisions: a few steps without one, see kCollisionGraceSteps), so a body
// with any number of colliders gets one begun / entered hook per overlap and
// one left hook when it ends. Pairs are kept in the order they
// began, so hooks run in the same order every run.
#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace eng {

using namespace physics_detail;

namespace physics_detail {

namespace {

constexpr float kTouchDistance = 0.01f;  // m: contact points this close count as touching
// Resting contacts of boxes come and go for a step now and then (face
// clipping only reports overlapping shapes); a collision counts as over
// only after this many steps without a contact, so a car leaning on a wall
// does not "hit" it again and again.
constexpr long kCollisionGraceSteps = 3;

bool ended(const PairRecord& r, long step) {
    return r.lastStep != step && (r.trigger || step - r.lastStep > kCollisionGraceSteps);
}

std::uint64_t pairKey(const ObjectRef* a, const ObjectRef* b) {
    return (static_cast<std::uint64_t>(a->serial) << 32) | b->serial;
}

RigidBody* bodyOf(const ObjectRef* r) { return r->body ? r->body->body : nullptr; }

Vec3 preVelocityAt(const ObjectRef* r, Vec3 p) {
    if (r->kind != ObjectKind::Body) return {};
    const BodyProxy& b = *r->body;
    return b.preVelocity + cross(b.preAngular, p - b.preCom);
}

// Where contact point `p`, found where `r` stood when the step began, lies
// on `r` now. Contacts are found before the step moves the bodies and the
// hooks run after it: a body that goes on moving once it has hit (sliding
// along a wall, spun round by a corner) is up to half a metre further on by
// then, so a point left where it was found is not where that body touched.
Vec3 carriedWith(const ObjectRef* r, Vec3 p) {
    if (r->kind != ObjectKind::Body) return p;
    const BodyProxy& b = *r->body;
    return fromBt(b.rb->getWorldTransform() * (b.preTransform.invXform(toBt(p))));
}

void reindex(WorldImpl& impl) {
    impl.pairIndex.clear();
    for (std::size_t i = 0; i < impl.pairs.size(); ++i) impl.pairIndex[impl.pairs[i].key] = i;
}

struct Side {
    const btCollisionObject* object;
    const ObjectRef* ref;
};

// Adds one manifold's touching points to the begun event of its pair.
void addContacts(PendingEvent& e, const btPersistentManifold& m, bool swapped, const ObjectRef* a,
                 const ObjectRef* b) {
    for (int i = 0; i < m.getNumContacts(); ++i) {
        const btManifoldPoint& cp = m.getContactPoint(i);
        if (cp.getDistance() >= kTouchDistance) continue;
        const Vec3 n0 = fromBt(cp.m_normalWorldOnB);  // towards manifold body 0
        const Vec3 point = fromBt((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
        Collider* c0 = colliderOf(m.getBody0(), cp.m_index0);
        Collider* c1 = colliderOf(m.getBody1(), cp.m_index1);
        Collider* ca = swapped ? c1 : c0;
        Collider* cb = swapped ? c0 : c1;
        const Vec3 na = swapped ? -n0 : n0;
        const float impulse = cp.getAppliedImpulse();
        if (e.collisionForA.contacts.empty()) {
            const Vec3 rel = preVelocityAt(a, point) - preVelocityAt(b, point);
            e.colliderA = ca;
            e.colliderB = cb;
            e.collisionForA.relativeVelocity = rel;
            e.collisionForB.relativeVelocity = -rel;
            e.collisionForA.collider = cb;
            e.collisionForB.collider = ca;
            e.collisionForA.rigidbody = bodyOf(b);
            e.collisionForB.rigidbody = bodyOf(a);
            e.collisionForA.gameObject = cb ? &cb->gameObject() : nullptr;
            e.collisionForB.gameObject = ca ? &ca->gameObject() : nullptr;
        }
        e.collisionForA.contacts.push_back({carriedWith(a, point), na, ca, cb, cp.getDistance()});
        e.collisionForB.contacts.push_back({carriedWith(b, point), -na, cb, ca, cp.getDistance()});
        e.collisionForA.impulse += na * impulse;
        e.collisionForB.impulse -= na * impulse;
    }
}

bool touching(const btPersistentManifold& m, bool trigger) {
    for (int i = 0; i < m.getNumContacts(); ++i) {
        const float d = m.getContactPoint(i).getDistance();
        if (trigger ? d < 0 : d < kTouchDistance) return true;
    }
    return false;
}

Collider* firstCollider(const btPersistentManifold& m, bool body0) {
    const btManifoldPoint& cp = m.getContactPoint(0);
    return body0 ? colliderOf(m.getBody0(), cp.m_index0) : colliderOf(m.getBody1(), cp.m_index1);
}

// Every manifold's pair: touched in this step, and begun (with its event)
// when it has no record yet.
void collectTouches(WorldImpl& impl, long step) {
    std::vector<int>& eventOfPair = impl.eventOfPair;
    eventOfPair.assign(impl.pairs.size(), -1);
    const int n = impl.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = impl.dispatcher.getManifoldByIndexInternal(i);
        const auto* r0 = static_cast<const ObjectRef*>(m->getBody0()->getUserPointer());
        const auto* r1 = static_cast<const ObjectRef*>(m->getBody1()->getUserPointer());
        if (!r0 || !r1 || m->getNumContacts() == 0) continue;
        const bool trigger = r0->kind == ObjectKind::Trigger || r1->kind == ObjectKind::Trigger;
        if (!touching(*m, trigger)) continue;
        const bool swapped = r0->serial > r1->serial;
        const ObjectRef* a = swapped ? r1 : r0;
        const ObjectRef* b = swapped ? r0 : r1;
        const std::uint64_t key = pairKey(a, b);
        auto it = impl.pairIndex.find(key);
        std::size_t index;
        bool isNew = false;
        if (it == impl.pairIndex.end()) {
            PairRecord rec;
            rec.key = key;
            rec.a = const_cast<ObjectRef*>(a);
            rec.b = const_cast<ObjectRef*>(b);
            rec.trigger = trigger;
            rec.lastStep = step;
            index = impl.pairs.size();
            impl.pairs.push_back(rec);
            impl.pairIndex[key] = index;
            eventOfPair.push_back(-1);
            isNew = true;
        } else {
            index = it->second;
            isNew = eventOfPair[index] >= 0;  // a second manifold of a pair that began now
            impl.pairs[index].lastStep = step;
        }
        PairRecord& rec = impl.pairs[index];
        if (!isNew) continue;
        if (eventOfPair[index] < 0) {
            eventOfPair[index] = static_cast<int>(impl.events.size());
            PendingEvent e;
            e.kind = trigger ? EventKind::TriggerEntered : EventKind::CollisionBegun;
            e.bodyA = bodyOf(a);
            e.bodyB = bodyOf(b);
            if (trigger) {
                e.colliderA = firstCollider(*m, !swapped);
                e.colliderB = firstCollider(*m, swapped);
                rec.colliderA = e.colliderA;
                rec.colliderB = e.colliderB;
            }
            impl.events.push_back(std::move(e));
        }
        if (!trigger) addContacts(impl.events[eventOfPair[index]], *m, swapped, a, b);
    }
}

// The collider a trigger pair's side names when it is left: the one it
// first touched with, or, once that one is no longer the body's while the
// pair went on (a bumper come off a car still in the zone: disabled,
// destroyed, or taken off whole as a body of its own), another of the
// body's solid colliders. A collider taken off whole is still alive and
// still named by the pair, so it is looked for among the body's own: named,
// its object heard the zone left wherever it was. Without a
// stand-in the left hook, which needs both colliders, was dropped: the car
// drove out of the zone without ever leaving it. With no collider of the
// body left, the one it entered with if that still exists, else null.
Collider* leavingCollider(Collider* first, const ObjectRef* side) {
    if (!side || side->kind != ObjectKind::Body || !side->body) return first;
    const std::vector<ColliderProxy*>& own = side->body->children;
    if (first && std::any_of(own.begin(), own.end(), [&](const ColliderProxy* c) { return c->collider == first; }))
        return first;
    return own.empty() ? first : own.front()->collider;
}

// Pairs not touched this step have ended (triggers left); true when any did.
bool endUntouched(WorldImpl& impl, long step) {
    bool removed = false;
    for (const PairRecord& rec : impl.pairs) {
        if (!ended(rec, step)) continue;
        removed = true;
        if (!rec.trigger) continue;
        PendingEvent e;
        e.kind = EventKind::TriggerLeft;
        e.colliderA = leavingCollider(rec.colliderA, rec.a);
        e.colliderB = leavingCollider(rec.colliderB, rec.b);
        e.bodyA = bodyOf(rec.a);
        e.bodyB = bodyOf(rec.b);
        impl.events.push_back(std::move(e));
    }
    if (removed) {
        std::erase_if(impl.pairs, [&](const PairRecord& r) { return ended(r, step); });
        reindex(impl);
    }
    return removed;
}

}  // namespace

void collectContactEvents(WorldImpl& impl) {
    const long step = impl.stepCount;
    WorldImpl::TouchMemo& memo = impl.touchMemo;
    const bool same = memo.valid && memo.step == step - 1 &&
                      memo.manifoldRevision == impl.dispatcher.manifoldRevision &&
                      memo.pairsRevision == impl.pairsRevision;
    if (same) {
        for (std::size_t i : memo.touched) impl.pairs[i].lastStep = step;
    } else {
        collectTouches(impl, step);
    }
    if (endUntouched(impl, step) || !same) {
        memo.touched.clear();
        for (std::size_t i = 0; i < impl.pairs.size(); ++i)
            if (impl.pairs[i].lastStep == step) memo.touched.push_back(i);
    }
    memo.valid = true;
    memo.step = step;
    memo.manifoldRevision = impl.dispatcher.manifoldRevision;
    memo.pairsRevision = impl.pairsRevision;
}

void forgetPairs(WorldImpl& impl, const ObjectRef* ref) {
    const std::size_t before = impl.pairs.size();
    std::erase_if(impl.pairs, [&](const PairRecord& r) { return r.a == ref || r.b == ref; });
    if (impl.pairs.size() != before) {
        reindex(impl);
        ++impl.pairsRevision;
    }
}

void forgetCollider(WorldImpl& impl, const Collider* collider) {
    for (PairRecord& r : impl.pairs) {
        if (r.colliderA == collider) r.colliderA = nullptr;
        if (r.colliderB == collider) r.colliderB = nullptr;
    }
    for (PendingEvent& e : impl.events) {
        if (e.colliderA == collider) e.colliderA = nullptr;
        if (e.colliderB == collider) e.colliderB = nullptr;
    }
}

}  // namespace physics_detail

namespace {

// The objects that hear about a contact of `collider`: its own object and
// the object of its rigid body.
template <class F>
void forEachListener(Engine& engine, Collider* collider, RigidBody* body, const char* hook, F&& call) {
    GameObject* objects[2] = {&collider->gameObject(), body ? &body->gameObject() : nullptr};
    if (objects[1] == objects[0]) objects[1] = nullptr;
    for (GameObject* o : objects) {
        if (!o || o->destroyed()) continue;
        std::vector<Component*> comps;
        comps.reserve(o->components().size());
        for (const auto& c : o->components()) comps.push_back(c.get());
        for (Component* c : comps)
            if (c->isActiveAndEnabled()) engine.guarded(c, hook, [&] { call(*c); });
    }
}

}  // namespace

void PhysicsWorld::onPhysicsEvents(Engine& engine) {
    std::vector<PendingEvent> events;
    events.swap(impl_->events);
    for (PendingEvent& e : events) {
        if (!e.colliderA || !e.colliderB) continue;
        switch (e.kind) {
            case EventKind::CollisionBegun:
                if (e.collisionForA.contacts.empty()) break;
                forEachListener(engine, e.colliderA, e.bodyA, "onCollisionBegun",
                                [&](Component& c) { c.onCollisionBegun(e.collisionForA); });
                if (e.colliderB && e.colliderA)
                    forEachListener(engine, e.colliderB, e.bodyB, "onCollisionBegun",
                                    [&](Component& c) { c.onCollisionBegun(e.collisionForB); });
                break;
            case EventKind::TriggerEntered:
                forEachListener(engine, e.colliderA, e.bodyA, "onTriggerEntered",
                                [&](Component& c) { c.onTriggerEntered(*e.colliderB); });
                forEachListener(engine, e.colliderB, e.bodyB, "onTriggerEntered",
                                [&](Component& c) { c.onTriggerEntered(*e.colliderA); });
                break;
            case EventKind::TriggerLeft:
                forEachListener(engine, e.colliderA, e.bodyA, "onTriggerLeft",
                                [&](Component& c) { c.onTriggerLeft(*e.colliderB); });
                forEachListener(engine, e.colliderB, e.bodyB, "onTriggerLeft",
                                [&](Component& c) { c.onTriggerLeft(*e.colliderA); });
                break;
        }
    }
}

}  // namespace eng
