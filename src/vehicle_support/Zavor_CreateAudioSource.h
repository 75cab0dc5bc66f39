#pragma once
// Factory for the car's positional sound emitters: each one is a new child
// object of `owner` named `name`, at the owner's position.
#include <memory>
#include <string>

namespace eng {
class GameObject;
class AudioSource;
class HighPassFilter;
struct AudioClip;
}  // namespace eng

struct Zavor_CreateAudioSource {
    // `minDistance` (m): full volume up to here; `maxDistance` (m): the
    // fall-off stops beyond here; `volume` 0..1. `destroyAfterFinished`: the
    // emitter object removes itself once its clip has played at its pitch
    // (game time).
    static eng::AudioSource* NewAudioSource(eng::GameObject& owner, const std::string& name, float minDistance,
                                            float maxDistance, float volume, std::shared_ptr<eng::AudioClip> clip,
                                            bool loop, bool playNow, bool destroyAfterFinished);
    // High-pass filter on the emitter's object: cutoff `frequency` Hz, resonance Q `level`.
    static eng::HighPassFilter* NewHighPassFilter(eng::AudioSource& source, float frequency, int level);
};
