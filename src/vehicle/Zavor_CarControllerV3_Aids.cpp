// Chassis control of the car: the speed-dependent steering lock, the front
// steer angle with the drift counter-steer assist, service brake with
// front/rear balance, handbrake and ABS, anti-roll bars, the steering and
// traction helpers and the stability control (ESP).
//
// Every figure here is 32-bit float, computed in the order the tuning notes
// write it, so a tuned car behaves the same on every build.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"

namespace {

// Radians to degrees as the helper tuning was derived with (not kRad2Deg, whose
// float rounding differs in the last place).
constexpr float kHelperRad2Deg = 57.29578f;

// Local pose of the steering helper's two marker objects: 2 m above the car's
// origin, 0.3 m either side, stretched along the car so they read as arrows
// when the debug drawing shows them.
constexpr eng::Vec3 kSteeringMarkerPosition{0.3f, 2.0f, 0.0f};
constexpr eng::Vec3 kVelocityMarkerPosition{-0.3f, 2.0f, 0.0f};
constexpr eng::Vec3 kMarkerScale{0.1f, 0.1f, 3.0f};

// Above this handbrake the rear wheels are meant to lock, so ABS stands aside.
constexpr float kHandbrakePulled = 0.1f;

// The checks below run some thirty times a step, so each is a test in line
// and the message is built out of line, only when it is thrown.
[[noreturn, gnu::cold, gnu::noinline]] void throwNoWheel(const eng::Component& car, const char* field) {
    throw std::logic_error("car '" + car.gameObject().path() + "' has no " + field +
                           "; set the four wheel references on the car template");
}

[[noreturn, gnu::cold, gnu::noinline]] void throwNoPhysics(const Zavor_WheelCollider& wheel) {
    throw std::logic_error("wheel '" + wheel.gameObject().path() +
                           "' has no eng::WheelPhysics; add one to the wheel object");
}

[[noreturn, gnu::cold, gnu::noinline]] void throwNoBody(const eng::Component& car) {
    throw std::logic_error("car '" + car.gameObject().path() +
                           "' has no rigid body; add an eng::RigidBody to the car's root object");
}

inline Zavor_WheelCollider& wheelOf(Zavor_WheelCollider* wheel, const eng::Component& car, const char* field) {
    if (!wheel) throwNoWheel(car, field);
    return *wheel;
}

inline eng::WheelPhysics& physicsOf(Zavor_WheelCollider& wheel) {
    eng::WheelPhysics* physics = wheel.wheelCollider();
    if (!physics) throwNoPhysics(wheel);
    return *physics;
}

inline eng::RigidBody& bodyOf(eng::RigidBody* rigid, const eng::Component& car) {
    if (!rigid) throwNoBody(car);
    return *rigid;
}

}  // namespace

// ---------------------------------------------------------------------------
// This step's ground contacts

const eng::WheelHit& Zavor_CarControllerV3::groundHit(const eng::WheelPhysics& physics, bool* grounded) {
    StepContact* slot = &looseContact_;
    if (inPhysicsStep_) {
        // The keys sit apart from the 88-byte slots, so a lookup walks one
        // cache line of pointers.
        const std::size_t kept = stepContactCount_;
        for (std::size_t i = 0; i < kept; ++i) {
            if (stepContactKeys_[i] != &physics) continue;
            if (grounded) *grounded = stepContacts_[i].grounded;
            return stepContacts_[i].hit;
        }
        if (kept < stepContacts_.size()) slot = &stepContacts_[kept];
    }
    // Read straight into its slot: a contact is 72 bytes, and the aids ask
    // for one about twenty times a step. getGroundHit leaves it all zero in
    // the air.
    const bool touching = physics.getGroundHit(slot->hit);
    slot->grounded = touching;
    if (grounded) *grounded = touching;
    if (slot != &looseContact_) stepContactKeys_[stepContactCount_++] = &physics;
    return slot->hit;
}

const eng::WheelHit& Zavor_CarControllerV3::groundHit(Zavor_WheelCollider& wheel, bool* grounded) {
    return groundHit(physicsOf(wheel), grounded);
}

// ---------------------------------------------------------------------------
// Steering

void Zavor_CarControllerV3::SteeringLock() {
    // Full lock at rest falling linearly to the high-speed lock, then held:
    // at speed a small wheel angle is already a big yaw rate.
    steerAngle = eng::lerp(orgSteerAngle, highspeedsteerAngle, speed / highspeedsteerAngleAtspeed);

    if (SteeringWheel) {
        // The cockpit wheel's column rakes 20° (+x: its top leans forward,
        // away from the driver) and the wheel turns six times the road-wheel
        // angle about it: -z, so clockwise from the seat for a right turn (a
        // steering ratio of about 6:1).
        const float roadWheel = wheelOf(FrontLeftWheelCollider, *this, "FrontLeftWheelCollider").steerAngle;
        SteeringWheel->transform().setRotation(transform().rotation() *
                                               eng::Quat::fromEuler(20.0f, 0.0f, roadWheel * -6.0f));
    }
}

void Zavor_CarControllerV3::ApplySteering(Zavor_WheelCollider& wheel) {
    eng::WheelPhysics& physics = physicsOf(wheel);
    // First gear and reverse both read gear 0: no counter-steer there, so a
    // standing start or a reverse turn steers only where the driver points.
    if (applyCounterSteering && currentGear != 0) {
        // The drift angle adds to the driver's input, so during a slide the
        // front wheels follow the slide even with the stick centred.
        caliperRotationAngle = eng::clamp(steerAngle * (steerInput + driftAngle), -steerAngle, steerAngle);
        physics.steerAngle = caliperRotationAngle;
    } else {
        caliperRotationAngle = eng::clamp(steerAngle * steerInput, -steerAngle, steerAngle);
        physics.steerAngle = caliperRotationAngle;
        wheel.realignAfterSteer();
    }
}

// ---------------------------------------------------------------------------
// Brakes

void Zavor_CarControllerV3::Braking() {
    if (handbrakeInput > kHandbrakePulled) {
        // The handbrake works the rear axle only; the fronts keep whatever they
        // were given last, which is what lets a driver flick the car in.
        ApplyBrakeTorque(wheelOf(RearLeftWheelCollider, *this, "RearLeftWheelCollider"),
                         handbrakeInput * brakeTorque);
        ApplyBrakeTorque(wheelOf(RearRightWheelCollider, *this, "RearRightWheelCollider"),
                         handbrakeInput * brakeTorque);
        return;
    }
    const float b = eng::clamp(_brakeInput(), 0.0f, 1.0f);
    ApplyBrakeTorque(wheelOf(FrontLeftWheelCollider, *this, "FrontLeftWheelCollider"), brakeTorque * b * brakeFR);
    ApplyBrakeTorque(wheelOf(FrontRightWheelCollider, *this, "FrontRightWheelCollider"), brakeTorque * b * brakeFR);
    ApplyBrakeTorque(wheelOf(RearLeftWheelCollider, *this, "RearLeftWheelCollider"),
                     brakeTorque * b * (1.0f - brakeFR));
    ApplyBrakeTorque(wheelOf(RearRightWheelCollider, *this, "RearRightWheelCollider"),
                     brakeTorque * b * (1.0f - brakeFR));
}

void Zavor_CarControllerV3::ApplyBrakeTorque(Zavor_WheelCollider& wheel, float brake) {
    eng::WheelPhysics& physics = physicsOf(wheel);
    if (ABS && handbrakeInput <= kHandbrakePulled) {
        const eng::WheelHit& hit = groundHit(physics);
        // brake is a torque, so the clamp is 1 for any real brake and the test
        // is really |slip| >= threshold; a feathered brake below 1 N·m never
        // trips it. A released wheel spins up again and grips next step.
        if (std::fabs(hit.forwardSlip) * eng::clamp(brake, 0.0f, 1.0f) >= ABSThreshold) {
            ABSAct = true;
            brake = 0;
        } else {
            ABSAct = false;
        }
    }
    physics.brakeTorque = brake;
}

// ---------------------------------------------------------------------------
// Anti-roll bars

namespace {

struct WheelTravel {
    bool grounded = false;
    float travel = 1;  // 0 = suspension fully compressed .. 1 = fully extended (or airborne)
    // Where a bar pushes this corner, and along which axis: the wheel
    // object's world position and up, read once (each corner gets two pushes;
    // the up comes from the wheel's last placement while nothing has moved).
    eng::Vec3 position, up;
    // position minus the body's world centre of mass (m): the lever of both pushes.
    eng::Vec3 arm;
};

// `hit` and `grounded`: the wheel's contact this step.
WheelTravel travelOf(Zavor_WheelCollider& wheel, const eng::WheelHit& hit, bool grounded) {
    WheelTravel out;
    out.grounded = grounded;
    if (out.grounded) {
        eng::WheelPhysics& physics = physicsOf(wheel);
        const float y = wheel.transform().inverseTransformPointY(hit.point);
        // A wheel without travel (ride height tuned to 0) always sits at the
        // top of it: read fully compressed, as the physics wheel reports it.
        // Dividing by the zero travel would make the bar's push infinite or
        // NaN, and one such push turns the whole body to NaN.
        out.travel = physics.suspensionDistance > 0.0f ? (-y - physics.radius) / physics.suspensionDistance : 0.0f;
        out.position = wheel.transform().position();
        out.up = wheel.worldUp();
    }
    return out;
}

}  // namespace

void Zavor_CarControllerV3::AntiRollBars() {
    eng::RigidBody& body = bodyOf(rigid, *this);
    Zavor_WheelCollider& fl = wheelOf(FrontLeftWheelCollider, *this, "FrontLeftWheelCollider");
    Zavor_WheelCollider& fr = wheelOf(FrontRightWheelCollider, *this, "FrontRightWheelCollider");
    Zavor_WheelCollider& rl = wheelOf(RearLeftWheelCollider, *this, "RearLeftWheelCollider");
    Zavor_WheelCollider& rr = wheelOf(RearRightWheelCollider, *this, "RearRightWheelCollider");
    auto travel = [this](Zavor_WheelCollider& wheel) {
        bool grounded = false;
        const eng::WheelHit& hit = groundHit(wheel, &grounded);
        return travelOf(wheel, hit, grounded);
    };
    WheelTravel tFL = travel(fl), tFR = travel(fr), tRL = travel(rl), tRR = travel(rr);

    // Each push is a force up x force at the wheel's position. The bars do
    // not move the body, so the centre of mass (read from the transform) is
    // the same for all eight pushes and is read once, and so is each corner's
    // arm from it. Read only when a corner is on the ground, as the pushes
    // alone would.
    if (tFL.grounded || tFR.grounded || tRL.grounded || tRR.grounded) {
        const eng::Vec3 com = body.worldCenterOfMass();
        for (WheelTravel* t : {&tFL, &tFR, &tRL, &tRR})
            if (t->grounded) t->arm = t->position - com;
    }

    // Each bar pushes the more compressed wheel's corner up and the other
    // down by the travel difference; an airborne wheel gets no force, it has
    // nothing to push against.
    auto push = [&](const WheelTravel& t, float force) {
        if (!t.grounded) return;
        body.addForceAtArm(t.up * force, t.arm, eng::ForceMode::Force);
    };

    const float front = (tFL.travel - tFR.travel) * antiRollFrontHorizontal;
    push(tFL, -front);
    push(tFR, front);

    const float rear = (tRL.travel - tRR.travel) * antiRollRearHorizontal;
    push(tRL, -rear);
    push(tRR, rear);

    // The front-rear bars on each side damp pitch the same way the axle bars
    // damp roll.
    const float left = (tFL.travel - tRL.travel) * antiRollVertical;
    push(tFL, -left);
    push(tRL, left);

    const float right = (tFR.travel - tRR.travel) * antiRollVertical;
    push(tFR, -right);
    push(tRR, right);
}

// ---------------------------------------------------------------------------
// Steering helper

// Each stage below reads what the one before it left: the yaw nudge the
// markers this step turned, and the turn of the velocity the heading
// before the nudge, which like every force acts at the next world step.
void Zavor_CarControllerV3::SteerHelper() {
    if (makeSteeringMarkers()) return;  // the step that makes them steers nothing
    if (!allWheelsGrounded()) return;
    eng::RigidBody& body = bodyOf(rigid, *this);
    const float forwardVelocity = transform().inverseTransformDirection(body.velocity()).z;  // m/s
    turnSteeringMarkers(body, forwardVelocity);
    nudgeYawTowardsSteering(body, forwardVelocity);
    turnVelocityWithCar(body);
}

bool Zavor_CarControllerV3::makeSteeringMarkers() {
    eng::Engine& engine = gameObject().engine();
    bool madeMarker = false;
    if (!steeringDirection) {
        steeringDirection = &engine.createObject("Steering Direction", &transform());
        steeringDirection->transform().setLocalPosition(kSteeringMarkerPosition);
        steeringDirection->transform().setLocalRotation(eng::Quat::identity());
        steeringDirection->transform().setLocalScale(kMarkerScale);
        madeMarker = true;
    }
    if (!velocityDirection) {
        velocityDirection = &engine.createObject("Velocity Direction", &transform());
        velocityDirection->transform().setLocalPosition(kVelocityMarkerPosition);
        velocityDirection->transform().setLocalRotation(eng::Quat::identity());
        velocityDirection->transform().setLocalScale(kMarkerScale);
        madeMarker = true;
    }
    return madeMarker;
}

bool Zavor_CarControllerV3::allWheelsGrounded() {
    // With a wheel off the ground the car is not steering through its tyres,
    // and turning its velocity would make it fly round corners.
    for (Zavor_WheelCollider* wheel : allWheelColliders) {
        if (!wheel) continue;
        const eng::Vec3 n = groundHit(*wheel).normal;
        if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return false;
    }
    return true;
}

void Zavor_CarControllerV3::turnSteeringMarkers(const eng::RigidBody& body, float forwardVelocity) {
    velocityAngle = body.angularVelocity().y * eng::clamp(forwardVelocity, -1.0f, 1.0f) * kHelperRad2Deg;

    const eng::Quat velocityTarget =
        eng::Quat::angleAxis(eng::clamp(velocityAngle / 3.0f, -45.0f, 45.0f), eng::Vec3::up());
    velocityDirection->transform().setLocalRotation(eng::normalized(
        eng::lerp(velocityDirection->transform().localRotation(), velocityTarget, eng::Time::fixedDeltaTime() * 20.0f)));

    const float wheelAngle = wheelOf(FrontLeftWheelCollider, *this, "FrontLeftWheelCollider").steerAngle;
    // Held at one lock the marker would be given the bits it already holds:
    // the write (a sine, a cosine and a normalization) is skipped then. The
    // marker's own rotation is compared too, so a write from elsewhere (or a
    // new marker) is overwritten as before.
    eng::Transform& steeringMark = steeringDirection->transform();
    if (!steeringMarkKept_ || !eng::sameBits(wheelAngle, steeringMarkAngle_) ||
        !eng::sameBits(steeringMark.localRotation(), steeringMarkRotation_)) {
        steeringMark.setLocalRotation(eng::Quat::angleAxis(wheelAngle, eng::Vec3::up()));
        steeringMarkAngle_ = wheelAngle;
        steeringMarkRotation_ = steeringMark.localRotation();
        steeringMarkKept_ = true;
    }
}

void Zavor_CarControllerV3::nudgeYawTowardsSteering(eng::RigidBody& body, float forwardVelocity) {
    const eng::Quat steering = steeringDirection->transform().localRotation();
    const eng::Quat velocity = velocityDirection->transform().localRotation();
    const float sign = steering.y > velocity.y ? 1.0f : -1.0f;
    const float a = eng::angleBetween(steering, velocity);  // degrees

    // Yaw nudge towards where the front wheels point, scaled by forward speed
    // (capped at 10 m/s) so it fades out near standstill and reverses with
    // the direction of travel.
    const float yaw = helperQ * (steerHelperAngularVelStrength *
                                 ((sign * a) * (eng::clamp(forwardVelocity, -10.0f, 10.0f) / 500.0f)));
    body.addTorque(transform().up() * yaw, eng::ForceMode::VelocityChange);
}

void Zavor_CarControllerV3::turnVelocityWithCar(eng::RigidBody& body) {
    // Turn the direction of travel by a fraction of the car's own turn since
    // the last step. A jump of 10° or more is a wrap through 0/360 (or a
    // reset), not a turn, and is skipped.
    const float h = transform().rotation().eulerY();  // eulerAngles().y without the other two angles
    if (std::fabs(oldRotation - h) < 10.0f) {
        const float turn = (h - oldRotation) * ((steerHelperLinearVelStrength * helperQ) * 0.5f);
        body.setVelocity(eng::Quat::angleAxis(turn, eng::Vec3::up()) * body.velocity());
    }
    oldRotation = h;
}

// ---------------------------------------------------------------------------
// Traction helper

void Zavor_CarControllerV3::TractionHelper() {
    eng::RigidBody& body = bodyOf(rigid, *this);
    const eng::Vec3 up = transform().up();
    eng::Vec3 v = body.velocity();
    v = v - up * eng::dot(v, up);
    v = eng::normalized(v);

    // Signed slip angle, radians: positive when the car travels to the left of
    // where it points. The clamp only keeps float rounding out of asin.
    angle = -std::asin(eng::clamp(eng::dot(eng::cross(transform().forward(), v), up), -1.0f, 1.0f));
    angularVelo = body.angularVelocity().y;

    // Counter-steering into the slide loosens the front tyres' side grip in
    // proportion to the yaw rate, so the catch does not snap the car back;
    // otherwise a steady 3 % off keeps the fronts from biting too hard.
    auto help = [&](Zavor_WheelCollider& wheel) {
        if (angle * wheel.steerAngle < 0.0f)
            wheel.tractionHelpedSidewaysStiffness =
                1.0f - eng::clamp(tractionHelperStrength * helperQ * std::fabs(angularVelo), 0.0f, 1.0f);
        else
            wheel.tractionHelpedSidewaysStiffness = 0.97f;
    };
    help(wheelOf(FrontLeftWheelCollider, *this, "FrontLeftWheelCollider"));
    help(wheelOf(FrontRightWheelCollider, *this, "FrontRightWheelCollider"));
}

// ---------------------------------------------------------------------------
// Stability control

void Zavor_CarControllerV3::ESPCheck(float /*frontSlipUnused*/, float /*rearSlipUnused*/) {
    Zavor_WheelCollider& fl = wheelOf(FrontLeftWheelCollider, *this, "FrontLeftWheelCollider");
    Zavor_WheelCollider& fr = wheelOf(FrontRightWheelCollider, *this, "FrontRightWheelCollider");
    Zavor_WheelCollider& rl = wheelOf(RearLeftWheelCollider, *this, "RearLeftWheelCollider");
    Zavor_WheelCollider& rr = wheelOf(RearRightWheelCollider, *this, "RearRightWheelCollider");

    // One read per statement: outside the step each read lands in the same
    // spare slot (see groundHit).
    const float slipFL = groundHit(fl).sidewaysSlip;
    const float slipFR = groundHit(fr).sidewaysSlip;
    const float slipRL = groundHit(rl).sidewaysSlip;
    const float slipRR = groundHit(rr).sidewaysSlip;
    frontSlip = slipFL + slipFR;
    rearSlip = slipRL + slipRR;

    overSteering = std::fabs(frontSlip) >= ESPThreshold;
    underSteering = std::fabs(rearSlip) >= ESPThreshold && !overSteering;
    ESPAct = overSteering || underSteering;

    if (std::fabs(frontSlip) < ESPThreshold || std::fabs(rearSlip) < ESPThreshold) return;

    // Both axles slide: brake the front wheel on the side that pulls the tail
    // back in line. These replace this step's service-brake torques.
    ApplyBrakeTorque(fl, brakeTorque * ESPStrength * std::max(0.0f, -rearSlip));
    ApplyBrakeTorque(fr, brakeTorque * ESPStrength * std::max(0.0f, rearSlip));
}
