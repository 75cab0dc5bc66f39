// The dispatcher's test of whether an object's pose changed since it last
// looked: the answer of float equality on every lane (what Bullet's
// btVector3 == gives on the origin and basis rows), including where float
// equality and equal bits part ways (signed zeros, NaNs).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/physics/PoseCompare.h"

using eng::physics_detail::sameLanes;

namespace {

struct Pose {
    float v[4][4];
    bool same(const Pose& o) const {
        const float* const a[4] = {v[0], v[1], v[2], v[3]};
        const float* const b[4] = {o.v[0], o.v[1], o.v[2], o.v[3]};
        return sameLanes(a, b);
    }
    bool floatsEqual(const Pose& o) const {
        for (int i = 0; i < 4; ++i)
            for (int lane = 0; lane < 4; ++lane)
                if (!(v[i][lane] == o.v[i][lane])) return false;
        return true;
    }
};

TEST(PoseCompare, AgreesWithFloatEqualityInEveryLane) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-50.0f, 50.0f);
    for (int round = 0; round < 20; ++round) {
        Pose a;
        for (auto& row : a.v)
            for (float& f : row) f = any(rng);
        EXPECT_TRUE(a.same(a));
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            struct Edit {
                float mine, theirs;
            };
            const float v = a.v[i / 4][i % 4];
            const Edit edits[] = {
                {v, std::nextafter(v, 1e9f)},  // one unit in the last place
                {v, -v},
                {0.0f, -0.0f},                 // equal as floats, not as bits
                {nan, nan},                    // the same bits, never equal
                {v, nan},
            };
            for (const Edit& e : edits) {
                Pose x = a, y = a;
                x.v[i / 4][i % 4] = e.mine;
                y.v[i / 4][i % 4] = e.theirs;
                EXPECT_EQ(x.same(y), x.floatsEqual(y)) << e.mine << " against " << e.theirs;
            }
        }
    }
}

}  // namespace
