// Particle systems in game time: emission switch, simulation speed, one-shot effects.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/ParticleSimulation.h"
#include "engine/render/ParticleSystem.h"

using namespace eng;

namespace {

constexpr float kStep = 0.02f;

struct ParticleFixture : ::testing::Test {
    Engine engine;
    ParticleSystem& make(const char* name, float rate, float lifetime, float speed = 1) {
        auto& p = engine.createObject(name).addComponent<ParticleSystem>();
        p.emissionRate = rate;
        p.startLifetime = lifetime;
        p.simulationSpeed = speed;
        return p;
    }
    void TearDown() override { Time::setTimeScale(1); }
};

TEST_F(ParticleFixture, EmissionOffStopsNewParticlesAndTheLiveOnesAgeOut) {
    ParticleSystem& smoke = make("smoke", 50, 0.5f);
    engine.runFor(1.0f, kStep);
    // Steady state: rate x lifetime live particles (give or take the one being born).
    EXPECT_NEAR(smoke.particleCount(), 25, 1);
    smoke.emissionEnabled = false;
    const long emitted = smoke.totalEmitted();
    engine.runFor(0.3f, kStep);
    EXPECT_EQ(smoke.totalEmitted(), emitted) << "no new particles with the emission off";
    EXPECT_GT(smoke.particleCount(), 0) << "the live ones are still ageing";
    engine.runFor(0.25f, kStep);
    EXPECT_EQ(smoke.particleCount(), 0);
    EXPECT_TRUE(smoke.isPlaying()) << "switching emission off does not stop the system";
    EXPECT_FALSE(smoke.isEmitting());

    smoke.emissionEnabled = true;
    engine.runFor(0.2f, kStep);
    EXPECT_NEAR(smoke.particleCount(), 10, 1) << "switched back on, it emits again";
}

TEST_F(ParticleFixture, SimulationSpeedTwoRunsTheEffectTwiceAsFast) {
    ParticleSystem& normal = make("normal", 20, 1.0f, 1);
    ParticleSystem& fast = make("fast", 20, 1.0f, 2);
    engine.runFor(0.5f, kStep);
    EXPECT_NEAR(fast.totalEmitted(), 20, 1) << "twice the particles per game second";
    EXPECT_NEAR(normal.totalEmitted(), 10, 1);
    EXPECT_NEAR(fast.effectTime(), 2 * normal.effectTime(), 1e-4f);

    // Particles live half as long in game time.
    normal.emissionEnabled = fast.emissionEnabled = false;
    normal.clear();
    fast.clear();
    normal.emit(5);
    fast.emit(5);
    engine.runFor(0.6f, kStep);
    EXPECT_EQ(fast.particleCount(), 0) << "1 s of effect time in 0.5 s of game time";
    EXPECT_EQ(normal.particleCount(), 5);
    engine.runFor(0.5f, kStep);
    EXPECT_EQ(normal.particleCount(), 0);
}

TEST_F(ParticleFixture, FrozenGameFreezesParticles) {
    ParticleSystem& dust = make("dust", 10, 1.0f);
    Time::setTimeScale(0);
    engine.runFrames(100, kStep);
    EXPECT_EQ(dust.totalEmitted(), 0);
}

TEST_F(ParticleFixture, SparksFireABurstAtTheContactAndStopPlayingWhenBurntOut) {
    ParticleSystem& sparks = make("sparks", 0, 0.3f);
    sparks.looping = false;
    sparks.duration = 0.1f;
    sparks.bursts = {{0.0f, 8}};
    sparks.stop(true);
    EXPECT_FALSE(sparks.isPlaying());
    sparks.transform().setPosition({2, 0.5f, 1});
    sparks.play();
    engine.runFrame(kStep);
    ASSERT_EQ(sparks.particleCount(), 8);
    EXPECT_EQ(sparks.particles()[0].position, Vec3(2, 0.5f, 1)) << "born at the object";
    engine.runFrame(kStep);
    EXPECT_NEAR(sparks.particles()[0].position.z, 1 + 5 * kStep, 1e-4f) << "flying forward at startSpeed";
    engine.runFor(0.4f, kStep);
    EXPECT_EQ(sparks.particleCount(), 0);
    EXPECT_FALSE(sparks.isPlaying()) << "a one-shot effect ends by itself, ready to fire again";
}

TEST_F(ParticleFixture, StopKeepsLiveParticlesUnlessCleared) {
    ParticleSystem& p = make("p", 50, 2.0f);
    engine.runFor(0.2f, kStep);
    const int live = p.particleCount();
    p.stop();
    EXPECT_FALSE(p.isPlaying());
    engine.runFor(0.2f, kStep);
    EXPECT_EQ(p.particleCount(), live);
    p.stop(true);
    EXPECT_EQ(p.particleCount(), 0);
    p.maxParticles = 3;
    p.emit(10);
    EXPECT_EQ(p.particleCount(), 3);
}

}  // namespace
