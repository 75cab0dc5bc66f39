#pragma once
// Private to src/engine/physics: the Bullet objects behind the components.
// Nothing outside this folder includes this header (Bullet stays here).
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/Quat.h"
#include "engine/math/Vec.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/MeshRays.h"
#include "engine/physics/PoseCompare.h"
#include "engine/physics/RayCache.h"
#include "engine/physics/WorldBroadphase.h"

namespace eng {
class RigidBody;
class WheelPhysics;
class PhysicsWorld;
}  // namespace eng

namespace eng::physics_detail {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

struct BodyProxy;
struct ColliderProxy;

enum class ObjectKind { Body, Static, Trigger };

// User pointer of every Bullet collision object we make.
struct ObjectRef {
    ObjectKind kind = ObjectKind::Static;
    BodyProxy* body = nullptr;          // Body: the body; Trigger: the body it rides on (may be null)
    ColliderProxy* collider = nullptr;  // Static and Trigger: the collider
    int layer = 0;
    bool movable = false;               // a kinematic body, or a trigger riding on a body
    bool dynamic = false;               // moved by forces and contacts
    std::uint32_t serial = 0;           // creation order: stable ordering of pairs
    // What the dispatcher last saw of the object (pose, shape and the
    // compound's revision) and the step in which it saw it change.
    btTransform seenPose = btTransform::getIdentity();
    const btCollisionShape* seenShape = nullptr;
    int seenShapeRevision = -1;
    long changedStep = -1;
    // The step in which the dispatcher last compared them: an object meets
    // several others in one step (the ground every parked cone), and nothing
    // moves while the step's pairs are collided, so the first look answers
    // for all.
    long lookedStep = -1;
    // Whether the object may have moved or been reshaped since the
    // dispatcher last compared it: raised by every write of its pose or
    // shape here (attach, static refresh, placement, compound rebuild,
    // mass-centre shift, sweep) and, for a body, by every step it ends not
    // asleep (Bullet moves a body only while it is awake: its integration
    // and solver skip a body asleep, and nothing puts a body to sleep after
    // they moved it within a step). While it is down the comparison could
    // only find the object unchanged, so it is not made: a parked prop's
    // and the ground's look, once a step each.
    bool mayHaveChanged = true;
};

// Bullet counts a bare static collision object (ground, wall, trigger) as
// awake, so its own test "both sides asleep" never skips a sleeping body
// resting on it: every parked cone was collided with the ground every step,
// over a quarter of a one-car step. Neither side of such a pair moves, so its
// manifold (contacts, begun / left state) stays as the last test left it,
// as Bullet does for static rigid bodies, which it marks asleep. A pair never
// tested yet (new, or a body re-added) is tested, and so is one whose either
// side was moved or reshaped (pose, shape or compound children) in this
// step, so a wall or trigger put onto a parked body, or a parked body given a
// new collider, still meets the other. (Bullet's own update revision cannot
// tell: velocity writes move it on sleeping bodies too.)
// Whether two poses compare equal as Bullet's btVector3 == on the origin and
// every basis row would (all four floats of each, as floats): sameLanes.
bool sameTransform(const btTransform& a, const btTransform& b);

// Bullet wakes nothing when it lets go of a pair or an object, and its
// island pass wakes a sleeper only through an awake body whose box it still
// overlaps: a body asleep on a floor that is taken away, refused by the
// layer filter, made a trigger, moved or reshaped would hang where it
// slept. So whatever takes a solid contact away between steps first wakes
// both sides of each manifold of it that holds contact points (a manifold
// merely kept for two overlapping boxes holds nothing up); a body reshaped
// or taken out is one side, so it wakes too. Static and kinematic objects
// are left be (the world keeps them asleep or awake for good), and so are
// the sides of a manifold with a trigger: an overlap holds nothing up, so
// moving or dropping a trigger wakes no body. A body woken has its sleep
// timer reset: it moves in the next step and may fall asleep again only
// after a full rest. Only structural changes call these (objects leaving
// the world, layer refusals, static colliders moved, bodies teleported),
// so the walk over the dispatcher's manifolds never runs in a normal step.
void wakeTouching(const btPersistentManifold& manifold);
void wakeTouching(btDispatcher& dispatcher, const btCollisionObject& object);

class WorldDispatcher : public btCollisionDispatcher {
public:
    explicit WorldDispatcher(btCollisionConfiguration* config);
    const long* stepCount = nullptr;  // the world's steps so far
    // A pair already tested, between a static object and a sleeping body,
    // neither changed this step.
    bool settled(const btCollisionObject* a, const btCollisionObject* b) const;
    // Bullet's test, with static objects counted as awake: ours are marked
    // asleep only so that Bullet stops refreshing their boxes every step
    // (see attachStaticObject), and a body must still meet them.
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
    // Bullet's walk of the step's pairs without its two virtual calls per
    // pair (see PhysicsWorld.cpp), for the pair cache our broadphase made
    // (a Bullet hashed cache, checked when the world is made).
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairCache, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override;
    // Moves whenever a manifold may have been made, let go, cleared or
    // given new points: every pair handed to Bullet's near callback (ours
    // returns early only for pairs it leaves as they are), every manifold
    // made, released or cleared, and every walk with a near callback not
    // ours. While it holds, every manifold holds the points it had, in the
    // same place in the dispatcher's list (collectContactEvents). The
    // solver writes only impulses into them.
    std::uint64_t manifoldRevision = 0;
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
    void releaseManifold(btPersistentManifold* manifold) override;
    void clearManifold(btPersistentManifold* manifold) override;
    const btOverlappingPairCache* hashedPairs = nullptr;
    // Tests: Bullet's own walk, and every look compared even where
    // ObjectRef::mayHaveChanged is down; a look that then finds a change
    // behind a lowered flag is counted in missedChanges (there must be none).
    bool bulletWalk = false;
    mutable std::uint64_t missedChanges = 0;  // counted by the const look

private:
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
    bool settledAgainst(const btCollisionObject* staticSide, const btCollisionObject* other) const;
    bool changedThisStep(const btCollisionObject* object) const;
};

enum class Placement { None, BodyChild, Static, Trigger };

// Everything that decides a collider's built shape; a change rebuilds it.
// Every collider's is taken and compared each step (the fields are public),
// so it is compared as bytes: every member is four bytes wide, leaving no
// padding. A value turning from 0 to -0 then counts as a change (one
// rebuild), and a NaN field no longer rebuilds the shape every step.
struct ShapeSignature {
    std::uint32_t kind = 0;  // ColliderKind
    float values[8] = {};
    std::uint32_t count0 = 0, count1 = 0;  // points, vertices and indices of hulls and meshes
    Vec3 scale;
    Vec3 relativePosition;   // BodyChild: pose in the body's frame (object-local units)
    Quat relativeRotation;
    bool operator==(const ShapeSignature& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
static_assert(sizeof(ShapeSignature) == 4 * (1 + 8 + 2 + 3 + 3 + 4), "ShapeSignature must have no padding");

struct ColliderProxy {
    Collider* collider = nullptr;
    // The collider's transform (a component's object never changes), kept
    // so the per-step poll does not ask the component for it each time.
    const Transform* transform = nullptr;
    Placement placement = Placement::None;
    BodyProxy* owner = nullptr;        // BodyChild and riding triggers
    bool attached = false;             // in the world / in the owner's child list
    bool built = false;
    ShapeSignature signature;
    // How the per-step poll (SyncOps::unchangedCollider) may settle the
    // collider while nothing changed: not at all (a full look every step:
    // before the first look, unbuilt, detached, or a body child below the
    // body's own object, whose pose relative to the body is read from the
    // local values in between), by its transform's pose stamp (an object of
    // its own: after a full look read its lossy scale and world pose, the
    // stamp holding means neither changed), or by its lossy scale (a body
    // child on the body's own object: its signature's pose part is the
    // identity whatever the body does, so only its lossy scale, a cached
    // read, and its own fields can differ; its pose stamp, which moves
    // whenever the body does, is not asked). Set by each full look, back to
    // Full whenever the collider is detached.
    enum class Poll : std::uint8_t { Full, Stamp, Scale };
    Poll poll = Poll::Full;
    std::uint64_t seenStamp = 0;  // the transform's poseStamp() at the last full look (Stamp)
    std::unique_ptr<btCollisionShape> shape;
    // Triangle meshes keep their arrays alive for Bullet.
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btTriangleInfoMap> triangleInfo;
    // Per triangle t, at t * 3 + e: the triangle beyond its edge e (vertex e
    // to e + 1), or -1 where the mesh does not go on (meshNeighbours).
    std::vector<int> meshNeighbours;
    // A mesh's grid for line queries (MeshRays.h), made with its shape and
    // dropped whenever the shape is built again.
    std::unique_ptr<MeshRayGrid> rayGrid;
    // Static and trigger colliders own a collision object.
    std::unique_ptr<btCollisionObject> object;
    ObjectRef ref;
    Vec3 writtenPosition;  // world, m: the collision object's pose as last written
    Quat writtenRotation;
    // Mass properties at unit density: volume (m^3) and the inertia of the
    // shape per kg about its own centre (kg m^2 / kg) in its own axes.
    float volume = 0;
    Vec3 unitInertia;
    Vec3 shapeOffset;                  // centre of the shape in the collider object's frame, scaled (m)
};

struct BodyProxy {
    RigidBody* body = nullptr;
    Transform* transform = nullptr;  // the body's, kept like ColliderProxy::transform
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<ColliderProxy*> children;  // compound child i is children[i]
    std::vector<WheelPhysics*> wheels;      // in the order they were enabled
    std::vector<ColliderProxy*> riders;     // triggers riding on this body
    ObjectRef ref;
    bool inWorld = false;
    bool childrenDirty = true;
    // What the Bullet body was last given, to notice field changes (-1: not yet).
    float appliedMass = -1;          // kg, after the floor of 1e-6
    bool appliedKinematic = false;
    bool appliedGravity = true;
    bool appliedFreeze = false;
    float appliedSleep = -1;         // m/s and rad/s: RigidBody::sleepThreshold
    Vec3 appliedInertia;             // kg m^2, principal moments
    // The body's fields from `mass` to `sleepThreshold` (bytes as they lie in
    // the body), whether its inertia was set and the inertia set, as they
    // were when applyFields last left nothing more to give: while they and
    // the layer read the same, applyFields would find every field given and
    // is not called (a parked prop's and the car's step). False until then,
    // after a compound rebuild (new automatic inertia, body out of the
    // world), and while a field holds a NaN (applyFields gives it again each
    // step).
    static constexpr std::size_t kSettledFieldBytes = 24;
    bool fieldsSettled = false;
    bool settledInertiaSet = false;
    Vec3 settledInertia;
    unsigned char settledFields[kSettledFieldBytes] = {};
    // Mass frame: centre of mass in the body frame (object axes, metres).
    Vec3 comBody;
    Vec3 centroidBody;                      // body frame, m: volume-weighted centre of the colliders
    Vec3 unitInertiaAuto{0.1f, 0.1f, 0.1f}; // kg m^2 per kg, about the centroid
    // Transform values after our last write (a difference is a teleport).
    Vec3 writtenPosition;  // world, m
    Quat writtenRotation;
    bool everWritten = false;
    // Where a kinematic body's move into its next placement starts (Bullet's
    // centre-of-mass frame), kept across a compound rebuild while
    // moveStartKept: the rebuilt body is placed again from its transform,
    // and its velocity is read from this pose, the start of the move it was
    // making, moved onto the new centre of mass.
    btTransform moveStart;
    bool moveStartKept = false;
    // The transform's poseStamp when its pose was last read and found to
    // compare equal to writtenPosition and writtenRotation (the step's
    // write-back, or a sync that found it unmoved). While the stamp holds the
    // transform still reads those bits, so placeBody has nothing to compare:
    // a parked body's step. False until such a read, and after one with a
    // NaN (which never compares equal).
    std::uint64_t restStamp = 0;
    bool restStampValid = false;
    // Velocities before the step, for the collision hooks' relative velocity.
    Vec3 preVelocity;  // m/s, world, of the centre of mass
    Vec3 preAngular;   // rad/s, world
    Vec3 preCom;       // world, m: the centre of mass
    btTransform preTransform;
    float sweepThreshold = 0;  // m per step above which the whole shape is swept (continuous collision)
    // Mass-centre shifts of this body (WorldImpl::massCentreShifts counts
    // every body's): see the ray cache's use in rayClosest.
    std::uint64_t massCentreShifts = 0;

    static const BodyProxy* of(const RigidBody* body);  // null when not in a world
};

// A pair of objects in touch (or overlapping, for triggers).
struct PairRecord {
    std::uint64_t key = 0;
    ObjectRef* a = nullptr;       // lower serial
    ObjectRef* b = nullptr;
    bool trigger = false;
    Collider* colliderA = nullptr;  // first contact's colliders, for the leave hooks
    Collider* colliderB = nullptr;
    long lastStep = 0;
};

enum class EventKind { CollisionBegun, TriggerEntered, TriggerLeft };

struct PendingEvent {
    EventKind kind;
    // Side A and B: the collider and its body (may be null) on each side.
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    RigidBody* bodyA = nullptr;
    RigidBody* bodyB = nullptr;
    Collision collisionForA;  // CollisionBegun only
    Collision collisionForB;
};

class LayerFilter : public btOverlapFilterCallback {
public:
    const std::uint32_t* matrix = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Bullet's world, except that bodies asleep are not predicted: Bullet damps
// and integrates every body each step, asleep or not (six parked cones cost
// more than a tenth of a car's step). An asleep body has no velocity, so its
// prediction would be its own pose again, and only Bullet's continuous
// collision and motion states read a prediction, both for awake bodies only.
//
// And Bullet's refresh of the boxes of awake objects at the start of each
// step visits every object to ask whether it is awake. Ours that are static
// never are (attachStaticObject marks them asleep, and Bullet only ever wakes
// a static object when forced, which nothing here does), so the refresh
// visits the others only, in Bullet's order: the same boxes refreshed in the
// same order. Which objects those are is found again whenever an object
// joins or leaves the world (which reorders Bullet's array).
//
// And the island pass and the solve (WorldIslands.cpp): Bullet's pass walks
// every object twice and sorts every body into islands each step, though a
// parked prop only ever touches static ground and forms an island of its
// own. While no two bodies merge into one island, every island is one body,
// numbered as Bullet numbers it, and the pass is done for the bodies alone:
// the same tags, sleep decisions, manifolds, solver calls and argument order
// as Bullet's. Any merge (two bodies' boxes overlapping), constraint or
// predictive contact hands the step to Bullet's own pass. The kinematic-state
// walk visits the rigid bodies only.
//
// And Bullet's walks over every body for gravity, prediction, predictive
// contacts, integration and motion states, which only act on bodies awake:
// the kinematic-state walk at the start of the step notes which those are
// (in the order of Bullet's list of bodies that are not static, which its
// later walks use too; Bullet's own kinematic-state walk goes over the
// collision array instead, and the two orders may differ after a removal,
// which changes nothing since each body's save stands alone), and the walks
// visit them alone, unless a body woke during the island pass (then Bullet's
// walks, for the rest of the step).
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override;
    void applyGravity() override;
    void clearForces() override;
    void synchronizeMotionStates() override;
    void addCollisionObject(btCollisionObject* object, int group, int mask) override;
    // Both wake what the object held up (wakeTouching) before Bullet drops
    // its pairs and manifolds: every way out of the world goes through them.
    void removeCollisionObject(btCollisionObject* object) override;
    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;
    // The objects the refresh visits, for tests (found anew if stale).
    const std::vector<btCollisionObject*>& refreshedObjects();
    // Tests: Bullet's own kinematic-state walk, island pass and solve every
    // step, to hold ours against.
    bool bulletIslands = false;
    // Steps whose island pass was ours (tests).
    std::uint64_t singleIslandSteps() const { return singleIslandSteps_; }

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void saveKinematicState(btScalar timeStep) override;
    void calculateSimulationIslands() override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;
    void createPredictiveContacts(btScalar timeStep) override;
    void integrateTransforms(btScalar timeStep) override;

private:
    void objectsChanged();
    void findIslandObjects();
    bool anyIslandMerges() const;
    void sleepSingleIslands();
    void gatherIslandManifolds();
    void solveSingleIslands(btContactSolverInfo& solverInfo);
    std::vector<btCollisionObject*> mayWake_;  // in Bullet's array order
    bool mayWakeStale_ = true;
    // Bullet's array order: its rigid bodies, and the objects neither static
    // nor kinematic (Bullet's island tag of islandObjects_[i] is i while no
    // island merges). Found again, with one full Bullet pass that sets every
    // static object's tag and companion, after any object joins or leaves.
    std::vector<btRigidBody*> rigidBodies_;
    std::vector<btCollisionObject*> islandObjects_;
    bool islandObjectsStale_ = true;
    bool singleIslands_ = false;  // this step's island pass was ours
    std::uint64_t singleIslandSteps_ = 0;
    btAlignedObjectArray<btPersistentManifold*> islandManifolds_;
    btAlignedObjectArray<btCollisionObject*> batchBodies_;
    btAlignedObjectArray<btPersistentManifold*> batchManifolds_;
    // The bodies of m_nonStaticRigidBodies not asleep at the start of this
    // step, in its order; awakeHolds_ while no other body can be awake (from
    // the kinematic-state walk until a wake-up in the island pass or the
    // step's end).
    std::vector<btRigidBody*> awake_;
    bool awakeHolds_ = false;
};

struct WorldImpl {
    WorldImpl();
    ~WorldImpl();
    btDefaultCollisionConfiguration config;
    WorldDispatcher dispatcher{&config};
    WorldBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    LayerFilter filter;

    // SceneVersion::current() at the last sync: while it holds, no object
    // was re-parented since, so no collider can have come under another
    // body (or out from under its own) without a structural change.
    std::uint64_t syncedSceneVersion = 0;
    std::vector<std::unique_ptr<BodyProxy>> bodies;         // in the order enabled
    std::vector<std::unique_ptr<ColliderProxy>> colliders;  // in the order enabled
    std::vector<WheelPhysics*> wheels;
    std::uint32_t nextSerial = 1;
    long stepCount = 0;

    // Moves with every change of what Bullet's ray test sees: each step, and
    // between steps any object added to or taken out of Bullet, re-shaped,
    // or placed anew (teleports, static colliders moved, mass-centre
    // shifts). Every such change goes through worldChanged(); the ray cache
    // trusts nothing else.
    std::uint64_t queryEpoch = 1;
    void worldChanged() { ++queryEpoch; }
    // A shifted mass centre moves only that body's own Bullet object (its
    // shape stays where it was), so it does not count as a change for a
    // query that ignores that body: the car shifts its centre every step
    // between its wheels' rays. Summed over every body.
    std::uint64_t massCentreShifts = 0;
    RayCache rayCache;

    std::vector<PairRecord> pairs;  // in the order they began
    std::unordered_map<std::uint64_t, std::size_t> pairIndex;
    std::vector<PendingEvent> events;
    // collectContactEvents' per-pair event index, kept between steps so that
    // a step does not allocate it anew.
    std::vector<int> eventOfPair;
    // Moves whenever a pair leaves `pairs` other than in collectContactEvents
    // (an object left the world).
    std::uint64_t pairsRevision = 0;
    // What the last collectContactEvents left: the indices in `pairs` of the
    // pairs touching in that step, the dispatcher's manifoldRevision and
    // pairsRevision then. While both still hold in the next step, every
    // manifold reads as it did, so the same pairs touch and no other begins:
    // the step only marks them touched again (a parked prop on the ground).
    struct TouchMemo {
        bool valid = false;
        long step = 0;
        std::uint64_t manifoldRevision = 0, pairsRevision = 0;
        std::vector<std::size_t> touched;
    } touchMemo;
};

// Collider of a contact on `object` (child `index` of a compound body).
Collider* colliderOf(const btCollisionObject* object, int index);
const SurfaceMaterial& materialOf(const Collider* collider);

// Builds the collider's shape from its fields; false when it has none (an
// empty mesh). Fills volume, unitInertia and shapeOffset.
bool buildShape(ColliderProxy& proxy);
ShapeSignature signatureOf(const Collider& collider, const RigidBody* owner);
// True when the collider's own fields (sizes, counts) give the same bytes
// as in `s`, a signature taken of this collider: signatureOf's field part,
// without its transform part. Asked of every collider every step, so it is
// in line: the same values signatureOf stores, compared as the same bytes
// (a Vec3 is three packed floats, and fields that lie side by side in the
// collider, as in the signature, are compared in one go); the slots past a
// kind's values are zero in both, as are the counts of primitives. s.kind is
// the collider's kind(), which its type fixes, so the virtual call is not
// made again.
inline bool fieldsHold(const Collider& c, const ShapeSignature& s) {
    static_assert(sizeof(Vec3) == 3 * sizeof(float));
    const auto same = [&](const Vec3& v, int at) { return std::memcmp(&v, s.values + at, sizeof v) == 0; };
    const auto sameFloat = [&](float v, int at) { return std::memcmp(&v, s.values + at, sizeof v) == 0; };
    // `next` lies right after `first` in the collider (the compiler folds this).
    const auto adjacent = [](const auto& first, const auto& next) {
        return reinterpret_cast<const char*>(&next) - reinterpret_cast<const char*>(&first) ==
               static_cast<std::ptrdiff_t>(sizeof first);
    };
    switch (static_cast<ColliderKind>(s.kind)) {
        case ColliderKind::Box: {
            const auto& b = static_cast<const BoxCollider&>(c);
            if (adjacent(b.center, b.size)) return std::memcmp(&b.center, s.values, 2 * sizeof(Vec3)) == 0;
            return same(b.center, 0) && same(b.size, 3);
        }
        case ColliderKind::Sphere: {
            const auto& b = static_cast<const SphereCollider&>(c);
            if (adjacent(b.center, b.radius)) return std::memcmp(&b.center, s.values, sizeof(Vec3) + sizeof(float)) == 0;
            return same(b.center, 0) && sameFloat(b.radius, 3);
        }
        case ColliderKind::Capsule: {
            const auto& b = static_cast<const CapsuleCollider&>(c);
            return same(b.center, 0) && sameFloat(b.radius, 3) && sameFloat(b.height, 4) &&
                   sameFloat(static_cast<float>(b.direction), 5);
        }
        case ColliderKind::ConvexHull:
            return s.count0 == static_cast<std::uint32_t>(static_cast<const ConvexHullCollider&>(c).points.size());
        case ColliderKind::Mesh: {
            const auto& m = static_cast<const MeshCollider&>(c);
            return s.count0 == static_cast<std::uint32_t>(m.vertices.size()) &&
                   s.count1 == static_cast<std::uint32_t>(m.indices.size());
        }
    }
    return false;
}

// The triangle beyond each edge of each triangle, at triangle * 3 + edge:
// the one other triangle with an edge between the same two points, or -1
// when none or more than one has (MeshContacts.cpp).
std::vector<int> meshNeighbours(const std::vector<btScalar>& vertices, const std::vector<int>& indices);
// Turns a contact of `convex` with a static mesh's triangle `index` that
// pushes it out through the back of the surface into one that pushes it out
// through the triangle's front (MeshContacts.cpp).
void keepOnMeshFront(btManifoldPoint& cp, const btCollisionObjectWrapper* convex,
                     const btCollisionObjectWrapper* triangle, int index);

// Pose of `t` relative to its ancestor `ancestor` from the local transforms
// only, so it does not change while the ancestor moves.
void poseRelativeTo(const Transform& t, const Transform& ancestor, Vec3& position, Quat& rotation);

}  // namespace eng::physics_detail

namespace eng {
struct QueryOptions;
struct RaycastHit;
}  // namespace eng

namespace eng::physics_detail {

// Closest hit between two points; the world's structure must be in sync.
bool rayClosest(WorldImpl& impl, Vec3 from, Vec3 to, const QueryOptions& opts, RaycastHit* hit);

// btCollisionWorld::rayTest on the world, with every mesh that has a grid
// tested through it: the same hits reported in the same order.
void worldRayTest(WorldImpl& impl, const btVector3& from, const btVector3& to,
                  btCollisionWorld::RayResultCallback& result);

// Moves the body's mass centre to `comBody` (body frame, metres) without
// moving the body: the Bullet pose and compound children shift, and the
// velocity becomes that of the new centre.
void moveCenterOfMass(WorldImpl& impl, BodyProxy& body, Vec3 comBody);

// Wheels hold a parked car by their rays, not by contacts, so wakeTouching
// never reaches it: whatever takes the ground from under a wheel between
// steps (the collider leaving the world or reshaped, a static collider
// moved, a body placed or moved anew or leaving the world) calls this, which
// wakes, with its sleep timer reset, every body asleep or about to sleep with
// a wheel whose last ground was `ground` or a collider of `groundBody`
// (either may be null). Without it the car hung in the air where its ground
// had been.
void wakeWheelsOn(WorldImpl& impl, const Collider* ground, const BodyProxy* groundBody = nullptr);

// Forces of every wheel of `body` for this step (PhysicsWorld::onPhysicsAdvance).
void solveWheels(WorldImpl& impl, BodyProxy& body, float dt, Vec3 gravity, int iterations);

// Contact and trigger pairs after a step: fills impl.events.
void collectContactEvents(WorldImpl& impl);
// Forget pairs that involve `ref` (its object left the world).
void forgetPairs(WorldImpl& impl, const ObjectRef* ref);
// After a layer change of `object`: its pairs asked again through the layer
// filter at once, those it still lets through kept as they are
// (PhysicsRefilter.cpp). refilterAllPairs does so for every object after a
// change of the layer matrix.
void refilterPairs(WorldImpl& impl, btCollisionObject& object);
void refilterAllPairs(WorldImpl& impl);
void forgetCollider(WorldImpl& impl, const Collider* collider);

}  // namespace eng::physics_detail

namespace eng::physics_detail {
void detachCollider(WorldImpl& impl, ColliderProxy& proxy);
}
