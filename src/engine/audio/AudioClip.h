#pragma once
// A sound clip: mono PCM samples at a sample rate. Clips are shared between
// emitters through std::shared_ptr; an emitter never changes its clip's data.
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct AudioClip {
    std::string name;
    std::vector<float> samples;  // mono, -1..1
    int sampleRate = 44100;      // Hz, > 0

    // Seconds at pitch 1; 0 for an empty clip.
    float lengthSeconds() const {
        return sampleRate > 0 ? static_cast<float>(samples.size()) / static_cast<float>(sampleRate) : 0.0f;
    }

    // A silent clip of `seconds` (tests, placeholders for missing assets).
    static std::shared_ptr<AudioClip> silence(std::string name, float seconds, int sampleRate = 44100);
    // A sine tone of `hz` at `amplitude` 0..1.
    static std::shared_ptr<AudioClip> tone(std::string name, float seconds, float hz, float amplitude = 0.5f,
                                           int sampleRate = 44100);
};

}  // namespace eng
