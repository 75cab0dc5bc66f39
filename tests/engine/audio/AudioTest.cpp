// Sound service on the null backend: play positions follow game time at the
// emitter's pitch, one-shot emitters remove themselves, and the backend sees
// what plays, how loud and how high.
#include <gtest/gtest.h>

#include <limits>

#include "engine/audio/Audio.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"

using namespace eng;

namespace {

constexpr float kStep = 0.02f;

struct AudioFixture : ::testing::Test {
    Engine engine;
    std::shared_ptr<AudioClip> oneSecond = AudioClip::silence("start", 1.0f);

    void TearDown() override {
        Audio::setMasterVolume(1);
        Time::setTimeScale(1);
    }
    // A child emitter made the way the car's sound factory makes them.
    AudioSource& emitter(const char* name, std::shared_ptr<AudioClip> clip, bool loop, bool oneShot) {
        GameObject& car = engine.find("car") ? *engine.find("car") : engine.createObject("car");
        GameObject& o = engine.createObject(name, &car.transform());
        auto& s = o.addComponent<AudioSource>();
        s.setClip(std::move(clip));
        s.loop = loop;
        s.destroyWhenFinished = oneShot;
        s.play();
        return s;
    }
};

// The frame in which the one-shot emitter's object disappears. A sound
// started before a frame is handed to the device at its start in that frame
// and moves from the next one: a 1 s clip at 0.02 s frames is heard for 50
// frames and goes in the 51st.
int framesUntilRemoved(Engine& engine, AudioSource& source, int limit) {
    Ref<GameObject> object(&source.gameObject());
    for (int frame = 1; frame <= limit; ++frame) {
        engine.runFrame(kStep);
        if (!object) return frame;
    }
    return -1;
}

TEST_F(AudioFixture, OneShotEmitterIsRemovedOnceItsClipHasPlayedAtItsPitch) {
    // 1 s clip at 0.02 s frames, one to start; started at its pitch, so a
    // negative one plays it from its end back to its start.
    struct Case { float pitch; int frames; };
    for (const Case c : {Case{1.0f, 51}, Case{0.5f, 101}, Case{2.0f, 26}, Case{-1.0f, 51}, Case{-2.0f, 26}}) {
        AudioSource& s = emitter("Engine Start AudioSource", oneSecond, false, true);
        s.setPitch(c.pitch);
        s.play();
        EXPECT_EQ(framesUntilRemoved(engine, s, 200), c.frames) << "pitch " << c.pitch;
    }
    EXPECT_NE(engine.find("car"), nullptr) << "only the emitter's own object goes";
}

// The device starts a voice where the service says it is. A sound started
// during a frame must reach it at its start, or the device never plays the
// frame's worth of attack (over half of a gear shift's energy lies in its
// first 20 ms); from the next frame on it moves with game time at its pitch.
TEST_F(AudioFixture, ASoundStartedInAFrameIsHandedOverFromItsStart) {
    const NullAudioBackend& backend = *AudioSystem::of(engine).nullBackend();
    const auto heard = [&](const AudioSource& s, bool oneShot) {
        for (const AudioVoice& v : backend.lastFrame().voices)
            if (v.source == &s && v.oneShot == oneShot) return v.position;
        return -1.0f;
    };
    struct Case { const char* name; bool loop, oneShotVoice, restart; float pitch; };
    const Case cases[] = {
        {"Gear Shifting AudioSource", false, false, false, 1.0f},   // a one-shot emitter
        {"Engine Sound On AudioSource", true, false, false, 1.5f},  // a loop
        {"NOS Blow", false, true, false, 1.5f},                     // a one-shot voice
        {"NOS Sound AudioSource", true, false, true, 1.0f},         // a playing loop started again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource& s = emitter(c.name, oneSecond, c.loop, false);
        s.setPitch(c.pitch);
        if (c.restart) {
            engine.runFrames(10, kStep);
            s.play();
        }
        if (c.oneShotVoice) s.playOneShot(oneSecond);
        engine.runFrame(kStep);
        EXPECT_EQ(heard(s, c.oneShotVoice), 0.0f) << "first hand-over";
        engine.runFrame(kStep);
        EXPECT_NEAR(heard(s, c.oneShotVoice), 0.02f * c.pitch, 1e-6f) << "one frame later";
        engine.destroy(s.gameObject());
    }
}

TEST_F(AudioFixture, PausedGameHoldsThePlayPositionAndTheOneShot) {
    AudioSource& s = emitter("Gear Shifting AudioSource", oneSecond, false, true);
    engine.runFrames(11, kStep);  // started, then 10 frames
    EXPECT_NEAR(s.time(), 0.2f, 1e-4f);
    Time::setTimeScale(0.0001f);
    engine.runFrames(500, kStep);  // 10 s real, 1 ms game
    EXPECT_NEAR(s.time(), 0.201f, 1e-4f);
    EXPECT_TRUE(s.isPlaying());
    Time::setTimeScale(1);
    EXPECT_EQ(framesUntilRemoved(engine, s, 100), 40);
}

TEST_F(AudioFixture, LoopingAndKeptEmittersStayAndFinishedOnesStopAndRewind) {
    AudioSource& loop = emitter("Skid Sound AudioSource", oneSecond, true, true);
    AudioSource& kept = emitter("NOS Blow", oneSecond, false, false);
    engine.runFrames(61, kStep);  // started, then 1.2 s
    EXPECT_TRUE(loop.isPlaying()) << "a looping clip never finishes";
    EXPECT_NEAR(loop.time(), 0.2f, 1e-3f);
    EXPECT_FALSE(kept.isPlaying());
    EXPECT_EQ(kept.time(), 0.0f);
    EXPECT_FALSE(kept.destroyed()) << "not a one-shot: stays for the next play";
    kept.play();
    EXPECT_TRUE(kept.isPlaying());
    EXPECT_EQ(kept.playCount(), 2);
}

TEST_F(AudioFixture, SettingsAreClampedAndANewClipStopsTheOldSound) {
    AudioSource& s = emitter("Turbo Sound AudioSource", oneSecond, true, false);
    s.setVolume(0.8f - 1.0f - 0.3f);  // the off-throttle loop's formula can go below 0
    EXPECT_EQ(s.volume(), 0.0f);
    s.setVolume(1.4f);
    EXPECT_EQ(s.volume(), 1.0f);
    s.setPitch(7);
    EXPECT_EQ(s.pitch(), 3.0f);
    s.setClip(oneSecond);
    EXPECT_TRUE(s.isPlaying()) << "the same clip again changes nothing";
    s.setClip(AudioClip::silence("other", 0.5f));
    EXPECT_FALSE(s.isPlaying());
    s.play();
    EXPECT_TRUE(s.isPlaying());
    s.setClip(nullptr);
    s.play();
    EXPECT_FALSE(s.isPlaying()) << "without a clip nothing plays";
}

// A NaN from upstream (a car whose physics blew up for a step) says nothing
// about how loud or how high: it must not reach the backend, and above all
// not the play position, which a single NaN frame would leave NaN for good
// (the loop never wraps back, the one-shot never ends and is never removed).
TEST_F(AudioFixture, ANaNVolumeOrPitchLeavesTheLastOneAndThePlayPositionMoving) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* name; bool loop, oneShot; };
    for (const Case c : {Case{"Engine Sound On AudioSource", true, false}, Case{"Crash Sound AudioSource", false, true}}) {
        SCOPED_TRACE(c.name);
        AudioSource& s = emitter(c.name, oneSecond, c.loop, c.oneShot);
        Ref<GameObject> object(&s.gameObject());
        s.setVolume(0.8f);
        s.setPitch(1.5f);
        engine.runFrames(3, kStep);
        const float before = s.time();
        s.setVolume(nan);
        s.setPitch(nan);
        EXPECT_EQ(s.volume(), 0.8f);
        EXPECT_EQ(s.pitch(), 1.5f);
        engine.runFrame(kStep);
        const auto& voices = AudioSystem::of(engine).nullBackend()->lastFrame().voices;
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_FLOAT_EQ(voices[0].gain, 0.8f);
        EXPECT_NEAR(s.time(), before + 0.03f, 1e-5f) << "a frame at the pitch it had";
        engine.runFrames(40, kStep);  // 1.2 s more at pitch 1.5: past the end of the 1 s clip
        if (c.oneShot) {
            EXPECT_FALSE(object) << "the one-shot played out and went";
        } else {
            EXPECT_NEAR(s.time(), before + 0.03f + 1.2f - 1.0f, 1e-4f) << "wrapped once";
            engine.destroy(s.gameObject());
        }
    }
}

TEST_F(AudioFixture, BackendHearsGainPitchFilterAndListener) {
    GameObject& cam = engine.createObject("Main Camera");
    cam.addComponent<AudioListener>();
    cam.transform().setPosition({0, 0, -10});
    AudioSource& s = emitter("Turbo Sound AudioSource", AudioClip::tone("turbo", 2, 440), true, false);
    s.minDistance = 5;
    s.maxDistance = 50;
    s.setVolume(0.8f);
    s.setPitch(2.5f);
    auto& hp = s.gameObject().addComponent<HighPassFilter>();
    hp.cutoffFrequency = 10000;
    hp.resonanceQ = 10;
    Audio::setMasterVolume(0.35f);
    EXPECT_EQ(Audio::masterVolume(), 0.35f);
    engine.runFrames(2, kStep);  // started, then 0.02 s

    const NullAudioBackend* backend = AudioSystem::of(engine).nullBackend();
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(backend->lastFrame().voices.size(), 1u);
    const AudioVoice& v = backend->lastFrame().voices[0];
    EXPECT_EQ(v.source, &s);
    EXPECT_FLOAT_EQ(v.pitch, 2.5f);
    EXPECT_NEAR(v.position, 0.05f, 1e-5f) << "0.02 s of game time at pitch 2.5";
    // 10 m away with full volume up to 5 m: half, then volume and master volume.
    EXPECT_NEAR(v.gain, 0.5f * 0.8f * 0.35f, 1e-5f);
    EXPECT_TRUE(v.highPass);
    EXPECT_EQ(v.highPassCutoff, 10000.0f);
    EXPECT_EQ(v.highPassQ, 10.0f);
    EXPECT_EQ(backend->lastFrame().listenerPosition, Vec3(0, 0, -10));

    s.spatialBlend = 0;
    EXPECT_NEAR(AudioSystem::of(engine).gainAtListener(s), 0.8f * 0.35f, 1e-5f) << "a flat sound ignores distance";
    Audio::setMasterVolume(0);
    EXPECT_EQ(AudioSystem::of(engine).gainAtListener(s), 0.0f) << "the pause mutes everything";
}

// The ears and the filter are looked up once and kept between frames; every
// change of who is first in the scene must still reach the next frame.
TEST_F(AudioFixture, EarsAndFilterFollowListenersAndFiltersComingAndGoing) {
    AudioSource& s = emitter("Engine Sound AudioSource", AudioClip::tone("engine", 5, 220), true, false);
    GameObject& first = engine.createObject("First Ears");
    first.transform().setPosition({0, 0, -1});
    GameObject& second = engine.createObject("Second Ears");
    second.transform().setPosition({0, 0, -2});
    auto& secondEars = second.addComponent<AudioListener>();
    const NullAudioBackend& backend = *AudioSystem::of(engine).nullBackend();
    const auto heardAt = [&] {
        engine.runFrame(kStep);
        return backend.lastFrame().listenerPosition.z;
    };
    const auto filtered = [&] {
        engine.runFrame(kStep);
        return backend.lastFrame().voices.at(0).highPass;
    };
    EXPECT_EQ(heardAt(), -2.0f);
    auto& firstEars = first.addComponent<AudioListener>();
    EXPECT_EQ(heardAt(), -1.0f) << "the earlier object's listener comes first";
    firstEars.setEnabled(false);
    EXPECT_EQ(heardAt(), -2.0f);
    firstEars.setEnabled(true);
    second.setActive(false);
    EXPECT_EQ(heardAt(), -1.0f);
    engine.destroy(first);
    EXPECT_EQ(heardAt(), 0.0f) << "destroyed at once for lookups; no other ears: the origin";
    EXPECT_EQ(heardAt(), 0.0f) << "and once it is freed";
    second.setActive(true);
    EXPECT_EQ(heardAt(), -2.0f);
    engine.destroy(secondEars);
    EXPECT_EQ(heardAt(), 0.0f);

    EXPECT_FALSE(filtered());
    auto& hp = s.gameObject().addComponent<HighPassFilter>();
    EXPECT_TRUE(filtered());
    hp.setEnabled(false);
    EXPECT_FALSE(filtered());
    auto& spare = s.gameObject().addComponent<HighPassFilter>();
    spare.cutoffFrequency = 300;
    EXPECT_FALSE(filtered()) << "the first filter on the object decides, enabled or not";
    engine.destroy(hp);
    EXPECT_TRUE(filtered());
    EXPECT_EQ(backend.lastFrame().voices.at(0).highPassCutoff, 300.0f) << "the second one took over";
}

TEST_F(AudioFixture, WithoutAListenerTheMainCameraHearsAndFarSoundsHoldTheirMaxDistanceLevel) {
    AudioSource& s = emitter("Crash Sound AudioSource", oneSecond, false, false);
    s.minDistance = 1;
    s.maxDistance = 10;
    EXPECT_EQ(AudioSystem::of(engine).gainAtListener(s), 1.0f) << "no ears at all: full level";
    GameObject& cam = engine.createObject("Chase Camera");
    cam.addComponent<Camera>();
    cam.transform().setPosition({0, 0, 4});
    EXPECT_NEAR(AudioSystem::of(engine).gainAtListener(s), 0.25f, 1e-6f);
    cam.transform().setPosition({0, 0, 40});
    EXPECT_NEAR(AudioSystem::of(engine).gainAtListener(s), 0.1f, 1e-6f) << "beyond maxDistance it falls no further";
}

TEST_F(AudioFixture, DisabledEmitterFallsSilentAndPlayOnAwakeRestartsIt) {
    AudioSource& s = emitter("Wind Sound AudioSource", oneSecond, true, false);
    engine.runFrames(5, kStep);
    s.gameObject().setActive(false);
    EXPECT_FALSE(s.isPlaying());
    s.gameObject().setActive(true);
    EXPECT_TRUE(s.isPlaying()) << "playOnAwake plays each time it is enabled";
    EXPECT_EQ(s.time(), 0.0f);
    engine.runFrame(kStep);
    EXPECT_EQ(AudioSystem::of(engine).nullBackend()->lastFrame().voices.size(), 1u);
}

// A one-shot emitter switched off while it sounds (its car deactivated mid
// gear change, say) is over: it goes at the end of the frame and does not
// start its clip again from the top when switched back on. One that was not
// sounding, or a kept emitter, stays for its next sound.
TEST_F(AudioFixture, OneShotCutOffByDisablingGoesInsteadOfReplaying) {
    struct Case {
        const char* what;
        bool oneShot, sounding, wholeObject;
        bool removed;
    };
    const Case cases[] = {
        {"one-shot, object deactivated", true, true, true, true},
        {"one-shot, emitter disabled", true, true, false, true},
        {"one-shot not sounding", true, false, true, false},
        {"kept emitter", false, true, true, false},
    };
    for (const Case& c : cases) {
        AudioSource& s = emitter("Gear Shifting AudioSource", oneSecond, false, c.oneShot);
        if (!c.sounding) s.stop();
        engine.runFrames(5, kStep);
        Ref<GameObject> object(&s.gameObject());
        const auto turn = [&](bool on) { c.wholeObject ? s.gameObject().setActive(on) : s.setEnabled(on); };
        turn(false);
        engine.runFrame(kStep);
        EXPECT_EQ(!object, c.removed) << c.what;
        if (!object) continue;
        turn(true);
        EXPECT_TRUE(s.isPlaying()) << c.what << ": what stays plays on awake";
        engine.destroy(s.gameObject());
        engine.runFrame(kStep);
    }
    // Cut off and back on within one frame: it goes all the same, silent.
    AudioSource& s = emitter("Engine Start AudioSource", oneSecond, false, true);
    engine.runFrames(5, kStep);
    Ref<GameObject> object(&s.gameObject());
    s.gameObject().setActive(false);
    s.gameObject().setActive(true);
    EXPECT_FALSE(s.isPlaying());
    engine.runFrame(kStep);
    EXPECT_FALSE(object);
    EXPECT_TRUE(AudioSystem::of(engine).nullBackend()->lastFrame().voices.empty());
}

TEST_F(AudioFixture, OneShotVoicesPlayOverTheClipAndHoldBackRemoval) {
    AudioSource& s = emitter("NOS Blow", nullptr, false, true);
    s.playOneShot(AudioClip::silence("blow", 0.1f), 0.5f);
    engine.runFrame(kStep);
    EXPECT_EQ(s.oneShotCount(), 1);
    const auto& voices = AudioSystem::of(engine).nullBackend()->lastFrame().voices;
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].oneShot);
    EXPECT_NEAR(voices[0].gain, 0.5f, 1e-6f);
    EXPECT_EQ(framesUntilRemoved(engine, s, 20), 5) << "removed once the one-shot voice has played out";
}

// A playing emitter with one-shots lists its own voice first, then each
// one-shot with the emitter's settings and its own clip, place and level.
// Three voices from one emitter in a fresh engine also grow the voice list
// while they are listed.
TEST_F(AudioFixture, OneShotsOverAPlayingClipCarryTheEmittersSettings) {
    AudioSource& s = emitter("Engine Sound AudioSource", AudioClip::silence("engine", 1), true, false);
    s.setVolume(0.8f);
    s.setPitch(1.5f);
    s.minDistance = 3;
    s.maxDistance = 40;
    auto& hp = s.gameObject().addComponent<HighPassFilter>();
    hp.cutoffFrequency = 2000;
    hp.resonanceQ = 4;
    s.gameObject().transform().setPosition({1, 2, 3});
    s.playOneShot(AudioClip::silence("blow", 0.5f), 0.5f);
    s.playOneShot(AudioClip::silence("pop", 0.5f), 2.0f);
    engine.runFrames(2, kStep);  // started, then 0.02 s

    const auto& voices = AudioSystem::of(engine).nullBackend()->lastFrame().voices;
    ASSERT_EQ(voices.size(), 3u);
    struct Expect { const char* clip; bool oneShot; bool loop; float gain; };
    const Expect expected[] = {{"engine", false, true, 0.8f}, {"blow", true, false, 0.4f}, {"pop", true, false, 1.0f}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].clip);
        const AudioVoice& v = voices[i];
        ASSERT_NE(v.clip, nullptr);
        EXPECT_EQ(v.clip->name, expected[i].clip);
        EXPECT_EQ(v.source, &s);
        EXPECT_EQ(v.oneShot, expected[i].oneShot);
        EXPECT_EQ(v.loop, expected[i].loop);
        EXPECT_FLOAT_EQ(v.gain, expected[i].gain) << "no ears: the emitter's volume x the one-shot's scale, 0..1";
        EXPECT_EQ(v.volume, 0.8f);
        EXPECT_EQ(v.pitch, 1.5f);
        EXPECT_EQ(v.worldPosition, Vec3(1, 2, 3));
        EXPECT_EQ(v.minDistance, 3.0f);
        EXPECT_EQ(v.maxDistance, 40.0f);
        EXPECT_TRUE(v.highPass);
        EXPECT_EQ(v.highPassCutoff, 2000.0f);
        EXPECT_EQ(v.highPassQ, 4.0f);
        EXPECT_NEAR(v.position, 0.03f, 1e-6f) << "0.02 s at pitch 1.5, for the clip and the one-shots alike";
    }
}

// Frames of 1/16 s over clips of exactly 1/4 s and 1/8 s: every play position
// below is exact in binary, so a loop that lands on either end of its clip,
// or runs past it by more than a whole clip, must come out exactly wrapped.
TEST_F(AudioFixture, LoopWrapsExactlyAtBothEndsOfTheClip) {
    constexpr float kFrame = 0.0625f;
    struct Case { float clipSeconds, pitch; int frames; float position; };
    const Case cases[] = {
        {0.25f, 1, 3, 0.1875f}, {0.25f, 1, 4, 0.0f}, {0.25f, 1, 5, 0.0625f},  // onto the end: back to the start
        {0.25f, 2, 2, 0.0f},    {0.25f, 2, 3, 0.125f}, {0.25f, 3, 2, 0.125f},  // past the end within one frame
        {0.25f, -1, 4, 0.0f},   {0.25f, -1, 5, 0.1875f}, {0.25f, -2, 3, 0.125f},  // backwards through the start
        {0.125f, 3, 1, 0.0625f}, {0.125f, -3, 3, 0.0625f},  // more than a whole clip in one frame
    };
    for (const Case& c : cases) {
        const auto clip = AudioClip::silence("loop", c.clipSeconds, 1000);
        ASSERT_EQ(clip->lengthSeconds(), c.clipSeconds);
        AudioSource& s = emitter("Skid Sound AudioSource", clip, true, false);
        s.setPitch(c.pitch);
        s.play();
        engine.runFrame(kFrame);
        ASSERT_EQ(s.time(), 0.0f) << "handed over at its start (the end, at negative pitch, is the same place)";
        engine.runFrames(c.frames, kFrame);
        EXPECT_EQ(s.time(), c.position) << c.clipSeconds << " s clip at pitch " << c.pitch << ", " << c.frames
                                        << " frames";
        engine.destroy(s.gameObject());
    }
}

// A silent loop is still running: it keeps moving and keeps its voice, so
// that turning it up carries on where the sound would be, not from the start.
// Only an emitter that plays nothing (stopped, paused, no one-shot) has no voice.
TEST_F(AudioFixture, SilentLoopsKeepMovingAndOnlyIdleEmittersLoseTheirVoice) {
    const NullAudioBackend& backend = *AudioSystem::of(engine).nullBackend();
    AudioSource& quiet = emitter("Turbo Sound AudioSource", oneSecond, true, false);
    quiet.setVolume(0);
    AudioSource& muted = emitter("Brake Sound AudioSource", oneSecond, true, false);
    muted.mute = true;
    AudioSource& paused = emitter("Wind Sound AudioSource", oneSecond, true, false);
    AudioSource& stopped = emitter("Reverse Sound AudioSource", oneSecond, true, false);
    stopped.stop();
    engine.runFrames(6, kStep);  // started, then 0.1 s
    paused.pause();
    engine.runFrames(10, kStep);

    const auto voiceOf = [&](const AudioSource& s) -> const AudioVoice* {
        for (const AudioVoice& v : backend.lastFrame().voices)
            if (v.source == &s) return &v;
        return nullptr;
    };
    for (const AudioSource* s : {&quiet, &muted}) {
        const AudioVoice* v = voiceOf(*s);
        ASSERT_NE(v, nullptr) << s->gameObject().name() << " plays at gain 0, its voice stays";
        EXPECT_EQ(v->gain, 0.0f);
        EXPECT_NEAR(v->position, 0.3f, 1e-5f) << "15 frames of 0.02 s";
        EXPECT_EQ(v->clip, oneSecond);
    }
    EXPECT_EQ(voiceOf(paused), nullptr);
    EXPECT_NEAR(paused.time(), 0.1f, 1e-5f) << "held where it was paused";
    EXPECT_EQ(voiceOf(stopped), nullptr);
    EXPECT_EQ(backend.lastFrame().voices.size(), 2u);

    quiet.setVolume(1);
    paused.unPause();
    engine.runFrame(kStep);
    ASSERT_NE(voiceOf(quiet), nullptr);
    EXPECT_NEAR(voiceOf(quiet)->position, 0.32f, 1e-5f) << "turned up, it carries on";
    EXPECT_GT(voiceOf(quiet)->gain, 0.0f);
    ASSERT_NE(voiceOf(paused), nullptr);
    EXPECT_NEAR(voiceOf(paused)->position, 0.12f, 1e-5f);
}

// A one-shot emitter that finishes takes its object's children and the ears
// on that object with it in the same frame: the backend hears neither the
// child's loop (listed before the one-shot) nor from the ears that went.
TEST_F(AudioFixture, FinishedOneShotTakesItsChildrenAndItsEarsInTheSameFrame) {
    GameObject& cab = engine.createObject("Cab");
    cab.addComponent<AudioListener>();
    cab.transform().setPosition({0, 0, 3});
    GameObject& radio = engine.createObject("Radio", &cab.transform());
    auto& loop = radio.addComponent<AudioSource>();
    loop.setClip(oneSecond);
    loop.loop = true;
    loop.play();
    GameObject& post = engine.createObject("Post");
    post.addComponent<AudioListener>();
    post.transform().setPosition({0, 0, -7});
    auto& horn = cab.addComponent<AudioSource>();
    horn.setClip(AudioClip::silence("horn", 0.1f));
    horn.destroyWhenFinished = true;
    horn.play();

    const NullAudioBackend& backend = *AudioSystem::of(engine).nullBackend();
    Ref<GameObject> cabRef(&cab);
    int frames = 0;
    while (cabRef && frames < 20) {
        engine.runFrame(kStep);
        ++frames;
        if (cabRef) {
            ASSERT_EQ(backend.lastFrame().voices.size(), 2u) << "frame " << frames;
            EXPECT_EQ(backend.lastFrame().listenerPosition, Vec3(0, 0, 3));
        }
    }
    EXPECT_EQ(frames, 6) << "started, then 0.1 s at 0.02 s frames";
    EXPECT_TRUE(backend.lastFrame().voices.empty()) << "the radio went with the cab";
    EXPECT_EQ(backend.lastFrame().listenerPosition, Vec3(0, 0, -7)) << "heard from the ears left";
}

}  // namespace
