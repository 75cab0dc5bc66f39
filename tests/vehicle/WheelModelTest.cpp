// The wheel's tyre model: behaviour curves, ground-material frictions, the
// drift friction model, camber, track offset, the skid-mark rhythm and the
// skid sound. Contact reports are posed on the physics wheels directly and
// the wheel's hooks are called by hand at a fixed step, so each case shows
// the rule it checks without a full physics run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "data/PlayerValues.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/ParticleSystem.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_WheelCollider.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"
#include "vehicle_support/Zavor_Skidmarks.h"

namespace {

using Behavior = Zavor_Settings::BehaviorType;
constexpr float kStep = 0.02f;  // s

// A car root with a rigid body and the controller, four physics wheels with
// the wheel component and four empty wheel models, built from a template so
// the controller is created before its wheels, as in a race. The ground table
// has asphalt (entry 0) and grass, each with particles and a skid sound.
class WheelRig : public ::testing::Test {
protected:
    static constexpr const char* kCar = "WHEELRIG";
    static constexpr const char* kWheelNames[4] = {"FL", "FR", "RL", "RR"};

    void SetUp() override {
        eng::PrefStore::setCurrent(eng::PrefStore::openInMemory());
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
        engine_ = std::make_unique<eng::Engine>();
        Zavor_Settings& s = Zavor_Settings::Instance();
        s.behaviorType = Behavior::Drift;
        s.runEngineAtAwake = false;
        s.overrideFixedTimeStep = false;
        s.dontUseSkidmarks = false;
        s.useSharedAudioSources = false;
        s.dontUseAnyParticleEffects = false;
        s.skidmarksManager = eng::Template{"TEST/Skidmarks", [](eng::GameObject& root) {
                                               root.addComponent<Zavor_Skidmarks>();
                                           }};
        for (const auto& [element, value] : stockData())
            PlayerValues::replaceElementInDataSet(kCar, element, std::to_string(value));
        eng::PrefStore::current().setInt("MULT", 1);

        asphalt = std::make_shared<eng::SurfaceMaterial>(eng::SurfaceMaterial{"asphalt"});
        grass = std::make_shared<eng::SurfaceMaterial>(eng::SurfaceMaterial{"grass"});
        asphaltSkid = eng::AudioClip::silence("skid asphalt", 1);
        grassSkid = eng::AudioClip::silence("skid grass", 1);
        auto table = std::make_shared<Zavor_GroundMaterials>();
        table->frictions.push_back(entry(asphalt, 1.0f, 1.0f, 0.25f, 1.0f, "TEST/AsphaltSmoke", asphaltSkid));
        table->frictions.push_back(entry(grass, 0.7f, 0.6f, 0.1f, 3.0f, "TEST/GrassDust", grassSkid));
        engine().registerAsset<Zavor_GroundMaterials>(Zavor_GroundMaterials::kAssetPath, [table] { return table; });
        engine().time().deltaTime = kStep;
    }

    void TearDown() override {
        engine_.reset();
        Zavor_Settings::resetForTests();
        Zavor_GroundMaterials::resetForTests();
    }

    static GroundMaterialFrictions entry(std::shared_ptr<eng::SurfaceMaterial> material, float forward,
                                         float sideways, float slip, float damp, const char* particlePath,
                                         std::shared_ptr<eng::AudioClip> sound) {
        GroundMaterialFrictions e;
        e.groundMaterial = std::move(material);
        e.forwardStiffness = forward;
        e.sidewaysStiffness = sideways;
        e.slip = slip;
        e.damp = damp;
        e.groundParticles = eng::Template{particlePath, [](eng::GameObject& root) {
                                              root.addComponent<eng::ParticleSystem>();
                                          }};
        e.groundSound = std::move(sound);
        return e;
    }

    static std::map<std::string, int> stockData() {
        return {{"WEIGHT", 0},          {"TURBO", 0},           {"TURBOPSI", 100},    {"ENGINE", 0},
                {"BRAKES", 0},          {"BRAKEPRESSURE", 100}, {"TRANSMISSION", 0}, {"BRAKEBIAS", 70},
                {"FRONTCAMBER", 10},    {"REARCAMBER", 10},     {"FRONTOFFSET", 10},  {"REAROFFSET", 10},
                {"FRONTSUSPENSION", 17}, {"REARSUSPENSION", 17}};
    }

    eng::Engine& engine() { return *engine_; }

    // `configure` runs on the template before creation (controller fields,
    // physics-wheel fields through wheelPhysics()).
    Zavor_CarControllerV3& spawn(const std::function<void(Zavor_CarControllerV3&)>& configure = {}) {
        engine().registerTemplate("TEST/WheelRig", [configure](eng::GameObject& root) {
            eng::Engine& e = root.engine();
            root.addComponent<eng::RigidBody>().mass = 1500;
            auto& car = root.addComponent<Zavor_CarControllerV3>();
            car.carName = kCar;
            car.useDamage = false;
            eng::GameObject& colliders = e.createObject("Wheel Colliders", &root.transform());
            eng::GameObject& models = e.createObject("Wheel Models", &root.transform());
            Zavor_WheelCollider** wheels[4] = {&car.FrontLeftWheelCollider, &car.FrontRightWheelCollider,
                                               &car.RearLeftWheelCollider, &car.RearRightWheelCollider};
            eng::GameObject** wheelModels[4] = {&car.FrontLeftWheelTransform, &car.FrontRightWheelTransform,
                                                &car.RearLeftWheelTransform, &car.RearRightWheelTransform};
            for (int i = 0; i < 4; ++i) {
                const eng::Vec3 at{i % 2 == 0 ? -0.8f : 0.8f, 0.3f, i < 2 ? 1.3f : -1.2f};
                eng::GameObject& w = e.createObject(kWheelNames[i], &colliders.transform());
                w.transform().setLocalPosition(at);
                w.addComponent<eng::WheelPhysics>().radius = 0.3f;
                *wheels[i] = &w.addComponent<Zavor_WheelCollider>();
                eng::GameObject& m = e.createObject(kWheelNames[i], &models.transform());
                m.transform().setLocalPosition(at);
                *wheelModels[i] = &m;
            }
            if (configure) configure(car);
        });
        eng::GameObject& root = engine().instantiate(engine().loadTemplate("TEST/WheelRig"));
        return *root.getComponent<Zavor_CarControllerV3>();
    }

    static Zavor_WheelCollider& wheel(Zavor_CarControllerV3& car, int i) {
        Zavor_WheelCollider* all[4] = {car.FrontLeftWheelCollider, car.FrontRightWheelCollider,
                                       car.RearLeftWheelCollider, car.RearRightWheelCollider};
        return *all[i];
    }
    static eng::WheelPhysics& physics(Zavor_CarControllerV3& car, int i) { return *wheel(car, i).wheelCollider(); }

    // A static ground collider carrying `material` (null: a ground that no
    // table entry names).
    eng::Collider& ground(std::shared_ptr<eng::SurfaceMaterial> material) {
        eng::GameObject& g = engine().createObject("Ground");
        auto& box = g.addComponent<eng::BoxCollider>();
        box.material = std::move(material);
        return box;
    }

    // Poses the contact of wheel i as if the last physics step had found it.
    static void touch(Zavor_CarControllerV3& car, int i, eng::Collider& on, float forwardSlip, float sidewaysSlip) {
        eng::WheelHit hit;
        hit.point = wheel(car, i).transform().position() - eng::Vec3{0, 0.3f, 0};
        hit.normal = eng::Vec3::up();
        hit.forwardDir = eng::Vec3::forward();
        hit.sidewaysDir = eng::Vec3::right();
        hit.force = 3000;
        hit.forwardSlip = forwardSlip;
        hit.sidewaysSlip = sidewaysSlip;
        hit.collider = &on;
        physics(car, i).setGroundHitForTests(hit);
    }

    std::shared_ptr<eng::SurfaceMaterial> asphalt, grass;
    std::shared_ptr<eng::AudioClip> asphaltSkid, grassSkid;

private:
    std::unique_ptr<eng::Engine> engine_;
};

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

// ---- the drift friction model ---------------------------------------------------------------

TEST_F(WheelRig, DriftModelLowersGripWithSidewaysSpeed) {
    struct Case {
        int wheel;       // 0 front left, 3 rear right
        float sideways;  // m/s along the car's x
        float fwdExt, fwdAsym, sideExt, sideAsym;
    };
    const float s1 = 1.0f / 15.0f, s2 = 4.0f / 15.0f;
    const Case cases[] = {
        // At rest the asymptote bounds (0.8 and 0.02) lie below 0.75 - 0: the
        // upper bound wins while the raw value is above the lower bound.
        {0, 0, 1.0f, 0.75f, 0.99f, 0.02f},
        {0, 1, 1 - s1, 0.75f - s1 / 2, 1 - s1, 0.02f},   // 0.717 is not below 0.7
        {0, 2, 1 - s2, 0.75f - s2 / 2, 1 - s2, 0.7f},    // 0.617 is below 0.7
        {0, -2, 1 - s2, 0.75f - s2 / 2, 1 - s2, 0.7f},   // the square: either side alike
        {1, 5, 0.3f, 0.3f, 0.7f, 0.7f},                  // front floor
        {3, 1, 1 - s1, 0.75f, 1 - s1, 0.02f},            // rear forward asymptote: always 0.75
        {3, 3, 0.75f, 0.75f, 0.5f, 0.02f},               // v^2 = 9 <= 13.5: asymptote still loose
        {2, 4, 0.75f, 0.75f, 0.5f, 0.3f},                // v^2 = 16 > 13.5: rear floor
    };
    Zavor_CarControllerV3& car = spawn();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wheel) + " at " + std::to_string(c.sideways));
        Zavor_WheelCollider& w = wheel(car, c.wheel);
        const eng::FrictionCurve fwdBefore = w.forwardFrictionCurve, sideBefore = w.sidewaysFrictionCurve;
        // Forward speed does not enter; only the sideways part at the wheel.
        car.rigidBody()->setVelocity({c.sideways, 0, 25});
        w.Drift(0.9f);
        EXPECT_NEAR(w.forwardFrictionCurve.extremumValue, c.fwdExt, 1e-6f);
        EXPECT_NEAR(w.forwardFrictionCurve.asymptoteValue, c.fwdAsym, 1e-6f);
        EXPECT_NEAR(w.sidewaysFrictionCurve.extremumValue, c.sideExt, 1e-6f);
        EXPECT_NEAR(w.sidewaysFrictionCurve.asymptoteValue, c.sideAsym, 1e-6f);
        EXPECT_FLOAT_EQ(w.forwardFrictionCurve.extremumSlip, fwdBefore.extremumSlip);
        EXPECT_FLOAT_EQ(w.sidewaysFrictionCurve.asymptoteSlip, sideBefore.asymptoteSlip);
        EXPECT_FLOAT_EQ(w.sidewaysFrictionCurve.stiffness, sideBefore.stiffness);
    }
}

TEST_F(WheelRig, DriftModelReadsTheSidewaysSpeedInTheWheelsOwnFrame) {
    Zavor_CarControllerV3& car = spawn();
    // Turned a quarter to the right, the car's forward is world +x: a world
    // +x velocity is straight ahead, a world z velocity is sideways.
    car.transform().setRotation(eng::Quat::fromEuler(0, 90, 0));
    Zavor_WheelCollider& front = wheel(car, 0);
    car.rigidBody()->setVelocity({2, 0, 0});
    front.Drift(0);
    EXPECT_FLOAT_EQ(front.sidewaysFrictionCurve.asymptoteValue, 0.02f);
    car.rigidBody()->setVelocity({0, 0, 2});
    front.Drift(0);
    EXPECT_FLOAT_EQ(front.sidewaysFrictionCurve.asymptoteValue, 0.7f);
}

// ---- ground-material frictions ---------------------------------------------------------------

TEST_F(WheelRig, GroundInTheTableSetsItsStiffnessDampingSoundAndParticles) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 3);
    eng::Collider& lawn = ground(grass);
    car.rigidBody()->setVelocity({0, 0, 10});
    touch(car, 3, lawn, 0.05f, 0.4f);
    w.tractionHelpedSidewaysStiffness = 0.5f;
    w.SkidMarks();  // refreshes the slip figures the particle switch reads
    w.Frictions();
    const eng::WheelPhysics& p = physics(car, 3);
    EXPECT_FLOAT_EQ(p.forwardFriction.stiffness, 0.7f);
    EXPECT_FLOAT_EQ(p.sidewaysFriction.stiffness, 0.6f * 0.5f);
    EXPECT_FLOAT_EQ(p.wheelDampingRate, 3.0f);
    // Drift behaviour: the model ran before the curves were written.
    EXPECT_FLOAT_EQ(p.sidewaysFriction.asymptoteValue, 0.02f);
    EXPECT_TRUE(w.wheelParticles()[1]->emissionEnabled);   // grass dust: 0.4 > 0.1
    EXPECT_FALSE(w.wheelParticles()[0]->emissionEnabled);  // asphalt smoke untouched

    w.totalSlip = 0.6f;
    w.Audio();
    EXPECT_EQ(w.skidAudioSource()->clip(), grassSkid);
}

TEST_F(WheelRig, GroundWithoutATableEntryKeepsTheBehaviourGripWithTheDefaultGroundsRest) {
    Zavor_CarControllerV3& car = spawn([](Zavor_CarControllerV3& c) {
        for (int i = 0; i < 4; ++i) {
            eng::WheelPhysics& p = *wheel(c, i).getComponent<eng::WheelPhysics>();
            p.forwardFriction.stiffness = 1.4f;
            p.sidewaysFriction.stiffness = 1.2f;
            p.wheelDampingRate = 9;
        }
    });
    Zavor_WheelCollider& w = wheel(car, 0);
    eng::Collider& unknown = ground(std::make_shared<eng::SurfaceMaterial>(eng::SurfaceMaterial{"ice"}));
    car.rigidBody()->setVelocity({0, 0, 10});
    touch(car, 0, unknown, 0.0f, 0.3f);  // above asphalt's 0.25, below the 0.2 x 2 forward mark
    w.tractionHelpedSidewaysStiffness = 0.8f;
    w.SkidMarks();
    w.Frictions();
    const eng::WheelPhysics& p = physics(car, 0);
    EXPECT_FLOAT_EQ(p.forwardFriction.stiffness, 1.4f);
    EXPECT_FLOAT_EQ(p.sidewaysFriction.stiffness, 1.2f * 0.8f);
    EXPECT_FLOAT_EQ(p.wheelDampingRate, 1.0f);             // asphalt's damping
    EXPECT_TRUE(w.wheelParticles()[0]->emissionEnabled);   // asphalt smoke: 0.3 > 0.25
    EXPECT_FALSE(w.wheelParticles()[1]->emissionEnabled);
    w.totalSlip = 0.6f;
    w.Audio();
    EXPECT_EQ(w.skidAudioSource()->clip(), asphaltSkid);

    // Grip back: every particle system of the wheel goes quiet.
    touch(car, 0, unknown, 0.0f, 0.1f);
    w.SkidMarks();
    w.Frictions();
    for (eng::ParticleSystem* ps : w.wheelParticles()) EXPECT_FALSE(ps->emissionEnabled);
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

// ---- physics-step rhythm and skid marks -----------------------------------------------------------

TEST_F(WheelRig, SkidMarksAndSlipFiguresRefreshOnEverySixthStep) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 2);
    eng::Collider& road = ground(asphalt);
    car.rigidBody()->setVelocity({0, 0, 10});
    touch(car, 2, road, 0.0f, 0.5f);
    const int counters[6] = {1, 2, 3, 4, 5, 0};
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        if (step == 7) touch(car, 2, road, 0.0f, 0.8f);
        w.onPhysicsStep();
        EXPECT_EQ(w.counterSkidsValue(), counters[(step - 1) % 6]);
        const float expected = step < 6 ? 0.0f : step < 12 ? 0.5f : 0.8f;
        EXPECT_FLOAT_EQ(w.totalSlip, expected);
    }
    EXPECT_FLOAT_EQ(w.wheelSlipAmountSideways, 0.8f);
    EXPECT_GE(w.lastSkidmark, 0);
}

TEST_F(WheelRig, NoSkidMarksAtOneMetrePerSecondOrLess) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 3);
    eng::Collider& road = ground(asphalt);
    touch(car, 3, road, 0.0f, 0.9f);
    Zavor_Skidmarks* marks = engine().findObjectOfType<Zavor_Skidmarks>();
    ASSERT_NE(marks, nullptr);

    car.rigidBody()->setVelocity({0, 0, 1});
    w.SkidMarks();
    EXPECT_EQ(w.lastSkidmark, -1);
    EXPECT_EQ(marks->sectionCount(), 0);

    car.rigidBody()->setVelocity({0, 0, 8});
    w.SkidMarks();
    const int first = w.lastSkidmark;
    EXPECT_GE(first, 0);
    // The strip goes on from the wheel's own last section.
    w.transform().setPosition(w.transform().position() + eng::Vec3{0, 0, 1});
    touch(car, 3, road, 0.0f, 0.9f);
    w.SkidMarks();
    EXPECT_NE(w.lastSkidmark, first);
    EXPECT_EQ(marks->sectionCount(), 2);

    // Slowing to 1 m/s ends the strip; the next slide starts a new one.
    car.rigidBody()->setVelocity({0, 0, 0.9f});
    w.SkidMarks();
    EXPECT_EQ(w.lastSkidmark, -1);
    // A locked wheel marks too: forward slip beyond twice the start value.
    car.rigidBody()->setVelocity({0, 0, 8});
    touch(car, 3, road, -0.5f, 0.0f);
    w.SkidMarks();
    EXPECT_GE(w.lastSkidmark, 0);
}

TEST_F(WheelRig, GroundContactIsReportedEveryStep) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 0);
    eng::Collider& road = ground(asphalt);
    touch(car, 0, road, 0.4f, 0.0f);
    physics(car, 0).steerAngle = 12;
    w.onPhysicsStep();
    EXPECT_TRUE(w.isGrounded);
    EXPECT_FLOAT_EQ(w.steerAngle, 12);
    physics(car, 0).setGroundHitForTests({}, false);
    w.onPhysicsStep();
    EXPECT_FALSE(w.isGrounded);
}

// ---- skid sound ---------------------------------------------------------------------------------

TEST_F(WheelRig, SkidSoundRisesWithSlipAndStopsOnceFadedOut) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 1);
    eng::Collider& road = ground(asphalt);
    touch(car, 1, road, 0.0f, 0.9f);
    w.Frictions();  // the ground picks the clip
    car.rigidBody()->setVelocity({0, 0, 10});
    w.totalSlip = 0.9f;
    eng::AudioSource& skid = *w.skidAudioSource();
    float last = 0;
    for (int i = 0; i < 20; ++i) {
        w.Audio();
        EXPECT_GT(skid.volume(), last);
        last = skid.volume();
    }
    EXPECT_TRUE(skid.isPlaying());
    EXPECT_EQ(skid.clip(), asphaltSkid);
    EXPECT_NEAR(skid.pitch(), eng::lerp(1.0f, 0.8f, skid.volume()), 1e-6f);
    EXPECT_LE(skid.volume(), 0.7f + 1e-6f);  // target lerp(0, 1, 0.9 - 0.2)

    w.totalSlip = 0.0f;
    int steps = 0;
    while (skid.isPlaying() && steps < 500) {
        w.Audio();
        ++steps;
    }
    EXPECT_FALSE(skid.isPlaying());
    EXPECT_LE(skid.volume(), 0.05f);
    EXPECT_GT(steps, 1);
}

TEST_F(WheelRig, OnlyTheWheelThatSlidesMostDrivesASharedEmitter) {
    Zavor_Settings::Instance().useSharedAudioSources = true;
    Zavor_CarControllerV3& car = spawn();
    engine().runFrame(0);  // first frame: the wheels learn their siblings
    wheel(car, 0).totalSlip = 0.5f;
    wheel(car, 3).totalSlip = 0.9f;
    EXPECT_TRUE(wheel(car, 0).isSkidding());
    EXPECT_FALSE(wheel(car, 3).isSkidding());
    car.rigidBody()->setVelocity({0, 0, 10});
    wheel(car, 0).Audio();
    EXPECT_FALSE(wheel(car, 0).skidAudioSource()->isPlaying());
}

// ---- the visible wheel ----------------------------------------------------------------------------

TEST_F(WheelRig, WheelModelsSitOnTheGroundOneRadiusAboveTheContact) {
    Zavor_Settings::Instance().runEngineAtAwake = false;
    Zavor_CarControllerV3& car = spawn([](Zavor_CarControllerV3& c) {
        auto& body = c.gameObject().addComponent<eng::BoxCollider>();
        body.center = {0, 0.6f, 0};
        body.size = {1.6f, 0.5f, 3.8f};
    });
    eng::Collider& road = ground(asphalt);
    static_cast<eng::BoxCollider&>(road).size = {100, 1, 100};
    road.transform().setPosition({0, -0.5f, 0});  // top face at y = 0
    car.transform().setPosition({0, 0.2f, 0});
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
