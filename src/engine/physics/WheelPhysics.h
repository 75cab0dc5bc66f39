#pragma once
// Our own wheel: a suspension ray, a spring-damper, a tyre with slip curves
// and a spinning wheel, on a wheel object below a rigid body.
//
// Frames: the wheel object's axes. Its up axis is the suspension axis, its
// forward axis (turned by steerAngle about up) is the rolling direction and
// right = cross(up, forward). Units: metres, seconds, kilograms, newtons;
// steerAngle in degrees; rpm in revolutions per minute; slips as noted.
//
// Each physics step, after every onPhysicsStep hook has set motorTorque,
// brakeTorque and steerAngle, the world (PhysicsWorld::onPhysicsAdvance)
//   1. casts a ray from the wheel's top (center, at full compression) down
//      the wheel object's down axis, suspensionDistance + radius long,
//      skipping the car's own hierarchy and triggers;
//   2. pushes the body along the contact normal with the spring and damper
//      (never pulling): spring x compression, where the spring's free length
//      is set so that the sprung mass rests with the wheel at targetPosition
//      of its travel;
//   3. solves the tyre forces of all wheels of the body together: each
//      direction's force is the friction curve's factor x stiffness x load,
//      the two combined in a friction ellipse (the total never exceeds the
//      larger grip), and never more than what stops the contact patch from
//      sliding within the step. The wheel spin is solved in the same pass
//      (implicitly), so brakes lock a wheel but never turn it backwards;
//   4. applies the forces at the force application point, and the reaction
//      to the ground when the ground is a dynamic body.
// The readings (rpm, ground hit) are those of the last step.
#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/SceneVersion.h"
#include "engine/math/Quat.h"
#include "engine/math/Vec.h"
#include "engine/physics/SurfaceMaterial.h"

namespace eng {

class Collider;
class RigidBody;
class PhysicsWorld;

namespace physics_detail {
struct WheelOps;
}

// Grip factor against slip: 0 at slip 0, a smooth rise (ease-out) to
// extremumValue at extremumSlip, a smooth (smoothstep) move to asymptoteValue
// at asymptoteSlip, flat beyond. When asymptoteSlip is not beyond extremumSlip
// the curve is flat at asymptoteValue past the extremum. Symmetric in slip.
// evaluate() gives the factor only: the force is evaluate(slip) x stiffness x
// load, and the wheel multiplies by stiffness itself.
//
// Slips are in the units of the direction the curve serves: forward, the
// slip ratio of WheelHit::forwardSlip; sideways, the slip angle in radians.
// Values are grip factors (force per newton of load at stiffness 1).
struct FrictionCurve {
    float extremumSlip = 0.4f;    // > 0 for a rise; 0 or less: no rise, the curve starts at extremumValue
    float extremumValue = 1.0f;   // grip factor at the extremum, >= 0
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;  // grip factor from asymptoteSlip on, >= 0
    float stiffness = 1.0f;       // factor on the whole curve, >= 0 (the solver reads less as 0)
    float evaluate(float slip) const;
    // Largest factor the curve reaches (without stiffness).
    float peak() const;
};

// spring in N/m, damper in N s/m, targetPosition 0..1 along the travel:
// 0 = fully compressed, 1 = fully extended; the sprung mass rests there.
struct SuspensionSpring {
    float spring = 35000;
    float damper = 4500;
    float targetPosition = 0.5f;
};

// Ground contact of a wheel; everything zero when the wheel is in the air.
struct WheelHit {
    Vec3 point;            // world, m: where the ray met the ground
    Vec3 normal;           // unit, world: ground normal
    Vec3 forwardDir;       // unit, world: rolling direction in the ground plane
    Vec3 sidewaysDir;      // unit, world: wheel's right in the ground plane
    float force = 0;       // N, >= 0: suspension force along the normal
    // (wheel surface speed - ground speed) / |ground speed| along forwardDir,
    // ground speed floored at 1 m/s: + when the wheel spins faster than the
    // ground (wheel spin), -1 for a locked wheel sliding forward.
    float forwardSlip = 0;
    // Slip angle in radians, atan2(sideways speed, |forward speed| floored at
    // 1 m/s), signed like the patch's velocity along sidewaysDir: about +0.785
    // when the patch slides to the right at 45 degrees.
    float sidewaysSlip = 0;
    // The ground collider; null once it has left the world (destroyed or
    // switched off) since the step that found it.
    Collider* collider = nullptr;
    // The ground collider's surface material (null for the default material).
    std::shared_ptr<SurfaceMaterial> material() const;
};

class WheelPhysics : public Component {
public:
    WheelPhysics();
    ~WheelPhysics() override;

    // --- fields --------------------------------------------------------------------
    Vec3 center{};                        // local: wheel centre at full compression (top of travel)
    float radius = 0.5f;                  // m, > 0
    float mass = 20.0f;                   // kg, > 0: spin inertia 0.5 x mass x radius^2
    float wheelDampingRate = 0.25f;       // N m s/rad, >= 0: spin damping
    float suspensionDistance = 0.3f;      // m, >= 0: travel
    // m above the contact patch of the wheel at rest (targetPosition), along
    // the suspension axis: where the tyre and suspension forces act.
    float forceAppPointDistance = 0.0f;
    SuspensionSpring suspensionSpring;
    FrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    FrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    float motorTorque = 0;                // N m, + drives forward
    float brakeTorque = 0;                // N m, >= 0
    float steerAngle = 0;                 // degrees, + turns right (about the wheel's up axis)

    // --- readings (as of the last step) -----------------------------------------------
    float rpm() const;                    // rev/min, + rolling forward
    bool isGrounded() const { return grounded_; }
    float sprungMass() const { return sprungMass_; }  // kg: share of the body's mass on this wheel
    bool getGroundHit(WheelHit& hit) const;  // false (and hit zeroed) in the air
    // Wheel centre and rotation (steer and spin included) for drawing, from
    // the current transform and the last step's suspension travel.
    void getWorldPose(Vec3& position, Quat& rotation) const;
    // Asked several times a step per wheel (every ground-hit read), so the
    // version check is in line and only a changed scene looks again.
    RigidBody* attachedRigidbody() const {
        if (bodyVersion_ != SceneVersion::current()) findBody();
        return body_;
    }
    // Suspension travel of the last step: 0 = fully compressed, 1 = fully
    // extended (also when in the air).
    float suspensionExtension() const { return extension_; }
    // Tests of the code that reads the contact report (driving aids): the
    // readings as if the last step had found `hit` (in the air when not
    // `grounded`, which zeroes the hit). The next step overwrites them.
    void setGroundHitForTests(const WheelHit& hit, bool grounded = true) {
        grounded_ = grounded;
        hit_ = grounded ? hit : WheelHit{};
    }

    void onEnabled() override;
    void onDisabled() override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::WheelOps;
    PhysicsWorld* world_ = nullptr;
    // Spin and last-step state.
    float omega_ = 0;             // rad/s, + rolling forward
    float spinAngle_ = 0;         // degrees 0..360, + rolling forward, for drawing
    float extension_ = 1;         // 0..1 of the travel
    float sprungMass_ = 0;        // kg, >= 0
    bool grounded_ = false;
    // N m: brakeTorque as the last step that solved this wheel's body found
    // it. A body asleep is held by what held it then; less brake since lets
    // it go (WheelSolver.cpp).
    float solvedBrake_ = 0;
    WheelHit hit_;
    // attachedRigidbody's answer and the SceneVersion it was found at: every
    // reader of the ground hit asks, several times a step per wheel.
    mutable RigidBody* body_ = nullptr;
    mutable std::uint64_t bodyVersion_ = 0;
    void findBody() const;
};

}  // namespace eng
