#include "vehicle_support/Zavor_Chassis.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/RigidBody.h"
#include "vehicle/Zavor_CarControllerV3.h"

namespace {
constexpr float kGravity = 9.81f;         // m/s^2: accelerations are taken in g
// The body pivots about a point this high above its origin (the car's root
// on the ground), roughly the roll centre of a road car's suspension.
constexpr float kPivotHeight = 0.5f;      // m

// Quat::fromEuler(pitchDeg, 0, rollDeg) term for term with the sine and
// cosine of the zero yaw's half-angle written in (sin +0 = +0 and cos +0 = 1
// exactly): the same bits for two sines and cosines a frame instead of three.
eng::Quat leanRotation(float pitchDeg, float rollDeg) {
    const float hx = pitchDeg * eng::kDeg2Rad * 0.5f;
    const float hz = rollDeg * eng::kDeg2Rad * 0.5f;
    return eng::Quat::fromEulerHalfSines(std::sin(hx), std::cos(hx), 0.0f, 1.0f, std::sin(hz), std::cos(hz));
}
}  // namespace

void Zavor_Chassis::onCreated() {
    controller_ = getComponentInParent<Zavor_CarControllerV3>();
    restRotation_ = transform().localRotation();
    restPosition_ = transform().localPosition();
}

// The body's lean follows the car's acceleration in its own frame: braking
// (forward deceleration) dips the nose, pulling away squats the tail, and a
// corner (sideways acceleration towards the inside) rolls the body outwards.
// Lean fraction = acceleration in g x the controller's lean factor, clamped
// to -1..1 and scaled to maxPitch / maxRoll degrees.
void Zavor_Chassis::onLateFrame() {
    if (!controller_ || !controller_->rigidBody()) return;
    const float dt = eng::Time::deltaTime();
    if (dt <= 0) return;
    const double physicsTime = gameObject().engine().time().fixedTime;
    const eng::Transform& car = controller_->transform();
    const eng::Vec3 v = controller_->rigidBody()->velocity();
    if (!haveVelocity_) {
        lastVelocity_ = v;
        lastPhysicsTime_ = physicsTime;
        haveVelocity_ = true;
        return;
    }
    // A frame without a physics step keeps the acceleration of the last one.
    // The change is taken in the world and then turned into the car's frame:
    // the change of the car-frame velocity leaves out the turn of the frame
    // itself, which in a corner is the whole of the sideways acceleration
    // (v^2 / r): taken that way, a car held in a steady corner stood upright,
    // and one turning in leaned into the corner.
    if (physicsTime > lastPhysicsTime_) {
        acceleration_ =
            car.inverseTransformDirection((v - lastVelocity_) / static_cast<float>(physicsTime - lastPhysicsTime_));
        lastVelocity_ = v;
        lastPhysicsTime_ = physicsTime;
    }
    const eng::Vec3 accel = acceleration_;

    // Nose down is +x rotation, left side down is +z rotation.
    const float pitchTarget =
        eng::clamp(-accel.z / kGravity * controller_->chassisVerticalLean, -1.0f, 1.0f) * maxPitch;
    const float rollTarget =
        eng::clamp(accel.x / kGravity * controller_->chassisHorizontalLean, -1.0f, 1.0f) * maxRoll;
    const float k = response * dt;
    pitch_ = eng::lerp(pitch_, pitchTarget, k);
    roll_ = eng::lerp(roll_, rollTarget, k);

    const eng::Quat lean = leanRotation(pitch_, roll_);
    const eng::Vec3 pivot{0, kPivotHeight, 0};
    transform().setLocalRotation(restRotation_ * lean);
    transform().setLocalPosition(restPosition_ + restRotation_ * (pivot - lean * pivot));
}
