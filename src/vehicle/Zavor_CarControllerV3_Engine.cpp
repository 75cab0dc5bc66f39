// Drive train of the car controller: car and engine speed, reverse
// permission, torque curves per gear, clutch, gearbox (automatic,
// semi-automatic, manual, automatic reverse), the timed gear change, rev
// limiter, turbo with blow-off, nitrous, and motor torque per wheel with
// traction control.
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_CreateAudioSource.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

// Only the choice of shift and blow-off sound depends on `generator` (the
// car's own, see shiftSoundRandom_).
std::shared_ptr<eng::AudioClip> randomClip(const std::vector<std::shared_ptr<eng::AudioClip>>& clips,
                                           std::minstd_rand& generator) {
    if (clips.empty()) return nullptr;
    return clips[static_cast<std::size_t>(generator() % clips.size())];
}

float averageRearWheelSpeed(const Zavor_CarControllerV3& car) {
    const float rl = car.RearLeftWheelCollider ? car.RearLeftWheelCollider->wheelRPMToSpeed : 0.0f;
    const float rr = car.RearRightWheelCollider ? car.RearRightWheelCollider->wheelRPMToSpeed : 0.0f;
    return (rl + rr) / 2.0f;
}

// Out of line: the message is built only when it is raised.
[[noreturn, gnu::noinline]] void throwNoGearSpeed(const Zavor_CarControllerV3& car, int gear) {
    throw std::logic_error("no gear speed for gear " + std::to_string(gear) + " on '" + car.gameObject().path() +
                           "' (" + std::to_string(car.gearSpeed.size()) +
                           " set): the car's creation stopped before its gears were made; the first error logged "
                           "for this car names the cause (usually a stored value that does not read: fix or delete "
                           "that save entry)");
}

// The target speed of `gear` (km/h). A car whose creation stopped early has
// none: the standard library's range error would not say why.
float gearSpeedOf(const Zavor_CarControllerV3& car, int gear) {
    if (gear < 0 || static_cast<std::size_t>(gear) >= car.gearSpeed.size()) [[unlikely]]
        throwNoGearSpeed(car, gear);
    return car.gearSpeed[static_cast<std::size_t>(gear)];
}

}  // namespace

// ===== engine step ===============================================================

void Zavor_CarControllerV3::Engine() {
    // m/s; nothing before the rest test changes the body's velocity.
    const float bodySpeed = rigid->velocity().magnitude();
    speed = bodySpeed * 3.6f;

    SteeringLock();

    sleepingRigid = bodySpeed < 0.01f && std::fabs(steerInput) < 0.01f &&
                    std::fabs(_gasInput()) < 0.01f && rigid->angularVelocity().magnitude() < 0.01f;

    // Engine speed: what the driven wheels allow through the clutch, plus
    // free revving on the open part of the clutch, plus the idle throttle.
    const float dt = eng::Time::deltaTime();
    const float wheelSpeed = averageRearWheelSpeed(*this) * static_cast<float>(direction);
    const float wheelPart = eng::clamp01((1.0f - clutchInput) * (wheelSpeed / gearSpeedOf(*this, currentGear)));
    // The throttle view holds for the rest of the engine step: nothing below
    // changes the fuel, gear change, limiter cut, gearbox mode, pedals or
    // direction it reads, so the driven wheels take it from here.
    const float gas = _gasInput();
    const float target = maxEngineRPM * 1.1f * eng::clamp01(wheelPart + gas * clutchInput + idleInput);
    rawEngineRPM = eng::moveTowards(rawEngineRPM, target, engineInertia * 100.0f);
    rawEngineRPM = eng::clamp(rawEngineRPM, 0.0f, maxEngineRPM * 1.1f);
    rawEngineRPM *= fuelInput;
    // Low revs follow slowly (5/s), high revs ten times faster.
    const float follow = (dt * 5.0f) + ((dt * 50.0f) - (dt * 5.0f)) * eng::clamp01(rawEngineRPM / maxEngineRPM);
    engineRPM = eng::lerp(engineRPM, rawEngineRPM, follow);

    updateReversePermission();
    applyDriveTorque(gas);
}

void Zavor_CarControllerV3::updateReversePermission() {
    if (autoReverse()) {
        canGoReverseNow = true;
        return;
    }
    // Reverse only after a stop with the brake released, so holding the
    // brake to stop from speed does not throw the box into reverse.
    const float forwardVelocity = transform().inverseTransformDirection(rigid->velocity()).z;
    if (_brakeInput() < 0.1f && speed < 5) {
        canGoReverseNow = true;
    } else if (_brakeInput() > 0 && forwardVelocity > 1) {
        canGoReverseNow = false;
    }
}

void Zavor_CarControllerV3::applyDriveTorque(float gas) {
    auto apply = [this, gas](Zavor_WheelCollider* wheel, float torque) {
        if (wheel) motorTorque(*wheel, torque, gas);
    };
    // Boost scales the rear and all-wheel layouts by 1 + boost/14; the
    // front-wheel layout gets torque from the boost alone.
    switch (_wheelTypeChoise) {
        case WheelType::FWD: {
            const float t = engineTorque * turboBoost / 10.0f;
            apply(FrontLeftWheelCollider, t);
            apply(FrontRightWheelCollider, t);
            break;
        }
        case WheelType::RWD: {
            const float t = engineTorque * (turboBoost / 14.0f + 1.0f);
            apply(RearLeftWheelCollider, t);
            apply(RearRightWheelCollider, t);
            break;
        }
        case WheelType::AWD: {
            const float t = engineTorque * 0.5f * (turboBoost / 14.0f + 1.0f);
            apply(FrontLeftWheelCollider, t);
            apply(FrontRightWheelCollider, t);
            apply(RearLeftWheelCollider, t);
            apply(RearRightWheelCollider, t);
            break;
        }
        case WheelType::BIASED: {
            const float front = engineTorque * (100.0f - biasedWheelTorque) / 100.0f;
            const float rear = engineTorque * biasedWheelTorque / 100.0f;
            apply(FrontLeftWheelCollider, front);
            apply(FrontRightWheelCollider, front);
            apply(RearLeftWheelCollider, rear);
            apply(RearRightWheelCollider, rear);
            break;
        }
    }
    if (!ExtraRearWheelsCollider.empty() && applyEngineTorqueToExtraRearWheelColliders) {
        const float each = engineTorque / static_cast<float>(ExtraRearWheelsCollider.size());
        for (Zavor_WheelCollider* wheel : ExtraRearWheelsCollider) apply(wheel, each);
    }
}

// ===== motor torque on one wheel ===================================================

float Zavor_CarControllerV3::tractionControlledTorque(float torque, float forwardSlip, float wheelRpm,
                                                      float strength, float engineTorque, bool& act) {
    // A wheel barely turning has no meaningful slip reading.
    if (std::fabs(wheelRpm) < 100) {
        act = false;
        return torque;
    }
    if (forwardSlip > 0.25f) {
        act = true;
        return torque - eng::clamp(forwardSlip * torque * strength, 0.0f, engineTorque);
    }
    act = false;
    return torque + eng::clamp(forwardSlip * torque * strength, -engineTorque, 0.0f);
}

void Zavor_CarControllerV3::ApplyMotorTorque(Zavor_WheelCollider& wheel, float torque) {
    motorTorque(wheel, torque, _gasInput());
}

void Zavor_CarControllerV3::motorTorque(Zavor_WheelCollider& wheel, float torque, float gas) {
    eng::WheelPhysics* physics = wheel.wheelCollider();
    if (!physics)
        throw std::logic_error("wheel '" + wheel.gameObject().path() +
                               "' has no eng::WheelPhysics: add one next to its Zavor_WheelCollider");
    if (TCS) {
        const eng::WheelHit& hit = groundHit(*physics);  // all zero in the air: no slip
        torque = tractionControlledTorque(torque, hit.forwardSlip, wheel.rpm, TCSStrength, engineTorque, TCSAct);
    }
    if (OverTorque()) torque = 0;

    const float wheelSpeed = wheel.wheelRPMToSpeed * static_cast<float>(direction);
    physics->motorTorque = torque * (1.0f - clutchInput) * boostFor(gas) * gas * torqueCurveFactor(wheelSpeed) *
                           static_cast<float>(direction);
    // Nothing here moves the throttle view: the sound takes it as it is.
    engineSound(gas);
}

float Zavor_CarControllerV3::torqueCurveFactor(float wheelSpeedKmh) const {
    if (currentGear < 0 || currentGear >= static_cast<int>(engineTorqueCurve.size()))
        throw std::logic_error("no torque curve for gear " + std::to_string(currentGear) + " on '" +
                               gameObject().path() +
                               "': turn autoGenerateGearCurves on or give the template one curve per gear");
    return engineTorqueCurve[static_cast<std::size_t>(currentGear)].evaluate(wheelSpeedKmh);
}

bool Zavor_CarControllerV3::OverTorque() const { return speed > maxSpeed || !engineRunning; }

// ===== torque curves =================================================================

void Zavor_CarControllerV3::TorqueCurve() {
    if (defMaxSpeed == maxSpeed) return;  // already built for this top speed
    const int N = totalGears;
    const float V = maxSpeed;
    if (N < 1) {
        eng::log::error("You are trying to set your vehicle gear to 0 or below! Why you trying to do this???");
        totalGears = 1;
        return;
    }
    engineTorqueCurve.assign(static_cast<std::size_t>(N), eng::KeyedCurve{eng::Keyframe{0, 1, 0, 0}});
    currentGear = 0;
    if (autoGenerateTargetSpeedsForChangingGear) gearSpeed.assign(static_cast<std::size_t>(N), 0.0f);
    if (static_cast<int>(gearSpeed.size()) < N)
        throw std::logic_error("gearSpeed on '" + gameObject().path() + "' has " + std::to_string(gearSpeed.size()) +
                               " entries for " + std::to_string(N) +
                               " gears: give one per gear or turn autoGenerateTargetSpeedsForChangingGear on");

    const float n = static_cast<float>(N);
    for (int i = 0; i < N; ++i) {
        const float fi = static_cast<float>(i);
        float& target = gearSpeed[static_cast<std::size_t>(i)];
        eng::KeyedCurve& curve = engineTorqueCurve[static_cast<std::size_t>(i)];
        if (autoGenerateTargetSpeedsForChangingGear) target = V * (fi + 1.0f) / n;
        if (i == 0) {
            // First gear pulls fully to a third of its speed, then fades out.
            curve.moveKey(0, eng::Keyframe{0, 1, 0, 0});
            curve.addKey(target / 3.0f, 1);
            curve.addKey(target, 0);
        } else {
            // Higher gears: little torque from standstill, full torque at the
            // previous gear's top, and past their own target speed the factor
            // turns negative and holds the car back.
            curve.moveKey(0, eng::Keyframe{0, 0.25f * (1.0f - (fi + 1.0f) / n), 0, 0});
            curve.addKey(V * fi / n, 1.0f - 0.75f * fi / n);
            curve.addKey(target, 0.1f);
            curve.addKey(2.0f * target, -3);
        }
        defMaxSpeed = V;
    }
}

// ===== clutch ===========================================================================

void Zavor_CarControllerV3::Clutch() {
    const float dt = eng::Time::deltaTime();
    idleInput = engineRunning ? 1.0f - eng::clamp01(engineRPM / minEngineRPM) : 0.0f;
    if (!cutGas) {
        if (speed > 10) {
            clutchInput = eng::lerp(clutchInput, changingGear ? 1.0f : 0.0f, dt * 10.0f);
        } else {
            // Pulling away slips the clutch: the more throttle, the more it bites.
            const float a = 0.2f * (1.0f - eng::clamp01(averageRearWheelSpeed(*this) / 10.0f));
            const float target = 1.0f + (a - 1.0f) * eng::clamp01(std::fabs(_gasInput()));
            clutchInput = eng::lerp(clutchInput, target, dt * 50.0f);
        }
    }
    if (cutGas || handbrakeInput >= 0.1f) clutchInput = 1;  // the handbrake disengages the drive
    clutchInput = eng::clamp01(clutchInput);
}

// ===== gearbox ============================================================================

void Zavor_CarControllerV3::GearBox() {
    const bool automatic = automaticGear();
    const bool automaticNotSemi = automatic && !semiAutomaticGear;
    const float forwardVelocity = transform().inverseTransformDirection(rigid->velocity()).z;

    if (!AIController) {
        if (brakeInput > 0.9f && forwardVelocity < 1 && canGoReverseNow && automaticNotSemi && !changingGear &&
            direction != -1) {
            startChangingGear(-1);
        } else if (brakeInput < 0.1f && forwardVelocity > -1 && direction == -1 && !changingGear &&
                   automaticNotSemi) {
            startChangingGear(0);
        }
    }

    if (automatic) {
        const bool frontLeftRolling = FrontLeftWheelCollider && FrontLeftWheelCollider->rpm > 0;
        if (currentGear < totalGears - 1 && !changingGear &&
            speed >= 0.85f * gearSpeedOf(*this, currentGear) && frontLeftRolling &&
            !(semiAutomaticGear && direction == -1))
            startChangingGear(currentGear + 1);
        if (currentGear >= 1 && !changingGear &&
            speed < 0.75f * gearSpeedOf(*this, currentGear - 1) && direction != -1)
            startChangingGear(currentGear - 1);
    }

    if (reversingSound) {
        if (direction == -1) {
            if (!reversingSound->isPlaying()) reversingSound->play();
            const float level = eng::clamp01(speed / 60.0f);
            reversingSound->setVolume(level);
            reversingSound->setPitch(level);
        } else {
            reversingSound->stop();
            reversingSound->setVolume(0);
            reversingSound->setPitch(0);
        }
    }
}

void Zavor_CarControllerV3::GearUp() {
    if (currentGear >= totalGears - 1 || changingGear) return;
    if (direction == -1) {
        // Out of reverse into the same index, which is first gear.
        direction = 1;
        startChangingGear(currentGear);
    } else {
        startChangingGear(currentGear + 1);
    }
}

void Zavor_CarControllerV3::GearDown() {
    if (currentGear < 0 || changingGear) return;
    startChangingGear(currentGear - 1);  // from first gear: reverse
}

void Zavor_CarControllerV3::startChangingGear(int gear) { startRoutine("ChangingGear", ChangingGear(gear)); }

eng::Routine Zavor_CarControllerV3::ChangingGear(int gear) {
    changingGear = true;
    firstBlow = true;
    const auto& clips = gearShiftingClips();
    if (!clips.empty())
        gearShiftingSound = Zavor_CreateAudioSource::NewAudioSource(
            gameObject(), "Gear Shifting AudioSource", 1, 2, ZavorSettings().maxGearShiftingSoundVolume,
            randomClip(clips, shiftSoundRandom_), false, true, true);
    // The car coasts meanwhile: _gasInput reads 0 and above 10 km/h the
    // clutch opens.
    co_await eng::waitSeconds(gearShiftingDelay);
    if (gear == -1) {
        currentGear = 0;
        direction = -1;
    } else {
        currentGear = gear;
        direction = 1;
    }
    changingGear = false;
}

// ===== rev limiter ===========================================================================

void Zavor_CarControllerV3::RevLimiter() {
    // Cut at 105 % of the limit, restore below 100 %: the band keeps the
    // limiter from chattering every step.
    if (useRevLimiter && engineRPM >= maxEngineRPM * 1.05f) {
        cutGas = true;
    } else if (engineRPM < maxEngineRPM) {
        cutGas = false;
    }
}

// ===== turbo ====================================================================================

void Zavor_CarControllerV3::ensureBlowSound() {
    if (!blowSound)
        blowSound = Zavor_CreateAudioSource::NewAudioSource(gameObject(), "NOS Blow", 1, 10, 1, nullptr, false, false,
                                                            false);
}

void Zavor_CarControllerV3::Turbo() {
    if (!useTurbo) return;
    if (!turboSound) {
        turboSound = Zavor_CreateAudioSource::NewAudioSource(gameObject(), "Turbo Sound AudioSource", 0.1f, 0.5f, 0,
                                                             turboClip(), true, true, false);
        Zavor_CreateAudioSource::NewHighPassFilter(*turboSound, 10000, 10);
    }
    const float gas = _gasInput();
    const float revs = engineRPM / maxEngineRPM;
    // No lag: boost follows throttle and revs directly.
    turboBoost = turboPSI * eng::clamp01(gas * gas * gas + revs * revs);

    // A negative full boost (turboPSI < 0: a damaged save's negative turbo
    // stage or pressure) has nothing to blow off, and the two tests below
    // would both hold there: any boost short of full is >= it and any past
    // half is < half of it, so the valve fired every other frame under
    // throttle. Zero and positive pressures take the tests as they stand.
    const bool valve = turboPSI >= 0;
    if (valve && turboBoost >= turboPSI && firstBlow) {
        ensureBlowSound();
        if (auto clip = randomClip(ZavorSettings().blowoutClip, shiftSoundRandom_)) {
            blowSound->setClip(clip);
            blowSound->play();
        }
        firstBlow = false;
    } else if (valve && turboBoost < 0.5f * turboPSI) {
        firstBlow = true;  // re-armed below half boost (and by every gear change)
    }

    const float dt = eng::Time::deltaTime();
    // A turbo stage with zero stored pressure whistles at nothing.
    const float share = turboPSI > 0 ? turboBoost / turboPSI : 0.0f;
    turboSound->setVolume(eng::lerp(turboSound->volume(), share, dt * 5.0f));
    turboSound->setPitch(eng::lerp(eng::clamp(turboSound->pitch(), 2.0f, 3.0f), 2.0f * share, dt * 5.0f));
}

// ===== nitrous ====================================================================================

void Zavor_CarControllerV3::NOS() {
    if (!useNOS) return;
    if (!NOSSound)
        NOSSound = Zavor_CreateAudioSource::NewAudioSource(gameObject(), "NOS Sound AudioSource", 5, 10, 1, NOSClip(),
                                                           true, false, false);
    ensureBlowSound();

    const float dt = eng::Time::deltaTime();
    // Drains from 0.8 throttle; between 0.5 and 0.8 the torque is already
    // boosted (_boostInput) but the tank holds.
    if (boostInput > 1.5f && _gasInput() >= 0.8f && NoS > 5) {
        NoS -= NoSConsumption * dt;
        NoSRegenerateTime = 0;
        if (!NOSSound->isPlaying()) NOSSound->play();
        return;
    }
    // Refills at two thirds of the drain rate after a 3 s pause.
    if (NoS < 100 && NoSRegenerateTime > 3) NoS += (NoSConsumption / 1.5f) * dt;
    NoSRegenerateTime += dt;
    if (NOSSound->isPlaying()) {
        NOSSound->stop();
        if (auto clip = randomClip(ZavorSettings().blowoutClip, shiftSoundRandom_)) {
            blowSound->setClip(clip);
            blowSound->play();
        }
    }
}
