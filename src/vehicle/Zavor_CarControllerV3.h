#pragma once
// The one driving component of every car: set-up and tuning, inputs, drive
// train, steering and aids, drift scoring, damage and sound.
//
// The class is declared whole here and implemented in one file per concern:
//   Zavor_CarControllerV3.cpp         creation, enabling, tuning, frame and physics-step order,
//                                     inputs, engine start and stop, righting
//   Zavor_CarControllerV3_Engine.cpp  engine speed, clutch, gearbox, torque curves, turbo, nitrous,
//                                     motor torque with traction control
//   Zavor_CarControllerV3_Aids.cpp    steering lock, steer angle and counter-steer, brakes and ABS,
//                                     anti-roll bars, steering and traction helpers, stability control
//   Zavor_CarControllerV3_Drift.cpp   drift detection, scoring, banking, trigger hooks
//   Zavor_CarControllerV3_Damage.cpp  sound emitters, engine loops, dents and repair, sparks,
//                                     the collision hook
//
// Units: speeds km/h (body speed x 3.6), engine speed rev/min, torques N·m,
// angles degrees unless named radians. All physics arithmetic is 32-bit float
// in the order the game's rules write it, so tuning figures are reproducible.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/math/Curve.h"
#include "engine/math/Quat.h"
#include "engine/math/Vec.h"
#include "engine/physics/WheelPhysics.h"

namespace eng {
class RigidBody;
class AudioSource;
struct AudioClip;
class ParticleSystem;
class MeshFilter;
}  // namespace eng

class Zavor_WheelCollider;
class Zavor_Camera;
class Zavor_Settings;

// Undamaged vertex positions of one deformable body mesh.
struct originalMeshVerts {
    std::vector<eng::Vec3> meshVerts;
};

class Zavor_CarControllerV3 : public eng::Component {
public:
    enum class WheelType { FWD = 0, RWD = 1, AWD = 2, BIASED = 3 };
    enum class IndicatorsOn { Off = 0, Right = 1, Left = 2, All = 3 };

    std::string typeName() const override { return "Zavor_CarControllerV3"; }

    // ===== set-up, inputs and tuning ==========================================
    bool sleepingRigid = false;   // at rest; the wheels skip their frame work while true
    bool AIController = false;    // carries a computer driver: reads no player input
    std::string carName;          // car id; names the car's data set in the player store
    float massOfCar = 1500;       // kg, base mass before the weight stage
    // psi, 0..~21.4: full turbo boost, stage (0..3) x stored pressure (percent)
    // / 14, which the tuning screen shows (as stage x 7.15 x percent / 100)
    // to within 0.1 %. 14 psi is taken as one atmosphere: the drive torque is
    // scaled by 1 + boost / 14 (see applyDriveTorque).
    float turboPSI = 0;
    float menu_maxTorque = 200;   // 10 N·m units: base torque before the engine stage (x 10 = engineTorque in N·m)
    float menu_brakeTorque = 2500;  // N·m, >= 0: base brake torque before the brake stage and pressure
    float menu_maxEngineRPM = 7000;  // rev/min, base rev limit
    float minEngineRPM = 1000;    // rev/min, idle speed
    float brakeFR = 0.7f;         // 0..1: each front wheel takes brakeFR x brakeTorque at full pedal, each rear 1 - brakeFR
    float menu_maxSpeed = 220;    // km/h, base top speed
    float menu_gearShiftingDelay = 0.35f;  // s, base gear-change time
    bool useTurbo = false;
    float maxEngineRPM = 0;       // rev/min, > 0: working rev limit (the engine revs to 1.1 x it)
    float brakeTorque = 0;        // N·m, >= 0: working brake torque, split by brakeFR; the handbrake puts it all on each rear wheel
    float maxSpeed = 0;           // km/h, working top speed
    float gearShiftingDelay = 0;  // s, working gear-change time

    eng::GameObject* FrontLeftWheelTransform = nullptr;   // visible wheel models
    eng::GameObject* FrontRightWheelTransform = nullptr;
    eng::GameObject* RearLeftWheelTransform = nullptr;
    eng::GameObject* RearRightWheelTransform = nullptr;
    Zavor_WheelCollider* FrontLeftWheelCollider = nullptr;
    Zavor_WheelCollider* FrontRightWheelCollider = nullptr;
    Zavor_WheelCollider* RearLeftWheelCollider = nullptr;
    Zavor_WheelCollider* RearRightWheelCollider = nullptr;
    std::vector<Zavor_WheelCollider*> allWheelColliders;  // every wheel below the car, at creation
    std::vector<eng::GameObject*> ExtraRearWheelsTransform;  // entry i belongs to ExtraRearWheelsCollider[i]
    std::vector<Zavor_WheelCollider*> ExtraRearWheelsCollider;
    bool applyEngineTorqueToExtraRearWheelColliders = true;
    eng::GameObject* COM = nullptr;  // centre-of-mass marker
    bool canControl = true;
    float speed = 0;                 // km/h, >= 0 (either direction): body speed, refreshed every controllable physics step

    float gasInput = 0;      // 0..1 raw throttle
    float brakeInput = 0;    // 0..1 raw brake
    float steerInput = 0;    // -1 (full left) .. +1 (full right), may exceed 1 from summed touch inputs
    float clutchInput = 0;   // 0..1 clutch disengagement
    float handbrakeInput = 0;  // 0..1
    // Nitrous request, a torque factor >= 1: 1 none, 2.5 from the keyboard;
    // above 1.5 it also drains the tank (NOS).
    float boostInput = 1;
    bool cutGas = false;     // rev limiter has cut the throttle
    float idleInput = 0;     // idle throttle 0..1

    eng::GameObject* chassis = nullptr;  // body that leans (Zavor_Chassis)
    // Body lean per g, >= 0: the lean fraction (clamped to 1, Zavor_Chassis's
    // maxPitch / maxRoll) is the car-frame acceleration in g times these.
    float chassisVerticalLean = 0;    // pitch, from forward acceleration
    float chassisHorizontalLean = 0;  // roll, from sideways acceleration
    bool lowBeamHeadLightsOn = false;
    bool highBeamHeadLightsOn = false;
    IndicatorsOn indicatorsOn = IndicatorsOn::Off;
    float indicatorTimer = 0;    // s, blink clock
    // Degrees, the stored tuning value - 10 (the tuning screen shows the
    // negation): + leans both wheel tops in towards the car (see
    // Zavor_WheelCollider::WheelCamber).
    float frontCamber = 0;
    float rearCamber = 0;
    float frontOffset = 0;       // car-local metres per side, + widens the track
    float rearOffset = 0;

    // ===== engine and gearbox ===================================================
    WheelType _wheelTypeChoise = WheelType::RWD;
    // Percent 0..100, BIASED only: each rear wheel gets this share of
    // engineTorque and each front wheel the rest (no turbo on this layout).
    float biasedWheelTorque = 100;
    bool engineRunning = false;
    bool semiAutomaticGear = false;
    std::vector<eng::KeyedCurve> engineTorqueCurve;  // per gear: torque factor (< 0 holds back) over wheel speed km/h
    std::vector<float> gearSpeed;                    // km/h per gear: shift points and rpm scale
    // N·m, >= 0: full motor torque of each driven wheel in RWD (half in AWD,
    // before boost), also the traction control's largest cut; from the stages.
    float engineTorque = 0;
    float engineInertia = 1;         // > 0: raw engine speed changes at most 100 x this rev/min per physics step
    bool useRevLimiter = true;
    bool useExhaustFlame = true;
    float defMaxSpeed = 0;           // km/h, maxSpeed the torque curves were built for
    int currentGear = 0;             // 0 = first gear; also 0 in reverse
    int totalGears = 6;
    bool changingGear = false;
    int direction = 1;               // 1 forward, -1 reverse
    bool autoGenerateGearCurves = true;
    bool autoGenerateTargetSpeedsForChangingGear = true;
    float engineRPM = 0;             // rev/min, smoothed (shown and heard)
    float rawEngineRPM = 0;          // rev/min, unsmoothed
    float turboBoost = 0;            // 0 .. turboPSI
    float NoS = 100;                 // nitrous left, percent of a full tank, 0..100 (below 5 it gives no boost)
    bool useNOS = false;

    // ===== steering, braking and aids ============================================
    eng::GameObject* SteeringWheel = nullptr;  // cockpit steering-wheel model
    float steerAngle = 40;                 // degrees, current steering lock
    float highspeedsteerAngle = 15;        // degrees, lock at and above highspeedsteerAngleAtspeed
    float highspeedsteerAngleAtspeed = 100;  // km/h
    // Anti-roll bars, N per unit of travel difference: the difference is of
    // the two wheels' travel fractions (0..1), not metres, so the same bar is
    // stiffer per metre on a car with less travel (a lowered ride height).
    float antiRollFrontHorizontal = 5000;  // across the front axle (roll)
    float antiRollRearHorizontal = 5000;   // across the rear axle (roll)
    float antiRollVertical = 5000;         // front to rear on each side (pitch)
    eng::GameObject* velocityDirection = nullptr;  // steering-helper markers, made on its first step
    eng::GameObject* steeringDirection = nullptr;
    // Degrees/s, + yawing right: the yaw rate times the forward speed
    // clamped to -1..1 m/s, so it fades out below 1 m/s and flips in reverse.
    float velocityAngle = 0;
    bool ABS = true, TCS = true, ESP = true, steeringHelper = true, tractionHelper = true;
    float ABSThreshold = 0.35f;      // |forward slip| (ratio) at which ABS releases a braked wheel
    // Not read: traction control cuts above a forward slip of 0.25 of its
    // own. TCSStrength: torque cut per unit of forward slip, 0..1.
    float TCSThreshold = 0.25f, TCSStrength = 1;
    // ESPThreshold: radians of summed sideways slip of one axle;
    // ESPStrength: share of brakeTorque per radian of rear slip, 0..1.
    float ESPThreshold = 0.25f, ESPStrength = 0.5f;
    float steerHelperLinearVelStrength = 0.1f;   // 0..1: share of the car's turn the velocity follows (x 0.5)
    float steerHelperAngularVelStrength = 0.1f;  // 0..1: scales the yaw nudge towards the front wheels' heading
    float tractionHelperStrength = 0.1f;         // s/rad: front side grip taken off per rad/s of yaw rate
    bool ABSAct = false, TCSAct = false, ESPAct = false;
    bool overSteering = false, underSteering = false;
    float caliperRotationAngle = 0;        // degrees, steer angle last given to the front wheels
    bool applyCounterSteering = true;
    float frontSlip = 0, rearSlip = 0;     // radians, summed sideways slip of each axle, + sliding right

    // ===== drift scoring ==============================================================
    // Not an angle: a steering fraction, 0.75 per radian of rear-right
    // sideways slip while drifting (else 0), + with the tail sliding right,
    // so the fronts steer right, into the slide: counter-steer adds it to
    // steerInput. Scoring takes |driftAngle| x km/h.
    float driftAngle = 0;
    bool driftingNow = false;
    float DriftPoints = 0;       // points of the drift in progress, not yet banked
    std::string ComboText;       // "Ready For Combo!", "X" + multiplier, or ""
    int walltapQ = 1;            // 20 while wall-tapping, else 1
    float TotalPoints = 0;       // banked points since the car was created

    // ===== damage, effects and sound ==================================================
    eng::AudioSource* engineStartSound = nullptr;
    std::shared_ptr<eng::AudioClip> engineStartClip;
    eng::AudioSource* engineSoundOn = nullptr;
    std::shared_ptr<eng::AudioClip> engineClipOn;
    eng::AudioSource* engineSoundOff = nullptr;
    std::shared_ptr<eng::AudioClip> engineClipOff;
    eng::AudioSource* engineSoundIdle = nullptr;
    std::shared_ptr<eng::AudioClip> engineClipIdle;
    eng::AudioSource* gearShiftingSound = nullptr;
    eng::AudioSource* crashSound = nullptr;
    eng::AudioSource* reversingSound = nullptr;
    eng::AudioSource* windSound = nullptr;
    eng::AudioSource* brakeSound = nullptr;
    eng::AudioSource* NOSSound = nullptr;
    eng::AudioSource* turboSound = nullptr;
    eng::AudioSource* blowSound = nullptr;
    float minEngineSoundPitch = 0.75f, maxEngineSoundPitch = 1.75f;   // pitch over 0..10000 rev/min
    // 0..1, not read: the loops' volumes follow the throttle and revs alone.
    float minEngineSoundVolume = 0.05f, maxEngineSoundVolume = 0.85f;
    bool useDamage = true;
    std::vector<eng::MeshFilter*> deformableMeshFilters;  // body meshes that can dent
    std::vector<originalMeshVerts> originalMeshData;
    float randomizeVertices = 1;                  // crumple noise, 1/500 mesh units per unit, per contact
    float damageRadius = 0.5f;                    // mesh units (the mesh object's local frame), > 0
    float minimumVertDistanceForDamagedMesh = 0.002f;  // mesh units: a vertex this close to its original is repaired
    bool repaired = true;
    float maximumDamage = 0.5f;                   // mesh units a vertex may move from its original; <= 0: no limit
    float minimumCollisionForce = 3;              // m/s relative speed
    float maximumTapForce = 10;                   // m/s: harder hits bank the drift
    float damageMultiplier = 1;                   // dent depth: damageMultiplier / 50 mesh units per m/s of impact
    int maximumContactSparkle = 5;
    std::vector<eng::ParticleSystem*> contactSparkeList;
    eng::GameObject* allContactParticles = nullptr;  // "All Contact Particles" holder
    bool repairNow = false;
    eng::Vec3 localVector{};  // the last dent's push, car frame, mesh units (impact m/s x damageMultiplier / 50)
    eng::Quat rot{};          // turns localVector into each mesh's frame; never set, so the push is applied as is

    // ===== hooks =========================================================================
    void onCreated() override;
    void onEnabled() override;
    void onDisabled() override;
    void onFrame() override;
    void onPhysicsStep() override;
    void onCollisionBegun(const eng::Collision& collision) override;
    void onTriggerEntered(eng::Collider& other) override;
    void onTriggerLeft(eng::Collider& other) override;

    // ===== operations ======================================================================
    // set-up and inputs
    void TuningStageLoad();
    void KillOrStartEngine();
    eng::Routine StartEngine();
    void Inputs();
    void ResetCar();
    void helperQUpdate();
    float _gasInput() const;
    void _gasInput(float value) { gasInput = value; }
    float _brakeInput() const;
    void _brakeInput(float value) { brakeInput = value; }
    float _boostInput() const;
    void _boostInput(float value) { boostInput = value; }
    Zavor_Settings& ZavorSettings() const;
    bool automaticGear() const;
    bool runEngineAtAwake() const;
    bool autoReverse() const;
    eng::RigidBody* rigidBody() const { return rigid; }
    float resetTimeSeconds() const { return resetTime; }

    // engine and gearbox
    void Engine();
    void TorqueCurve();
    void Clutch();
    void GearBox();
    void Turbo();
    void RevLimiter();
    void NOS();
    // `torque` N·m, + forward: the layout's share before traction control,
    // clutch, boost, throttle, curve factor and direction.
    void ApplyMotorTorque(Zavor_WheelCollider& wheel, float torque);
    bool OverTorque() const;
    void GearUp();
    void GearDown();
    eng::Routine ChangingGear(int gear);
    void startChangingGear(int gear);  // starts the ChangingGear routine under its name
    // Traction control on one wheel's torque: with the wheel turning at
    // |rpm| >= 100, forward slip above 0.25 takes s x torque x strength off
    // (at most engineTorque) and sets `act`; any other slip adds the same
    // product clamped to -engineTorque..0 (braking slip also reduces it).
    static float tractionControlledTorque(float torque, float forwardSlip, float wheelRpm, float strength,
                                          float engineTorque, bool& act);

    // steering, braking and aids
    void SteeringLock();          // engine step 2: lock and steering-wheel model
    void ApplySteering(Zavor_WheelCollider& wheel);
    void Braking();
    void ApplyBrakeTorque(Zavor_WheelCollider& wheel, float brake);  // `brake` N·m, >= 0 (ABS may release it)
    void AntiRollBars();
    void SteerHelper();
    void TractionHelper();
    void ESPCheck(float frontSlipUnused, float rearSlipUnused);  // reads the slips itself

    // drift scoring
    void DriftVariables();
    void DriftFunc();
    void DriftCollision();

    // damage, effects and sound
    void SoundsInitialize();
    void Sounds();
    void ApplyEngineSound(float input);  // `input` not read: the throttle view is read afresh
    void DamageInit();
    void LoadOriginalMeshData();
    void Damage();
    // `cos` 0..1: |cosine| between the first contact's normal and the impact
    // across the body; `rot` turns localVector into the mesh's frame.
    void DeformMesh(eng::MeshFilter& mesh, const originalMeshVerts& originalMesh, const eng::Collision& collision,
                    float cos, eng::GameObject& meshTransform, eng::Quat rot);
    void CollisionParticles(eng::Vec3 contactPoint);  // world, m

    // clips of the vehicle settings, read through the controller (may be empty)
    const std::vector<std::shared_ptr<eng::AudioClip>>& gearShiftingClips() const;
    const std::vector<std::shared_ptr<eng::AudioClip>>& crashClips() const;
    std::shared_ptr<eng::AudioClip> reversingClip() const;
    std::shared_ptr<eng::AudioClip> windClip() const;
    std::shared_ptr<eng::AudioClip> brakeClip() const;
    std::shared_ptr<eng::AudioClip> NOSClip() const;
    std::shared_ptr<eng::AudioClip> turboClip() const;

    // Test access to private working state (read-only views).
    float fuel() const { return fuelInput; }
    bool isEngineStarting() const { return engineStarting; }
    bool canGoReverseNowValue() const { return canGoReverseNow; }
    bool firstBlowValue() const { return firstBlow; }
    float noSRegenerateTimeValue() const { return NoSRegenerateTime; }
    // Engine running (or off) at once, without the timed start sequence.
    void setEngineRunningForTests(bool on) { engineRunning = on; fuelInput = on ? 1.0f : 0.0f; }
    int comboCountValue() const { return comboCount; }
    float pointsToNextComboValue() const { return pointsToNextCombo; }
    int continueDriftTimeValue() const { return continueDriftTime; }
    int multValue() const { return MULT; }
    float helperQValue() const { return helperQ; }
    float orgSteerAngleValue() const { return orgSteerAngle; }
    bool walltappingNow() const { return walltapping; }
    float walltappingTimeValue() const { return walltappingTime; }
    // For arithmetic tests of the scoring rules.
    void setDriftState(int combo, float quota, float prevAngle, int counter) {
        comboCount = combo; pointsToNextCombo = quota; prevDriftAngle = prevAngle; driftCounter = counter;
    }
    void setMult(int mult) { MULT = mult; }

    // Hook-up to the race's touch controls and dashboard, run when the car is
    // enabled on a track (never in the garage). Those components install the
    // hooks; an unset hook does nothing, and they also find cars themselves.
    struct RaceControlHooks {
        std::function<void(Zavor_CarControllerV3&)> mobileButtons;  // only with the Mobile controller type
        std::function<void(Zavor_CarControllerV3&)> dashboard;
    };
    static RaceControlHooks& raceControlHooks();

private:
    // This step's ground contacts. A physics wheel's contact stays what the
    // last world step found for as long as the car body is not moved, and
    // nothing onPhysicsStep does moves it (forces, torques and wheel inputs
    // act at the next world step; the wheel models are objects of their
    // own). So within onPhysicsStep each wheel's contact is read once, on
    // first use, and kept to the step's end; outside it every call reads
    // afresh, as tests and other callers expect. All zero in the air.
    // The reference is to the kept contact for the rest of the step; a read
    // afresh (outside the step, or past the room below) lands in one spare
    // slot and holds only until the next groundHit call.
    const eng::WheelHit& groundHit(const eng::WheelPhysics& physics, bool* grounded = nullptr);
    // Throws, naming the fix, when the wheel has no physics wheel.
    const eng::WheelHit& groundHit(Zavor_WheelCollider& wheel, bool* grounded = nullptr);
    struct StepContact {
        bool grounded = false;
        eng::WheelHit hit;
    };
    // Four named wheels and room for extra rear axles; past that, read afresh.
    // Entry i of the keys is the physics wheel whose contact slot i holds.
    std::array<const eng::WheelPhysics*, 8> stepContactKeys_{};
    std::array<StepContact, 8> stepContacts_{};
    StepContact looseContact_{};
    std::size_t stepContactCount_ = 0;
    bool inPhysicsStep_ = false;

    // The sounds' only chance: which gear-shift and blow-off clip plays, and
    // the crash clip and wind pitch. Each car draws from its own generators,
    // seeded alike, so a car's sounds repeat run after run however many cars
    // came before it in the process; nothing physical depends on them.
    std::minstd_rand shiftSoundRandom_{20240611u};
    std::minstd_rand soundRandom_{20240611u};

    // _boostInput with the throttle view (_gasInput) already read.
    float boostFor(float gas) const;
    // ApplyEngineSound with the throttle view (_gasInput) already read.
    void engineSound(float gas);

    // set-up
    // TuningStageLoad's two halves, in its order: the performance stages
    // (and the brake pressure the brake torque needs), then the brake
    // balance, camber, track offset and ride height.
    void applyStages();
    void applyChassisTuning();
    float storedElement(const char* name) const;  // the car's stored element as a float; throws when absent
    void applyBehaviorPresets();
    void connectRaceControls();
    void driftYawAssist();
    void setSuspensionDistance(Zavor_WheelCollider* wheel, float metres);
    void ensureBlowSound();       // "NOS Blow" emitter, for the turbo and nitrous steps
    void updateReversePermission();
    // Motor torque of every driven wheel, with the throttle view (_gasInput) already read.
    void applyDriveTorque(float gas);
    // ApplyMotorTorque with the throttle view already read.
    void motorTorque(Zavor_WheelCollider& wheel, float torque, float gas);
    float torqueCurveFactor(float wheelSpeedKmh) const;  // current gear's curve; throws without one
    eng::RigidBody* rigid = nullptr;
    float resetTime = 0;          // s on the side or roof
    float fuelInput = 0;          // 1 while the engine runs
    bool engineStarting = false;
    eng::Ref<Zavor_Camera> carCamera;
    float helperQ = 1;            // 0..1 helper scale: speed / (1.5 x highspeedsteerAngleAtspeed), 1 above that
    float orgSteerAngle = 0;      // degrees, the template's lock captured at creation

    // engine and gearbox
    bool canGoReverseNow = false;
    bool firstBlow = true;
    float NoSConsumption = 25;    // percent of the tank per second of boost; refills at 2/3 of it
    float NoSRegenerateTime = 10;  // s since nitrous was last used

    // steering helper: SteerHelper's stages, in its order (in line: once a step)
    [[gnu::always_inline]] inline bool makeSteeringMarkers();  // true in the step that made one
    [[gnu::always_inline]] inline bool allWheelsGrounded();
    [[gnu::always_inline]] inline void turnSteeringMarkers(const eng::RigidBody& body, float forwardVelocity);
    [[gnu::always_inline]] inline void nudgeYawTowardsSteering(eng::RigidBody& body, float forwardVelocity);
    [[gnu::always_inline]] inline void turnVelocityWithCar(eng::RigidBody& body);
    float oldRotation = 0;        // degrees 0..360, heading (eulerY) at the last helper step
    float angle = 0;              // radians -pi/2..pi/2, slip angle between heading and travel, + travelling left of the nose
    float angularVelo = 0;        // rad/s, yaw rate, + turning right
    // The steering marker's last write: the wheel angle (degrees) it was
    // built from and the local rotation it left (steeringMarkKept_ false
    // until the first write).
    bool steeringMarkKept_ = false;
    float steeringMarkAngle_ = 0;
    eng::Quat steeringMarkRotation_;

    // drift scoring
    void bankDrift();             // pays and totals the drift in progress, restarts the combo from MULT
    void payOut(int32_t cash);    // stores `cash` and whatever refused payouts still owe
    bool paymentRefused_ = false; // the save refused the last payout
    int32_t unpaidCash_ = 0;      // cash of banked drifts the save refused, paid at the next write it takes
    int continueDriftTime = 0;    // physics steps of grace left
    int changeTimer = 60;         // grace length in physics steps
    float prevDriftAngle = 0;     // driftAngle sampled every third drifting step, for the swing test
    int comboCount = 1;
    float pointsToNextCombo = 50;  // points still to score before a swing raises the combo; <= 0: ready
    int driftCounter = 0;
    bool walltapping = false;
    float walltappingTime = 0;    // s
    int MULT = 1;
};
