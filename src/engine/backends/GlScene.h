#pragma once
// The 3D part of a frame for one camera: sun shadows, opaque meshes front to
// back, the sky behind them, then see-through surfaces (skid marks, glass)
// back to front, then particles.
#include <memory>
#include <string>
#include <vector>

#include "engine/backends/GlCommon.h"
#include "engine/backends/GlMeshCache.h"
#include "engine/backends/GlShaders.h"
#include "engine/backends/GlSky.h"

namespace eng {
class Camera;
struct DrawShift;
class Material;
class MeshRenderer;
class ParticleSystem;
struct RenderFrame;
}  // namespace eng

namespace eng::gl {

// The eye of one camera.
struct EyeView {
    Vec3 position;
    Vec3 axes[3];        // right, up, forward in world space
    Mat4 viewProj;       // world to clip space (culling, what a point is seen at)
    // The same view with the eye at the origin: what the GPU is given, with
    // every position taken relative to `position` first (see drawItems).
    Mat4 viewProjAtEye;
    Vec2 tanHalf;        // tangents of half the field of view, across and up
    float farClip = 1000;
    int cullingMask = ~0;
    float planes[6][4];  // frustum planes, inside where a x + b y + c z + d >= 0
    // `shift`: where the camera is drawn between physics steps (null: at its transform).
    void setFrom(const Camera& camera, float aspect, const DrawShift* shift = nullptr);
    // A sphere wholly outside is not drawn.
    bool sees(Vec3 centre, float radius) const;
};

// One mesh renderer ready to draw.
struct DrawItem {
    const GpuMesh* mesh = nullptr;
    Mat4 model;
    float normal[9];
    const Material* material = nullptr;
    Vec3 centre;          // world, of the mesh bounds
    float radius = 0;     // m, world, around centre
    float eyeDepth = 0;   // m along the view
    bool castShadows = true, receiveShadows = true;
    bool transparent = false, decal = false;
    // An odd number of negative scale axes (a mirrored copy) turns every
    // triangle's winding around on screen: its front faces wind the other way.
    bool mirrored = false;
    int layer = 0;        // of the object, 0..31, against the camera's culling mask
};

struct SceneStats {
    int drawCalls = 0;
    int shadowCasters = 0;
    int particles = 0;
};

class GlScene {
public:
    GlScene() = default;
    ~GlScene();
    GlScene(const GlScene&) = delete;
    GlScene& operator=(const GlScene&) = delete;

    // `shadowMapSize`: texels along each side of the sun's shadow map.
    bool init(std::string& error, int shadowMapSize = 2048);
    // Quality level as Quality::level() numbers it: 0 High, 1 Medium, 2 Low.
    void setQuality(int level);
    // Uploads what changed and sorts the frame's meshes; once per frame.
    void prepare(const RenderFrame& frame, long frameIndex);
    // The sun's shadow map around where `eye` looks.
    void renderShadows(const EyeView& eye, const SkyParams& sky);
    // Everything `eye` sees, into the bound framebuffer.
    void renderWorld(const RenderFrame& frame, const EyeView& eye, const SkyParams& sky, SceneStats& stats);
    void endFrame(long frameIndex) { meshes_.sweep(frameIndex); }

    const GlMeshCache& meshes() const { return meshes_; }

private:
    // One program of the lit-mesh shader (a finish and a shadow filter) and
    // where its uniforms are.
    struct ScenePass {
        GLuint program = 0;
        GLint model = -1, normalMatrix = -1, viewProj = -1, shadowMatrix = -1, color = -1, decal = -1, detail = -1,
              receive = -1, camera = -1, shadowTexel = -1, shadowMap = -1, noise = -1;
        SkyUniforms sky;
        long frameSet = -1;  // the eye whose uniforms it holds
        void locate();
    };
    void setFrameUniforms(ScenePass& pass) const;
    void drawItems(const std::vector<const DrawItem*>& items, SceneStats& stats);
    void drawParticles(const RenderFrame& frame, const EyeView& eye, const SkyParams& sky, SceneStats& stats);

    GlMeshCache meshes_;
    std::vector<DrawItem> items_;
    ScenePass scenePrograms_[kFinishCount][kShadowFilterCount];
    GLuint shadowProgram_ = 0, particleProgram_ = 0;
    long frameCounter_ = 0;
    const EyeView* eye_ = nullptr;   // of the eye being drawn
    const SkyParams* skyParams_ = nullptr;
    ShadowFilter shadowFilter_ = ShadowFilter::Soft;   // what the quality level asks for
    ShadowFilter activeFilter_ = ShadowFilter::Soft;   // this eye's: none without a shadow map
    bool grain_ = true;
    GLint shadowModel_ = -1, shadowViewProj_ = -1;
    GLuint shadowFbo_ = 0, shadowDepth_ = 0;
    int shadowSize_ = 2048;
    float shadowHalfExtent_ = 40;  // m: the shadowed square is 80 m across, 4 cm a texel
    Mat4 shadowMatrix_;
    bool shadowReady_ = false;
    GLuint noise_ = 0;
    GlSky sky_;
    // Particles: one camera-facing quad per particle, instanced.
    GLuint particleVao_ = 0, particleVbo_ = 0;
    GLsizeiptr particleCapacity_ = 0;
    GLint pViewProj_ = -1, pRight_ = -1, pUp_ = -1, pCamera_ = -1;
    SkyUniforms pSky_;
    std::vector<float> particleData_;
};

}  // namespace eng::gl
