#pragma once
// Shader sources of the OpenGL backend and the program builder.
//
// Every source is written in the subset GLSL 3.30 core and GLSL ES 3.00
// share, so the Android build compiles the very same text with only the
// version line changed: explicit attribute and output locations, texture(),
// precision statements (accepted and ignored by desktop GLSL), no
// derivatives, no geometry stages, no integer vertex attributes.
#include <string>
#include <vector>

#include "engine/backends/GlCommon.h"
#include "engine/render/Material.h"

namespace eng::gl {

enum class GlslDialect { Desktop330, Es300 };

// The line that starts every source for `dialect`.
const char* versionLine(GlslDialect dialect);

struct ShaderSource {
    const char* name;      // for error messages
    std::string vertex;    // without the version line
    std::string fragment;
};

// The renderer's programs, by role.
// How the lit meshes look up the sun's shadow map.
enum class ShadowFilter { None = 0, Hard = 1, Soft = 2 };
constexpr int kShadowFilterCount = 3;
constexpr int kFinishCount = 4;
// Lit meshes of one finish (also skid-mark decals, matte): sun, sky, shadows, fog.
ShaderSource sceneShader(Finish finish, ShadowFilter shadows);
ShaderSource shadowShader();     // depth only, from the sun
ShaderSource skyShader();        // full-screen sky behind everything
ShaderSource particleShader();   // camera-facing soft billboards
ShaderSource uiShader();         // screen-space shapes and glyphs
std::vector<ShaderSource> allShaders();

// Compiles and links; 0 with `error` naming the program and the driver's log.
GLuint buildProgram(const ShaderSource& source, GlslDialect dialect, std::string& error);

}  // namespace eng::gl
