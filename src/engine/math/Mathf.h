#pragma once
// Scalar helpers shared by the whole game: clamping, interpolation, rounding,
// angle arithmetic and the damped follow used by cameras.
//
// House rules these helpers fix once for everyone:
//  - clamp tests the lower bound first, so clamp(v, lo, hi) with lo > hi
//    gives lo for every v below lo and hi otherwise;
//  - lerp clamps its parameter to 0..1 (lerpUnclamped does not);
//  - integers that are stored (save data, preferences) round halves to even
//    (roundHalfEven); numbers shown on screen round halves away from zero
//    (roundHalfAway).
// Angles are in degrees unless a name says radians. All arithmetic is 32-bit
// float, written in the order a reader would expect so results are
// reproducible across the game.
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <concepts>
#include <limits>
#include <type_traits>

namespace eng {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

// Same bits, not the same value: +0 and -0 differ, a NaN matches itself. For
// caches that skip a write only when it would store exactly what is there.
inline bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// ---- clamping -------------------------------------------------------------

inline float clamp(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

inline int clamp(int v, int lo, int hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Mixed argument types (clamp(speed, 0, 1) with a float speed) would be
// ambiguous between the two overloads above; any floating argument makes the
// whole call a float clamp, otherwise it is an int clamp.
template <class V, class L, class H>
    requires(std::is_arithmetic_v<V> && std::is_arithmetic_v<L> && std::is_arithmetic_v<H> &&
             !(std::is_same_v<V, L> && std::is_same_v<L, H>))
inline auto clamp(V v, L lo, H hi) {
    if constexpr (std::is_floating_point_v<V> || std::is_floating_point_v<L> ||
                  std::is_floating_point_v<H>) {
        return clamp(static_cast<float>(v), static_cast<float>(lo), static_cast<float>(hi));
    } else {
        return clamp(static_cast<int>(v), static_cast<int>(lo), static_cast<int>(hi));
    }
}

inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }

// ---- interpolation --------------------------------------------------------

inline float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }

// Where v lies between a and b, clamped to 0..1; 0 when a == b.
inline float inverseLerp(float a, float b, float v) {
    if (a == b) return 0.0f;
    return clamp01((v - a) / (b - a));
}

// ---- rounding -------------------------------------------------------------
// The int results saturate at the int range and NaN gives 0, so a corrupt
// value can never become undefined behaviour on its way into save data.

namespace detail {

inline int saturateToInt(double r) {
    if (std::isnan(r)) return 0;
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

// Ties to even without touching the floating-point environment, so the
// result does not depend on whatever rounding mode some library left set.
// v - floor(v) is exact for any finite float or double.
template <class T>
inline T roundHalfEvenT(T v) {
    if (!std::isfinite(v)) return v;
    const T f = std::floor(v);
    const T frac = v - f;
    if (frac < T(0.5)) return f;
    if (frac > T(0.5)) return f + T(1);
    return std::fmod(f, T(2)) == T(0) ? f : f + T(1);
}

}  // namespace detail

inline int roundHalfEven(double v) { return detail::saturateToInt(detail::roundHalfEvenT(v)); }
inline int roundHalfEven(float v) { return detail::saturateToInt(detail::roundHalfEvenT(v)); }
inline int roundHalfEven(int v) { return v; }
inline float roundHalfEvenF(float v) { return detail::roundHalfEvenT(v); }

// std::round already rounds halves away from zero.
inline int roundHalfAway(double v) { return detail::saturateToInt(std::round(v)); }
inline int roundHalfAway(float v) { return detail::saturateToInt(std::round(v)); }
inline int roundHalfAway(int v) { return v; }

// ---- stepping and comparison ---------------------------------------------

// +0 counts as positive so a value at rest still has a direction to push.
inline float sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

inline float moveTowards(float cur, float target, float maxDelta) {
    if (std::fabs(target - cur) <= maxDelta) return target;
    return cur + sign(target - cur) * maxDelta;
}

// Relative comparison: equal to about six significant digits. Two values near
// zero are equal only when they are within a few smallest normal floats, so
// this is not a tolerance for physics results; compare those with an
// explicit tolerance.
inline float approximatelyTolerance(float a, float b) {
    const float rel = 1e-6f * std::fmax(std::fabs(a), std::fabs(b));
    return std::fmax(rel, std::numeric_limits<float>::min() * 8.0f);
}
inline bool approximately(float a, float b) { return std::fabs(b - a) < approximatelyTolerance(a, b); }

// Wraps t into 0..length (length > 0). Like the usual game helper it may
// return exactly length when t is a hair below a multiple of it.
inline float repeat(float t, float length) {
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// t bounces between 0 and length.
inline float pingPong(float t, float length) {
    t = repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

// ---- angles (degrees) -----------------------------------------------------

// Any angle into [0, 360); unlike repeat it never returns 360.
// fmod is exact and gives back x itself for |x| < 360 (sign and -0
// included), so that case, which is nearly every angle read off a rotation,
// skips the library call; NaN and infinities fail the test and still go
// through it.
inline float wrapAngle360(float degrees) {
    float r = std::fabs(degrees) < 360.0f ? degrees : std::fmod(degrees, 360.0f);
    if (r < 0.0f) r += 360.0f;
    if (r >= 360.0f) r = 0.0f;  // -1e-6 + 360 rounds to 360 in float
    return r;
}

// Shortest signed turn from a to b, in (-180, 180].
inline float deltaAngle(float a, float b) {
    float d = repeat(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// Interpolates angles the short way round, t clamped.
inline float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

inline float moveTowardsAngle(float cur, float target, float maxDelta) {
    const float d = deltaAngle(cur, target);
    if (-maxDelta < d && d < maxDelta) return target;
    return moveTowards(cur, cur + d, maxDelta);
}

// ---- damped follow ----------------------------------------------------------

// Critically damped spring towards target: reaches it in roughly smoothTime
// seconds without overshoot. velocity is the caller's state (units per
// second), carried between calls. The exponential decay uses the usual
// Padé-style approximation of exp(-omega dt), good for omega dt up to a few.
// maxSpeed caps the distance the target may be ahead (units per second).
// A step that would pass the target stops on it with zero velocity.
inline float smoothDamp(float cur, float target, float& velocity, float smoothTime, float dt,
                        float maxSpeed = std::numeric_limits<float>::infinity()) {
    smoothTime = std::fmax(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float originalTarget = target;
    const float maxChange = maxSpeed * smoothTime;
    const float change = clamp(cur - target, -maxChange, maxChange);
    target = cur - change;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    if ((originalTarget - cur > 0.0f) == (out > originalTarget)) {
        out = originalTarget;
        velocity = 0.0f;
    }
    return out;
}

}  // namespace eng
