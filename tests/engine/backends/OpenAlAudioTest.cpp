// The OpenAL backend on OpenAL Soft's "null" output device (no speakers
// needed): voices become sources with the service's gain, pitch, loop,
// position and play position, the high-pass filter goes on and off, and a
// voice that stops playing in the service is released.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/backends/OpenAlAudio.h"

using namespace eng;

namespace {

class OpenAlNullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        backend = OpenAlAudioBackend::open();
        ASSERT_NE(backend, nullptr) << "OpenAL Soft's null device did not open: is libopenal1 installed?";
    }
    void TearDown() override { unsetenv("ALSOFT_DRIVERS"); }

    static AudioVoice engineLoop(const AudioSource* id, const std::shared_ptr<AudioClip>& clip) {
        AudioVoice v;
        v.source = id;
        v.clip = clip;
        v.gain = 0.4f;
        v.pitch = 1.5f;
        v.loop = true;
        v.position = 0.3f;
        v.worldPosition = {3, 1, 4};
        v.highPass = true;
        v.highPassCutoff = 1000;
        return v;
    }

    std::unique_ptr<OpenAlAudioBackend> backend;
    // Only the address identifies an emitter to the backend.
    const AudioSource* emitter = reinterpret_cast<const AudioSource*>(&clipA);
    std::shared_ptr<AudioClip> clipA = AudioClip::tone("a", 1.0f, 220);
    std::shared_ptr<AudioClip> clipB = AudioClip::tone("b", 1.0f, 440);
};

TEST_F(OpenAlNullDevice, VoiceCarriesTheServiceSettingsAndIsReleasedWhenItStops) {
    AudioFrame frame;
    frame.voices.push_back(engineLoop(emitter, clipA));
    backend->submit(frame);
    ASSERT_EQ(backend->voiceCount(), 1);
    OpenAlAudioBackend::VoiceReadback r;
    ASSERT_TRUE(backend->readBack(emitter, r));
    EXPECT_FLOAT_EQ(r.gain, 0.4f);
    EXPECT_FLOAT_EQ(r.pitch, 1.5f);
    EXPECT_TRUE(r.looping);
    EXPECT_TRUE(r.playing);
    EXPECT_NEAR(r.offsetSeconds, 0.3f, 0.05f) << "starts where the service's play position is";
    EXPECT_EQ(r.position, Vec3(3, 1, 4)) << "our z-forward frame survives OpenAL's right-handed one";
    EXPECT_EQ(r.highPassed, backend->hasHighPass());

    frame.voices[0].highPass = false;
    frame.voices[0].gain = 2.0f;  // the device never gets more than full gain
    frame.voices[0].clip = clipB;
    backend->submit(frame);
    ASSERT_TRUE(backend->readBack(emitter, r));
    EXPECT_FALSE(r.highPassed);
    EXPECT_FLOAT_EQ(r.gain, 1.0f);
    EXPECT_TRUE(r.playing) << "a new clip on the same emitter plays on";

    frame.voices.clear();
    backend->submit(frame);
    EXPECT_EQ(backend->voiceCount(), 0);
    EXPECT_FALSE(backend->readBack(emitter, r));
}

TEST_F(OpenAlNullDevice, OneShotsPlayBesideTheirEmittersLoop) {
    AudioFrame frame;
    frame.voices.push_back(engineLoop(emitter, clipA));
    AudioVoice crash = engineLoop(emitter, clipB);
    crash.oneShot = true;
    crash.loop = false;
    frame.voices.push_back(crash);
    backend->submit(frame);
    EXPECT_EQ(backend->voiceCount(), 2);
    frame.voices.pop_back();  // the one-shot finished
    backend->submit(frame);
    EXPECT_EQ(backend->voiceCount(), 1);
}

// While no frame is submitted (a minimised window) a held device is silent
// however long that lasts, and the next frame resumes each voice at the
// service's play position, which stood still meanwhile.
TEST_F(OpenAlNullDevice, HeldVoicesStaySilentUntilTheNextFrameResumesThemInPlace) {
    AudioFrame frame;
    frame.voices.push_back(engineLoop(emitter, clipA));
    backend->submit(frame);
    backend->holdAll();
    OpenAlAudioBackend::VoiceReadback r;
    ASSERT_TRUE(backend->readBack(emitter, r));
    EXPECT_FALSE(r.playing);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(backend->readBack(emitter, r));
    EXPECT_FALSE(r.playing) << "a held voice plays on by itself";

    frame.voices[0].position = 0.6f;
    backend->submit(frame);
    ASSERT_TRUE(backend->readBack(emitter, r));
    EXPECT_TRUE(r.playing) << "the frame after the hold left the voice silent for good";
    EXPECT_NEAR(r.offsetSeconds, 0.6f, 0.05f);
    EXPECT_EQ(backend->voiceCount(), 1) << "resumed, not played again beside itself";
}

// A device has a fixed number of sources (OpenAL Soft's default is 256).
// Voices beyond them are silent while it is full, but each one must sound as
// soon as a source is free again, not stay silent for as long as it plays.
TEST_F(OpenAlNullDevice, AVoiceWithoutASourceGetsOneOnceTheDeviceHasOneFree) {
    constexpr int kMany = 1000;  // more than any OpenAL Soft device gives out by default
    static char emitters[kMany];
    const auto id = [](int k) { return reinterpret_cast<const AudioSource*>(&emitters[k]); };
    AudioFrame frame;
    for (int k = 0; k < kMany; ++k) {
        AudioVoice v = engineLoop(id(k), clipA);
        v.highPass = false;
        frame.voices.push_back(v);
    }
    backend->submit(frame);
    const auto playing = [&](int k) {
        OpenAlAudioBackend::VoiceReadback r;
        return backend->readBack(id(k), r) && r.playing;
    };
    int sounding = 0;
    for (int k = 0; k < kMany; ++k) sounding += playing(k) ? 1 : 0;
    if (sounding == kMany) GTEST_SKIP() << "this device gave " << kMany << " sources";
    ASSERT_GT(sounding, 0);
    EXPECT_TRUE(playing(0)) << "the first voices get sources";
    EXPECT_FALSE(playing(kMany - 1));

    // Every voice that had a source stops (crashes played out); the last ten,
    // which had none, play on in the service.
    frame.voices.erase(frame.voices.begin(), frame.voices.end() - 10);
    backend->submit(frame);
    EXPECT_EQ(backend->voiceCount(), 10);
    for (int k = kMany - 10; k < kMany; ++k) EXPECT_TRUE(playing(k)) << "voice " << k << " stayed silent";
}

}  // namespace
