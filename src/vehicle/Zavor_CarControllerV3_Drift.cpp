// Drift detection, scoring, combos, banking and the wall-tap trigger hooks of
// the vehicle controller.
//
// Scoring is a chain of 32-bit float operations whose exact results decide
// when a quota is met and whether a swing counts as a direction change, so
// every product is written in the game's order and the direction test relies
// on IEEE division by signed zero (x / +0 = +inf, x / -0 = -inf, 0 / 0 = NaN).
// This file is therefore built with -fno-fast-math and -ffp-contract=off
// (src/CMakeLists.txt); the guard below stops a build that lost those flags.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "data/PlayerValues.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/WrapInt.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "Zavor_CarControllerV3_Drift.cpp needs IEEE float semantics: build it with -fno-fast-math (see src/CMakeLists.txt)"
#endif
static_assert(std::numeric_limits<float>::is_iec559, "drift scoring needs IEEE 754 binary32 floats");

namespace {

// A slide is read off the rear-right tyre only; its sideways slip above
// this (radians, either sign: about 14 degrees) is a drift.
constexpr float kDriftSlipThreshold = 0.25f;
constexpr float kDriftAngleFactor = 0.75f;   // driftAngle per radian of sideways slip
constexpr float kDriftMinSpeed = 1;          // km/h: below this a slip scores nothing
constexpr int kComboLimit = 15;              // no combo is taken once comboCount is above this
constexpr float kDirectionChangeRatio = -0.5f;  // previous / new driftAngle below this is a swing to the other side
constexpr int kPointsPerComboStep = 50;      // quota per unit of comboCount
constexpr float kGainScale = 0.01f;          // points per (|driftAngle| x km/h x multiplier) per step
constexpr int kWalltapFactor = 20;           // points multiplier while wall-tapping
constexpr float kWalltapDelay = 0.34f;       // s of drifting inside a zone before it multiplies
constexpr float kWalltapMinSpeed = 40;       // km/h

// The combo counts start from "MULT", which the track choice writes as 1 or
// 2 but a damaged save can hold as any 32-bit value: their integer sums and
// products wrap (eng::wrapAdd, eng::wrapMul) like the game's other
// stored-integer arithmetic instead of overflowing.
using eng::wrapAdd;
using eng::wrapMul;

// The swing test of the combo rule. Kept as a plain IEEE quotient: a new
// angle of +0 or -0 gives an infinity whose sign decides, and 0 / 0 is NaN,
// which compares false like "no direction change".
bool swungToOtherSide(float prevAngle, float angle) {
    const float ratio = prevAngle / angle;
    return ratio < kDirectionChangeRatio;
}

}  // namespace

void Zavor_CarControllerV3::DriftVariables() {
    float sidewaysSlip = 0;  // a wheel in the air reports no slip
    if (RearRightWheelCollider) {
        if (eng::WheelPhysics* wheel = RearRightWheelCollider->wheelCollider()) {
            bool grounded = false;
            const eng::WheelHit& hit = groundHit(*wheel, &grounded);
            if (grounded) sidewaysSlip = hit.sidewaysSlip;
        }
    }
    // driftingNow still holds the previous step's detection here, so a slide
    // has to last two steps before it scores.
    driftAngle = (speed > kDriftMinSpeed && driftingNow) ? kDriftAngleFactor * sidewaysSlip : 0.0f;
    driftingNow = std::fabs(sidewaysSlip) > kDriftSlipThreshold;
}

void Zavor_CarControllerV3::DriftFunc() {
    if (unpaidCash_ != 0) payOut(0);
    if (!driftingNow) {
        if (continueDriftTime >= 1 && DriftPoints != 0) {
            continueDriftTime -= 1;  // grace: a new slide now continues this drift and its combo
            return;
        }
        if (DriftPoints != 0) bankDrift();
        return;
    }

    if (walltapping) {
        walltappingTime += eng::Time::fixedDeltaTime();
        walltapQ = (walltappingTime > kWalltapDelay && speed > kWalltapMinSpeed) ? kWalltapFactor : 1;
    } else {
        walltapQ = 1;
    }

    // The text reflects the state before this step scores.
    if (pointsToNextCombo <= 0 && comboCount <= kComboLimit && walltapQ == 1)
        ComboText = "Ready For Combo!";
    else if (DriftPoints > 1)
        ComboText = "X" + std::to_string(wrapMul(walltapQ, comboCount));
    else
        ComboText.clear();

    if (pointsToNextCombo <= 0 && comboCount <= kComboLimit && swungToOtherSide(prevDriftAngle, driftAngle)) {
        comboCount = wrapAdd(comboCount, MULT);
        pointsToNextCombo = static_cast<float>(wrapMul(comboCount, kPointsPerComboStep));
    }

    // Left to right in float: ((|angle| x speed) x walltapQ) x comboCount x 0.01.
    float gain = std::fabs(driftAngle) * speed;
    gain = gain * static_cast<float>(walltapQ);
    gain = gain * static_cast<float>(comboCount);
    gain = gain * kGainScale;
    DriftPoints += gain;
    pointsToNextCombo -= gain;

    // Sampling every third step compares the angle over ~0.06 s, long enough
    // that tyre jitter around zero does not read as a swing.
    driftCounter += 1;
    if (driftCounter == 3) {
        driftCounter = 0;
        prevDriftAngle = driftAngle;
    }

    continueDriftTime = changeTimer;
}

void Zavor_CarControllerV3::bankDrift() {
    // Cash is whole units; the stored balance rounds halves to even.
    payOut(static_cast<int32_t>(eng::roundHalfEven(DriftPoints)));
    TotalPoints += DriftPoints;
    DriftPoints = 0;
    continueDriftTime = changeTimer;
    ComboText.clear();
    comboCount = MULT;
    pointsToNextCombo = static_cast<float>(wrapMul(MULT, kPointsPerComboStep));
}

// A payout the save refuses (disk full, I/O error) has written nothing. Only
// the cash waits: the drift itself is over and banked as on any other step,
// its total shown and its combo restarted, so a slide after it is a drift of
// its own and a hard hit still ends the combo. The cash goes with the next
// write the save takes, tried at every physics step (DriftFunc), so it is
// paid whole and once. Scoring runs first in the physics step, so a failure
// let out of here would also skip the engine, brakes and steering of every
// step until the disk had room: a car that no longer answers its driver.
// Said once per run of refusals, not 50 times a second.
void Zavor_CarControllerV3::payOut(int32_t cash) {
    const int32_t due = wrapAdd(unpaidCash_, cash);
    try {
        PlayerValues::earnMoney(due);
    } catch (const eng::PrefStoreError& e) {
        if (!paymentRefused_) eng::log::error(std::string("drift payout not saved yet, retried every step: ") + e.what());
        paymentRefused_ = true;
        unpaidCash_ = due;
        return;
    }
    if (paymentRefused_) eng::log::info("drift payout saved after the save refused it");
    paymentRefused_ = false;
    unpaidCash_ = 0;
}

void Zavor_CarControllerV3::DriftCollision() {
    bankDrift();  // even at 0 points: a hard hit always restarts the combo
    walltapQ = 1;
}

void Zavor_CarControllerV3::onTriggerEntered(eng::Collider&) {
    // Every trigger volume of a track is a wall-tap zone.
    walltapping = true;
}

void Zavor_CarControllerV3::onTriggerLeft(eng::Collider&) {
    // Zones are not counted: leaving any one of two overlapping zones ends the tap.
    walltapping = false;
    walltappingTime = 0;
    walltapQ = 1;
}
