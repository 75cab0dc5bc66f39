// Collision entry, dents and repair, sparks, and the car's sound set, on the
// small test car.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AidsDamageRig.h"
#include "engine/physics/Collision.h"
#include "vehicle_support/Zavor_Camera.h"
#include "vehicle_support/Zavor_CreateAudioSource.h"

using rig::Car;

namespace {

// Checks what the car controller does when something hits it and what it plays. Most collision
// tests build a one-contact Collision with hit() and pass it straight to onCollisionBegun, so
// speed, normal and layer are exact; one test near the middle lets the physics engine produce the
// contact instead. Results are read back from the chassis mesh, the controller's fields and the
// emitter objects under the car's root. The sound tests set engine and brake values by hand and
// call ApplyEngineSound or Sounds directly. GoogleTest builds a new fixture for each test, so
// wall_ starts null every time.
class DamageSoundTest : public rig::RigTest {
protected:
    // A hit at `worldPoint` with contact `normal` (from the other object
    // towards the car) and the car's velocity relative to the other object.
    eng::Collision hit(const Car& car, eng::Vec3 worldPoint, eng::Vec3 normal, eng::Vec3 relativeVelocity,
                       int otherLayer = 0) {
        // The other object is made on first use and shared by later hits in the same test. Its
        // layer is written on every call, so a layer 9 from one hit does not carry over to the
        // next.
        if (!wall_) wall_ = &engine().createObject("Wall");
        wall_->setLayer(otherLayer);
        eng::Collision c;
        eng::ContactPoint p;
        p.point = worldPoint;
        p.normal = normal;
        p.thisCollider = car.hull;
        c.contacts = {p};
        c.relativeVelocity = relativeVelocity;
        c.gameObject = wall_;
        return c;
    }
    static std::vector<eng::Vec3> verts(const Car& car) { return car.chassis->mesh().vertices(); }
    // Counts live emitters by their object name among the direct children of the car's root. The
    // destroyed check matters because crash emitters are set to be destroyed once their clip ends,
    // and such an object must not count as a sound.
    static int crashSounds(const Car& car) {
        int n = 0;
        for (const eng::Transform* t : car.root->transform().children())
            if (t->gameObject().name() == "Crash Sound AudioSource" && !t->gameObject().destroyed()) ++n;
        return n;
    }

    // Chassis vertex 4 is (1, 0.5, 0.5) in the car's frame; the car stands at
    // (0, 0.6, 0) unrotated. This point is 0.25 from vertices 4 and 5 and
    // more than damageRadius 0.5 from every other one.
    static constexpr eng::Vec3 kFlankPoint{1.0f, 1.1f, 0.75f};
    static constexpr eng::Vec3 kRightSide{-1, 0, 0};  // normal of a wall on the car's right

    eng::GameObject* wall_ = nullptr;
};

// No hit has happened yet, so the stored original vertices must equal the current ones. They are
// the shape that repair later steers back to, and a difference here would make a repaired car
// settle into the wrong shape.
TEST_F(DamageSoundTest, DamageSetUpTakesTheBodyButNotTheWheelsAndKeepsItsShape) {
    Car car = makeCar();
    const Zavor_CarControllerV3& c = *car.ctl;
    ASSERT_EQ(c.deformableMeshFilters.size(), 1u);
    EXPECT_EQ(c.deformableMeshFilters[0], car.chassis);
    ASSERT_EQ(c.originalMeshData.size(), 1u);
    EXPECT_EQ(c.originalMeshData[0].meshVerts, verts(car));
    EXPECT_TRUE(car.chassis->hasOwnMesh()) << "denting must not touch the model's shared mesh";

    // The spark pool: five systems under "All Contact Particles", silent.
    ASSERT_NE(c.allContactParticles, nullptr);
    EXPECT_EQ(c.allContactParticles->name(), "All Contact Particles");
    ASSERT_EQ(c.contactSparkeList.size(), 5u);
    for (eng::ParticleSystem* s : c.contactSparkeList) {
        EXPECT_TRUE(s->transform().isChildOf(c.allContactParticles->transform()));
        EXPECT_FALSE(s->emissionEnabled);
    }
}

// Brackets the threshold from both sides: 2.9 does nothing and exactly 3.0 counts, so the limit is
// inclusive. The weak hit has to come first, because after a dent repaired stays false and the
// vertices no longer match the snapshot.
TEST_F(DamageSoundTest, HitsBelowTheMinimumForceDoNothingAtItTheyDentAndSound) {
    Car car = makeCar();
    const auto before = verts(car);

    car.ctl->onCollisionBegun(hit(car, kFlankPoint, kRightSide, {2.9f, 0, 0}));
    EXPECT_EQ(crashSounds(car), 0);
    EXPECT_TRUE(car.ctl->repaired);
    EXPECT_EQ(verts(car), before);
    for (eng::ParticleSystem* s : car.ctl->contactSparkeList) EXPECT_FALSE(s->isPlaying());

    car.ctl->onCollisionBegun(hit(car, kFlankPoint, kRightSide, {3.0f, 0, 0}));
    EXPECT_EQ(crashSounds(car), 1);
    EXPECT_FALSE(car.ctl->repaired);
    EXPECT_NE(verts(car), before);

    // The crash emitter is a one-shot: it does not loop and is destroyed when finished, unlike the
    // set-up emitters checked further down, whose destroyWhenFinished is false.
    eng::AudioSource* crash = car.ctl->crashSound;
    ASSERT_NE(crash, nullptr);
    EXPECT_EQ(crash->gameObject().name(), "Crash Sound AudioSource");
    EXPECT_TRUE(crash->isPlaying());
    EXPECT_FALSE(crash->loop);
    EXPECT_TRUE(crash->destroyWhenFinished);
    EXPECT_FLOAT_EQ(crash->volume(), 0.9f);
    EXPECT_FLOAT_EQ(crash->minDistance, 5);
    EXPECT_FLOAT_EQ(crash->maxDistance, 20);
    // Either of the first two clips is accepted, so the test does not depend on which one a given
    // hit picks.
    const auto& clips = Zavor_Settings::Instance().crashClips;
    EXPECT_TRUE(crash->clip() == clips[0] || crash->clip() == clips[1]);
}

// Sound, drift and dent are decided separately. Layer 9 at speed 12 makes no sound and leaves
// walltapQ at 20, yet still dents. On layer 0, speed 9 sounds but leaves the drift alone, while 12
// does both, so the drift limit lies above 9 and no higher than 12.
TEST_F(DamageSoundTest, LayerNineIsSilentAndOnlyHardHitsBankTheDrift) {
    struct Case {
        int layer;
        float speed;
        int crashSounds;
        int walltapQAfter;  // 20 before: DriftCollision resets it to 1
    };
    const Case cases[] = {{9, 12, 0, 20}, {0, 9, 1, 20}, {0, 12, 1, 1}};
    for (const Case& k : cases) {
        // Each case needs its own car: an earlier hit would leave repaired false and a crash
        // emitter in the count, and the later checks would then pass or fail for the wrong reason.
        Car fresh = makeCar();
        fresh.ctl->walltapQ = 20;
        fresh.ctl->onCollisionBegun(hit(fresh, kFlankPoint, kRightSide, {k.speed, 0, 0}, k.layer));
        EXPECT_EQ(crashSounds(fresh), k.crashSounds) << "layer " << k.layer << " at " << k.speed;
        EXPECT_EQ(fresh.ctl->walltapQ, k.walltapQAfter) << "layer " << k.layer << " at " << k.speed;
        EXPECT_FALSE(fresh.ctl->repaired) << "every layer dents";
    }
}

// The contact point is the one that dents in the other tests and the speed of 6 is twice the
// minimum, so the upward contact normal and vertical motion are what suppress the dent. The sound
// does not depend on them.
TEST_F(DamageSoundTest, AFlatLandingSoundsButLeavesNoDent) {
    Car car = makeCar();
    const auto before = verts(car);
    car.ctl->onCollisionBegun(hit(car, kFlankPoint, eng::Vec3::up(), {0, -6, 0}));
    EXPECT_EQ(crashSounds(car), 1);
    EXPECT_TRUE(car.ctl->repaired);
    EXPECT_EQ(verts(car), before);
}

TEST_F(DamageSoundTest, AVertexHalfARadiusAwayMovesByHalfTheDentTimesTheAngleFactorPlusNoise) {
    struct Case {
        eng::Vec3 relativeVelocity;
        float cos;  // |normal . direction of v|
    };
    for (const Case k : {Case{{4, 0, 0}, 1.0f}, Case{{4, 0, 4}, std::sqrt(0.5f)}}) {
        Car car = makeCar();
        const auto before = verts(car);
        car.ctl->onCollisionBegun(hit(car, kFlankPoint, kRightSide, k.relativeVelocity));

        // localVector = the other's velocity relative to the car, in the
        // car's frame, x (damageMultiplier 1 / 50): into the car.
        EXPECT_EQ(car.ctl->localVector, k.relativeVelocity * (-1.0f / 50.0f));
        const auto after = verts(car);
        for (int i = 0; i < 9; ++i) {
            const eng::Vec3 x = before[i];
            if (i != 4 && i != 5) {
                EXPECT_EQ(after[i], x) << "vertex " << i << " lies outside the radius";
                continue;
            }
            // The noise is a function of the vertex's own position, not of a random generator,
            // which is why it can be repeated here. It is normalized and then scaled to a length
            // of 0.002, far above the 1e-5 tolerance, so a change to its formula fails the test.
            const eng::Vec3 noise = eng::normalized({std::sin(1000 * x.y), std::sin(1000 * x.z), std::sin(100 * x.x)});
            const eng::Vec3 expected = x + car.ctl->localVector * 0.5f * k.cos + noise * (1.0f / 500.0f);
            EXPECT_LT(eng::distance(after[i], expected), 1e-5f) << "vertex " << i;
        }
    }
}

// With damageMultiplier 5, the velocity (40, 0, 10) becomes a push of (-4, 0, -1) before falloff,
// many times the 0.5 bound. Twenty such hits check that the limit is measured from the original
// shape: a limit per hit would let the dents add up.
TEST_F(DamageSoundTest, NoVertexEverEndsFartherThanMaximumDamageFromItsOriginal) {
    Car car = makeCar([](Zavor_CarControllerV3& c) {
        c.damageMultiplier = 5;
        c.damageRadius = 2;
    });
    const auto original = verts(car);
    for (int i = 0; i < 20; ++i) car.ctl->onCollisionBegun(hit(car, kFlankPoint, kRightSide, {40, 0, 10}));
    float farthest = 0;
    const auto after = verts(car);
    for (size_t i = 0; i < after.size(); ++i) farthest = std::max(farthest, eng::distance(after[i], original[i]));
    EXPECT_LE(farthest, 0.5f + 1e-5f);
    EXPECT_GT(farthest, 0.49f) << "the bound was never reached: the case does not test it";
}

// With a frame time of 0.1 s, a repair step closes 2 x 0.1 = 0.2 of the gap, so 0.8 of it is left.
// Damage() is called directly, which makes one call exactly one repair step.
TEST_F(DamageSoundTest, RepairClosesTwiceTheFrameTimeOfTheGapEachFrameThenClearsItself) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    const auto original = c.originalMeshData[0].meshVerts;
    c.onCollisionBegun(hit(car, kFlankPoint, kRightSide, {8, 0, 0}));
    const auto dented = verts(car);
    ASSERT_FALSE(c.repaired);

    setDeltaTime(0.1f);
    c.Damage();  // not asked for: nothing moves
    EXPECT_EQ(verts(car), dented);

    c.repairNow = true;
    c.Damage();
    // Vertex 4 stands in for the mesh here; it is one of the two that a hit at kFlankPoint moves
    // with the default radius.
    const eng::Vec3 gapBefore = original[4] - dented[4];
    const eng::Vec3 gapAfter = original[4] - verts(car)[4];
    EXPECT_LT(eng::distance(gapAfter, gapBefore * 0.8f), 1e-6f);
    EXPECT_TRUE(c.repairNow);

    // Counting starts at 1 because one repair step has already run above. The cap of 200 only
    // stops the loop if repair does not finish. The gap shrinks as 0.8 to the power of the frame
    // count, about 1.5 millionths after 60 frames, so the limit of 60 below leaves ample room.
    int frames = 1;
    while (c.repairNow && frames < 200) {
        c.Damage();
        ++frames;
    }
    EXPECT_FALSE(c.repairNow);
    EXPECT_TRUE(c.repaired);
    EXPECT_LT(frames, 60);
    // Repair approaches the original shape by fractions and need not land on it exactly. The test
    // therefore asks only that each vertex be within the controller's own minimum distance, not
    // that it be equal.
    const auto repairedVerts = verts(car);
    for (size_t i = 0; i < repairedVerts.size(); ++i)
        EXPECT_LT(eng::distance(repairedVerts[i], original[i]), c.minimumVertDistanceForDamagedMesh);
}

// One call on an idle pool uses all five systems at once and moves each to the contact point. A
// second call while they still play must leave them in place, or running sparks would jump to the
// new contact.
TEST_F(DamageSoundTest, SparksFireAtTheContactFromTheIdlePool) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    c.CollisionParticles({3, 1, 2});
    for (eng::ParticleSystem* s : c.contactSparkeList) {
        EXPECT_TRUE(s->isPlaying());
        EXPECT_TRUE(s->emissionEnabled);
        EXPECT_EQ(s->transform().position(), (eng::Vec3{3, 1, 2}));
    }
    // The first spark still plays: the walk stops there, nothing is moved.
    c.CollisionParticles({-5, 0, 0});
    for (eng::ParticleSystem* s : c.contactSparkeList) EXPECT_EQ(s->transform().position(), (eng::Vec3{3, 1, 2}));
}

// Both hits are the same and strong enough to count; only playerCar differs between them. The
// foreign car is tried first because a shake started by the second hit would leave time remaining
// and spoil the check for exactly zero.
TEST_F(DamageSoundTest, TheChaseCameraShakesOnlyWhenItFollowsThisCar) {
    Car car = makeCar();
    auto& camera = engine().createObject("Camera").addComponent<Zavor_Camera>();
    eng::GameObject& other = engine().createObject("Other Car");
    camera.playerCar = &other;
    car.ctl->onCollisionBegun(hit(car, kFlankPoint, kRightSide, {5, 0, 0}));
    EXPECT_EQ(camera.shakeRemaining(), 0.0f);
    camera.playerCar = car.root;
    car.ctl->onCollisionBegun(hit(car, kFlankPoint, kRightSide, {5, 0, 0}));
    EXPECT_GT(camera.shakeRemaining(), 0.0f);
}

TEST_F(DamageSoundTest, DrivingIntoAWallDentsTheFlankInwardsAndSounds) {
    // Headless, fixed 0.02 s step: the rig slides sideways at 8 m/s into a
    // static wall on its right; the real contact reaches the collision entry.
    Car car = makeCar([](Zavor_CarControllerV3& c) { c.damageRadius = 3; });
    auto& wall = engine().createObject("Wall");
    // The wall is 1 thick and centred at x = 3, so its near face is at 2.5. Chassis vertex 4
    // starts at x = 1, and at 8 m/s the car covers 0.16 a frame, so the 1.5 gap closes in about
    // ten of the 30 frames allowed.
    wall.transform().setPosition({3.0f, 1.0f, 0});
    wall.addComponent<eng::BoxCollider>().size = {1, 4, 10};
    const auto before = verts(car);
    car.body->setVelocity({8, 0, 0});
    // The loop ends with the frame of the first dent, so the sound count and localVector below
    // belong to the first contact and not to later bounces.
    for (int i = 0; i < 30 && car.ctl->repaired; ++i) engine().runFrame(0.02f);

    ASSERT_FALSE(car.ctl->repaired) << "the hit never dented the body";
    EXPECT_EQ(crashSounds(car), 1);
    EXPECT_LT(car.ctl->localVector.x, 0.0f);
    const auto after = verts(car);
    float meanShift = 0;
    // Averages the x shift over all vertices, dented or not. The noise adds at most 0.002 to a
    // vertex per hit, so a mean below -0.01 has to come from the dent itself.
    for (size_t i = 0; i < after.size(); ++i) meanShift += (after[i].x - before[i].x) / after.size();
    EXPECT_LT(meanShift, -0.01f) << "the right flank must move into the car";
}

// ---------------------------------------------------------------------------
// Sound

TEST_F(DamageSoundTest, EmittersAreCreatedInOrderWithTheirSettings) {
    // Nitrous and turbo are switched on because their three emitters exist only with these
    // options, as the next test shows.
    Car car = makeCar([](Zavor_CarControllerV3& c) {
        c.useNOS = true;
        c.useTurbo = true;
    });
    const Zavor_Settings& s = Zavor_Settings::Instance();
    const Zavor_CarControllerV3& c = *car.ctl;
    struct Expect {
        std::string name;
        float minDistance, maxDistance, volume;
        std::shared_ptr<eng::AudioClip> clip;
        bool loop, playing;
        eng::AudioSource* field;
    };
    // The rows follow creation order and are matched by index with the children of the car's root,
    // so an emitter made earlier or later than listed fails. Several loops already play at volume
    // 0: later updates only have to raise the volume.
    const std::vector<Expect> expected = {
        {"Engine Sound On AudioSource", 5, 100, 0, c.engineClipOn, true, true, c.engineSoundOn},
        {"Engine Sound Off AudioSource", 5, 100, 0, c.engineClipOff, true, true, c.engineSoundOff},
        {"Engine Sound Idle AudioSource", 5, 100, 0, c.engineClipIdle, true, true, c.engineSoundIdle},
        {"Reverse Sound AudioSource", 1, 10, 0, s.reversingClip, true, false, c.reversingSound},
        {"Wind Sound AudioSource", 1, 10, 0, s.windClip, true, true, c.windSound},
        {"Brake Sound AudioSource", 1, 10, 0, s.brakeClip, true, true, c.brakeSound},
        {"NOS Sound AudioSource", 5, 10, 1, s.NOSClip, true, false, c.NOSSound},
        {"NOS Blow", 1, 10, 1, nullptr, false, false, c.blowSound},
        {"Turbo Sound AudioSource", 0.1f, 0.5f, 0, s.turboClip, true, true, c.turboSound},
    };
    std::vector<eng::AudioSource*> made;
    for (const eng::Transform* t : car.root->transform().children()) {
        auto* source = t->gameObject().getComponent<eng::AudioSource>();
        // Skid emitters sit under the same root but are not part of this set. Leaving them out
        // keeps the index match from shifting.
        if (source && t->gameObject().name() != "Skid Sound AudioSource") made.push_back(source);
    }
    ASSERT_EQ(made.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expect& e = expected[i];
        const eng::AudioSource& a = *made[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(a.gameObject().name(), e.name);
        EXPECT_EQ(&a, e.field);
        EXPECT_FLOAT_EQ(a.minDistance, e.minDistance);
        EXPECT_FLOAT_EQ(a.maxDistance, e.maxDistance);
        EXPECT_FLOAT_EQ(a.volume(), e.volume);
        EXPECT_EQ(a.clip(), e.clip);
        EXPECT_EQ(a.loop, e.loop);
        EXPECT_EQ(a.isPlaying(), e.playing);
        EXPECT_FALSE(a.destroyWhenFinished);
    }
    const auto* filter = c.turboSound->gameObject().getComponent<eng::HighPassFilter>();
    ASSERT_NE(filter, nullptr);
    EXPECT_FLOAT_EQ(filter->cutoffFrequency, 10000);
    EXPECT_FLOAT_EQ(filter->resonanceQ, 10);
}

// Checks both the fields and the child objects, so an emitter that was created but not stored in
// its field would also be caught.
TEST_F(DamageSoundTest, WithoutNitrousOrTurboTheirEmittersAreNotMade) {
    Car car = makeCar();
    EXPECT_EQ(car.ctl->NOSSound, nullptr);
    EXPECT_EQ(car.ctl->blowSound, nullptr);
    EXPECT_EQ(car.ctl->turboSound, nullptr);
    EXPECT_EQ(car.child("NOS Blow"), nullptr);
    EXPECT_EQ(car.child("Turbo Sound AudioSource"), nullptr);
}

TEST_F(DamageSoundTest, EnginePitchFollowsRevsOverTenThousandAndIdleHandsOverToTheOffLoop) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    ASSERT_FLOAT_EQ(c.maxEngineRPM, 7000);
    c.engineRunning = true;
    setPhysicsStep(0.02f);  // 50 x 0.02: the pitch reaches its target in one step
    struct Case {
        float rpm, pitch;
    };
    // The pitch is 0.75 plus rpm / 10000, with that fraction capped at 1: 5000 gives 0.75 + 0.5 =
    // 1.25, and 15000 gives the same 1.75 as 10000. The divisor is not maxEngineRPM, which is 7000
    // here and would give about 1.46 at 5000 rpm.
    for (const Case k : {Case{0, 0.75f}, Case{5000, 1.25f}, Case{10000, 1.75f}, Case{15000, 1.75f}}) {
        c.engineRPM = k.rpm;
        c.ApplyEngineSound(0);
        EXPECT_FLOAT_EQ(c.engineSoundOn->pitch(), k.pitch) << k.rpm;
        EXPECT_FLOAT_EQ(c.engineSoundOff->pitch(), k.pitch) << k.rpm;
        EXPECT_FLOAT_EQ(c.engineSoundIdle->pitch(), k.pitch) << k.rpm;
    }

    // Engine off (throttle view 0): idle fades out by half the rev limit, and
    // the off loop gives way to idle's volume of the step before.
    c.engineSoundIdle->setVolume(0);
    // Half the limit is 3500, so idle is at 1 - 1750 / 3500 = 0.5. The off loop still sees the
    // idle volume of 0 set just above and gets 0.8 - 0 = 0.8.
    c.engineRPM = 1750;
    c.ApplyEngineSound(0);
    EXPECT_FLOAT_EQ(c.engineSoundIdle->volume(), 0.5f);
    EXPECT_FLOAT_EQ(c.engineSoundOff->volume(), 0.8f);
    EXPECT_FLOAT_EQ(c.engineSoundOn->volume(), 0.0f);
    // Nothing changes between the two calls except that idle's previous volume is now 0.5, so the
    // off loop falls to 0.8 - 0.5 = 0.3.
    c.ApplyEngineSound(0);
    EXPECT_FLOAT_EQ(c.engineSoundOff->volume(), 0.3f);
}

TEST_F(DamageSoundTest, StoppedEngineWindsItsLoopsDownAndARunningOneRestartsThem) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    setPhysicsStep(0.02f);  // one step's wind-down takes the pitch to 0
    // Without this check, the expectations below could pass for loops that had not been playing at
    // all.
    ASSERT_TRUE(c.engineSoundOn->isPlaying());
    c.engineRunning = false;
    c.ApplyEngineSound(0);
    EXPECT_FALSE(c.engineSoundOn->isPlaying());
    EXPECT_FALSE(c.engineSoundOff->isPlaying());
    EXPECT_FALSE(c.engineSoundIdle->isPlaying());

    // A single call must start all three loops again; the controller does not rely on set-up
    // having left them playing.
    c.engineRunning = true;
    c.ApplyEngineSound(0);
    EXPECT_TRUE(c.engineSoundOn->isPlaying());
    EXPECT_TRUE(c.engineSoundOff->isPlaying());
    EXPECT_TRUE(c.engineSoundIdle->isPlaying());
}

TEST_F(DamageSoundTest, BrakeSquealFollowsFrontBrakeAndWheelSpinForwardsOnly) {
    Car car = makeCar();
    Zavor_CarControllerV3& c = *car.ctl;
    c.brakeTorque = 3000;
    struct Case {
        int direction;
        float frontBrake, rpm, volume;
    };
    // 0.6 is the full squeal. Half the brake torque (1500 of 3000) halves it to 0.3, and so does
    // an rpm of 25 at full torque. No brake gives 0, and direction -1 silences it even with full
    // brake and spin.
    const Case cases[] = {{1, 3000, 100, 0.6f}, {1, 3000, 25, 0.3f}, {1, 1500, 100, 0.3f}, {1, 0, 100, 0.0f},
                          {-1, 3000, 100, 0.0f}};
    for (const Case& k : cases) {
        c.direction = k.direction;
        car.physics(car.fl).brakeTorque = k.frontBrake;
        car.physics(car.fr).brakeTorque = k.frontBrake;
        // The rpm is set on car.fl alone, while the brake torque is set on both front wheels, so
        // the expected volumes rest on this one wheel's spin.
        car.fl->rpm = k.rpm;
        c.Sounds();
        EXPECT_NEAR(c.brakeSound->volume(), k.volume, 1e-6f) << k.direction << " " << k.frontBrake << " " << k.rpm;
        // The car has been given no speed, so the wind stays silent. Its pitch is checked as a
        // range because this test fixes no exact value for it.
        EXPECT_FLOAT_EQ(c.windSound->volume(), 0.0f);
        EXPECT_GE(c.windSound->pitch(), 0.9f);
        EXPECT_LE(c.windSound->pitch(), 1.0f);
    }
}

}  // namespace
