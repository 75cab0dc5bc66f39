#include "engine/backends/OpenAlAudio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace eng {

namespace {

// OpenAL's high-pass filter attenuates a fixed low band (reference 250 Hz)
// by GAINLF. A cutoff of f Hz is approximated by the share of that band the
// cutoff lets through: 250 / f (a 10 kHz cutoff leaves 2.5 % of the lows).
constexpr float kHighPassReferenceHz = 250.0f;
// A play position further than this from the service's is re-synced.
constexpr float kResyncSeconds = 0.15f;

// Our frame is left-handed with z forward; OpenAL's is right-handed.
void toAl(Vec3 v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

}  // namespace

struct OpenAlAudioBackend::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool efx = false;
    LPALGENFILTERS alGenFilters = nullptr;
    LPALDELETEFILTERS alDeleteFilters = nullptr;
    LPALFILTERI alFilteri = nullptr;
    LPALFILTERF alFilterf = nullptr;

    struct Buffer {
        std::shared_ptr<AudioClip> clip;  // kept alive while the buffer exists
        ALuint id = 0;
    };
    std::map<const AudioClip*, Buffer> buffers;

    using VoiceKey = std::tuple<const AudioSource*, bool, const AudioClip*>;
    struct Voice {
        ALuint source = 0;
        ALuint filter = 0;
        bool highPassed = false;  // the filter is on the source's direct path
        const AudioClip* clip = nullptr;
        bool seen = false;
    };
    std::map<VoiceKey, Voice> voices;
    std::vector<std::pair<const AudioVoice*, Voice*>> heard;  // submit's list of this frame's voices, kept for its storage

    ALuint bufferFor(const std::shared_ptr<AudioClip>& clip) {
        auto it = buffers.find(clip.get());
        if (it != buffers.end()) return it->second.id;
        std::vector<ALshort> pcm(clip->samples.size());
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<ALshort>(std::lround(std::clamp(clip->samples[i], -1.0f, 1.0f) * 32767.0f));
        ALuint id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(ALshort)),
                     clip->sampleRate);
        buffers[clip.get()] = Buffer{clip, id};
        return id;
    }

    // A device has a fixed number of sources (OpenAL Soft: 256 unless
    // configured). A voice that finds none stays silent and asks again on
    // every frame it is heard, so it sounds as soon as one is free rather
    // than for none of the time it plays. OpenAL never names a source 0.
    static bool ensureSource(Voice& v) {
        if (v.source) return true;
        alGetError();  // only this call's failure counts
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR) v.source = 0;
        return v.source != 0;
    }

    void release(Voice& v) {
        if (v.source) {
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
            alDeleteSources(1, &v.source);
        }
        if (v.filter && alDeleteFilters) alDeleteFilters(1, &v.filter);
    }

    void apply(const AudioVoice& in, Voice& v) {
        if (v.clip != in.clip.get()) {
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, static_cast<ALint>(bufferFor(in.clip)));
            v.clip = in.clip.get();
        }
        alSourcef(v.source, AL_GAIN, std::clamp(in.gain, 0.0f, 1.0f));
        alSourcef(v.source, AL_PITCH, std::clamp(in.pitch, 0.01f, 4.0f));
        alSourcei(v.source, AL_LOOPING, in.loop ? AL_TRUE : AL_FALSE);
        float p[3];
        toAl(in.worldPosition, p);
        // The service already attenuates by distance (gain); OpenAL only pans.
        if (in.spatialBlend > 0.5f) {
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSourcefv(v.source, AL_POSITION, p);
        } else {
            const float zero[3] = {0, 0, 0};
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcefv(v.source, AL_POSITION, zero);
        }
        if (efx) {
            if (in.highPass) {
                if (!v.filter) alGenFilters(1, &v.filter);
                alFilteri(v.filter, AL_FILTER_TYPE, AL_FILTER_HIGHPASS);
                alFilterf(v.filter, AL_HIGHPASS_GAIN, 1.0f);
                alFilterf(v.filter, AL_HIGHPASS_GAINLF,
                          std::clamp(kHighPassReferenceHz / std::max(in.highPassCutoff, 1.0f), 0.0f, 1.0f));
                alSourcei(v.source, AL_DIRECT_FILTER, static_cast<ALint>(v.filter));
            } else {
                alSourcei(v.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
            }
            v.highPassed = in.highPass && alGetError() == AL_NO_ERROR;
        }
        ALint state = 0;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        float offset = 0;
        alGetSourcef(v.source, AL_SEC_OFFSET, &offset);
        const float length = in.clip->lengthSeconds();
        float diff = std::fabs(offset - in.position);
        if (in.loop && length > 0) diff = std::min(diff, length - diff);
        if (state != AL_PLAYING || diff > kResyncSeconds)
            alSourcef(v.source, AL_SEC_OFFSET, std::clamp(in.position, 0.0f, std::max(0.0f, length - 0.001f)));
        if (state != AL_PLAYING) alSourcePlay(v.source);
    }
};

std::unique_ptr<OpenAlAudioBackend> OpenAlAudioBackend::open() {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        log::info("warning: no sound device could be opened; the game runs silent (null sound backend). For "
                  "sound, check that a sound server or card is there (pactl info, aplay -l) and that ALSOFT_DRIVERS, "
                  "if set, names one of them");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        log::info("warning: the sound device gave no OpenAL context; the game runs silent (null sound backend)");
        return nullptr;
    }
    std::unique_ptr<OpenAlAudioBackend> b(new OpenAlAudioBackend());
    b->impl_ = std::make_unique<Impl>();
    Impl& i = *b->impl_;
    i.device = device;
    i.context = context;
    if (alcIsExtensionPresent(device, "ALC_EXT_EFX")) {
        i.alGenFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
        i.alDeleteFilters = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
        i.alFilteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
        i.alFilterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
        i.efx = i.alGenFilters && i.alDeleteFilters && i.alFilteri && i.alFilterf;
    }
    alDistanceModel(AL_NONE);
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    log::info(std::string("sound device: ") + (name ? name : "default") +
              (i.efx ? " (with high-pass filter)" : " (no effects extension: high-pass filter off)"));
    return b;
}

OpenAlAudioBackend::~OpenAlAudioBackend() {
    if (!impl_) return;
    for (auto& [key, v] : impl_->voices) impl_->release(v);
    for (auto& [clip, buf] : impl_->buffers) alDeleteBuffers(1, &buf.id);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(impl_->context);
    alcCloseDevice(impl_->device);
}

bool OpenAlAudioBackend::hasHighPass() const { return impl_->efx; }

int OpenAlAudioBackend::voiceCount() const { return static_cast<int>(impl_->voices.size()); }

bool OpenAlAudioBackend::readBack(const AudioSource* source, VoiceReadback& out) const {
    const auto it = impl_->voices.find(Impl::VoiceKey{source, false, nullptr});
    if (it == impl_->voices.end() || !it->second.source) return false;  // nothing told: no voice, or no source for it
    const ALuint id = it->second.source;
    alGetSourcef(id, AL_GAIN, &out.gain);
    alGetSourcef(id, AL_PITCH, &out.pitch);
    alGetSourcef(id, AL_SEC_OFFSET, &out.offsetSeconds);
    ALint v = 0;
    alGetSourcei(id, AL_LOOPING, &v);
    out.looping = v == AL_TRUE;
    alGetSourcei(id, AL_SOURCE_STATE, &v);
    out.playing = v == AL_PLAYING;
    // OpenAL cannot be asked for a source's filter; the voice remembers it.
    out.highPassed = it->second.highPassed;
    float p[3] = {0, 0, 0};
    alGetSourcefv(id, AL_POSITION, p);
    out.position = {p[0], p[1], -p[2]};
    return true;
}

// Paused, not stopped: apply() restarts any source that is not playing from
// the service's position, so the next frame resumes every voice in place.
void OpenAlAudioBackend::holdAll() {
    for (auto& [key, v] : impl_->voices)
        if (v.source) alSourcePause(v.source);
}

void OpenAlAudioBackend::submit(const AudioFrame& frame) {
    Impl& i = *impl_;
    float pos[3];
    toAl(frame.listenerPosition, pos);
    alListenerfv(AL_POSITION, pos);
    float orientation[6];
    toAl(frame.listenerRotation * Vec3::forward(), orientation);
    toAl(frame.listenerRotation * Vec3::up(), orientation + 3);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, 1.0f);  // master volume is already in each voice's gain

    // The voices that ended are released before any voice asks for a
    // source, so a full device gives theirs to this frame's new voices.
    for (auto& [key, v] : i.voices) v.seen = false;
    i.heard.clear();
    for (const AudioVoice& in : frame.voices) {
        if (!in.clip || in.clip->samples.empty()) continue;
        const Impl::VoiceKey key{in.source, in.oneShot, in.oneShot ? in.clip.get() : nullptr};
        auto it = i.voices.find(key);
        if (it == i.voices.end()) it = i.voices.emplace(key, Impl::Voice{}).first;
        it->second.seen = true;
        i.heard.emplace_back(&in, &it->second);  // map nodes stay put while others are erased
    }
    for (auto it = i.voices.begin(); it != i.voices.end();) {
        if (!it->second.seen) {
            i.release(it->second);
            it = i.voices.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [in, v] : i.heard)
        if (Impl::ensureSource(*v)) i.apply(*in, *v);
}

}  // namespace eng
