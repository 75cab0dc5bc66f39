/*
 * Joins a scene object's body to its Bullet body, reached through the proxy the world owns.
 * Velocities are read from and written to Bullet directly while that body exists, and fall back to
 * values kept in the component otherwise. Forces and target poses are only stored here, to act at
 * the next step. The mass getters let the world take in pending structural changes first, and the
 * drawing methods compare the transform with the pose the last step left.
 */
#include "engine/physics/RigidBody.h"

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsWorld.h"

namespace eng {

using namespace physics_detail;

namespace {
btRigidBody* bulletOf(physics_detail::BodyProxy* p) { return p ? p->rb.get() : nullptr; }

// A zero divisor gives 0 instead of infinity, so an axis scaled flat stays finite: (1, 3, 4) by
// (2, 0, 1) is (0.5, 0, 4).
Vec3 safeDivide(Vec3 a, Vec3 b) {
    auto d = [](float x, float y) { return y != 0 ? x / y : 0.0f; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
bool isZero(Vec3 v) { return v.x == 0 && v.y == 0 && v.z == 0; }
}  // namespace

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
    if (world_) world_->removeBody(*this);
}

void RigidBody::onEnabled() {
    world_ = &PhysicsWorld::of(gameObject().engine());
    world_->addBody(*this);
    // Both ends of the blend start at the current pose, so a body enabled again elsewhere isn't
    // drawn sweeping in from its old place.
    lastPosition_ = previousPosition_ = transform().position();
    lastRotation_ = previousRotation_ = transform().rotation();
    lastStampValid_ = false;
}

void RigidBody::onDisabled() {
    if (world_) world_->removeBody(*this);
}

void RigidBody::touchWorld() const {
    if (world_ && world_->structureDirty_) world_->syncStructure();
}

Vec3 RigidBody::velocity() const {
    if (btRigidBody* rb = bulletOf(proxy_)) return fromBt(rb->getLinearVelocity());
    return velocity_;
}

void RigidBody::setVelocity(Vec3 v) {
    velocity_ = v;
    if (btRigidBody* rb = bulletOf(proxy_)) {
        rb->setLinearVelocity(toBt(v));
        // A zero velocity doesn't wake the body, so stopping one that is asleep leaves it asleep.
        if (!isZero(v)) rb->activate();
    }
}

Vec3 RigidBody::angularVelocity() const {
    if (btRigidBody* rb = bulletOf(proxy_)) return fromBt(rb->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::setAngularVelocity(Vec3 w) {
    angularVelocity_ = w;
    if (btRigidBody* rb = bulletOf(proxy_)) {
        rb->setAngularVelocity(toBt(w));
        if (!isZero(w)) rb->activate();
    }
}

Vec3 RigidBody::centerOfMass() const {
    touchWorld();
    // comBody has the object's scale in it, as setCenterOfMass puts it there: local y 0.5 at scale
    // 2 is kept as 1 and divided back to 0.5 here.
    if (bulletOf(proxy_)) return safeDivide(proxy_->comBody, transform().lossyScale());
    return centerOfMass_;
}

void RigidBody::setCenterOfMass(Vec3 local) {
    centerOfMass_ = local;
    centerOfMassSet_ = true;
    if (proxy_ && proxy_->rb && world_)
        moveCenterOfMass(*world_->impl_, *proxy_, scale(transform().lossyScale(), local));
}

void RigidBody::resetCenterOfMass() {
    centerOfMassSet_ = false;
    if (proxy_ && proxy_->rb && world_) moveCenterOfMass(*world_->impl_, *proxy_, proxy_->centroidBody);
}

Vec3 RigidBody::worldCenterOfMass() const {
    touchWorld();
    // From the transform rather than Bullet's pose: game code may have moved
    // the transform since the last step (the move reaches Bullet at the next
    // step), and a force given now must turn the body about the centre of
    // mass where it will be, not where it was. Between steps the two agree.
    if (proxy_ && proxy_->rb) return transform().position() + transform().rotation() * proxy_->comBody;
    // Without a Bullet body the centre is still in local units, so the full transform applies,
    // scale included.
    return transform().transformPoint(centerOfMass_);
}

Vec3 RigidBody::inertiaTensor() const {
    touchWorld();
    if (inertiaSet_) return inertia_;
    // The automatic inertia is kept per kilogram, so a change of mass shows at once: 0.4 at 1200
    // kg gives 480.
    if (proxy_ && proxy_->rb) return proxy_->unitInertiaAuto * mass;
    return inertia_;
}

void RigidBody::setInertiaTensor(Vec3 diagonal) {
    inertia_ = diagonal;
    inertiaSet_ = true;
}

void RigidBody::resetInertiaTensor() { inertiaSet_ = false; }

// Each mode has its own sum, because mass and step length enter each differently when the step
// applies them.
void RigidBody::addForce(Vec3 force, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: pending_.force += force; break;
        case ForceMode::Acceleration: pending_.linearAccel += force; break;
        case ForceMode::Impulse: pending_.linearImpulse += force; break;
        case ForceMode::VelocityChange: pending_.deltaV += force; break;
    }
    pending_.any = true;
}

// Turned by the rotation at the time of the call; turning the object afterwards doesn't redirect
// the force.
void RigidBody::addRelativeForce(Vec3 localForce, ForceMode mode) { addForce(rotation() * localForce, mode); }

void RigidBody::addTorque(Vec3 torque, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: pending_.torque += torque; break;
        case ForceMode::Acceleration: pending_.angularAccel += torque; break;
        case ForceMode::Impulse: pending_.angularImpulse += torque; break;
        case ForceMode::VelocityChange: pending_.deltaW += torque; break;
    }
    pending_.any = true;
}

void RigidBody::addRelativeTorque(Vec3 localTorque, ForceMode mode) { addTorque(rotation() * localTorque, mode); }

void RigidBody::addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
    addForceAtArm(force, worldPoint - worldCenterOfMass(), mode);
}

// With mass 1000, an acceleration of (0, 0, 2) at arm (1, 0, 0) becomes force (0, 0, 2000) and
// torque (0, -2000, 0). Impulse passes through unchanged.
void RigidBody::addForceAtArmScaled(Vec3 force, Vec3 arm, ForceMode mode) {
    // The mass-independent modes act like a force (impulse) of mass x value at
    // that point, so their turning effect still depends on the inertia.
    if (mode == ForceMode::Acceleration) {
        force = force * mass;
        mode = ForceMode::Force;
    } else if (mode == ForceMode::VelocityChange) {
        force = force * mass;
        mode = ForceMode::Impulse;
    }
    addForce(force, mode);
    addTorque(cross(arm, force), mode);
}

Vec3 RigidBody::getPointVelocity(Vec3 worldPoint) const {
    return velocity() + cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

Vec3 RigidBody::getRelativePointVelocity(Vec3 localPoint) const {
    return getPointVelocity(transform().transformPoint(localPoint));
}

bool RigidBody::isSleeping() const {
    const btRigidBody* rb = bulletOf(proxy_);
    return rb && rb->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::sleep() {
    if (btRigidBody* rb = bulletOf(proxy_)) {
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        // Forced, because Bullet's plain setter leaves a body whose deactivation is disabled in
        // that state.
        rb->forceActivationState(ISLAND_SLEEPING);
    }
}

void RigidBody::wakeUp() {
    if (btRigidBody* rb = bulletOf(proxy_)) {
        // Only a sleeping body changes state, so one with deactivation disabled keeps that; the
        // timer restarts either way, putting off sleep for a body already at rest.
        if (rb->getActivationState() == ISLAND_SLEEPING) rb->forceActivationState(ACTIVE_TAG);
        rb->setDeactivationTime(0);
    }
}

Vec3 RigidBody::position() const { return transform().position(); }
Quat RigidBody::rotation() const { return transform().rotation(); }

void RigidBody::movePosition(Vec3 p) {
    moveTarget_ = p;
    hasMoveTarget_ = true;
}

void RigidBody::moveRotation(Quat q) {
    rotateTarget_ = normalized(q);
    hasRotateTarget_ = true;
}

void RigidBody::interpolatedPose(float alpha, Vec3& p, Quat& q) const {
    if (!interpolation) {
        p = lastPosition_;
        q = lastRotation_;
        return;
    }
    p = lerp(previousPosition_, lastPosition_, alpha);
    q = slerp(previousRotation_, lastRotation_, alpha);
}

bool RigidBody::movedSinceStep() const {
    const Transform& t = transform();
    // An unchanged stamp means the transform reads back the very bits of the last pose, so only a
    // NaN could compare unequal. A changed stamp alone proves no move: writing the same pose again
    // still gives false below.
    if (lastStampValid_ && t.poseStamp() == lastStamp_) return lastPoseNaN_;
    const Vec3 tp = t.position();
    const Quat tq = t.rotation();
    return tp.x != lastPosition_.x || tp.y != lastPosition_.y || tp.z != lastPosition_.z ||
           tq.x != lastRotation_.x || tq.y != lastRotation_.y || tq.z != lastRotation_.z || tq.w != lastRotation_.w;
}

bool RigidBody::drawPose(float alpha, Vec3& p, Quat& q) const {
    // On false, p and q are left untouched.
    if (!interpolation) return false;
    // Exact comparison on purpose: the world wrote these very values.
    if (movedSinceStep()) return false;
    interpolatedPose(alpha, p, q);
    return true;
}

}  // namespace eng
