#pragma once
// 2D and 3D vectors in 32-bit float.
//
// World axes: x right, y up, z forward, left-handed. Lengths are in metres
// unless a caller says otherwise. cross() is the plain component formula,
// which in this frame gives cross(right, up) == forward, and the rotation
// code in Quat.h uses the same formula, so "positive angle about an axis" is
// clockwise when looking along that axis everywhere in the engine.
//
// == and != compare with a tolerance: two vectors are equal when they are
// less than 1e-5 apart. Values that went through arithmetic (a position
// after moveTowards, a direction after a rotation) then compare equal when a
// player could not tell them apart. Compare components for exact equality.
#include <cmath>
#include <limits>

#include "engine/math/Mathf.h"

namespace eng {

// Squared distance below which two vectors count as equal (1e-5 apart).
constexpr float kVecEqualSqr = 1e-10f;
// Lengths below this normalize to the zero vector instead of blowing up.
constexpr float kVecNormalizeMin = 1e-5f;

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x, float y) : x(x), y(y) {}

    static constexpr Vec2 zero() { return {0, 0}; }
    static constexpr Vec2 one() { return {1, 1}; }
    static constexpr Vec2 up() { return {0, 1}; }
    static constexpr Vec2 down() { return {0, -1}; }
    static constexpr Vec2 right() { return {1, 0}; }
    static constexpr Vec2 left() { return {-1, 0}; }

    // 0 is x, 1 is y; any other index reads y.
    constexpr float& operator[](int i) { return i == 0 ? x : y; }
    constexpr float operator[](int i) const { return i == 0 ? x : y; }

    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr Vec2& operator/=(float s) { x /= s; y /= s; return *this; }

    float magnitude() const { return std::sqrt(x * x + y * y); }
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    Vec2 normalized() const;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 left() { return {-1, 0, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 back() { return {0, 0, -1}; }

    // 0 is x, 1 is y, 2 is z; any other index reads z.
    constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }

    constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    Vec3 normalized() const;
};

// ---- Vec2 -------------------------------------------------------------------

constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr float lengthSquared(Vec2 a) { return dot(a, a); }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }
constexpr bool operator==(Vec2 a, Vec2 b) { return lengthSquared(a - b) < kVecEqualSqr; }
constexpr bool operator!=(Vec2 a, Vec2 b) { return !(a == b); }
inline float distance(Vec2 a, Vec2 b) { return length(a - b); }
inline Vec2 normalized(Vec2 a) {
    const float len = length(a);
    return len > kVecNormalizeMin ? a / len : Vec2{};
}
inline Vec2 Vec2::normalized() const { return eng::normalized(*this); }
constexpr Vec2 scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
constexpr Vec2 lerpUnclamped(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
inline Vec2 lerp(Vec2 a, Vec2 b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
inline Vec2 moveTowards(Vec2 cur, Vec2 target, float maxDelta) {
    const Vec2 d = target - cur;
    const float sq = lengthSquared(d);
    if (sq == 0.0f || (maxDelta >= 0.0f && sq <= maxDelta * maxDelta)) return target;
    return cur + d / std::sqrt(sq) * maxDelta;
}
inline Vec2 clampLength(Vec2 v, float maxLength) {
    const float sq = lengthSquared(v);
    if (sq <= maxLength * maxLength) return v;
    return v / std::sqrt(sq) * maxLength;
}
// Unsigned angle in degrees, 0..180; 0 when either vector is zero.
inline float angleBetween(Vec2 a, Vec2 b) {
    const float c = a.x * b.y - a.y * b.x;
    return std::atan2(std::fabs(c), dot(a, b)) * kRad2Deg;
}

// ---- Vec3 -------------------------------------------------------------------

constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr float lengthSquared(Vec3 a) { return dot(a, a); }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
constexpr bool operator==(Vec3 a, Vec3 b) { return lengthSquared(a - b) < kVecEqualSqr; }
constexpr bool operator!=(Vec3 a, Vec3 b) { return !(a == b); }
inline float distance(Vec3 a, Vec3 b) { return length(a - b); }

// Very short vectors (below kVecNormalizeMin) have no trustworthy direction
// and normalize to zero, as does the zero vector.
inline Vec3 normalized(Vec3 a) {
    const float len = length(a);
    return len > kVecNormalizeMin ? a / len : Vec3{};
}
inline Vec3 Vec3::normalized() const { return eng::normalized(*this); }

constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Vec3 componentMin(Vec3 a, Vec3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vec3 componentMax(Vec3 a, Vec3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
constexpr Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return lerpUnclamped(a, b, clamp01(t)); }

// Component of v along onNormal (any length); zero for a zero normal.
inline Vec3 project(Vec3 v, Vec3 onNormal) {
    const float sq = lengthSquared(onNormal);
    if (sq < std::numeric_limits<float>::min()) return {};
    return onNormal * (dot(v, onNormal) / sq);
}
inline Vec3 projectOnPlane(Vec3 v, Vec3 planeNormal) { return v - project(v, planeNormal); }

// Mirror of a direction off a plane with unit normal n.
constexpr Vec3 reflect(Vec3 dir, Vec3 n) { return dir - n * (2.0f * dot(dir, n)); }

// Unsigned angle in degrees, 0..180; 0 when either vector is zero. atan2 of
// |a x b| and a.b keeps small angles accurate where acos of a cosine near 1
// would lose them to float rounding.
inline float angleBetween(Vec3 a, Vec3 b) {
    return std::atan2(length(cross(a, b)), dot(a, b)) * kRad2Deg;
}

// Angle from `from` to `to` in degrees, -180..180, positive when the turn is
// a positive rotation about axis (clockwise looking along axis):
// signedAngle(forward, right, up) == +90.
inline float signedAngle(Vec3 from, Vec3 to, Vec3 axis) {
    const Vec3 c = cross(from, to);
    const float unsignedDeg = std::atan2(length(c), dot(from, to)) * kRad2Deg;
    return dot(axis, c) < 0.0f ? -unsignedDeg : unsignedDeg;
}

// Steps at most maxDelta (metres) along the straight line; returns target
// itself once within reach, so == against target is then exact.
inline Vec3 moveTowards(Vec3 cur, Vec3 target, float maxDelta) {
    const Vec3 d = target - cur;
    const float sq = lengthSquared(d);
    if (sq == 0.0f || (maxDelta >= 0.0f && sq <= maxDelta * maxDelta)) return target;
    return cur + d / std::sqrt(sq) * maxDelta;
}

inline Vec3 clampLength(Vec3 v, float maxLength) {
    const float sq = lengthSquared(v);
    if (sq <= maxLength * maxLength) return v;
    return v / std::sqrt(sq) * maxLength;
}

// The scalar smoothDamp on all three axes at once (see Mathf.h); the
// overshoot test is done along the line to the target so the vector version
// also stops on the target instead of orbiting it.
inline Vec3 smoothDamp(Vec3 cur, Vec3 target, Vec3& vel, float smoothTime, float dt,
                       float maxSpeed = std::numeric_limits<float>::infinity()) {
    smoothTime = std::fmax(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const Vec3 originalTarget = target;
    const Vec3 change = clampLength(cur - target, maxSpeed * smoothTime);
    target = cur - change;
    const Vec3 temp = (vel + omega * change) * dt;
    vel = (vel - omega * temp) * decay;
    Vec3 out = target + (change + temp) * decay;
    if (dot(originalTarget - cur, out - originalTarget) > 0.0f) {
        out = originalTarget;
        vel = {};
    }
    return out;
}

}  // namespace eng
