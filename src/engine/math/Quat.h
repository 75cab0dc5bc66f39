#pragma once
// Rotations as unit quaternions (x, y, z, w), 32-bit float.
//
// Handedness: x right, y up, z forward, left-handed. A positive angle about
// an axis turns clockwise when looking along the axis, the same rule for all
// three axes:
//   angleAxis(90, up)      * forward == right   (yaw right)
//   angleAxis(90, right)   * up      == forward (pitch nose down)
//   angleAxis(90, forward) * right   == up      (roll)
// This is the ordinary quaternion algebra with no sign flips; the frame's
// handedness only decides what "clockwise" looks like on screen.
//
// Euler angles (x, y, z) in degrees apply z first, then x, then y (roll,
// pitch, yaw): fromEuler(x, y, z) == angleAxis(y, up) * angleAxis(x, right)
// * angleAxis(z, forward). Reading them back gives each in [0, 360).
#include <cmath>
#include <limits>

#include "engine/math/Mathf.h"
#include "engine/math/Vec.h"

namespace eng {

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quat() = default;
    constexpr Quat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    static constexpr Quat identity() { return {}; }

    // Rotation of `degrees` about axis (any length; a zero axis gives identity).
    static Quat angleAxis(float degrees, Vec3 axis);
    static Quat fromEuler(float xDeg, float yDeg, float zDeg);
    static Quat fromEuler(Vec3 degrees) { return fromEuler(degrees.x, degrees.y, degrees.z); }
    // fromEuler from the sines and cosines of the half angles (radians,
    // angle x kDeg2Rad x 0.5, as fromEuler takes them). fromEuler is this
    // with sin/cos in place, so a caller that keeps an unchanged angle's pair
    // gets the same bits without working it out again.
    static constexpr Quat fromEulerHalfSines(float sx, float cx, float sy, float cy, float sz, float cz) {
        return {cy * sx * cz + sy * cx * sz,
                sy * cx * cz - cy * sx * sz,
                cy * cx * sz - sy * sx * cz,
                cy * cx * cz + sy * sx * sz};
    }

    // Degrees, each in [0, 360). Inverse of fromEuler for pitch (x) strictly
    // inside (-90, 90); x comes back in [0, 90] or [270, 360). At pitch +-90
    // (gimbal lock) roll and yaw turn about the same world axis, so all of it
    // is reported as yaw and z reads 0.
    Vec3 toEuler() const;
    // toEuler().y and toEuler().z alone, bit for bit the same (same
    // expressions, same branch), for callers that read one angle: the other
    // two atan2 are not worked out.
    float eulerY() const;
    float eulerZ() const;
    // toEuler().x and toEuler().y together (x, y), bit for bit the same, for
    // callers that put their own roll in place of the one read back.
    Vec2 eulerXY() const;

    // Angle in [0, 360) and unit axis; identity gives 0 about right().
    void toAngleAxis(float& degrees, Vec3& axis) const;

    Vec3 forward() const;
    Vec3 up() const;
    Vec3 right() const;
};

// Hamilton product: the rotation b first, then a.
constexpr Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v by unit q: v + 2w (u x v) + 2 u x (u x v) with u the vector part,
// the expanded form of q v q^-1 without building the conjugate.
constexpr Vec3 operator*(Quat q, Vec3 v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

constexpr float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// q and -q are the same rotation, so equality looks at |dot|. For unit
// quaternions |dot| > 1 - 1e-6 means the rotations differ by less than
// 2 acos(1 - 1e-6), about 0.16 degrees.
constexpr bool operator==(Quat a, Quat b) {
    const float d = dot(a, b);
    return (d < 0.0f ? -d : d) > 1.0f - 1e-6f;
}
constexpr bool operator!=(Quat a, Quat b) { return !(a == b); }

// Inverse of any non-zero quaternion (the conjugate for unit ones); a zero
// quaternion, which is no rotation at all, gives identity.
inline Quat inverse(Quat q) {
    const float n = dot(q, q);
    if (n < std::numeric_limits<float>::min()) return {};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

// Unit length; a (near) zero quaternion gives identity.
inline Quat normalized(Quat q) {
    const float len = std::sqrt(dot(q, q));
    if (len < std::numeric_limits<float>::epsilon()) return {};
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// Smallest rotation angle taking a to b, degrees 0..180. Measured as twice
// the half-angle of a^-1 b via atan2 so a few hundredths of a degree still
// read correctly (acos of a dot near 1 loses them in float).
float angleBetween(Quat a, Quat b);

// Component-wise interpolation, t clamped to 0..1, flipped to the short way
// round, then normalized. Cheaper than slerp; not constant angular speed.
Quat lerpUnclamped(Quat a, Quat b, float t);
inline Quat lerp(Quat a, Quat b, float t) { return lerpUnclamped(a, b, clamp01(t)); }

// Constant angular speed along the short way round; t clamped to 0..1.
Quat slerpUnclamped(Quat a, Quat b, float t);
inline Quat slerp(Quat a, Quat b, float t) { return slerpUnclamped(a, b, clamp01(t)); }

// Rotation whose forward() is `forward` and whose up() lies in the plane of
// forward and `up`, as near `up` as possible. A zero forward gives identity;
// a forward parallel to up gives the shortest turn from world forward.
Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());

// Shortest rotation taking direction from onto direction to (any lengths).
// For opposite directions the half turn is about the axis nearest world up,
// so turning a level car round keeps it level. Zero vectors give identity.
Quat fromToRotation(Vec3 from, Vec3 to);

// Turns from towards to by at most maxDegrees (never past to).
Quat rotateTowards(Quat from, Quat to, float maxDegrees);

// Same bits in every component (see the float sameBits).
inline bool sameBits(Quat a, Quat b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z) && sameBits(a.w, b.w);
}

inline Vec3 Quat::forward() const { return *this * Vec3::forward(); }
inline Vec3 Quat::up() const { return *this * Vec3::up(); }
inline Vec3 Quat::right() const { return *this * Vec3::right(); }

}  // namespace eng
