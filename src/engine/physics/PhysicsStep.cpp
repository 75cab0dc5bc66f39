// One physics step of the world: forces, wheels, Bullet, write-back.
#include <algorithm>
#include <cmath>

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
        RigidBody::Pending p = body.pending_;
        body.pending_ = {};
        if (!p.any || body.isKinematic) return;
        btRigidBody& rb = *bp.rb;
        const float invMass = 1.0f / std::max(body.mass, 1e-6f);
        const Vec3 dv = p.linearAccel * dt + p.linearImpulse * invMass + p.deltaV;
        Vec3 dw = p.angularAccel * dt + p.deltaW;
        dw += fromBt(rb.getInvInertiaTensorWorld() * toBt(p.angularImpulse));
        if (body.freezeRotation) dw = {};
        if (!isZero(dv)) rb.setLinearVelocity(rb.getLinearVelocity() + toBt(dv));
        if (!isZero(dw)) rb.setAngularVelocity(rb.getAngularVelocity() + toBt(dw));
        if (!isZero(p.force)) rb.applyCentralForce(toBt(p.force));
        if (!isZero(p.torque)) rb.applyTorque(toBt(p.torque));
        if (!isZero(dv) || !isZero(dw) || !isZero(p.force) || !isZero(p.torque)) rb.activate();
    }

    static void applyDrag(BodyProxy& bp, float dt) {
        RigidBody& body = *bp.body;
        btRigidBody& rb = *bp.rb;
        if (body.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() * std::max(0.0f, 1.0f - body.drag * dt));
        if (body.angularDrag > 0)
            rb.setAngularVelocity(rb.getAngularVelocity() * std::max(0.0f, 1.0f - body.angularDrag * dt));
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
        body.previousPosition_ = body.lastPosition_;
        body.previousRotation_ = body.lastRotation_;
        body.lastPosition_ = bp.writtenPosition;
        body.lastRotation_ = bp.writtenRotation;
    }

};
}  // namespace physics_detail

void PhysicsWorld::onPhysicsAdvance(Engine&, float dt) {
    WorldImpl& impl = *impl_;
    syncStructure();
    for (auto& b : impl.bodies) {
        BodyProxy& bp = *b;
        StepOps::applyPending(bp, dt);
        bp.preVelocity = fromBt(bp.rb->getLinearVelocity());
        bp.preAngular = fromBt(bp.rb->getAngularVelocity());
        bp.preCom = fromBt(bp.rb->getCenterOfMassPosition());
        if (bp.body->isKinematic || bp.rb->getActivationState() == ISLAND_SLEEPING) continue;
        StepOps::applyDrag(bp, dt);
    }
    // Wheels after every force of the step is known: the tyre solver counts
    // gravity and the gathered forces when it decides how much grip holds
    // the car.
    for (auto& b : impl.bodies)
        if (!b->wheels.empty() && !b->body->isKinematic) solveWheels(impl, *b, dt, gravity_, wheelSolverIterations);
    impl.world.stepSimulation(dt, 0);
    // Queries between steps see where the bodies went.
    impl.world.updateAabbs();
    for (auto& b : impl.bodies) StepOps::writeBack(*b);
    ++impl.stepCount;
    collectContactEvents(impl);
}

}  // namespace eng
