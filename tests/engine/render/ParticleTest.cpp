// Particle systems in game time: emission switch, simulation speed, one-shot
// effects; the particle service's skipping of dormant and destroyed systems;
// the live particles' storage against a plain list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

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

    // Burnt out it is dormant and the service passes over it; played again it fires again.
    engine.runFor(0.2f, kStep);
    EXPECT_EQ(sparks.totalEmitted(), 8);
    sparks.transform().setPosition({-1, 0.5f, 0});
    sparks.play();
    engine.runFrame(kStep);
    ASSERT_EQ(sparks.particleCount(), 8);
    EXPECT_EQ(sparks.particles()[7].position, Vec3(-1, 0.5f, 0)) << "born where the object is now";
}

// A stopped, empty system is skipped by the service without being simulated;
// whatever wakes it (play, or particles emitted by hand) must be seen the
// very next frame, exactly as if it had been simulated all along.
TEST_F(ParticleFixture, ADormantSystemWakesTheFrameSomethingHappens) {
    ParticleSystem& dormant = make("dormant", 50, 0.5f);
    ParticleSystem& running = make("running", 50, 0.5f);
    dormant.stop(true);
    running.stop(true);
    engine.runFor(0.4f, kStep);
    EXPECT_EQ(dormant.effectTime(), 0.0f) << "a stopped clock stays at zero";

    dormant.emit(3);  // by hand, while stopped: these age and die under the service
    engine.runFor(0.3f, kStep);
    EXPECT_EQ(dormant.particleCount(), 3);
    engine.runFor(0.3f, kStep);
    EXPECT_EQ(dormant.particleCount(), 0);

    dormant.play();
    running.play();
    for (int frame = 0; frame < 40; ++frame) {
        engine.runFrame(kStep);
        ASSERT_EQ(dormant.particleCount(), running.particleCount()) << "frame " << frame;
        ASSERT_EQ(dormant.effectTime(), running.effectTime()) << "frame " << frame;
    }
}

// A running system with nothing alive and the emission off (most of a car's
// ground effects, most of the time) only moves its clock, through its own
// short path; that clock must be the one a full step keeps, wrapping at the
// end of each cycle, and a burst whose time goes by meanwhile is used up,
// not fired once the emission comes back on. A one-shot effect that runs
// out that way stops playing.
TEST_F(ParticleFixture, AnIdleSystemKeepsItsClockAndUsesUpTheBurstsItPasses) {
    ParticleSystem& idle = make("idle", 0, 0.5f);
    idle.duration = 0.3f;
    idle.bursts = {{0.05f, 4}};
    idle.emissionEnabled = false;
    double clock = 0;  // s, kept as the system keeps it: a double summing float steps
    for (int frame = 0; frame < 25; ++frame) {
        engine.runFrame(kStep);
        clock += kStep;
        if (clock >= idle.duration) clock = std::fmod(clock, static_cast<double>(idle.duration));
        ASSERT_EQ(idle.effectTime(), static_cast<float>(clock)) << "frame " << frame;
    }
    EXPECT_LT(idle.effectTime(), 0.25f) << "the clock wrapped once";
    EXPECT_GT(idle.effectTime(), 0.15f);

    idle.emissionEnabled = true;
    engine.runFrames(3, kStep);
    EXPECT_EQ(idle.totalEmitted(), 0) << "this cycle's burst went by with the emission off";
    engine.runFrames(5, kStep);
    EXPECT_EQ(idle.totalEmitted(), 4) << "the next cycle's burst fires";

    ParticleSystem& once = make("once", 0, 0.5f);
    once.looping = false;
    once.duration = 0.1f;
    once.emissionEnabled = false;
    engine.runFrames(4, kStep);
    EXPECT_TRUE(once.isPlaying());
    engine.runFrames(2, kStep);
    EXPECT_FALSE(once.isPlaying()) << "a one-shot effect with nothing alive stops at the end of its cycle";
    EXPECT_EQ(once.effectTime(), 0.0f);
}

// A system switched off, or on an inactive object, neither ages nor emits;
// a destroyed one is dropped from the service and the others run on.
TEST_F(ParticleFixture, DisabledSystemsWaitAndDestroyedOnesLeaveTheService) {
    ParticleSystem& off = make("off", 50, 1.0f);
    ParticleSystem& doomed = make("doomed", 50, 1.0f);
    ParticleSystem& kept = make("kept", 50, 1.0f);
    engine.runFor(0.2f, kStep);
    off.setEnabled(false);
    const int live = off.particleCount();
    const float clock = off.effectTime();
    engine.runFor(2.0f, kStep);
    EXPECT_EQ(off.particleCount(), live);
    EXPECT_EQ(off.effectTime(), clock);
    off.setEnabled(true);
    engine.runFrame(kStep);
    EXPECT_GT(off.effectTime(), clock) << "switched on again it carries on from where it stopped";

    engine.destroy(doomed.gameObject());
    engine.runFrame(kStep);
    const long keptBefore = kept.totalEmitted();
    engine.runFor(0.2f, kStep);
    EXPECT_EQ(kept.totalEmitted(), keptBefore + 10);
    const std::vector<ParticleSystem*> left = ParticleSimulation::of(engine).systems();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], &off);
    EXPECT_EQ(left[1], &kept);
}

// The plain model of the live particles the system's lane storage must
// reproduce bit for bit: a list in birth order, aged, moved and culled in
// one pass.
struct PlainParticles {
    std::vector<Particle> live;
    void age(float dt, Vec3 gravity) {
        std::vector<Particle> kept;
        for (Particle p : live) {
            p.age += dt;
            p.velocity += gravity * dt;
            p.position += p.velocity * dt;
            if (p.age < p.lifetime) kept.push_back(p);
        }
        live = kept;
    }
    void emit(int count, int maxParticles, const Particle& born) {
        for (int i = 0; i < count && static_cast<int>(live.size()) < maxParticles; ++i) live.push_back(born);
    }
};

// Births, deaths, the cap and clears in a mix that makes the storage grow,
// slide its live run back to the front, and (lifetimes changing between
// births, so the dead are not only the oldest) compact in the middle. Bit
// for bit, under a slanted fall, a straight one (where the system leaves the
// x and z velocities alone) and one of -0 sideways, with velocities born at
// -0 (a backwards start speed straight ahead): a -0 velocity that a plain
// update turns into +0 must come out +0.
TEST_F(ParticleFixture, LiveParticlesMatchAPlainListThroughGrowthSlidesAndMixedLifetimes) {
    struct Case { const char* name; Vec3 gravity; float startSpeed; };
    const Case cases[] = {{"slanted fall", {0.5f, -9.81f, 0.25f}, 3},
                          {"straight rise, backwards", {0, 0.3f, 0}, -3},
                          {"-0 sideways fall, backwards", {-0.0f, -9.81f, 0}, -3},
                          {"no fall, backwards", {0, 0, 0}, -3}};
    static_assert(sizeof(Particle) == 9 * sizeof(float), "a particle is compared as its nine floats");
    const auto bits = [](const Particle& q) {
        std::array<std::uint32_t, 9> b{};
        std::memcpy(b.data(), &q, sizeof q);
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem& p = make(c.name, 0, 1.0f);
        p.emissionEnabled = false;
        p.gravity = c.gravity;
        p.startSpeed = c.startSpeed;
        p.startSize = 0.3f;
        PlainParticles plain;
        int minusZeroBirths = 0;
        for (int frame = 0; frame < 600; ++frame) {
            p.transform().setPosition({0.1f * static_cast<float>(frame), 1, -0.05f * static_cast<float>(frame)});
            // Straight ahead (forward x exactly 0) every tenth frame.
            p.transform().setEulerAngles({0, frame % 10 == 1 ? 0.0f : 7.0f * static_cast<float>(frame), 0});
            // Phases: one lifetime; a different lifetime each frame; a long one;
            // cleared, then held at a cap it keeps reaching; short again.
            if (frame < 150) p.startLifetime = 0.5f;
            else if (frame < 300) p.startLifetime = 0.1f + 0.07f * static_cast<float>(frame % 9);
            else if (frame < 500) p.startLifetime = 1.5f;
            else p.startLifetime = 0.3f;
            p.maxParticles = frame >= 420 && frame < 500 ? 25 : 1000;
            if (frame == 420) {
                p.clear();
                plain.live.clear();
            }
            const int count = (frame * 7) % 5;
            const Particle born{p.transform().position(), p.transform().forward() * p.startSpeed, 0.0f,
                                p.startLifetime, p.startSize};
            if (count > 0 && std::signbit(born.velocity.x) && born.velocity.x == 0) ++minusZeroBirths;
            p.emit(count);
            plain.emit(count, p.maxParticles, born);
            const float dt = frame % 3 == 0 ? 0.02f : 0.013f;
            p.simulate(dt);
            plain.age(dt, p.gravity);

            ASSERT_EQ(p.particleCount(), static_cast<int>(plain.live.size())) << "frame " << frame;
            std::size_t i = 0;
            for (const Particle& got : p.particles()) {
                const Particle& want = plain.live[i];
                ASSERT_EQ(got.position, want.position) << "frame " << frame << " particle " << i;
                ASSERT_EQ(got.age, want.age) << "frame " << frame << " particle " << i;
                ASSERT_EQ(bits(got), bits(want)) << "frame " << frame << " particle " << i;
                ++i;
            }
        }
        EXPECT_GT(p.totalEmitted(), 1000) << "the mix ran long enough to wrap the storage many times";
        if (c.startSpeed < 0) {
            EXPECT_GT(minusZeroBirths, 0) << "some particles were born with a -0 velocity";
        }
        engine.destroy(p.gameObject());
    }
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


// Lanes against a one-at-a-time model while the capacity grows from odd
// live counts, the head moves off group boundaries, lifetimes change (the
// compacting path) and the run slides back to the front.
TEST(ParticleLanes, MatchOneParticleAtATimeThroughGrowthAndSlides) {
    Engine e;
    GameObject& o = e.createObject("Smoke");
    auto& p = o.addComponent<ParticleSystem>();
    p.emissionEnabled = false;
    p.looping = true;
    p.duration = 100;
    p.maxParticles = 1000;
    p.gravity = {0.3f, -9.81f, -0.2f};
    p.startSpeed = 1.5f;
    p.play();
    struct M { Vec3 pos, vel; float age, life; };
    std::vector<M> model;
    const float dt = 0.02f;
    std::mt19937 rng(7);
    for (int step = 0; step < 600; ++step) {
        // age the model exactly as the lanes do
        const Vec3 fall = p.gravity * dt;
        for (M& m : model) {
            m.age += dt;
            m.vel.x += fall.x; m.vel.y += fall.y; m.vel.z += fall.z;
            m.pos.x += m.vel.x * dt; m.pos.y += m.vel.y * dt; m.pos.z += m.vel.z * dt;
        }
        std::erase_if(model, [](const M& m) { return m.age >= m.life; });
        p.simulate(dt);
        if (step % 37 == 0) p.startLifetime = 0.1f + 0.05f * (step % 5);
        const int n = std::uniform_int_distribution<int>(0, step % 50 == 0 ? 120 : 3)(rng);
        p.emit(n);
        const Vec3 at = o.transform().position();
        const Vec3 v = o.transform().forward() * p.startSpeed;
        const int born = std::min<int>(n, p.maxParticles - static_cast<int>(model.size()));
        for (int i = 0; i < born; ++i) model.push_back({at, v, 0, p.startLifetime});
        ASSERT_EQ(p.particleCount(), static_cast<int>(model.size())) << "step " << step;
        const auto r = p.particles();
        std::size_t i = 0;
        for (auto it = r.begin(); it != r.end(); ++it, ++i) {
            const auto q = *it;
            ASSERT_EQ(std::memcmp(&q.position, &model[i].pos, sizeof(Vec3)), 0) << "step " << step << " particle " << i;
            ASSERT_EQ(std::memcmp(&q.velocity, &model[i].vel, sizeof(Vec3)), 0) << "step " << step << " particle " << i;
        }
    }
}

}  // namespace
