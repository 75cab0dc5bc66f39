#pragma once
// Positional sound through OpenAL: each playing voice of the sound service
// becomes an OpenAL source with its gain, pitch, loop and position; clips
// become buffers once. The high-pass filter uses the effects extension where
// the device has it.
#include <memory>

#include "engine/audio/AudioBackend.h"

namespace eng {

class OpenAlAudioBackend : public AudioBackend {
public:
    // Null (with a logged warning) when no sound device can be opened.
    static std::unique_ptr<OpenAlAudioBackend> open();
    ~OpenAlAudioBackend() override;
    const char* backendName() const override { return "openal"; }
    void submit(const AudioFrame& frame) override;
    void holdAll() override;
    bool hasHighPass() const;

    // What the device was last told for one emitter's voice (its one-shots
    // excluded), read back from OpenAL: for diagnostics and the backend's
    // own tests. False when the emitter has no voice, or its voice is
    // waiting for a free source.
    struct VoiceReadback {
        float gain = 0, pitch = 0;
        float offsetSeconds = 0;  // play position in the clip
        bool looping = false, playing = false, highPassed = false;
        Vec3 position;            // our frame (z forward), as submitted
    };
    bool readBack(const AudioSource* source, VoiceReadback& out) const;
    int voiceCount() const;  // voices heard this frame, with or without a source

private:
    OpenAlAudioBackend() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
