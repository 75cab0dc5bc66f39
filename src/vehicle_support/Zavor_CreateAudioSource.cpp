#include "vehicle_support/Zavor_CreateAudioSource.h"

#include <utility>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

eng::AudioSource* Zavor_CreateAudioSource::NewAudioSource(eng::GameObject& owner, const std::string& name,
                                                          float minDistance, float maxDistance, float volume,
                                                          std::shared_ptr<eng::AudioClip> clip, bool loop,
                                                          bool playNow, bool destroyAfterFinished) {
    eng::GameObject& object = owner.engine().createObject(name, &owner.transform());
    // Zero local pose: the emitter rides exactly on its owner (callers that
    // want it elsewhere, like a wheel's skid sound, move it afterwards).
    object.transform().setLocalPosition(eng::Vec3::zero());
    object.transform().setLocalRotation(eng::Quat::identity());

    eng::AudioSource& source = object.addComponent<eng::AudioSource>();
    source.minDistance = minDistance;
    source.maxDistance = maxDistance;
    source.setVolume(volume);
    source.loop = loop;
    // A car that is switched off and on again resumes the sounds that were
    // meant to run all the time, and keeps the others quiet.
    source.playOnAwake = playNow;
    source.destroyWhenFinished = destroyAfterFinished;
    source.setClip(std::move(clip));
    if (playNow) source.play();
    return &source;
}

eng::HighPassFilter* Zavor_CreateAudioSource::NewHighPassFilter(eng::AudioSource& source, float frequency, int level) {
    eng::GameObject& object = source.gameObject();
    // One filter per emitter: asking again retunes it instead of stacking a
    // second one that would cut twice.
    eng::HighPassFilter* filter = object.getComponent<eng::HighPassFilter>();
    if (!filter) filter = &object.addComponent<eng::HighPassFilter>();
    filter->cutoffFrequency = frequency;
    filter->resonanceQ = static_cast<float>(level);
    return filter;
}
