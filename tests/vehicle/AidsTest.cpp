// Steering lock, counter-steer, brakes and ABS, stability control, steering
// and traction helpers, on the small test car with posed wheel contacts.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "AidsDamageRig.h"
#include "engine/math/Quat.h"

using rig::Car;

namespace {

class AidsTest : public rig::RigTest {};

TEST_F(AidsTest, SteeringLockFallsWithSpeedAndBoundsTheFrontWheels) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    c.applyCounterSteering = false;
    ASSERT_FLOAT_EQ(c.orgSteerAngleValue(), 40.0f);

    struct Case {
        float speed, lock;
    };
    for (const Case k : {Case{0, 40}, Case{50, 27.5f}, Case{100, 15}, Case{180, 15}}) {
        c.speed = k.speed;
        c.SteeringLock();
        EXPECT_FLOAT_EQ(c.steerAngle, k.lock) << "at " << k.speed << " km/h";
    }

    // Full right at 50 km/h: both front wheels and the calipers at the lock.
    c.speed = 50;
    c.SteeringLock();
    c.steerInput = 1;
    c.ApplySteering(*car.fl);
    c.ApplySteering(*car.fr);
    EXPECT_FLOAT_EQ(car.physics(car.fl).steerAngle, 27.5f);
    EXPECT_FLOAT_EQ(car.physics(car.fr).steerAngle, 27.5f);
    EXPECT_FLOAT_EQ(c.caliperRotationAngle, 27.5f);
}

TEST_F(AidsTest, SteeringWheelModelTurnsSixTimesTheRoadWheelTheOtherWay) {
    eng::GameObject* wheelModel = nullptr;
    Car car = makeCar([&](Zavor_CarControllerV3& c) {
        wheelModel = &c.gameObject().engine().createObject("Steering Wheel", &c.transform());
        c.SteeringWheel = wheelModel;
    });
    car.root->transform().setRotation(eng::Quat::angleAxis(30, eng::Vec3::up()));
    car.fl->steerAngle = 5;
    car.ctl->SteeringLock();
    const eng::Quat expected = eng::Quat::angleAxis(30, eng::Vec3::up()) * eng::Quat::fromEuler(20, 0, -30);
    EXPECT_LT(eng::angleBetween(wheelModel->transform().rotation(), expected), 0.01f);
}

TEST_F(AidsTest, CounterSteerAddsTheDriftAngleOutsideFirstGearAndReverse) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    struct Case {
        bool counterSteer;
        int gear;
        float input, drift, expected;
    };
    const Case cases[] = {
        {true, 1, 0.0f, -0.3f, -12.0f},  // stick centred, the wheels follow the slide
        {true, 1, 1.0f, 0.5f, 40.0f},    // clamped to the lock
        {true, 1, -1.0f, -0.5f, -40.0f},
        {true, 0, 0.0f, -0.3f, 0.0f},    // first gear (and reverse): driver's input only
        {false, 2, 0.5f, -0.3f, 20.0f},  // assist off
    };
    for (const Case& k : cases) {
        c.applyCounterSteering = k.counterSteer;
        c.currentGear = k.gear;
        c.steerAngle = 40;
        c.steerInput = k.input;
        c.driftAngle = k.drift;
        c.ApplySteering(*car.fl);
        EXPECT_FLOAT_EQ(car.physics(car.fl).steerAngle, k.expected)
            << "gear " << k.gear << " input " << k.input << " drift " << k.drift;
        EXPECT_FLOAT_EQ(c.caliperRotationAngle, k.expected);
    }
}

TEST_F(AidsTest, PlainSteeringRealignsTheWheelModelAtOnceCounterSteerLeavesItToTheFrame) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    eng::Transform& model = c.FrontLeftWheelTransform->transform();
    auto modelYaw = [&] { return eng::deltaAngle(0, model.rotation().toEuler().y); };

    c.steerAngle = 40;
    c.currentGear = 2;
    c.applyCounterSteering = true;
    c.steerInput = 0.5f;
    c.driftAngle = 0;
    const float before = modelYaw();
    c.ApplySteering(*car.fl);
    EXPECT_FLOAT_EQ(car.physics(car.fl).steerAngle, 20.0f);
    EXPECT_NEAR(modelYaw(), before, 1e-3f);

    c.applyCounterSteering = false;
    c.steerInput = -0.25f;
    c.ApplySteering(*car.fl);
    EXPECT_NEAR(modelYaw(), -10.0f, 0.01f);
}

TEST_F(AidsTest, ServiceBrakeSplitsByBalanceAndTheHandbrakeWorksTheRearOnly) {
    Car car = makeCar([](Zavor_CarControllerV3& c) { c.ABS = false; });
    Zavor_CarControllerV3& c = *car.ctl;
    car.groundAll();
    c.brakeTorque = 3000;
    c.brakeFR = 0.7f;
    c.brakeInput = 1;
    c.handbrakeInput = 0;
    c.Braking();
    EXPECT_FLOAT_EQ(car.physics(car.fl).brakeTorque, 2100);
    EXPECT_FLOAT_EQ(car.physics(car.fr).brakeTorque, 2100);
    EXPECT_FLOAT_EQ(car.physics(car.rl).brakeTorque, 900);
    EXPECT_FLOAT_EQ(car.physics(car.rr).brakeTorque, 900);

    // Handbrake pulled with the pedal still down: the rears get the full
    // torque x handbrake, the fronts keep what they had.
    car.physics(car.fl).brakeTorque = 123;
    car.physics(car.fr).brakeTorque = 456;
    c.handbrakeInput = 1;
    c.Braking();
    EXPECT_FLOAT_EQ(car.physics(car.rl).brakeTorque, 3000);
    EXPECT_FLOAT_EQ(car.physics(car.rr).brakeTorque, 3000);
    EXPECT_FLOAT_EQ(car.physics(car.fl).brakeTorque, 123);
    EXPECT_FLOAT_EQ(car.physics(car.fr).brakeTorque, 456);
}

TEST_F(AidsTest, AbsReleasesALockingWheelUnlessTheHandbrakeIsPulled) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    c.ABSThreshold = 0.35f;
    struct Case {
        bool abs;
        float handbrake, slip, brake, expectedTorque;
        bool expectedAct;
    };
    const Case cases[] = {
        {true, 0.0f, -0.5f, 2100, 0, true},     // locking: released for this step
        {true, 0.0f, 0.5f, 2100, 0, true},      // spinning counts the same
        {true, 0.0f, -0.2f, 2100, 2100, false},
        {true, 0.0f, -0.35f, 2100, 0, true},    // at the threshold
        {true, 0.0f, -0.8f, 0.4f, 0.4f, false}, // a feather-light brake: 0.8 x 0.4 < 0.35
        {true, 0.5f, -0.5f, 2100, 2100, false}, // handbrake: ABS stands aside (flag untouched)
        {false, 0.0f, -0.9f, 2100, 2100, false},
    };
    for (const Case& k : cases) {
        c.ABS = k.abs;
        c.ABSAct = false;
        c.handbrakeInput = k.handbrake;
        car.ground(car.fl, k.slip);
        c.ApplyBrakeTorque(*car.fl, k.brake);
        EXPECT_FLOAT_EQ(car.physics(car.fl).brakeTorque, k.expectedTorque) << "slip " << k.slip;
        EXPECT_EQ(c.ABSAct, k.expectedAct) << "slip " << k.slip;
    }

    // Through the handbrake path: the rear wheels lock as the driver wants.
    c.ABS = true;
    c.brakeTorque = 3000;
    c.handbrakeInput = 1;
    car.ground(car.rl, -1.0f);
    car.ground(car.rr, -1.0f);
    c.Braking();
    EXPECT_FLOAT_EQ(car.physics(car.rl).brakeTorque, 3000);
    EXPECT_FLOAT_EQ(car.physics(car.rr).brakeTorque, 3000);
}

TEST_F(AidsTest, StabilityControlFlagsAndBrakesOnlyWhenBothAxlesSlide) {
    Car car = makeCar([](Zavor_CarControllerV3& c) { c.ABS = false; });
    Zavor_CarControllerV3& c = *car.ctl;
    c.brakeTorque = 3000;
    c.ESPThreshold = 0.25f;
    c.ESPStrength = 0.5f;
    struct Case {
        float front, rear;  // summed sideways slip per axle
        bool over, under;
        float brakeFL, brakeFR;  // -1: keeps the service brake value
    };
    const Case cases[] = {
        {0.3f, 0.1f, true, false, -1, -1},
        {0.1f, 0.3f, false, true, -1, -1},
        {0.1f, 0.1f, false, false, -1, -1},
        {0.3f, -0.4f, true, false, 600, 0},
        {-0.3f, 0.4f, true, false, 0, 600},
    };
    for (const Case& k : cases) {
        car.ground(car.fl, 0, k.front / 2);
        car.ground(car.fr, 0, k.front / 2);
        car.ground(car.rl, 0, k.rear / 2);
        car.ground(car.rr, 0, k.rear / 2);
        car.physics(car.fl).brakeTorque = 77;
        car.physics(car.fr).brakeTorque = 77;
        c.ESPCheck(0, 0);
        EXPECT_NEAR(c.frontSlip, k.front, 1e-6f);
        EXPECT_NEAR(c.rearSlip, k.rear, 1e-6f);
        EXPECT_EQ(c.overSteering, k.over) << k.front << "/" << k.rear;
        EXPECT_EQ(c.underSteering, k.under) << k.front << "/" << k.rear;
        EXPECT_EQ(c.ESPAct, k.over || k.under);
        EXPECT_NEAR(car.physics(car.fl).brakeTorque, k.brakeFL < 0 ? 77 : k.brakeFL, 1e-3f);
        EXPECT_NEAR(car.physics(car.fr).brakeTorque, k.brakeFR < 0 ? 77 : k.brakeFR, 1e-3f);
    }
}

TEST_F(AidsTest, SteeringHelperMakesItsMarkersOnItsFirstStepAndNothingElse) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    car.groundAll();
    car.body->setVelocity({0, 0, 10});
    car.body->setAngularVelocity({0, 1, 0});
    c.velocityAngle = -99;
    c.SteerHelper();
    ASSERT_NE(c.steeringDirection, nullptr);
    ASSERT_NE(c.velocityDirection, nullptr);
    EXPECT_EQ(c.steeringDirection->name(), "Steering Direction");
    EXPECT_EQ(c.velocityDirection->name(), "Velocity Direction");
    EXPECT_EQ(c.steeringDirection->transform().parent(), &car.root->transform());
    EXPECT_EQ(c.steeringDirection->transform().localPosition(), (eng::Vec3{0.3f, 2, 0}));
    EXPECT_EQ(c.velocityDirection->transform().localPosition(), (eng::Vec3{-0.3f, 2, 0}));
    EXPECT_EQ(c.velocityDirection->transform().localScale(), (eng::Vec3{0.1f, 0.1f, 3}));
    EXPECT_EQ(c.velocityAngle, -99.0f);

    // The second step works: yaw rate 1 rad/s forwards reads 57.29578 °/s.
    c.SteerHelper();
    EXPECT_FLOAT_EQ(c.velocityAngle, 57.29578f);
}

// The steering marker is rewritten only when the write would change its
// bits: whatever the wheel angle does (turned, held, back, -0 after +0) and
// whatever else wrote the marker, it holds what writing every step leaves.
TEST_F(AidsTest, SteeringMarkerHoldsTheFrontWheelAngleAfterEveryStep) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    car.groundAll();
    car.body->setVelocity({0, 0, 10});
    c.SteerHelper();  // markers
    eng::Transform& mark = c.steeringDirection->transform();
    const auto bits = [](eng::Quat q) {
        return std::array<std::uint32_t, 4>{std::bit_cast<std::uint32_t>(q.x), std::bit_cast<std::uint32_t>(q.y),
                                            std::bit_cast<std::uint32_t>(q.z), std::bit_cast<std::uint32_t>(q.w)};
    };
    struct Step { float angle; bool disturb; };
    const Step steps[] = {{0, false},  {20, false}, {20, false}, {20, true}, {-20, false},
                          {20, false}, {-0.0f, false}, {0, false}, {0, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.angle);
        if (s.disturb) mark.setLocalRotation(eng::Quat::angleAxis(45, eng::Vec3::up()));
        c.FrontLeftWheelCollider->steerAngle = s.angle;
        c.SteerHelper();
        EXPECT_EQ(bits(mark.localRotation()), bits(eng::normalized(eng::Quat::angleAxis(s.angle, eng::Vec3::up()))));
    }
}

TEST_F(AidsTest, SteeringHelperDoesNothingWithAWheelInTheAir) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    car.groundAll();
    c.SteerHelper();  // markers
    car.lift(car.rr);
    car.body->setVelocity({0, 0, 10});
    car.body->setAngularVelocity({0, 1, 0});
    c.velocityAngle = -99;
    c.SteerHelper();
    EXPECT_EQ(c.velocityAngle, -99.0f);
    EXPECT_EQ(car.body->velocity(), (eng::Vec3{0, 0, 10}));
}

TEST_F(AidsTest, SteeringHelperTurnsTheVelocityWithTheCarButNotAcrossTheWrap) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    car.groundAll();
    auto setHeading = [&](float deg) { car.root->transform().setRotation(eng::Quat::angleAxis(deg, eng::Vec3::up())); };
    auto travelHeading = [&] {
        const eng::Vec3 v = car.body->velocity();
        return std::atan2(v.x, v.z) * eng::kRad2Deg;
    };
    c.SteerHelper();  // markers

    // 0° -> 4°: the velocity follows by 4 x (0.1 x helperQ 1 x 0.5) = 0.2°.
    setHeading(0);
    car.body->setVelocity({0, 0, 10});
    c.SteerHelper();
    EXPECT_NEAR(travelHeading(), 0.0f, 1e-4f);
    setHeading(4);
    car.body->setVelocity({0, 0, 10});
    c.SteerHelper();
    EXPECT_NEAR(travelHeading(), 0.2f, 1e-3f);

    // 359° -> 1°: reads as a 358° jump and is left alone.
    setHeading(359);
    c.SteerHelper();
    setHeading(1);
    car.body->setVelocity({0, 0, 10});
    c.SteerHelper();
    EXPECT_EQ(car.body->velocity(), (eng::Vec3{0, 0, 10}));
}

TEST_F(AidsTest, TractionHelperLoosensTheFrontsOnlyWhenCounterSteering) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    c.tractionHelperStrength = 0.1f;
    // Heading straight on, travelling 45° to the right: the slip angle is
    // -45° (radians), so steering right (+) is steering into the slide.
    car.body->setVelocity({5, 0, 5});
    car.body->setAngularVelocity({0, 2, 0});
    car.fl->steerAngle = 10;
    car.fr->steerAngle = -10;
    c.TractionHelper();
    EXPECT_NEAR(car.fl->tractionHelpedSidewaysStiffness, 0.8f, 1e-5f);
    EXPECT_FLOAT_EQ(car.fr->tractionHelpedSidewaysStiffness, 0.97f);

    car.body->maxAngularVelocity = 100;
    car.body->setAngularVelocity({0, 12, 0});  // 0.1 x 12 clamps to 1: all side grip given up
    c.TractionHelper();
    EXPECT_FLOAT_EQ(car.fl->tractionHelpedSidewaysStiffness, 0.0f);
}

// Each bar pushes the more compressed corner of its pair up and the other
// down, about the body's centre of mass: a pair on the ground turns the body
// (roll for an axle bar, pitch for a side bar) without moving it, a corner
// whose partner is in the air is pushed alone, and a car in the air is left
// as it is. The front left wheel is compressed (contact 0.4 m below its
// object, 0.59 of its travel), the others hang at full travel or lower.
TEST_F(AidsTest, AntiRollBarsTurnTheBodyTowardsLevelAndPushOnlyGroundedCorners) {
    struct Case {
        const char* what;
        float axle, side;    // N per unit of travel difference: both axle bars, both side bars
        bool grounded[4];    // FL, FR, RL, RR
        int vy, wx, wz;      // sign of the body's rise (m/s) and turn rates (rad/s) after one step; 0: none
        float frontLeftTravel = 0.17f;  // m, the front left wheel's suspension distance
    };
    const Case cases[] = {
        {"axle bars, all down: roll only", 1000, 0, {true, true, true, true}, 0, 0, -1},
        {"side bars, all down: pitch only", 0, 1000, {true, true, true, true}, 0, -1, 0},
        {"axle bars, front right in the air: front left pushed alone", 1000, 0, {true, false, true, true}, 1, -1, -1},
        {"every bar, all in the air: nothing", 1000, 1000, {false, false, false, false}, 0, 0, 0},
        // A ride height tuned to 0 leaves the wheel no travel: it reads fully
        // compressed, so the bar still rolls the body, by a finite push.
        {"axle bars, front left without travel: fully compressed", 1000, 0, {true, true, true, true}, 0, 0, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Car car = makeCar();
        Zavor_CarControllerV3& c = *car.ctl;
        c.setEnabled(false);  // the step below runs the pushes of this call only
        // Off the world origin: a lever taken from there instead of from the
        // centre of mass would turn the body the other way.
        car.root->transform().setPosition({5, 0.6f, -3});
        // One step there (nothing to stand on, no gravity: the body stays
        // still), so the contacts posed below are read where they are put,
        // not carried along by the move as contacts of a car moved since its
        // last step would be.
        engine().runFrame(engine().time().fixedDeltaTime);
        c.antiRollFrontHorizontal = k.axle;
        c.antiRollRearHorizontal = k.axle;
        c.antiRollVertical = k.side;
        car.physics(car.fl).suspensionDistance = k.frontLeftTravel;
        Zavor_WheelCollider* wheels[] = {car.fl, car.fr, car.rl, car.rr};
        for (int i = 0; i < 4; ++i) {
            if (!k.grounded[i]) {
                car.lift(wheels[i]);
                continue;
            }
            const float below = i == 0 ? 0.4f : 0.6f;
            car.physics(wheels[i]).setGroundHitForTests(
                groundHitAt(wheels[i]->transform().position() - eng::Vec3{0, below, 0}, 0, 0));
        }
        c.AntiRollBars();
        engine().runFrame(engine().time().fixedDeltaTime);
        const eng::Vec3 v = car.body->velocity();
        const eng::Vec3 w = car.body->angularVelocity();
        auto sign = [](float x) { return x > 1e-6f ? 1 : x < -1e-6f ? -1 : 0; };
        EXPECT_EQ(sign(v.x), 0);
        EXPECT_EQ(sign(v.y), k.vy);
        EXPECT_EQ(sign(v.z), 0);
        EXPECT_EQ(sign(w.x), k.wx);
        EXPECT_EQ(sign(w.y), 0);
        EXPECT_EQ(sign(w.z), k.wz);
        engine().destroy(*car.root);
        engine().runFrame(0);
    }
}

// The aids of one physics step share each wheel's contact, read once; the
// next step, and any call outside a step, must see the contact as it is then.
TEST_F(AidsTest, EveryStepAndEveryCallOutsideOneSeesTheWheelsLatestContact) {
    Car car = makeCar([](Zavor_CarControllerV3& c) { c.ABS = false; });
    Zavor_CarControllerV3& c = *car.ctl;
    c.ESPThreshold = 10;  // flags only: no stability braking in the way
    auto pose = [&](float front, float rear) {  // sideways slip of each wheel of the axle
        for (auto* w : {car.fl, car.fr}) car.ground(w, 0, front);
        for (auto* w : {car.rl, car.rr}) car.ground(w, 0, rear);
    };
    const float slips[][2] = {{0.1f, 0.05f}, {0.2f, 0.3f}, {-0.15f, 0.0f}};
    for (const auto& [front, rear] : slips) {
        pose(front, rear);
        c.onPhysicsStep();
        EXPECT_FLOAT_EQ(c.frontSlip, front + front);
        EXPECT_FLOAT_EQ(c.rearSlip, rear + rear);
        EXPECT_EQ(c.driftingNow, std::fabs(rear) > 0.25f) << "drift detection reads the same contact";
    }
    pose(0.4f, -0.35f);
    c.ESPCheck(0, 0);
    EXPECT_FLOAT_EQ(c.frontSlip, 0.8f);
    EXPECT_FLOAT_EQ(c.rearSlip, -0.7f);
    // Outside a step every read lands in the same spare slot: an axle's sum
    // must still see both of its wheels, each its own.
    car.ground(car.fl, 0, 0.4f);
    car.ground(car.fr, 0, -0.1f);
    car.ground(car.rl, 0, 0.3f);
    car.ground(car.rr, 0, 0.05f);
    c.ESPCheck(0, 0);
    EXPECT_FLOAT_EQ(c.frontSlip, 0.4f + -0.1f);
    EXPECT_FLOAT_EQ(c.rearSlip, 0.3f + 0.05f);

    // A step cut short by a missing wheel, after traction control has read the
    // rear right contact, keeps nothing for later callers either.
    c.TCS = true;
    Zavor_WheelCollider* rearLeft = c.RearLeftWheelCollider;
    c.RearLeftWheelCollider = nullptr;
    car.ground(car.rr, 0, 0.0f);
    EXPECT_THROW(c.onPhysicsStep(), std::logic_error);
    c.RearLeftWheelCollider = rearLeft;
    for (float slip : {0.5f, 0.0f, 0.5f}) {
        car.ground(car.rr, 0, slip);
        c.DriftVariables();
        EXPECT_EQ(c.driftingNow, slip > 0.25f) << "slip " << slip;
    }
}

}  // namespace
