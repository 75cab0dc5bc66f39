#include "engine/render/ParticleSimulation.h"

#include <algorithm>

namespace eng {

ParticleSimulation& ParticleSimulation::of(Engine& engine) {
    return engine.systemOrCreate<ParticleSimulation>(kOrder);
}

void ParticleSimulation::registerSystem(ParticleSystem& system) {
    for (const auto& r : systems_)
        if (r.get() == &system) return;
    systems_.emplace_back(&system);
}

std::vector<ParticleSystem*> ParticleSimulation::systems() const {
    std::vector<ParticleSystem*> out;
    for (const auto& r : systems_)
        if (ParticleSystem* p = r.get(); p && !p->destroyed()) out.push_back(p);
    return out;
}

void ParticleSimulation::onFrameEnd(Engine& engine) {
    std::erase_if(systems_, [](const Ref<ParticleSystem>& r) { return !r || r->destroyed(); });
    const float dt = engine.time().frameDeltaTime;
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        ParticleSystem* p = systems_[i].get();
        if (p && p->isActiveAndEnabled()) p->simulate(dt);
    }
}

}  // namespace eng
