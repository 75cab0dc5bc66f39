#include "engine/physics/WheelPhysics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/SceneVersion.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace eng {

float FrictionCurve::evaluate(float slip) const {
    const float s = std::fabs(slip);
    if (!(s > 0)) return 0;
    const bool hasRise = extremumSlip > 0;
    if (hasRise && s < extremumSlip) {
        // Ease-out: starts with slope 2 x value / slip (the tyre's stiffness
        // near zero slip) and arrives flat at the extremum.
        const float t = s / extremumSlip;
        return extremumValue * t * (2.0f - t);
    }
    if (asymptoteSlip > extremumSlip && s < asymptoteSlip) {
        const float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
        return extremumValue + (asymptoteValue - extremumValue) * (t * t * (3.0f - 2.0f * t));
    }
    return asymptoteValue;
}

float FrictionCurve::peak() const { return std::max({extremumValue, asymptoteValue, 0.0f}); }

std::shared_ptr<SurfaceMaterial> WheelHit::material() const { return collider ? collider->material : nullptr; }

WheelPhysics::WheelPhysics() = default;

WheelPhysics::~WheelPhysics() {
    if (world_) world_->removeWheel(*this);
}

void WheelPhysics::onEnabled() {
    world_ = &PhysicsWorld::of(gameObject().engine());
    world_->addWheel(*this);
}

void WheelPhysics::onDisabled() {
    if (world_) world_->removeWheel(*this);
    grounded_ = false;
    hit_ = {};
}

float WheelPhysics::rpm() const { return omega_ * (60.0f / (2.0f * kPi)); }

bool WheelPhysics::getGroundHit(WheelHit& hit) const {
    hit = grounded_ ? hit_ : WheelHit{};
    if (!grounded_) return false;
    // The contact was found at the last step. If game code has moved the car
    // since (a teleport, righting), report it where it now lies relative to
    // the car, so readers that work in the car's frame (anti-roll travel,
    // skid marks) do not see a contact metres away from the wheel.
    if (const RigidBody* body = attachedRigidbody()) {
        if (body->movedSinceStep()) {
            Vec3 lastPos;
            Quat lastRot;
            body->lastStepPose(lastPos, lastRot);
            const Vec3 nowPos = body->transform().position();
            const Quat nowRot = body->transform().rotation();
            const Quat turn = nowRot * inverse(lastRot);
            hit.point = nowPos + turn * (hit.point - lastPos);
            hit.normal = turn * hit.normal;
            hit.forwardDir = turn * hit.forwardDir;
            hit.sidewaysDir = turn * hit.sidewaysDir;
        }
    }
    return true;
}

void WheelPhysics::getWorldPose(Vec3& position, Quat& rotation) const {
    const Transform& t = transform();
    const Vec3 up = t.up();
    position = t.transformPoint(center) - up * (extension_ * suspensionDistance);
    rotation = t.rotation() * Quat::angleAxis(steerAngle, Vec3::up()) * Quat::angleAxis(spinAngle_, Vec3::right());
}

// The lookup depends only on the parents, their components and the
// destruction marks, all of which move the version.
void WheelPhysics::findBody() const {
    body_ = getComponentInParent<RigidBody>();
    bodyVersion_ = SceneVersion::current();
}

}  // namespace eng
