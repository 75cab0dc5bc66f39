#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

namespace eng {

using namespace physics_detail;

namespace physics_detail {

namespace {

// Every contact with a triangle mesh gets its normal corrected at internal
// edges and is kept from pushing the body out through the back of the
// ground (MeshContacts.cpp), and every contact gets the average of the two
// surface materials. The convex side of a convex-versus-mesh pair is always
// body 0 of the manifold (Bullet builds those manifolds convex first), so
// the mesh is the second object here.
bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int /*part0*/, int index0,
                  const btCollisionObjectWrapper* w1, int part1, int index1) {
    if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
        keepOnMeshFront(cp, w0, w1, index1);
    }
    const bool mesh0 = w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
    const bool mesh1 = w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
    const SurfaceMaterial& m0 = materialOf(colliderOf(w0->getCollisionObject(), mesh0 ? -1 : index0));
    const SurfaceMaterial& m1 = materialOf(colliderOf(w1->getCollisionObject(), mesh1 ? -1 : index1));
    cp.m_combinedFriction = 0.5f * (m0.dynamicFriction + m1.dynamicFriction);
    cp.m_combinedRestitution = 0.5f * (m0.bounciness + m1.bounciness);
    return true;
}

}  // namespace

bool sameLanes(const float* const (&a)[4], const float* const (&b)[4]) {
#if defined(__SSE2__)
    __m128 all = _mm_cmpeq_ps(_mm_loadu_ps(a[0]), _mm_loadu_ps(b[0]));
    for (int i = 1; i < 4; ++i) all = _mm_and_ps(all, _mm_cmpeq_ps(_mm_loadu_ps(a[i]), _mm_loadu_ps(b[i])));
    return _mm_movemask_ps(all) == 0xF;
#else
    for (int i = 0; i < 4; ++i)
        for (int lane = 0; lane < 4; ++lane)
            if (!(a[i][lane] == b[i][lane])) return false;
    return true;
#endif
}

bool sameTransform(const btTransform& a, const btTransform& b) {
    const float* const va[4] = {a.getOrigin().m_floats, a.getBasis()[0].m_floats, a.getBasis()[1].m_floats,
                                a.getBasis()[2].m_floats};
    const float* const vb[4] = {b.getOrigin().m_floats, b.getBasis()[0].m_floats, b.getBasis()[1].m_floats,
                                b.getBasis()[2].m_floats};
    return sameLanes(va, vb);
}

bool LayerFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    const auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    const auto* r0 = static_cast<const ObjectRef*>(o0->getUserPointer());
    const auto* r1 = static_cast<const ObjectRef*>(o1->getUserPointer());
    if (!r0 || !r1) return true;
    if (((matrix[r0->layer] >> r1->layer) & 1u) == 0) return false;
    const bool trigger0 = r0->kind == ObjectKind::Trigger, trigger1 = r1->kind == ObjectKind::Trigger;
    if (trigger0 && trigger1) return false;
    // A body never touches its own riding triggers.
    if (r0->body && r0->body == r1->body) return false;
    if (!r0->dynamic && !r1->dynamic) return (trigger0 || trigger1) && (r0->movable || r1->movable);
    return true;
}

WorldDispatcher::WorldDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
    setNearCallback(nearCallback);
}

void WorldDispatcher::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                   const btDispatcherInfo& info) {
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    auto& ours = static_cast<WorldDispatcher&>(dispatcher);
    if (pair.m_algorithm && ours.settled(a, b)) return;
    ++ours.manifoldRevision;
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

btPersistentManifold* WorldDispatcher::getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) {
    ++manifoldRevision;
    return btCollisionDispatcher::getNewManifold(b0, b1);
}

void WorldDispatcher::releaseManifold(btPersistentManifold* manifold) {
    ++manifoldRevision;
    btCollisionDispatcher::releaseManifold(manifold);
}

void WorldDispatcher::clearManifold(btPersistentManifold* manifold) {
    ++manifoldRevision;
    btCollisionDispatcher::clearManifold(manifold);
}

// What Bullet's dispatch does (a pair callback handed to the hashed pair
// cache's walk): every pair in array order to the near callback, the array's
// size read again after each, no pair removed (the callback never asks).
// Parked props' pairs with the ground are most of a step's, each over at the
// first look of settled(), which the two virtual calls per pair outweighed.
// Bullet's own walk for any other cache, its sorted walk, or a near callback
// not ours.
void WorldDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                                btDispatcher* dispatcher) {
    if (bulletWalk || pairCache != hashedPairs || info.m_deterministicOverlappingPairs ||
        getNearCallback() != nearCallback) {
        if (getNearCallback() != nearCallback) ++manifoldRevision;
        btCollisionDispatcher::dispatchAllCollisionPairs(pairCache, info, dispatcher);
        return;
    }
    btBroadphasePairArray& pairs = pairCache->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) nearCallback(pairs[i], *this, info);
}

bool WorldDispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    const auto awake = [](const btCollisionObject* o) { return o->isActive() || o->isStaticObject(); };
    if (!awake(a) && !awake(b)) return false;
    return a->checkCollideWith(b) && b->checkCollideWith(a);
}

bool WorldDispatcher::settled(const btCollisionObject* a, const btCollisionObject* b) const {
    return settledAgainst(a, b) || settledAgainst(b, a);
}

bool WorldDispatcher::settledAgainst(const btCollisionObject* staticSide, const btCollisionObject* other) const {
    if (!staticSide->isStaticObject() || other->isActive() || !stepCount) return false;
    // Both sides are looked at, so each notes its own change this step.
    const bool staticChanged = changedThisStep(staticSide);
    const bool otherChanged = changedThisStep(other);
    return !staticChanged && !otherChanged;
}

bool WorldDispatcher::changedThisStep(const btCollisionObject* object) const {
    auto* ref = static_cast<ObjectRef*>(object->getUserPointer());
    if (!ref) return true;
    if (ref->lookedStep == *stepCount) return ref->changedStep == *stepCount;
    ref->lookedStep = *stepCount;
    // changedStep was set at an earlier look, so it is not this step's.
    const bool mayHaveChanged = ref->mayHaveChanged;
    if (!mayHaveChanged && !bulletWalk) return false;
    ref->mayHaveChanged = false;
    const btTransform& pose = object->getWorldTransform();
    const btCollisionShape* shape = object->getCollisionShape();
    const int shapeRevision = shape && shape->isCompound()
                                  ? static_cast<const btCompoundShape*>(shape)->getUpdateRevision()
                                  : 0;
    const bool samePose = sameTransform(pose, ref->seenPose);
    if (!samePose || shape != ref->seenShape || shapeRevision != ref->seenShapeRevision) {
        ref->seenPose = pose;
        ref->seenShape = shape;
        ref->seenShapeRevision = shapeRevision;
        ref->changedStep = *stepCount;
        if (!mayHaveChanged) ++missedChanges;
    }
    return ref->changedStep == *stepCount;
}

void DynamicsWorld::predictUnconstraintMotion(btScalar timeStep) {
    // Bullet's own loop, with the asleep skipped (all but awake_ while it
    // holds: nothing wakes a body between the kinematic-state walk and here).
    const auto predict = [timeStep](btRigidBody* body) {
        if (body->isStaticOrKinematicObject() || body->getActivationState() == ISLAND_SLEEPING) return;
        body->applyDamping(timeStep);
        body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    };
    if (awakeHolds_) {
        for (btRigidBody* body : awake_) predict(body);
        return;
    }
    for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) predict(m_nonStaticRigidBodies[i]);
}

const std::vector<btCollisionObject*>& DynamicsWorld::refreshedObjects() {
    if (mayWakeStale_) {
        mayWake_.clear();
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (!(o->isStaticObject() && o->getActivationState() == ISLAND_SLEEPING)) mayWake_.push_back(o);
        }
        mayWakeStale_ = false;
    }
    return mayWake_;
}

void DynamicsWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    // Bullet's loop, without the static objects that are asleep for good.
    for (btCollisionObject* o : refreshedObjects())
        if (o->isActive()) updateSingleAabb(o);
}

void wakeTouching(const btPersistentManifold& m) {
    if (m.getNumContacts() == 0) return;
    const btCollisionObject* sides[2] = {m.getBody0(), m.getBody1()};
    if (!sides[0]->hasContactResponse() || !sides[1]->hasContactResponse()) return;
    // activate() leaves static and kinematic objects be, and a body that
    // never sleeps (DISABLE_DEACTIVATION) keeps its state.
    for (const btCollisionObject* o : sides) const_cast<btCollisionObject*>(o)->activate();
}

void wakeTouching(btDispatcher& dispatcher, const btCollisionObject& object) {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getBody0() == &object || m->getBody1() == &object) wakeTouching(*m);
    }
}

void DynamicsWorld::addCollisionObject(btCollisionObject* object, int group, int mask) {
    objectsChanged();
    btDiscreteDynamicsWorld::addCollisionObject(object, group, mask);
}

void DynamicsWorld::removeCollisionObject(btCollisionObject* object) {
    objectsChanged();
    wakeTouching(*getDispatcher(), *object);
    btDiscreteDynamicsWorld::removeCollisionObject(object);
}

void DynamicsWorld::addRigidBody(btRigidBody* body) {
    objectsChanged();
    btDiscreteDynamicsWorld::addRigidBody(body);
}

void DynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask) {
    objectsChanged();
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
}

void DynamicsWorld::removeRigidBody(btRigidBody* body) {
    objectsChanged();
    wakeTouching(*getDispatcher(), *body);
    btDiscreteDynamicsWorld::removeRigidBody(body);
}

WorldImpl::WorldImpl() {
    dispatcher.stepCount = &stepCount;
    btOverlappingPairCache* pairs = broadphase.getOverlappingPairCache();
    if (typeid(*pairs) == typeid(btHashedOverlappingPairCache)) dispatcher.hashedPairs = pairs;
    gContactAddedCallback = contactAdded;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Static colliders get their boxes refreshed when they move (sync), so
    // the per-step refresh covers moving bodies only.
    world.setForceUpdateAllAabbs(false);
    world.getSolverInfo().m_numIterations = 10;
    // Separating-axis tests stay off: against triangles Bullet rebuilds a
    // polyhedron for every triangle touched in every step (a resting box on
    // a mesh cost 0.3 ms a step). Boxes still meet boxes by face clipping,
    // as their polyhedral features are built once (Collider.cpp).
    world.getDispatchInfo().m_enableSatConvex = false;
}

WorldImpl::~WorldImpl() {
    // Bullet's world walks its objects when it dies; take them out first.
    for (auto& b : bodies)
        if (b->rb && b->inWorld) world.removeRigidBody(b->rb.get());
    for (auto& c : colliders)
        if (c->object && c->attached) world.removeCollisionObject(c->object.get());
}

void moveCenterOfMass(WorldImpl& impl, BodyProxy& bp, Vec3 comBody) {
    const Vec3 old = bp.comBody;
    if (old.x == comBody.x && old.y == comBody.y && old.z == comBody.z) return;
    btRigidBody& rb = *bp.rb;
    btTransform t = rb.getCenterOfMassTransform();
    const btVector3 shift = toBt(comBody - old);
    const btVector3 worldShift = t.getBasis() * shift;
    // The body does not move, so the new centre moves with the old one's
    // rigid motion: v_new = v + w x (new - old).
    rb.setLinearVelocity(rb.getLinearVelocity() + rb.getAngularVelocity().cross(worldShift));
    t.setOrigin(t.getOrigin() + worldShift);
    // A kinematic body's velocity is read at the step from the pose its move
    // starts at to the pose it is given. Bullet takes the pose before this
    // shift as that start, so a shift of 0.2 m read as 10 m/s for a step and
    // threw what stood on the body; the start shifts with the centre, and a
    // move already given keeps its speed.
    btTransform from = rb.getInterpolationWorldTransform();
    from.setOrigin(from.getOrigin() + from.getBasis() * shift);
    rb.setCenterOfMassTransform(t);
    if (rb.isKinematicObject()) rb.setInterpolationWorldTransform(from);
    bp.ref.mayHaveChanged = true;
    if (bp.compound) {
        const int n = bp.compound->getNumChildShapes();
        for (int i = 0; i < n; ++i) {
            btTransform c = bp.compound->getChildTransform(i);
            c.setOrigin(c.getOrigin() - shift);
            bp.compound->updateChildTransform(i, c, i == n - 1);
        }
    }
    bp.comBody = comBody;
    rb.updateInertiaTensor();
    if (bp.inWorld) impl.world.updateSingleAabb(&rb);
    ++bp.massCentreShifts;
    ++impl.massCentreShifts;
}

}  // namespace physics_detail

GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<WorldImpl>()) {
    for (auto& row : layerMatrix_) row = 0xFFFFFFFFu;
    impl_->filter.matrix = layerMatrix_;
    impl_->world.setGravity(toBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& b : impl_->bodies) {
        b->body->velocity_ = b->rb ? fromBt(b->rb->getLinearVelocity()) : b->body->velocity_;
        b->body->proxy_ = nullptr;
        b->body->world_ = nullptr;
    }
    for (auto& c : impl_->colliders) {
        c->collider->proxy_ = nullptr;
        c->collider->world_ = nullptr;
    }
    for (WheelPhysics* w : impl_->wheels) w->world_ = nullptr;
}

void PhysicsWorld::setGravity(Vec3 g) {
    const bool changed = g.x != gravity_.x || g.y != gravity_.y || g.z != gravity_.z;
    gravity_ = g;
    impl_->world.setGravity(toBt(g));
    // A new pull reaches the bodies asleep too: one resting on the ground
    // falls sideways under a sideways gravity, one floating falls.
    for (auto& b : impl_->bodies)
        if (b->rb && b->appliedGravity) {
            b->rb->setGravity(toBt(g));
            if (changed && b->inWorld) b->rb->activate();
        }
}

void PhysicsWorld::setLayersCollide(int a, int b, bool collide) {
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) {
        log::error("PhysicsWorld::setLayersCollide: layers are 0..31, got " + std::to_string(a) + " and " +
                   std::to_string(b));
        return;
    }
    const std::uint32_t bitA = 1u << a, bitB = 1u << b;
    if (collide) {
        layerMatrix_[a] |= bitB;
        layerMatrix_[b] |= bitA;
    } else {
        layerMatrix_[a] &= ~bitB;
        layerMatrix_[b] &= ~bitA;
    }
    layersDirty_ = true;
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount) return false;
    return ((layerMatrix_[a] >> b) & 1u) != 0;
}

std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
std::size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
std::uint64_t PhysicsWorld::rayCacheHits() const { return impl_->rayCache.hits(); }

// --- registration -------------------------------------------------------------------

void PhysicsWorld::addBody(RigidBody& body) {
    if (body.proxy_) return;
    auto p = std::make_unique<BodyProxy>();
    p->body = &body;
    p->transform = &body.transform();
    p->ref.kind = ObjectKind::Body;
    p->ref.body = p.get();
    p->ref.serial = impl_->nextSerial++;
    body.proxy_ = p.get();
    impl_->bodies.push_back(std::move(p));
    structureDirty_ = true;
}

void PhysicsWorld::removeBody(RigidBody& body) {
    BodyProxy* p = body.proxy_;
    if (!p) return;
    if (p->rb) {
        body.velocity_ = fromBt(p->rb->getLinearVelocity());
        body.angularVelocity_ = fromBt(p->rb->getAngularVelocity());
        if (p->inWorld) impl_->world.removeRigidBody(p->rb.get());
        impl_->worldChanged();
    }
    forgetPairs(*impl_, &p->ref);
    wakeWheelsOn(*impl_, nullptr, p);  // its colliders leave the world with it
    // Its colliders find their new place (another body, or static) at the
    // next sync.
    for (ColliderProxy* c : p->children) {
        c->attached = false;
        c->poll = ColliderProxy::Poll::Full;
        c->owner = nullptr;
        c->placement = Placement::None;
    }
    for (ColliderProxy* c : p->riders) {
        c->owner = nullptr;
        c->ref.body = nullptr;
    }
    // A mesh left out of it (Placement::None) names it too, in neither list:
    // attachedRigidbody would read the freed proxy until the next sync.
    for (auto& c : impl_->colliders)
        if (c->owner == p) c->owner = nullptr;
    body.proxy_ = nullptr;
    std::erase_if(impl_->bodies, [&](const auto& b) { return b.get() == p; });
    structureDirty_ = true;
}

void PhysicsWorld::addCollider(Collider& collider) {
    if (collider.proxy_) return;
    auto p = std::make_unique<ColliderProxy>();
    p->collider = &collider;
    p->transform = &collider.transform();
    collider.proxy_ = p.get();
    impl_->colliders.push_back(std::move(p));
    structureDirty_ = true;
}

void PhysicsWorld::removeCollider(Collider& collider) {
    ColliderProxy* p = collider.proxy_;
    if (!p) return;
    detachCollider(*impl_, *p);
    forgetCollider(*impl_, &collider);
    // A wheel standing on it keeps the last step's contact (where and how it
    // touched) until its next step, but no longer names the collider: it may
    // be freed before then, and readers of the contact ask for its material.
    for (WheelPhysics* wheel : impl_->wheels)
        if (wheel->hit_.collider == &collider) wheel->hit_.collider = nullptr;
    collider.proxy_ = nullptr;
    std::erase_if(impl_->colliders, [&](const auto& c) { return c.get() == p; });
    structureDirty_ = true;
}

void PhysicsWorld::addWheel(WheelPhysics& wheel) {
    if (std::find(impl_->wheels.begin(), impl_->wheels.end(), &wheel) != impl_->wheels.end()) return;
    impl_->wheels.push_back(&wheel);
    structureDirty_ = true;
}

void PhysicsWorld::removeWheel(WheelPhysics& wheel) {
    std::erase(impl_->wheels, &wheel);
    for (auto& b : impl_->bodies) std::erase(b->wheels, &wheel);
    structureDirty_ = true;
}

void PhysicsWorld::onObjectDestroyed(GameObject&) {
    // Components leave the world in their disabled hooks, before this.
}

}  // namespace eng
