// The wheel component's creation (behaviour curves, emitters, particles),
// camber and track offset, and the visible wheel model.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

#include "WheelRig.h"

namespace {

// Same bits in every component, not the same value: +0 and -0 differ.
std::uint32_t floatBits(float f) { return std::bit_cast<std::uint32_t>(f); }
::testing::AssertionResult bitIdentical(eng::Vec3 got, eng::Vec3 want) {
    if (floatBits(got.x) == floatBits(want.x) && floatBits(got.y) == floatBits(want.y) &&
        floatBits(got.z) == floatBits(want.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                         << want.x << ", " << want.y << ", " << want.z << ") bit for bit";
}
::testing::AssertionResult bitIdentical(eng::Quat got, eng::Quat want) {
    if (bitIdentical(eng::Vec3{got.x, got.y, got.z}, eng::Vec3{want.x, want.y, want.z}) &&
        floatBits(got.w) == floatBits(want.w))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << ", " << got.w
                                         << "), want (" << want.x << ", " << want.y << ", " << want.z << ", "
                                         << want.w << ") bit for bit";
}

using wheelrig::Behavior;
using wheelrig::kStep;
using wheelrig::WheelRig;

// ---- behaviour curves at creation -----------------------------------------------------------

TEST_F(WheelRig, BehaviourPicksTheCurvesAndHoldsTheForcePointInItsRange) {
    struct Case {
        Behavior behavior;
        float forward[4], sideways[4];
        float appLow, appHigh;  // application point from 0 and from 5 m
    };
    // Template curves, kept as they are only by Custom.
    const eng::FrictionCurve tf{0.4f, 1.1f, 0.9f, 0.6f, 1.3f};
    const eng::FrictionCurve ts{0.3f, 1.2f, 0.6f, 0.8f, 0.9f};
    const Case cases[] = {
        {Behavior::Simulator, {0.2f, 1, 0.8f, 0.75f}, {0.25f, 1, 0.5f, 0.75f}, 0.1f, 1},
        {Behavior::Racing, {0.2f, 1, 0.8f, 0.75f}, {0.3f, 1, 0.25f, 0.75f}, 0.25f, 1},
        {Behavior::SemiArcade, {0.2f, 2, 2, 2}, {0.25f, 2, 2, 2}, 0.35f, 1},
        {Behavior::Drift, {0.2f, 1, 0.8f, 0.75f}, {0.9f, 1, 0.7f, 2}, 0.15f, 1},
        {Behavior::Fun, {0.2f, 2, 2, 2}, {0.25f, 2, 2, 2}, 0.75f, 2},
        {Behavior::Custom, {tf.extremumSlip, tf.extremumValue, tf.asymptoteSlip, tf.asymptoteValue},
         {ts.extremumSlip, ts.extremumValue, ts.asymptoteSlip, ts.asymptoteValue}, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behavior));
        Zavor_Settings::Instance().behaviorType = c.behavior;
        Zavor_CarControllerV3& car = spawn([&](Zavor_CarControllerV3& ctl) {
            for (int i = 0; i < 4; ++i) {
                eng::WheelPhysics& p = *wheel(ctl, i).getComponent<eng::WheelPhysics>();
                p.forwardFriction = tf;
                p.sidewaysFriction = ts;
                p.forceAppPointDistance = i == 0 ? 0.0f : 5.0f;
            }
        });
        for (int i = 0; i < 4; ++i) {
            const Zavor_WheelCollider& w = wheel(car, i);
            const eng::WheelPhysics& p = physics(car, i);
            for (const eng::FrictionCurve* curve : {&w.forwardFrictionCurve, &p.forwardFriction}) {
                EXPECT_FLOAT_EQ(curve->extremumSlip, c.forward[0]);
                EXPECT_FLOAT_EQ(curve->extremumValue, c.forward[1]);
                EXPECT_FLOAT_EQ(curve->asymptoteSlip, c.forward[2]);
                EXPECT_FLOAT_EQ(curve->asymptoteValue, c.forward[3]);
                EXPECT_FLOAT_EQ(curve->stiffness, tf.stiffness);
            }
            for (const eng::FrictionCurve* curve : {&w.sidewaysFrictionCurve, &p.sidewaysFriction}) {
                EXPECT_FLOAT_EQ(curve->extremumSlip, c.sideways[0]);
                EXPECT_FLOAT_EQ(curve->extremumValue, c.sideways[1]);
                EXPECT_FLOAT_EQ(curve->asymptoteSlip, c.sideways[2]);
                EXPECT_FLOAT_EQ(curve->asymptoteValue, c.sideways[3]);
                EXPECT_FLOAT_EQ(curve->stiffness, ts.stiffness);
            }
            EXPECT_FLOAT_EQ(w.orgForwardStiffnessValue(), tf.stiffness);
            EXPECT_FLOAT_EQ(w.orgSidewaysStiffnessValue(), ts.stiffness);
            EXPECT_FLOAT_EQ(p.forceAppPointDistance, i == 0 ? c.appLow : c.appHigh);
            EXPECT_FLOAT_EQ(p.mass, car.rigidBody()->mass / 15.0f);
        }
        engine().destroy(car.gameObject());
        engine().runFrame(0);
    }
}

TEST_F(WheelRig, DriftBehaviourTurnsAFrontDrivenCarIntoARearDrivenOneOnce) {
    const std::string text =
        "Current behavior mode is ''Drift'', but your vehicle named WheelRig was FWD. You have to use RWD, AWD, or "
        "BIASED to rear wheels. Setting it to *RWD* now. ";
    eng::log::clearLines();
    Zavor_CarControllerV3& drift = spawn([](Zavor_CarControllerV3& c) {
        c._wheelTypeChoise = Zavor_CarControllerV3::WheelType::FWD;
    });
    EXPECT_EQ(drift._wheelTypeChoise, Zavor_CarControllerV3::WheelType::RWD);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, text), 1u);

    Zavor_Settings::Instance().behaviorType = Behavior::Racing;
    Zavor_CarControllerV3& racing = spawn([](Zavor_CarControllerV3& c) {
        c._wheelTypeChoise = Zavor_CarControllerV3::WheelType::FWD;
    });
    EXPECT_EQ(racing._wheelTypeChoise, Zavor_CarControllerV3::WheelType::FWD);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "Current behavior mode"), 1u);
}

// ---- creation: emitters, particles, skid-mark manager ------------------------------------------

TEST_F(WheelRig, EachWheelGetsItsOwnSkidEmitterAndOneParticleSystemPerGround) {
    Zavor_CarControllerV3& car = spawn();
    for (int i = 0; i < 4; ++i) {
        Zavor_WheelCollider& w = wheel(car, i);
        eng::AudioSource* skid = w.skidAudioSource();
        ASSERT_NE(skid, nullptr);
        EXPECT_EQ(skid->gameObject().name(), "Skid Sound AudioSource");
        EXPECT_EQ(skid->transform().parent(), &car.transform());
        EXPECT_LT(eng::distance(skid->transform().position(), w.transform().position()), 1e-5f);
        EXPECT_TRUE(skid->loop);
        EXPECT_FLOAT_EQ(skid->volume(), 0);
        EXPECT_FLOAT_EQ(skid->minDistance, 5);
        EXPECT_FLOAT_EQ(skid->maxDistance, 50);

        ASSERT_EQ(w.wheelParticles().size(), 2u);
        for (eng::ParticleSystem* p : w.wheelParticles()) {
            ASSERT_NE(p, nullptr);
            EXPECT_FALSE(p->emissionEnabled);
            EXPECT_EQ(p->transform().parent(), &w.transform());
            EXPECT_LT(eng::length(p->transform().localPosition()), 1e-6f);
        }
    }
    // One manager serves every wheel of every car.
    spawn();
    EXPECT_EQ(engine().findObjectsOfType<Zavor_Skidmarks>().size(), 1u);
}

TEST_F(WheelRig, SharedAudioSourcesGiveOneSkidEmitterForAllFourWheels) {
    Zavor_Settings::Instance().useSharedAudioSources = true;
    Zavor_CarControllerV3& car = spawn();
    eng::AudioSource* shared = wheel(car, 0).skidAudioSource();
    ASSERT_NE(shared, nullptr);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(wheel(car, i).skidAudioSource(), shared);
    EXPECT_EQ(car.transform().find("All Audio Sources/Skid Sound AudioSource"), &shared->transform());
}

TEST_F(WheelRig, SwitchedOffEffectsLeaveNoParticlesAndNoSkidMarks) {
    Zavor_Settings::Instance().dontUseAnyParticleEffects = true;
    Zavor_Settings::Instance().dontUseSkidmarks = true;
    Zavor_CarControllerV3& car = spawn();
    eng::Collider& road = ground(asphalt);
    car.rigidBody()->setVelocity({0, 0, 10});
    touch(car, 0, road, 0.1f, 0.6f);
    for (int step = 0; step < 6; ++step) wheel(car, 0).onPhysicsStep();
    EXPECT_TRUE(wheel(car, 0).wheelParticles().empty());
    EXPECT_EQ(engine().findObjectOfType<Zavor_Skidmarks>(), nullptr);
    // The slip figures still update for the controller.
    EXPECT_FLOAT_EQ(wheel(car, 0).totalSlip, 0.6f + 0.05f);
    EXPECT_EQ(wheel(car, 0).lastSkidmark, -1);
}

// ---- camber and track offset -------------------------------------------------------------------

TEST_F(WheelRig, CamberRollsLeftWheelsNegativeAndRightWheelsPositive) {
    Zavor_CarControllerV3& car = spawn();
    car.frontCamber = 3;
    car.rearCamber = -2;
    const float expected[4] = {-3, 3, 2, -2};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kWheelNames[i]);
        Zavor_WheelCollider& w = wheel(car, i);
        w.onPhysicsStep();  // copies the axle's camber from the controller
        w.WheelCamber();
        EXPECT_FLOAT_EQ(w.camberValue(), i < 2 ? 3.0f : -2.0f);
        const float roll = w.transform().localEulerAngles().z;
        EXPECT_NEAR(eng::deltaAngle(0, roll), expected[i], 1e-3f);
        // Applying it again does not roll further.
        w.WheelCamber();
        EXPECT_NEAR(eng::deltaAngle(0, w.transform().localEulerAngles().z), expected[i], 1e-3f);
    }
    // A new camber, and a wheel turned by other code, both show at the next call.
    car.frontCamber = -1;
    Zavor_WheelCollider& fl = wheel(car, 0);
    fl.onPhysicsStep();
    fl.WheelCamber();
    EXPECT_NEAR(eng::deltaAngle(0, fl.transform().localEulerAngles().z), 1.0f, 1e-3f);
    fl.transform().setLocalEulerAngles({0, 30, 0});
    fl.WheelCamber();
    EXPECT_NEAR(eng::deltaAngle(0, fl.transform().localEulerAngles().y), 30.0f, 1e-3f) << "the turn is kept";
    EXPECT_NEAR(eng::deltaAngle(0, fl.transform().localEulerAngles().z), 1.0f, 1e-3f);
}

// WheelCamber keeps the angles it took apart and skips a write that would
// store the same bits, at once when the last write left the very rotation
// the angles came from; what the wheel holds after each call must be exactly
// what taking the angles apart and writing them back every time leaves. The
// first frames of each camber are the ones where the wheel holds the last
// write's result while the angles came from an earlier rotation: the write
// must not be skipped there.
TEST_F(WheelRig, CamberLeavesTheSameBitsAsWritingEveryFrame) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 0);
    eng::Transform& t = w.transform();
    t.setLocalEulerAngles({1, 7, 0});
    // The rule as written: angles from the rotation read when it changed,
    // written back with the axle's roll (front left: -camber).
    bool kept = false;
    eng::Quat from;
    eng::Vec3 angles;
    auto expected = [&](eng::Quat now, float camber) {
        if (!kept || now.x != from.x || now.y != from.y || now.z != from.z || now.w != from.w) {
            from = now;
            angles = now.toEuler();
            kept = true;
        }
        return eng::Quat::fromEuler(angles.x, angles.y, -camber);
    };
    auto same = [](eng::Quat a, eng::Quat b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Settled camber; other code turning the wheel, then turning it to the
    // same rotation again (the one the angles were last taken from); camber
    // changed and changed back.
    const struct {
        float camber;
        bool turnFirst;
    } frames[] = {{2, false}, {2, false}, {2, false}, {2, false}, {2, true}, {2, true}, {2, false}, {2, false},
                  {-1, false}, {-1, false}, {2, false}, {2, false}, {0, false}, {0, false}};
    int frame = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(frame++);
        if (f.turnFirst) t.setLocalEulerAngles({0, 30, 5});
        car.frontCamber = f.camber;
        w.onPhysicsStep();  // copies the axle's camber
        const eng::Quat want = expected(t.localRotation(), f.camber);
        w.WheelCamber();
        EXPECT_TRUE(same(t.localRotation(), want));
    }
}

TEST_F(WheelRig, OffsetAlwaysStartsFromTheCapturedPosition) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 0);
    w.transform().setLocalPosition({-0.8f, 0.3f, 1.3f});
    w.startWheelPosition();
    w.Offset(0.05f);
    EXPECT_FLOAT_EQ(w.transform().localPosition().x, -0.75f);
    // The suspension's height and the wheelbase are the current ones.
    w.transform().setLocalPosition({w.transform().localPosition().x, 0.25f, 1.4f});
    w.Offset(0.05f);
    EXPECT_FLOAT_EQ(w.transform().localPosition().x, -0.75f);
    EXPECT_FLOAT_EQ(w.transform().localPosition().y, 0.25f);
    EXPECT_FLOAT_EQ(w.transform().localPosition().z, 1.4f);
    w.Offset(0);
    EXPECT_FLOAT_EQ(w.transform().localPosition().x, -0.8f);
}

// ---- the visible wheel ----------------------------------------------------------------------------

// The rig's car with a body box, at `at` over a 200 m asphalt road whose
// top face is at y = 0.
class RoadRig : public WheelRig {
protected:
    Zavor_CarControllerV3& spawnOnRoad(eng::Vec3 at) {
        Zavor_CarControllerV3& car = spawn([](Zavor_CarControllerV3& c) {
            auto& body = c.gameObject().addComponent<eng::BoxCollider>();
            body.center = {0, 0.6f, 0};
            body.size = {1.6f, 0.5f, 3.8f};
        });
        eng::Collider& road = ground(asphalt);
        static_cast<eng::BoxCollider&>(road).size = {200, 1, 200};
        road.transform().setPosition({0, -0.5f, 0});
        car.transform().setPosition(at);
        return car;
    }
};

TEST_F(RoadRig, WheelModelsSitOnTheGroundOneRadiusAboveTheContact) {
    Zavor_Settings::Instance().runEngineAtAwake = false;
    Zavor_CarControllerV3& car = spawnOnRoad({0, 0.2f, 0});
    engine().runFor(2.0f, kStep);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kWheelNames[i]);
        Zavor_WheelCollider& w = wheel(car, i);
        ASSERT_TRUE(w.isGrounded);
        const eng::Vec3 model = w.wheelModel->transform().position();
        const eng::Vec3 axle = w.transform().position();
        EXPECT_NEAR(model.y, 0.3f, 0.02f);  // radius 0.3 above the road
        EXPECT_NEAR(model.x, axle.x, 0.02f);
        EXPECT_NEAR(model.z, axle.z, 0.02f);
    }
}

// A car rolling along in first gear, where the steering places the front
// models again in every physics step: each model, front or rear, spins by its
// wheel's revs over one frame time per frame, so all four turn together on
// screen (the steering's placement adds no spin of its own).
TEST_F(RoadRig, EveryWheelModelSpinsOnceAFrameByItsWheelsRevs) {
    Zavor_CarControllerV3& car = spawnOnRoad({0, 0.2f, -60});
    engine().runFor(1.0f, kStep);
    car.rigidBody()->setVelocity(car.transform().forward() * 10.0f);  // 36 km/h, rolling
    ASSERT_EQ(car.currentGear, 0);

    float start[4], expected[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) start[i] = wheel(car, i).wheelRotationValue();
    for (int frame = 0; frame < 50; ++frame) {
        engine().runFrame(kStep);
        for (int i = 0; i < 4; ++i) expected[i] += physics(car, i).rpm() * 6.0f * kStep;
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kWheelNames[i]);
        const float turned = wheel(car, i).wheelRotationValue() - start[i];
        EXPECT_GT(expected[i], 1000.0f);  // degrees: the wheel really rolled
        EXPECT_NEAR(turned, expected[i], 1e-3f * expected[i]);
    }

    // The steering's re-align turns the spinning model to a new angle with
    // the bits of a rotation worked out afresh from the kept spin.
    Zavor_WheelCollider& fl = wheel(car, 0);
    car.applyCounterSteering = false;  // in any gear: the plain steering path
    car.steerAngle = 30;
    car.steerInput = 0.5f;
    car.ApplySteering(fl);
    eng::Transform& model = fl.wheelModel->transform();
    const eng::Quat aligned = model.localRotation();
    const eng::Quat wheelWorld = fl.transform().rotation();
    model.setRotation(wheelWorld *
                      eng::Quat::fromEuler(fl.modelSpinValue(), physics(car, 0).steerAngle, wheelWorld.z));
    EXPECT_TRUE(bitIdentical(aligned, model.localRotation()));
}

// The model's turn from one frame to the next, degrees about the wheel's own
// x axis (-180..180): the model's rotation taken relative to its physics
// wheel's world rotation, compared with that of the frame before.
float visibleTurn(eng::Quat before, eng::Quat now) {
    const eng::Quat d = eng::inverse(before) * now;
    // q and -q are the same rotation: take the one with w >= 0, whose angle is within half a turn.
    return 2.0f * std::atan2(d.w < 0 ? -d.x : d.x, std::fabs(d.w)) * eng::kRad2Deg;
}

// However long the race, every frame turns each model by its wheel's revs
// over the frame time: the summed spin a long drive leaves does not make the
// models turn in jerks, or stand still at a crawl. Spin summed to 1e6 degrees
// is about ten minutes of driving, 5e7 an hour of hard driving (2300 rev/min).
TEST_F(RoadRig, WheelModelsTurnByTheirRevsEveryFrameAfterALongDrive) {
    struct Case {
        float summedSpin;  // degrees, wheelRotation when the measurement starts
        float speed;       // m/s, forward
    };
    const Case cases[] = {{0, 1.5f}, {0, 10}, {1e6f, 1.5f}, {5e7f, 1.5f}, {5e7f, 10}, {-5e7f, 10}, {4e8f, 10}};
    Zavor_CarControllerV3& car = spawnOnRoad({0, 0.2f, -60});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "spin " << c.summedSpin << " speed " << c.speed);
        car.transform().setPositionAndRotation({0, 0.2f, -60}, eng::Quat::identity());
        car.rigidBody()->setVelocity({});
        car.rigidBody()->setAngularVelocity({});
        engine().runFor(1.0f, kStep);
        car.rigidBody()->setVelocity(car.transform().forward() * c.speed);
        engine().runFrame(kStep);
        eng::Quat before[4];
        for (int i = 0; i < 4; ++i) {
            Zavor_WheelCollider& w = wheel(car, i);
            w.setWheelRotationForTests(c.summedSpin);
            engine().runFrame(0);  // no game time: places the model at the new spin, turns it by nothing
            before[i] = eng::inverse(w.transform().rotation()) * w.wheelModel->transform().rotation();
        }
        float worst = 0, smallest = 1e9f;
        for (int frame = 0; frame < 25; ++frame) {
            engine().runFrame(kStep);
            for (int i = 0; i < 4; ++i) {
                Zavor_WheelCollider& w = wheel(car, i);
                const eng::Quat now = eng::inverse(w.transform().rotation()) * w.wheelModel->transform().rotation();
                const float expected = physics(car, i).rpm() * 6.0f * kStep;
                worst = std::max(worst, std::fabs(visibleTurn(before[i], now) - expected));
                smallest = std::min(smallest, std::fabs(expected));
                before[i] = now;
            }
        }
        EXPECT_GT(smallest, 1.0f);   // degrees a frame: every wheel really turned
        EXPECT_LT(worst, 0.02f);     // degrees
    }
}

// The spin the model shows stays within one turn and moves each frame by the
// wheel's revs over the frame time, whole turns aside, at every frame length:
// at 12 m/s a 0.02 s frame turns a wheel by some 45 degrees, a 1/3 s frame
// (a stalled phone) by more than a turn.
TEST_F(RoadRig, TheModelsSpinStaysWithinOneTurnAtShortAndLongFrames) {
    Zavor_CarControllerV3& car = spawnOnRoad({0, 0.2f, -60});
    for (const float frameTime : {kStep, 1.0f / 3.0f}) {
        SCOPED_TRACE(::testing::Message() << "frame " << frameTime << " s");
        car.transform().setPositionAndRotation({0, 0.2f, -60}, eng::Quat::identity());
        car.rigidBody()->setVelocity({});
        car.rigidBody()->setAngularVelocity({});
        engine().runFor(1.0f, kStep);  // settled on its wheels
        car.rigidBody()->setVelocity(car.transform().forward() * 12.0f);
        engine().runFrame(kStep);
        float before[4], biggestTurn = 0;
        for (int i = 0; i < 4; ++i) before[i] = wheel(car, i).modelSpinValue();
        const int frames = frameTime > kStep ? 4 : 20;  // each case crosses +-180 degrees several times
        for (int frame = 0; frame < frames; ++frame) {
            car.rigidBody()->setVelocity(car.transform().forward() * 12.0f);  // m/s, held against the drag
            engine().runFrame(frameTime);
            for (int i = 0; i < 4; ++i) {
                const float spin = wheel(car, i).modelSpinValue();
                const float turn = physics(car, i).rpm() * 6.0f * frameTime;  // degrees
                biggestTurn = std::max(biggestTurn, std::fabs(turn));
                EXPECT_LE(std::fabs(spin), 180.0f) << "wheel " << i;
                EXPECT_NEAR(std::remainder(spin - before[i] - turn, 360.0f), 0.0f, 1e-3f) << "wheel " << i;
                before[i] = spin;
            }
        }
        EXPECT_GT(biggestTurn, frameTime > kStep ? 360.0f : 30.0f);  // degrees a frame: the case it stands for
    }
}

// The model's rotation keeps the steer angle's sine and cosine while the
// angle keeps its bits: whatever the steer does between calls (turned, held,
// back to an earlier angle, -0 after +0), the model ends with the bits that
// working fromEuler out afresh would store.
TEST_F(WheelRig, WheelModelFollowsEverySteerChangeWithTheBitsOfAFreshRotation) {
    Zavor_CarControllerV3& car = spawn();
    car.transform().setRotation(eng::Quat::fromEuler(3, 40, -2));  // a wheel z that is not 0
    Zavor_WheelCollider& w = wheel(car, 0);
    eng::Transform& model = w.wheelModel->transform();
    const float steers[] = {0.0f, 25.0f, 25.0f, -25.0f, 25.0f, -0.0f, 0.0f, 12.5f, 12.5f};
    for (float steer : steers) {
        SCOPED_TRACE(steer);
        physics(car, 0).steerAngle = steer;
        w.WheelAlign();
        const eng::Quat aligned = model.localRotation();
        // The wheel is at rest (0 rpm), so its spin angle stays 0.
        const eng::Quat wheelWorld = w.transform().rotation();
        model.setRotation(wheelWorld * eng::Quat::fromEuler(0.0f, steer, wheelWorld.z));
        const eng::Quat fresh = model.localRotation();
        EXPECT_TRUE(bitIdentical(aligned, fresh));
    }
}

// The model is placed along a ray from the physics wheel's centre, taken
// through the wheel's transform, and turned by the wheel's rotation with an
// extra roll from its z; the point, the wheel's up and the roll are kept
// while nothing under them moved. Whatever moves between two placements (the
// car, the holder above the wheel, the wheel itself, its centre, its parent
// link), the hanging model must ease towards the point worked out afresh and
// take the rotation worked out afresh, bit for bit. The first turn is about
// the wheel's own centre: the ray origin stays where it was, only the up and
// the roll change. Between placements the wheel's up read by the anti-roll
// bars must be the fresh one too.
TEST_F(WheelRig, WheelModelFollowsEveryMoveOfTheWheelOrWhatCarriesIt) {
    Zavor_CarControllerV3& car = spawn();  // no ground: every wheel hangs
    Zavor_WheelCollider& w = wheel(car, 0);
    eng::Transform& t = w.transform();
    eng::Transform& holder = *t.parent();
    eng::Transform& model = w.wheelModel->transform();
    eng::WheelPhysics& p = physics(car, 0);
    // Takes the model's rotation as setRotation would store it, without
    // touching the model: a sibling under the same parent.
    eng::Transform& probe = engine().createObject("Probe", model.parent()).transform();
    const struct {
        const char* what;
        std::function<void()> move;
    } moves[] = {
        {"nothing", [] {}},
        {"nothing again", [] {}},
        {"wheel turned about its centre", [&] { t.setLocalRotation(eng::Quat::fromEuler(0, 0, 4)); }},
        // Off the origin from here on, so the wheel's own turn and scale move it too.
        {"centre moved", [&] { p.center = {0, 0.2f, 0}; }},
        {"car moved", [&] { car.transform().setPosition({1, 2, 3}); }},
        {"car turned", [&] { car.transform().setRotation(eng::Quat::fromEuler(0, 30, 5)); }},
        {"car scaled", [&] { car.transform().setLocalScale({1, 1.5f, 1}); }},
        {"holder moved", [&] { holder.setLocalPosition({0, 0.1f, 0}); }},
        {"holder turned", [&] { holder.setLocalRotation(eng::Quat::fromEuler(2, 0, 0)); }},
        {"wheel moved", [&] { t.setLocalPosition(t.localPosition() + eng::Vec3{0.05f, 0, 0}); }},
        {"wheel turned", [&] { t.setLocalRotation(eng::Quat::fromEuler(0, 0, 3)); }},
        {"wheel scaled", [&] { t.setLocalScale({1, 0.9f, 1}); }},
        {"wheel hung from the car", [&] { t.setParent(&car.transform(), false); }},
        {"nothing after all that", [] {}},
    };
    w.WheelAlign();
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        m.move();
        // The up the anti-roll bars read between placements: kept from the
        // last one only while nothing moved.
        const eng::Vec3 keptUp = w.worldUp();
        const eng::Vec3 freshUp = t.up();
        EXPECT_TRUE(bitIdentical(keptUp, freshUp));
        // WheelAlign's air rule, worked out from scratch.
        const float scaleY = t.localScale().y;
        const eng::Vec3 up = t.rotation() * eng::Vec3::up();
        const eng::Vec3 hanging = t.transformPoint(p.center) - up * (p.suspensionDistance * scaleY);
        const eng::Vec3 target = eng::lerp(model.position(), hanging, eng::Time::deltaTime() * 10.0f);
        const eng::Vec3 want = model.parent()->inverseTransformPoint(target);
        // At rest (0 rpm) and unsteered, so only the roll from z is added.
        const eng::Quat wheelWorld = t.rotation();
        probe.setRotation(wheelWorld * eng::Quat::fromEuler(0.0f, 0.0f, wheelWorld.z));
        const eng::Quat wantTurn = probe.localRotation();
        w.WheelAlign();
        const eng::Vec3 got = model.localPosition();
        EXPECT_TRUE(bitIdentical(got, want));
        const eng::Quat gotTurn = model.localRotation();
        EXPECT_TRUE(bitIdentical(gotTurn, wantTurn));
    }
}

TEST_F(WheelRig, MissingWheelModelSwitchesTheWheelComponentOff) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 2);
    w.wheelModel = nullptr;
    eng::log::clearLines();
    w.WheelAlign();
    EXPECT_FALSE(w.enabled());
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "RL wheel of the WheelRig is missing wheel model. This wheel is "
                                                    "disabled"),
              1u);
    engine().runFrames(3, kStep);  // inert from now on: no second message
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "is missing wheel model"), 1u);
    EXPECT_TRUE(wheel(car, 0).enabled());
}

}  // namespace
