#pragma once
// The seam between the render objects and a drawing backend (OpenGL later,
// nothing headless). Once per frame (onDraw) the RenderSystem hands the
// backend what is visible; the backend owns every GPU copy and uses the
// meshes' version() to re-upload only what changed.
#include <vector>

#include "engine/render/DrawPose.h"

namespace eng {

class Camera;
class MeshRenderer;
class ParticleSystem;
class Light;
class Engine;

struct RenderFrame {
    std::vector<Camera*> cameras;             // enabled, in draw order (depth, then creation)
    std::vector<MeshRenderer*> renderers;     // enabled on active objects
    std::vector<ParticleSystem*> particles;   // with live particles
    std::vector<Light*> lights;
    float interpolation = 0;                  // 0..1 between physics steps
    // Where things are drawn between physics steps (DrawPose.h): per renderer
    // and per camera, an index into `shifts`, or -1 to draw it where its
    // transform is.
    std::vector<DrawShift> shifts;
    std::vector<int> rendererShift;           // parallel to renderers
    std::vector<int> cameraShift;             // parallel to cameras

    const DrawShift* shiftOfRenderer(size_t i) const { return at(rendererShift, i); }
    const DrawShift* shiftOfCamera(size_t i) const { return at(cameraShift, i); }

private:
    const DrawShift* at(const std::vector<int>& index, size_t i) const {
        return i < index.size() && index[i] >= 0 ? &shifts[static_cast<size_t>(index[i])] : nullptr;
    }
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual const char* backendName() const = 0;
    virtual void draw(Engine& engine, const RenderFrame& frame) = 0;
};

// Headless: counts frames and remembers how much was visible.
class NullRenderBackend : public RenderBackend {
public:
    const char* backendName() const override { return "null"; }
    void draw(Engine&, const RenderFrame& frame) override {
        ++frames_;
        lastRenderers_ = static_cast<int>(frame.renderers.size());
        lastCameras_ = static_cast<int>(frame.cameras.size());
    }
    long frames() const { return frames_; }
    int lastRendererCount() const { return lastRenderers_; }
    int lastCameraCount() const { return lastCameras_; }

private:
    long frames_ = 0;
    int lastRenderers_ = 0;
    int lastCameras_ = 0;
};

}  // namespace eng
