#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"

namespace eng {

AudioSystem::AudioSystem() : backend_(std::make_unique<NullAudioBackend>()) {}
AudioSystem::~AudioSystem() = default;

AudioSystem& AudioSystem::of(Engine& engine) {
    AudioSystem& s = engine.systemOrCreate<AudioSystem>(kOrder);
    s.engine_ = &engine;
    return s;
}

void AudioSystem::setBackend(std::unique_ptr<AudioBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
}

void AudioSystem::registerSource(AudioSource& source) {
    for (const auto& r : sources_)
        if (r.get() == &source) return;
    sources_.emplace_back(&source);
}

std::vector<AudioSource*> AudioSystem::sources() const {
    std::vector<AudioSource*> out;
    for (const auto& r : sources_)
        if (AudioSource* s = r.get(); s && !s->destroyed()) out.push_back(s);
    return out;
}

AudioListener* AudioSystem::listener() const {
    Engine* engine = engine_ ? engine_ : (Engine::hasCurrent() ? &Engine::current() : nullptr);
    if (!engine) return nullptr;
    if (listenersGeneration_ != AudioListener::generation() || listenersEngine_ != engine) {
        listenersGeneration_ = AudioListener::generation();
        listenersEngine_ = engine;
        listeners_ = engine->findObjectsOfType<AudioListener>(true);
    }
    // The same tests findObjectsOfType makes, on the list made earlier.
    for (AudioListener* l : listeners_) {
        const GameObject& o = l->gameObject();
        if (o.destroyed() || !o.activeInHierarchy() || l->destroyed()) continue;
        if (l->isActiveAndEnabled()) return l;
    }
    return nullptr;
}

// The ears sit on the AudioListener; a scene that has none hears from its
// main camera, and one without either hears everything at full level.
const Transform* AudioSystem::ears() const {
    if (const AudioListener* l = listener()) return &l->transform();
    if (const Camera* c = Camera::main()) return &c->transform();
    return nullptr;
}

float AudioSystem::gainAtListener(const AudioSource& source) const { return gainAt(source, ears()); }

float AudioSystem::gainAt(const AudioSource& source, const Transform* ears) const {
    return gainAt(source, source.transform().position(), ears);
}

float AudioSystem::gainAt(const AudioSource& source, Vec3 sourcePosition, const Transform* ears) const {
    const float master = clamp01(Audio::masterVolume());
    float attenuation = 1;
    if (ears) {
        const float d = distance(sourcePosition, ears->position());
        const float minD = std::max(source.minDistance, 1e-4f);
        const float maxD = std::max(source.maxDistance, minD);
        const float clamped = clamp(d, minD, maxD);
        attenuation = minD / clamped;
    }
    const float blend = clamp01(source.spatialBlend);
    const float spatial = lerp(1.0f, attenuation, blend);
    return source.mute ? 0.0f : clamp01(source.volume() * master * spatial);
}

void AudioSystem::onFrameEnd(Engine& engine) {
    engine_ = &engine;
    const double dt = engine.time().frameDeltaTime;
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r || r->destroyed(); });
    // Index loop: nothing here adds emitters, and destruction is deferred.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i].get();
        if (!s || !s->isActiveAndEnabled()) continue;
        if (s->advance(dt)) engine.destroy(s->gameObject());
    }
    buildFrame();
    backend_->submit(frame_);
    frame_.voices.clear();  // the clips are not held past the frame
}

void AudioSystem::buildFrame() {
    std::vector<AudioVoice> voices = std::move(frame_.voices);
    frame_ = AudioFrame{};
    frame_.voices = std::move(voices);
    AudioFrame& f = frame_;
    f.masterVolume = clamp01(Audio::masterVolume());
    const Transform* e = ears();
    if (e) {
        f.listenerPosition = e->position();
        f.listenerRotation = e->rotation();
    }
    for (const auto& r : sources_) {
        const AudioSource* s = r.get();
        if (!s || s->destroyed() || !s->isActiveAndEnabled()) continue;
        AudioVoice v;
        v.source = s;
        v.volume = s->volume();
        v.worldPosition = s->transform().position();
        v.gain = gainAt(*s, v.worldPosition, e);
        v.pitch = s->pitch();
        v.loop = s->loop;
        v.spatialBlend = s->spatialBlend;
        v.minDistance = s->minDistance;
        v.maxDistance = s->maxDistance;
        if (const HighPassFilter* h = s->highPassFilter(); h && h->isActiveAndEnabled()) {
            v.highPass = true;
            v.highPassCutoff = h->cutoffFrequency;
            v.highPassQ = h->resonanceQ;
        }
        if (s->isPlaying()) {
            v.clip = s->clip();
            v.position = s->time();
            f.voices.push_back(v);
        }
        for (const auto& o : s->oneShots_) {
            AudioVoice one = v;
            one.clip = o.clip;
            one.oneShot = true;
            one.loop = false;
            one.position = static_cast<float>(o.position);
            one.gain = clamp01(v.gain * o.volumeScale);
            f.voices.push_back(one);
        }
    }
}

}  // namespace eng
