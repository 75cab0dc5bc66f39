#include <gtest/gtest.h>

#include <limits>

#include "engine/math/Curve.h"

namespace eng {
namespace {

TEST(KeyedCurve, PassesThroughKeysAndHoldsOutside) {
    const KeyedCurve c{{0, 1, 0, 2}, {1, 3, -1, 4}, {3, 2, 0, 0}};
    EXPECT_FLOAT_EQ(c.evaluate(0), 1);
    EXPECT_FLOAT_EQ(c.evaluate(1), 3);
    EXPECT_FLOAT_EQ(c.evaluate(3), 2);
    EXPECT_FLOAT_EQ(c.evaluate(-10), 1);
    EXPECT_FLOAT_EQ(c.evaluate(100), 2);
    // Just inside the first segment the curve is continuous with the key.
    EXPECT_NEAR(c.evaluate(1e-4f), 1, 1e-3f);
    EXPECT_NEAR(c.evaluate(1 - 1e-4f), 3, 1e-3f);

    EXPECT_EQ(KeyedCurve{}.evaluate(5), 0.0f);
    const KeyedCurve one{{2, 7, 3, 3}};
    EXPECT_EQ(one.evaluate(-1), 7.0f);
    EXPECT_EQ(one.evaluate(9), 7.0f);
}

TEST(KeyedCurve, HermiteSegmentsScaleTangentsByTheInterval) {
    // Symmetric hump over a 2-long interval: slopes +2 and -2 at the ends
    // give h10 dt m0 + h11 dt m1 = 0.125*2*2 + (-0.125)*2*(-2) = 1 midway.
    const KeyedCurve hump{{0, 0, 0, 2}, {2, 0, -2, 0}};
    EXPECT_FLOAT_EQ(hump.evaluate(1), 1);
    EXPECT_FLOAT_EQ(hump.evaluate(0.5f), hump.evaluate(1.5f));
    // Tangents equal to the chord slope reproduce the straight line, which
    // only holds when the slopes are scaled by the interval length.
    const KeyedCurve line{{1, 1, 0, 0.5f}, {5, 3, 0.5f, 0}};
    for (float t : {1.5f, 2.0f, 3.3f, 4.9f}) EXPECT_NEAR(line.evaluate(t), 1 + 0.5f * (t - 1), 1e-5f);
    // Flat tangents: smoothstep, 0.15625 at a quarter.
    const KeyedCurve flat{{0, 0, 0, 0}, {1, 1, 0, 0}};
    EXPECT_FLOAT_EQ(flat.evaluate(0.25f), 0.15625f);
    // The segment reads the left key's out and the right key's in tangent.
    const KeyedCurve sides{{0, 0, 100, 0}, {1, 0, 0, 100}};
    EXPECT_FLOAT_EQ(sides.evaluate(0.5f), 0);
    // An infinite tangent makes a step.
    const float inf = std::numeric_limits<float>::infinity();
    const KeyedCurve step{{0, 1, 0, inf}, {1, 5, 0, 0}};
    EXPECT_EQ(step.evaluate(0.99f), 1.0f);
    EXPECT_EQ(step.evaluate(1.0f), 5.0f);
}

TEST(KeyedCurve, InitializerSortsAndDropsDuplicateTimes) {
    const KeyedCurve c{{2, 20}, {0, 0}, {1, 10}, {2, 99}};
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c[0].time, 0.0f);
    EXPECT_EQ(c[1].time, 1.0f);
    EXPECT_EQ(c[2].value, 20.0f);
}

TEST(KeyedCurve, AddKeySortsAndSmoothsOnlyTheNewKey) {
    KeyedCurve c;
    EXPECT_EQ(c.addKey(0, 0), 0);
    EXPECT_EQ(c[0].outTangent, 0.0f);  // alone: flat
    EXPECT_EQ(c.addKey(2, 4), 1);
    EXPECT_FLOAT_EQ(c[1].inTangent, 2);   // an end key: slope to its one neighbour
    EXPECT_FLOAT_EQ(c[0].outTangent, 0);  // the key already there keeps its tangent

    EXPECT_EQ(c.addKey(1, 0), 1);
    ASSERT_EQ(c.length(), 3);
    // Inner key: slope from previous to next; the neighbours are untouched.
    EXPECT_FLOAT_EQ(c[1].inTangent, 2);
    EXPECT_FLOAT_EQ(c[1].outTangent, 2);
    EXPECT_FLOAT_EQ(c[0].outTangent, 0);
    EXPECT_FLOAT_EQ(c[2].inTangent, 2);

    EXPECT_EQ(c.addKey(-1, 5), 0);
    EXPECT_FLOAT_EQ(c[0].outTangent, -5);  // (0 - 5) / (0 - -1)
    EXPECT_FLOAT_EQ(c[1].outTangent, 0);   // old first key keeps its flat tangent

    // Same time again: refused, old key kept.
    EXPECT_EQ(c.addKey(1, 99), -1);
    EXPECT_EQ(c.length(), 4);
    EXPECT_EQ(c[2].value, 0.0f);
}

TEST(KeyedCurve, MoveKeyFlattensAndResorts) {
    KeyedCurve c;
    c.addKey(0, 0);
    c.addKey(1, 2);
    c.addKey(2, 1);
    c.addKey(3, 3);

    EXPECT_EQ(c.moveKey(1, {1.5f, 5, 7, -9}), 1);
    EXPECT_EQ(c[1].time, 1.5f);
    EXPECT_EQ(c[1].value, 5.0f);
    EXPECT_EQ(c[1].inTangent, 0.0f);
    EXPECT_EQ(c[1].outTangent, 0.0f);
    EXPECT_FLOAT_EQ(c[2].inTangent, -1);  // neighbours keep theirs (slope to (1, 2) when it was added)

    // Past the last key: re-sorted to the end.
    EXPECT_EQ(c.moveKey(0, {10, -1, 3, 3}), 3);
    ASSERT_EQ(c.length(), 4);
    for (int i = 1; i < c.length(); ++i) EXPECT_LT(c[i - 1].time, c[i].time);
    EXPECT_EQ(c[3].value, -1.0f);
    EXPECT_EQ(c[3].inTangent, 0.0f);

    // Onto another key's time: the moved key keeps its own time.
    EXPECT_EQ(c.moveKey(3, {2, 8, 0, 0}), 3);
    EXPECT_EQ(c[3].time, 10.0f);
    EXPECT_EQ(c[3].value, 8.0f);
    EXPECT_EQ(c.moveKey(7, {0, 0, 0, 0}), -1);

    c.removeKey(0);
    EXPECT_EQ(c.length(), 3);
    EXPECT_EQ(c[0].time, 2.0f);
}

TEST(KeyedCurve, SmoothTangentsBlendsEvenToNeighbourSlope) {
    KeyedCurve c{{0, 0, 0, 0}, {1, 1, 2, 6}, {2, 4, 0, 0}};
    c.smoothTangents(1, 0);
    EXPECT_FLOAT_EQ(c[1].inTangent, 4);
    EXPECT_FLOAT_EQ(c[1].outTangent, 4);
    c.smoothTangents(1, 1);
    EXPECT_FLOAT_EQ(c[1].outTangent, 2);
}

}  // namespace
}  // namespace eng
