#include "engine/backends/GlScene.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>

#include "engine/backends/GlShaders.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderBackend.h"

namespace eng::gl {

// --- the eye ---------------------------------------------------------------------------------

void EyeView::setFrom(const Camera& camera, float aspect, const DrawShift* shift) {
    const Transform& t = camera.transform();
    const Quat q = shift ? normalized(shift->turn(t.rotation())) : t.rotation();
    position = shift ? shift->point(t.position()) : t.position();
    axes[0] = q * Vec3::right();
    axes[1] = q * Vec3::up();
    axes[2] = q * Vec3::forward();
    const float fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f);
    const float nearClip = std::max(camera.nearClip, 0.001f);
    farClip = std::max(camera.farClip, nearClip * 1.01f);
    const Mat4 projection = perspective(fov, aspect, nearClip, farClip);
    viewProj = projection * viewOf(position, q);
    viewProjAtEye = projection * viewOf(Vec3::zero(), q);
    tanHalf.y = std::tan(fov * 0.5f * 3.14159265f / 180.0f);
    tanHalf.x = tanHalf.y * aspect;
    cullingMask = camera.cullingMask;
    for (int i = 0; i < 6; ++i) {
        const int row = i / 2;
        const float sign = i % 2 == 0 ? 1.0f : -1.0f;
        float len = 0;
        for (int k = 0; k < 4; ++k) {
            planes[i][k] = viewProj.at(3, k) + sign * viewProj.at(row, k);
            if (k < 3) len += planes[i][k] * planes[i][k];
        }
        len = std::sqrt(len);
        for (float& v : planes[i]) v /= len > 0 ? len : 1.0f;
    }
}

bool EyeView::sees(Vec3 c, float radius) const {
    for (const auto& p : planes)
        if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
    return true;
}

// --- set-up ----------------------------------------------------------------------------------

GlScene::~GlScene() {
    for (auto& row : scenePrograms_)
        for (ScenePass& pass : row)
            if (pass.program) glDeleteProgram(pass.program);
    for (GLuint p : {shadowProgram_, particleProgram_})
        if (p) glDeleteProgram(p);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowDepth_) glDeleteTextures(1, &shadowDepth_);
    if (noise_) glDeleteTextures(1, &noise_);
    if (particleVbo_) glDeleteBuffers(1, &particleVbo_);
    if (particleVao_) glDeleteVertexArrays(1, &particleVao_);
}

bool GlScene::init(std::string& error, int shadowMapSize) {
    shadowSize_ = std::clamp(shadowMapSize, 256, 8192);
    for (int f = 0; f < kFinishCount; ++f)
        for (int sh = 0; sh < kShadowFilterCount; ++sh) {
            ScenePass& pass = scenePrograms_[f][sh];
            pass.program = buildProgram(sceneShader(static_cast<Finish>(f), static_cast<ShadowFilter>(sh)),
                                        GlslDialect::Desktop330, error);
            if (!pass.program) return false;
            pass.locate();
        }
    shadowProgram_ = buildProgram(shadowShader(), GlslDialect::Desktop330, error);
    if (!shadowProgram_) return false;
    particleProgram_ = buildProgram(particleShader(), GlslDialect::Desktop330, error);
    if (!particleProgram_) return false;
    if (!sky_.init(error)) return false;

    shadowModel_ = glGetUniformLocation(shadowProgram_, "uModel");
    shadowViewProj_ = glGetUniformLocation(shadowProgram_, "uLightViewProj");
    pViewProj_ = glGetUniformLocation(particleProgram_, "uViewProj");
    pRight_ = glGetUniformLocation(particleProgram_, "uEyeRight");
    pUp_ = glGetUniformLocation(particleProgram_, "uEyeUp");
    pCamera_ = glGetUniformLocation(particleProgram_, "uCameraPos");
    pSky_.locate(particleProgram_);

    noise_ = makeNoiseTexture();

    glGenTextures(1, &shadowDepth_);
    glBindTexture(GL_TEXTURE_2D, shadowDepth_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowDepth_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        error = "the shadow-map framebuffer is not supported by this OpenGL driver (needs 24-bit depth textures)";
        return false;
    }

    glGenVertexArrays(1, &particleVao_);
    glGenBuffers(1, &particleVbo_);
    glBindVertexArray(particleVao_);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    for (GLuint i = 0; i < 2; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                              reinterpret_cast<void*>(static_cast<std::size_t>(i) * 4 * sizeof(float)));
        glVertexAttribDivisor(i, 1);
    }
    glBindVertexArray(0);
    return true;
}

// --- per frame -------------------------------------------------------------------------------

void GlScene::prepare(const RenderFrame& frame, long frameIndex) {
    items_.clear();
    items_.reserve(frame.renderers.size());
    static const Material kFallback("Default", Color(0.6f, 0.6f, 0.62f), Finish::Matte);
    for (size_t i = 0; i < frame.renderers.size(); ++i) {
        const MeshRenderer* r = frame.renderers[i];
        const GameObject& o = r->gameObject();
        const MeshFilter* filter = o.getComponent<MeshFilter>();
        if (!filter || !filter->enabled() || !filter->sharedMesh) continue;
        const GpuMesh* gpu = meshes_.get(filter->sharedMesh, frameIndex);
        if (!gpu) continue;
        DrawItem item;
        item.mesh = gpu;
        const Transform& t = o.transform();
        const Vec3 scale = t.lossyScale();
        const DrawShift* shift = frame.shiftOfRenderer(i);
        const Quat rot = shift ? normalized(shift->turn(t.rotation())) : t.rotation();
        item.model = trs(shift ? shift->point(t.position()) : t.position(), rot, scale);
        normalMatrix(rot, scale, item.normal);
        const std::shared_ptr<Material> material = r->material();
        item.material = material ? material.get() : &kFallback;
        const Bounds& b = filter->sharedMesh->bounds();
        item.centre = transformPoint(item.model, b.center());
        const float maxScale = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        item.radius = length(b.extents()) * maxScale + 0.01f;
        item.mirrored = scale.x * scale.y * scale.z < 0;
        item.castShadows = r->castShadows;
        item.receiveShadows = r->receiveShadows;
        item.transparent = item.material->color.a < 0.999f;
        // A see-through matte surface is a mark on the ground (skid marks):
        // drawn over the road with a depth offset, opacity from its uv v.
        item.decal = item.transparent && item.material->finish == Finish::Matte;
        item.layer = std::clamp(o.layer(), 0, 31);
        items_.push_back(item);
    }
}

void GlScene::setQuality(int level) {
    // High: soft shadows and ground grain; Medium: hard-edged shadows; Low:
    // no shadow pass and plain surfaces, for the slowest GPUs.
    shadowFilter_ = level <= 0 ? ShadowFilter::Soft : level == 1 ? ShadowFilter::Hard : ShadowFilter::None;
    grain_ = level <= 1;
}

void GlScene::renderShadows(const EyeView& eye, const SkyParams& sky) {
    shadowReady_ = false;
    if (shadowFilter_ == ShadowFilter::None) return;
    // A square on the ground around what the eye looks at, seen from the sun.
    Vec3 look = eye.axes[2];
    look.y = 0;
    look = lengthSquared(look) > 1e-6f ? normalized(look) : Vec3::forward();
    Vec3 focus = eye.position + look * (shadowHalfExtent_ * 0.6f);
    const Vec3 f = -sky.sunDirection;
    const Vec3 upHint = std::fabs(f.y) > 0.95f ? Vec3::forward() : Vec3::up();
    const Vec3 right = normalized(cross(upHint, f));
    const Vec3 up = cross(f, right);
    // Whole texels only, so the shadow edges do not crawl as the car moves.
    const float texel = 2 * shadowHalfExtent_ / static_cast<float>(shadowSize_);
    const float sx = std::floor(dot(focus, right) / texel) * texel, sy = std::floor(dot(focus, up) / texel) * texel;
    focus = focus + right * (sx - dot(focus, right)) + up * (sy - dot(focus, up));
    constexpr float kDepthReach = 150;  // m along the sunlight either side of the focus
    const Vec3 lightEye = focus - f * kDepthReach;
    Mat4 view;
    const Vec3 axes[3] = {right, up, f};
    for (int row = 0; row < 3; ++row) {
        view.at(row, 0) = axes[row].x;
        view.at(row, 1) = axes[row].y;
        view.at(row, 2) = axes[row].z;
        view.at(row, 3) = -dot(axes[row], lightEye);
    }
    const float e = shadowHalfExtent_;
    const Mat4 lightViewProj = orthographic(-e, e, -e, e, 0, 2 * kDepthReach) * view;
    Mat4 bias;
    for (int i = 0; i < 3; ++i) {
        bias.at(i, i) = 0.5f;
        bias.at(i, 3) = 0.5f;
    }
    shadowMatrix_ = bias * lightViewProj;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(shadowProgram_);
    glUniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, lightViewProj.m);
    // Back faces into the map: closed meshes then shadow their lit side
    // without acne, and the one-sided ground casts nothing at all.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    const float reach = e * 1.5f + 10.0f;
    for (const DrawItem& item : items_) {
        if (!item.castShadows || item.transparent) continue;
        if (length(item.centre - focus) > reach + item.radius) continue;
        glFrontFace(item.mirrored ? GL_CCW : GL_CW);
        glUniformMatrix4fv(shadowModel_, 1, GL_FALSE, item.model.m);
        glBindVertexArray(item.mesh->vao);
        glDrawElements(GL_TRIANGLES, item.mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadowReady_ = true;
}

void GlScene::ScenePass::locate() {
    auto at = [this](const char* name) { return glGetUniformLocation(program, name); };
    model = at("uModel");
    normalMatrix = at("uNormalMatrix");
    viewProj = at("uViewProj");
    shadowMatrix = at("uShadowMatrix");
    color = at("uColor");
    decal = at("uDecal");
    detail = at("uDetail");
    receive = at("uReceiveShadows");
    camera = at("uCameraPos");
    shadowTexel = at("uShadowTexel");
    shadowMap = at("uShadowMap");
    noise = at("uNoise");
    sky.locate(program);
}

// The shaders work in world axes with the eye at the origin. Far out on a
// track (9 km and more, where a float steps in a millimetre) the world
// position of a vertex and the view's translation are both thousands of
// metres, and their difference, formed on the GPU inside world x view, lost
// millimetres that changed with every move: the dashboard half a metre from
// the driver's eye shook by several pixels. The eye is taken off each
// object's translation on the CPU instead, where an object near the eye
// leaves its exact offset, and the shader never meets a big coordinate.
void GlScene::setFrameUniforms(ScenePass& pass) const {
    glUniformMatrix4fv(pass.viewProj, 1, GL_FALSE, eye_->viewProjAtEye.m);
    // The shadow map was drawn in world space: positions get the eye back first.
    Mat4 fromEye;
    fromEye.at(0, 3) = eye_->position.x;
    fromEye.at(1, 3) = eye_->position.y;
    fromEye.at(2, 3) = eye_->position.z;
    const Mat4 shadowFromEye = shadowMatrix_ * fromEye;
    glUniformMatrix4fv(pass.shadowMatrix, 1, GL_FALSE, shadowFromEye.m);
    glUniform3f(pass.camera, 0, 0, 0);
    glUniform1f(pass.shadowTexel, 1.0f / static_cast<float>(shadowSize_));
    glUniform1i(pass.shadowMap, 0);
    glUniform1i(pass.noise, 1);
    pass.sky.set(*skyParams_);
    pass.frameSet = frameCounter_;
}

void GlScene::drawItems(const std::vector<const DrawItem*>& items, SceneStats& stats) {
    const ScenePass* bound = nullptr;
    for (const DrawItem* item : items) {
        const Material& m = *item->material;
        const int finish = std::clamp(static_cast<int>(m.finish), 0, kFinishCount - 1);
        ScenePass& pass = scenePrograms_[finish][static_cast<int>(activeFilter_)];
        if (&pass != bound) {
            glUseProgram(pass.program);
            if (pass.frameSet != frameCounter_) setFrameUniforms(pass);
            bound = &pass;
        }
        Mat4 model = item->model;
        model.at(0, 3) -= eye_->position.x;
        model.at(1, 3) -= eye_->position.y;
        model.at(2, 3) -= eye_->position.z;
        glUniformMatrix4fv(pass.model, 1, GL_FALSE, model.m);
        glUniformMatrix3fv(pass.normalMatrix, 1, GL_FALSE, item->normal);
        const Vec3 albedo = linearFromDisplay(m.color);
        glUniform4f(pass.color, albedo.x, albedo.y, albedo.z, m.color.a);
        glUniform1i(pass.decal, item->decal ? 1 : 0);
        // Ground-sized matte surfaces get grain; cars and cones stay clean.
        const float detail = m.finish == Finish::Matte && !item->decal ? std::clamp((item->radius - 6) / 20, 0.0f, 1.0f) : 0.0f;
        glUniform1f(pass.detail, grain_ ? detail : 0.0f);
        glUniform1f(pass.receive, item->receiveShadows ? 1.0f : 0.0f);
        // A mirrored mesh's outside winds anticlockwise on screen; culling it
        // as a plain one would show its inside (the shadow pass flips it too).
        glFrontFace(item->mirrored ? GL_CCW : GL_CW);
        glBindVertexArray(item->mesh->vao);
        glDrawElements(GL_TRIANGLES, item->mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
    }
}

void GlScene::renderWorld(const RenderFrame& frame, const EyeView& eye, const SkyParams& sky, SceneStats& stats) {
    std::vector<const DrawItem*> opaque, clear;
    for (DrawItem& item : items_) {
        if ((eye.cullingMask & (1 << item.layer)) == 0 || !eye.sees(item.centre, item.radius)) continue;
        item.eyeDepth = dot(item.centre - eye.position, eye.axes[2]);
        (item.transparent ? clear : opaque).push_back(&item);
    }
    // Opaque near to far, so the depth test rejects hidden pixels before
    // they are shaded (it pays off most on a software rasteriser).
    std::sort(opaque.begin(), opaque.end(), [](const DrawItem* a, const DrawItem* b) {
        return a->eyeDepth - a->radius < b->eyeDepth - b->radius;
    });
    // See-through: marks on the ground first, then far to near. The marks
    // lie flat on the road, one over another, so the depth of their middles
    // along the view says nothing of which lies on top (sorted by it, a skid
    // mark went under the paint it crossed as soon as the view turned
    // round); they keep the scene's order instead, the later over the
    // earlier: a car's skid marks over the track's paint.
    std::stable_sort(clear.begin(), clear.end(), [](const DrawItem* a, const DrawItem* b) {
        if (a->decal != b->decal) return a->decal;
        return !a->decal && a->eyeDepth > b->eyeDepth;
    });

    // Every program of this eye gets the eye's uniforms once, when first bound.
    ++frameCounter_;
    eye_ = &eye;
    skyParams_ = &sky;
    activeFilter_ = shadowReady_ ? shadowFilter_ : ShadowFilter::None;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowDepth_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, noise_);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    drawItems(opaque, stats);
    glFrontFace(GL_CW);

    sky_.draw(sky, eye.axes, eye.tanHalf, noise_);

    if (!clear.empty()) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        std::vector<const DrawItem*> decals, rest;
        for (const DrawItem* item : clear) (item->decal ? decals : rest).push_back(item);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-2.0f, -4.0f);
        drawItems(decals, stats);
        glDisable(GL_POLYGON_OFFSET_FILL);
        drawItems(rest, stats);
        glDepthMask(GL_TRUE);
    }
    drawParticles(frame, eye, sky, stats);
    glBindVertexArray(0);
}

}  // namespace eng::gl
