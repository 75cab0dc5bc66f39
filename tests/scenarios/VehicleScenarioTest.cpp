// What a driver feels, driven headless on the test pad at a fixed 0.02 s
// step, over a few cars of different character: the light rear-driven
// AE86, the mid-range rear-driven S15 and the heavy all-wheel-drive R35.
// Tolerances are stated with each check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/MeshFilter.h"
#include "scenarios/ScenarioRig.h"

namespace {

using eng::Vec3;

class VehicleScenario : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { eng::log::setEchoToStderr(false); }
    const char* car() const { return GetParam(); }
};

// Full throttle from rest; returns the time to 100 km/h (s) and records the
// speed at the start of every up-shift, per gear shifted out of.
struct LaunchResult {
    float timeTo100 = -1;
    std::vector<std::pair<int, float>> upShifts;  // (gear left, speed km/h when the change began)
};

LaunchResult launch(ScenarioRig& rig, float limit) {
    Zavor_CarControllerV3& c = rig.controller();
    LaunchResult r;
    rig.throttle(1);
    bool wasChanging = false;
    for (float t = 0; t < limit && r.timeTo100 < 0; t += ScenarioRig::kStep) {
        rig.engine().runFrame(ScenarioRig::kStep);
        if (c.changingGear && !wasChanging) r.upShifts.push_back({c.currentGear, c.speed});
        wasChanging = c.changingGear;
        if (c.speed >= 100) r.timeTo100 = t + ScenarioRig::kStep;
    }
    return r;
}

TEST_P(VehicleScenario, AtRestWithTheEngineOffNothingMoves) {
    ScenarioRig rig(/*engineAtStart=*/false);
    Zavor_CarControllerV3& c = rig.spawn(car());
    rig.run(2.0f);  // settle onto the springs after the 5 cm drop from the spawn point
    const Vec3 p0 = rig.car().transform().position();
    const eng::Quat q0 = rig.car().transform().rotation();
    rig.run(5.0f);
    EXPECT_FALSE(c.engineRunning);
    EXPECT_EQ(c.engineRPM, 0.0f);
    EXPECT_LT(eng::distance(rig.car().transform().position(), p0), 0.01f);  // 1 cm
    EXPECT_LT(eng::angleBetween(rig.car().transform().rotation(), q0), 0.1f);  // degrees
    EXPECT_LT(rig.speedKmh(), 0.05f);
    for (Zavor_WheelCollider* w : c.allWheelColliders) EXPECT_EQ(w->wheelCollider()->motorTorque, 0.0f);
}

TEST_P(VehicleScenario, TheEngineStartsAfterTheOneSecondSequence) {
    ScenarioRig rig(/*engineAtStart=*/false);
    Zavor_CarControllerV3& c = rig.spawn(car());
    rig.run(0.5f);
    rig.input().pressKey("i");
    rig.run(ScenarioRig::kStep);
    rig.input().releaseKey("i");
    EXPECT_TRUE(c.isEngineStarting());
    EXPECT_TRUE(rig.car().transform().find("Engine Start AudioSource"));
    rig.run(0.9f);  // 0.92 s into the sequence: still cranking
    EXPECT_FALSE(c.engineRunning);
    rig.run(0.1f);  // 1.02 s: running (one frame of tolerance)
    EXPECT_TRUE(c.engineRunning);
    EXPECT_TRUE(c.isEngineStarting());
    rig.run(1.0f);  // 2.02 s: the sequence is over
    EXPECT_FALSE(c.isEngineStarting());
    EXPECT_GT(c.engineRPM, 0.5f * c.minEngineRPM);
}

// The automatic box shifts up when the speed reaches 85 % of the gear's
// target speed. The gearbox runs every frame and the speed is refreshed every
// physics step, so a shift may begin up to one step's speed gain (< 1.5 km/h
// here) past the point.
TEST_P(VehicleScenario, ZeroToHundredIsPlausibleAndShiftsUpAtEightyFivePercent) {
    ScenarioRig rig;
    Zavor_CarControllerV3& c = rig.spawn(car());
    rig.run(2.5f);  // engine start
    const LaunchResult r = launch(rig, 30);
    ASSERT_GT(r.timeTo100, 0) << "never reached 100 km/h";
    EXPECT_GT(r.timeTo100, 3.0f);
    EXPECT_LT(r.timeTo100, 16.0f);
    ASSERT_FALSE(r.upShifts.empty());
    for (auto [gear, speed] : r.upShifts) {
        SCOPED_TRACE(gear);
        EXPECT_GE(speed, 0.85f * c.gearSpeed[gear]);
        EXPECT_LT(speed, 0.85f * c.gearSpeed[gear] + 1.5f);
    }
}

// Coasting down with the brake, the box shifts down below 75 % of the next
// lower gear's target speed (same one-step tolerance, now a speed loss).
TEST_P(VehicleScenario, ShiftsDownBelowSeventyFivePercentOfTheLowerGear) {
    ScenarioRig rig;
    Zavor_CarControllerV3& c = rig.spawn(car());
    rig.run(2.5f);
    launch(rig, 30);
    rig.throttle(0);
    rig.run(1.0f);
    rig.throttle(-0.3f);  // a light brake: below the 0.9 that would ask for reverse
    std::vector<std::pair<int, float>> downShifts;
    bool wasChanging = c.changingGear;
    for (float t = 0; t < 20 && c.speed > 5; t += ScenarioRig::kStep) {
        rig.engine().runFrame(ScenarioRig::kStep);
        if (c.changingGear && !wasChanging) downShifts.push_back({c.currentGear, c.speed});
        wasChanging = c.changingGear;
    }
    ASSERT_FALSE(downShifts.empty());
    for (auto [gear, speed] : downShifts) {
        SCOPED_TRACE(gear);
        ASSERT_GE(gear, 1);
        EXPECT_LT(speed, 0.75f * c.gearSpeed[gear - 1]);
        EXPECT_GT(speed, 0.75f * c.gearSpeed[gear - 1] - 1.5f);
    }
}

// Top speed: flat out the car settles just under maxSpeed (the drag grows
// with speed while the top gear's torque falls towards its target speed:
// 4-10 % under it on these cars) and holds there steadily (within 1 % over
// the last 5 s). Pushed past maxSpeed it gets no drive at all until it is
// back under.
TEST_P(VehicleScenario, TopSpeedHoldsAtMaxSpeed) {
    ScenarioRig rig;
    Zavor_CarControllerV3& c = rig.spawn(car());
    rig.run(2.5f);
    rig.throttle(1);
    rig.run(55);
    float lo = 1e9f, hi = 0;
    for (int i = 0; i < 250; ++i) {  // the last 5 s
        rig.engine().runFrame(ScenarioRig::kStep);
        lo = std::min(lo, c.speed);
        hi = std::max(hi, c.speed);
    }
    EXPECT_GT(lo, 0.90f * c.maxSpeed);
    EXPECT_LT(hi, c.maxSpeed);
    EXPECT_LT(hi - lo, 0.01f * c.maxSpeed);

    rig.body().setVelocity(rig.car().transform().forward() * ((c.maxSpeed + 15) / 3.6f));
    int drivenAbove = 0, stepsAbove = 0;
    for (int i = 0; i < 500 && (i < 2 || c.speed > c.maxSpeed); ++i) {
        rig.engine().runFrame(ScenarioRig::kStep);
        if (c.speed <= c.maxSpeed) continue;
        ++stepsAbove;
        for (Zavor_WheelCollider* w : c.allWheelColliders)
            if (w->wheelCollider()->motorTorque != 0) ++drivenAbove;
    }
    EXPECT_GT(stepsAbove, 10);
    EXPECT_EQ(drivenAbove, 0);
    EXPECT_LE(c.speed, c.maxSpeed + 0.5f);
}

// Full brake from 100 km/h (ABS is off in the drift set-up, so the wheels
// lock): a road car stops in 35-60 m; anything under 25 m or over 80 m is wrong.
TEST_P(VehicleScenario, FullBrakeFromHundredStopsInAPlausibleDistance) {
    ScenarioRig rig;
    rig.spawn(car());
    rig.run(2.5f);
    ASSERT_GT(launch(rig, 30).timeTo100, 0);
    rig.throttle(-1);
    const Vec3 start = rig.car().transform().position();
    const float t = rig.runUntil([&] { return rig.speedKmh() < 1; }, 15);
    const float d = eng::distance(rig.car().transform().position(), start);
    EXPECT_LT(t, 15);
    EXPECT_GT(d, 25);
    EXPECT_LT(d, 80);
}

// Every performance part at stage 3 against stock. Off the line both are
// held back by wheelspin; flat out for 25 s the upgraded car is clearly
// faster (at least 10 % more speed) and has covered more ground.
TEST_P(VehicleScenario, AllStagesThreeAccelerateHarderThanStock) {
    float speed[2], distance[2];
    for (int stage : {0, 3}) {
        ScenarioRig rig;
        rig.setStages(car(), stage);
        Zavor_CarControllerV3& c = rig.spawn(car());
        rig.run(2.5f);
        const Vec3 start = rig.car().transform().position();
        rig.throttle(1);
        rig.run(25);
        speed[stage ? 1 : 0] = c.speed;
        distance[stage ? 1 : 0] = eng::distance(rig.car().transform().position(), start);
    }
    EXPECT_GT(speed[1], 1.1f * speed[0]);
    EXPECT_GT(distance[1], distance[0]);
}

// Handbrake entry: at 60 km/h (second gear, where the counter-steer assist
// works) steer left with the handbrake for 0.4 s, then let both go. The
// rear breaks away (rear-right sideways slip beyond 0.25) and, with no
// steering input, the assist turns the front wheels into the slide: the same
// way as the rear's sideways slip.
TEST_P(VehicleScenario, HandbrakeEntryBreaksTheRearAwayAndTheFrontCounterSteers) {
    ScenarioRig rig;
    Zavor_CarControllerV3& c = rig.spawn(car());
    rig.run(2.5f);
    rig.throttle(1);
    ASSERT_LT(rig.runUntil([&] { return c.speed >= 60; }, 20), 20);
    rig.throttle(0.5f);
    rig.steer(-1);
    rig.input().pressKey("space");
    rig.run(0.4f);
    rig.input().releaseKey("space");
    rig.steer(0);
    float maxSlip = 0;
    int counterSteerSteps = 0, steps = 0;
    eng::WheelHit hit;
    for (int i = 0; i < 100; ++i) {
        rig.engine().runFrame(ScenarioRig::kStep);
        if (!c.RearRightWheelCollider->wheelCollider()->getGroundHit(hit)) continue;
        maxSlip = std::max(maxSlip, std::fabs(hit.sidewaysSlip));
        // From the second step on (the first still steers with last frame's
        // input), while the controller calls it a drift and the car is out of
        // first gear: the front wheels must point the way the rear slides.
        if (i < 2 || !c.driftingNow || c.currentGear == 0) continue;
        const Vec3 rearVelocity = rig.car().transform().inverseTransformDirection(
            rig.body().getPointVelocity(c.RearRightWheelCollider->transform().position()));
        const float steer = c.FrontLeftWheelCollider->wheelCollider()->steerAngle;
        ++steps;
        if (steer * rearVelocity.x > 0 && steer * hit.sidewaysSlip > 0) ++counterSteerSteps;
    }
    EXPECT_GT(maxSlip, 0.25f);
    ASSERT_GT(steps, 10);
    EXPECT_EQ(counterSteerSteps, steps);
}

// On its roof at rest the car counts time off its wheels and is put back
// upright after a little more than 3 s (one frame of tolerance and the frame
// the reset lands in).
TEST_P(VehicleScenario, ACarOnItsRoofIsRightedAfterAboutThreeSeconds) {
    ScenarioRig rig(/*engineAtStart=*/false);
    rig.spawn(car());
    rig.run(1.0f);
    const float roofHeight = CarTable::at(car()).body.height;
    rig.car().transform().setPositionAndRotation({0, roofHeight + 0.02f, 0}, eng::Quat::fromEuler(0, 0, 180));
    rig.body().setVelocity({});
    rig.body().setAngularVelocity({});
    const float t = rig.runUntil([&] { return rig.car().transform().up().y > 0.99f; }, 6);
    EXPECT_GT(t, 3.0f);
    EXPECT_LT(t, 3.5f);
    EXPECT_GT(rig.car().transform().position().y, 2.5f);  // raised by 3 to fall back onto its wheels
}

// Into a barrier at 30 km/h: against the crash wall the body dents and a crash
// sounds; against the foam barrier on layer 9 it dents but stays silent.
float hitBarrier(ScenarioRig& rig, const char* carId, Vec3 face, bool& crashSounded) {
    Zavor_CarControllerV3& c = rig.spawn(carId, face + Vec3{0, 0.05f, -20});
    rig.run(1.0f);
    rig.body().setVelocity(rig.car().transform().forward() * (30 / 3.6f));
    crashSounded = false;
    for (int i = 0; i < 150; ++i) {
        rig.engine().runFrame(ScenarioRig::kStep);
        if (eng::Transform* s = rig.car().transform().find("Crash Sound AudioSource"))
            if (auto* src = s->gameObject().getComponent<eng::AudioSource>(); src && src->isPlaying()) crashSounded = true;
    }
    float maxMove = 0;
    for (size_t m = 0; m < c.deformableMeshFilters.size(); ++m) {
        const auto& now = c.deformableMeshFilters[m]->mesh().vertices();
        const auto& orig = c.originalMeshData[m].meshVerts;
        for (size_t v = 0; v < now.size(); ++v) maxMove = std::max(maxMove, eng::distance(now[v], orig[v]));
    }
    return maxMove;
}

TEST_P(VehicleScenario, AWallHitDentsAndSoundsALayerNineHitIsSilent) {
    {
        ScenarioRig rig;
        bool crash = false;
        const float dent = hitBarrier(rig, car(), TestPad::kCrashWallFace, crash);
        EXPECT_GT(dent, 0.02f);  // m: a visible dent
        EXPECT_TRUE(crash);
        EXPECT_FALSE(rig.controller().repaired);
    }
    {
        ScenarioRig rig;
        bool crash = true;
        hitBarrier(rig, car(), TestPad::kFoamBarrierFace, crash);
        EXPECT_FALSE(crash);
    }
}

// A cone knocked over and lying across the right wheels' track, met at a
// crawl and at speed: the car drives over it or shoves it along, and the
// cone never leaves faster than the car drives, nor sinks into the asphalt.
// (Once a wheel stood on it, the cone took the wheel's whole load, hundreds
// of times its weight, and left at hundreds of metres a second.)
TEST_P(VehicleScenario, AKnockedOverConeIsDrivenOverNotFlung) {
    const CarRow& row = CarTable::at(car());
    for (const float kmh : {30.0f, 70.0f}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(kmh)) + " km/h");
        ScenarioRig rig;
        rig.spawn(car());
        rig.run(2.5f);
        eng::GameObject& cone = *rig.engine().find("Cone 1");
        auto& coneBody = *cone.getComponent<eng::RigidBody>();
        const float x = -20;  // m, the cone row's line
        cone.transform().setPositionAndRotation({x + row.wheels.trackFront * 0.5f, 0.2f, 38},
                                                eng::Quat::fromEuler(0, 0, 90));
        coneBody.wakeUp();
        rig.car().transform().setPositionAndRotation({x, 0.05f, 30 - row.wheels.wheelbase * 0.5f},
                                                     eng::Quat::identity());
        rig.body().setVelocity({0, 0, kmh / 3.6f});
        rig.throttle(0.5f);
        // The car gathers speed on the throttle; a cone it shoves keeps its pace.
        float coneAhead = -1e9f, coneLowest = 0;
        for (int i = 0; i < 150; ++i) {
            rig.engine().runFrame(ScenarioRig::kStep);
            coneAhead = std::max(coneAhead, coneBody.velocity().magnitude() - rig.body().velocity().magnitude());
            coneLowest = std::min(coneLowest, cone.transform().position().y);
        }
        EXPECT_GT(rig.car().transform().position().z, 40.0f) << "m: the car got past the cone";
        EXPECT_LT(coneAhead, 5.0f) << "m/s: the cone's speed over the car's";
        EXPECT_GT(coneLowest, -0.1f) << "m: the cone stays on the asphalt";
    }
}

// A cone standing at the crash wall's foot, where the pad's ground tiles
// meet, pinned there by the car's nose at 50 km/h: the car rides onto it and
// presses it into the asphalt, but never through, and once the car is taken
// away the cone stands on the asphalt again. (Pressed in past its middle,
// the cone was pushed on down by the ground and fell out of the world.)
TEST_P(VehicleScenario, AConePinnedAgainstTheCrashWallStaysOnTheAsphalt) {
    ScenarioRig rig;
    rig.spawn(car());
    rig.run(1.0f);
    eng::GameObject& cone = *rig.engine().find("Cone 1");
    auto& coneBody = *cone.getComponent<eng::RigidBody>();
    auto& coneBox = *cone.getComponent<eng::BoxCollider>();
    cone.transform().setPositionAndRotation(TestPad::kCrashWallFace + Vec3{0, 0, -0.25f}, eng::Quat::identity());
    coneBody.wakeUp();
    rig.car().transform().setPositionAndRotation(TestPad::kCrashWallFace + Vec3{0, 0.05f, -12}, eng::Quat::identity());
    rig.body().setVelocity({0, 0, 50 / 3.6f});
    rig.throttle(0.3f);
    float lowest = 0;
    for (int i = 0; i < 75; ++i) {
        rig.engine().runFrame(ScenarioRig::kStep);
        lowest = std::min(lowest, coneBox.bounds().min.y);
    }
    rig.throttle(0);
    rig.car().transform().setPosition(rig.car().transform().position() + Vec3{0, 0, -10});
    rig.body().setVelocity({});
    for (int i = 0; i < 50; ++i) {
        rig.engine().runFrame(ScenarioRig::kStep);
        lowest = std::min(lowest, coneBox.bounds().min.y);
    }
    EXPECT_GT(lowest, -0.7f) << "m: the cone's top never went under the asphalt";
    EXPECT_NEAR(coneBox.bounds().min.y, 0.0f, 0.02f) << "m: standing on the asphalt once the car is gone";
    EXPECT_LT(coneBody.velocity().magnitude(), 0.1f) << "m/s: at rest";
}

// A scripted drift (launch, handbrake turn, power slide, straighten) run
// twice from scratch ends in exactly the same state, bit for bit.
std::vector<float> scriptedDrift(const char* carId) {
    ScenarioRig rig;
    Zavor_CarControllerV3& c = rig.spawn(carId);
    rig.input().atTime(2.5, [](eng::ScriptedInput& in) { in.setAxis("Vertical", 1); });
    rig.input().atTime(7.0, [](eng::ScriptedInput& in) {
        in.setAxis("Horizontal", -1);
        in.pressKey("space");
    });
    rig.input().atTime(7.4, [](eng::ScriptedInput& in) { in.releaseKey("space"); });
    rig.input().atTime(8.5, [](eng::ScriptedInput& in) { in.setAxis("Horizontal", 0.5f); });
    rig.input().atTime(10.0, [](eng::ScriptedInput& in) { in.setAxis("Horizontal", 0); });
    std::vector<float> trace;
    for (int i = 0; i < 600; ++i) {
        rig.engine().runFrame(ScenarioRig::kStep);
        const Vec3 p = rig.car().transform().position();
        const eng::Quat q = rig.car().transform().rotation();
        trace.insert(trace.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, c.engineRPM, c.speed, c.DriftPoints});
    }
    return trace;
}

TEST_P(VehicleScenario, TheSameScenarioTwiceIsBitIdentical) {
    const std::vector<float> a = scriptedDrift(car());
    const std::vector<float> b = scriptedDrift(car());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Cars, VehicleScenario, ::testing::Values("AE86", "S15", "R35"));

}  // namespace

namespace {

// Every car of the game, drivable and drift-capable: from rest to 60 km/h
// flat out it keeps its heading (within 3 degrees) and gets there in under
// 10 s, and a handbrake entry breaks its rear away (rear-right sideways slip
// beyond 0.25).
class EveryCar : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryCar, DrivesStraightAndSlidesOnTheHandbrake) {
    eng::log::setEchoToStderr(false);
    ScenarioRig rig;
    Zavor_CarControllerV3& c = rig.spawn(GetParam());
    rig.run(2.5f);
    rig.throttle(1);
    float maxYaw = 0;
    const float t = rig.runUntil(
        [&] {
            const Vec3 f = rig.car().transform().forward();
            maxYaw = std::max(maxYaw, std::fabs(std::atan2(f.x, f.z)) * eng::kRad2Deg);
            return c.speed >= 60;
        },
        10);
    EXPECT_LT(t, 10);
    EXPECT_LT(maxYaw, 3);
    rig.throttle(0.5f);
    rig.steer(-1);
    rig.input().pressKey("space");
    float maxSlip = 0;
    eng::WheelHit hit;
    for (int i = 0; i < 75; ++i) {
        if (i == 20) {
            rig.input().releaseKey("space");
            rig.steer(0);
        }
        rig.engine().runFrame(ScenarioRig::kStep);
        if (c.RearRightWheelCollider->wheelCollider()->getGroundHit(hit))
            maxSlip = std::max(maxSlip, std::fabs(hit.sidewaysSlip));
    }
    EXPECT_GT(maxSlip, 0.25f);
}

std::vector<std::string> allCarIds() {
    std::vector<std::string> ids;
    for (const CarRow& r : CarTable::rows()) ids.push_back(r.id);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryCar, ::testing::ValuesIn(allCarIds()),
                         [](const auto& info) { return info.param; });

}  // namespace
