/*
 * Keeps the process-wide master volume that AudioSystem reads for its gains, and synthesises clips
 * in memory, a tone being a silent clip whose samples are overwritten.
 */
#include "engine/audio/Audio.h"

#include <cmath>

#include "engine/math/Mathf.h"

namespace eng {

namespace {
float gMasterVolume = 1;
}

void Audio::setMasterVolume(float v) { gMasterVolume = v; }
float Audio::masterVolume() { return gMasterVolume; }

std::shared_ptr<AudioClip> AudioClip::silence(std::string name, float seconds, int sampleRate) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = sampleRate;
    // Rounds to the nearest whole sample, so 0.5 s at 44100 Hz gives 22050; a negative length
    // gives an empty clip.
    c->samples.assign(static_cast<std::size_t>(std::lround(std::max(seconds, 0.0f) * static_cast<float>(sampleRate))),
                      0.0f);
    return c;
}

std::shared_ptr<AudioClip> AudioClip::tone(std::string name, float seconds, float hz, float amplitude,
                                           int sampleRate) {
    auto c = silence(std::move(name), seconds, sampleRate);
    // Phase starts at 0; 441 Hz at 44100 Hz repeats every 100 samples.
    for (std::size_t i = 0; i < c->samples.size(); ++i)
        c->samples[i] = amplitude * std::sin(2.0f * kPi * hz * static_cast<float>(i) / static_cast<float>(sampleRate));
    return c;
}

}  // namespace eng
