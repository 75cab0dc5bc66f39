#pragma once
// The particle service (order 300): advances every particle system at frame
// end with the frame's game time.
//
// Most systems on a car are dormant most of the time (the contact sparks
// between hits, the wheels' other ground effects): the frame pass walks only
// the systems that woke (played or given particles) since they were last
// found dormant, not every system there is.
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Ref.h"
#include "engine/render/ParticleSystem.h"

namespace eng {

class ParticleSimulation : public EngineSystem {
public:
    static constexpr int kOrder = 300;
    const char* systemName() const override { return "particles"; }
    void onFrameEnd(Engine& engine) override;

    static ParticleSimulation& of(Engine& engine);
    void registerSystem(ParticleSystem& system);
    // `system` may have stopped being dormant (ParticleSystem calls this
    // when it plays or gets particles while not listed as awake).
    void wake(ParticleSystem& system);
    std::vector<ParticleSystem*> systems() const;

private:
    std::vector<Ref<ParticleSystem>> systems_;  // every system, in the order they were made
    std::vector<Ref<ParticleSystem>> awake_;    // the ones that may not be dormant, in the order they woke
};

}  // namespace eng
