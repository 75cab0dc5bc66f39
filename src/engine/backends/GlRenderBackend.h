#pragma once
// The OpenGL 3.3 core drawing backend: meshes with their finishes, sky, sun
// and its shadows, fog, skid marks, particles, then the UI over the scene.
//
// Needs the window's GL context current for its whole life (create, draw,
// destruction). The shaders keep to what OpenGL ES 3.0 also has, so the
// Android build runs the same sources with another version line.
#include <memory>
#include <string>

#include "engine/render/RenderBackend.h"

namespace eng {

struct GlFrameStats {
    int drawCalls = 0;     // meshes and particle batches drawn, all cameras
    int meshUploads = 0;   // meshes (re-)uploaded this frame: new or with a new version()
    int particles = 0;     // billboards drawn
    int uiQuads = 0;       // widget shapes and glyphs
    int cameras = 0;
};

class GlRenderBackend : public RenderBackend {
public:
    // Null with `error` set (naming the fix) when a shader does not build or
    // no font is found.
    static std::unique_ptr<GlRenderBackend> create(std::string& error);
    ~GlRenderBackend() override;
    GlRenderBackend(const GlRenderBackend&) = delete;
    GlRenderBackend& operator=(const GlRenderBackend&) = delete;

    // The drawable size, px; the window calls it before each frame.
    void setViewport(int widthPx, int heightPx);
    const char* backendName() const override { return "opengl"; }
    void draw(Engine& engine, const RenderFrame& frame) override;

    const GlFrameStats& lastFrameStats() const { return stats_; }
    long totalMeshUploads() const;
    // The font file the UI text uses, and whether it has Chinese glyphs.
    const std::string& fontFile() const;
    bool hasChineseFont() const;

    // Compiles every shader once more as GLSL ES 3.00 (the Android build's
    // dialect) on a context that accepts it (desktop OpenGL 4.3+ does).
    // False with `error` naming the shader; true when all compile.
    static bool compileAsGlslEs(std::string& error);

private:
    GlRenderBackend();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    GlFrameStats stats_;
};

}  // namespace eng
