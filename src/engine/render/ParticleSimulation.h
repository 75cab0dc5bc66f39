#pragma once
// The particle service (order 300): advances every particle system at frame
// end with the frame's game time.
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
    std::vector<ParticleSystem*> systems() const;

private:
    std::vector<Ref<ParticleSystem>> systems_;
};

}  // namespace eng
