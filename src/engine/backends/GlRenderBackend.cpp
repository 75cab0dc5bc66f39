#include "engine/backends/GlRenderBackend.h"

#include <algorithm>
#include <string>

#include "engine/backends/GlCommon.h"
#include "engine/backends/GlScene.h"
#include "engine/backends/GlShaders.h"
#include "engine/backends/GlText.h"
#include "engine/backends/GlUi.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Quality.h"

namespace eng {

struct GlRenderBackend::Impl {
    gl::GlScene scene;
    gl::GlText text;
    gl::GlUi ui;
    int width = 1280, height = 720;
    long frameIndex = 0;
    bool softwareRasteriser = false;  // no multisampling on a CPU rasteriser
};


GlRenderBackend::GlRenderBackend() : impl_(std::make_unique<Impl>()) {}
GlRenderBackend::~GlRenderBackend() = default;

std::unique_ptr<GlRenderBackend> GlRenderBackend::create(std::string& error) {
    if (!glGetString(GL_VERSION)) {
        error = "no current OpenGL context: open the window before the renderer";
        return nullptr;
    }
    std::unique_ptr<GlRenderBackend> r(new GlRenderBackend());
    r->impl_->softwareRasteriser = gl::softwareRasteriser();
    if (r->impl_->softwareRasteriser) log::info("software rasteriser: anti-aliasing off, 1024-texel shadow map");
    // On a CPU rasteriser the shadow map's clear and fill cost in proportion
    // to its area; 1024 texels over 80 m (8 cm each) still give a crisp car
    // shadow with the four-tap filter.
    const int shadowMap = r->impl_->softwareRasteriser ? 1024 : 2048;
    if (!r->impl_->scene.init(error, shadowMap) || !r->impl_->text.init(error) || !r->impl_->ui.init(r->impl_->text, error))
        return nullptr;
    GLint viewport[4] = {0, 0, 1280, 720};
    glGetIntegerv(GL_VIEWPORT, viewport);
    r->setViewport(viewport[2], viewport[3]);
    return r;
}

void GlRenderBackend::setViewport(int widthPx, int heightPx) {
    impl_->width = std::max(1, widthPx);
    impl_->height = std::max(1, heightPx);
}

long GlRenderBackend::totalMeshUploads() const { return impl_->scene.meshes().uploads(); }
const std::string& GlRenderBackend::fontFile() const { return impl_->text.fontFile(); }
bool GlRenderBackend::hasChineseFont() const { return impl_->text.hasChineseFont(); }

namespace {

// The scene's sun: its first directional light, else a late-morning sun.
gl::SkyParams sunOf(const RenderFrame& frame) {
    for (const Light* l : frame.lights)
        if (l->type == LightType::Directional)
            return gl::skyFor(-(l->transform().forward()), l->color, l->intensity);
    return gl::skyFor({0.35f, 0.75f, -0.55f}, Color::white(), 1.0f);
}

}  // namespace

void GlRenderBackend::draw(Engine& engine, const RenderFrame& frame) {
    Impl& s = *impl_;
    ++s.frameIndex;
    const long uploadsBefore = s.scene.meshes().uploads();
    stats_ = GlFrameStats{};
    gl::SceneStats sceneStats;

    s.scene.setQuality(Quality::level());
    s.scene.prepare(frame, s.frameIndex);
    const gl::SkyParams sky = sunOf(frame);
    const float aspect = static_cast<float>(s.width) / static_cast<float>(s.height);

    bool first = true;
    for (size_t ci = 0; ci < frame.cameras.size(); ++ci) {
        const Camera* camera = frame.cameras[ci];
        gl::EyeView eye;
        eye.setFrom(*camera, aspect, frame.shiftOfCamera(ci));
        // One shadow map a frame, around the first camera (the player's).
        if (first) s.scene.renderShadows(eye, sky);
        // Anti-aliasing is the High level's, and only on a GPU.
        if (Quality::level() == 0 && !s.softwareRasteriser)
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, s.width, s.height);
        glDepthMask(GL_TRUE);
        if (first) {
            const Color bg = camera->backgroundColor;
            glClearColor(bg.r, bg.g, bg.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        s.scene.renderWorld(frame, eye, sky, sceneStats);
        first = false;
        ++stats_.cameras;
    }
    if (first) {
        // No camera: an empty dark screen, with the UI still on it.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, s.width, s.height);
        glClearColor(0.05f, 0.05f, 0.06f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    s.ui.draw(engine, s.width, s.height);
    s.scene.endFrame(s.frameIndex);

    stats_.drawCalls = sceneStats.drawCalls;
    stats_.particles = sceneStats.particles;
    stats_.meshUploads = static_cast<int>(s.scene.meshes().uploads() - uploadsBefore);
    stats_.uiQuads = s.ui.lastQuadCount();
    // Leave the state the way a window expects it for a read-back or swap.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glUseProgram(0);
}

bool GlRenderBackend::compileAsGlslEs(std::string& error) {
    for (const gl::ShaderSource& source : gl::allShaders()) {
        const GLuint program = gl::buildProgram(source, gl::GlslDialect::Es300, error);
        if (!program) return false;
        glDeleteProgram(program);
    }
    return true;
}

}  // namespace eng
