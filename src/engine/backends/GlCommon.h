#pragma once
// Private to the OpenGL backend: the GL headers and the little matrix maths
// the renderer needs. Matrices are column-major, as GL reads them.
//
// The world is left-handed (x right, y up, z forward) and so is GL's
// normalised device space (x right, y up, z into the screen), so the view and
// projection matrices below carry no mirror: a triangle clockwise seen from
// its front stays clockwise on screen, and the renderer culls with
// glFrontFace(GL_CW).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "engine/math/Quat.h"
#include "engine/math/Vec.h"

namespace eng::gl {

// Mesa's CPU rasterisers (Xvfb, machines without a GPU driver), by the name
// the current context reports. They skip anti-aliasing and use a smaller
// shadow map: there every sample and texel costs CPU time of the frame.
inline bool softwareRasteriser() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "swrast"));
}

// Binds `vbo` as the array buffer and fills it with `bytes` of `data`, for
// geometry rebuilt every frame (particles, UI quads). The buffer grows to at
// least twice its size when it is too small and never shrinks, so a steady
// frame only copies into storage the driver already has.
inline void uploadStreamBuffer(GLuint vbo, GLsizeiptr& capacity, const void* data, GLsizeiptr bytes) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (bytes > capacity) {
        capacity = bytes > capacity * 2 ? bytes : capacity * 2;
        glBufferData(GL_ARRAY_BUFFER, capacity, nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
}

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
};

inline Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

inline Vec3 transformPoint(const Mat4& a, Vec3 p) {
    return {a.at(0, 0) * p.x + a.at(0, 1) * p.y + a.at(0, 2) * p.z + a.at(0, 3),
            a.at(1, 0) * p.x + a.at(1, 1) * p.y + a.at(1, 2) * p.z + a.at(1, 3),
            a.at(2, 0) * p.x + a.at(2, 1) * p.y + a.at(2, 2) * p.z + a.at(2, 3)};
}

// Clip-space w of a point (the view depth for a perspective matrix).
inline float clipW(const Mat4& a, Vec3 p) {
    return a.at(3, 0) * p.x + a.at(3, 1) * p.y + a.at(3, 2) * p.z + a.at(3, 3);
}

// Object to world: scale, then rotate, then translate (the Transform's order).
inline Mat4 trs(Vec3 position, Quat rotation, Vec3 scale) {
    const Vec3 axes[3] = {rotation * Vec3::right() * scale.x, rotation * Vec3::up() * scale.y,
                          rotation * Vec3::forward() * scale.z};
    Mat4 r;
    for (int c = 0; c < 3; ++c) {
        r.at(0, c) = axes[c].x;
        r.at(1, c) = axes[c].y;
        r.at(2, c) = axes[c].z;
    }
    r.at(0, 3) = position.x;
    r.at(1, 3) = position.y;
    r.at(2, 3) = position.z;
    return r;
}

// World to the frame of an eye at `position` turned by `rotation`.
inline Mat4 viewOf(Vec3 position, Quat rotation) {
    const Vec3 axes[3] = {rotation * Vec3::right(), rotation * Vec3::up(), rotation * Vec3::forward()};
    Mat4 r;
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) = axes[row].x;
        r.at(row, 1) = axes[row].y;
        r.at(row, 2) = axes[row].z;
        r.at(row, 3) = -dot(axes[row], position);
    }
    return r;
}

// View space (z forward) to clip space: depth -1 at `nearM`, +1 at `farM`.
inline Mat4 perspective(float fovYDegrees, float aspect, float nearM, float farM) {
    const float f = 1.0f / std::tan(fovYDegrees * 0.5f * 3.14159265f / 180.0f);
    Mat4 r;
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    r.at(2, 2) = (farM + nearM) / (farM - nearM);
    r.at(2, 3) = -2.0f * farM * nearM / (farM - nearM);
    r.at(3, 2) = 1;
    r.at(3, 3) = 0;
    return r;
}

// A box of view space onto the clip cube, no perspective.
inline Mat4 orthographic(float left, float right, float bottom, float top, float nearM, float farM) {
    Mat4 r;
    r.at(0, 0) = 2 / (right - left);
    r.at(1, 1) = 2 / (top - bottom);
    r.at(2, 2) = 2 / (farM - nearM);
    r.at(0, 3) = -(right + left) / (right - left);
    r.at(1, 3) = -(top + bottom) / (top - bottom);
    r.at(2, 3) = -(farM + nearM) / (farM - nearM);
    return r;
}

// The normal matrix of trs(): rotation with the inverse scale, as 3x3, up
// to a positive factor (the shader normalises). Taken as the scale's
// cofactors, (sy sz, sx sz, sx sy) with the sign of sx sy sz, which is the
// inverse times |sx sy sz| and stays defined where an axis is scaled to 0:
// a box flattened to a sheet keeps its top lit as the sheet's face instead
// of a zero normal (NaN, a black face in the picture). Divided by its
// largest part so tiny scales do not underflow. The sign test is the one
// the scene culls mirrored meshes by (DrawItem::mirrored); they must agree,
// or a sheet flattened from a mirrored box shows the face it keeps lit
// from below.
inline void normalMatrix(Quat rotation, Vec3 scale, float out[9]) {
    const float sign = scale.x * scale.y * scale.z < 0 ? -1.0f : 1.0f;
    Vec3 k{scale.y * scale.z * sign, scale.x * scale.z * sign, scale.x * scale.y * sign};
    const float largest = std::fmax(std::fabs(k.x), std::fmax(std::fabs(k.y), std::fabs(k.z)));
    if (largest > 0) k = k * (1.0f / largest);
    const Vec3 axes[3] = {rotation * Vec3::right() * k.x, rotation * Vec3::up() * k.y, rotation * Vec3::forward() * k.z};
    for (int c = 0; c < 3; ++c) {
        out[c * 3 + 0] = axes[c].x;
        out[c * 3 + 1] = axes[c].y;
        out[c * 3 + 2] = axes[c].z;
    }
}

}  // namespace eng::gl
