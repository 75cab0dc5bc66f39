// Set-up, tuning application, the frame and physics-step order, driver
// inputs, engine start and stop, righting and the centre of mass of the car
// controller. The drive train lives in Zavor_CarControllerV3_Engine.cpp, the
// aids, drift scoring and damage/sound in their own files.
#include "vehicle/Zavor_CarControllerV3.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "data/PlayerValues.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/math/Mathf.h"
#include "engine/math/WrapInt.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/SpeedController.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_Camera.h"
#include "vehicle_support/Zavor_Chassis.h"
#include "vehicle_support/Zavor_CreateAudioSource.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

constexpr const char* kGarageScene = "Garage_scene";
// The computer driver is only ever looked for by name: the game ships no AI
// cars, and a car template that carries one reads no player input.
constexpr const char* kAIControllerType = "Zavor_AICarController";

bool hasComponentNamed(const eng::GameObject& object, const char* typeName) {
    for (const auto& c : object.components())
        if (!c->destroyed() && c->typeName() == typeName) return true;
    return false;
}

// A car whose template lacks the body stops its creation with this error
// before `rigid` is set, and the engine keeps calling the other hooks; each
// of them, and a garage re-tune, raises the same error instead of reaching
// through the missing body.
[[noreturn, gnu::cold, gnu::noinline]] void throwNoBody(const eng::Component& car) {
    throw std::logic_error("Zavor_CarControllerV3 on '" + car.gameObject().path() +
                           "' needs an eng::RigidBody on the same object: add one to the car template");
}

// "At least `floor`": larger values stay as the template set them.
void atLeast(float& value, float floor) {
    if (value < floor) value = floor;
}

}  // namespace

// ===== hooks ===================================================================

void Zavor_CarControllerV3::onCreated() {
    Zavor_Settings& settings = ZavorSettings();

    // A race launched through the game always stores "MULT"; a bare scene
    // without it pays nothing, which is what an absent multiplier means.
    MULT = eng::PrefStore::current().getInt("MULT", 0);
    comboCount = MULT;

    if (settings.overrideFixedTimeStep) eng::Time::setFixedDeltaTime(settings.fixedTimeStep);

    TotalPoints = 0;
    rigid = getComponent<eng::RigidBody>();
    if (!rigid) throwNoBody(*this);
    rigid->maxAngularVelocity = settings.maxAngularVelocity;
    rigid->drag = 0.05f;
    rigid->angularDrag = 0.25f;

    if (canControl) SoundsInitialize();

    allWheelColliders = gameObject().getComponentsInChildren<Zavor_WheelCollider>();
    if (FrontLeftWheelCollider) FrontLeftWheelCollider->wheelModel = FrontLeftWheelTransform;
    if (FrontRightWheelCollider) FrontRightWheelCollider->wheelModel = FrontRightWheelTransform;
    if (RearLeftWheelCollider) RearLeftWheelCollider->wheelModel = RearLeftWheelTransform;
    if (RearRightWheelCollider) RearRightWheelCollider->wheelModel = RearRightWheelTransform;
    for (std::size_t i = 0; i < ExtraRearWheelsCollider.size() && i < ExtraRearWheelsTransform.size(); ++i)
        if (ExtraRearWheelsCollider[i]) ExtraRearWheelsCollider[i]->wheelModel = ExtraRearWheelsTransform[i];

    // Captured before the tuning moves the wheels, so every later Offset()
    // starts from the template's track.
    for (Zavor_WheelCollider* w :
         {FrontLeftWheelCollider, FrontRightWheelCollider, RearLeftWheelCollider, RearRightWheelCollider})
        if (w) w->startWheelPosition();

    TuningStageLoad();

    orgSteerAngle = steerAngle;

    allContactParticles = &gameObject().engine().createObject("All Contact Particles", &transform());

    AIController = hasComponentNamed(gameObject(), kAIControllerType);

    if (autoGenerateGearCurves) TorqueCurve();
    if (useDamage) DamageInit();

    if (runEngineAtAwake() || AIController) KillOrStartEngine();

    if (chassis && !chassis->getComponent<Zavor_Chassis>()) chassis->addComponent<Zavor_Chassis>();

    applyBehaviorPresets();

    carCamera.reset(gameObject().engine().findObjectOfType<Zavor_Camera>());
}

void Zavor_CarControllerV3::applyBehaviorPresets() {
    using Behavior = Zavor_Settings::BehaviorType;
    switch (ZavorSettings().behaviorType) {
        case Behavior::Simulator:
            atLeast(antiRollFrontHorizontal, 2500);
            atLeast(antiRollRearHorizontal, 2500);
            break;
        case Behavior::Racing:
            steeringHelper = true;
            tractionHelper = true;
            steerHelperLinearVelStrength = eng::clamp(steerHelperLinearVelStrength, 0.25f, 1.0f);
            steerHelperAngularVelStrength = eng::clamp(steerHelperAngularVelStrength, 0.25f, 1.0f);
            tractionHelperStrength = eng::clamp(tractionHelperStrength, 0.25f, 1.0f);
            atLeast(antiRollFrontHorizontal, 10000);
            atLeast(antiRollRearHorizontal, 10000);
            break;
        case Behavior::SemiArcade:
            tractionHelper = true;
            ABS = TCS = ESP = false;
            steeringHelper = true;
            steerHelperLinearVelStrength = eng::clamp(steerHelperLinearVelStrength, 0.5f, 1.0f);
            steerHelperAngularVelStrength = 1;
            tractionHelperStrength = eng::clamp(tractionHelperStrength, 0.25f, 1.0f);
            atLeast(antiRollFrontHorizontal, 10000);
            atLeast(antiRollRearHorizontal, 10000);
            gearShiftingDelay = eng::clamp(gearShiftingDelay, 0.0f, 0.1f);
            break;
        case Behavior::Drift:
            ABS = TCS = ESP = false;
            applyCounterSteering = true;
            break;
        case Behavior::Fun:
            tractionHelper = true;
            ABS = TCS = ESP = false;
            steeringHelper = true;
            steerHelperLinearVelStrength = eng::clamp(steerHelperLinearVelStrength, 0.5f, 1.0f);
            steerHelperAngularVelStrength = 1;
            highspeedsteerAngle = eng::clamp(highspeedsteerAngle, 30.0f, 50.0f);
            highspeedsteerAngleAtspeed = eng::clamp(highspeedsteerAngleAtspeed, 100.0f, maxSpeed);
            atLeast(antiRollFrontHorizontal, 50000);
            atLeast(antiRollRearHorizontal, 50000);
            gearShiftingDelay = eng::clamp(gearShiftingDelay, 0.0f, 0.1f);
            break;
        case Behavior::Custom:
            break;
    }
}

void Zavor_CarControllerV3::onEnabled() {
    // Rebuilds only when the garage changed the top speed since the last build.
    if (autoGenerateGearCurves) TorqueCurve();
    if (!AIController && gameObject().engine().activeSceneName() != kGarageScene) connectRaceControls();
    // A change cut short while the car was inactive must not block the box.
    changingGear = false;
    // Nor may a start cut short block the key: the routine that clears the
    // flag stopped with the object. (With only the controller switched off
    // it runs on, and the flag stays until it ends.)
    if (engineStarting && runningRoutineCount("StartEngine") == 0) engineStarting = false;
}

void Zavor_CarControllerV3::connectRaceControls() {
    // The showroom car stays unconnected (the caller checks the scene): the
    // touch controls and the dashboard would otherwise drive and show it.
    if (ZavorSettings().controllerType == Zavor_Settings::ControllerType::Mobile && raceControlHooks().mobileButtons)
        raceControlHooks().mobileButtons(*this);
    if (raceControlHooks().dashboard) raceControlHooks().dashboard(*this);
}

Zavor_CarControllerV3::RaceControlHooks& Zavor_CarControllerV3::raceControlHooks() {
    static RaceControlHooks hooks;
    return hooks;
}

void Zavor_CarControllerV3::onDisabled() {
    if (!canControl) return;
    // The chase camera may have been parented under the car; it must outlive
    // a disabled or destroyed car where it is in the scene.
    if (Zavor_Camera* camera = gameObject().getComponentInChildren<Zavor_Camera>(true))
        if (&camera->gameObject() != &gameObject()) camera->transform().setParent(nullptr, true);
}

void Zavor_CarControllerV3::onFrame() {
    if (!rigid) throwNoBody(*this);
    SpeedController::currentCarSpeed = speed;
    if (canControl) {
        if (!AIController) Inputs();
        GearBox();
        Clutch();
        Turbo();
        Sounds();
        ResetCar();
        helperQUpdate();
        indicatorTimer += eng::Time::deltaTime();
        if (useDamage) Damage();
    } else if (!AIController) {
        gasInput = 0;
        brakeInput = 0;
        handbrakeInput = 1;
        boostInput = 1;
    }
}

void Zavor_CarControllerV3::onPhysicsStep() {
    if (!rigid) throwNoBody(*this);
    // The ground contacts read below are kept until the step ends, however it
    // ends (a missing wheel throws out of it).
    struct StepScope {
        Zavor_CarControllerV3& car;
        explicit StepScope(Zavor_CarControllerV3& c) : car(c) {
            car.stepContactCount_ = 0;
            car.inPhysicsStep_ = true;
        }
        ~StepScope() {
            car.inPhysicsStep_ = false;
            car.stepContactCount_ = 0;
        }
    } scope(*this);

    // Scoring runs first and regardless of control, so a drift in progress
    // when control is taken away still ends and banks.
    DriftFunc();
    if (canControl) {
        Engine();
        Braking();
        DriftVariables();
        RevLimiter();
        NOS();
    }
    AntiRollBars();
    if (FrontLeftWheelCollider) ApplySteering(*FrontLeftWheelCollider);
    if (FrontRightWheelCollider) ApplySteering(*FrontRightWheelCollider);
    if (steeringHelper) SteerHelper();
    if (tractionHelper) TractionHelper();
    if (ESP) ESPCheck(frontSlip, rearSlip);
    driftYawAssist();
    // In the car's frame from the local values: the marker does not move in
    // it, so the centre stays put instead of being shifted by rounding every
    // step (each shift nudges the body's velocity by w x shift).
    if (COM) rigid->setCenterOfMass(COM->transform().positionIn(transform()));
}

void Zavor_CarControllerV3::driftYawAssist() {
    if (ZavorSettings().behaviorType != Zavor_Settings::BehaviorType::Drift) return;
    if (!RearLeftWheelCollider) return;
    eng::WheelPhysics* rearLeft = RearLeftWheelCollider->wheelCollider();
    if (!rearLeft || !rearLeft->isGrounded()) return;
    // Throttle with lock yaws the car into the slide the same for every mass,
    // which is what lets heavy and light cars be thrown sideways alike.
    rigid->addRelativeTorque(eng::Vec3::up() * (steerInput * _gasInput()), eng::ForceMode::Acceleration);
}

// ===== stage and tuning application ============================================

void Zavor_CarControllerV3::TuningStageLoad() {
    // Each element is read right before its use: an absent element raises
    // there, and everything after it keeps its previous value, so the two
    // halves run in this order and the stages (with the brake pressure they
    // need) come first.
    if (!rigid) throwNoBody(*this);  // not created yet, or created without its body
    applyStages();
    applyChassisTuning();
}

float Zavor_CarControllerV3::storedElement(const char* name) const {
    return static_cast<float>(PlayerValues::elementInDataSet(carName, name));
}

void Zavor_CarControllerV3::applyStages() {
    // The products are written in the order the tuning figures were derived,
    // in 32-bit float, so that e.g. stage 3 weight gives exactly 0.8 x 0.91 of
    // the mass.
    const float W = storedElement("WEIGHT");
    rigid->mass = massOfCar * 0.8f * (W * -0.09f / 3.0f + 1.0f);

    useTurbo = storedElement("TURBO") != 0.0f;
    {
        const int32_t T = PlayerValues::elementInDataSet(carName, "TURBO");
        const int32_t P = PlayerValues::elementInDataSet(carName, "TURBOPSI");
        // Integer product first: stage x percent. A damaged save can hold any
        // 32-bit values here, so the product wraps in two's complement like
        // the game's other stored integer arithmetic instead of overflowing.
        const int32_t product = eng::wrapMul(T, P);
        turboPSI = static_cast<float>(product) / 14.0f;
    }

    const float E = storedElement("ENGINE");
    engineTorque = menu_maxTorque * 10.0f * (E * 0.34f / 3.0f + 1.0f);

    {
        const float B = storedElement("BRAKES");
        const float R = storedElement("BRAKEPRESSURE");
        brakeTorque = R * (menu_brakeTorque * (B * 0.7f / 3.0f + 1.0f)) / 100.0f;
    }
    {
        const float G = storedElement("TRANSMISSION");
        const float E2 = storedElement("ENGINE");
        maxSpeed = menu_maxSpeed * (G * 0.1f / 3.0f + 1.0f + E2 * 0.3f / 3.0f);
    }
    {
        const float E3 = storedElement("ENGINE");
        maxEngineRPM = menu_maxEngineRPM * (E3 * 0.12f / 3.0f + 1.0f);
    }
    {
        const float G = storedElement("TRANSMISSION");
        gearShiftingDelay = menu_gearShiftingDelay * (G * -0.6f / 3.0f + 1.0f);
    }
}

void Zavor_CarControllerV3::applyChassisTuning() {
    brakeFR = storedElement("BRAKEBIAS") / 100.0f;

    // Camber and track offset are stored around a neutral 10, ride height
    // around 17 (0.17 m of suspension travel).
    frontCamber = storedElement("FRONTCAMBER") - 10.0f;
    rearCamber = storedElement("REARCAMBER") - 10.0f;
    frontOffset = (storedElement("FRONTOFFSET") - 10.0f) / 100.0f;
    rearOffset = (storedElement("REAROFFSET") - 10.0f) / 100.0f;

    {
        const float front = storedElement("FRONTSUSPENSION") / 100.0f;
        setSuspensionDistance(FrontRightWheelCollider, front);
        setSuspensionDistance(FrontLeftWheelCollider, front);
    }
    {
        const float rear = storedElement("REARSUSPENSION") / 100.0f;
        setSuspensionDistance(RearRightWheelCollider, rear);
        setSuspensionDistance(RearLeftWheelCollider, rear);
    }

    // Offset() places each wheel from its captured start, so loading again
    // after every garage change never walks the wheels outwards.
    if (FrontLeftWheelCollider) FrontLeftWheelCollider->Offset(-frontOffset);
    if (FrontRightWheelCollider) FrontRightWheelCollider->Offset(frontOffset);
    if (RearLeftWheelCollider) RearLeftWheelCollider->Offset(-rearOffset);
    if (RearRightWheelCollider) RearRightWheelCollider->Offset(rearOffset);
}

void Zavor_CarControllerV3::setSuspensionDistance(Zavor_WheelCollider* wheel, float metres) {
    if (!wheel) return;
    if (eng::WheelPhysics* physics = wheel->wheelCollider()) physics->suspensionDistance = metres;
}

// ===== input views ==============================================================

float Zavor_CarControllerV3::_gasInput() const {
    if (fuelInput <= 0.25f) return 0;
    if (changingGear || cutGas) return 0;
    if (!automaticGear() || semiAutomaticGear) return eng::clamp01(gasInput);
    // The automatic box reverses on the brake pedal, so in reverse the brake
    // is the throttle.
    return direction == 1 ? eng::clamp01(gasInput) : eng::clamp01(brakeInput);
}

float Zavor_CarControllerV3::_brakeInput() const {
    if (automaticGear() && !semiAutomaticGear) {
        if (cutGas) return 0;
        return direction == 1 ? eng::clamp01(brakeInput) : eng::clamp01(gasInput);
    }
    return eng::clamp01(brakeInput);
}

float Zavor_CarControllerV3::_boostInput() const { return boostFor(_gasInput()); }

float Zavor_CarControllerV3::boostFor(float gas) const {
    if (useNOS && NoS > 5 && gas >= 0.5f) return boostInput;
    return 1;
}

// ===== settings views ============================================================

Zavor_Settings& Zavor_CarControllerV3::ZavorSettings() const { return Zavor_Settings::Instance(); }
bool Zavor_CarControllerV3::automaticGear() const { return ZavorSettings().useAutomaticGear; }
bool Zavor_CarControllerV3::runEngineAtAwake() const { return ZavorSettings().runEngineAtAwake; }
bool Zavor_CarControllerV3::autoReverse() const { return ZavorSettings().autoReverse; }

const std::vector<std::shared_ptr<eng::AudioClip>>& Zavor_CarControllerV3::gearShiftingClips() const {
    return ZavorSettings().gearShiftingClips;
}
const std::vector<std::shared_ptr<eng::AudioClip>>& Zavor_CarControllerV3::crashClips() const {
    return ZavorSettings().crashClips;
}
std::shared_ptr<eng::AudioClip> Zavor_CarControllerV3::reversingClip() const { return ZavorSettings().reversingClip; }
std::shared_ptr<eng::AudioClip> Zavor_CarControllerV3::windClip() const { return ZavorSettings().windClip; }
std::shared_ptr<eng::AudioClip> Zavor_CarControllerV3::brakeClip() const { return ZavorSettings().brakeClip; }
std::shared_ptr<eng::AudioClip> Zavor_CarControllerV3::NOSClip() const { return ZavorSettings().NOSClip; }
std::shared_ptr<eng::AudioClip> Zavor_CarControllerV3::turboClip() const { return ZavorSettings().turboClip; }

// ===== keyboard ===================================================================

void Zavor_CarControllerV3::Inputs() {
    const Zavor_Settings& s = ZavorSettings();
    // Touch builds write the raw inputs from the on-screen controls instead.
    if (s.controllerType != Zavor_Settings::ControllerType::Keyboard) return;

    // Read as eng::Input reads them, from the running engine's input service,
    // which is looked up once here instead of once per name.
    const eng::InputSystem* in = eng::Engine::hasCurrent() ? &eng::InputSystem::of(eng::Engine::current()) : nullptr;
    auto axis = [in](const std::string& name) { return in ? in->axis(name) : 0.0f; };
    auto key = [in](const std::string& name) { return in && in->key(name); };
    auto keyDown = [in](const std::string& name) { return in && in->keyDown(name); };
    auto keyUp = [in](const std::string& name) { return in && in->keyUp(name); };

    // One axis for both pedals: up the throttle, down the brake.
    const float vertical = axis(s.verticalInput);
    gasInput = vertical;
    brakeInput = eng::clamp01(-vertical);
    handbrakeInput = key(s.handbrakeKB) ? 1.0f : 0.0f;
    steerInput = axis(s.horizontalInput);
    boostInput = key(s.boostKB) ? 2.5f : 1.0f;

    if (keyDown(s.lowBeamHeadlightsKB)) lowBeamHeadLightsOn = !lowBeamHeadLightsOn;
    if (keyDown(s.highBeamHeadlightsKB)) highBeamHeadLightsOn = true;
    if (keyUp(s.highBeamHeadlightsKB)) highBeamHeadLightsOn = false;

    if (keyDown(s.startEngineKB)) KillOrStartEngine();

    auto toggle = [this](IndicatorsOn which) { indicatorsOn = indicatorsOn == which ? IndicatorsOn::Off : which; };
    if (keyDown(s.rightIndicatorKB)) toggle(IndicatorsOn::Right);
    if (keyDown(s.leftIndicatorKB)) toggle(IndicatorsOn::Left);
    if (keyDown(s.hazardIndicatorKB)) toggle(IndicatorsOn::All);

    if (!s.useAutomaticGear) {
        if (keyDown(s.shiftGearUp) && currentGear < totalGears - 1 && !changingGear)
            startChangingGear(direction == -1 ? 0 : currentGear + 1);
        // Unlike the up key this one does not wait for a change in progress.
        // The gear moves only when a change ends, so a second tap during a
        // change asks for the same gear again: a quick double tap still drops
        // one gear, and the gear is set twice, once as each change ends.
        if (keyDown(s.shiftGearDown) && currentGear >= 0) startChangingGear(currentGear - 1);
    }
}

// ===== engine start and stop ========================================================

void Zavor_CarControllerV3::KillOrStartEngine() {
    if (engineRunning && !engineStarting) {
        engineRunning = false;
        fuelInput = 0;
    } else if (canControl && !engineStarting) {
        startRoutine("StartEngine", StartEngine());
    }
}

eng::Routine Zavor_CarControllerV3::StartEngine() {
    engineRunning = false;
    engineStarting = true;
    engineStartSound = Zavor_CreateAudioSource::NewAudioSource(gameObject(), "Engine Start AudioSource", 5, 10, 1,
                                                               engineStartClip, false, true, true);
    // The starter cranks for a second before fuel flows; the throttle does
    // nothing until then (_gasInput reads 0 while fuelInput <= 0.25).
    co_await eng::waitSeconds(1);
    engineRunning = true;
    fuelInput = 1;
    co_await eng::waitSeconds(1);
    engineStarting = false;
}

// ===== righting and helpers ============================================================

void Zavor_CarControllerV3::ResetCar() {
    if (speed >= 5 || rigid->isKinematic) return;
    const float roll = transform().rotation().eulerZ();  // eulerAngles().z, 0..360
    if (!(roll > 60 && roll < 300)) return;
    // Not cleared when the car rolls back: short spells on the side add up.
    resetTime += eng::Time::deltaTime();
    if (resetTime > 3) {
        transform().setRotation(eng::Quat::identity());
        transform().setPosition(transform().position() + eng::Vec3{0, 3, 0});
        resetTime = 0;
    }
}

void Zavor_CarControllerV3::helperQUpdate() {
    // Helpers fade in with speed up to 1.5 x the high-speed steering speed.
    helperQ = speed < 1.5f * highspeedsteerAngleAtspeed ? speed / highspeedsteerAngleAtspeed / 1.5f : 1.0f;
}
