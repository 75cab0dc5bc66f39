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
    // Fills frame_ afresh; its voice list keeps its storage from frame to frame.
    void buildFrame();
    // gainAtListener with the ears already found: a frame looks them up once,
    // not once per emitter (the lookup walks every component of the scene).
    float gainAt(const AudioSource& source, const Transform* ears) const;
    // The same with the emitter's world position already at hand (m).
    float gainAt(const AudioSource& source, Vec3 sourcePosition, const Transform* ears) const;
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
