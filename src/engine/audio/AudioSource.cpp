#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"

namespace eng {

void AudioSource::onCreated() { AudioSystem::of(gameObject().engine()).registerSource(*this); }

void AudioSource::onEnabled() {
    if (playOnAwake && clip_) play();
}

// A disabled emitter falls silent and forgets where it was, as a stopped one.
// A one-shot emitter cut off mid-sound is over with it: its object goes at
// the end of the frame, as when the sound plays out. Kept, it would start its
// clip again from the top when enabled (playOnAwake), a gear change or an
// engine start heard anew for a sequence that was cut off with it.
void AudioSource::onDisabled() {
    if (destroyWhenFinished && (playing_ || !oneShots_.empty())) gameObject().engine().destroy(gameObject());
    stop();
    oneShots_.clear();
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    stop();
    clip_ = std::move(clip);
}

// A NaN passes any clamp. It says nothing about level or pitch, and one
// frame of NaN pitch would leave the play position NaN for good: the last
// value stands instead.
void AudioSource::setVolume(float v) {
    if (!std::isnan(v)) volume_ = clamp(v, 0.0f, 1.0f);
}
void AudioSource::setPitch(float p) {
    if (!std::isnan(p)) pitch_ = clamp(p, -3.0f, 3.0f);
}

void AudioSource::play() {
    if (!clip_) {
        playing_ = false;
        return;
    }
    playing_ = true;
    paused_ = false;
    finished_ = false;
    fresh_ = true;
    position_ = pitch_ < 0 ? clip_->lengthSeconds() : 0.0;
    ++playCount_;
}

void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
    position_ = 0;
}

void AudioSource::pause() {
    if (playing_) paused_ = true;
}
void AudioSource::unPause() { paused_ = false; }

void AudioSource::setTime(float seconds) {
    const double len = clip_ ? clip_->lengthSeconds() : 0.0;
    position_ = std::clamp(static_cast<double>(seconds), 0.0, len);
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip) return;
    oneShots_.push_back({std::move(clip), volumeScale, 0.0, true});
    finished_ = true;  // a one-shot emitter with only such voices goes once they have played out
}

void AudioSource::finishClip() {
    playing_ = false;
    finished_ = true;
    position_ = 0;
}

// The one-shot voices end with the same slack as a clip (advance,
// AudioSource.h). Out of line: few emitters have one-shots, and the list work
// would make every emitter's advance pay for saving registers it does not need.
[[gnu::noinline]] void AudioSource::advanceOneShots(double gameSeconds, double p) {
    for (OneShot& o : oneShots_) {
        if (o.fresh)
            o.fresh = false;
        else
            o.position += gameSeconds * std::abs(p);
    }
    std::erase_if(oneShots_, [](const OneShot& o) { return o.position >= o.clip->lengthSeconds() - kEndSlack; });
}

void AudioSource::listFilters() const {
    filtersGeneration_ = HighPassFilter::generation();
    filters_.clear();
    for (const auto& c : gameObject().components())
        if (const auto* f = dynamic_cast<const HighPassFilter*>(c.get())) filters_.push_back(f);
}

}  // namespace eng
