#include "engine/math/Color.h"

#include <algorithm>
#include <cmath>

namespace eng {

// The hue circle is six 60-degree sectors; in each, one channel is at v, one
// at v (1 - s) and the third ramps between them.
Color Color::fromHSV(float h, float s, float v) {
    h = h - std::floor(h);
    s = clamp01(s);
    v = clamp01(v);
    if (s == 0.0f) return {v, v, v, 1.0f};
    const float h6 = h * 6.0f;
    const int sector = static_cast<int>(h6) % 6;
    const float f = h6 - std::floor(h6);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (sector) {
        case 0: return {v, t, p, 1.0f};
        case 1: return {q, v, p, 1.0f};
        case 2: return {p, v, t, 1.0f};
        case 3: return {p, q, v, 1.0f};
        case 4: return {t, p, v, 1.0f};
        default: return {v, p, q, 1.0f};
    }
}

void toHSV(Color c, float& h, float& s, float& v) {
    const float maxC = std::max({c.r, c.g, c.b});
    const float minC = std::min({c.r, c.g, c.b});
    const float delta = maxC - minC;
    v = maxC;
    s = maxC > 0.0f ? delta / maxC : 0.0f;
    if (delta <= 0.0f) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    float sixths;
    if (maxC == c.r) {
        sixths = (c.g - c.b) / delta;  // -1..1 around red
    } else if (maxC == c.g) {
        sixths = 2.0f + (c.b - c.r) / delta;
    } else {
        sixths = 4.0f + (c.r - c.g) / delta;
    }
    h = sixths / 6.0f;
    if (h < 0.0f) h += 1.0f;
    if (h >= 1.0f) h -= 1.0f;
}

}  // namespace eng
