// Drive train: torque curves per gear, drive torque by layout, traction
// control, rev limiter, automatic shift points, clutch, turbo and nitrous.
#include <gtest/gtest.h>

#include <cmath>

#include "ControllerRig.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace {

using WheelType = Zavor_CarControllerV3::WheelType;

class DriveTrainTest : public ControllerRig {
protected:
    // A stock car (engineTorque 2000, rev limit 7000, top speed 220) with the
    // engine running, first gear, clutch closed and full throttle.
    Zavor_CarControllerV3& runningCar() {
        settings().controllerType = Zavor_Settings::ControllerType::Custom;  // raw inputs stay as set
        Zavor_CarControllerV3& car = spawn();
        car.setEngineRunningForTests(true);
        car.TCS = false;
        car.clutchInput = 0;
        car.gasInput = 1;
        setStepTime(0.02f);
        return car;
    }
    static float motorTorque(Zavor_CarControllerV3& car, int i) {
        return wheel(car, i)->wheelCollider()->motorTorque;
    }
};

TEST_F(DriveTrainTest, SixGearsAt220) {
    Zavor_CarControllerV3& car = spawn();
    ASSERT_EQ(car.gearSpeed.size(), 6u);
    ASSERT_EQ(car.engineTorqueCurve.size(), 6u);
    const float speeds[6] = {36.6667f, 73.3333f, 110, 146.667f, 183.333f, 220};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(car.gearSpeed[i], speeds[i], 1e-3f) << "gear " << i;

    const eng::KeyedCurve& first = car.engineTorqueCurve[0];
    ASSERT_EQ(first.length(), 3);
    EXPECT_FLOAT_EQ(first[0].time, 0);
    EXPECT_FLOAT_EQ(first[0].value, 1);
    EXPECT_NEAR(first[1].time, 12.2222f, 1e-3f);
    EXPECT_FLOAT_EQ(first[1].value, 1);
    EXPECT_NEAR(first[2].time, 36.6667f, 1e-3f);
    EXPECT_FLOAT_EQ(first[2].value, 0);

    const eng::KeyedCurve& third = car.engineTorqueCurve[2];
    ASSERT_EQ(third.length(), 4);
    const float times[4] = {0, 73.3333f, 110, 220}, values[4] = {0.125f, 0.75f, 0.1f, -3};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(third[k].time, times[k], 1e-3f) << "key " << k;
        EXPECT_FLOAT_EQ(third[k].value, values[k]) << "key " << k;
    }
    // Past twice its target speed the factor holds its last, braking value.
    EXPECT_FLOAT_EQ(third.evaluate(400), -3);
    EXPECT_FLOAT_EQ(car.engineTorqueCurve[5][0].value, 0);  // top gear: nothing from standstill
}

TEST_F(DriveTrainTest, CurvesRebuildOnlyForANewTopSpeed) {
    Zavor_CarControllerV3& car = spawn();
    car.currentGear = 3;
    car.TorqueCurve();
    EXPECT_EQ(car.currentGear, 3);  // same top speed: untouched
    car.maxSpeed = 300;
    car.TorqueCurve();
    EXPECT_EQ(car.currentGear, 0);
    EXPECT_FLOAT_EQ(car.gearSpeed[5], 300);
    EXPECT_FLOAT_EQ(car.defMaxSpeed, 300);

    car.totalGears = 0;
    car.maxSpeed = 250;
    eng::log::clearLines();
    car.TorqueCurve();
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error,
                              "You are trying to set your vehicle gear to 0 or below! Why you trying to do this???"),
              1u);
    EXPECT_EQ(car.totalGears, 1);
    car.TorqueCurve();
    EXPECT_EQ(car.engineTorqueCurve.size(), 1u);
    EXPECT_FLOAT_EQ(car.gearSpeed[0], 250);
}

TEST_F(DriveTrainTest, DriveTorqueByLayout) {
    struct Case {
        WheelType layout;
        float bias, boost;
        float front, rear;
    };
    const Case cases[] = {
        {WheelType::FWD, 100, 0, 0, 0},       // front drive needs boost
        {WheelType::FWD, 100, 14, 2800, 0},
        {WheelType::RWD, 100, 0, 0, 2000},
        {WheelType::RWD, 100, 14, 0, 4000},
        {WheelType::AWD, 100, 14, 2000, 2000},
        {WheelType::BIASED, 100, 14, 0, 2000},  // no turbo factor
        {WheelType::BIASED, 50, 0, 1000, 1000},
    };
    Zavor_CarControllerV3& car = runningCar();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.layout) << " bias " << c.bias << " boost " << c.boost);
        for (int i = 0; i < 4; ++i) wheel(car, i)->wheelCollider()->motorTorque = 0;
        car._wheelTypeChoise = c.layout;
        car.biasedWheelTorque = c.bias;
        car.turboBoost = c.boost;
        car.Engine();
        EXPECT_FLOAT_EQ(motorTorque(car, 0), c.front);
        EXPECT_FLOAT_EQ(motorTorque(car, 1), c.front);
        EXPECT_FLOAT_EQ(motorTorque(car, 2), c.rear);
        EXPECT_FLOAT_EQ(motorTorque(car, 3), c.rear);
    }
}

TEST_F(DriveTrainTest, EngineOffOrOverTopSpeedGivesNoMotorTorque) {
    Zavor_CarControllerV3& car = runningCar();
    car.rawEngineRPM = car.engineRPM = 3000;
    car.setEngineRunningForTests(false);
    for (int step = 0; step < 200; ++step) car.Engine();
    EXPECT_FLOAT_EQ(car.rawEngineRPM, 0);
    EXPECT_LT(car.engineRPM, 1);
    EXPECT_TRUE(car.OverTorque());
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(motorTorque(car, i), 0) << kWheelNames[i];

    car.setEngineRunningForTests(true);
    car.Engine();
    EXPECT_GT(motorTorque(car, 2), 0);
    car.speed = 221;  // the engine step refreshes speed from the body; apply directly
    car.ApplyMotorTorque(*car.RearLeftWheelCollider, 2000);
    EXPECT_FLOAT_EQ(motorTorque(car, 2), 0);
}

TEST_F(DriveTrainTest, TractionControlArithmetic) {
    struct Case {
        float slip, rpm, strength, want;
        bool act;
    };
    // Torque 1000 on a car whose full torque is 2000.
    const Case cases[] = {
        {0.5f, 500, 1, 500, true},     // spinning: T - 0.5 T
        {-0.2f, 500, 1, 800, false},   // braking slip: T - 0.2 T
        {0.2f, 500, 1, 1000, false},   // below the 0.25 limit: nothing taken
        {0.5f, 500, 0.5f, 750, true},  // half strength
        {3.0f, 500, 1, -1000, true},   // at most the full engine torque is taken
        {0.5f, 99, 1, 1000, false},    // wheel barely turning: no reading
        {0.5f, -100, 1, 500, true},    // reversing wheel counts by magnitude
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slip " << c.slip << " rpm " << c.rpm << " strength " << c.strength);
        bool act = !c.act;
        EXPECT_FLOAT_EQ(Zavor_CarControllerV3::tractionControlledTorque(1000, c.slip, c.rpm, c.strength, 2000, act),
                        c.want);
        EXPECT_EQ(act, c.act);
    }
}

TEST_F(DriveTrainTest, TractionControlActsOnTheWheelsContact) {
    Zavor_CarControllerV3& car = runningCar();
    car.TCS = true;
    Zavor_WheelCollider& rl = *car.RearLeftWheelCollider;
    rl.rpm = 500;
    eng::WheelHit hit;
    hit.forwardSlip = 0.5f;
    rl.wheelCollider()->setGroundHitForTests(hit);
    car.ApplyMotorTorque(rl, 1000);
    EXPECT_FLOAT_EQ(rl.wheelCollider()->motorTorque, 500);
    EXPECT_TRUE(car.TCSAct);
    hit.forwardSlip = -0.2f;
    rl.wheelCollider()->setGroundHitForTests(hit);
    car.ApplyMotorTorque(rl, 1000);
    EXPECT_FLOAT_EQ(rl.wheelCollider()->motorTorque, 800);
    EXPECT_FALSE(car.TCSAct);
    rl.wheelCollider()->setGroundHitForTests(hit, false);  // airborne: zero slip
    car.ApplyMotorTorque(rl, 1000);
    EXPECT_FLOAT_EQ(rl.wheelCollider()->motorTorque, 1000);
}

TEST_F(DriveTrainTest, RevLimiterBand) {
    struct Case {
        float rpm;
        bool limiter, cutBefore, cutAfter;
    };
    const Case cases[] = {
        {7350, true, false, true},    // 105 % of 7000 cuts
        {7349, true, false, false},
        {7349, true, true, true},     // inside the band: kept
        {7000, true, true, true},
        {6999, true, true, false},    // below the limit: restored
        {8000, false, false, false},  // limiter off never cuts
    };
    Zavor_CarControllerV3& car = spawn();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rpm << " limiter " << c.limiter << " cut " << c.cutBefore);
        car.engineRPM = c.rpm;
        car.useRevLimiter = c.limiter;
        car.cutGas = c.cutBefore;
        car.RevLimiter();
        EXPECT_EQ(car.cutGas, c.cutAfter);
    }
}

// Clutch fully open at full throttle: the engine aims at 110 % of the limit
// whatever the wheels do, so the limiter cuts at 105 % and restores below
// 100 %, over and over.
TEST_F(DriveTrainTest, FreeRevvingBouncesOnTheLimiter) {
    Zavor_CarControllerV3& car = runningCar();
    int cuts = 0, restores = 0;
    float peak = 0;
    for (int step = 0; step < 1500; ++step) {
        car.clutchInput = 1;
        const bool before = car.cutGas;
        car.Engine();
        car.RevLimiter();
        peak = std::max(peak, car.engineRPM);
        if (!before && car.cutGas) {
            ++cuts;
            EXPECT_GE(car.engineRPM, 1.05f * 7000);
        }
        if (before && !car.cutGas) {
            ++restores;
            EXPECT_LT(car.engineRPM, 7000);
        }
    }
    EXPECT_GE(cuts, 2);
    EXPECT_GE(restores, 2);
    EXPECT_LE(peak, 1.1f * 7000);
}

TEST_F(DriveTrainTest, AutomaticShiftsAt85And75PercentOfGearSpeeds) {
    Zavor_CarControllerV3& car = spawn();
    car.FrontLeftWheelCollider->rpm = 100;
    car.speed = 31.1f;  // 0.85 x 36.67 = 31.17
    car.GearBox();
    EXPECT_FALSE(car.changingGear);
    car.FrontLeftWheelCollider->rpm = 0;  // a wheel not rolling forward never shifts up
    car.speed = 40;
    car.GearBox();
    EXPECT_FALSE(car.changingGear);
    car.FrontLeftWheelCollider->rpm = 100;
    car.speed = 31.2f;
    car.GearBox();
    EXPECT_TRUE(car.changingGear);
    EXPECT_EQ(car.currentGear, 0);  // the old gear holds for the shift time
    EXPECT_EQ(car.runningRoutineCount("ChangingGear"), 1);

    car.canControl = false;  // let the change finish without the frame step shifting again
    engine().runFor(car.gearShiftingDelay + 0.1f);
    EXPECT_FALSE(car.changingGear);
    EXPECT_EQ(car.currentGear, 1);
    EXPECT_EQ(car.direction, 1);

    car.canControl = true;
    car.speed = 27.6f;  // 0.75 x 36.67 = 27.5
    car.GearBox();
    EXPECT_FALSE(car.changingGear);
    car.speed = 27.4f;
    car.GearBox();
    EXPECT_TRUE(car.changingGear);
    car.canControl = false;
    engine().runFor(car.gearShiftingDelay + 0.1f);
    EXPECT_EQ(car.currentGear, 0);
}

TEST_F(DriveTrainTest, ManualGearDownFromFirstSelectsReverseAndUpReturns) {
    settings().useAutomaticGear = false;
    Zavor_CarControllerV3& car = spawn();
    car.canControl = false;
    car.GearDown();
    engine().runFor(car.gearShiftingDelay + 0.1f);
    EXPECT_EQ(car.currentGear, 0);
    EXPECT_EQ(car.direction, -1);
    car.GearUp();
    EXPECT_EQ(car.direction, 1);  // at once
    engine().runFor(car.gearShiftingDelay + 0.1f);
    EXPECT_EQ(car.currentGear, 0);
    car.GearUp();
    engine().runFor(car.gearShiftingDelay + 0.1f);
    EXPECT_EQ(car.currentGear, 1);
}

// Without automatic reverse the box may reverse only after a stop with the
// brake released: braking from speed forbids it, and anything between the
// two keeps the last answer. With automatic reverse it always may.
TEST_F(DriveTrainTest, ReversePermissionNeedsAStopWithTheBrakeLifted) {
    struct Case {
        const char* what;
        bool autoReverse;
        float forward;  // m/s along the car's heading
        float brake;
        bool before, after;
    };
    const Case cases[] = {
        {"stopped, brake lifted", false, 0, 0.05f, false, true},
        {"stopped, brake held keeps no", false, 0, 0.5f, false, false},
        {"stopped, brake held keeps yes", false, 0, 0.5f, true, true},
        {"braking from speed", false, 10, 0.5f, true, false},
        {"rolling, brake lifted keeps no", false, 10, 0, false, false},
        {"rolling, brake lifted keeps yes", false, 10, 0, true, true},
        {"automatic reverse", true, 10, 0.5f, false, true},
    };
    Zavor_CarControllerV3& car = runningCar();
    car.gasInput = 0;
    auto step = [&](float forward, float brake) {
        car.rigidBody()->setVelocity(car.transform().forward() * forward);
        car.brakeInput = brake;
        car.Engine();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings().autoReverse = false;
        if (c.before)
            step(0, 0);  // a stop with the brake lifted allows it
        else
            step(10, 1);  // braking from speed forbids it
        ASSERT_EQ(car.canGoReverseNowValue(), c.before);
        settings().autoReverse = c.autoReverse;
        step(c.forward, c.brake);
        EXPECT_EQ(car.canGoReverseNowValue(), c.after);
    }
}

// Automatic box: a car braked to a stop does not reverse until the pedal is
// lifted and held again past 0.9; in reverse the brake pedal drives it
// backwards, and letting go returns to first gear once it no longer rolls
// back faster than 1 m/s.
TEST_F(DriveTrainTest, AutomaticReverseOnTheBrakePedalAndBackToFirst) {
    Zavor_CarControllerV3& car = runningCar();
    auto step = [&](float forward, float brake) {
        car.rigidBody()->setVelocity(car.transform().forward() * forward);
        car.gasInput = 0;
        car.brakeInput = brake;
        car.Engine();
        car.GearBox();
    };
    auto finishChange = [&] {
        car.canControl = false;  // the frame step must not shift again meanwhile
        engine().runFor(car.gearShiftingDelay + 0.1f);
        car.canControl = true;
    };
    step(10, 1);  // braking from speed
    step(0.5f, 1);
    step(0, 1);  // stopped with the brake still held
    EXPECT_FALSE(car.changingGear);
    step(0, 0);  // lifted
    EXPECT_FALSE(car.changingGear);
    step(0, 0.95f);
    EXPECT_TRUE(car.changingGear);
    finishChange();
    EXPECT_EQ(car.direction, -1);
    EXPECT_EQ(car.currentGear, 0);

    car.clutchInput = 0;
    step(0, 1);
    EXPECT_FLOAT_EQ(car._gasInput(), 1);  // the brake pedal is the throttle
    EXPECT_LT(motorTorque(car, 2), 0);
    EXPECT_LT(motorTorque(car, 3), 0);

    step(-3, 0);  // rolling back: stays in reverse
    EXPECT_FALSE(car.changingGear);
    step(-0.5f, 0);
    EXPECT_TRUE(car.changingGear);
    finishChange();
    EXPECT_EQ(car.direction, 1);
    EXPECT_EQ(car.currentGear, 0);
}

// One 0.02 s frame of the clutch from half open. Above 10 km/h it eases
// shut (or open during a change) at 10/s; at walking pace it aims at a slip
// that bites more with more throttle and with the rear wheels turning, at
// 50/s, i.e. there in one frame. The handbrake and the limiter cut open it.
TEST_F(DriveTrainTest, ClutchByPaceThrottleGearChangeAndHandbrake) {
    struct Case {
        const char* what;
        float speed, gas, rearWheels, handbrake;
        bool changing, cut;
        float want;
    };
    const Case cases[] = {
        {"rolling: closes", 11, 1, 0, 0, false, false, 0.4f},
        {"rolling, changing gear: opens", 11, 1, 0, 0, true, false, 0.6f},
        {"at 10 km/h it is walking pace", 10, 1, 0, 0, false, false, 0.2f},
        {"standstill, full throttle", 0, 1, 0, 0, false, false, 0.2f},
        {"standstill, half throttle", 0, 0.5f, 0, 0, false, false, 0.6f},
        {"standstill, no throttle", 0, 0, 0, 0, false, false, 1},
        {"rear wheels at 5 km/h", 5, 1, 5, 0, false, false, 0.1f},
        {"rear wheels past 10 km/h", 5, 1, 12, 0, false, false, 0},
        {"changing gear at walking pace", 5, 1, 0, 0, true, false, 1},
        {"handbrake", 11, 1, 0, 0.1f, false, false, 1},
        {"handbrake barely touched", 11, 1, 0, 0.09f, false, false, 0.4f},
        {"limiter cut", 11, 1, 0, 0, false, true, 1},
    };
    Zavor_CarControllerV3& car = runningCar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car.speed = c.speed;
        car.gasInput = c.gas;
        car.RearLeftWheelCollider->wheelRPMToSpeed = c.rearWheels;
        car.RearRightWheelCollider->wheelRPMToSpeed = c.rearWheels;
        car.handbrakeInput = c.handbrake;
        car.changingGear = c.changing;
        car.cutGas = c.cut;
        car.clutchInput = 0.5f;
        car.Clutch();
        EXPECT_NEAR(car.clutchInput, c.want, 1e-6f);
    }
    // Idle throttle: what the revs lack of the idle speed, only while running.
    car.changingGear = car.cutGas = false;
    car.engineRPM = 0.25f * car.minEngineRPM;
    car.Clutch();
    EXPECT_FLOAT_EQ(car.idleInput, 0.75f);
    car.engineRPM = 2 * car.minEngineRPM;
    car.Clutch();
    EXPECT_FLOAT_EQ(car.idleInput, 0);
    car.engineRPM = 0;
    car.setEngineRunningForTests(false);
    car.Clutch();
    EXPECT_FLOAT_EQ(car.idleInput, 0);
}

// Boost is the full pressure times throttle cubed plus rev share squared
// (at most 1), with no lag. The blow-off fires once on reaching full boost
// and is re-armed below half boost or by a gear change.
TEST_F(DriveTrainTest, TurboBoostAndBlowOffArming) {
    setElement("TURBO", 3);
    const auto blow = std::make_shared<eng::AudioClip>();
    blow->samples.assign(4410, 0.0f);
    settings().blowoutClip = {blow};
    Zavor_CarControllerV3& car = runningCar();
    ASSERT_TRUE(car.useTurbo);
    const float full = 300 / 14.0f;
    struct Step {
        float gas, revShare;
        float boostShare;
        bool armedAfter;
    };
    const Step steps[] = {
        {0, 0.5f, 0.25f, true},
        {0.5f, 0, 0.125f, true},
        {0.5f, 0.5f, 0.375f, true},
        {1, 0, 1, false},          // full boost: blows off and disarms
        {0, 0.75f, 0.5625f, false},  // above half: stays disarmed
        {0, 0.7f, 0.49f, true},    // below half: re-armed
        {0.9f, 0.9f, 1, false},    // capped at full
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "gas " << s.gas << " revs " << s.revShare);
        car.gasInput = s.gas;
        car.engineRPM = s.revShare * car.maxEngineRPM;
        car.Turbo();
        EXPECT_NEAR(car.turboBoost, s.boostShare * full, 1e-4f);
        EXPECT_EQ(car.firstBlowValue(), s.armedAfter);
    }
    ASSERT_NE(car.blowSound, nullptr);
    EXPECT_EQ(car.blowSound->clip(), blow);
    car.startChangingGear(1);  // a gear change re-arms it
    EXPECT_TRUE(car.firstBlowValue());
}

// Held at steady throttle and revs past full boost for a second of frames,
// the valve blows off once. A damaged save's negative turbo stage or
// pressure gives a negative full boost, which has nothing to blow off: it
// stays quiet, and the boost is still the pressure times the same share.
// (There any boost short of full was at least the full boost and any past
// half was below half of it, so the valve fired every other frame: 25 times
// a second under throttle.)
TEST_F(DriveTrainTest, BlowOffFiresOnceAndNeverOnANegativeFullBoost) {
    struct Case {
        int stage, percent;
        int blows;
    };
    const Case cases[] = {{3, 100, 1}, {3, 1, 1}, {3, -1, 0}, {-1, 100, 0}, {2, -100, 0}};
    const auto blow = std::make_shared<eng::AudioClip>();
    blow->samples.assign(4410, 0.0f);
    settings().blowoutClip = {blow};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << ", pressure " << c.percent);
        setElement("TURBO", c.stage);
        setElement("TURBOPSI", c.percent);
        Zavor_CarControllerV3& car = runningCar();
        ASSERT_TRUE(car.useTurbo);
        // Full boost, then past half of it on the revs alone (0.8 squared).
        for (const float gas : {0.95f, 0.0f}) {
            car.gasInput = gas;
            car.engineRPM = 0.8f * car.maxEngineRPM;
            for (int frame = 0; frame < 25; ++frame) car.Turbo();
            const float share = gas > 0 ? 1.0f : 0.64f;
            EXPECT_NEAR(car.turboBoost, share * car.turboPSI, 1e-4f * std::fabs(car.turboPSI));
        }
        EXPECT_EQ(car.blowSound ? car.blowSound->playCount() : 0, c.blows);
        engine().destroy(car.gameObject());
    }
}

// A full tank lasts (100 - 5) / 25 = 3.8 s of boost and refills at 25 / 1.5
// per second once 3 s have passed without boost.
TEST_F(DriveTrainTest, NitrousDrainsAndRefills) {
    Zavor_CarControllerV3& car = runningCar();
    car.useNOS = true;
    car.boostInput = 2.5f;
    for (int step = 0; step < 40; ++step) car.NOS();
    EXPECT_NEAR(car.NoS, 80, 1e-3f);
    EXPECT_FLOAT_EQ(car.noSRegenerateTimeValue(), 0);

    car.gasInput = 0.6f;  // boosted torque, but the tank holds below 0.8 throttle
    EXPECT_FLOAT_EQ(car._boostInput(), 2.5f);
    car.boostInput = 1;
    for (int step = 0; step < 140; ++step) car.NOS();
    EXPECT_NEAR(car.NoS, 80, 1e-3f);  // 2.8 s: not yet refilling
    for (int step = 0; step < 60; ++step) car.NOS();
    EXPECT_NEAR(car.NoS, 80 + 25 / 1.5f, 0.5f);  // about 1 s of refill, give or take a step

    car.NoS = 100;
    car.gasInput = 1;
    car.boostInput = 2.5f;
    int boosted = 0;
    for (int step = 0; step < 250; ++step) {
        if (car._boostInput() > 1) ++boosted;
        car.NOS();
    }
    EXPECT_NEAR(boosted * 0.02f, 3.8f, 0.03f);
    EXPECT_LE(car.NoS, 5);
    EXPECT_FLOAT_EQ(car._boostInput(), 1);  // an empty tank never boosts
}

}  // namespace
