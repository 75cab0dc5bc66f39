#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "engine/math/Mathf.h"

namespace eng {
namespace {

TEST(Clamp, LowerBoundIsTestedFirst) {
    struct Case { float v, lo, hi, expected; };
    const Case cases[] = {
        {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10},
        // lo > hi: anything below lo is lo, the rest is above hi and gives hi.
        {5, 10, 0, 10}, {-5, 10, 0, 10}, {15, 10, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clamp(c.v, c.lo, c.hi), c.expected) << c.v << " in " << c.lo << ".." << c.hi;
        EXPECT_EQ(clamp(static_cast<int>(c.v), static_cast<int>(c.lo), static_cast<int>(c.hi)),
                  static_cast<int>(c.expected));
    }
    EXPECT_EQ(clamp(5, 10, 0), 10);
    // Mixed argument types resolve to the float clamp instead of failing to compile.
    EXPECT_FLOAT_EQ(clamp(0.25f, 0, 1), 0.25f);
    EXPECT_FLOAT_EQ(clamp01(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(clamp01(-0.5f), 0.0f);
}

TEST(Lerp, ClampsItsParameter) {
    EXPECT_FLOAT_EQ(lerp(2, 10, 0.25f), 4.0f);
    EXPECT_FLOAT_EQ(lerp(2, 10, -1.0f), 2.0f);
    EXPECT_FLOAT_EQ(lerp(2, 10, 3.0f), 10.0f);
    EXPECT_FLOAT_EQ(lerpUnclamped(2, 10, 1.5f), 14.0f);
    EXPECT_FLOAT_EQ(lerpUnclamped(2, 10, -0.5f), -2.0f);
    EXPECT_FLOAT_EQ(inverseLerp(2, 10, 4), 0.25f);
    EXPECT_FLOAT_EQ(inverseLerp(2, 10, 20), 1.0f);
    EXPECT_FLOAT_EQ(inverseLerp(2, 10, -20), 0.0f);
    EXPECT_FLOAT_EQ(inverseLerp(3, 3, 3), 0.0f);
}

TEST(Rounding, HalvesToEvenForStorageAndAwayFromZeroForDisplay) {
    struct Case { double v; int even, away; };
    const Case cases[] = {
        {0.0, 0, 0},    {0.5, 0, 1},    {1.5, 2, 2},    {2.5, 2, 3},   {3.5, 4, 4},
        {-0.5, 0, -1},  {-1.5, -2, -2}, {-2.5, -2, -3}, {-3.5, -4, -4}, {2.4, 2, 2},
        {2.6, 3, 3},    {-2.4, -2, -2}, {-2.6, -3, -3}, {1234567.5, 1234568, 1234568},
    };
    for (const Case& c : cases) {
        const float f = static_cast<float>(c.v);
        EXPECT_EQ(roundHalfEven(c.v), c.even) << c.v;
        EXPECT_EQ(roundHalfEven(f), c.even) << c.v;
        EXPECT_EQ(roundHalfEvenF(f), static_cast<float>(c.even)) << c.v;
        EXPECT_EQ(roundHalfAway(c.v), c.away) << c.v;
        EXPECT_EQ(roundHalfAway(f), c.away) << c.v;
    }
    // Just below a half must not be pulled up by the tie rule.
    EXPECT_EQ(roundHalfEven(std::nextafter(2.5, 0.0)), 2);
    EXPECT_EQ(roundHalfEven(std::nextafter(3.5f, 0.0f)), 3);
    // Values outside int saturate, NaN reads 0, rather than undefined behaviour.
    EXPECT_EQ(roundHalfEven(1e12), INT_MAX);
    EXPECT_EQ(roundHalfAway(-1e12f), INT_MIN);
    EXPECT_EQ(roundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(roundHalfEvenF(1e30f), 1e30f);
}

TEST(Mathf, SignMoveTowardsApproximately) {
    EXPECT_EQ(sign(0.0f), 1.0f);
    EXPECT_EQ(sign(3.0f), 1.0f);
    EXPECT_EQ(sign(-1e-20f), -1.0f);

    EXPECT_FLOAT_EQ(moveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(moveTowards(0, -10, 3), -3);
    EXPECT_EQ(moveTowards(9.1f, 10, 3), 10.0f);  // lands exactly, no overshoot

    EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_TRUE(approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(approximately(1.0f, 1.001f));
    EXPECT_FALSE(approximately(0.0f, 1e-10f));
}

TEST(Angles, DeltaRepeatAndWrap) {
    struct Case { float a, b, delta; };
    const Case cases[] = {
        {10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {0, 190, -170},
        {720, 30, 30},  {-90, 90, 180}, {45, 45, 0},  {0, -181, 179},
    };
    for (const Case& c : cases) EXPECT_NEAR(deltaAngle(c.a, c.b), c.delta, 1e-4f) << c.a << "->" << c.b;

    EXPECT_FLOAT_EQ(repeat(370, 360), 10);
    EXPECT_FLOAT_EQ(repeat(-30, 360), 330);
    EXPECT_FLOAT_EQ(repeat(2.5f, 1), 0.5f);
    EXPECT_FLOAT_EQ(wrapAngle360(-30), 330);
    EXPECT_EQ(wrapAngle360(360), 0.0f);
    EXPECT_EQ(wrapAngle360(-1e-6f), 0.0f);  // would round to 360 after adding
    EXPECT_FLOAT_EQ(wrapAngle360(725), 5);
    EXPECT_FLOAT_EQ(lerpAngle(350, 10, 0.5f), 360);
    EXPECT_FLOAT_EQ(moveTowardsAngle(350, 10, 5), 355);
}

// wrapAngle360 skips fmod for |x| < 360; it must give the bits of the form
// that always calls it, sign of zero, NaN and the 360-rounding case included.
TEST(Angles, WrapGivesTheBitsOfTheAlwaysFmodForm) {
    auto general = [](float degrees) {
        float r = std::fmod(degrees, 360.0f);
        if (r < 0.0f) r += 360.0f;
        if (r >= 360.0f) r = 0.0f;
        return r;
    };
    const float below360 = std::nextafter(360.0f, 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {0.0f,       -0.0f,      1e-45f,     -1e-45f,     -1e-6f,   -1e-5f,  0.5f,
                           179.99f,    -180.0f,    180.0f,     below360,    -below360, 360.0f, -360.0f,
                           std::nextafter(360.0f, 400.0f), -std::nextafter(360.0f, 400.0f), 725.0f, -725.25f,
                           1e7f,       -3.5e9f,    inf,        -inf,        std::numeric_limits<float>::quiet_NaN()};
    for (const float x : cases) {
        const float got = wrapAngle360(x), want = general(x);
        EXPECT_TRUE(std::isnan(want) ? std::isnan(got) : sameBits(got, want)) << x << ": " << got << " vs " << want;
    }
}

// The damped follow must track the exact critically damped response
// x(t) = (x0 + (v0 + w x0) t) e^(-w t), w = 2 / smoothTime, at a fixed step,
// and never pass the target.
TEST(SmoothDamp, FollowsCriticallyDampedSpringWithoutOvershoot) {
    const float smoothTime = 0.3f, dt = 0.02f, target = 10.0f;
    const float w = 2.0f / smoothTime;
    float x = 0.0f, vel = 0.0f;
    for (int step = 1; step <= 100; ++step) {
        x = smoothDamp(x, target, vel, smoothTime, dt);
        const float t = step * dt;
        const float exact = target - target * (1.0f + w * t) * std::exp(-w * t);
        ASSERT_NEAR(x, exact, 0.02f) << "t = " << t;
        ASSERT_LE(x, target);
    }
    EXPECT_NEAR(x, target, 1e-2f);

    // A big step that would overshoot stops on the target with zero velocity.
    x = 9.9f;
    vel = 50.0f;
    EXPECT_EQ(smoothDamp(x, target, vel, smoothTime, 0.1f), target);
    EXPECT_EQ(vel, 0.0f);
    // Zero time step: nothing moves.
    vel = 3.0f;
    EXPECT_EQ(smoothDamp(2.0f, target, vel, smoothTime, 0.0f), 2.0f);
}

}  // namespace
}  // namespace eng
