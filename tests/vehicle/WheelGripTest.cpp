// The wheel's grip and slip at every physics step: the drift friction model,
// ground-material frictions, the skid-mark rhythm and the skid sound.
#include <gtest/gtest.h>

#include "WheelRig.h"

namespace {

using wheelrig::Behavior;
using wheelrig::kStep;

class WheelGripTest : public wheelrig::WheelRig {};

// ---- the drift friction model ---------------------------------------------------------------

TEST_F(WheelGripTest, DriftModelLowersGripWithSidewaysSpeed) {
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

TEST_F(WheelGripTest, DriftModelReadsTheSidewaysSpeedInTheWheelsOwnFrame) {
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

TEST_F(WheelGripTest, GroundInTheTableSetsItsStiffnessDampingSoundAndParticles) {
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

TEST_F(WheelGripTest, GroundWithoutATableEntryKeepsTheBehaviourGripWithTheDefaultGroundsRest) {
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

TEST_F(WheelGripTest, OnlyARealContactWithAMaterialPicksARowAndTheLastOfTwoSameRowsWins) {
    // A third row naming grass again, with its own figures: both rows apply
    // in turn, so the later one's figures stay and both switch their
    // particles (slots 1 and 2) by the slip.
    // And a row without a material, which a collider without one must not pick.
    Zavor_GroundMaterials::Instance().frictions.push_back(
        entry(grass, 0.4f, 0.3f, 0.05f, 7.0f, "TEST/GrassDustAgain", grassSkid));
    Zavor_GroundMaterials::Instance().frictions.push_back(
        entry(nullptr, 0.2f, 0.1f, 0.05f, 9.0f, "TEST/NoMaterial", asphaltSkid));
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 3);
    eng::Collider& lawn = ground(grass);
    eng::Collider& bare = ground(nullptr);
    const eng::Vec3 underWheel = w.transform().position() - eng::Vec3{0, 0.3f, 0};
    struct Case {
        const char* name;
        eng::Vec3 point;
        eng::Collider* on;
        float forward, sideways, damp;  // expected stiffness of each curve and wheel damping
        unsigned emitting;              // bit i: the wheel's particle slot i is switched on
    };
    const float orgForward = w.orgForwardStiffnessValue(), orgSideways = w.orgSidewaysStiffnessValue();
    const Case cases[] = {
        {"grass under the wheel", underWheel, &lawn, 0.4f, 0.3f, 7.0f, 0b110},
        // A contact reported at the world origin counts as none: the
        // behaviour's own grip with the default ground's rest.
        {"grass at the origin", eng::Vec3{}, &lawn, orgForward, orgSideways, 1.0f, 0b001},
        {"no material", underWheel, &bare, orgForward, orgSideways, 1.0f, 0b001},
    };
    car.rigidBody()->setVelocity({0, 0, 10});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (eng::ParticleSystem* ps : w.wheelParticles()) ps->emissionEnabled = false;
        physics(car, 3).setGroundHitForTests(groundHitAt(c.point, 0.0f, 0.3f, c.on));
        w.SkidMarks();
        w.Frictions();
        const eng::WheelPhysics& p = physics(car, 3);
        EXPECT_FLOAT_EQ(p.forwardFriction.stiffness, c.forward);
        EXPECT_FLOAT_EQ(p.sidewaysFriction.stiffness, c.sideways);
        EXPECT_FLOAT_EQ(p.wheelDampingRate, c.damp);
        ASSERT_EQ(w.wheelParticles().size(), 4u);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(w.wheelParticles()[slot]->emissionEnabled, ((c.emitting >> slot) & 1u) != 0) << "slot " << slot;
    }
}

// A slide carried from one ground onto another: the wheel throws what it is
// on now. Grass clippings must stop once the tyre is on asphalt, though the
// slide (and with it the asphalt smoke) goes on; leaving the ground counts
// as the default ground.
TEST_F(WheelGripTest, GroundParticlesFollowTheGroundUnderASlidingWheel) {
    Zavor_CarControllerV3& car = spawn();
    Zavor_WheelCollider& w = wheel(car, 2);
    eng::Collider& lawn = ground(grass);
    eng::Collider& road = ground(asphalt);
    car.rigidBody()->setVelocity({3, 0, 12});
    struct Case {
        const char* name;
        eng::Collider* on;  // nullptr: in the air
        float sideways;     // slip, above every ground's particle slip
        unsigned emitting;  // bit 0 asphalt smoke, bit 1 grass clippings
    };
    const Case cases[] = {
        {"sliding on grass", &lawn, 0.5f, 0b10},
        {"slid onto asphalt", &road, 0.5f, 0b01},
        {"back onto grass", &lawn, 0.5f, 0b10},
        // In the air the slip figures of the last sixth step still stand.
        {"off the ground", nullptr, 0.5f, 0b01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.on) touch(car, 2, *c.on, 0.0f, c.sideways);
        else physics(car, 2).setGroundHitForTests({}, false);
        if (c.on) w.SkidMarks();  // the slip figures the switch reads
        w.Frictions();
        ASSERT_EQ(w.wheelParticles().size(), 2u);
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ(w.wheelParticles()[slot]->emissionEnabled, ((c.emitting >> slot) & 1u) != 0) << "slot " << slot;
    }
}

// ---- physics-step rhythm and skid marks -----------------------------------------------------------

TEST_F(WheelGripTest, SkidMarksAndSlipFiguresRefreshOnEverySixthStep) {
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

TEST_F(WheelGripTest, NoSkidMarksAtOneMetrePerSecondOrLess) {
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

TEST_F(WheelGripTest, GroundContactIsReportedEveryStep) {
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

TEST_F(WheelGripTest, SkidSoundRisesWithSlipAndStopsOnceFadedOut) {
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

TEST_F(WheelGripTest, OnlyTheWheelThatSlidesMostDrivesASharedEmitter) {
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

}  // namespace
