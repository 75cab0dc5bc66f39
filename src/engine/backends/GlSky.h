#pragma once
// The sky behind the world and the light it gives: one set of values (sun
// direction and colour, zenith, horizon, ground tone, fog) that the sky, the
// lit meshes, reflections and particles all read, so they agree.
#include <string>

#include "engine/backends/GlCommon.h"
#include "engine/math/Color.h"

namespace eng::gl {

struct SkyParams {
    Vec3 sunDirection{0.35f, 0.75f, -0.55f};  // unit, from the ground towards the sun
    Vec3 sunColor{2.3f, 2.2f, 2.0f};          // linear, intensity included
    Vec3 zenith{0.04f, 0.13f, 0.42f};
    Vec3 horizon{0.42f, 0.55f, 0.76f};
    Vec3 groundTone{0.035f, 0.033f, 0.03f};
    float fogDensity = 0.0016f;               // 1/m: half the light is gone by ~430 m
};

// Colours are picked by eye, as they look on screen; lighting adds up light
// in linear terms, so paint and particle colours are converted first.
inline Vec3 linearFromDisplay(Color c) {
    auto lin = [](float v) { return v <= 0 ? 0.0f : std::pow(v, 2.2f); };
    return {lin(c.r), lin(c.g), lin(c.b)};
}

// Builds the sky from the scene's sun: its direction, and its colour times
// intensity (sunlight on the test pad is 1.1).
SkyParams skyFor(Vec3 towardsSun, Color color, float intensity);

// Where each program keeps the sky's uniforms.
struct SkyUniforms {
    GLint sunDir = -1, sunColor = -1, zenith = -1, horizon = -1, ground = -1, fog = -1;
    void locate(GLuint program);
    void set(const SkyParams& sky) const;
};

// A tiling 256 x 256 noise texture with mipmaps: red a fine speckle, green
// a smooth blotchy pattern; both average 0.5.
GLuint makeNoiseTexture();

class GlSky {
public:
    GlSky() = default;
    ~GlSky();
    GlSky(const GlSky&) = delete;
    GlSky& operator=(const GlSky&) = delete;

    bool init(std::string& error);
    // Fills every pixel still at the far plane. `eyeAxes` are the eye's right,
    // up and forward in world space; `tanHalf` the tangents of the half field
    // of view across and up.
    void draw(const SkyParams& sky, const Vec3 eyeAxes[3], Vec2 tanHalf, GLuint noise);

private:
    GLuint program_ = 0, vao_ = 0;
    SkyUniforms sky_;
    GLint eyeRotation_ = -1, tanHalf_ = -1, noise_ = -1;
};

}  // namespace eng::gl
