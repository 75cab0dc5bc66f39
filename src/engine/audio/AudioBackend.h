#pragma once
// The seam between the sound service and a device backend (OpenAL later, the
// null backend for headless runs).
//
// Every frame the AudioSystem hands the backend the full list of voices with
// their settings and play positions; the backend makes the speakers match.
// Play positions are the service's: a real backend resyncs when its own
// playback drifts from them.
#include <memory>
#include <utility>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/math/Quat.h"
#include "engine/math/Vec.h"

namespace eng {

class AudioSource;

struct AudioVoice {
    const AudioSource* source = nullptr;  // identity; valid during submit() only
    std::shared_ptr<AudioClip> clip;
    bool oneShot = false;       // a playOneShot voice of `source`
    float position = 0;         // s of clip time
    float volume = 1;           // 0..1, the emitter's own
    float gain = 1;             // 0..1: volume x master volume x distance attenuation
    float pitch = 1;
    bool loop = false;
    Vec3 worldPosition;
    float spatialBlend = 1;
    float minDistance = 1, maxDistance = 500;
    bool highPass = false;
    float highPassCutoff = 0;   // Hz
    float highPassQ = 1;
};

struct AudioFrame {
    Vec3 listenerPosition;
    Quat listenerRotation;
    float masterVolume = 1;     // 0..1 applied
    std::vector<AudioVoice> voices;  // playing voices only
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* backendName() const = 0;
    virtual void submit(const AudioFrame& frame) = 0;
    // The sound service's own hand-over: as submit, but the backend may keep
    // the frame's contents and leave others in their place (the service
    // starts the next frame afresh from whatever it gets back).
    virtual void handOver(AudioFrame& frame) { submit(frame); }
    // Every voice stops where it is and stays silent until the next submit,
    // which picks each one up again at the service's play position. For a run
    // that stops submitting while its game time stands (a minimised window
    // runs no frames): a device left alone would loop the last frame's
    // sounds for as long as that lasts.
    virtual void holdAll() {}
};

// Headless: keeps the last frame so tests can see what plays, how loud and how high.
class NullAudioBackend : public AudioBackend {
public:
    const char* backendName() const override { return "null"; }
    void submit(const AudioFrame& frame) override { last_ = frame; ++frames_; }
    // Keeps the frame by swapping it in: no voice (and no clip reference) is
    // copied, the previous frame goes back to be cleared.
    void handOver(AudioFrame& frame) override {
        std::swap(last_, frame);
        ++frames_;
    }
    const AudioFrame& lastFrame() const { return last_; }
    long framesSubmitted() const { return frames_; }

private:
    AudioFrame last_;
    long frames_ = 0;
};

}  // namespace eng
