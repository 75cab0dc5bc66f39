// Particles: soft camera-facing quads, one instance each, sorted far to
// near. Their ageing (game time x simulation speed) is the simulation's; this
// only reads the live particles and fades them in and out over their life.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/backends/GlScene.h"
#include "engine/core/GameObject.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderBackend.h"

namespace eng::gl {

namespace {
// Opacity over a particle's life: a quick fade-in at birth, so puffs do not
// pop into being, and a long fade-out to nothing at death.
float lifeFade(float age, float lifetime) {
    if (lifetime <= 0) return 0;
    const float t = std::clamp(age / lifetime, 0.0f, 1.0f);
    const float in = std::min(1.0f, t / 0.08f);
    const float out = 1.0f - std::clamp((t - 0.45f) / 0.55f, 0.0f, 1.0f);
    return in * out * out;
}
}  // namespace

void GlScene::drawParticles(const RenderFrame& frame, const EyeView& eye, const SkyParams& sky, SceneStats& stats) {
    struct Instance {
        float depth;
        float data[8];
    };
    std::vector<Instance> instances;
    for (const ParticleSystem* system : frame.particles) {
        const int layer = std::clamp(system->gameObject().layer(), 0, 31);
        if ((eye.cullingMask & (1 << layer)) == 0) continue;
        const Color c = system->startColor;
        const Vec3 lin = linearFromDisplay(c);
        for (const Particle& p : system->particles()) {
            const float a = c.a * lifeFade(p.age, p.lifetime);
            if (a <= 0.003f || p.size <= 0) continue;
            if (!eye.sees(p.position, p.size)) continue;
            // Relative to the eye, as the meshes are drawn (see setFrameUniforms).
            const Vec3 q = p.position - eye.position;
            instances.push_back({dot(q, eye.axes[2]), {q.x, q.y, q.z, p.size, lin.x, lin.y, lin.z, a}});
        }
    }
    stats.particles = static_cast<int>(instances.size());
    if (instances.empty()) return;
    std::sort(instances.begin(), instances.end(), [](const Instance& x, const Instance& y) { return x.depth > y.depth; });
    particleData_.clear();
    particleData_.reserve(instances.size() * 8);
    for (const Instance& i : instances) particleData_.insert(particleData_.end(), i.data, i.data + 8);

    uploadStreamBuffer(particleVbo_, particleCapacity_, particleData_.data(),
                       static_cast<GLsizeiptr>(particleData_.size() * sizeof(float)));

    glUseProgram(particleProgram_);
    glUniformMatrix4fv(pViewProj_, 1, GL_FALSE, eye.viewProjAtEye.m);
    glUniform3f(pRight_, eye.axes[0].x, eye.axes[0].y, eye.axes[0].z);
    glUniform3f(pUp_, eye.axes[1].x, eye.axes[1].y, eye.axes[1].z);
    glUniform3f(pCamera_, 0, 0, 0);
    pSky_.set(sky);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(particleVao_);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(instances.size()));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    ++stats.drawCalls;
}

}  // namespace eng::gl
