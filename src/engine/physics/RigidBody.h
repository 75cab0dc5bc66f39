#pragma once
// A simulated body on a scene object.
//
// Units: metres, seconds, kilograms, radians for angular values; vectors are
// world space unless a name says local or relative.
//
// The body and its object's transform agree after every physics step: the
// world writes the body's pose to the transform after it advances, and a
// transform moved by game code between steps (a teleport, a reset) moves the
// body to it at the start of the next step, keeping the velocities.
//
// Forces, torques and velocity changes given through add* are gathered and act
// at the next physics step (the world's advance after the physics-step hooks),
// whatever mode they use. setVelocity / setAngularVelocity act at once.
#include <cstdint>
#include <memory>

#include "engine/core/Component.h"
#include "engine/math/Quat.h"
#include "engine/math/Vec.h"
#include "engine/render/DrawPose.h"

namespace eng {

class PhysicsWorld;

namespace physics_detail {
struct BodyProxy;
struct SyncOps;
struct StepOps;
struct WheelOps;
}

enum class ForceMode {
    Force,           // N (torque N m), scaled by mass (inertia) and the step length
    Acceleration,    // m/s^2 (rad/s^2), independent of mass, scaled by the step length
    Impulse,         // N s (N m s), scaled by mass (inertia)
    VelocityChange,  // m/s (rad/s), independent of mass
};

class RigidBody : public Component, public DrawPoseSource {
public:
    RigidBody();
    ~RigidBody() override;

    // --- fields (read by the world at every step) ---------------------------
    float mass = 1.0f;                 // kg, > 0
    // Per second, applied every step as velocity *= max(0, 1 - drag x step).
    float drag = 0.0f;                 // 1/s, >= 0
    float angularDrag = 0.05f;         // 1/s, >= 0
    float maxAngularVelocity = 7.0f;   // rad/s, > 0: angular speed is clamped to this
    bool isKinematic = false;          // moved only by movePosition / moveRotation / the transform
    bool useGravity = true;
    bool freezeRotation = false;       // no rotation from forces or contacts
    bool interpolation = false;        // drawn blended between the last two step poses (drawPose)
    // Linear (m/s) and angular (rad/s) speed below which the body may fall
    // asleep after 2 s of rest; 0 keeps it awake.
    float sleepThreshold = 0.05f;

    // --- velocities -------------------------------------------------------------
    Vec3 velocity() const;             // m/s, of the centre of mass
    void setVelocity(Vec3 v);
    // rad/s about a world axis (point velocity = cross(w, point - centre)):
    // + y turns the nose (+z) to the right (+x), clockwise seen from above.
    Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 w);

    // --- mass distribution ----------------------------------------------------------
    // Centre of mass in the object's local frame. Until set it follows the
    // colliders (volume-weighted centre). Setting it at any step does not move
    // the body: only the point the forces and rotations are taken about moves.
    Vec3 centerOfMass() const;
    void setCenterOfMass(Vec3 local);
    void resetCenterOfMass();          // back to the colliders' centre
    Vec3 worldCenterOfMass() const;
    // Principal moments of inertia (kg m^2) about the local x, y, z axes
    // through the colliders' centre, from the colliders at uniform density
    // scaled to `mass`, unless set.
    Vec3 inertiaTensor() const;
    void setInertiaTensor(Vec3 diagonal);
    void resetInertiaTensor();

    // --- forces (act at the next step) ------------------------------------------
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(Vec3 localTorque, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    // The same push given by its arm (world point minus worldCenterOfMass(),
    // m): for callers that push at several points while the centre holds and
    // read it once. The force mode is in line: the anti-roll bars push eight
    // times a step.
    void addForceAtArm(Vec3 force, Vec3 arm, ForceMode mode = ForceMode::Force) {
        if (mode != ForceMode::Force) return addForceAtArmScaled(force, arm, mode);
        pending_.force += force;
        pending_.torque += cross(arm, force);
        pending_.any = true;
    }

    // Velocity of the body at a world point (m/s), or at a point in the
    // object's local frame.
    Vec3 getPointVelocity(Vec3 worldPoint) const;
    Vec3 getRelativePointVelocity(Vec3 localPoint) const;

    // --- sleeping ---------------------------------------------------------------------
    bool isSleeping() const;
    void sleep();
    void wakeUp();

    // --- pose -----------------------------------------------------------------------
    Vec3 position() const;             // the object's world position
    Quat rotation() const;
    // Kinematic bodies: the pose to reach at the next step (the world derives
    // the velocity that pushes dynamic bodies out of the way). On a dynamic
    // body these teleport it at the next step.
    void movePosition(Vec3 position);
    void moveRotation(Quat rotation);
    // Pose for drawing between the last two steps (alpha 0 = previous step,
    // 1 = last step); the last pose when interpolation is off.
    void interpolatedPose(float alpha, Vec3& position, Quat& rotation) const;
    // The blend above while interpolation is on and the transform is still
    // where the last step left it; a body game code has moved since (a
    // teleport, righting) is drawn where it now is, and its next step blends
    // from there, never across the jump.
    bool drawPose(float alpha, Vec3& position, Quat& rotation) const override;
    // World pose the last physics step left the body in. It differs from the
    // transform once game code has moved the body since (a teleport, righting).
    void lastStepPose(Vec3& position, Quat& rotation) const {
        position = lastPosition_;
        rotation = lastRotation_;
    }
    // True when the transform's world position or rotation compares unequal
    // (as floats, component by component) to lastStepPose: game code moved
    // the body since the step, or the pose holds a NaN.
    bool movedSinceStep() const;

    void onEnabled() override;
    void onDisabled() override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::BodyProxy;
    friend struct physics_detail::SyncOps;
    friend struct physics_detail::StepOps;
    friend struct physics_detail::WheelOps;
    struct Pending {
        Vec3 force, torque;             // N, N m: for the next step
        Vec3 linearAccel, angularAccel; // m/s^2, rad/s^2
        Vec3 linearImpulse, angularImpulse;  // N s, N m s
        Vec3 deltaV, deltaW;            // m/s, rad/s
        bool any = false;
    };
    void touchWorld() const;            // builds the body now if the world is dirty
    void addForceAtArmScaled(Vec3 force, Vec3 arm, ForceMode mode);  // the other three modes

    physics_detail::BodyProxy* proxy_ = nullptr;  // owned by the world
    PhysicsWorld* world_ = nullptr;
    Pending pending_;
    // Values kept while the body is not (yet) in the world.
    Vec3 velocity_, angularVelocity_;
    Vec3 centerOfMass_;
    bool centerOfMassSet_ = false;
    Vec3 inertia_{1, 1, 1};
    bool inertiaSet_ = false;
    bool hasMoveTarget_ = false, hasRotateTarget_ = false;
    Vec3 moveTarget_;
    Quat rotateTarget_;
    bool placedSinceStep_ = false;      // game code moved it; the next step blends from the new pose
    Vec3 previousPosition_, lastPosition_;
    Quat previousRotation_, lastRotation_;
    // The transform's poseStamp right after lastPosition_ and lastRotation_
    // were read from it at the end of a step. While it holds, the transform
    // reads back those very bits, so movedSinceStep is only whether they
    // hold a NaN (lastPoseNaN_), which the wheels' ground hits and drawing
    // ask several times a step without comparing seven floats each time.
    // lastStampValid_ is false until a step has taken the stamp.
    std::uint64_t lastStamp_ = 0;
    bool lastStampValid_ = false;
    bool lastPoseNaN_ = false;
};

}  // namespace eng
