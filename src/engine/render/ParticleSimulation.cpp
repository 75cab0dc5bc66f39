#include "engine/render/ParticleSimulation.h"

#include <algorithm>

namespace eng {

ParticleSimulation& ParticleSimulation::of(Engine& engine) {
    return engine.systemOrCreate<ParticleSimulation>(kOrder);
}

// Destroyed systems leave the full list here, when the next one is made;
// the list is asked for only by tests and tools, which skip them anyway.
void ParticleSimulation::registerSystem(ParticleSystem& system) {
    std::erase_if(systems_, [](const Ref<ParticleSystem>& r) { return !r || r->destroyed(); });
    for (const auto& r : systems_)
        if (r.get() == &system) return;
    systems_.emplace_back(&system);
}

void ParticleSimulation::wake(ParticleSystem& system) { awake_.emplace_back(&system); }

std::vector<ParticleSystem*> ParticleSimulation::systems() const {
    std::vector<ParticleSystem*> out;
    for (const auto& r : systems_)
        if (ParticleSystem* p = r.get(); p && !p->destroyed()) out.push_back(p);
    return out;
}

// A system found dormant, destroyed or gone leaves the awake list; it is
// listed again when it next wakes. A disabled system that is not dormant
// stays listed and waits, as it is not simulated.
//
// Simulating a system wakes nothing but itself (already listed), so the list
// does not grow during the pass; its length is still read again after the
// pass and any system listed meanwhile is simulated too, as one pass over a
// growing list would.
void ParticleSimulation::onFrameEnd(Engine& engine) {
    const float dt = engine.time().frameDeltaTime;
    std::size_t kept = 0, i = 0;
    for (std::size_t n = awake_.size(); i < n; n = awake_.size()) {
        for (; i < n; ++i) {
            ParticleSystem* p = awake_[i].get();
            if (!p || p->destroyed()) continue;
            if (p->dormant()) {
                p->awakeListed_ = false;
                continue;
            }
            if (p->isActiveAndEnabled()) p->simulate(dt);
            if (kept != i) awake_[kept] = std::move(awake_[i]);
            ++kept;
        }
    }
    awake_.resize(kept);
}

}  // namespace eng
