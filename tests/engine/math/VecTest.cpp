/*
 * Checks vector arithmetic, products, angles, interpolation and damping against small hand-worked
 * cases. Vectors are compared in two ways: vecNear bounds the distance between them, where a
 * tolerance of 0 demands a distance of exactly zero, while == on whole vectors forgives float
 * noise. Where the exact float matters, the tests compare single components with EXPECT_EQ
 * instead. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestUtil.h"
#include "engine/math/Vec.h"

namespace eng {
namespace {

using test::vecNear;

TEST(Vec3, CrossFollowsTheLeftHandedAxes) {
    EXPECT_EQ(cross(Vec3::right(), Vec3::up()), Vec3::forward());
    EXPECT_EQ(cross(Vec3::up(), Vec3::forward()), Vec3::right());
    EXPECT_EQ(cross(Vec3::forward(), Vec3::right()), Vec3::up());
    EXPECT_EQ(cross(Vec3::up(), Vec3::right()), Vec3::back());
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3. Small integers are exact in
    // float, hence tolerance 0.
    EXPECT_TRUE(vecNear(cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3}, 0));
}

TEST(Vec3, ArithmeticIndexingAndEquality) {
    Vec3 v{1, 2, 3};
    // The steps give (2, 3, 4), (4, 6, 8), (3, 5, 7) and then (1.5, 2.5, 3.5), all exact in
    // binary.
    v += {1, 1, 1};
    v *= 2.0f;
    v -= Vec3::one();
    v /= 2.0f;
    EXPECT_TRUE(vecNear(v, {1.5f, 2.5f, 3.5f}, 0));
    EXPECT_TRUE(vecNear(2.0f * v - v * 2.0f + -v, {-1.5f, -2.5f, -3.5f}, 0));
    v[1] = 7;
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], 7.0f);
    EXPECT_EQ(v[2], 3.5f);
    // Equality tolerates float noise (1e-5 apart) but not a visible difference.
    EXPECT_TRUE((Vec3{1, 2, 3} == Vec3{1, 2, 3.000001f}));
    EXPECT_TRUE((Vec3{1, 2, 3} != Vec3{1, 2, 3.001f}));
    EXPECT_FLOAT_EQ(Vec3(1, 2, 2).magnitude(), 3);
    EXPECT_FLOAT_EQ(Vec3(1, 2, 2).sqrMagnitude(), 9);
    EXPECT_FLOAT_EQ(distance({1, 1, 1}, {1, 4, 5}), 5);
}

TEST(Vec3, NormalizedKeepsZeroAtZero) {
    EXPECT_TRUE(vecNear(normalized(Vec3{3, 0, 4}), {0.6f, 0, 0.8f}, 1e-6f));
    EXPECT_TRUE(vecNear(Vec3{0, -2, 0}.normalized(), Vec3::down(), 0));
    const Vec3 z = normalized(Vec3::zero());
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
    // 1e-30 squared underflows to 0 in float, so a squared length held in float is zero although
    // the vector is not.
    EXPECT_FALSE(std::isnan(normalized(Vec3{1e-30f, 0, 0}).x));
}

TEST(Vec3, AnglesBetweenAndSigned) {
    EXPECT_NEAR(angleBetween(Vec3::right(), Vec3::up()), 90, 1e-5f);
    EXPECT_NEAR(angleBetween(Vec3::right(), Vec3::left()), 180, 1e-5f);
    EXPECT_NEAR(angleBetween({2, 0, 0}, {1, 1, 0}), 45, 1e-5f);
    EXPECT_EQ(angleBetween(Vec3::zero(), Vec3::up()), 0.0f);
    // A hundredth of a degree, where acos of a float cosine would read 0.
    const float r = 0.01f * kDeg2Rad;
    EXPECT_NEAR(angleBetween(Vec3::right(), {std::cos(r), std::sin(r), 0}), 0.01f, 1e-5f);

    // Positive about up is a right turn: forward towards right.
    EXPECT_NEAR(signedAngle(Vec3::forward(), Vec3::right(), Vec3::up()), 90, 1e-5f);
    EXPECT_NEAR(signedAngle(Vec3::forward(), Vec3::left(), Vec3::up()), -90, 1e-5f);
    // The angle is the full one between the vectors, about 78.9 degrees, not the 45 seen when both
    // are flattened onto the ground; the axis supplies just the sign.
    EXPECT_NEAR(signedAngle(Vec3::forward(), {1, 5, 1}, Vec3::up()),
                angleBetween(Vec3::forward(), {1, 5, 1}), 1e-4f);
}

TEST(Vec3, LerpClampsMoveTowardsLandsClampLengthCaps) {
    const Vec3 a{0, 0, 0}, b{10, -10, 4};
    EXPECT_TRUE(vecNear(lerp(a, b, 0.5f), {5, -5, 2}, 1e-6f));
    EXPECT_TRUE(vecNear(lerp(a, b, 2.0f), b, 0));
    EXPECT_TRUE(vecNear(lerp(a, b, -1.0f), a, 0));
    EXPECT_TRUE(vecNear(lerpUnclamped(a, b, 2.0f), {20, -20, 8}, 1e-5f));

    EXPECT_TRUE(vecNear(moveTowards({0, 0, 0}, {0, 0, 10}, 3), {0, 0, 3}, 1e-6f));
    // The target is about 1.005 away, less than the step of 3, so the move must end on it.
    const Vec3 landed = moveTowards({0, 0, 9}, {0.1f, 0, 10}, 3);
    EXPECT_EQ(landed.x, 0.1f);  // the target itself, bit for bit
    EXPECT_EQ(landed.z, 10.0f);

    EXPECT_TRUE(vecNear(clampLength({0, 30, 40}, 5), {0, 3, 4}, 1e-5f));
    EXPECT_TRUE(vecNear(clampLength({0, 3, 0}, 5), {0, 3, 0}, 0));
    EXPECT_TRUE(vecNear(scale({1, 2, 3}, {2, 3, -1}), {2, 6, -3}, 0));
}

TEST(Vec3, ProjectionsSplitAVector) {
    const Vec3 v{3, 4, 5};
    const Vec3 n{0, 2, 0};  // any length
    // dot(v, n) = 8 over the squared length 4 gives 2 * n, so the length of n cancels out.
    EXPECT_TRUE(vecNear(project(v, n), {0, 4, 0}, 1e-6f));
    EXPECT_TRUE(vecNear(projectOnPlane(v, n), {3, 0, 5}, 1e-6f));
    const Vec3 slope = normalized(Vec3{0, 1, 1});
    EXPECT_TRUE(vecNear(project(v, slope) + projectOnPlane(v, slope), v, 1e-5f));
    EXPECT_NEAR(dot(projectOnPlane(v, slope), slope), 0, 1e-5f);
    EXPECT_TRUE(vecNear(project(v, Vec3::zero()), Vec3::zero(), 0));
}

TEST(Vec3, SmoothDampArrivesWithoutPassingTheTarget) {
    const Vec3 target{10, 0, -5};
    // Starting at the origin is what lets the cross product below measure drift off the line to
    // the target. The same vel must be passed to every step, since smoothDamp updates it.
    Vec3 pos{}, vel{};
    float closest = distance(pos, target);
    for (int i = 0; i < 200; ++i) {
        pos = smoothDamp(pos, target, vel, 0.25f, 0.02f);
        const float d = distance(pos, target);
        ASSERT_LE(d, closest + 1e-5f) << "moved away at step " << i;
        // Stays on the segment from the start to the target.
        ASSERT_NEAR(length(cross(pos, target)), 0, 1e-3f);
        // Holds the previous step's distance, so swinging past the target and travelling on would
        // show up as a growing distance.
        closest = d;
    }
    EXPECT_LT(closest, 1e-3f);
}

TEST(Vec2, BasicsMatchVec3) {
    // The extra parentheses stop the commas inside the braces from splitting the macro's argument.
    EXPECT_TRUE((Vec2{3, 4}.magnitude() == 5.0f));
    EXPECT_TRUE((normalized(Vec2{0, 0}) == Vec2::zero()));
    EXPECT_TRUE((normalized(Vec2{0, 5}) == Vec2::up()));
    EXPECT_TRUE((lerp(Vec2{0, 0}, Vec2{4, 2}, 5.0f) == Vec2{4, 2}));
    EXPECT_NEAR(angleBetween(Vec2::right(), Vec2{-1, 1}), 135, 1e-4f);
    Vec2 v = Vec2::left() * 2.0f;
    EXPECT_EQ(v[0], -2.0f);
    EXPECT_EQ(v[1], 0.0f);
}

}  // namespace
}  // namespace eng
