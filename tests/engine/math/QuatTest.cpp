#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "MathTestUtil.h"
#include "engine/math/Quat.h"

namespace eng {
namespace {

using test::angleNear;
using test::sameRotation;
using test::vecNear;

// One handedness rule for all three axes: +90 about an axis turns the next
// axis in the cycle (x, y, z) into the one after it.
TEST(QuatAxes, PositiveAnglesTurnTheSameWayAboutEveryAxis) {
    struct Case { const char* name; Vec3 axis, v, expected; };
    const Case cases[] = {
        {"yaw: forward turns right", Vec3::up(), Vec3::forward(), Vec3::right()},
        {"yaw: right turns back", Vec3::up(), Vec3::right(), Vec3::back()},
        {"pitch: up turns forward", Vec3::right(), Vec3::up(), Vec3::forward()},
        {"pitch: forward turns down", Vec3::right(), Vec3::forward(), Vec3::down()},
        {"roll: right turns up", Vec3::forward(), Vec3::right(), Vec3::up()},
        {"roll: up turns left", Vec3::forward(), Vec3::up(), Vec3::left()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(vecNear(Quat::angleAxis(90, c.axis) * c.v, c.expected, 1e-6f)) << c.name;
        EXPECT_TRUE(vecNear(Quat::angleAxis(-90, c.axis) * c.expected, c.v, 1e-6f)) << c.name;
    }
    // Euler angles follow the same rule, and the helpers read the rotated axes.
    EXPECT_TRUE(vecNear(Quat::fromEuler(0, 90, 0).forward(), Vec3::right(), 1e-6f));
    EXPECT_TRUE(vecNear(Quat::fromEuler(90, 0, 0).forward(), Vec3::down(), 1e-6f));
    EXPECT_TRUE(vecNear(Quat::fromEuler(0, 0, 90).up(), Vec3::left(), 1e-6f));
    EXPECT_TRUE(vecNear(Quat::fromEuler(0, 0, 90).right(), Vec3::up(), 1e-6f));
    // A 90 degree turn about a tilted axis still maps a perpendicular vector
    // onto axis x vector.
    const Vec3 axis = normalized(Vec3{1, 1, 0});
    const Vec3 v = normalized(Vec3{1, -1, 0});
    EXPECT_TRUE(vecNear(Quat::angleAxis(90, axis) * v, cross(axis, v), 1e-6f));
}

TEST(QuatEuler, AppliesRollThenPitchThenYaw) {
    const Vec3 table[] = {{30, 0, 0},   {0, 45, 0},     {0, 0, 60},    {30, 45, 60},
                          {-20, 170, 5}, {80, -100, 250}, {10, 20, -30}, {120, 10, 10}};
    for (const Vec3& e : table) {
        const Quat expected = Quat::angleAxis(e.y, Vec3::up()) * Quat::angleAxis(e.x, Vec3::right()) *
                              Quat::angleAxis(e.z, Vec3::forward());
        EXPECT_TRUE(sameRotation(Quat::fromEuler(e), expected)) << test::str(e);
        EXPECT_NEAR(dot(Quat::fromEuler(e), expected), 1.0f, 1e-6f) << "same sign as the product";
    }
    // Order matters, so check it on vectors directly: pitching down first
    // then yawing leaves forward pointing down; yawing first would give right.
    EXPECT_TRUE(vecNear(Quat::fromEuler(90, 90, 0) * Vec3::forward(), Vec3::down(), 1e-6f));
    // Rolling first turns up to left, then the yaw turns left to forward.
    EXPECT_TRUE(vecNear(Quat::fromEuler(0, 90, 90) * Vec3::up(), Vec3::forward(), 1e-6f));
}

TEST(QuatEuler, RoundTripsIntoZeroTo360) {
    struct Case { Vec3 in, out; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},          {{30, 45, 60}, {30, 45, 60}},
        {{-30, 0, 0}, {330, 0, 0}},      {{0, -30, 0}, {0, 330, 0}},
        {{0, 0, -30}, {0, 0, 330}},      {{10, -20, -170}, {10, 340, 190}},
        {{89, 10, 20}, {89, 10, 20}},    {{-89, 200, 300}, {271, 200, 300}},
        {{45, 400, -400}, {45, 40, 320}}, {{0, 359.5f, 0}, {0, 359.5f, 0}},
        {{-45, 180, 180}, {315, 180, 180}}, {{5, 90, 0}, {5, 90, 0}},
    };
    for (const Case& c : cases) {
        const Vec3 e = Quat::fromEuler(c.in).toEuler();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f) << test::str(c.in);
            EXPECT_LT(e[i], 360.0f) << test::str(c.in);
            EXPECT_TRUE(angleNear(e[i], c.out[i], 2e-3f)) << test::str(c.in) << " axis " << i;
        }
    }
}

// Pitch beyond 90 and the gimbal-lock poles come back as different angles,
// but always angles that rebuild the same rotation.
TEST(QuatEuler, AnyRotationRebuildsFromItsEulerAngles) {
    const Vec3 table[] = {{100, 0, 0},  {90, 30, 0},   {90, 30, 20}, {-90, 10, 70},
                          {270, 45, 0}, {179, 179, 179}, {89.99f, 12, 34}, {-135, 60, -10}};
    for (const Vec3& in : table) {
        const Quat q = Quat::fromEuler(in);
        EXPECT_TRUE(sameRotation(Quat::fromEuler(q.toEuler()), q, 0.02f)) << test::str(in);
    }
    // At a pole all of roll and yaw is reported as yaw.
    const Vec3 locked = Quat::fromEuler(90, 30, 0).toEuler();
    EXPECT_TRUE(angleNear(locked.x, 90, 1e-2f));
    EXPECT_TRUE(angleNear(locked.y, 30, 1e-2f));
    EXPECT_TRUE(angleNear(locked.z, 0, 1e-2f));
    EXPECT_TRUE(angleNear(Quat::fromEuler(-90, 0, 0).toEuler().x, 270, 1e-2f));
}

// The single-angle readers (and the pitch-and-yaw pair) stand in for
// toEuler() where one or two angles are read, so they must give its very bits: swept over whole turns of each angle, the
// band round the poles where the gimbal branch takes over, and quaternions of
// other lengths (toEuler normalizes first).
TEST(QuatEuler, SingleAngleReadersGiveToEulersBits) {
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    int gimbalCases = 0;
    auto check = [&](Quat q, const char* what) {
        const Vec3 e = q.toEuler();
        ASSERT_EQ(bits(q.eulerY()), bits(e.y)) << what << " " << q.x << " " << q.y << " " << q.z << " " << q.w;
        ASSERT_EQ(bits(q.eulerZ()), bits(e.z)) << what << " " << q.x << " " << q.y << " " << q.z << " " << q.w;
        const Vec2 xy = q.eulerXY();
        ASSERT_TRUE(bits(xy.x) == bits(e.x) && bits(xy.y) == bits(e.y))
            << what << " " << q.x << " " << q.y << " " << q.z << " " << q.w;
        if (e.z == 0.0f && std::fabs(std::fabs(e.x - 180.0f) - 90.0f) < 0.05f) ++gimbalCases;
    };
    const float lengths[] = {1.0f, 0.5f, 3.0f, 1.0f + 1e-6f};
    for (float x = -180.0f; x <= 180.0f; x += 7.3f)
        for (float y = -360.0f; y <= 720.0f; y += 11.9f)
            for (float z = -190.0f; z <= 370.0f; z += 13.7f) {
                const Quat q = Quat::fromEuler(x, y, z);
                for (float l : lengths) check({q.x * l, q.y * l, q.z * l, q.w * l}, "grid");
            }
    // Pitch within a few hundredths of a degree of +-90, on both sides of the
    // branch point.
    for (float pole : {90.0f, -90.0f})
        for (float d = -0.1f; d <= 0.1f; d += 0.0011f)
            for (float y = 0.0f; y < 360.0f; y += 23.0f) check(Quat::fromEuler(pole + d, y, 17.0f), "pole");
    EXPECT_GT(gimbalCases, 0) << "the sweep must reach the gimbal branch";
    // Arbitrary (not Euler-built) quaternions from a fixed linear congruential sequence.
    std::uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < 20000; ++i) check({next(), next(), next(), next()}, "random");
    // Turns about z alone, which eulerXY reads without atan2: every sign of
    // the zero x and y (each changes the sign of a zero angle read back),
    // both signs of z and w, z or w itself zero, lengths on both sides of the
    // short cut's bounds and at normalized's cut-off, and a denormal z.
    const float zeros[] = {0.0f, -0.0f};
    const float scales[] = {1.0f, 0.5f, 0.49f, 2.0f, 2.01f, 1e-8f, 1e30f};
    for (float zx : zeros)
        for (float zy : zeros) {
            for (float roll = -400.0f; roll <= 400.0f; roll += 17.3f) {
                const float h = roll * kDeg2Rad * 0.5f;
                for (float l : scales) {
                    check({zx, zy, std::sin(h) * l, std::cos(h) * l}, "about z");
                    check({zx, zy, -std::sin(h) * l, -std::cos(h) * l}, "about z, negated");
                }
            }
            for (Quat q : {Quat{zx, zy, 0.0f, 1.0f}, Quat{zx, zy, -0.0f, -1.0f}, Quat{zx, zy, 1.0f, 0.0f},
                           Quat{zx, zy, -1.0f, -0.0f}, Quat{zx, zy, 1e-40f, 1.0f}, Quat{zx, zy, -1e-40f, 1.0f}})
                check(q, "about z, edge");
        }

    // fromEuler is fromEulerHalfSines with the half angles' sines in place,
    // which is what lets a caller keep the pair of an angle that did not change.
    for (float x = -400.0f; x <= 400.0f; x += 37.1f)
        for (float y = -400.0f; y <= 400.0f; y += 41.3f) {
            const float hx = x * kDeg2Rad * 0.5f, hy = y * kDeg2Rad * 0.5f, hz = 0.37f * kDeg2Rad * 0.5f;
            const Quat a = Quat::fromEuler(x, y, 0.37f);
            const Quat b = Quat::fromEulerHalfSines(std::sin(hx), std::cos(hx), std::sin(hy), std::cos(hy),
                                                    std::sin(hz), std::cos(hz));
            ASSERT_TRUE(bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z) &&
                        bits(a.w) == bits(b.w))
                << x << " " << y;
        }
}

TEST(QuatAngleAxis, RoundTripAndIdentity) {
    const Vec3 axis = normalized(Vec3{1, 2, 3});
    float deg = 0;
    Vec3 back;
    Quat::angleAxis(70, axis * 4.0f).toAngleAxis(deg, back);
    EXPECT_NEAR(deg, 70, 1e-4f);
    EXPECT_TRUE(vecNear(back, axis, 1e-6f));
    Quat::angleAxis(270, Vec3::up()).toAngleAxis(deg, back);
    EXPECT_NEAR(deg, 270, 1e-3f);
    EXPECT_TRUE(vecNear(back, Vec3::up(), 1e-6f));
    Quat::identity().toAngleAxis(deg, back);
    EXPECT_EQ(deg, 0.0f);
    EXPECT_NEAR(length(back), 1, 1e-6f);
    EXPECT_TRUE(sameRotation(Quat::angleAxis(30, Vec3::zero()), Quat::identity(), 0));
}

// An axis of squared length exactly 1 skips the normalization; the result
// must be the bits the normalizing form gives. The same axis doubled (or
// halved) is normalized back to it exactly, so it is the reference. Negative
// angles give a negative sine, so a zero axis component must stay -0 there.
TEST(QuatAngleAxis, AUnitAxisGivesTheBitsOfTheNormalizingForm) {
    const Vec3 axes[] = {Vec3::up(),         Vec3::down(),         Vec3::right(),         Vec3::left(),
                         Vec3::forward(),    Vec3::back(),         {0.6f, 0.8f, 0.0f},    {0.36f, 0.48f, 0.8f},
                         {0.0f, -0.6f, 0.8f}, {0.48f, 0.6f, -0.64f}};
    const float angles[] = {0.0f, -0.0f, 1e-3f, -7.25f, 33.3f, 90.0f, -135.0f, 180.0f, 359.9f, -720.5f, 1e5f};
    for (const Vec3& axis : axes) {
        ASSERT_EQ(lengthSquared(axis), 1.0f) << test::str(axis) << " is not a unit axis to the bit";
        for (const float deg : angles) {
            const Quat fast = Quat::angleAxis(deg, axis);
            EXPECT_TRUE(sameBits(fast, Quat::angleAxis(deg, axis * 2.0f))) << test::str(axis) << " " << deg;
            EXPECT_TRUE(sameBits(fast, Quat::angleAxis(deg, axis * 0.5f))) << test::str(axis) << " " << deg;
        }
    }
}

TEST(QuatAngleBetween, SmallestAngleIgnoringSign) {
    const Quat a = Quat::fromEuler(10, 20, 30);
    struct Case { Quat b; float deg; };
    const Case cases[] = {
        {a * Quat::angleAxis(30, Vec3::up()), 30},
        {a * Quat::angleAxis(-30, {1, 1, 0}), 30},
        {a * Quat::angleAxis(180, Vec3::right()), 180},
        {a * Quat::angleAxis(270, Vec3::up()), 90},  // 90 the other way
        {Quat{-a.x, -a.y, -a.z, -a.w}, 0},          // same rotation, other sign
        {a * Quat::angleAxis(0.05f, Vec3::forward()), 0.05f},
    };
    for (const Case& c : cases) EXPECT_NEAR(angleBetween(a, c.b), c.deg, 2e-3f) << c.deg;
    EXPECT_TRUE(a == Quat({-a.x, -a.y, -a.z, -a.w}));
    EXPECT_TRUE(a != a * Quat::angleAxis(1, Vec3::up()));
}

TEST(QuatInterpolation, LerpClampsAndTakesTheShortWaySlerpKeepsSpeed) {
    const Quat a = Quat::identity();
    const Quat b = Quat::angleAxis(120, Vec3::up());
    EXPECT_TRUE(sameRotation(lerp(a, b, 2.0f), b));
    EXPECT_TRUE(sameRotation(lerp(a, b, -1.0f), a));
    EXPECT_TRUE(sameRotation(slerp(a, b, 2.0f), b));
    EXPECT_TRUE(sameRotation(slerp(a, b, -1.0f), a));
    // The midpoint of the short way, even when b is given with the other sign.
    const Quat bNeg{-b.x, -b.y, -b.z, -b.w};
    EXPECT_TRUE(sameRotation(lerp(a, bNeg, 0.5f), Quat::angleAxis(60, Vec3::up())));
    EXPECT_TRUE(sameRotation(slerp(a, bNeg, 0.5f), Quat::angleAxis(60, Vec3::up())));
    // Constant angular speed: a quarter of the way is a quarter of the angle,
    // which component lerp misses by degrees at 120.
    EXPECT_TRUE(sameRotation(slerp(a, b, 0.25f), Quat::angleAxis(30, Vec3::up())));
    EXPECT_GT(angleBetween(lerp(a, b, 0.25f), Quat::angleAxis(30, Vec3::up())), 1.0f);
    EXPECT_NEAR(dot(lerp(a, b, 0.3f), lerp(a, b, 0.3f)), 1.0f, 1e-6f);
}

TEST(QuatInverse, UndoesTheRotation) {
    const Quat q = Quat::fromEuler(25, -60, 140);
    const Vec3 v{1, -2, 3};
    EXPECT_TRUE(vecNear(inverse(q) * (q * v), v, 1e-5f));
    EXPECT_TRUE(sameRotation(q * inverse(q), Quat::identity()));
    EXPECT_TRUE(sameRotation(normalized(Quat{0, 0, 0, 3}), Quat::identity(), 0));
}

TEST(QuatLookRotation, PointsForwardAndKeepsUpInPlane) {
    const Vec3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 2, 3}, {-4, -1, 0.5f}};
    for (const Vec3& d : dirs) {
        const Quat q = lookRotation(d);
        EXPECT_TRUE(vecNear(q.forward(), normalized(d), 1e-5f)) << test::str(d);
        EXPECT_NEAR(q.right().y, 0, 1e-5f) << "no roll: " << test::str(d);
        EXPECT_GT(q.up().y, 0) << test::str(d);
    }
    EXPECT_TRUE(sameRotation(lookRotation(Vec3::forward()), Quat::identity()));
    EXPECT_TRUE(sameRotation(lookRotation(Vec3::right()), Quat::angleAxis(90, Vec3::up())));
    // Custom up: looking forward with up along right is a roll of -90.
    EXPECT_TRUE(sameRotation(lookRotation(Vec3::forward(), Vec3::right()),
                             Quat::angleAxis(-90, Vec3::forward())));
    // Degenerate inputs stay finite.
    EXPECT_TRUE(vecNear(lookRotation(Vec3::up()).forward(), Vec3::up(), 1e-5f));
    EXPECT_TRUE(sameRotation(lookRotation(Vec3::zero()), Quat::identity(), 0));
}

TEST(QuatFromTo, TakesTheShortestTurn) {
    struct Case { Vec3 from, to; };
    const Case cases[] = {{Vec3::forward(), Vec3::right()}, {{1, 2, 3}, {-3, 0, 1}},
                          {{0, 5, 0}, {0, 5, 0.001f}},     {{1, 1, 1}, {-1, 1, 0}}};
    for (const Case& c : cases) {
        const Quat q = fromToRotation(c.from, c.to);
        EXPECT_TRUE(vecNear(q * normalized(c.from), normalized(c.to), 1e-5f));
        EXPECT_NEAR(angleBetween(Quat::identity(), q), angleBetween(c.from, c.to), 1e-3f);
    }
    // Turning round keeps a level car level: the half turn is about up.
    const Quat round = fromToRotation(Vec3::forward(), Vec3::back());
    EXPECT_TRUE(vecNear(round * Vec3::forward(), Vec3::back(), 1e-6f));
    EXPECT_TRUE(vecNear(round * Vec3::up(), Vec3::up(), 1e-6f));
    EXPECT_TRUE(vecNear(fromToRotation(Vec3::up(), Vec3::down()) * Vec3::up(), Vec3::down(), 1e-6f));
}

TEST(QuatRotateTowards, StepsByAtMostMaxDegrees) {
    const Quat from = Quat::fromEuler(0, 10, 0);
    const Quat to = Quat::fromEuler(0, 100, 0);
    EXPECT_TRUE(sameRotation(rotateTowards(from, to, 30), Quat::fromEuler(0, 40, 0)));
    EXPECT_TRUE(sameRotation(rotateTowards(from, to, 500), to));
    EXPECT_TRUE(sameRotation(rotateTowards(to, to, 5), to));
}

}  // namespace
}  // namespace eng
