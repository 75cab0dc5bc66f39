// The wheel model over the test car: rest, rolling, driving, braking,
// sliding, and its friction curves. Headless, fixed 0.02 s step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

constexpr float kG = 9.81f;

// --- friction curve ------------------------------------------------------------------

struct CurveCase {
    const char* what;
    FrictionCurve curve;
    float slip;
    float expected;
};

class FrictionCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(FrictionCurveTest, GivesTheGripFactor) {
    const CurveCase& c = GetParam();
    EXPECT_NEAR(c.curve.evaluate(c.slip), c.expected, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(c.curve.evaluate(-c.slip), c.curve.evaluate(c.slip)) << "symmetric in slip: " << c.what;
}

const FrictionCurve kRacing{0.2f, 1.0f, 0.8f, 0.75f, 1.0f};
const FrictionCurve kFolded{0.3f, 1.0f, 0.25f, 0.75f, 1.0f};  // asymptote slip before the extremum

INSTANTIATE_TEST_SUITE_P(
    Values, FrictionCurveTest,
    ::testing::Values(
        CurveCase{"zero at zero slip", kRacing, 0.0f, 0.0f},
        CurveCase{"rise: ease-out, three quarters at half the extremum slip", kRacing, 0.1f, 0.75f},
        CurveCase{"extremum value at the extremum slip", kRacing, 0.2f, 1.0f},
        CurveCase{"half way between extremum and asymptote (smoothstep)", kRacing, 0.5f, 0.875f},
        CurveCase{"asymptote value at the asymptote slip", kRacing, 0.8f, 0.75f},
        CurveCase{"flat past the asymptote", kRacing, 3.0f, 0.75f},
        CurveCase{"stiffness is not part of the factor", FrictionCurve{0.2f, 1.0f, 0.8f, 0.75f, 2.5f}, 0.2f, 1.0f},
        CurveCase{"folded curve: rise as usual", kFolded, 0.15f, 0.75f},
        CurveCase{"folded curve: flat at the asymptote just past the extremum", kFolded, 0.31f, 0.75f},
        CurveCase{"folded curve: flat far out", kFolded, 2.0f, 0.75f}));

TEST(FrictionCurve, RiseIsMonotoneAndSmoothIntoTheExtremum) {
    float last = 0;
    for (int i = 1; i <= 200; ++i) {
        const float v = kRacing.evaluate(0.2f * i / 200.0f);
        ASSERT_GE(v, last);
        last = v;
    }
    // Flat arrival: a step just before the extremum changes the value by far
    // less than the step itself would on the initial slope.
    EXPECT_LT(kRacing.evaluate(0.2f) - kRacing.evaluate(0.199f), 1e-4f);
    EXPECT_FLOAT_EQ(kRacing.peak(), 1.0f);
    EXPECT_FLOAT_EQ((FrictionCurve{0.2f, 0.5f, 0.8f, 2.0f, 1}).peak(), 2.0f);
}

// --- scenarios on the test car -----------------------------------------------------------

struct World {
    Engine engine;
    Car car;
    // The ground reaches 300 m each way: a start at z = -250 leaves room
    // for half a kilometre of straight driving.
    // On a slope the car sits level with the ground, facing uphill (+z)
    // turned by `headingDeg` (90: across the slope).
    explicit World(float slopeDeg = 0.0f, float startZ = 0.0f, float headingDeg = 0.0f) {
        makeGround(engine, 300.0f, 10.0f, slopeDeg);
        const Quat tilt = Quat::angleAxis(-slopeDeg, Vec3::right());
        car = makeCar(engine, tilt * Vec3{0, kRideHeight + 0.03f, startZ}, tilt * Quat::angleAxis(headingDeg, Vec3::up()));
        // Sleeping would hide creep: the tyres alone must hold the car.
        car.body->sleepThreshold = 0;
        car.body->setCenterOfMass({0, 0.2f, 0});
    }
    void run(float seconds) { engine.runFor(seconds, kStep); }
    Vec3 position() const { return car.root->transform().position(); }
    // Drives straight to `speed` m/s on flat ground with rolling wheels
    // (a torque well inside the grip, so no wheel spins up).
    void rollAt(float speed) {
        run(1.0f);
        car.setMotor(500);
        while (dot(car.body->velocity(), Vec3::forward()) < speed) run(kStep);
        car.setMotor(0);
    }
};

WheelHit hitOf(const WheelPhysics& w) {
    WheelHit h;
    w.getGroundHit(h);
    return h;
}

TEST(WheelScenario, AtRestSettlesToTheStaticCompressionAndHolds) {
    struct Case {
        float slope, heading;
    };
    for (Case c : {Case{0, 0}, Case{10, 0}, Case{10, 90}}) {
        const float slope = c.slope;
        SCOPED_TRACE("slope " + std::to_string(slope) + " heading " + std::to_string(c.heading));
        World w(slope, 0, c.heading);
        if (slope > 0) w.car.setBrake(1500);
        w.run(5.0f);
        float sprung = 0, load = 0;
        for (WheelPhysics* wheel : w.car.wheels) {
            const WheelHit h = hitOf(*wheel);
            ASSERT_TRUE(wheel->isGrounded());
            sprung += wheel->sprungMass();
            load += h.force;
            if (slope == 0) {
                // spring x compression (from the spring's free length) =
                // sprung mass x g: the wheel rests at the target position.
                const float k = wheel->suspensionSpring.spring;
                const float restTravel = wheel->suspensionSpring.targetPosition * wheel->suspensionDistance;
                const float staticCompression = wheel->sprungMass() * kG / k;
                const float compression =
                    staticCompression + (restTravel - wheel->suspensionExtension() * wheel->suspensionDistance);
                EXPECT_NEAR(k * compression, wheel->sprungMass() * kG, 0.05f * wheel->sprungMass() * kG) << wheel->name();
                EXPECT_NEAR(h.force, wheel->sprungMass() * kG, 0.05f * wheel->sprungMass() * kG) << wheel->name();
            }
        }
        EXPECT_NEAR(sprung, 1500.0f, 0.5f);
        const float normalShare = std::cos(slope * kDeg2Rad);
        EXPECT_NEAR(load, 1500.0f * kG * normalShare, 0.02f * 1500.0f * kG);
        const Vec3 start = w.position();
        for (int second = 0; second < 60; ++second) {
            w.run(1.0f);
            ASSERT_LT(speedOf(w.car), 0.01f) << "at " << second << " s";
        }
        EXPECT_LT(distance(w.position(), start), 0.01f) << "creep over 60 s";
        EXPECT_LT(length(w.car.body->angularVelocity()), 0.01f);
    }
}

// A car parked on its brakes falls asleep; the brakes let go, it rolls
// down a slope at once, and on flat ground it stays put and sleeps again.
// (Asleep, it woke only to motor torque: released on a 10 degree slope, it
// hung there for good.)
TEST(WheelScenario, ParkedCarAsleepRollsAwayOnceItsBrakesLetGo) {
    struct Case {
        float slope;       // degrees, the car facing uphill
        float brakeAfter;  // N m on each wheel once asleep
        bool rolls;
    };
    for (Case c : {Case{10, 0, true}, Case{10, 100, true}, Case{0, 0, false}}) {
        SCOPED_TRACE("slope " + std::to_string(c.slope) + ", brakes to " + std::to_string(c.brakeAfter) + " N m");
        World w(c.slope);
        w.car.body->sleepThreshold = 0.05f;
        w.car.setBrake(1500);
        w.run(4.0f);
        ASSERT_TRUE(w.car.body->isSleeping()) << "parked on its brakes";
        const Vec3 parked = w.position();
        w.car.setBrake(c.brakeAfter);
        w.run(2.0f);
        if (c.rolls) {
            EXPECT_GT(distance(w.position(), parked), 0.5f) << "m in 2 s";
            EXPECT_LT(w.position().z, parked.z) << "downhill";
        } else {
            EXPECT_LT(distance(w.position(), parked), 0.01f) << "m: nothing to roll it away";
            w.run(2.0f);
            EXPECT_TRUE(w.car.body->isSleeping()) << "asleep again";
        }
    }
}

TEST(WheelScenario, FreeRollingSlowsGraduallyAndMotorTorqueAccelerates) {
    World w(0, -250);
    w.rollAt(20.0f);
    w.run(0.5f);
    const float v0 = speedOf(w.car);
    float last = v0;
    for (int i = 0; i < 10; ++i) {
        w.run(1.0f);
        const float v = speedOf(w.car);
        EXPECT_LT(v, last) << "rolling loses speed";
        EXPECT_GT(v, last - 0.5f) << "but only gradually (spin damping, no brake)";
        last = v;
    }
    EXPECT_NEAR(hitOf(w.car.fl()).forwardSlip, 0.0f, 0.02f) << "a free wheel rolls with the ground";
    const float rollingRpm = w.car.fl().rpm();
    EXPECT_NEAR(rollingRpm, last / (2 * kPi * 0.34f) * 60.0f, 0.02f * rollingRpm) << "rpm matches the ground speed";
    w.car.setMotor(400);
    w.run(2.0f);
    EXPECT_GT(speedOf(w.car), last + 2.0f) << "4 x 400 N m on 1,500 kg accelerates ~3 m/s^2";
    EXPECT_GT(hitOf(w.car.rl()).forwardSlip, 0.0f) << "a driven wheel turns a little faster than the ground";
}

TEST(WheelScenario, LockedWheelsSlidingForwardReadMinusOne) {
    World w(0, -250);
    w.rollAt(20.0f);
    w.car.setBrake(5000);
    w.run(0.3f);
    const float before = speedOf(w.car);
    for (WheelPhysics* wheel : w.car.wheels) {
        EXPECT_EQ(wheel->rpm(), 0.0f) << wheel->name() << ": locked, never turned backwards";
        EXPECT_NEAR(hitOf(*wheel).forwardSlip, -1.0f, 0.01f) << wheel->name();
    }
    w.run(0.5f);
    const float decel = (before - speedOf(w.car)) / 0.5f;
    // Sliding friction: the forward curve's asymptote (0.75) x g.
    EXPECT_NEAR(decel, 0.75f * kG, 0.1f * kG);
    w.run(5.0f);
    EXPECT_LT(speedOf(w.car), 0.01f) << "stops and stays stopped";
    for (WheelPhysics* wheel : w.car.wheels) EXPECT_EQ(wheel->rpm(), 0.0f);
}

TEST(WheelScenario, FullMotorTorqueFromRestSpinsTheWheels) {
    World w;
    w.run(1.0f);
    w.car.setMotor(3000);
    w.run(0.5f);
    for (WheelPhysics* wheel : w.car.wheels) {
        EXPECT_GT(hitOf(*wheel).forwardSlip, 1.0f) << wheel->name();
        EXPECT_GT(wheel->rpm(), 0.0f);
    }
    EXPECT_GT(dot(w.car.body->velocity(), Vec3::forward()), 0.5f) << "still pushes the car forward";
}

TEST(WheelScenario, PushedSidewaysAt45DegreesReadsTheSlipAngleWithItsSign) {
    for (float side : {1.0f, -1.0f}) {
        World w;
        w.run(1.0f);
        const Vec3 v = normalized(Vec3{side, 0, 1}) * 12.0f;
        w.car.body->setVelocity(v);
        // Wheels rolling with the forward part of the motion, as when a
        // sliding car's wheels keep turning.
        w.run(kStep);
        for (WheelPhysics* wheel : w.car.wheels) {
            const WheelHit h = hitOf(*wheel);
            EXPECT_NEAR(h.sidewaysSlip, side * 0.785f, 0.03f) << wheel->name() << " side " << side;
            EXPECT_NEAR(dot(h.sidewaysDir, Vec3::right()), 1.0f, 1e-3f);
        }
    }
}

TEST(WheelScenario, GroundContactReportsColliderMaterialAndFrame) {
    Engine e;
    auto asphalt = std::make_shared<SurfaceMaterial>(SurfaceMaterial{"asphalt"});
    MeshCollider& ground = makeGround(e, 50, 10, 0, asphalt);
    Car car = makeCar(e, {0, kRideHeight, 0});
    car.fl().steerAngle = 30;
    e.runFor(0.5f);
    WheelHit h;
    ASSERT_TRUE(car.fl().getGroundHit(h));
    EXPECT_EQ(h.collider, &ground);
    EXPECT_EQ(h.material(), asphalt);
    EXPECT_NEAR(h.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(h.normal.y, 1.0f, 1e-4f);
    // Steered 30 degrees to the right: forward turns towards +x.
    EXPECT_NEAR(h.forwardDir.x, std::sin(30 * kDeg2Rad), 1e-3f);
    EXPECT_NEAR(h.forwardDir.z, std::cos(30 * kDeg2Rad), 1e-3f);
    EXPECT_NEAR(dot(h.sidewaysDir, h.forwardDir), 0.0f, 1e-5f);
    Vec3 pos;
    Quat rot;
    car.fl().getWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, 0.34f, 0.01f) << "the wheel centre sits one radius above the ground";
    // In the air every reading is zero.
    car.root->transform().setPosition({0, 5, 0});
    e.runFrame(kStep);
    EXPECT_FALSE(car.fl().getGroundHit(h));
    EXPECT_EQ(h.collider, nullptr);
    EXPECT_EQ(h.force, 0.0f);
    EXPECT_EQ(h.forwardSlip, 0.0f);
    EXPECT_FLOAT_EQ(car.fl().suspensionExtension(), 1.0f);
}

// A ground taken out of the world between two steps (its object or its
// collider destroyed, or the collider switched off) is no longer named by the
// contact the wheels report until the next step finds their new ground. The
// report kept naming it, and a destroyed collider was then read after it was
// freed by every reader that asked for the ground's material.
TEST(WheelScenario, GroundLeavingTheWorldIsNotNamedByTheLastContact) {
    enum class Gone { Object, Collider, Disabled };
    struct Case {
        const char* what;
        Gone how;
    };
    for (const Case& c : {Case{"object destroyed", Gone::Object}, Case{"collider destroyed", Gone::Collider},
                          Case{"collider switched off", Gone::Disabled}}) {
        SCOPED_TRACE(c.what);
        Engine e;
        auto asphalt = std::make_shared<SurfaceMaterial>(SurfaceMaterial{"asphalt"});
        auto sand = std::make_shared<SurfaceMaterial>(SurfaceMaterial{"sand"});
        MeshCollider& ground = makeGround(e, 50, 10, 0, asphalt);
        GameObject& pad = wall(e, {0, 0.25f, 0}, {8, 0.5f, 10});
        auto& padBox = *pad.getComponent<BoxCollider>();
        padBox.material = sand;
        Car car = makeCar(e, {0, 0.5f + kRideHeight, 0});
        e.runFor(0.5f);
        WheelHit h;
        ASSERT_TRUE(car.fl().getGroundHit(h));
        ASSERT_EQ(h.collider, &padBox);
        const void* const padAddress = &padBox;
        switch (c.how) {
            case Gone::Object: e.destroy(pad); break;
            case Gone::Collider: e.destroy(padBox); break;
            case Gone::Disabled: padBox.setEnabled(false); break;
        }
        e.runFrame(kStep);  // the pad goes at the end of this frame, after its step
        for (WheelPhysics* w : car.wheels) {
            w->getGroundHit(h);
            EXPECT_NE(static_cast<const void*>(h.collider), padAddress) << w->name();
        }
        e.runFor(1.0f);  // the car drops onto the ground below
        for (WheelPhysics* w : car.wheels) {
            ASSERT_TRUE(w->getGroundHit(h)) << w->name();
            EXPECT_EQ(h.collider, &ground) << w->name();
            EXPECT_EQ(h.material(), asphalt) << w->name();
        }
    }
}

// The wheel keeps the body it hangs on between lookups; moving it to another
// car, or a body appearing or going between the wheel and the root, is seen
// at the next lookup.
// A car asleep on its brakes holds by its wheels' rays, which no contact
// records, so whatever takes the ground from under them must wake the car
// itself: it drops onto the ground below, or rides along with a deck or a
// pallet that moves off with it. It hung in the air where its ground had
// been (and a deck slid out from under it) until something pushed it.
// Changes that leave its ground let it sleep on where it stands.
TEST(WheelScenario, ParkedCarAsleepFollowsItsGround) {
    enum class Pad { Static, Kinematic, Dynamic };
    struct Case {
        const char* what;
        Pad pad;
        void (*apply)(Engine&, GameObject& pad, GameObject& wall);
        void (*everyStep)(GameObject& pad, int step);  // or null
        float y, z;  // m: where the car's origin is after 1.5 s (z within 0.5 m)
        bool sleeping;
    };
    constexpr float kOnPad = 1.5f + kRideHeight, kOnGround = kRideHeight;
    const auto none = [](Engine&, GameObject&, GameObject&) {};
    const Case cases[] = {
        {"static pad destroyed", Pad::Static, [](Engine& e, GameObject& p, GameObject&) { e.destroy(p); }, nullptr,
         kOnGround, 0, false},
        {"static pad's box switched off", Pad::Static,
         [](Engine&, GameObject& p, GameObject&) { p.getComponent<BoxCollider>()->setEnabled(false); }, nullptr,
         kOnGround, 0, false},
        {"static pad moved aside", Pad::Static,
         [](Engine&, GameObject& p, GameObject&) { p.transform().setPosition({20, 0.75f, 0}); }, nullptr, kOnGround,
         0, false},
        {"static pad's box shifted aside", Pad::Static,
         [](Engine&, GameObject& p, GameObject&) { p.getComponent<BoxCollider>()->center = {20, 0, 0}; }, nullptr,
         kOnGround, 0, false},
        {"deck destroyed", Pad::Kinematic, [](Engine& e, GameObject& p, GameObject&) { e.destroy(p); }, nullptr,
         kOnGround, 0, false},
        {"deck teleported aside", Pad::Kinematic,
         [](Engine&, GameObject& p, GameObject&) { p.transform().setPosition({20, 0.75f, 0}); }, nullptr, kOnGround,
         0, false},
        {"deck driven off along z at 2 m/s", Pad::Kinematic, none,
         [](GameObject& p, int step) {
             p.getComponent<RigidBody>()->movePosition({0, 0.75f, 0.04f * static_cast<float>(step + 1)});
         },
         kOnPad, 3, false},
        {"pallet pushed along z", Pad::Dynamic,
         [](Engine&, GameObject& p, GameObject&) { p.getComponent<RigidBody>()->setVelocity({0, 0, 2}); }, nullptr,
         kOnPad, 3, false},
        {"nothing", Pad::Static, none, nullptr, kOnPad, 0, true},
        {"wall beside it destroyed", Pad::Static, [](Engine& e, GameObject&, GameObject& w) { e.destroy(w); },
         nullptr, kOnPad, 0, true},
        {"deck left where it is", Pad::Kinematic, none, nullptr, kOnPad, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        // A pallet slides on ice: on the ground's friction it would stop at once.
        const auto ice = std::make_shared<SurfaceMaterial>(SurfaceMaterial{"ice", 0.0f, 0.0f, 0.0f});
        makeGround(e, 60, 10, 0, c.pad == Pad::Dynamic ? ice : nullptr);
        GameObject& w = wall(e, {12, 1, 0}, {1, 2, 10});
        GameObject& pad = e.createObject("Pad");
        pad.transform().setPosition({0, 0.75f, 0});
        if (c.pad != Pad::Static) {
            auto& body = pad.addComponent<RigidBody>();
            body.isKinematic = c.pad == Pad::Kinematic;
            body.mass = 20000;
            body.drag = 0;
        }
        auto& padBox = pad.addComponent<BoxCollider>();
        padBox.size = {8, 1.5f, 10};
        if (c.pad == Pad::Dynamic) padBox.material = ice;
        Car car = makeCar(e, {0, kOnPad + 0.01f, 0});
        car.setBrake(3000);
        for (int i = 0; i < 400 && !car.body->isSleeping(); ++i) e.runFrame(kStep);
        ASSERT_TRUE(car.body->isSleeping());
        c.apply(e, pad, w);
        for (int i = 0; i < 75; ++i) {
            if (c.everyStep) c.everyStep(pad, i);
            e.runFrame(kStep);
        }
        const Vec3 at = car.root->transform().position();
        EXPECT_NEAR(at.y, c.y, 0.03f);
        EXPECT_NEAR(at.z, c.z, 0.5f);
        EXPECT_EQ(car.body->isSleeping(), c.sleeping);
    }
}

// A car whose sleep timer has run out is put to sleep by the next step's
// island pass whatever it is doing, so the ground going in the frame or two
// before it would sleep must wake it as much as one already asleep: it was
// left asleep in the air where the pad had been.
TEST(WheelScenario, CarAboutToSleepFollowsItsGroundGoing) {
    struct Case {
        const char* what;
        bool deck;  // the pad a kinematic body, else static
        void (*apply)(Engine&, GameObject& pad);
    };
    const Case cases[] = {
        {"pad destroyed", false, [](Engine& e, GameObject& p) { e.destroy(p); }},
        {"pad's box switched off", false,
         [](Engine&, GameObject& p) { p.getComponent<BoxCollider>()->setEnabled(false); }},
        {"pad moved aside", false, [](Engine&, GameObject& p) { p.transform().setPosition({20, 0.75f, 0}); }},
        {"deck teleported aside", true, [](Engine&, GameObject& p) { p.transform().setPosition({20, 0.75f, 0}); }},
        {"deck destroyed", true, [](Engine& e, GameObject& p) { e.destroy(p); }},
    };
    const auto scene = [](Engine& e, bool deck) {
        makeGround(e, 60, 10);
        GameObject& pad = wall(e, {0, 0.75f, 0}, {8, 1.5f, 10});
        if (deck) pad.addComponent<RigidBody>().isKinematic = true;
        Car car = makeCar(e, {0, 1.5f + kRideHeight + 0.01f, 0});
        car.setBrake(3000);
        return std::pair<GameObject*, Car>{&pad, car};
    };
    for (const Case& c : cases) {
        int sleepsAt = 0;  // frames until the car first sleeps, the same in every run of the scene
        {
            Engine e;
            const Car car = scene(e, c.deck).second;
            while (sleepsAt < 400 && !car.body->isSleeping()) {
                e.runFrame(kStep);
                ++sleepsAt;
            }
            ASSERT_TRUE(car.body->isSleeping()) << c.what;
        }
        for (int early = 0; early <= 3; ++early) {
            SCOPED_TRACE(std::string(c.what) + ", frames before it sleeps: " + std::to_string(early));
            Engine e;
            auto [pad, car] = scene(e, c.deck);
            for (int i = 0; i < sleepsAt - early; ++i) e.runFrame(kStep);
            c.apply(e, *pad);
            e.runFor(1.5f, kStep);
            EXPECT_NEAR(car.root->transform().position().y, kRideHeight, 0.03f) << "m: on the ground below";
        }
    }
}

// A kinematic deck 20 x 60 m, its top 0.5 m up, over the ground's middle:
// what the deck tests put a car on and move.
RigidBody& makeDeck(Engine& e) {
    GameObject& deck = e.createObject("Deck");
    deck.transform().setPosition({0, 0.25f, 0});
    auto& body = deck.addComponent<RigidBody>();
    body.isKinematic = true;
    deck.addComponent<BoxCollider>().size = {20, 0.5f, 60};
    return body;
}

// The tyres of a car braked on a kinematic deck read the deck's speed in the
// very step it moves at: the ground running forward under the locked wheels
// is a patch sliding backwards (forward slip +1), which pulls the car along
// at once, and a deck that stops under the car leaves it sliding forwards
// (-1), braked in that step. They read it a step late: held as on still
// ground in the step the deck set off (slip 0, the car left standing), and
// carried on at the old speed in the step it stopped.
TEST(WheelScenario, TyresReadAKinematicDeckSpeedInTheStepItMoves) {
    struct Case {
        const char* what;
        float before, after;  // m/s along z: the deck's speed before and in the step looked at
        float slip;           // front left wheel's forward slip in that step
        float carLo, carHi;   // m/s along z: the car's speed after that step lies between
    };
    const Case cases[] = {
        {"sets off forwards", 0, 5, 1, 0.05f, 1},
        {"sets off backwards", 0, -5, -1, -1, -0.05f},
        {"stops", 5, 0, -1, 4, 4.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        makeGround(e, 100, 10);
        RigidBody& deckBody = makeDeck(e);
        Car car = makeCar(e, {0, 0.5f + kRideHeight + 0.01f, 0});
        car.body->sleepThreshold = 0;
        car.setBrake(5000);
        float z = 0;
        for (int i = 0; i < 250; ++i) {  // settled, then 3 s at the speed before
            if (i >= 100) z += c.before * kStep;
            deckBody.movePosition({0, 0.25f, z});
            e.runFrame(kStep);
        }
        ASSERT_NEAR(car.body->velocity().z, c.before, 0.02f);
        z += c.after * kStep;
        deckBody.movePosition({0, 0.25f, z});
        e.runFrame(kStep);
        WheelHit h;
        ASSERT_TRUE(car.fl().getGroundHit(h));
        EXPECT_NEAR(h.forwardSlip, c.slip, 0.05f);
        EXPECT_GT(car.body->velocity().z, c.carLo) << "m/s";
        EXPECT_LT(car.body->velocity().z, c.carHi) << "m/s";
    }
}

// A kinematic deck put to sleep keeps the speed Bullet leaves it (none: it
// saves no move for a body asleep), so it reads no faster than it moves and
// drags no car on it faster either. Its speed was read from where it fell
// asleep to where it now stood, growing every step.
TEST(WheelScenario, KinematicDeckPutToSleepReadsNoFasterThanItMoves) {
    Engine e;
    makeGround(e, 100, 10);
    RigidBody& deckBody = makeDeck(e);
    Car car = makeCar(e, {0, 0.5f + kRideHeight + 0.01f, 0});
    car.body->sleepThreshold = 0;
    car.setBrake(5000);
    e.runFor(1.0f, kStep);
    deckBody.sleep();
    constexpr float kDeckSpeed = 2;  // m/s along z
    for (int i = 1; i <= 50; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        deckBody.movePosition({0, 0.25f, kDeckSpeed * kStep * static_cast<float>(i)});
        e.runFrame(kStep);
        ASSERT_TRUE(deckBody.isSleeping());
        ASSERT_LE(length(deckBody.velocity()), kDeckSpeed) << "m/s";
        ASSERT_LE(length(car.body->velocity()), kDeckSpeed) << "m/s";
    }
}

TEST(WheelScenario, AttachedBodyFollowsTheHierarchy) {
    Engine e;
    Car a = makeCar(e, {0, kRideHeight, 0}, {}, "A");
    Car b = makeCar(e, {10, kRideHeight, 0}, {}, "B");
    WheelPhysics& wheel = a.fl();
    EXPECT_EQ(wheel.attachedRigidbody(), a.body);
    wheel.transform().setParent(&b.root->transform());
    EXPECT_EQ(wheel.attachedRigidbody(), b.body);
    GameObject& hub = e.createObject("Hub", &b.root->transform());
    wheel.transform().setParent(&hub.transform());
    EXPECT_EQ(wheel.attachedRigidbody(), b.body) << "through an object without a body";
    auto& hubBody = hub.addComponent<RigidBody>();
    EXPECT_EQ(wheel.attachedRigidbody(), &hubBody) << "the nearest body";
    e.destroy(hubBody);
    EXPECT_EQ(wheel.attachedRigidbody(), b.body) << "a destroyed body is skipped at once";
    e.runFrame(kStep);
    EXPECT_EQ(wheel.attachedRigidbody(), b.body);
    e.destroy(*b.body);
    EXPECT_EQ(wheel.attachedRigidbody(), nullptr);
}

TEST(WheelScenario, MovingGroundReceivesTheReaction) {
    Engine e;
    PhysicsWorld::of(e).setGravity({0, -9.81f, 0});
    // A floating deck: a dynamic body without gravity, free to be pushed.
    GameObject& deck = e.createObject("Deck");
    deck.transform().setPosition({0, -0.5f, 0});
    auto& deckBody = deck.addComponent<RigidBody>();
    deckBody.mass = 20000;
    deckBody.useGravity = false;
    deckBody.freezeRotation = true;
    deckBody.sleepThreshold = 0;
    deck.addComponent<BoxCollider>().size = {20, 1, 60};
    Car car = makeCar(e, {0, kRideHeight + 0.02f, 0});
    car.body->sleepThreshold = 0;
    e.runFor(0.5f);
    EXPECT_LT(deckBody.velocity().y, -0.05f) << "the car's weight pushes the deck down";
    deckBody.setVelocity({});
    car.setMotor(800);
    e.runFor(1.0f);
    EXPECT_GT(car.body->velocity().z, 1.0f);
    EXPECT_LT(deckBody.velocity().z, -0.05f) << "driving forward pushes the deck back";
    // Momentum along z is shared, not created: 1,500 kg forward against
    // 20,000 kg back.
    const float p = car.body->velocity().z * 1500 + deckBody.velocity().z * 20000;
    EXPECT_NEAR(p, 0.0f, 0.05f * car.body->velocity().z * 1500);
}

// A light prop the right-hand wheels run over takes no more from them than
// it can carry: it stays on the ground and is not flung off faster than the
// car drives. (Given the wheels' whole load, hundreds of times its weight,
// a cone lying on the road left at hundreds of metres a second and a board
// or a crate was driven through the ground.)
TEST(WheelScenario, LightPropUnderAWheelStaysOnTheGround) {
    struct Case {
        const char* prop;
        Vec3 size;   // m
        float mass;  // kg
        float kmh;   // car speed as the front wheel meets it
    };
    const Case cases[] = {
        {"cone lying on the road", {0.7f, 0.4f, 0.4f}, 4, 20},
        {"cone lying on the road", {0.7f, 0.4f, 0.4f}, 4, 80},
        {"board", {0.6f, 0.1f, 0.6f}, 4, 50},
        {"crate", {0.6f, 0.3f, 0.6f}, 30, 50},
        {"crate", {0.6f, 0.3f, 0.6f}, 30, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prop) + " at " + std::to_string(static_cast<int>(c.kmh)) + " km/h");
        Engine e;
        makeGround(e, 300, 10);
        Car car = makeCar(e, {0, kRideHeight, 0});
        GameObject& prop = e.createObject("Prop");
        prop.transform().setPosition({0.8f, 0, 6});  // in the right wheels' track, under the body's floor
        auto& body = prop.addComponent<RigidBody>();
        body.mass = c.mass;
        auto& box = prop.addComponent<BoxCollider>();
        box.center = {0, c.size.y / 2, 0};
        box.size = c.size;
        e.runFor(0.5f);
        car.body->setVelocity({0, 0, c.kmh / 3.6f});
        float fastest = 0, lowest = 0;
        for (int i = 0; i < 100; ++i) {
            e.runFrame(kStep);
            fastest = std::max(fastest, length(body.velocity()));
            lowest = std::min(lowest, prop.transform().position().y);
        }
        EXPECT_GT(car.root->transform().position().z, 8.0f) << "the car drove over it";
        EXPECT_LT(fastest, c.kmh / 3.6f) << "m/s";
        EXPECT_GT(lowest, -0.1f) << "m: still on the ground";
    }
}

// Same scenario, two engines: transforms must agree bit for bit.
std::vector<float> drive(int steps) {
    World w(0, -100);
    std::vector<float> out;
    for (int i = 0; i < steps; ++i) {
        w.car.setMotor(i < 150 ? 900.0f : 0.0f);
        w.car.fl().steerAngle = w.car.fr().steerAngle = i > 100 ? 25.0f : 0.0f;
        w.car.rl().brakeTorque = w.car.rr().brakeTorque = (i > 200 && i < 230) ? 3000.0f : 0.0f;
        w.run(kStep);
        const Vec3 p = w.position();
        const Quat q = w.car.root->transform().rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, w.car.rl().rpm()});
    }
    return out;
}

TEST(WheelScenario, SameScenarioTwiceIsBitIdentical) {
    const std::vector<float> a = drive(400);
    const std::vector<float> b = drive(400);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "value " << i;
    EXPECT_GT(std::fabs(a[a.size() - 8]), 1.0f) << "the car really moved sideways (steered)";
}

}  // namespace

// Moved on while asleep, a kinematic deck woken again reads the speed of its
// next move, not the whole way it went asleep: its start pose was left where
// it fell asleep, and the first step awake read 1.24 m in 0.02 s (62 m/s).
TEST(WheelScenario, KinematicDeckWokenAfterMovingAsleepReadsItsSpeed) {
    Engine e;
    makeGround(e, 100, 10);
    RigidBody& deckBody = makeDeck(e);
    e.runFor(0.2f, kStep);
    deckBody.sleep();
    constexpr float kDeckSpeed = 2;  // m/s along z
    constexpr int kWakeAt = 31;      // steps moved asleep before the wake: 1.2 m
    for (int i = 1; i <= kWakeAt + 10; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        if (i == kWakeAt) deckBody.wakeUp();
        deckBody.movePosition({0, 0.25f, kDeckSpeed * kStep * static_cast<float>(i)});
        e.runFrame(kStep);
        ASSERT_EQ(deckBody.isSleeping(), i < kWakeAt);
        ASSERT_LE(length(deckBody.velocity()), kDeckSpeed + 1e-3f) << "m/s";
    }
    EXPECT_NEAR(deckBody.velocity().z, kDeckSpeed, 1e-3f) << "m/s, moving on awake";
}
