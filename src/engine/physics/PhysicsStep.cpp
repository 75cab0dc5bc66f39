// One physics step of the world: forces, wheels, Bullet, write-back.
#include <algorithm>
#include <cmath>
#include <vector>

#include <LinearMath/btTransformUtil.h>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

namespace eng {

using namespace physics_detail;

namespace physics_detail {
struct StepOps {
    static bool isZero(Vec3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }

    // Forces gathered through RigidBody::add* since the last step. Forces and
    // torques go to Bullet's accumulators (integrated over the step with
    // gravity); every other mode is a velocity change applied now, so the wheel
    // solver already sees it.
    static void applyPending(BodyProxy& bp, float dt) {
        RigidBody& body = *bp.body;
        // Every add* raises `any` and the reset below clears every field, so
        // without it they all still hold the reset's zeros: nothing to copy
        // or clear (a parked prop's step).
        if (!body.pending_.any) return;
        // Read in place and cleared after: nothing below can add to it.
        const RigidBody::Pending& p = body.pending_;
        if (body.isKinematic) {
            body.pending_ = {};
            return;
        }
        btRigidBody& rb = *bp.rb;
        const float invMass = 1.0f / std::max(body.mass, 1e-6f);
        const Vec3 dv = p.linearAccel * dt + p.linearImpulse * invMass + p.deltaV;
        Vec3 dw = p.angularAccel * dt + p.deltaW;
        dw += fromBt(rb.getInvInertiaTensorWorld() * toBt(p.angularImpulse));
        if (body.freezeRotation) dw = {};
        const bool noDv = isZero(dv), noDw = isZero(dw), noForce = isZero(p.force), noTorque = isZero(p.torque);
        if (!noDv) rb.setLinearVelocity(rb.getLinearVelocity() + toBt(dv));
        if (!noDw) rb.setAngularVelocity(rb.getAngularVelocity() + toBt(dw));
        if (!noForce) rb.applyCentralForce(toBt(p.force));
        if (!noTorque) rb.applyTorque(toBt(p.torque));
        if (!noDv || !noDw || !noForce || !noTorque) rb.activate();
        body.pending_ = {};
    }

    // A kinematic body's velocity for this step's move, as Bullet's own
    // kinematic save at the start of the advance will find it again (the
    // same call on the same poses: the last step's pose to the one placed
    // for this step). Bullet would give it only then, after the wheels are
    // solved, so tyres on a deck read the deck's speed a step late: a car
    // braked on a deck setting off was held as if on still ground for that
    // step, and one on a deck that stopped was dragged on by the speed it
    // had had.
    static void kinematicVelocity(BodyProxy& bp, float dt) {
        btRigidBody& rb = *bp.rb;
        // Bullet saves nothing for a step of 0, nor for a body put to sleep
        // (RigidBody::sleep): its start pose is then left where it fell
        // asleep, and a move read from there grew every step (a deck put to
        // sleep and moved on at 2 m/s read 60 m/s after 0.6 s and dragged the
        // car on it ever faster). Asleep, its start pose follows it instead,
        // so that the first move once it wakes reads from where it then
        // stood: left behind, a deck moved on asleep at 2 m/s for 0.6 s read
        // 60 m/s in its first step awake.
        if (dt == 0) return;
        if (rb.getActivationState() == ISLAND_SLEEPING) {
            rb.setInterpolationWorldTransform(rb.getWorldTransform());
            return;
        }
        btVector3 linear, angular;
        btTransformUtil::calculateVelocity(rb.getInterpolationWorldTransform(), rb.getWorldTransform(), dt, linear,
                                           angular);
        rb.setLinearVelocity(linear);
        rb.setAngularVelocity(angular);
    }

    static void applyDrag(BodyProxy& bp, float dt) {
        RigidBody& body = *bp.body;
        btRigidBody& rb = *bp.rb;
        if (body.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() * std::max(0.0f, 1.0f - body.drag * dt));
        if (body.angularDrag > 0)
            rb.setAngularVelocity(rb.getAngularVelocity() * std::max(0.0f, 1.0f - body.angularDrag * dt));
    }

    // Bullet's own continuous collision sweeps a sphere at the centre of
    // mass, which stops the centre before a wall but lets a long car's nose
    // through it. Fast bodies therefore also sweep every convex collider of
    // theirs from the pose before the step to the pose after it, and are put
    // back to the first surface they would have entered, keeping their
    // velocity: the next step's contacts then stop them at the wall.
    //
    // A dynamic body met within kSweepTouch of the start is one the body
    // already touches, not one it enters (Bullet has a contact for it: the
    // shapes overlap, as the sweep of the step before leaves them, or lie
    // within its 2 cm contact reach), and the solver's contact trades
    // momentum with it. Put back to it, the body advanced kSweepOverlap a
    // step whatever its speed, with its velocity kept: a car pushing a cone
    // at 72 km/h was held to about 1 m/s. A touched static or kinematic
    // surface still puts the body back: that is what keeps a light body
    // pressed onto the ground by a heavy one from being driven through it.
    //
    // A motion that would end no deeper than kSweepOverlap past the plane of
    // the surface it meets is left as it is: the sweep would leave the body
    // that deep itself, and the next step's contacts hold it there. On a
    // triangle mesh the plane is the triangle's own face (surfaceNormal).
    // Without both, a body sliding fast on the ground it lies on (a car on
    // its roof, a knocked-over cone) met the ground at the start of every
    // step whose motion dipped a millimetre, or that crossed a seam of the
    // ground, and was put back 2 cm along its motion with its velocity
    // kept: a car on its roof at 100 km/h covered 2 m in a second.
    //
    // Bullet's convex cast loses a box far longer than the body: against the
    // test pad's 9 km side walls a car at 300 km/h met nothing and drove
    // into the 2 m wall and through it (its cast against a box of 4.5 km
    // half length found no hit, and at 1 km its normals already leaned).
    // A static box with a half extent over kLongBox is therefore cast
    // against as the piece of it around the motion (sweepLongBoxes): the
    // box cut to the motion's box widened by kLongBoxRoom, whose faces
    // there are the box's own and whose cut faces lie beyond the motion.
    static constexpr float kSweepTouch = 0.02f;    // m along the motion
    static constexpr float kSweepOverlap = 0.02f;  // m past the first surface, see sweepFastBody
    static constexpr float kLongBox = 100.0f;      // m, half extent
    static constexpr float kLongBoxRoom = 1.0f;    // m
    struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
        const BodyProxy* self;
        const std::uint32_t* matrix;
        btVector3 motion;
        btScalar touchFraction;  // kSweepTouch as a fraction of the motion
        // Long static boxes the broadphase offered, left to sweepLongBoxes;
        // every one of them, however many: the broadphase offers a box by
        // its world-aligned bounds, and those of a long box turned across
        // the axes span hundreds of metres each way, so a motion near one
        // such wall is offered every parallel wall around it (six walls
        // 9 km long turned 45 degrees, 40 m apart: a list held to four let
        // a car through the fifth and sixth offered). Empty when handed over.
        std::vector<const btCollisionObject*>* longBoxes;
        SweepCallback(const btVector3& from, const btVector3& to, const BodyProxy* s, const std::uint32_t* m,
                      std::vector<const btCollisionObject*>& longs)
            : ClosestConvexResultCallback(from, to), self(s), matrix(m), motion(to - from),
              touchFraction(kSweepTouch / std::max(motion.length(), kSweepTouch)), longBoxes(&longs) {}
        static bool longBox(const btCollisionObject& o) {
            if (o.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
            const btVector3 half = static_cast<const btBoxShape*>(o.getCollisionShape())->getHalfExtentsWithMargin();
            return half.x() > kLongBox || half.y() > kLongBox || half.z() > kLongBox;
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            const auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            const auto* r = static_cast<const ObjectRef*>(o->getUserPointer());
            if (!r || r->kind == ObjectKind::Trigger || r->body == self) return false;
            if (((matrix[self->ref.layer] >> r->layer) & 1u) == 0) return false;
            if (r->kind == ObjectKind::Static && longBox(*o)) {
                longBoxes->push_back(o);
                return false;
            }
            return true;
        }
        // The normal (world, unit) of the surface met: a mesh triangle's
        // front, since the sweep's own normal at a triangle's edge points
        // from the nearest edge or corner (at a flat seam of the ground it
        // leaned up to 60 degrees back against a body sliding over it);
        // elsewhere the sweep's. A mesh is one-sided, so a body moving out
        // through a triangle's back is not stopped there, as its contacts
        // would not hold it there either (MeshContacts.cpp).
        static btVector3 surfaceNormal(const btCollisionWorld::LocalConvexResult& r, bool normalInWorld) {
            const btCollisionObject& o = *r.m_hitCollisionObject;
            const btVector3 sweep = normalInWorld ? r.m_hitNormalLocal : o.getWorldTransform().getBasis() * r.m_hitNormalLocal;
            const auto* ref = static_cast<const ObjectRef*>(o.getUserPointer());
            if (!r.m_localShapeInfo || !ref || ref->kind != ObjectKind::Static || !ref->collider) return sweep;
            const ColliderProxy& mesh = *ref->collider;
            const int t = r.m_localShapeInfo->m_triangleIndex;
            if (mesh.collider->kind() != ColliderKind::Mesh || t < 0 ||
                static_cast<std::size_t>(t) * 3 + 2 >= mesh.meshIndices.size())
                return sweep;
            btVector3 v[3];
            for (int k = 0; k < 3; ++k) {
                const btScalar* p = &mesh.meshVertices[static_cast<std::size_t>(mesh.meshIndices[t * 3 + k]) * 3];
                v[k] = {p[0], p[1], p[2]};  // in the mesh's frame, its scale applied
            }
            const btVector3 face = o.getWorldTransform().getBasis() * (v[1] - v[0]).cross(v[2] - v[0]);
            return face.fuzzyZero() ? sweep : face.normalized();
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
            const btVector3 n = surfaceNormal(r, normalInWorld);
            if (n.dot(motion) >= 0) return m_closestHitFraction;  // sliding along or leaving
            // m past the surface's plane where the unswept motion ends
            if (-n.dot(motion) * (1 - r.m_hitFraction) <= kSweepOverlap) return m_closestHitFraction;
            if (r.m_hitFraction < touchFraction) {
                const auto* ref = static_cast<const ObjectRef*>(r.m_hitCollisionObject->getUserPointer());
                if (ref && ref->dynamic) return m_closestHitFraction;  // touching a body it can push
            }
            return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
        }
    };

    // The cast of `shape` from `a` to `b` against each long box `cb` was
    // offered, cut to the motion (see kLongBox). The hit object `cb` keeps
    // is the cut piece, gone after this: only the hit's fraction is read.
    static void sweepLongBoxes(const btConvexShape& shape, const btTransform& a, const btTransform& b,
                               SweepCallback& cb) {
        for (const btCollisionObject* const w : *cb.longBoxes) {
            const btCollisionObject& wall = *w;
            const btTransform& pose = wall.getWorldTransform();
            const btTransform toWall = pose.inverse();
            btVector3 lo, hi, lo2, hi2;  // the motion's box in the wall's frame, m
            shape.getAabb(toWall * a, lo, hi);
            shape.getAabb(toWall * b, lo2, hi2);
            lo.setMin(lo2);
            hi.setMax(hi2);
            const btVector3 room(kLongBoxRoom, kLongBoxRoom, kLongBoxRoom);
            const btVector3 half = static_cast<const btBoxShape*>(wall.getCollisionShape())->getHalfExtentsWithMargin();
            btVector3 cutLo = -half, cutHi = half;
            cutLo.setMax(lo - room);
            cutHi.setMin(hi + room);
            if (!(cutLo.x() < cutHi.x() && cutLo.y() < cutHi.y() && cutLo.z() < cutHi.z())) continue;  // passes wide of it
            btBoxShape cut((cutHi - cutLo) * 0.5f);
            const btTransform cutPose(pose.getBasis(), pose * ((cutLo + cutHi) * 0.5f));
            btCollisionObject piece;
            piece.setCollisionShape(&cut);
            piece.setWorldTransform(cutPose);
            piece.setUserPointer(wall.getUserPointer());
            btCollisionWorld::objectQuerySingle(&shape, a, b, &piece, &cut, cutPose, cb, 0);
        }
    }

    static void sweepFastBody(WorldImpl& impl, BodyProxy& bp, const std::uint32_t* matrix) {
        if (!bp.compound || bp.sweepThreshold <= 0 || bp.body->isKinematic) return;
        btRigidBody& rb = *bp.rb;
        const btTransform from = bp.preTransform;
        const btTransform to = rb.getWorldTransform();
        const btVector3 motion = to.getOrigin() - from.getOrigin();
        const float len = motion.length();
        if (len <= bp.sweepThreshold) return;
        float first = 1.0f;
        static thread_local std::vector<const btCollisionObject*> longBoxes;  // kept for its capacity
        for (int i = 0; i < bp.compound->getNumChildShapes(); ++i) {
            const btCollisionShape* shape = bp.compound->getChildShape(i);
            if (!shape->isConvex()) continue;
            const btTransform& local = bp.compound->getChildTransform(i);
            const btTransform a = from * local, b = to * local;
            longBoxes.clear();
            SweepCallback cb(a.getOrigin(), b.getOrigin(), &bp, matrix, longBoxes);
            impl.world.convexSweepTest(static_cast<const btConvexShape*>(shape), a, b, cb);
            sweepLongBoxes(*static_cast<const btConvexShape*>(shape), a, b, cb);
            if (cb.hasHit()) first = std::min(first, cb.m_closestHitFraction);
        }
        if (first >= 1.0f) return;
        // A hair into the surface rather than short of it: the face-clipping
        // contacts only exist for overlapping shapes, and the next step must
        // see this contact to stop the body.
        const float t = std::min(1.0f, first + kSweepOverlap / len);
        btTransform back = to;
        back.setOrigin(from.getOrigin() + motion * t);
        rb.setWorldTransform(back);
        rb.setInterpolationWorldTransform(back);
        bp.ref.mayHaveChanged = true;
        impl.world.updateSingleAabb(&rb);
    }

    // A parked body nothing has moved since the last write-back: the
    // transform reads the bits that one took, so writeBack would give every
    // field the value it holds, except that the step before last becomes the
    // last. Done here, in line, for the many parked props of a track.
    static bool writeBackParked(BodyProxy& bp) {
        RigidBody& body = *bp.body;
        if (body.isKinematic || bp.rb->getActivationState() != ISLAND_SLEEPING || !body.lastStampValid_ ||
            body.placedSinceStep_ || bp.transform->poseStamp() != body.lastStamp_)
            return false;
        body.previousPosition_ = body.lastPosition_;
        body.previousRotation_ = body.lastRotation_;
        bp.restStamp = body.lastStamp_;
        bp.restStampValid = !body.lastPoseNaN_;
        return true;
    }

    static void writeBack(BodyProxy& bp) {
        RigidBody& body = *bp.body;
        btRigidBody& rb = *bp.rb;
        Transform& t = body.transform();
        if (body.isKinematic) {
            if (body.hasMoveTarget_ || body.hasRotateTarget_) {
                t.setPositionAndRotation(body.hasMoveTarget_ ? body.moveTarget_ : t.position(),
                                         body.hasRotateTarget_ ? body.rotateTarget_ : t.rotation());
                body.hasMoveTarget_ = body.hasRotateTarget_ = false;
            }
        } else if (rb.getActivationState() != ISLAND_SLEEPING) {
            const btTransform& w = rb.getCenterOfMassTransform();
            const Quat rot = normalized(fromBt(w.getRotation()));
            t.setPositionAndRotation(fromBt(w.getOrigin()) - rot * bp.comBody, rot);
            const float maxW = std::max(body.maxAngularVelocity, 0.0f);
            const btVector3 av = rb.getAngularVelocity();
            if (av.length2() > maxW * maxW) rb.setAngularVelocity(av * (maxW / av.length()));
        }
        bp.writtenPosition = t.position();
        bp.writtenRotation = t.rotation();
        if (!body.placedSinceStep_) {
            body.previousPosition_ = body.lastPosition_;
            body.previousRotation_ = body.lastRotation_;
        }
        body.placedSinceStep_ = false;
        body.lastPosition_ = bp.writtenPosition;
        body.lastRotation_ = bp.writtenRotation;
        // Taken after the reads above: while it holds, they still stand.
        body.lastStamp_ = t.poseStamp();
        body.lastStampValid_ = true;
        const Vec3 p = body.lastPosition_;
        const Quat q = body.lastRotation_;
        body.lastPoseNaN_ = p.x != p.x || p.y != p.y || p.z != p.z || q.x != q.x || q.y != q.y || q.z != q.z || q.w != q.w;
        bp.restStamp = body.lastStamp_;  // the same reads, written to writtenPosition and writtenRotation
        bp.restStampValid = !body.lastPoseNaN_;
    }

};
}  // namespace physics_detail

void PhysicsWorld::onPhysicsAdvance(Engine&, float dt) {
    WorldImpl& impl = *impl_;
    syncStructure();
    for (auto& b : impl.bodies) {
        BodyProxy& bp = *b;
        if (bp.body->pending_.any) StepOps::applyPending(bp, dt);  // nothing gathered: nothing to copy or clear
        if (bp.body->isKinematic) StepOps::kinematicVelocity(bp, dt);
        bp.preVelocity = fromBt(bp.rb->getLinearVelocity());
        bp.preAngular = fromBt(bp.rb->getAngularVelocity());
        bp.preCom = fromBt(bp.rb->getCenterOfMassPosition());
        bp.preTransform = bp.rb->getWorldTransform();
        if (bp.body->isKinematic || bp.rb->getActivationState() == ISLAND_SLEEPING) continue;
        StepOps::applyDrag(bp, dt);
    }
    // Wheels after every force of the step is known: the tyre solver counts
    // gravity and the gathered forces when it decides how much grip holds
    // the car.
    for (auto& b : impl.bodies)
        if (!b->wheels.empty() && !b->body->isKinematic) solveWheels(impl, *b, dt, gravity_, wheelSolverIterations);
    impl.world.stepSimulation(dt, 0);
    for (auto& b : impl.bodies)
        if (b->rb->getActivationState() != ISLAND_SLEEPING) StepOps::sweepFastBody(impl, *b, layerMatrix_);
    // Queries between steps see where the bodies went. Only moving bodies:
    // Bullet counts every static object as awake and would refresh each
    // wall's and ground's box again, which the sync does when one moves.
    // The write-back reads only the body's own Bullet object, which the box
    // refresh leaves as it is: one walk does both, the boxes still refreshed
    // in the bodies' order. A body that ends the step not asleep may have
    // been moved by it (ObjectRef::mayHaveChanged).
    for (auto& b : impl.bodies) {
        if (b->rb->getActivationState() != ISLAND_SLEEPING) b->ref.mayHaveChanged = true;
        if (b->inWorld && b->rb->isActive()) impl.world.updateSingleAabb(b->rb.get());
        if (!StepOps::writeBackParked(*b)) StepOps::writeBack(*b);
    }
    impl.worldChanged();  // the bodies moved (and the fast ones were swept back)
    ++impl.stepCount;
    collectContactEvents(impl);
}

}  // namespace eng
