/*
 * Turns the engine's objects into one RenderFrame per draw and passes it to the installed backend.
 * gather() collects what is enabled, then a ShiftFinder fills the frame's shift list and the index
 * lists that run parallel to renderers and cameras. Those indices match by position, so the
 * cameras are sorted before their shifts are looked up.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

namespace eng {

RenderSystem::RenderSystem() : backend_(std::make_unique<NullRenderBackend>()) {}
RenderSystem::~RenderSystem() = default;

RenderSystem& RenderSystem::of(Engine& engine) { return engine.systemOrCreate<RenderSystem>(kOrder); }

void RenderSystem::setBackend(std::unique_ptr<RenderBackend> backend) {
    // Null puts the headless backend back, so onDraw() and backend() can dereference backend_
    // without a check.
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

namespace {

// Each object's own shift is worked out once per frame, however many
// renderers sit under it (a car has a dozen).
class ShiftFinder {
public:
    ShiftFinder(RenderFrame& frame) : frame_(frame) {}

    // The nearest object with a shift of its own wins, starting at `object` itself; shifts further
    // up are not added to it.
    int under(const GameObject& object) {
        for (const Transform* t = &object.transform(); t; t = t->parent())
            if (const int i = own(t->gameObject()); i >= 0) return i;
        return -1;
    }

    int ofCamera(const Camera& camera) {
        if (const int i = under(camera.gameObject()); i >= 0) return i;
        const GameObject* followed = camera.follows.get();
        if (!followed) return -1;
        const int i = under(*followed);
        if (i < 0 || camera.followsRotation) return i;
        // Appended as a new entry because the followed object's renderers still use the one at i:
        // with 3 shifts and i = 1, the camera gets index 3.
        frame_.shifts.push_back(frame_.shifts[static_cast<size_t>(i)].moveOnly());
        return static_cast<int>(frame_.shifts.size()) - 1;
    }

private:
    int own(const GameObject& o) {
        if (auto it = known_.find(&o); it != known_.end()) return it->second;
        DrawShift shift;
        int index = -1;
        if (ownDrawShift(o, frame_.interpolation, shift)) {
            frame_.shifts.push_back(shift);
            index = static_cast<int>(frame_.shifts.size()) - 1;
        }
        // A result of -1 is stored too, so an object without a shift is also asked only once.
        known_.emplace(&o, index);
        return index;
    }

    RenderFrame& frame_;
    std::unordered_map<const GameObject*, int> known_;
};

}  // namespace

RenderFrame RenderSystem::gather(Engine& engine, float interpolation) {
    RenderFrame f;
    f.interpolation = interpolation;
    f.cameras = enabledOf<Camera>(engine);
    // Stable, so equal depths keep their gathered order: depths 1, 0, 1 draw as second, first,
    // third.
    std::stable_sort(f.cameras.begin(), f.cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    f.renderers = enabledOf<MeshRenderer>(engine);
    for (ParticleSystem* p : enabledOf<ParticleSystem>(engine))
        if (p->particleCount() > 0) f.particles.push_back(p);
    f.lights = enabledOf<Light>(engine);
    ShiftFinder shifts(f);
    f.rendererShift.reserve(f.renderers.size());
    for (const MeshRenderer* r : f.renderers) f.rendererShift.push_back(shifts.under(r->gameObject()));
    for (const Camera* c : f.cameras) f.cameraShift.push_back(shifts.ofCamera(*c));
    return f;
}

void RenderSystem::onDraw(Engine& engine, float interpolation) { backend_->draw(engine, gather(engine, interpolation)); }

}  // namespace eng
