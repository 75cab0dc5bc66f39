// What the player sees and hears of a drift, bit for bit: the S15 launches
// flat out through the gears, then circles the test pad with a handbrake stab
// every 3 s (as the vehicle benchmark drives it), and every frame's sound frame (each voice with its
// clip, play position, gain, pitch, place and filter, and the ears) and every
// particle system's live particles are folded into one digest each, and so
// is the leaning body's pose.
//
// The sound and particle services and the body's lean are tuned for speed
// (voices built in place, dormant systems skipped, lanes updated in bulk,
// sines of zero angles written in); the digests pin what they put out to
// the run recorded here, so a speed change that moves a single sample
// position, particle or body pose by one bit fails. A change that is
// meant to alter the sound or the effects (new tuning, new clips), or the
// car's motion even in the last bits (the transform or physics maths
// rounding differently), records the digests again from the failure
// message.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSimulation.h"
#include "scenarios/ScenarioRig.h"
#include "vehicle_support/Zavor_Chassis.h"

namespace {

// FNV-1a over the values' bytes, 64 bit.
class Digest {
public:
    void add(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h_ = (h_ ^ (v & 0xffu)) * 0x100000001b3ull;
            v >>= 8;
        }
    }
    void add(float f) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(f))); }
    void add(bool b) { add(static_cast<std::uint64_t>(b)); }
    void add(eng::Vec3 v) { add(v.x), add(v.y), add(v.z); }
    void add(const std::string& s) {
        add(static_cast<std::uint64_t>(s.size()));
        for (char c : s) add(static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

struct FrameOutput {
    std::uint64_t sound = 0, particles = 0, body = 0;
    long voices = 0, liveParticles = 0;
};

void addSound(Digest& d, const eng::AudioFrame& f, FrameOutput& out) {
    d.add(f.listenerPosition);
    d.add(f.listenerRotation.x), d.add(f.listenerRotation.y), d.add(f.listenerRotation.z), d.add(f.listenerRotation.w);
    d.add(f.masterVolume);
    d.add(static_cast<std::uint64_t>(f.voices.size()));
    for (const eng::AudioVoice& v : f.voices) {
        d.add(v.source ? v.source->gameObject().name() : std::string("-"));
        d.add(v.clip ? v.clip->name : std::string("-"));
        d.add(v.oneShot), d.add(v.position), d.add(v.volume), d.add(v.gain), d.add(v.pitch), d.add(v.loop);
        d.add(v.worldPosition);
        d.add(v.spatialBlend), d.add(v.minDistance), d.add(v.maxDistance);
        d.add(v.highPass), d.add(v.highPassCutoff), d.add(v.highPassQ);
        ++out.voices;
    }
}

void addParticles(Digest& d, eng::Engine& engine, FrameOutput& out) {
    for (const eng::ParticleSystem* p : eng::ParticleSimulation::of(engine).systems()) {
        d.add(p->gameObject().name());
        d.add(p->effectTime());
        d.add(static_cast<std::uint64_t>(p->totalEmitted()));
        d.add(static_cast<std::uint64_t>(p->particleCount()));
        for (const eng::Particle& q : p->particles()) {
            d.add(q.position), d.add(q.velocity), d.add(q.age), d.add(q.lifetime), d.add(q.size);
            ++out.liveParticles;
        }
    }
}

// What the pad is used for before the recorded drive, in the same engine.
enum class FirstVisit {
    None,   // the drive is the engine's first
    Drift,  // an S15 circles with handbrake stabs for 6 s, then the pad is loaded again
    Crash,  // an AE86 drives flat out into the crash wall for 6 s, then the pad is loaded again
};

// The first visit leaves what a drive leaves behind in the engine's services
// (physics world, ray cache, sound voices, particle systems, skid marks) and
// moves the clock on 6 s.
void visitPad(ScenarioRig& rig, FirstVisit visit) {
    if (visit == FirstVisit::None) return;
    const bool crash = visit == FirstVisit::Crash;
    const eng::Vec3 start = crash ? TestPad::kCrashWallFace + eng::Vec3{0, 0.05f, -40} : TestPad::kSpawn;
    rig.spawn(crash ? "AE86" : "S15", start);
    rig.throttle(1);
    rig.steer(crash ? 0.0f : -1.0f);
    for (long frame = 0; frame < 300; ++frame) {
        if (!crash && frame % 150 < 10) rig.input().pressKey("space");
        else rig.input().releaseKey("space");
        rig.engine().runFrame(ScenarioRig::kStep);
    }
    if (crash && rig.car().transform().position().z < TestPad::kCrashWallFace.z - 4)
        throw std::runtime_error("the AE86 never reached the crash wall: move its start closer");
    rig.input().releaseKey("space");
    rig.throttle(0);
    rig.steer(0);
    rig.engine().loadSceneNow(TestPad::kSceneName);
}

FrameOutput driftOutput(FirstVisit first = FirstVisit::None) {
    ScenarioRig rig;
    visitPad(rig, first);
    rig.spawn("S15");
    rig.run(2.5f);  // settle, engine start
    rig.throttle(1);
    Digest sound, particles, body;
    FrameOutput out;
    const eng::NullAudioBackend* backend = eng::AudioSystem::of(rig.engine()).nullBackend();
    if (!backend) throw std::runtime_error("the headless scenario needs the null sound backend to read the frames");
    const Zavor_Chassis* chassis = rig.car().getComponentInChildren<Zavor_Chassis>();
    if (!chassis) throw std::runtime_error("the S15 has no Zavor_Chassis body to lean: check its template");
    for (long frame = 0; frame < 750; ++frame) {
        if (frame == 150) rig.steer(-1);  // 3 s of launch, then the circle
        if (frame >= 150 && frame % 150 < 10) rig.input().pressKey("space");
        else rig.input().releaseKey("space");
        rig.engine().runFrame(ScenarioRig::kStep);
        addSound(sound, backend->lastFrame(), out);
        addParticles(particles, rig.engine(), out);
        const eng::Quat lean = chassis->transform().localRotation();
        body.add(lean.x), body.add(lean.y), body.add(lean.z), body.add(lean.w);
        body.add(chassis->transform().localPosition());
    }
    out.sound = sound.value();
    out.particles = particles.value();
    out.body = body.value();
    return out;
}

TEST(FrameOutputScenario, AHandbrakeDriftSoundsSmokesAndLeansExactlyAsRecorded) {
    eng::log::setEchoToStderr(false);
    const FrameOutput out = driftOutput();
    // The drive must exercise what the digests guard: several voices every
    // frame and the tyres' smoke.
    EXPECT_GT(out.voices, 750 * 4);
    EXPECT_GT(out.liveParticles, 750 * 20);
    char recorded[200];
    std::snprintf(recorded, sizeof recorded, "this run: sound 0x%016llxull, particles 0x%016llxull, body 0x%016llxull",
                  static_cast<unsigned long long>(out.sound), static_cast<unsigned long long>(out.particles),
                  static_cast<unsigned long long>(out.body));
    EXPECT_EQ(out.sound, 0xfba41c429b84e021ull) << recorded;
    EXPECT_EQ(out.particles, 0xd702c7b999841a87ull) << recorded;
    EXPECT_EQ(out.body, 0x191c4731221327feull) << recorded;
}

}  // namespace

// A second drive in the same process must sound, smoke and lean as the
// first: nothing a car picks at random (shift, blow-off and crash clips,
// wind pitch) may carry over from the cars before it.
TEST(FrameOutputScenario, TheSameDriveTwiceInOneProcessGivesTheSameOutput) {
    eng::log::setEchoToStderr(false);
    const FrameOutput first = driftOutput();
    const FrameOutput second = driftOutput();
    EXPECT_EQ(second.sound, first.sound);
    EXPECT_EQ(second.particles, first.particles);
    EXPECT_EQ(second.body, first.body);
}

// Loading the pad again gives a drive on it the world of a first visit:
// nothing the earlier drive left in the engine (contacts, cached rays,
// voices, particles, marks, a dented car) may reach the next one.
TEST(FrameOutputScenario, ADriveOnThePadLoadedAgainGivesTheOutputOfTheFirst) {
    eng::log::setEchoToStderr(false);
    const FrameOutput fresh = driftOutput();
    for (const FirstVisit visit : {FirstVisit::Drift, FirstVisit::Crash}) {
        SCOPED_TRACE(visit == FirstVisit::Drift ? "after a drift" : "after a crash");
        const FrameOutput again = driftOutput(visit);
        EXPECT_EQ(again.sound, fresh.sound);
        EXPECT_EQ(again.particles, fresh.particles);
        EXPECT_EQ(again.body, fresh.body);
    }
}
