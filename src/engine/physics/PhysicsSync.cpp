// Bringing the components' state into Bullet before a step or a query:
// which collider belongs to which body, shapes, static poses, body fields,
// teleports and kinematic moves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/SceneVersion.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

namespace eng {

using namespace physics_detail;

namespace physics_detail {

namespace {

constexpr int kAllGroups = -1;

bool sameVec(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool sameQuat(Quat a, Quat b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Primitives are centred on their `center`; hulls and meshes keep the
// collider object's origin.
bool centredShape(const Collider& c) {
    return c.kind() == ColliderKind::Box || c.kind() == ColliderKind::Sphere || c.kind() == ColliderKind::Capsule;
}

btTransform staticPose(const ColliderProxy& p, Vec3 pos, Quat rot) {
    const Vec3 origin = centredShape(*p.collider) ? pos + rot * p.shapeOffset : pos;
    return btTransform(toBt(rot), toBt(origin));
}

void attachStaticObject(WorldImpl& impl, ColliderProxy& p) {
    const Collider& c = *p.collider;
    p.object = std::make_unique<btCollisionObject>();
    p.object->setCollisionShape(p.shape.get());
    const Vec3 pos = c.transform().position();
    const Quat rot = c.transform().rotation();
    p.object->setWorldTransform(staticPose(p, pos, rot));
    p.writtenPosition = pos;
    p.writtenRotation = rot;
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    p.ref = ObjectRef{};
    p.ref.collider = &p;
    p.ref.layer = c.gameObject().layer();
    p.ref.serial = impl.nextSerial++;
    if (p.placement == Placement::Trigger) {
        p.ref.kind = ObjectKind::Trigger;
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (p.owner) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            p.object->setActivationState(DISABLE_DEACTIVATION);
            p.ref.body = p.owner;
            p.ref.movable = true;
            p.owner->riders.push_back(&p);
        } else {
            flags |= btCollisionObject::CF_STATIC_OBJECT;
        }
    } else {
        p.ref.kind = ObjectKind::Static;
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    p.object->setCollisionFlags(flags);
    // Bullet counts a bare collision object as awake and refreshes its box in
    // every step; a static one only moves through the sync, which refreshes
    // it then. Asleep, it is skipped (the dispatcher still counts it awake).
    if (flags & btCollisionObject::CF_STATIC_OBJECT) p.object->setActivationState(ISLAND_SLEEPING);
    p.object->setUserPointer(&p.ref);
    impl.world.addCollisionObject(p.object.get(), kAllGroups, kAllGroups);
    impl.worldChanged();
}

void refreshLayer(WorldImpl& impl, ColliderProxy& p) {
    const int layer = p.collider->gameObject().layer();
    if (layer != p.ref.layer) {
        p.ref.layer = layer;
        impl.worldChanged();
        refilterPairs(impl, *p.object);
    }
}

void refreshStaticPose(WorldImpl& impl, ColliderProxy& p) {
    const Transform& t = p.collider->transform();
    const Vec3 pos = t.position();
    const Quat rot = t.rotation();
    if (!sameVec(pos, p.writtenPosition) || !sameQuat(rot, p.writtenRotation)) {
        // A trigger (riding a body, moved every step) holds nothing up.
        if (p.placement != Placement::Trigger) {
            wakeTouching(impl.dispatcher, *p.object);
            wakeWheelsOn(impl, p.collider);
        }
        p.object->setWorldTransform(staticPose(p, pos, rot));
        p.ref.mayHaveChanged = true;
        p.writtenPosition = pos;
        p.writtenRotation = rot;
        impl.world.updateSingleAabb(p.object.get());
        impl.worldChanged();
    }
    refreshLayer(impl, p);
}

}  // namespace

void detachCollider(WorldImpl& impl, ColliderProxy& p) {
    p.poll = ColliderProxy::Poll::Full;
    if (!p.attached) return;
    impl.worldChanged();
    if (p.placement != Placement::Trigger) wakeWheelsOn(impl, p.collider);
    if (p.placement == Placement::BodyChild && p.owner) {
        std::erase(p.owner->children, &p);
        p.owner->childrenDirty = true;
    } else if (p.object) {
        impl.world.removeCollisionObject(p.object.get());
        forgetPairs(impl, &p.ref);
        if (p.owner) std::erase(p.owner->riders, &p);
        p.object.reset();
    }
    p.attached = false;
}

struct SyncOps {
    static void resolvePlacement(ColliderProxy& p, bool& warnedMesh) {
        Collider& c = *p.collider;
        BodyProxy* owner = bodyAbove(c.transform());
        Placement want = c.isTrigger ? Placement::Trigger : owner ? Placement::BodyChild : Placement::Static;
        if (want == Placement::BodyChild && c.kind() == ColliderKind::Mesh) {
            if (!warnedMesh)
                log::error("MeshCollider on '" + c.gameObject().path() +
                           "' is below a RigidBody and is ignored: use box, sphere, capsule or convex hull colliders on "
                           "moving bodies");
            warnedMesh = true;
            want = Placement::None;
        }
        p.placement = want;
        p.owner = owner;
    }

    static BodyProxy* bodyAbove(const Transform& t) {
        for (const Transform* at = &t; at; at = at->parent())
            for (const auto& c : at->gameObject().components())
                if (auto* rb = dynamic_cast<RigidBody*>(c.get()); rb && rb->proxy_ && !rb->destroyed())
                    return rb->proxy_;
        return nullptr;
    }

    // Whether the collider's object now hangs below another body than the
    // one it was placed with (or below one or none where it had none or
    // one): an object re-parented, itself or an ancestor, which moves no
    // structural flag. The body nearest above counts whether or not it is
    // marked destroyed, so a body on its way out keeps its colliders until
    // it leaves the world, as without a re-parent.
    static bool ownerMoved(const ColliderProxy& p) {
        // On its body's own object, or static on an object at the top: only a
        // body joining or leaving could change that, which marks the
        // structure anyway (most colliders: the ground, walls, props).
        if (p.owner ? p.owner->transform == p.transform : p.transform->parent() == nullptr) return false;
        for (const Transform* at = p.transform; at; at = at->parent())
            for (const auto& c : at->gameObject().components())
                if (auto* rb = dynamic_cast<RigidBody*>(c.get()); rb && rb->proxy_) return rb->proxy_ != p.owner;
        return p.owner != nullptr;
    }

    // Every collider is polled every step (ColliderProxy::poll says how).
    // Only its own fields and layer can then differ from what was built, and
    // they are compared directly. True when that settles it; syncCollider
    // does the rest.
    static bool unchangedCollider(WorldImpl& impl, ColliderProxy& p) {
        const Collider& c = *p.collider;
        if (p.poll == ColliderProxy::Poll::Full || c.shapeChanged_ || triggerSwitched(p)) return false;
        const Transform& t = *p.transform;
        if (p.poll == ColliderProxy::Poll::Scale) {
            const Vec3 scale = t.lossyScale();
            if (std::memcmp(&scale, &p.signature.scale, sizeof scale) != 0) return false;
        } else if (t.poseStamp() != p.seenStamp) {
            return false;
        }
        if (!fieldsHold(c, p.signature)) return false;
        if (p.object) refreshLayer(impl, p);
        return true;
    }

    // isTrigger decides where the collider goes (an object of its own, or a
    // child of its body's shape), so a switch is placed again like a
    // structural change. (A mesh left out under a body, Placement::None, is
    // not a trigger either.)
    static bool triggerSwitched(const ColliderProxy& p) {
        return p.collider->isTrigger != (p.placement == Placement::Trigger);
    }

    static void syncCollider(WorldImpl& impl, ColliderProxy& p, bool resolve, bool& warnedMesh) {
        Collider& c = *p.collider;
        p.poll = ColliderProxy::Poll::Full;  // until this look is through
        resolve = resolve || triggerSwitched(p);
        if (resolve) {
            const Placement oldPlacement = p.placement;
            BodyProxy* oldOwner = p.owner;
            ColliderProxy probe;
            probe.collider = &c;
            resolvePlacement(probe, warnedMesh);
            if (probe.placement != oldPlacement || probe.owner != oldOwner || !p.attached) {
                detachCollider(impl, p);
                p.placement = probe.placement;
                p.owner = probe.owner;
            }
        }
        if (p.placement == Placement::None) return;
        const Transform& t = c.transform();
        const ShapeSignature sig = signatureOf(c, p.placement == Placement::BodyChild ? p.owner->body : nullptr);
        if (!p.built || !(sig == p.signature) || c.shapeChanged_) {
            detachCollider(impl, p);
            p.signature = sig;
            c.shapeChanged_ = false;
            p.rayGrid.reset();
            p.built = buildShape(p);
            if (p.built) p.rayGrid = MeshRayGrid::of(*p.shape);
        }
        if (!p.built) return;
        if (!p.attached) {
            if (p.placement == Placement::BodyChild) {
                p.owner->children.push_back(&p);
                p.owner->childrenDirty = true;
            } else {
                attachStaticObject(impl, p);
            }
            p.attached = true;
        } else if (p.object) {
            refreshStaticPose(impl, p);
        }
        // What was read above: the lossy scale (signature, shape) and, for an
        // object of its own, the world pose (attach or refresh). A body
        // child's signature also holds its pose relative to the body, read
        // from the local values in between, which the stamp covers only when
        // there are none (the collider on the body's own object, which then
        // needs only its scale compared); a deeper child is compared in full
        // every time.
        if (p.object) p.poll = ColliderProxy::Poll::Stamp;
        else if (&t == &p.owner->body->transform()) p.poll = ColliderProxy::Poll::Scale;
        p.seenStamp = t.poseStamp();
    }

    // Mass centre, inertia and compound shape from the body's colliders.
    struct Child {
        btTransform local;  // in the body frame (object axes, metres), before the mass-centre shift
        Vec3 centroid;
        ColliderProxy* proxy;
    };

    // Volume-weighted centre and inertia per kg of the body's colliders at
    // uniform density. Products of inertia are dropped (cars are near-
    // symmetric, and Bullet keeps a diagonal tensor in the body frame).
    static void massProperties(const std::vector<Child>& kids, Vec3& centroid, Vec3& unit) {
        float volume = 0;
        Vec3 weighted{};
        for (const Child& k : kids) {
            volume += k.proxy->volume;
            weighted += k.centroid * k.proxy->volume;
        }
        centroid = {};
        if (volume > 0) centroid = weighted / volume;
        else if (!kids.empty()) centroid = kids.front().centroid;
        unit = {0.1f, 0.1f, 0.1f};  // no volume: a 0.5 m ball's
        if (!(volume > 0)) return;
        unit = {};
        for (const Child& k : kids) {
            const float share = k.proxy->volume / volume;
            const btMatrix3x3& r = k.local.getBasis();
            const Vec3 i = k.proxy->unitInertia;
            for (int row = 0; row < 3; ++row) {
                const float v = r[row][0] * r[row][0] * i.x + r[row][1] * r[row][1] * i.y + r[row][2] * r[row][2] * i.z;
                unit[row] += share * v;
            }
            const Vec3 d = k.centroid - centroid;
            unit += Vec3{d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z, d.x * d.x + d.y * d.y} * share;
        }
    }

    static void rebuildCompound(WorldImpl& impl, BodyProxy& bp) {
        RigidBody& body = *bp.body;
        const Vec3 bscale = body.transform().lossyScale();
        std::vector<Child> kids;
        for (ColliderProxy* c : bp.children) {
            const Vec3 rel = scale(bscale, c->signature.relativePosition);
            const Quat rot = c->signature.relativeRotation;
            const Vec3 origin = centredShape(*c->collider) ? rel + rot * c->shapeOffset : rel;
            kids.push_back({btTransform(toBt(rot), toBt(origin)), rel + rot * c->shapeOffset, c});
        }
        Vec3 centroid, unit;
        massProperties(kids, centroid, unit);
        bp.centroidBody = centroid;
        bp.unitInertiaAuto = unit;
        const Vec3 com = body.centerOfMassSet_ ? scale(bscale, body.centerOfMass_) : centroid;
        // A body placed before goes on with the move it was making (a
        // moving deck whose collider changes keeps its speed): its start,
        // moved with the centre like moveCenterOfMass moves it.
        bp.moveStartKept = bp.everWritten;
        if (bp.moveStartKept) {
            bp.moveStart = bp.rb->getInterpolationWorldTransform();
            bp.moveStart.setOrigin(bp.moveStart.getOrigin() + bp.moveStart.getBasis() * toBt(com - bp.comBody));
        }
        bp.comBody = com;

        if (bp.inWorld) {
            impl.world.removeRigidBody(bp.rb.get());
            bp.inWorld = false;
        }
        if (kids.empty()) {
            bp.sweepThreshold = 0;
            if (!bp.empty) bp.empty = std::make_unique<btEmptyShape>();
            bp.rb->setCollisionShape(bp.empty.get());
            bp.compound.reset();
        } else {
            auto compound = std::make_unique<btCompoundShape>(kids.size() > 4, static_cast<int>(kids.size()));
            for (const Child& k : kids) {
                btTransform t = k.local;
                t.setOrigin(t.getOrigin() - toBt(com));
                compound->addChildShape(t, k.proxy->shape.get());
            }
            bp.rb->setCollisionShape(compound.get());
            bp.compound = std::move(compound);
            // Continuous collision: a sphere well inside the body is swept
            // along the step's motion whenever the body moves more than that
            // radius in one step, so a car at 250 km/h (1.4 m per 0.02 s step)
            // stops at a thin wall instead of jumping it.
            btVector3 lo, hi;
            bp.compound->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 half = (hi - lo) * 0.5f;
            const float inner = std::max(0.01f, std::min({half.x(), half.y(), half.z()}) * 0.5f);
            bp.rb->setCcdSweptSphereRadius(inner);
            bp.rb->setCcdMotionThreshold(inner);
            bp.sweepThreshold = inner;
        }
        bp.ref.mayHaveChanged = true;  // a new shape
        bp.appliedMass = -1;  // mass properties again
        bp.fieldsSettled = false;
        bp.everWritten = false;  // place it from the transform
        bp.childrenDirty = false;
        impl.worldChanged();
    }

    static void createBullet(BodyProxy& bp) {
        RigidBody& body = *bp.body;
        bp.empty = std::make_unique<btEmptyShape>();
        btRigidBody::btRigidBodyConstructionInfo info(std::max(body.mass, 1e-6f), nullptr, bp.empty.get(),
                                                      btVector3(1, 1, 1));
        info.m_linearDamping = 0;
        info.m_angularDamping = 0;
        info.m_friction = 0.6f;
        bp.rb = std::make_unique<btRigidBody>(info);
        bp.rb->setUserPointer(&bp.ref);
        bp.rb->setCollisionFlags(bp.rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        bp.rb->setLinearVelocity(toBt(body.velocity_));
        bp.rb->setAngularVelocity(toBt(body.angularVelocity_));
        bp.childrenDirty = true;
    }

    // The bytes of the body's fields from `mass` to `sleepThreshold`
    // (BodyProxy::kSettledFieldBytes), which hold every field applyFields
    // reads but the inertia and the layer. False, and the body never counts
    // as settled, were the fields laid out otherwise (the layout is fixed at
    // compile time, so the fast check need not ask again).
    static bool settledSpanHolds(const RigidBody& b) {
        const char* first = reinterpret_cast<const char*>(&b.mass);
        const char* end = reinterpret_cast<const char*>(&b.sleepThreshold + 1);
        const auto within = [&](const auto& field) {
            const char* at = reinterpret_cast<const char*>(&field);
            return at >= first && at + sizeof field <= end;
        };
        return end - first == static_cast<std::ptrdiff_t>(BodyProxy::kSettledFieldBytes) && within(b.isKinematic) &&
               within(b.useGravity) && within(b.freezeRotation);
    }

    // True when applyFields would find every field already given: the same
    // bytes as when it last found so (BodyProxy::fieldsSettled), the same
    // inertia choice and the same layer. The automatic inertia is the
    // compound's per-kg inertia times the mass, so with the same mass bits
    // and no rebuild in between (which clears the flag) it is the same too.
    static bool fieldsHoldApplied(const BodyProxy& bp) {
        const RigidBody& body = *bp.body;
        return bp.fieldsSettled && std::memcmp(&body.mass, bp.settledFields, BodyProxy::kSettledFieldBytes) == 0 &&
               body.inertiaSet_ == bp.settledInertiaSet &&
               (!body.inertiaSet_ || std::memcmp(&body.inertia_, &bp.settledInertia, sizeof(Vec3)) == 0) &&
               body.gameObject().layer() == bp.ref.layer;
    }

    // `mass` (kg, after its floor) and `inertia` (kg m^2) on a dynamic body,
    // or a kinematic one's infinite mass; a dynamic body's sleep threshold is
    // then given again (appliedSleep -1), as the kind's activation state may
    // have replaced it. The body is out of the world when its kind changed.
    static void applyMassAndKind(BodyProxy& bp, float mass, Vec3 inertia) {
        const RigidBody& body = *bp.body;
        btRigidBody& rb = *bp.rb;
        if (body.isKinematic) {
            rb.setMassProps(0, btVector3(0, 0, 0));
            rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                 btCollisionObject::CF_KINEMATIC_OBJECT);
            rb.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            rb.setMassProps(mass, toBt(inertia));
            if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
            bp.appliedSleep = -1;
        }
        rb.updateInertiaTensor();
        bp.appliedMass = mass;
        bp.appliedInertia = inertia;
        bp.appliedKinematic = body.isKinematic;
        bp.ref.dynamic = !body.isKinematic;
        bp.ref.movable = body.isKinematic;
    }

    // The body's fields onto the Bullet body, each only when it changed since
    // last given, in this order: a change of kind takes the body out of the
    // world first, and the body goes (back) in last, with its gravity.
    static void applyFields(WorldImpl& impl, BodyProxy& bp, Vec3 gravity) {
        RigidBody& body = *bp.body;
        btRigidBody& rb = *bp.rb;
        const float mass = std::max(body.mass, 1e-6f);
        const Vec3 inertia = body.inertiaSet_ ? body.inertia_ : bp.unitInertiaAuto * mass;
        const bool kinematicChanged = body.isKinematic != bp.appliedKinematic;
        if (kinematicChanged && bp.inWorld) {
            impl.world.removeRigidBody(&rb);
            bp.inWorld = false;
            impl.worldChanged();
        }
        if (mass != bp.appliedMass || !sameVec(inertia, bp.appliedInertia) || kinematicChanged)
            applyMassAndKind(bp, mass, inertia);
        if (body.freezeRotation != bp.appliedFreeze) {
            rb.setAngularFactor(body.freezeRotation ? 0.0f : 1.0f);
            if (body.freezeRotation) rb.setAngularVelocity(btVector3(0, 0, 0));
            bp.appliedFreeze = body.freezeRotation;
        }
        if (body.useGravity != bp.appliedGravity || !bp.inWorld) {
            if (body.useGravity) {
                rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            } else {
                rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            }
            // The flag only decides whether a later world gravity reaches the
            // body; Bullet pulls each body by the gravity it holds itself.
            if (bp.inWorld) rb.setGravity(body.useGravity ? toBt(gravity) : btVector3(0, 0, 0));
            // A body that fell asleep floating must fall once gravity is
            // back: asleep, it hung where it was for good.
            if (bp.inWorld && body.useGravity && !body.isKinematic) rb.activate();
            bp.appliedGravity = body.useGravity;
        }
        if (!body.isKinematic && body.sleepThreshold != bp.appliedSleep) {
            if (body.sleepThreshold <= 0) {
                rb.forceActivationState(DISABLE_DEACTIVATION);
            } else {
                if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
                rb.setSleepingThresholds(body.sleepThreshold, body.sleepThreshold);
            }
            bp.appliedSleep = body.sleepThreshold;
        }
        const int layer = body.gameObject().layer();
        if (layer != bp.ref.layer) {
            bp.ref.layer = layer;
            impl.worldChanged();
            if (bp.inWorld) refilterPairs(impl, rb);
        }
        if (!bp.inWorld) {
            impl.world.addRigidBody(&rb, kAllGroups, kAllGroups);
            // addRigidBody hands out the world's gravity; ours decides.
            rb.setGravity(body.useGravity ? toBt(gravity) : btVector3(0, 0, 0));
            bp.inWorld = true;
            impl.worldChanged();
        }
        noteSettled(bp, mass, inertia);
    }

    // After applyFields gave `mass` (kg, after its floor) and `inertia`
    // (kg m^2): whether a second call now would give nothing, and then the
    // fields fieldsHoldApplied compares. Not while a field compares unequal
    // to itself (a NaN mass, inertia or sleep threshold, given again each
    // step).
    static void noteSettled(BodyProxy& bp, float mass, Vec3 inertia) {
        const RigidBody& body = *bp.body;
        bp.fieldsSettled = settledSpanHolds(body) && mass == bp.appliedMass && sameVec(inertia, bp.appliedInertia) &&
                           (body.isKinematic || body.sleepThreshold == bp.appliedSleep);
        if (!bp.fieldsSettled) return;
        std::memcpy(bp.settledFields, &body.mass, BodyProxy::kSettledFieldBytes);
        bp.settledInertiaSet = body.inertiaSet_;
        bp.settledInertia = body.inertia_;
    }

    // Nothing for placeBody to do: no pending move, and the transform's stamp
    // holds since its pose was found equal to what the world wrote. Asked of
    // every body every step, apart from placeBody so it stays in line.
    static bool placementHolds(const BodyProxy& bp) {
        const RigidBody& body = *bp.body;
        return bp.everWritten && bp.restStampValid && !body.hasMoveTarget_ && !body.hasRotateTarget_ &&
               bp.transform->poseStamp() == bp.restStamp;
    }

    // A transform moved by game code since our last write, or a pending move,
    // places the body there; kinematic bodies get the velocity of the move.
    static void placeBody(WorldImpl& impl, BodyProxy& bp) {
        RigidBody& body = *bp.body;
        btRigidBody& rb = *bp.rb;
        const bool targets = body.hasMoveTarget_ || body.hasRotateTarget_;
        Vec3 pos = body.transform().position();
        Quat rot = body.transform().rotation();
        const bool moved = !bp.everWritten || !sameVec(pos, bp.writtenPosition) || !sameQuat(rot, bp.writtenRotation);
        if (!moved && !targets) {
            bp.restStamp = body.transform().poseStamp();
            bp.restStampValid = true;
            return;
        }
        bp.restStampValid = false;
        // Where the body was made: a kinematic body's first move starts here.
        const btTransform made(toBt(rot), toBt(pos + rot * bp.comBody));
        if (body.hasMoveTarget_) pos = body.moveTarget_;
        if (body.hasRotateTarget_) rot = body.rotateTarget_;
        const btTransform t(toBt(rot), toBt(pos + rot * bp.comBody));
        // A dynamic body put elsewhere leaves what slept on it; a kinematic
        // one wakes what it touches in the island pass.
        if (!body.isKinematic && bp.everWritten && bp.inWorld) wakeTouching(impl.dispatcher, rb);
        if (bp.everWritten) wakeWheelsOn(impl, nullptr, &bp);  // wheels standing on it
        bp.ref.mayHaveChanged = true;
        if (body.isKinematic && bp.everWritten) {
            rb.setWorldTransform(t);  // Bullet derives the velocity from the last pose
        } else {
            rb.setCenterOfMassTransform(t);
            // Bullet starts a kinematic body's next move from the pose it held
            // before this one: the identity it was built with, or after a
            // rebuild its last pose about the old centre of mass. Its first
            // step would read as a jump from the origin to its place (a deck
            // made 0.25 m up moved at 12.5 m/s and threw what stood on it),
            // and a rebuilt one as a jump by the centre's shift. A new body
            // starts where it was made instead: still, or at the speed of a
            // move asked for before its first step; a rebuilt one where its
            // move started (moveStart).
            if (body.isKinematic) rb.setInterpolationWorldTransform(bp.moveStartKept ? bp.moveStart : made);
            bp.moveStartKept = false;
            if (!body.isKinematic && bp.everWritten) rb.activate(true);
        }
        if (!body.isKinematic) {
            body.hasMoveTarget_ = false;
            body.hasRotateTarget_ = false;
            body.transform().setPositionAndRotation(pos, rot);
            bp.writtenPosition = body.transform().position();
            bp.writtenRotation = body.transform().rotation();
        } else {
            bp.writtenPosition = pos;
            bp.writtenRotation = rot;
        }
        if (bp.everWritten && !body.isKinematic) {  // a teleport: drawing must not blend across it
            body.previousPosition_ = bp.writtenPosition;
            body.previousRotation_ = bp.writtenRotation;
            body.placedSinceStep_ = true;
        }
        bp.everWritten = true;
        if (bp.inWorld) impl.world.updateSingleAabb(&rb);
        impl.worldChanged();
    }

};

}  // namespace physics_detail

void PhysicsWorld::syncStructure() {
    WorldImpl& impl = *impl_;
    const bool resolve = structureDirty_;
    if (resolve) {
        for (auto& b : impl.bodies) b->wheels.clear();
        for (WheelPhysics* w : impl.wheels)
            if (BodyProxy* b = SyncOps::bodyAbove(w->transform())) b->wheels.push_back(w);
    }
    // A body joins only through addBody, which marks the structure.
    if (resolve)
        for (auto& b : impl.bodies)
            if (!b->rb) SyncOps::createBullet(*b);
    bool warnedMesh = false;
    // A re-parent moves SceneVersion and the pose stamp of everything below
    // (so the poll looks again at every collider it may have moved under or
    // out from under a body; one on its body's own object keeps that body);
    // only then is a collider's body looked up again.
    const std::uint64_t version = SceneVersion::current();
    const bool sceneMoved = version != impl.syncedSceneVersion;
    impl.syncedSceneVersion = version;
    for (auto& c : impl.colliders)
        if (resolve || !SyncOps::unchangedCollider(impl, *c))
            SyncOps::syncCollider(impl, *c, resolve || (sceneMoved && SyncOps::ownerMoved(*c)), warnedMesh);
    for (auto& b : impl.bodies) {
        if (b->childrenDirty) SyncOps::rebuildCompound(impl, *b);
        if (!SyncOps::fieldsHoldApplied(*b)) SyncOps::applyFields(impl, *b, gravity_);
        if (!SyncOps::placementHolds(*b)) SyncOps::placeBody(impl, *b);
    }
    if (layersDirty_) {
        refilterAllPairs(impl);  // every pair asked again under the new matrix
        layersDirty_ = false;
    }
    structureDirty_ = false;
}

}  // namespace eng
