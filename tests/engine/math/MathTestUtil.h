#pragma once
// Tolerance comparisons for the math tests, with messages that print the
// whole vector or rotation when they fail.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/math/Quat.h"
#include "engine/math/Vec.h"

namespace eng::test {

inline std::string str(Vec3 v) {
    std::ostringstream o;
    o << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return o.str();
}

inline std::string str(Quat q) {
    std::ostringstream o;
    o << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    return o.str();
}

inline ::testing::AssertionResult vecNear(Vec3 a, Vec3 b, float tol) {
    if (distance(a, b) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << str(a) << " vs " << str(b) << " (tolerance " << tol << ")";
}

// Same rotation, whichever sign the quaternions carry.
inline ::testing::AssertionResult sameRotation(Quat a, Quat b, float tolDeg = 1e-3f) {
    const float deg = angleBetween(a, b);
    if (deg <= tolDeg) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << str(a) << " vs " << str(b) << " differ by " << deg << " degrees";
}

// Angles equal modulo 360.
inline ::testing::AssertionResult angleNear(float a, float b, float tolDeg) {
    const float d = std::fabs(deltaAngle(a, b));
    if (d <= tolDeg) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b << " differ by " << d << " degrees";
}

}  // namespace eng::test
