#pragma once
// Linear RGBA colour, each channel a 32-bit float nominally 0..1 (values
// above 1 are allowed for glow and are not clamped here).
#include "engine/math/Mathf.h"

namespace eng {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    // Transparent black: fades to nothing without tinting towards white.
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    // Hue, saturation and value each 0..1 (hue 1 is red again); alpha 1.
    // Out-of-range hue wraps, saturation and value are clamped.
    static Color fromHSV(float h, float s, float v);
};

// Equal when the RGBA channels are within 1e-5 of each other as a 4-vector,
// the same tolerance as vectors: colours that went through a lerp or an HSV
// round trip compare equal when no display could show the difference.
constexpr bool operator==(Color x, Color y) {
    const float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}
constexpr bool operator!=(Color x, Color y) { return !(x == y); }

// Tinting multiplies channel by channel.
constexpr Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
constexpr Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
constexpr Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
constexpr Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }

constexpr Color lerpUnclamped(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}
inline Color lerp(Color x, Color y, float t) { return lerpUnclamped(x, y, clamp01(t)); }

// Hue in [0, 1), saturation and value 0..1, from the RGB channels (alpha is
// ignored). Greys, which have no hue, read h = 0 and s = 0; black reads v = 0.
void toHSV(Color c, float& h, float& s, float& v);

}  // namespace eng
