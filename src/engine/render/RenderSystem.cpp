#include "engine/render/RenderSystem.h"

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

namespace eng {

RenderSystem::RenderSystem() : backend_(std::make_unique<NullRenderBackend>()) {}
RenderSystem::~RenderSystem() = default;

RenderSystem& RenderSystem::of(Engine& engine) { return engine.systemOrCreate<RenderSystem>(kOrder); }

void RenderSystem::setBackend(std::unique_ptr<RenderBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<NullRenderBackend>();
}

namespace {
template <class T> std::vector<T*> enabledOf(const Engine& engine) {
    std::vector<T*> out;
    for (T* t : engine.findObjectsOfType<T>())
        if (t->isActiveAndEnabled()) out.push_back(t);
    return out;
}
}  // namespace

RenderFrame RenderSystem::gather(Engine& engine, float interpolation) {
    RenderFrame f;
    f.interpolation = interpolation;
    f.cameras = enabledOf<Camera>(engine);
    std::stable_sort(f.cameras.begin(), f.cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    f.renderers = enabledOf<MeshRenderer>(engine);
    for (ParticleSystem* p : enabledOf<ParticleSystem>(engine))
        if (p->particleCount() > 0) f.particles.push_back(p);
    f.lights = enabledOf<Light>(engine);
    return f;
}

void RenderSystem::onDraw(Engine& engine, float interpolation) { backend_->draw(engine, gather(engine, interpolation)); }

}  // namespace eng
