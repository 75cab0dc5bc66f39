/*
 * Holds the GLSL text of the renderer and turns it into linked GL programs. The shader strings are
 * pieces that do not compile alone: the functions returning a ShaderSource put precision
 * statements, sky functions and feature defines in front of them, and buildProgram adds the
 * version line last, so one source serves both GLSL dialects. The sky, scene and particle shaders
 * share the same sky, fog and tone-curve functions and therefore the same uniforms, which have to
 * be set on each program separately. Assembling text makes no GL call; only buildProgram needs a
 * current context. Failures come back as a program name of 0 and a message.
 */
#include "engine/backends/GlShaders.h"

namespace eng::gl {

namespace {

// --- shared pieces -------------------------------------------------------------------------

const char* const kPrecision = R"(
precision highp float;
precision highp int;
precision highp sampler2D;
precision highp sampler2DShadow;
)";

// The sky is one function of the view direction, so the sky behind the world,
// the mirror of a chrome rim and the fog at the horizon all agree. Colours are
// linear; the sun's colour carries its intensity.
const char* const kSkyFunctions = R"(
uniform vec3 uSunDir;      // unit, from the ground towards the sun
uniform vec3 uSunColor;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uGroundTone;  // what a mirror sees below the horizon
uniform float uFogDensity; // 1/m

// sharpness 1: a mirror sees the sun's disc; 0: a rough surface sees a broad glow.
vec3 skyColor(vec3 d, float sharpness) {
    float up = d.y;
    vec3 sky = mix(uSkyHorizon, uSkyZenith, sqrt(clamp(up, 0.0, 1.0)));
    float s = max(dot(d, uSunDir), 0.0);
    float glowPower = mix(4.0, 8.0, sharpness);
    sky += uSunColor * (0.22 * pow(s, glowPower) + mix(0.25, 0.6, sharpness) * pow(s, mix(24.0, 160.0, sharpness)));
    sky += uSunColor * (14.0 * sharpness) * smoothstep(0.99935, 0.9997, s);
    // Below the horizon a reflection sees the ground: dark, with a light band
    // where it meets the sky, which is what makes chrome read as chrome.
    vec3 ground = mix(uSkyHorizon * 0.85, uGroundTone, smoothstep(0.0, 0.1, -up));
    return mix(ground, sky, smoothstep(-0.02, 0.01, up));
}

// Fog takes the colour of the horizon the eye looks towards, so distant
// ground melts into the sky instead of into a grey wall.
vec3 fogColor(vec3 viewDir) {
    float s = max(dot(viewDir, uSunDir), 0.0);
    return uSkyHorizon + uSunColor * 0.2 * pow(s, 6.0);
}

vec3 applyFog(vec3 c, vec3 eyeToPoint) {
    float dist = length(eyeToPoint);
    float f = 1.0 - exp(-dist * uFogDensity);
    return mix(c, fogColor(eyeToPoint / max(dist, 0.001)), f);
}

// Filmic curve (a fit of the ACES one), then display gamma.
vec3 toDisplay(vec3 c) {
    c = max(c, vec3(0.0));
    c = (c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14);
    return pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2));
}
)";

// --- lit meshes ------------------------------------------------------------------------------

const char* const kSceneVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
// Positions are in world axes with the eye at the origin (see
// GlScene::setFrameUniforms): uModel takes the object there, uViewProj
// views from the origin.
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;   // eye-relative position to shadow-map texture space (0..1)
out vec3 vWorld;              // m from the eye, world axes
out vec3 vNormal;
out vec2 vUv;
out vec3 vObject;
out vec4 vShadow;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv;
    vObject = aPosition;
    vShadow = uShadowMatrix * world;
    gl_Position = uViewProj * world;
}
)";

// FINISH and SHADOWS must be defined ahead of this text. uCameraPos has to be in the same
// eye-relative frame as vWorld, or view direction and fog distance go wrong. gl_FrontFacing
// follows the glFrontFace state, so a mirrored mesh is lit properly only if the winding is set for
// it before the draw. The shadow bias runs from 0.0006 in head-on sun to 0.0031 at grazing light,
// and shadows reach full strength 1/12 of the map's width in from its edge. Gloss raises opacity
// with reflection: alpha 0.3 becomes 0.328 seen head-on (f = 0.04) and 1 edge-on.
const char* const kSceneFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec3 vObject;
in vec4 vShadow;
uniform vec4 uColor;
uniform int uDecal;           // 1: opacity scaled by uv v (skid marks)
uniform float uDetail;        // 0..1 strength of the ground grain
uniform float uReceiveShadows;
uniform vec3 uCameraPos;
uniform float uShadowTexel;   // 1 / shadow-map size
uniform sampler2DShadow uShadowMap;
uniform sampler2D uNoise;
layout(location = 0) out vec4 fragColor;

float sunVisibility(float ndl) {
#if SHADOWS == 0
    return 1.0;
#else
    if (uReceiveShadows < 0.5) return 1.0;
    vec3 p = vShadow.xyz / vShadow.w;
    vec2 edge = min(p.xy, 1.0 - p.xy);
    if (edge.x <= 0.0 || edge.y <= 0.0 || p.z >= 1.0) return 1.0;
    // Slope-scaled bias: grazing sunlight needs more to stay free of acne.
    float bias = 0.0006 + 0.0025 * (1.0 - ndl);
    float z = p.z - bias;
#if SHADOWS == 2
    // Four bilinear compares: a soft 3x3-texel edge for four lookups.
    float t = uShadowTexel;
    float s = texture(uShadowMap, vec3(p.xy + vec2(-0.6, -0.6) * t, z))
            + texture(uShadowMap, vec3(p.xy + vec2(0.6, -0.6) * t, z))
            + texture(uShadowMap, vec3(p.xy + vec2(-0.6, 0.6) * t, z))
            + texture(uShadowMap, vec3(p.xy + vec2(0.6, 0.6) * t, z));
    s *= 0.25;
#else
    float s = texture(uShadowMap, vec3(p.xy, z));  // one bilinear compare
#endif
    // Fade out towards the edge of the shadowed box instead of a hard border.
    float fade = clamp(min(edge.x, edge.y) * 12.0, 0.0, 1.0);
    return mix(1.0, s, fade);
#endif
}

void main() {
    vec3 n = normalize(vNormal);
    vec3 toEye = uCameraPos - vWorld;
    vec3 v = normalize(toEye);
    // See-through surfaces are drawn from both sides (glass seen from the
    // driver's seat): the back of a face is lit and reflects as its front
    // turned round. Otherwise its normal points away from the eye, the
    // Fresnel term reads a grazing view and the glass turns into an opaque
    // mirror of the ground. Opaque back faces are culled and never get here.
    if (!gl_FrontFacing) n = -n;
    if (dot(n, v) < 0.0 && uDecal == 1) n = -n;
    vec3 l = uSunDir;
    vec3 h = normalize(l + v);
    float ndl = max(dot(n, l), 0.0);
    float ndh = max(dot(n, h), 0.0);
    float ndv = clamp(dot(n, v), 0.0, 1.0);
    float sun = sunVisibility(ndl);

    // Grain of large surfaces (asphalt, grass, walls) in the object's own
    // frame, so it never swims: a fine speckle and a slow blotchy variation
    // that gives the eye something to judge speed by.
    vec3 an = abs(n);
    vec2 duv = an.y > 0.7 ? vObject.xz : (an.x > an.z ? vObject.zy : vObject.xy);
    float fine = texture(uNoise, duv * 0.37).r;
    float coarse = texture(uNoise, duv * 0.019).g;
    float grain = mix(1.0, (0.82 + 0.36 * fine) * (0.8 + 0.4 * coarse), uDetail);

    vec3 albedo = uColor.rgb * grain;
    vec3 ambient = mix(uGroundTone * 0.8, uSkyZenith * 0.55 + uSkyHorizon * 0.35, n.y * 0.5 + 0.5);
    vec3 diffuseLight = ambient + uSunColor * ndl * sun;
    vec3 r = reflect(-v, n);
    float fres = pow(1.0 - ndv, 5.0);
    float alpha = uColor.a;
    vec3 c;
#if FINISH == 0
        // Matte: diffuse only, with a faint broad sheen so it is not clay.
        c = albedo * diffuseLight + uSunColor * sun * 0.02 * pow(ndh, 8.0);
#elif FINISH == 1
        // Gloss: paint under a clear coat; a sharp sun highlight and a
        // colourless sky reflection that grows at grazing angles.
        float f = 0.04 + 0.96 * fres;
        c = albedo * diffuseLight * (1.0 - f);
        c += skyColor(r, 0.7) * f * mix(0.5, 1.0, sun);
        c += uSunColor * sun * (7.0 * pow(ndh, 700.0) + 0.12 * pow(ndh, 50.0));
        alpha = mix(alpha, 1.0, f);
#elif FINISH == 2
        // Metallic: the reflection itself is tinted by the paint, blurred by
        // the flakes; a wide coloured highlight and a small white one.
        vec3 f = mix(albedo, vec3(1.0), fres);
        c = albedo * diffuseLight * 0.35;
        c += skyColor(r, 0.0) * f * mix(0.55, 0.85, sun);
        c += uSunColor * sun * (albedo * 1.6 * pow(ndh, 30.0) + vec3(2.5 * pow(ndh, 400.0)));
#else
        // Chrome: a mirror of the sky and the ground, barely tinted.
        vec3 tint = mix(vec3(0.9), albedo, 0.4);
        vec3 f = mix(tint, vec3(1.0), fres);
        c = skyColor(r, 1.0) * f * mix(0.6, 1.0, sun);
#endif
    if (uDecal == 1) alpha *= clamp(vUv.y, 0.0, 1.0);
    c = applyFog(c, -toEye);
    fragColor = vec4(toDisplay(c), alpha);
}
)";

// --- shadows -----------------------------------------------------------------------------------

const char* const kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (uModel * vec4(aPosition, 1.0)); }
)";

// The shadow map needs only depth, which the rasteriser takes from gl_Position; the constant white
// matters only if a colour target is bound. The stage still has to exist because OpenGL ES does
// not link a program without a fragment shader.
const char* const kShadowFragment = R"(
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// --- sky ---------------------------------------------------------------------------------------

// One triangle over the whole screen at the far plane: the depth test lets
// it through only where nothing was drawn.
const char* const kSkyVertex = R"(
uniform mat3 uEyeRotation;   // view axes in world space (columns right, up, forward)
uniform vec2 uTanHalf;       // tan of half the field of view, x and y
out vec3 vDir;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vDir = uEyeRotation * vec3(p * uTanHalf, 1.0);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(
in vec3 vDir;
uniform sampler2D uNoise;
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 d = normalize(vDir);
    vec3 c = skyColor(d, 1.0);
    // Thin fair-weather clouds, thinning to nothing at the horizon haze.
    if (d.y > 0.0) {
        vec2 cuv = d.xz / (d.y + 0.12) * 0.11;
        float cloud = texture(uNoise, cuv).b * 0.7 + texture(uNoise, cuv * 3.1 + vec2(0.3, 0.7)).r * 0.3;
        float cover = smoothstep(0.52, 0.78, cloud) * smoothstep(0.02, 0.25, d.y);
        c = mix(c, uSkyHorizon * 1.25 + uSunColor * 0.15, cover * 0.75);
    }
    fragColor = vec4(toDisplay(c), 1.0);
}
)";

// --- particles ---------------------------------------------------------------------------------

const char* const kParticleVertex = R"(
layout(location = 0) in vec4 aCenterSize;   // centre from the eye (m, world axes), size (m)
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uEyeRight;
uniform vec3 uEyeUp;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec2 corner = vec2((gl_VertexID == 1 || gl_VertexID == 3) ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
    vec3 world = aCenterSize.xyz + (uEyeRight * corner.x + uEyeUp * corner.y) * (aCenterSize.w * 0.5);
    vCorner = corner;
    vColor = aColor;
    vWorld = world;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// vCorner runs from -1 to 1 over the quad, so r is 1 at the middle of an edge and 1.41 in a
// corner. Opacity is full up to r = 0.35 and gone at 1: a particle of alpha 0.8 has 0.4 left at r
// = 0.675. The discard saves blending the empty corners. There is no normal and no shadow lookup,
// so the whole puff takes one light colour and stays as bright in shade as in the sun.
const char* const kParticleFragment = R"(
in vec2 vCorner;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uCameraPos;
layout(location = 0) out vec4 fragColor;
void main() {
    float r = length(vCorner);
    float a = vColor.a * (1.0 - smoothstep(0.35, 1.0, r));
    if (a <= 0.003) discard;
    // Lit like a puff of smoke: shade from the sky, light from the sun.
    vec3 light = uSkyZenith * 0.5 + uSkyHorizon * 0.4 + uSunColor * 0.6;
    vec3 c = vColor.rgb * light;
    c = applyFog(c, vWorld - uCameraPos);
    fragColor = vec4(toDisplay(c), a);
}
)";

// --- UI ----------------------------------------------------------------------------------------

// aLocal is the fragment's place in the shape's own unrotated frame, px from
// its centre (glyphs: atlas coordinates); aShape is (kind, half width, half
// height, parameter), so edges are anti-aliased by one pixel at any rotation.
const char* const kUiVertex = R"(
layout(location = 0) in vec2 aPosition;   // px, origin bottom-left
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aShape;
uniform vec2 uScreen;                      // px
out vec2 vLocal;
out vec4 vColor;
out vec4 vShape;
void main() {
    vLocal = aLocal;
    vColor = aColor;
    vShape = aShape;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Kinds are compared at half steps because they arrive as interpolated floats: 0 glyph, 1 rounded
// box (parameter: corner radius), 2 ring (parameter: inner radius), 3 triangle. Shapes yield a
// signed distance in px, negative inside, and 0.5 - d makes it coverage: 1 from half a pixel
// inside, 0.5 on the edge, 0 from half a pixel outside. The triangle mirrors x and takes the
// larger of its slanted-side and base distances; for half size (3, 2) the centre gives max(-1.2,
// -2) = -1.2, well inside. Colours skip toDisplay, so they are display values already, and alpha
// is not premultiplied, which the blend function must match.
const char* const kUiFragment = R"(
in vec2 vLocal;
in vec4 vColor;
in vec4 vShape;
uniform sampler2D uAtlas;
layout(location = 0) out vec4 fragColor;

float roundedBox(vec2 p, vec2 halfSize, float radius) {
    vec2 q = abs(p) - halfSize + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

// Isosceles triangle pointing up (+y), filling the box.
float triangleUp(vec2 p, vec2 halfSize) {
    vec2 a = vec2(0.0, halfSize.y);
    vec2 b = vec2(halfSize.x, -halfSize.y);
    vec2 e = normalize(vec2(b.y - a.y, a.x - b.x));
    float side = dot(vec2(abs(p.x), p.y) - a, -e);
    return max(side, -halfSize.y - p.y);
}

void main() {
    float kind = vShape.x;
    vec2 halfSize = vShape.yz;
    float a;
    if (kind < 0.5) {
        a = texture(uAtlas, vLocal).r;
    } else if (kind < 1.5) {
        a = clamp(0.5 - roundedBox(vLocal, halfSize, vShape.w), 0.0, 1.0);
    } else if (kind < 2.5) {
        float r = length(vLocal);
        float d = max(r - halfSize.x, vShape.w - r);
        a = clamp(0.5 - d, 0.0, 1.0);
    } else {
        a = clamp(0.5 - triangleUp(vLocal, halfSize), 0.0, 1.0);
    }
    fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";

// The order matters: GLSL needs a declaration before its use, and ES gives fragment floats and
// shadow samplers no default precision. Using the same prefix in both stages also keeps the shared
// uniforms identical in type and precision, which linking requires.
std::string withSky(const char* body) { return std::string(kPrecision) + kSkyFunctions + body; }

// Compiles one stage into a shader object that stays the caller's to delete, whether or not this
// succeeds. `error` is written only on failure, so it says nothing after a return of true.
bool compileStage(GLuint shader, const std::string& text, const char* stage, const char* program,
                  std::string& error) {
    // The null length array below makes GL read up to the terminating zero. GL copies the text
    // during glShaderSource, so `text` need not outlive this call.
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return true;
    // GL cuts a longer log to fit and terminates it, and the zero fill leaves an empty string if
    // the driver writes nothing.
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("the ") + program + " " + stage +
            " shader does not compile on this OpenGL driver (needs OpenGL 3.3 core; update Mesa or the GPU driver): " +
            log;
    return false;
}

}  // namespace

// GLSL accepts #version only ahead of all other code, so it is kept out of the ShaderSource texts
// and put in front by buildProgram.
const char* versionLine(GlslDialect dialect) {
    return dialect == GlslDialect::Es300 ? "#version 300 es\n" : "#version 330 core\n";
}

// The enum values themselves go into the text, for example "#define FINISH 2" and "#define SHADOWS
// 1", and the #if lines in kSceneFragment test those numbers. Renumbering either enum means
// changing the shader too: a finish other than 0, 1 or 2 falls through to chrome, and a filter
// other than 0 or 2 gets the single compare.
ShaderSource sceneShader(Finish finish, ShadowFilter shadows) {
    // Variants instead of branches: a software rasteriser runs both sides of
    // a branch under a mask, so one uber-shader would pay for every finish.
    const std::string defines = "#define FINISH " + std::to_string(static_cast<int>(finish)) + "\n#define SHADOWS " +
                                std::to_string(static_cast<int>(shadows)) + "\n";
    // The defines must precede the text that tests them. The vertex stage gets them as well,
    // though it has no variants, so its text after the defines is the same for each combination.
    return {"scene", defines + withSky(kSceneVertex), defines + withSky(kSceneFragment)};
}
// Leaves out the sky functions since neither stage uses a colour or fog. uLightViewProj has to
// start from the same space that uModel leads to.
ShaderSource shadowShader() {
    return {"shadow", std::string(kPrecision) + kShadowVertex, std::string(kPrecision) + kShadowFragment};
}
// The triangle sits at depth exactly 1.0, the usual clear value, so the depth function has to
// accept equal depths for the sky to appear. It has no vertex attributes: the corners come from
// gl_VertexID 0 to 2 and reach out to 3, which covers the -1..1 screen with one triangle.
ShaderSource skyShader() { return {"sky", withSky(kSkyVertex), withSky(kSkyFragment)}; }
// Corners come from gl_VertexID in triangle-strip order: (-1,-1), (1,-1), (-1,1), (1,1). Both
// attributes describe a whole particle and must therefore advance once per instance. Size is the
// full width, so a 2 m particle reaches 1 m to each side of its centre.
ShaderSource particleShader() { return {"particle", withSky(kParticleVertex), withSky(kParticleFragment)}; }
// Positions are scaled by uScreen from px to clip space: x = 960 on a 1920 px wide screen gives
// 960 / 1920 * 2 - 1 = 0, the middle.
ShaderSource uiShader() {
    return {"ui", std::string(kPrecision) + kUiVertex, std::string(kPrecision) + kUiFragment};
}

// Lists the four single shaders plus each finish with each shadow filter, 4 + kFinishCount *
// kShadowFilterCount in all. A new shader function has to be added to the list by hand.
std::vector<ShaderSource> allShaders() {
    std::vector<ShaderSource> all = {shadowShader(), skyShader(), particleShader(), uiShader()};
    // The casts rely on both enums counting up from 0 without gaps to their counts.
    for (int f = 0; f < kFinishCount; ++f)
        for (int s = 0; s < kShadowFilterCount; ++s)
            all.push_back(sceneShader(static_cast<Finish>(f), static_cast<ShadowFilter>(s)));
    return all;
}

// Returns a linked program that the caller owns and must delete, or 0 with `error` naming the
// shader and giving the driver's log. Both shader objects are released on each path.
GLuint buildProgram(const ShaderSource& source, GlslDialect dialect, std::string& error) {
    const std::string version = versionLine(dialect);
    GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    GLuint program = 0;
    // The && stops at the first failing stage, so `error` holds that stage's message and is not
    // overwritten by the next one.
    if (compileStage(vs, version + source.vertex, "vertex", source.name, error) &&
        compileStage(fs, version + source.fragment, "fragment", source.name, error)) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        // Stages that compile alone can still fail here, for example when an `in` of the fragment
        // stage does not match the type of the vertex stage's `out`. The log must be read before
        // the program is deleted.
        if (!ok) {
            char log[4096] = {};
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
            error = std::string("the ") + source.name + " shaders do not link on this OpenGL driver: " + log;
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Shaders attached to a linked program are only marked here and go when that program is
    // deleted; after a failure nothing holds them and they are freed at once.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

}  // namespace eng::gl
