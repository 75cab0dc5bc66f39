#pragma once
// Axis-aligned box: mesh bounds in the mesh's frame, collider bounds in
// world space. One type for both, so a mesh's box and a collider's box can be
// compared without conversion.
#include "engine/math/Vec.h"

namespace eng {

struct Bounds {
    Vec3 min;  // lowest corner
    Vec3 max;  // highest corner, >= min on every axis for a valid box

    static Bounds fromCenterSize(Vec3 center, Vec3 size) { return {center - size * 0.5f, center + size * 0.5f}; }
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    void setMinMax(Vec3 lo, Vec3 hi) {
        min = lo;
        max = hi;
    }
    void encapsulate(Vec3 p) {
        min = componentMin(min, p);
        max = componentMax(max, p);
    }
    bool contains(Vec3 p) const {
        return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
    }
};

}  // namespace eng
