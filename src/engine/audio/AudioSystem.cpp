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

AudioSystem::Ears AudioSystem::hearing() const {
    Ears e;
    e.transform = ears();
    if (e.transform) e.position = e.transform->position();
    e.master = clamp01(Audio::masterVolume());
    return e;
}

// Always in line: worked out for every voice of every frame; gainAtListener
// runs the same operations, so both give the same bits.
[[gnu::always_inline]] inline float AudioSystem::gainAt(const AudioSource& source, Vec3 sourcePosition,
                                                        const Ears& ears) {
    float attenuation = 1;
    if (ears.transform) {
        const float d = distance(sourcePosition, ears.position);
        const float minD = std::max(source.minDistance, 1e-4f);
        const float maxD = std::max(source.maxDistance, minD);
        const float clamped = clamp(d, minD, maxD);
        attenuation = minD / clamped;
    }
    const float blend = clamp01(source.spatialBlend);
    const float spatial = lerp(1.0f, attenuation, blend);
    return source.mute ? 0.0f : clamp01(source.volume() * ears.master * spatial);
}

float AudioSystem::gainAtListener(const AudioSource& source) const {
    return gainAt(source, source.transform().position(), hearing());
}

[[gnu::always_inline]] inline void AudioSystem::describe(AudioVoice& v, const AudioSource& s, const Ears& ears) {
    v.source = &s;
    v.volume = s.volume();
    v.worldPosition = s.transform().position();
    v.gain = gainAt(s, v.worldPosition, ears);
    v.pitch = s.pitch();
    v.loop = s.loop;
    v.spatialBlend = s.spatialBlend;
    v.minDistance = s.minDistance;
    v.maxDistance = s.maxDistance;
    if (const HighPassFilter* h = s.highPassFilter(); h && h->isActiveAndEnabled()) {
        v.highPass = true;
        v.highPassCutoff = h->cutoffFrequency;
        v.highPassQ = h->resonanceQ;
    }
}

// The emitter's own voice is filled in where it is listed: no voice is built
// and then copied for the common case of an emitter without one-shots. In
// line in the frame's pass, where nearly every voice comes from.
[[gnu::always_inline]] inline void AudioSystem::addOwnVoice(const AudioSource& s, const Ears& ears) {
    AudioVoice& v = frame_.voices.emplace_back();
    describe(v, s, ears);
    v.position = s.time();
    v.clip = s.clip();
}

// One pass moves every emitter on and lists its voices with the ears read
// once. Nothing here adds emitters and destruction is deferred, so the same
// pass also drops the emitters marked destroyed. An emitter that finishes
// destroys its object, and with it maybe other emitters (its children) or the
// ears; on such a frame the voices are listed again afterwards, so that the
// backend hears exactly what is left once every emitter has moved on.
void AudioSystem::onFrameEnd(Engine& engine) {
    engine_ = &engine;
    const double dt = engine.time().frameDeltaTime;
    const Ears ears = hearing();
    beginFrame(ears);
    bool finished = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i].get();
        if (!s || s->destroyed()) continue;
        if (kept != i) sources_[kept] = std::move(sources_[i]);
        ++kept;
        if (!s->isActiveAndEnabled()) continue;
        if (s->advance(dt)) {
            engine.destroy(s->gameObject());
            finished = true;
        } else if (!finished && s->oneShots_.empty()) {
            if (s->isPlaying()) addOwnVoice(*s, ears);  // else it has no voice to list
        } else if (!finished) {
            addVoices(*s, ears);
        }
    }
    sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(kept), sources_.end());
    if (finished) {
        const Ears now = hearing();
        beginFrame(now);
        for (const auto& r : sources_)
            if (const AudioSource* s = r.get(); s && s->isActiveAndEnabled()) addVoices(*s, now);
    }
    backend_->handOver(frame_);
    frame_.voices.clear();  // the clips are not held past the frame
}

void AudioSystem::beginFrame(const Ears& ears) {
    frame_.voices.clear();
    frame_.masterVolume = ears.master;
    // Without ears the frame keeps AudioFrame's defaults: origin, no turn.
    frame_.listenerPosition = ears.transform ? ears.position : Vec3{};
    frame_.listenerRotation = ears.transform ? ears.transform->rotation() : Quat{};
}

void AudioSystem::addVoices(const AudioSource& s, const Ears& ears) {
    const bool playing = s.isPlaying();
    if (playing && s.oneShots_.empty()) {
        addOwnVoice(s, ears);
        return;
    }
    if (s.oneShots_.empty()) return;
    // With one-shots the settings are taken first, as listing more voices
    // may move the emitter's own.
    AudioVoice base;
    describe(base, s, ears);
    if (playing) {
        AudioVoice& v = frame_.voices.emplace_back(base);
        v.position = s.time();
        v.clip = s.clip();
    }
    for (const auto& o : s.oneShots_) {
        AudioVoice& one = frame_.voices.emplace_back(base);
        one.clip = o.clip;
        one.oneShot = true;
        one.loop = false;
        one.position = static_cast<float>(o.position);
        one.gain = clamp01(base.gain * o.volumeScale);
    }
}

}  // namespace eng
