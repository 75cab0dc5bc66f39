/*
 * Checks HSV conversion in both directions against known colours and by round trip, and that lerp
 * holds its factor to 0..1 and blends alpha like the other channels.
 */
#include <gtest/gtest.h>

#include "engine/math/Color.h"

namespace eng {
namespace {

TEST(ColorHSV, KnownHuesAndRoundTrip) {
    EXPECT_EQ(Color::fromHSV(0, 1, 1), Color::red());
    EXPECT_EQ(Color::fromHSV(1.0f / 3.0f, 1, 1), Color::green());
    EXPECT_EQ(Color::fromHSV(2.0f / 3.0f, 1, 1), Color::blue());
    EXPECT_EQ(Color::fromHSV(0.5f, 1, 1), Color(0, 1, 1));
    EXPECT_EQ(Color::fromHSV(1.0f, 1, 1), Color::red());  // hue wraps
    EXPECT_EQ(Color::fromHSV(0.3f, 0, 0.5f), Color::gray());

    const Color samples[] = {{0.2f, 0.4f, 0.9f}, {0.9f, 0.1f, 0.3f}, {0.5f, 0.5f, 0.1f},
                             {0.05f, 0.8f, 0.6f}, {1, 0.5f, 0}, {0.7f, 0.2f, 0.7f}};
    for (const Color& c : samples) {
        // Starting at -1, outside the valid range, makes an h left unwritten fail the first check.
        float h = -1, s = -1, v = -1;
        toHSV(c, h, s, v);
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 1.0f);
        EXPECT_EQ(Color::fromHSV(h, s, v), c) << c.r << " " << c.g << " " << c.b;
    }

    float h = -1, s = -1, v = -1;
    toHSV(Color{0.25f, 0.25f, 0.25f}, h, s, v);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    // Largest channel 0.5, smallest 0.25: v = 0.5 and s = (0.5 - 0.25) / 0.5 = 0.5; green equals
    // blue, so the hue stays at red's 0.
    toHSV(Color{0.5f, 0.25f, 0.25f}, h, s, v);
    EXPECT_FLOAT_EQ(h, 0.0f);
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

TEST(ColorLerp, ClampsAndBlendsAlpha) {
    EXPECT_EQ(lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(lerp(Color::clear(), Color::red(), 0.25f), Color(0.25f, 0, 0, 0.25f));
    EXPECT_EQ(lerp(Color::black(), Color::white(), 3.0f), Color::white());
    EXPECT_EQ(lerp(Color::black(), Color::white(), -3.0f), Color::black());
    // Equality must notice a 0.01 difference in alpha alone.
    EXPECT_NE(Color::red(), Color(1, 0, 0, 0.99f));
}

}  // namespace
}  // namespace eng
