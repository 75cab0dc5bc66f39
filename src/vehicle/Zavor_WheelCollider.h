#pragma once
// The game's tyre model on top of the engine's wheel physics: behaviour
// friction curves, ground-material frictions, the drift friction model,
// camber, track offset, wheel model placement and spin, skid marks,
// ground particles and the skid sound.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vec.h"
#include "engine/physics/WheelPhysics.h"

namespace eng {
class RigidBody;
class AudioSource;
struct AudioClip;
class ParticleSystem;
}  // namespace eng

class Zavor_CarControllerV3;
class Zavor_Skidmarks;
struct Zavor_GroundMaterials;
struct GroundMaterialFrictions;

class Zavor_WheelCollider : public eng::Component {
public:
    std::string typeName() const override { return "Zavor_WheelCollider"; }

    eng::GameObject* wheelModel = nullptr;   // visible wheel mesh driven by this wheel (set by the controller)
    float steerAngle = 0;        // degrees, + right: physics wheel steer angle as of the last physics step
    bool isGrounded = false;     // touched ground at the last physics step
    // >= 0: |sideways slip| (rad) + half |forward slip| (ratio), refreshed
    // every sixth physics step; the skid sound starts above startSlipValue.
    float totalSlip = 0;
    float rpm = 0;               // rev/min, + rolling forward: physics wheel rpm as of the last physics step
    // About km/h, + rolling forward: the wheel's surface speed 5 % low (rpm x
    // radius / 2.8), cut by up to a quarter as the tyre spins; read by the
    // drive train (engine speed, torque curves, clutch).
    float wheelRPMToSpeed = 0;
    // Slip above which the skid sound and marks start (sideways in radians;
    // forward, a ratio, marks from twice it); the particles go quiet below it.
    float startSlipValue = 0.2f;
    int lastSkidmark = -1;       // last skid-mark section laid; -1 starts a new strip (also after a pause)
    float wheelSlipAmountSideways = 0;  // rad, >= 0: |sideways slip|, with totalSlip
    float wheelSlipAmountForward = 0;   // ratio, >= 0: |forward slip|, with totalSlip
    eng::FrictionCurve forwardFrictionCurve;   // the curves this component maintains
    eng::FrictionCurve sidewaysFrictionCurve;
    float tractionHelpedSidewaysStiffness = 1.0f;  // 0..1 factor on the sideways stiffness, from the traction helper
    // Grip factors (curve values, no unit), Drift only: the upper bounds the
    // drift model clamps the curve values to (see driftGrip).
    float minForwardStiffness = 0.8f;    // forward asymptote value
    float maxForwardStiffness = 1.0f;    // forward extremum value
    float minSidewaysStiffness = 0.02f;  // sideways asymptote value
    float maxSidewaysStiffness = 0.99f;  // sideways extremum value

    void onCreated() override;
    void onStarted() override;
    void onFrame() override;
    void onPhysicsStep() override;
    void onDisabled() override;

    // The physics wheel on this object (looked up on first use, then kept);
    // the controller and the wheel ask for it many times a step.
    eng::WheelPhysics* wheelCollider() { return _wheelCollider ? _wheelCollider : findWheelCollider(); }
    static eng::FrictionCurve SetFrictionCurves(eng::FrictionCurve curve, float extremumSlip, float extremumValue,
                                                float asymptoteSlip, float asymptoteValue);
    void WheelAlign();
    // The steering's re-align after it writes the steer angle in the physics
    // step: the model is placed and turned to the new angle like WheelAlign,
    // but it does not spin. The frame's WheelAlign spins every wheel by one
    // frame time; a second spin here would turn a front wheel twice as fast
    // as the rear ones on screen (double the spin per 50 Hz step).
    void realignAfterSteer();
    void WheelCamber();
    void SkidMarks();
    void Frictions();
    void Drift(float forwardSlip);  // `forwardSlip` not read: the model reads the body's sideways speed
    void Audio();
    bool isSkidding() const;
    void startWheelPosition();
    // Local x of the wheel := its start + `inputOffset` (m; the controller
    // passes - offset to the left wheels, so + tuning widens the track).
    void Offset(float inputOffset);

    // The wheel object's world up (transform().up(), same bits), taken from
    // what WheelAlign kept while the wheel's pose stamp holds: the anti-roll
    // bars read it in the physics step from the pose the last frame left.
    eng::Vec3 worldUp() const;

    // Readable state for tests and the controller.
    float camberValue() const { return camber; }
    float wheelRotationValue() const { return wheelRotation; }
    // Degrees, -180..180: the spin the model shows, wheelRotation within one turn.
    float modelSpinValue() const { return modelSpin_; }
    // The spin a long drive leaves: wheelRotation at `degrees`, the model's turn to match.
    void setWheelRotationForTests(float degrees) {
        wheelRotation = degrees;
        modelSpin_ = std::remainder(degrees, 360.0f);
    }
    eng::Vec3 startPositionValue() const { return startPosition; }
    int counterSkidsValue() const { return counterSkids; }
    eng::AudioSource* skidAudioSource() const { return audioSource; }
    const std::vector<eng::ParticleSystem*>& wheelParticles() const { return allWheelParticles; }
    Zavor_CarControllerV3* controller() const { return carController; }
    float orgForwardStiffnessValue() const { return orgForwardStiffness; }
    float orgSidewaysStiffnessValue() const { return orgSidewaysStiffness; }

private:
    // Out of line: the lookup runs once, and kept out of the callers it
    // leaves them (isFrontWheel, every step per wheel) without its frame.
    [[gnu::noinline]] eng::WheelPhysics* findWheelCollider();
    bool isFrontWheel() const;
    void endStrip();  // the next mark starts a new strip
    void placeModel(bool spin);  // WheelAlign, with or without this frame's spin
    // Creation steps.
    void findOrMakeSkidmarks();
    void applyBehaviourCurves();  // by the settings' behaviour type
    void makeSkidSound(bool shared);
    void makeGroundParticles();
    // What one friction pass reads once and every ground entry it applies
    // shares: whether the drift model is on, and whether this is a front
    // wheel (neither changes within the pass).
    struct GripPass {
        bool driftModel;
        bool front;
    };
    // Applies `entry`, row `index` of the ground table (damping, the row's
    // particles, sound), with the given stiffness of each curve, after the
    // drift model when it is on.
    void applyGround(const GripPass& pass, int index, const GroundMaterialFrictions& entry, float forwardStiffness,
                     float sidewaysStiffness);
    // The terrain rows of the ground table for the texture layers under the
    // wheel, as the friction pass applies rows (bits set in `applied`); true
    // when one applied. Out of line: the game's tracks have no terrain.
    [[gnu::noinline]] bool applyTerrainRows(const GripPass& pass, float sidewaysHelp, std::uint64_t& applied);
    // Switches off every particle system of the wheel (`all`), or those of
    // the ground rows whose bits are set in `rows`. Out of line: most
    // friction passes switch nothing here.
    [[gnu::noinline]] void quietParticles(bool all, std::uint64_t rows);
    // The drift model's curve values for a front or a rear wheel.
    void driftGrip(bool front);
    // SkidMarks and Frictions with this step's ground hit (and axle) already read.
    void SkidMarks(const eng::WheelHit& hit);
    void Frictions(const eng::WheelHit& hit, bool front);

    Zavor_CarControllerV3* carController = nullptr;
    eng::RigidBody* rigid = nullptr;
    eng::WheelPhysics* _wheelCollider = nullptr;
    std::vector<Zavor_WheelCollider*> allWheelColliders;  // the car's other wheels
    float wheelRotation = 0;    // degrees, accumulated spin (no wrapping)
    // Degrees, -180..180: the same spin summed within one turn, which is what
    // the model is turned by. wheelRotation itself outgrows float precision:
    // an hour of hard driving sums some 5e7 degrees, where a float steps in
    // 4 degrees, and the model would turn in jerks or stand still at a crawl.
    // Within one turn a float keeps better than 1e-4 degrees however long
    // the race.
    float modelSpin_ = 0;
    float camber = 0;           // degrees, + tops in: the axle's camber, copied from the controller every physics step
    Zavor_Skidmarks* skidmarks = nullptr;
    // The curves' stiffness factors after creation: the grip on a ground the
    // material table does not know.
    float orgSidewaysStiffness = 1;
    float orgForwardStiffness = 1;
    eng::AudioSource* audioSource = nullptr;
    std::shared_ptr<eng::AudioClip> audioClip;
    std::vector<eng::ParticleSystem*> allWheelParticles;
    eng::ParticleSystem* emission = nullptr;  // particle system currently switched
    // Bit i: the friction pass applied ground row i (a row past 63 shares
    // the bit of row i mod 64; no table comes near that long). Only an
    // applied row switches its particles on, so the rows of the last pass
    // are the only ones that can still be emitting: when this pass applies
    // others, those go quiet (a slide carried from grass onto asphalt stops
    // throwing clippings there).
    std::uint64_t lastGroundsApplied_ = 0;  // the rows the last pass applied
    eng::Vec3 startPosition{};  // local, m: position before any track offset
    int counterSkids = 0;       // physics steps since the last skid-mark pass, 0..5
    // WheelCamber's last local rotation read and its Euler angles (degrees),
    // and what its last write stored from those angles and which roll
    // (degrees); camberWritten_ is false until a write from the kept angles.
    bool camberKept_ = false;
    eng::Quat camberFrom_;
    eng::Vec3 camberEuler_;
    bool camberWritten_ = false;
    float camberRoll_ = 0;
    eng::Quat camberResult_;
    // The last write's result equals the rotation its angles came from.
    bool camberSettled_ = false;
    // The sine and cosine of half an angle given in degrees, worked out
    // again only when the angle's bits change: same bits as working them out
    // every call.
    struct HalfAngle {
        bool kept = false;  // false until the first pair is worked out
        float degrees = 0;
        float sin = 0, cos = 1;
        void update(float angle) {
            if (kept && eng::sameBits(angle, degrees)) return;
            const float half = angle * eng::kDeg2Rad * 0.5f;
            sin = std::sin(half);
            cos = std::cos(half);
            degrees = angle;
            kept = true;
        }
    };
    // WheelAlign's steer angle (kept for a rear wheel, and for a front one
    // held at one lock) and spin (kept when the steering's re-align follows
    // the frame's placement, which left wheelRotation as it was).
    HalfAngle steerHalf_, spinHalf_;
    // What WheelAlign takes from the wheel's pose: the ray origin (world, m,
    // the physics wheel's centre through the wheel's transform), the wheel's
    // up (world, unit) and the sine and cosine of the model's extra roll (half
    // of the rotation's z taken as degrees, in radians). Kept with the
    // transform's pose stamp and the centre (local, m) it was worked out
    // from; frameKept_ is false until the first one.
    struct WheelFrame {
        eng::Vec3 origin, up;
        float sinZ = 0, cosZ = 1;
    };
    // `wheelWorld` is the wheel's rotation(), read just before. The test of
    // the kept frame is made in line (a front wheel placed twice between two
    // moves of the car finds it the second time), the work is not.
    [[gnu::always_inline]] const WheelFrame& wheelFrame(const eng::WheelPhysics& wc, const eng::Transform& wheel,
                                                        eng::Quat wheelWorld);
    // wheelFrame's work when the kept frame does not hold.
    [[gnu::noinline]] const WheelFrame& newWheelFrame(const eng::WheelPhysics& wc, const eng::Transform& wheel,
                                                      eng::Quat wheelWorld);
    bool frameKept_ = false;
    const eng::Transform* frameWheel_ = nullptr;
    std::uint64_t frameStamp_ = 0;
    eng::Vec3 frameCenter_;
    WheelFrame frame_;
};
