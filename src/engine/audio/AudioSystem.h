#pragma once
// The sound service (order 200): advances every playing emitter with game
// time at its pitch, removes finished one-shot emitters, and hands the
// voices to the backend.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Ref.h"

namespace eng {

class AudioSystem : public EngineSystem {
public:
    static constexpr int kOrder = 200;

    AudioSystem();
    ~AudioSystem() override;
    const char* systemName() const override { return "audio"; }
    void onFrameEnd(Engine& engine) override;

    // The audio system of `engine`, made (with the null backend) on first use.
    static AudioSystem& of(Engine& engine);

    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() const { return *backend_; }
    // The null backend when that is the one in use, else nullptr.
    NullAudioBackend* nullBackend() const { return dynamic_cast<NullAudioBackend*>(backend_.get()); }

    // Emitters known to the service (created ones, not yet destroyed).
    std::vector<AudioSource*> sources() const;
    AudioListener* listener() const;
    // Where sound is heard from: the listener, else the main camera; nullptr
    // when the scene has neither (everything then plays at full level).
    const Transform* ears() const;
    // What the emitter sounds like at the ears now: volume x master
    // volume x distance attenuation, 0..1. Attenuation is minDistance /
    // distance beyond minDistance, held at its maxDistance value beyond that,
    // blended with 1 by (1 - spatialBlend).
    float gainAtListener(const AudioSource& source) const;

    void registerSource(AudioSource& source);

private:
    // What a frame's voices are worked out from: the listener's pose and the
    // master volume, read once for every emitter of the frame.
    struct Ears {
        const Transform* transform = nullptr;  // nullptr: no ears, everything at full level
        Vec3 position;                          // m, world
        float master = 1;                       // 0..1 applied
    };
    Ears hearing() const;
    // Starts frame_ afresh for `ears`; its voice list keeps its storage from
    // frame to frame (AudioFrame holds nothing else that allocates).
    void beginFrame(const Ears& ears);
    // Appends the voices of one live, enabled emitter: its clip while it
    // plays and each of its one-shot voices. An emitter that neither plays
    // nor has a one-shot left adds nothing and costs no pose read.
    void addVoices(const AudioSource& source, const Ears& ears);
    // addVoices for a playing emitter without one-shot voices: its own voice alone.
    void addOwnVoice(const AudioSource& source, const Ears& ears);
    // The emitter's settings, place, gain and filter into a fresh voice `v`
    // (clip and play position are left to the caller).
    static void describe(AudioVoice& v, const AudioSource& source, const Ears& ears);
    // volume x master x distance attenuation for an emitter at
    // `sourcePosition` (m); the single formula behind gainAtListener and the
    // frame's voices, so both give the same bits.
    static float gainAt(const AudioSource& source, Vec3 sourcePosition, const Ears& ears);
    std::vector<Ref<AudioSource>> sources_;
    // Every AudioListener of the engine in scene order (objects as created,
    // components as attached), listed again only after a listener was made or
    // freed; activity and destruction marks are checked at each use.
    mutable std::vector<AudioListener*> listeners_;
    mutable std::uint64_t listenersGeneration_ = ~std::uint64_t{0};
    mutable const Engine* listenersEngine_ = nullptr;
    std::unique_ptr<AudioBackend> backend_;
    Engine* engine_ = nullptr;
    AudioFrame frame_;
};

}  // namespace eng
