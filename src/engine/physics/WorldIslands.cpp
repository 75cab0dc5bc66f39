// The island pass and solve of DynamicsWorld while every island is one body
// (see PhysicsInternal.h), and Bullet's other per-step walks over every
// object or body, cut to those they can act on.
//
// Bullet's pass, step by step, and why ours gives the same state:
//  - Tags: Bullet numbers the objects neither static nor kinematic in array
//    order; with no merge each is the root of its own island, so its tag is
//    its number. Static and kinematic objects get tag -1 and companion -2 and
//    keep them (nothing else writes either), so after one full pass they are
//    left alone until the array changes. Hit fractions: Bullet sets them all
//    to 1, but only a swept body's ever leaves 1, and only bodies neither
//    static nor kinematic are swept, so only ours need it.
//  - Sleep: an island all of whose bodies are neither ACTIVE_TAG nor
//    DISABLE_DEACTIVATION is put to sleep; one body each, so each body alone.
//  - Manifolds: Bullet's own loop (kinematic objects waking what they touch,
//    then the response filter), into an array sorted with Bullet's own sort,
//    so the solver sees the same manifolds in the same order.
//  - Solve: the islands in tag order, those awake handed on with their run
//    of manifolds, batched as Bullet's island callback batches them, then
//    the last batch and allSolved.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng {

namespace physics_detail {

namespace {

// Bullet's island of a manifold: the tag of its first object, or of the
// second when the first is static or kinematic.
int islandOf(const btPersistentManifold* m) {
    const int tag0 = m->getBody0()->getIslandTag();
    return tag0 >= 0 ? tag0 : m->getBody1()->getIslandTag();
}

struct IslandLess {
    bool operator()(const btPersistentManifold* a, const btPersistentManifold* b) const {
        return islandOf(a) < islandOf(b);
    }
};

}  // namespace

void DynamicsWorld::objectsChanged() {
    mayWakeStale_ = true;
    islandObjectsStale_ = true;
}

void DynamicsWorld::findIslandObjects() {
    rigidBodies_.clear();
    islandObjects_.clear();
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (btRigidBody* body = btRigidBody::upcast(o)) rigidBodies_.push_back(body);
        if (!o->isStaticOrKinematicObject()) islandObjects_.push_back(o);
    }
}

// Bullet walks the rigid bodies of its collision array. When they are all
// non-static (ours: a body's mass is never 0) they are m_nonStaticRigidBodies,
// walked here in that list's order instead, noting the bodies awake for the
// walks after (which use that order). After a removal the two orders may
// differ; each body's save stands alone, so nothing changes.
void DynamicsWorld::saveKinematicState(btScalar timeStep) {
    awakeHolds_ = false;
    if (bulletIslands) {
        btDiscreteDynamicsWorld::saveKinematicState(timeStep);
        return;
    }
    if (islandObjectsStale_) findIslandObjects();  // the lists only: the island pass still owes its full pass
    if (rigidBodies_.size() != static_cast<std::size_t>(m_nonStaticRigidBodies.size())) {
        for (btRigidBody* body : rigidBodies_)
            if (body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
                body->saveKinematicState(timeStep);
        return;
    }
    awake_.clear();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() == ISLAND_SLEEPING) continue;
        if (body->isKinematicObject()) body->saveKinematicState(timeStep);
        awake_.push_back(body);
    }
    awakeHolds_ = true;
}

// The walks over the bodies, for those awake at the step's start. Each is
// Bullet's walk with the bodies asleep left out, which it passes over (its
// gravity, prediction, integration and motion states are for bodies awake)
// except for setting their hit fraction to 1: the fraction of a body asleep
// is already 1 by integration (only a body awake is swept there) or is set
// to 1 by the island pass before anything reads it.
void DynamicsWorld::applyGravity() {
    if (!awakeHolds_) {
        btDiscreteDynamicsWorld::applyGravity();
        return;
    }
    for (btRigidBody* body : awake_)
        if (body->isActive()) body->applyGravity();
}

void DynamicsWorld::createPredictiveContacts(btScalar timeStep) {
    if (!awakeHolds_) {
        btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
        return;
    }
    releasePredictiveContacts();
    if (!awake_.empty()) createPredictiveContactsInternal(awake_.data(), static_cast<int>(awake_.size()), timeStep);
}

void DynamicsWorld::integrateTransforms(btScalar timeStep) {
    if (!awakeHolds_ || m_applySpeculativeContactRestitution) {
        btDiscreteDynamicsWorld::integrateTransforms(timeStep);
        return;
    }
    if (!awake_.empty()) integrateTransformsInternal(awake_.data(), static_cast<int>(awake_.size()), timeStep);
}

void DynamicsWorld::synchronizeMotionStates() {
    if (!awakeHolds_ || m_synchronizeAllMotionStates) {
        btDiscreteDynamicsWorld::synchronizeMotionStates();
        return;
    }
    // Bullet's call writes nothing for a body without a motion state (ours).
    for (btRigidBody* body : awake_)
        if (body->isActive() && body->getMotionState()) synchronizeSingleMotionState(body);
}

// The step's end: the next step notes the bodies awake again.
void DynamicsWorld::clearForces() {
    btDiscreteDynamicsWorld::clearForces();
    awakeHolds_ = false;
}

// Two objects that both merge islands overlapping: Bullet would unite them.
bool DynamicsWorld::anyIslandMerges() const {
    const btOverlappingPairCache* pairs = m_broadphasePairCache->getOverlappingPairCache();
    const int n = pairs->getNumOverlappingPairs();
    if (n == 0) return false;
    const btBroadphasePair* pair = const_cast<btOverlappingPairCache*>(pairs)->getOverlappingPairArrayPtr();
    for (int i = 0; i < n; ++i) {
        const auto* a = static_cast<const btCollisionObject*>(pair[i].m_pProxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(pair[i].m_pProxy1->m_clientObject);
        if (a && a->mergesSimulationIslands() && b && b->mergesSimulationIslands()) return true;
    }
    return false;
}

void DynamicsWorld::calculateSimulationIslands() {
    singleIslands_ = false;
    const bool fresh = islandObjectsStale_;
    if (fresh) {
        findIslandObjects();
        islandObjectsStale_ = false;
    }
    if (bulletIslands || fresh || m_constraints.size() > 0 || m_predictiveManifolds.size() > 0 ||
        !m_islandManager->getSplitIslands() || getDispatchInfo().m_deterministicOverlappingPairs ||
        anyIslandMerges()) {
        btDiscreteDynamicsWorld::calculateSimulationIslands();
        return;
    }
    for (std::size_t i = 0; i < islandObjects_.size(); ++i) {
        btCollisionObject* o = islandObjects_[i];
        o->setIslandTag(static_cast<int>(i));
        o->setCompanionId(-1);
        o->setHitFraction(btScalar(1.));
    }
    singleIslands_ = true;
    ++singleIslandSteps_;
}

// Bullet puts every island asleep none of whose bodies is ACTIVE_TAG or
// DISABLE_DEACTIVATION; setActivationState leaves DISABLE_SIMULATION as it
// is, and a body already asleep has nothing to change.
void DynamicsWorld::sleepSingleIslands() {
    for (btCollisionObject* o : islandObjects_) {
        const int state = o->getActivationState();
        if (state != ACTIVE_TAG && state != DISABLE_DEACTIVATION && state != ISLAND_SLEEPING)
            o->setActivationState(ISLAND_SLEEPING);
    }
}

// The manifolds the solve is handed, with the same tests in the same order
// as Bullet's island build: a manifold counts while either object is awake;
// a kinematic object awake wakes what it touches; the dispatcher's response
// filter decides the rest.
void DynamicsWorld::gatherIslandManifolds() {
    islandManifolds_.resize(0);
    btDispatcher* dispatcher = getDispatcher();
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        if ((a && a->getActivationState() != ISLAND_SLEEPING) || (b && b->getActivationState() != ISLAND_SLEEPING)) {
            // A kinematic object wakes what it touches: a body that may not
            // be among the step's awake ones.
            if (a->isKinematicObject() && a->getActivationState() != ISLAND_SLEEPING && a->hasContactResponse()) {
                b->activate();
                awakeHolds_ = false;
            }
            if (b->isKinematicObject() && b->getActivationState() != ISLAND_SLEEPING && b->hasContactResponse()) {
                a->activate();
                awakeHolds_ = false;
            }
            if (dispatcher->needsResponse(a, b)) islandManifolds_.push_back(manifold);
        }
    }
}

// Bullet's island walk and its island callback, for islands of one body and
// no constraints.
void DynamicsWorld::solveSingleIslands(btContactSolverInfo& solverInfo) {
    btDispatcher* dispatcher = getDispatcher();
    btIDebugDraw* drawer = getDebugDrawer();
    batchBodies_.resize(0);
    batchManifolds_.resize(0);
    const auto flush = [&] {
        m_constraintSolver->solveGroup(batchBodies_.size() ? &batchBodies_[0] : nullptr, batchBodies_.size(),
                                       batchManifolds_.size() ? &batchManifolds_[0] : nullptr, batchManifolds_.size(),
                                       nullptr, 0, solverInfo, drawer, dispatcher);
        batchBodies_.resize(0);
        batchManifolds_.resize(0);
    };
    islandManifolds_.quickSort(IslandLess());
    const int numManifolds = islandManifolds_.size();
    int start = 0, end = 1;
    for (std::size_t island = 0; island < islandObjects_.size(); ++island) {
        btCollisionObject* body = islandObjects_[island];
        const int id = static_cast<int>(island);
        int count = 0;
        btPersistentManifold** first = nullptr;
        if (start < numManifolds && islandOf(islandManifolds_[start]) == id) {
            first = &islandManifolds_[start];
            for (end = start + 1; end < numManifolds && islandOf(islandManifolds_[end]) == id; ++end) {
            }
            count = end - start;
        }
        if (body->isActive()) {
            if (solverInfo.m_minimumSolverBatchSize <= 1) {
                m_constraintSolver->solveGroup(&body, 1, first, count, nullptr, 0, solverInfo, drawer, dispatcher);
            } else {
                batchBodies_.push_back(body);
                for (int i = 0; i < count; ++i) batchManifolds_.push_back(first[i]);
                if (batchManifolds_.size() > solverInfo.m_minimumSolverBatchSize) flush();
            }
        }
        if (count) start = end;
    }
    flush();
}

void DynamicsWorld::solveConstraints(btContactSolverInfo& solverInfo) {
    if (!singleIslands_) {
        awakeHolds_ = false;  // Bullet's island pass may wake bodies
        btDiscreteDynamicsWorld::solveConstraints(solverInfo);
        return;
    }
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
    sleepSingleIslands();
    gatherIslandManifolds();
    solveSingleIslands(solverInfo);
    m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
}

}  // namespace physics_detail

void PhysicsWorld::useBulletStepForTests(bool on) {
    impl_->world.bulletIslands = on;
    impl_->dispatcher.bulletWalk = on;
}
std::uint64_t PhysicsWorld::singleIslandStepsForTests() const { return impl_->world.singleIslandSteps(); }
std::uint64_t PhysicsWorld::unmarkedChangesForTests() const { return impl_->dispatcher.missedChanges; }

}  // namespace eng
