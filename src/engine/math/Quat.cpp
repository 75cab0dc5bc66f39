#include "engine/math/Quat.h"

namespace eng {
namespace {

// Below this cos(pitch) the roll and yaw axes coincide to within float
// noise (pitch within about 0.03 degrees of +-90); see Quat::toEuler.
constexpr float kGimbalCos = 5e-4f;

// Quaternion of the rotation matrix whose columns are the images of right,
// up and forward. Picks the largest of w, x, y, z to divide by, so no branch
// ever takes the square root of a value near zero.
Quat fromBasis(Vec3 r, Vec3 u, Vec3 f) {
    const float m00 = r.x, m10 = r.y, m20 = r.z;
    const float m01 = u.x, m11 = u.y, m21 = u.z;
    const float m02 = f.x, m12 = f.y, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return normalized(q);
}

}  // namespace

Quat Quat::angleAxis(float degrees, Vec3 axis) {
    // Nearly every caller turns about a world axis, whose squared length is
    // exactly 1: normalizing it would divide by sqrt(1) = 1, which gives back
    // the same bits, so the square root, the divisions and the zero test are
    // skipped for it alone.
    Vec3 n = axis;
    if (lengthSquared(axis) != 1.0f) {
        n = normalized(axis);
        if (n == Vec3::zero()) return {};
    }
    const float half = degrees * kDeg2Rad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// qy * qx * qz multiplied out, so building a car's pose from its heading,
// pitch and roll costs six sin/cos and a handful of products.
Quat Quat::fromEuler(float xDeg, float yDeg, float zDeg) {
    const float hx = xDeg * kDeg2Rad * 0.5f;
    const float hy = yDeg * kDeg2Rad * 0.5f;
    const float hz = zDeg * kDeg2Rad * 0.5f;
    return fromEulerHalfSines(std::sin(hx), std::cos(hx), std::sin(hy), std::cos(hy), std::sin(hz), std::cos(hz));
}

namespace {

// With R = Ry(yaw) Rx(pitch) Rz(roll) the matrix entries give
//   m12 = -sin(pitch),
//   (m02, m22) = cos(pitch) (sin yaw, cos yaw),
//   (m10, m11) = cos(pitch) (sin roll, cos roll),
// and at cos(pitch) = 0, with roll taken as 0, (m00, -m20) = (cos yaw, sin yaw).
// Pitch is taken with atan2 against cos(pitch) rebuilt from m10, m11 rather
// than asin(-m12), which is badly conditioned right where it matters.
// EulerBasis holds what every reading needs: the unit quaternion, m10, m11
// and cos(pitch), which also picks the gimbal branch.
struct EulerBasis {
    Quat q;
    float m10, m11, cosPitch;
};

EulerBasis eulerBasis(Quat raw) {
    const Quat q = normalized(raw);
    const float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    const float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    return {q, m10, m11, std::sqrt(m10 * m10 + m11 * m11)};
}

// Radians, before wrapping.
float yawOf(const EulerBasis& b) {
    const Quat& q = b.q;
    if (b.cosPitch > kGimbalCos) {
        const float m02 = 2.0f * (q.x * q.z + q.w * q.y);
        const float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
        return std::atan2(m02, m22);
    }
    const float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    const float m20 = 2.0f * (q.x * q.z - q.w * q.y);
    return std::atan2(-m20, m00);
}

float rollOf(const EulerBasis& b) { return b.cosPitch > kGimbalCos ? std::atan2(b.m10, b.m11) : 0.0f; }

float pitchOf(const EulerBasis& b) {
    const float m12 = 2.0f * (b.q.y * b.q.z - b.q.w * b.q.x);
    return std::atan2(-m12, b.cosPitch);
}

}  // namespace

Vec3 Quat::toEuler() const {
    const EulerBasis b = eulerBasis(*this);
    return {wrapAngle360(pitchOf(b) * kRad2Deg), wrapAngle360(yawOf(b) * kRad2Deg), wrapAngle360(rollOf(b) * kRad2Deg)};
}

// A turn about z alone (x and y both zero, of either sign) with a length
// well clear of normalized's cut-off: the unit quaternion keeps the signs and
// the zeros, so m12 and m02 are signed zeros, m22 is exactly 1 and cos(pitch)
// is 1 to rounding (far from the gimbal branch), and atan2(+-0, c > 0) is
// that same signed zero. Both angles come out as toEuler gives them without
// the normalization, the square roots and the two atan2. A needle turning in
// a flat dial is read this way every frame.
Vec2 Quat::eulerXY() const {
    if (x == 0.0f && y == 0.0f) {
        const float lengthSq = z * z + w * w;
        if (lengthSq >= 0.25f && lengthSq <= 4.0f) {
            const float m12 = 2.0f * (y * z - w * x);
            const float m02 = 2.0f * (x * z + w * y);
            return {wrapAngle360(-m12 * kRad2Deg), wrapAngle360(m02 * kRad2Deg)};
        }
    }
    const EulerBasis b = eulerBasis(*this);
    return {wrapAngle360(pitchOf(b) * kRad2Deg), wrapAngle360(yawOf(b) * kRad2Deg)};
}

float Quat::eulerY() const { return wrapAngle360(yawOf(eulerBasis(*this)) * kRad2Deg); }

float Quat::eulerZ() const { return wrapAngle360(rollOf(eulerBasis(*this)) * kRad2Deg); }

void Quat::toAngleAxis(float& degrees, Vec3& axis) const {
    const Quat q = normalized(*this);
    const Vec3 v{q.x, q.y, q.z};
    const float s = length(v);
    if (s < 1e-7f) {
        degrees = 0.0f;
        axis = Vec3::right();
        return;
    }
    degrees = wrapAngle360(2.0f * std::atan2(s, q.w) * kRad2Deg);
    axis = v / s;
}

float angleBetween(Quat a, Quat b) {
    const Quat r = Quat{-a.x, -a.y, -a.z, a.w} * b;
    const float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(s, std::fabs(r.w)) * kRad2Deg;
}

Quat lerpUnclamped(Quat a, Quat b, float t) {
    if (dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return normalized({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                       a.w + (b.w - a.w) * t});
}

Quat slerpUnclamped(Quat a, Quat b, float t) {
    a = normalized(a);
    b = normalized(b);
    float d = dot(a, b);
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Nearly equal rotations: sin(theta) is too small to divide by, and the
    // straight line between them is the arc to float precision anyway.
    if (d > 0.9995f) return lerpUnclamped(a, b, t);
    const float theta = std::acos(d);
    const float sinTheta = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return normalized({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                       a.w * wa + b.w * wb});
}

Quat lookRotation(Vec3 forward, Vec3 up) {
    const Vec3 f = normalized(forward);
    if (f == Vec3::zero()) return {};
    const Vec3 r = normalized(cross(up, f));
    if (r == Vec3::zero()) return fromToRotation(Vec3::forward(), f);
    return fromBasis(r, cross(f, r), f);
}

// The half-way quaternion (a x b, 1 + a.b), normalized, is the rotation by
// the angle between unit a and b about a x b: its vector part has length
// sin(theta) and its scalar 1 + cos(theta), whose ratio is tan(theta / 2).
Quat fromToRotation(Vec3 from, Vec3 to) {
    const Vec3 a = normalized(from);
    const Vec3 b = normalized(to);
    if (a == Vec3::zero() || b == Vec3::zero()) return {};
    const float d = dot(a, b);
    if (1.0f + d < 1e-6f) {
        Vec3 axis = normalized(projectOnPlane(Vec3::up(), a));
        if (axis == Vec3::zero()) axis = normalized(projectOnPlane(Vec3::right(), a));
        return {axis.x, axis.y, axis.z, 0.0f};
    }
    const Vec3 c = cross(a, b);
    return normalized({c.x, c.y, c.z, 1.0f + d});
}

Quat rotateTowards(Quat from, Quat to, float maxDegrees) {
    const float angle = angleBetween(from, to);
    if (angle == 0.0f) return to;
    return slerpUnclamped(from, to, std::fmin(1.0f, maxDegrees / angle));
}

}  // namespace eng
