#pragma once
// The drawing service (order 1000): gathers cameras, renderers, particle
// systems and lights each frame and hands them to its backend.
//
// It is made by whoever wants drawing (the windowed app installs the OpenGL
// backend); headless runs need none, since the render objects keep their own
// state.
#include <memory>

#include "engine/core/Engine.h"
#include "engine/render/RenderBackend.h"

namespace eng {

class RenderSystem : public EngineSystem {
public:
    static constexpr int kOrder = 1000;

    RenderSystem();
    ~RenderSystem() override;
    const char* systemName() const override { return "render"; }
    void onDraw(Engine& engine, float interpolation) override;

    static RenderSystem& of(Engine& engine);
    void setBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend& backend() const { return *backend_; }

    // What would be drawn now.
    static RenderFrame gather(Engine& engine, float interpolation = 0);

private:
    std::unique_ptr<RenderBackend> backend_;
};

}  // namespace eng
