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

// Most systems on a car are dormant most of the time (the contact sparks
// between hits): those cost a flag test. Destroyed systems are skipped as they
// are met and dropped from the list after the pass, so a frame without
// destructions does not rebuild the list.
void ParticleSimulation::onFrameEnd(Engine& engine) {
    const float dt = engine.time().frameDeltaTime;
    bool anyDestroyed = false;
    for (std::size_t i = 0; i < systems_.size(); ++i) {
        ParticleSystem* p = systems_[i].get();
        if (!p || p->destroyed()) {
            anyDestroyed = true;
            continue;
        }
        if (!p->dormant() && p->isActiveAndEnabled()) p->simulate(dt);
    }
    if (anyDestroyed)
        std::erase_if(systems_, [](const Ref<ParticleSystem>& r) { return !r || r->destroyed(); });
}

}  // namespace eng
