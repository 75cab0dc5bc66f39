// The controller's set-up: stored stages and tuning turned into physical
// values, the payout multiplier read at creation, the behaviour presets, the
// throttle/brake/boost views the drive train obeys, the keyboard, righting
// and the timed engine start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ControllerRig.h"
#include "data/NumberText.h"
#include "engine/input/ScriptedInput.h"

namespace {

class ControllerTuningTest : public ControllerRig {};

TEST_F(ControllerTuningTest, StockDataGiveTheBaseFigures) {
    Zavor_CarControllerV3& car = spawn();
    EXPECT_FLOAT_EQ(car.rigidBody()->mass, 0.8f * 1500);
    EXPECT_FLOAT_EQ(car.engineTorque, 10 * 200.0f);
    EXPECT_FLOAT_EQ(car.brakeTorque, 2500);
    EXPECT_FLOAT_EQ(car.maxSpeed, 220);
    EXPECT_FLOAT_EQ(car.maxEngineRPM, 7000);
    EXPECT_FLOAT_EQ(car.gearShiftingDelay, 0.35f);
    EXPECT_FLOAT_EQ(car.brakeFR, 0.7f);
    EXPECT_FALSE(car.useTurbo);
    EXPECT_FLOAT_EQ(car.turboPSI, 0);
}

TEST_F(ControllerTuningTest, AllStagesThreeGiveTheUpgradeFactors) {
    for (const char* e : {"WEIGHT", "ENGINE", "TRANSMISSION", "BRAKES", "TURBO"}) setElement(e, 3);
    Zavor_CarControllerV3& car = spawn([](Zavor_CarControllerV3& c) {
        c.massOfCar = 1200;
        c.menu_maxTorque = 250;
        c.menu_brakeTorque = 3000;
        c.menu_maxEngineRPM = 8000;
        c.menu_maxSpeed = 200;
        c.menu_gearShiftingDelay = 0.5f;
    });
    EXPECT_FLOAT_EQ(car.rigidBody()->mass, 0.728f * 1200);
    EXPECT_FLOAT_EQ(car.engineTorque, 13.4f * 250);
    EXPECT_FLOAT_EQ(car.maxEngineRPM, 1.12f * 8000);
    EXPECT_FLOAT_EQ(car.maxSpeed, 1.4f * 200);
    EXPECT_FLOAT_EQ(car.gearShiftingDelay, 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(car.brakeTorque, 1.7f * 3000);
    EXPECT_TRUE(car.useTurbo);
    EXPECT_FLOAT_EQ(car.turboPSI, 300.0f / 14.0f);
}

TEST_F(ControllerTuningTest, PressuresOfZeroLeaveTurboOnWithoutBoostAndNoBrakes) {
    setElement("TURBO", 2);
    setElement("TURBOPSI", 0);
    setElement("BRAKEPRESSURE", 0);
    Zavor_CarControllerV3& car = spawn();
    EXPECT_TRUE(car.useTurbo);
    EXPECT_FLOAT_EQ(car.turboPSI, 0);
    EXPECT_FLOAT_EQ(car.brakeTorque, 0);
}

// Full boost is stage x percent as a 32-bit integer product, then / 14. A
// damaged save may hold any 32-bit numbers: the product wraps as the game's
// stored integers do (the sanitizer build stops on an overflow here).
TEST_F(ControllerTuningTest, TurboBoostIsTheWrappedIntegerProductOverFourteen) {
    struct Case {
        int stage, percent;
        float product;  // the 32-bit product
    };
    const Case cases[] = {
        {1, 100, 100},
        {3, 70, 210},
        {2, 0, 0},
        {3, 1000000000, -1294967296.0f},  // 3e9 wraps below zero
        {-2, 2000000000, 294967296.0f},   // -4e9 wraps above zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stage << " x " << c.percent);
        setElement("TURBO", c.stage);
        setElement("TURBOPSI", c.percent);
        Zavor_CarControllerV3& car = spawn();
        EXPECT_TRUE(car.useTurbo);
        EXPECT_FLOAT_EQ(car.turboPSI, c.product / 14.0f);
        engine().destroy(car.gameObject());
        engine().runFrame(0);
    }
}

// Camber and offset are stored around 10; offset +x widens the track: the
// left wheels move towards -x, the right ones towards +x.
TEST_F(ControllerTuningTest, CamberAndTrackOffsetFromTheStoredValues) {
    struct Case {
        int stored;
        float camber, offset;
    };
    for (const Case c : {Case{10, 0, 0}, Case{0, -10, -0.1f}, Case{20, 10, 0.1f}}) {
        SCOPED_TRACE(c.stored);
        for (const char* e : {"FRONTCAMBER", "REARCAMBER", "FRONTOFFSET", "REAROFFSET"}) setElement(e, c.stored);
        Zavor_CarControllerV3& car = spawn();
        EXPECT_FLOAT_EQ(car.frontCamber, c.camber);
        EXPECT_FLOAT_EQ(car.rearCamber, c.camber);
        EXPECT_FLOAT_EQ(car.frontOffset, c.offset);
        EXPECT_FLOAT_EQ(car.rearOffset, c.offset);
        for (int i = 0; i < 4; ++i) {
            const float side = i % 2 == 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(wheel(car, i)->transform().localPosition().x, side * (kHalfTrack + c.offset), 1e-6f)
                << kWheelNames[i];
        }
        engine().destroy(car.gameObject());
        engine().runFrame(0);
    }
}

TEST_F(ControllerTuningTest, RideHeightPerAxle) {
    setElement("FRONTSUSPENSION", 17);
    setElement("REARSUSPENSION", 25);
    Zavor_CarControllerV3& car = spawn();
    EXPECT_FLOAT_EQ(car.FrontLeftWheelCollider->wheelCollider()->suspensionDistance, 0.17f);
    EXPECT_FLOAT_EQ(car.FrontRightWheelCollider->wheelCollider()->suspensionDistance, 0.17f);
    EXPECT_FLOAT_EQ(car.RearLeftWheelCollider->wheelCollider()->suspensionDistance, 0.25f);
    EXPECT_FLOAT_EQ(car.RearRightWheelCollider->wheelCollider()->suspensionDistance, 0.25f);
}

// The garage re-applies the tuning after every change: nothing may
// accumulate, neither wheel positions nor the upgrade factors.
TEST_F(ControllerTuningTest, ApplyingTwiceEqualsApplyingOnce) {
    setElement("FRONTOFFSET", 18);
    setElement("REAROFFSET", 3);
    setElement("ENGINE", 2);
    setElement("WEIGHT", 1);
    Zavor_CarControllerV3& car = spawn();
    eng::Vec3 once[4];
    for (int i = 0; i < 4; ++i) once[i] = wheel(car, i)->transform().localPosition();
    const float torque = car.engineTorque, mass = car.rigidBody()->mass;
    car.TuningStageLoad();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(wheel(car, i)->transform().localPosition().x, once[i].x) << kWheelNames[i];
        EXPECT_FLOAT_EQ(wheel(car, i)->transform().localPosition().y, once[i].y) << kWheelNames[i];
        EXPECT_FLOAT_EQ(wheel(car, i)->transform().localPosition().z, once[i].z) << kWheelNames[i];
    }
    EXPECT_FLOAT_EQ(car.RearRightWheelCollider->transform().localPosition().x, kHalfTrack - 0.07f);
    EXPECT_FLOAT_EQ(car.engineTorque, torque);
    EXPECT_FLOAT_EQ(car.rigidBody()->mass, mass);
}

// An element missing from the data set stops the loading there; what comes
// after it keeps its previous value.
TEST_F(ControllerTuningTest, AbsentElementStopsTheLoadingAtThatElement) {
    Zavor_CarControllerV3& car = spawn();
    setElement("ENGINE", 3);
    setElement("FRONTCAMBER", 14);
    eng::PrefStore::current().deleteKey(PlayerValues::encode(std::string(kCar) + "_BRAKEBIAS"));
    car.brakeFR = 0.55f;
    EXPECT_THROW(car.TuningStageLoad(), NumberFormatError);
    EXPECT_FLOAT_EQ(car.maxEngineRPM, 1.12f * 7000);  // before the gap: updated
    EXPECT_FLOAT_EQ(car.brakeFR, 0.55f);              // the gap itself
    EXPECT_FLOAT_EQ(car.frontCamber, 0);              // after it: unchanged
}

// Whichever element is missing, the loading stops exactly where that element
// is first read: every figure worked out before it takes the new data, that
// one and every figure after it (the track offsets last of all) keep what
// the previous loading gave.
TEST_F(ControllerTuningTest, EachAbsentElementStopsTheLoadingWhereItIsFirstRead) {
    struct Stored {
        const char* element;
        int before, now;  // the previous loading's value, this loading's
    };
    const Stored stored[] = {
        {"WEIGHT", 0, 2},         {"TURBO", 0, 3},           {"TURBOPSI", 50, 100},      {"ENGINE", 0, 2},
        {"BRAKES", 0, 3},         {"BRAKEPRESSURE", 80, 100}, {"TRANSMISSION", 0, 3},    {"BRAKEBIAS", 60, 70},
        {"FRONTCAMBER", 12, 15},  {"REARCAMBER", 9, 11},     {"FRONTOFFSET", 12, 7},     {"REAROFFSET", 8, 14},
        {"FRONTSUSPENSION", 15, 20}, {"REARSUSPENSION", 14, 22},
    };
    // The figures in the order the loading works them out.
    using Figure = std::function<float(Zavor_CarControllerV3&)>;
    const auto suspension = [](Zavor_WheelCollider* w) { return w->wheelCollider()->suspensionDistance; };
    const std::vector<std::pair<const char*, Figure>> figures = {
        {"mass", [](Zavor_CarControllerV3& c) { return c.rigidBody()->mass; }},
        {"useTurbo", [](Zavor_CarControllerV3& c) { return c.useTurbo ? 1.0f : 0.0f; }},
        {"turboPSI", [](Zavor_CarControllerV3& c) { return c.turboPSI; }},
        {"engineTorque", [](Zavor_CarControllerV3& c) { return c.engineTorque; }},
        {"brakeTorque", [](Zavor_CarControllerV3& c) { return c.brakeTorque; }},
        {"maxSpeed", [](Zavor_CarControllerV3& c) { return c.maxSpeed; }},
        {"maxEngineRPM", [](Zavor_CarControllerV3& c) { return c.maxEngineRPM; }},
        {"gearShiftingDelay", [](Zavor_CarControllerV3& c) { return c.gearShiftingDelay; }},
        {"brakeFR", [](Zavor_CarControllerV3& c) { return c.brakeFR; }},
        {"frontCamber", [](Zavor_CarControllerV3& c) { return c.frontCamber; }},
        {"rearCamber", [](Zavor_CarControllerV3& c) { return c.rearCamber; }},
        {"frontOffset", [](Zavor_CarControllerV3& c) { return c.frontOffset; }},
        {"rearOffset", [](Zavor_CarControllerV3& c) { return c.rearOffset; }},
        {"front ride height", [&](Zavor_CarControllerV3& c) { return suspension(c.FrontRightWheelCollider); }},
        {"front ride height (left)", [&](Zavor_CarControllerV3& c) { return suspension(c.FrontLeftWheelCollider); }},
        {"rear ride height", [&](Zavor_CarControllerV3& c) { return suspension(c.RearRightWheelCollider); }},
        {"rear ride height (left)", [&](Zavor_CarControllerV3& c) { return suspension(c.RearLeftWheelCollider); }},
        {"front-left track", [](Zavor_CarControllerV3& c) { return wheel(c, 0)->transform().localPosition().x; }},
        {"rear-right track", [](Zavor_CarControllerV3& c) { return wheel(c, 3)->transform().localPosition().x; }},
    };
    struct Case {
        const char* missing;
        std::size_t firstKept;  // index into `figures` of the first figure left as it was
    };
    const Case cases[] = {
        {"WEIGHT", 0},       {"TURBO", 1},        {"TURBOPSI", 2},     {"ENGINE", 3},
        {"BRAKES", 4},       {"BRAKEPRESSURE", 4}, {"TRANSMISSION", 5}, {"BRAKEBIAS", 8},
        {"FRONTCAMBER", 9},  {"REARCAMBER", 10},  {"FRONTOFFSET", 11}, {"REAROFFSET", 12},
        {"FRONTSUSPENSION", 13}, {"REARSUSPENSION", 15},
    };
    Zavor_CarControllerV3& car = spawn();
    const auto storeAll = [&](bool now) {
        for (const Stored& s : stored) setElement(s.element, now ? s.now : s.before);
    };
    const auto read = [&] {
        std::vector<float> v;
        for (const auto& f : figures) v.push_back(f.second(car));
        return v;
    };
    storeAll(true);
    car.TuningStageLoad();
    const std::vector<float> fresh = read();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        storeAll(false);
        car.TuningStageLoad();
        const std::vector<float> before = read();
        storeAll(true);
        eng::PrefStore::current().deleteKey(PlayerValues::encode(std::string(kCar) + "_" + c.missing));
        EXPECT_THROW(car.TuningStageLoad(), NumberFormatError);
        const std::vector<float> now = read();
        for (std::size_t i = 0; i < figures.size(); ++i) {
            ASSERT_NE(before[i], fresh[i]) << figures[i].first << ": the two data sets must differ here";
            EXPECT_EQ(now[i], i < c.firstKept ? fresh[i] : before[i])
                << figures[i].first << (i < c.firstKept ? " should take the new data" : " should be kept");
        }
    }
}

// A template without the rigid body: creation stops at the body with an
// error naming the fix, and every later hook and a garage re-tune raise that
// same error (one line per hook call) rather than reaching through the
// missing body and taking the game down.
TEST_F(ControllerTuningTest, ACarWithoutItsBodyKeepsNamingTheFix) {
    engine().registerTemplate("TEST/NoBody", [](eng::GameObject& root) {
        auto& car = root.addComponent<Zavor_CarControllerV3>();
        car.carName = kCar;
        car.useDamage = false;
    });
    eng::log::clearLines();
    eng::GameObject& root = engine().instantiate(engine().loadTemplate("TEST/NoBody"));
    Zavor_CarControllerV3& car = *root.getComponent<Zavor_CarControllerV3>();
    engine().runFrames(3, 0.02f);  // one physics step and one frame each
    const char* fix = "needs an eng::RigidBody on the same object: add one to the car template";
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "exception in onCreated of Zavor_CarControllerV3"), 1u);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "exception in onPhysicsStep of Zavor_CarControllerV3"), 3u);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "exception in onFrame of Zavor_CarControllerV3"), 3u);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, fix), 7u);
    EXPECT_THROW(car.TuningStageLoad(), std::logic_error);
}

// A stored stage that does not read stops creation before the gears are
// made: every later step then says which car has no gear speeds and where the
// cause was logged, rather than the standard library's bare range error.
TEST_F(ControllerTuningTest, ACarWhoseCreationStoppedNamesItsMissingGears) {
    eng::PrefStore::current().deleteKey(PlayerValues::encode(std::string(kCar) + "_ENGINE"));
    eng::log::clearLines();
    Zavor_CarControllerV3& car = spawn();
    ASSERT_TRUE(car.gearSpeed.empty());
    engine().runFrames(3, 0.02f);  // one physics step and one frame each, both read the gears
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "no gear speed for gear 0 on"), 6u);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "fix or delete that save entry"), 6u);
    EXPECT_EQ(eng::log::count(eng::LogLevel::Error, "vector::_M_range_check"), 0u);
}

// Stands in for the computer driver, which the controller knows only by name.
class FakeAIDriver : public eng::Component {
public:
    std::string typeName() const override { return "Zavor_AICarController"; }
};

// Enabled on a track, a player's car hands itself to the touch controls (only
// with the touch controller type) and to the dashboard; the showroom car and
// a computer-driven car never do.
TEST_F(ControllerTuningTest, OnATrackThePlayersCarConnectsToTouchControlsAndDashboard) {
    using CT = Zavor_Settings::ControllerType;
    struct Case {
        const char* scene;
        CT controller;
        bool ai;
        int touch, dashboard;  // hand-overs on creation
    };
    const Case cases[] = {
        {"City", CT::Mobile, false, 1, 1},
        {"City", CT::Keyboard, false, 0, 1},
        {"Garage_scene", CT::Mobile, false, 0, 0},
        {"City", CT::Mobile, true, 0, 0},
    };
    const Zavor_CarControllerV3::RaceControlHooks kept = Zavor_CarControllerV3::raceControlHooks();
    int touch = 0, dashboard = 0;
    Zavor_CarControllerV3::raceControlHooks() = {[&](Zavor_CarControllerV3&) { ++touch; },
                                                 [&](Zavor_CarControllerV3&) { ++dashboard; }};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene << " controller " << static_cast<int>(c.controller) << " ai "
                                        << c.ai);
        engine().registerScene(c.scene, [](eng::Engine&) {});
        engine().loadSceneNow(c.scene);
        settings().controllerType = c.controller;
        touch = dashboard = 0;
        spawn([&](Zavor_CarControllerV3& car) {
            if (c.ai) car.gameObject().addComponent<FakeAIDriver>();
        });
        EXPECT_EQ(touch, c.touch);
        EXPECT_EQ(dashboard, c.dashboard);
    }
    Zavor_CarControllerV3::raceControlHooks() = kept;
}

TEST_F(ControllerTuningTest, MultiplierIsReadAtCreation) {
    EXPECT_EQ(spawn().multValue(), 1);
    eng::PrefStore::current().setInt("MULT", 2);
    Zavor_CarControllerV3& doubled = spawn();
    EXPECT_EQ(doubled.multValue(), 2);
    EXPECT_EQ(doubled.comboCountValue(), 2);
    eng::PrefStore::current().deleteKey("MULT");
    Zavor_CarControllerV3& bare = spawn();
    EXPECT_EQ(bare.multValue(), 0);
    EXPECT_EQ(bare.comboCountValue(), 0);
}

// The views the drive train obeys. In the automatic box reverse swaps the
// pedals; a gear change or the rev limiter cuts the throttle; the engine off
// gives no throttle at all.
TEST_F(ControllerTuningTest, InputViewsTable) {
    struct Case {
        const char* what;
        bool running, automatic, semi, changing, cut;
        int direction;
        float gas, brake;
        float wantGas, wantBrake;
    };
    const Case cases[] = {
        {"engine off", false, true, false, false, false, 1, 1, 0.3f, 0, 0.3f},
        {"auto forward", true, true, false, false, false, 1, 0.7f, 0.3f, 0.7f, 0.3f},
        {"auto forward clamps", true, true, false, false, false, 1, 1.6f, -0.4f, 1, 0},
        {"auto reverse swaps", true, true, false, false, false, -1, 0.2f, 0.9f, 0.9f, 0.2f},
        {"auto changing gear", true, true, false, true, false, 1, 1, 0.4f, 0, 0.4f},
        {"auto rev cut", true, true, false, false, true, 1, 1, 0.4f, 0, 0},
        {"manual reverse keeps pedals", true, false, false, false, false, -1, 0.2f, 0.9f, 0.2f, 0.9f},
        {"manual rev cut keeps brake", true, false, false, false, true, 1, 1, 0.4f, 0, 0.4f},
        {"semi reverse keeps pedals", true, true, true, false, false, -1, 0.2f, 0.9f, 0.2f, 0.9f},
        {"semi changing gear", true, true, true, true, false, 1, 1, 0.4f, 0, 0.4f},
    };
    Zavor_CarControllerV3& car = spawn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings().useAutomaticGear = c.automatic;
        car.setEngineRunningForTests(c.running);
        car.semiAutomaticGear = c.semi;
        car.changingGear = c.changing;
        car.cutGas = c.cut;
        car.direction = c.direction;
        car.gasInput = c.gas;
        car.brakeInput = c.brake;
        EXPECT_FLOAT_EQ(car._gasInput(), c.wantGas);
        EXPECT_FLOAT_EQ(car._brakeInput(), c.wantBrake);
    }
}

TEST_F(ControllerTuningTest, BoostViewNeedsNitrousTankAndHalfThrottle) {
    struct Case {
        bool useNOS;
        float tank, gas, want;
    };
    Zavor_CarControllerV3& car = spawn();
    car.setEngineRunningForTests(true);
    car.boostInput = 2.5f;
    for (const Case c : {Case{true, 100, 1, 2.5f}, Case{true, 100, 0.5f, 2.5f}, Case{true, 100, 0.49f, 1},
                         Case{true, 5, 1, 1}, Case{true, 5.5f, 1, 2.5f}, Case{false, 100, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.useNOS << " tank " << c.tank << " gas " << c.gas);
        car.useNOS = c.useNOS;
        car.NoS = c.tank;
        car.gasInput = c.gas;
        EXPECT_FLOAT_EQ(car._boostInput(), c.want);
    }
}

// The keyboard writes the raw inputs through the settings' axis and key
// names; with touch controls it is ignored altogether.
TEST_F(ControllerTuningTest, KeyboardWritesTheRawInputs) {
    eng::ScriptedInput& input = eng::ScriptedInput::install(engine());
    Zavor_CarControllerV3& car = spawn();
    input.setAxis("Vertical", -1);
    input.setAxis("Horizontal", 0.5f);
    input.pressKey("space");
    input.pressKey("f");
    input.pressKey("i");
    engine().runFrame(0.02f);
    EXPECT_FLOAT_EQ(car.gasInput, -1);
    EXPECT_FLOAT_EQ(car.brakeInput, 1);
    EXPECT_FLOAT_EQ(car.steerInput, 0.5f);
    EXPECT_FLOAT_EQ(car.handbrakeInput, 1);
    EXPECT_FLOAT_EQ(car.boostInput, 2.5f);
    EXPECT_TRUE(car.isEngineStarting());

    settings().controllerType = Zavor_Settings::ControllerType::Mobile;
    input.releaseAllKeys();
    input.setAxis("Vertical", 1);
    car.handbrakeInput = 0.3f;
    engine().runFrame(0.02f);
    EXPECT_FLOAT_EQ(car.gasInput, -1);
    EXPECT_FLOAT_EQ(car.handbrakeInput, 0.3f);
    EXPECT_FLOAT_EQ(car.boostInput, 2.5f);
}

// Behaviour presets at creation, from a template whose aid values lie
// outside every preset's bounds: each preset raises, clamps or switches
// only what it names and leaves the rest as the template set it.
TEST_F(ControllerTuningTest, BehaviourPresetsAtCreation) {
    using B = Zavor_Settings::BehaviorType;
    struct Case {
        B behaviour;
        float antiRollFront;  // the rear starts above every floor and must stay
        bool steering, traction;
        float linear, angular, traction_;
        bool abs, counterSteer;
        float highLock, highLockSpeed, shiftDelay;
    };
    // Template: anti-roll 1000 / 60000, helpers off at 0.05 / 2 / 3, aids on,
    // no counter-steer, high-speed lock 10 at 500 km/h; shift delay 0.35 s
    // and top speed 220 from the stock data.
    const Case cases[] = {
        {B::Simulator, 2500, false, false, 0.05f, 2, 3, true, false, 10, 500, 0.35f},
        {B::Racing, 10000, true, true, 0.25f, 1, 1, true, false, 10, 500, 0.35f},
        {B::SemiArcade, 10000, true, true, 0.5f, 1, 1, false, false, 10, 500, 0.1f},
        {B::Drift, 1000, false, false, 0.05f, 2, 3, false, true, 10, 500, 0.35f},
        {B::Fun, 50000, true, true, 0.5f, 1, 3, false, false, 30, 220, 0.1f},
        {B::Custom, 1000, false, false, 0.05f, 2, 3, true, false, 10, 500, 0.35f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behaviour));
        settings().behaviorType = c.behaviour;
        Zavor_CarControllerV3& car = spawn([](Zavor_CarControllerV3& t) {
            t.antiRollFrontHorizontal = 1000;
            t.antiRollRearHorizontal = 60000;
            t.steeringHelper = t.tractionHelper = t.applyCounterSteering = false;
            t.steerHelperLinearVelStrength = 0.05f;
            t.steerHelperAngularVelStrength = 2;
            t.tractionHelperStrength = 3;
            t.highspeedsteerAngle = 10;
            t.highspeedsteerAngleAtspeed = 500;
        });
        EXPECT_FLOAT_EQ(car.antiRollFrontHorizontal, c.antiRollFront);
        EXPECT_FLOAT_EQ(car.antiRollRearHorizontal, 60000);
        EXPECT_EQ(car.steeringHelper, c.steering);
        EXPECT_EQ(car.tractionHelper, c.traction);
        EXPECT_FLOAT_EQ(car.steerHelperLinearVelStrength, c.linear);
        EXPECT_FLOAT_EQ(car.steerHelperAngularVelStrength, c.angular);
        EXPECT_FLOAT_EQ(car.tractionHelperStrength, c.traction_);
        EXPECT_EQ(car.ABS, c.abs);
        EXPECT_EQ(car.TCS, c.abs);
        EXPECT_EQ(car.ESP, c.abs);
        EXPECT_EQ(car.applyCounterSteering, c.counterSteer);
        EXPECT_FLOAT_EQ(car.highspeedsteerAngle, c.highLock);
        EXPECT_FLOAT_EQ(car.highspeedsteerAngleAtspeed, c.highLockSpeed);
        EXPECT_FLOAT_EQ(car.gearShiftingDelay, c.shiftDelay);
    }
}

// The manual box's keys, the lights and the turn signals, each read on the
// frame the key goes down (the high beam also on the frame it comes up).
// Shift-down does not wait for a change in progress, but the gear moves only
// when a change ends, so a double tap drops one gear; from first it selects
// reverse, and shift-up from reverse returns to first.
TEST_F(ControllerTuningTest, KeyboardGearKeysLightsAndTurnSignals) {
    settings().useAutomaticGear = false;
    eng::ScriptedInput& input = eng::ScriptedInput::install(engine());
    Zavor_CarControllerV3& car = spawn();
    // Held for two frames: a key read while held instead of as it goes
    // down would act twice.
    auto tap = [&](const char* key) {
        input.pressKey(key);
        engine().runFrame(0.02f);
        engine().runFrame(0.02f);
        input.releaseKey(key);
        engine().runFrame(0.02f);
    };
    auto settle = [&] { engine().runFor(car.gearShiftingDelay + 0.1f); };
    struct Gear {
        int gear, direction;
    };
    auto gearIs = [&](Gear want) {
        EXPECT_FALSE(car.changingGear);
        EXPECT_EQ(car.currentGear, want.gear);
        EXPECT_EQ(car.direction, want.direction);
    };

    tap("left shift");
    EXPECT_TRUE(car.changingGear);
    tap("left shift");  // ignored: a change is in progress
    settle();
    gearIs({1, 1});
    tap("left shift");
    settle();
    gearIs({2, 1});
    tap("left ctrl");
    tap("left ctrl");
    EXPECT_EQ(car.runningRoutineCount("ChangingGear"), 2);  // both taps started a change
    settle();
    gearIs({1, 1});
    tap("left ctrl");
    settle();
    tap("left ctrl");
    settle();
    gearIs({0, -1});
    tap("left shift");
    settle();
    gearIs({0, 1});

    tap("l");
    EXPECT_TRUE(car.lowBeamHeadLightsOn);
    tap("l");
    EXPECT_FALSE(car.lowBeamHeadLightsOn);
    input.pressKey("k");
    engine().runFrame(0.02f);
    EXPECT_TRUE(car.highBeamHeadLightsOn);
    engine().runFrame(0.02f);
    EXPECT_TRUE(car.highBeamHeadLightsOn);  // held
    input.releaseKey("k");
    engine().runFrame(0.02f);
    EXPECT_FALSE(car.highBeamHeadLightsOn);

    using Signals = Zavor_CarControllerV3::IndicatorsOn;
    const std::pair<const char*, Signals> signals[] = {
        {"e", Signals::Right}, {"e", Signals::Off}, {"q", Signals::Left},
        {"e", Signals::Right}, {"z", Signals::All}, {"z", Signals::Off},
    };
    for (const auto& [key, want] : signals) {
        tap(key);
        EXPECT_EQ(car.indicatorsOn, want) << key;
    }
}

// Time on the side or roof adds up across spells and rights the car once it
// passes 3 s: upright, no yaw, 3 m higher.
TEST_F(ControllerTuningTest, RightingAfterThreeSecondsOnTheSideOrRoof) {
    Zavor_CarControllerV3& car = spawn();
    eng::Transform& body = car.transform();
    body.setPosition({4, 1, -2});
    setStepTime(0.02f);
    body.setRotation(eng::Quat::fromEuler(0, 30, 90));  // on its side
    for (int frame = 0; frame < 100; ++frame) car.ResetCar();
    EXPECT_NEAR(car.resetTimeSeconds(), 2.0f, 1e-3f);
    body.setRotation(eng::Quat::fromEuler(0, 30, 50));  // back on its wheels: the clock holds
    car.ResetCar();
    EXPECT_NEAR(car.resetTimeSeconds(), 2.0f, 1e-3f);
    body.setRotation(eng::Quat::fromEuler(0, 30, 180));  // roof
    for (int frame = 0; frame < 49; ++frame) car.ResetCar();
    EXPECT_LT(body.up().y, 0);  // 2.98 s: still on the roof
    for (int frame = 0; frame < 3 && car.resetTimeSeconds() > 0; ++frame) car.ResetCar();
    EXPECT_FLOAT_EQ(car.resetTimeSeconds(), 0);
    EXPECT_NEAR(body.up().y, 1, 1e-5f);
    EXPECT_NEAR(body.forward().z, 1, 1e-5f);
    EXPECT_NEAR(body.position().y, 4, 1e-5f);
}

// Cranking takes a second with no throttle, then the engine runs; the key
// does nothing until the whole two-second sequence is over.
TEST_F(ControllerTuningTest, EngineStartSequenceAndStop) {
    settings().controllerType = Zavor_Settings::ControllerType::Custom;  // raw inputs stay as set here
    Zavor_CarControllerV3& car = spawn();
    ASSERT_FALSE(car.engineRunning);
    car.KillOrStartEngine();
    EXPECT_TRUE(car.isEngineStarting());
    car.gasInput = 1;
    engine().runFor(0.9f);
    EXPECT_FALSE(car.engineRunning);
    EXPECT_FLOAT_EQ(car._gasInput(), 0);
    car.KillOrStartEngine();  // ignored while starting
    engine().runFor(0.2f);
    EXPECT_TRUE(car.engineRunning);
    EXPECT_FLOAT_EQ(car.fuel(), 1);
    EXPECT_TRUE(car.isEngineStarting());
    EXPECT_EQ(car.runningRoutineCount("StartEngine"), 1);
    engine().runFor(1.0f);
    EXPECT_FALSE(car.isEngineStarting());
    car.KillOrStartEngine();
    EXPECT_FALSE(car.engineRunning);
    EXPECT_FLOAT_EQ(car.fuel(), 0);
}

// A start cut short by the car leaving the scene (its routines stop with
// it) must not leave the key dead; a start that goes on while only the
// controller is switched off must still block it.
TEST_F(ControllerTuningTest, EngineStartCutShortLeavesTheKeyWorking) {
    struct Case {
        const char* pause;
        bool objectInactive;  // else only the controller is disabled
        bool stillStarting;   // right after the pause
    };
    const Case cases[] = {{"car object made inactive", true, false}, {"controller disabled", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        Zavor_CarControllerV3& car = spawn();
        car.KillOrStartEngine();
        engine().runFor(0.5f);
        if (c.objectInactive) car.gameObject().setActive(false);
        else car.setEnabled(false);
        engine().runFor(0.1f);
        if (c.objectInactive) car.gameObject().setActive(true);
        else car.setEnabled(true);
        EXPECT_EQ(car.isEngineStarting(), c.stillStarting);
        EXPECT_EQ(car.runningRoutineCount("StartEngine"), c.stillStarting ? 1 : 0);
        if (!c.stillStarting) car.KillOrStartEngine();
        engine().runFor(1.1f);
        EXPECT_TRUE(car.engineRunning);
        engine().runFor(1.0f);
        EXPECT_FALSE(car.isEngineStarting());
    }
}

TEST_F(ControllerTuningTest, EngineStartsAtCreationWhenTheSettingsSaySo) {
    settings().runEngineAtAwake = true;
    Zavor_CarControllerV3& car = spawn();
    EXPECT_TRUE(car.isEngineStarting());
    engine().runFor(1.1f);
    EXPECT_TRUE(car.engineRunning);
}

}  // namespace
