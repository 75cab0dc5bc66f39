/*
 * Turns a sun direction, colour and intensity into the values that light the world, hands them to
 * shader programs and paints the sky from them. skyFor yields a SkyParams; a SkyUniforms looks up
 * its locations once for a linked program and then sends those values while that program is in
 * use. The noise texture is computed on the CPU from a hash, so its texels come out the same on
 * each run. GlSky::init has to succeed before draw, and the GL calls need a current context.
 */
#include "engine/backends/GlSky.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/backends/GlShaders.h"

namespace eng::gl {

// Fills in the sun alone; zenith, horizon, ground tone and fog keep the defaults of SkyParams.
SkyParams skyFor(Vec3 towardsSun, Color color, float intensity) {
    SkyParams s;
    Vec3 d = normalized(towardsSun);
    // A sun below the horizon would light the world from underneath; keep it
    // just above, which also keeps shadows from stretching to infinity.
    if (d.y < 0.08f) d = normalized(Vec3{d.x, 0.08f, d.z});
    s.sunDirection = d;
    // Warm, a little more so when low; 2.1 puts sunlit paint of albedo 0.75
    // near the top of the filmic curve without clipping it.
    const float warm = 1.0f - std::clamp(d.y, 0.0f, 1.0f);
    const float k = 2.1f * std::max(0.0f, intensity);
    // Green and blue fall as the sun sinks, red does not. White at intensity 1.1 gives k = 2.31:
    // overhead that is (2.31, 2.22, 2.08), at d.y = 0.08 about (2.31, 2.05, 1.65).
    s.sunColor = {color.r * k, color.g * k * (0.96f - 0.08f * warm), color.b * k * (0.9f - 0.2f * warm)};
    return s;
}

// A name the program does not use gives -1, which glUniform ignores, so a program that needs part
// of the set can use this struct too.
void SkyUniforms::locate(GLuint program) {
    sunDir = glGetUniformLocation(program, "uSunDir");
    sunColor = glGetUniformLocation(program, "uSunColor");
    zenith = glGetUniformLocation(program, "uSkyZenith");
    horizon = glGetUniformLocation(program, "uSkyHorizon");
    ground = glGetUniformLocation(program, "uGroundTone");
    fog = glGetUniformLocation(program, "uFogDensity");
}

// glUniform writes to the program in use, so glUseProgram must come first, with the same program
// that locate was given.
void SkyUniforms::set(const SkyParams& s) const {
    glUniform3f(sunDir, s.sunDirection.x, s.sunDirection.y, s.sunDirection.z);
    glUniform3f(sunColor, s.sunColor.x, s.sunColor.y, s.sunColor.z);
    glUniform3f(zenith, s.zenith.x, s.zenith.y, s.zenith.z);
    glUniform3f(horizon, s.horizon.x, s.horizon.y, s.horizon.z);
    glUniform3f(ground, s.groundTone.x, s.groundTone.y, s.groundTone.z);
    glUniform1f(fog, s.fogDensity);
}

namespace {

constexpr int kNoiseSize = 256;

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// The double modulo brings negative coordinates into range as well: with period 4, x = -1 becomes
// 3 and x = 4 becomes 0. The second case is what joins the right edge to the left. The result runs
// from 0 to 1 inclusive.
float lattice(int x, int y, int period, std::uint32_t seed) {
    const auto px = static_cast<std::uint32_t>(((x % period) + period) % period);
    const auto py = static_cast<std::uint32_t>(((y % period) + period) % period);
    return static_cast<float>(hash(px, py, seed) & 0xFFFF) / 65535.0f;
}

// Smooth value noise on a lattice of `period` cells across the texture, so
// it wraps at the edges.
float valueNoise(float u, float v, int period, std::uint32_t seed) {
    const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // Smoothstep is flat at 0 and 1, so neighbouring cells meet without a crease along the lattice
    // lines.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
    const float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

}  // namespace

GLuint makeNoiseTexture() {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kNoiseSize * kNoiseSize * 4));
    for (int y = 0; y < kNoiseSize; ++y)
        for (int x = 0; x < kNoiseSize; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / kNoiseSize, v = (static_cast<float>(y) + 0.5f) / kNoiseSize;
            // The weights of each blend add up to 1, which keeps it within 0 to 1; a seed per
            // layer keeps the layers from sharing one pattern.
            const float fine = 0.6f * valueNoise(u, v, 128, 1) + 0.4f * valueNoise(u, v, 64, 2);
            float coarse = 0.5f * valueNoise(u, v, 4, 3) + 0.3f * valueNoise(u, v, 8, 4) + 0.2f * valueNoise(u, v, 16, 5);
            // Blending layers pulls values towards the middle, so contrast is widened about 0.5:
            // 0.7 becomes 0.82, and whatever passes 0 or 1 is cut off.
            coarse = std::clamp((coarse - 0.5f) * 1.6f + 0.5f, 0.0f, 1.0f);
            const float cloud = 0.55f * valueNoise(u, v, 6, 6) + 0.3f * valueNoise(u, v, 12, 7) + 0.15f * valueNoise(u, v, 24, 8);
            const std::size_t i = static_cast<std::size_t>((y * kNoiseSize + x) * 4);
            texels[i + 0] = static_cast<std::uint8_t>(std::clamp(fine, 0.0f, 1.0f) * 255.0f);
            texels[i + 1] = static_cast<std::uint8_t>(coarse * 255.0f);
            texels[i + 2] = static_cast<std::uint8_t>(std::clamp(cloud, 0.0f, 1.0f) * 255.0f);
            texels[i + 3] = 255;
        }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kNoiseSize, kNoiseSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The texture stays bound to the active unit, and deleting it is up to the caller.
    return tex;
}

GlSky::~GlSky() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool GlSky::init(std::string& error) {
    program_ = buildProgram(skyShader(), GlslDialect::Desktop330, error);
    if (!program_) return false;
    sky_.locate(program_);
    eyeRotation_ = glGetUniformLocation(program_, "uEyeRotation");
    tanHalf_ = glGetUniformLocation(program_, "uTanHalf");
    noise_ = glGetUniformLocation(program_, "uNoise");
    glGenVertexArrays(1, &vao_);  // the core profile draws nothing without one bound
    return true;
}

void GlSky::draw(const SkyParams& sky, const Vec3 eyeAxes[3], Vec2 tanHalf, GLuint noise) {
    glUseProgram(program_);
    sky_.set(sky);
    // One axis per column, the order GL reads without a transpose, so the matrix times (x, y, z)
    // is x right + y up + z forward in world space.
    const float m[9] = {eyeAxes[0].x, eyeAxes[0].y, eyeAxes[0].z, eyeAxes[1].x, eyeAxes[1].y,
                        eyeAxes[1].z, eyeAxes[2].x, eyeAxes[2].y, eyeAxes[2].z};
    glUniformMatrix3fv(eyeRotation_, 1, GL_FALSE, m);
    glUniform2f(tanHalf_, tanHalf.x, tanHalf.y);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, noise);
    glUniform1i(noise_, 1);
    // Depth clears to 1.0 by default, and a sky at exactly that depth would fail GL_LESS. The
    // depth test itself has to be on already, or the sky would cover the world.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // glClear obeys the depth mask too, so leaving it off would keep the next depth clear from
    // working. Blending and culling stay off.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

}  // namespace eng::gl
