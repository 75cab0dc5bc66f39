// Cached world poses: after any change to a local value, a parent link or a
// destroyed ancestor, every world value must be what a cold read from the
// local values gives. Rotation, lossy scale and directions equal, bit for
// bit, the walk of the parent chain (worked out here by hand); points and
// vectors go through the world matrix, so they agree with the walk to
// rounding and, bit for bit, with the same transform read again after every
// cache on its chain has been dropped.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace eng;

namespace {

// --- the uncached walk, from the local values only ----------------------------

Vec3 walkPoint(const Transform& t, Vec3 local) {
    const Vec3 inParent = t.localPosition() + t.localRotation() * scale(t.localScale(), local);
    return t.parent() ? walkPoint(*t.parent(), inParent) : inParent;
}
Vec3 walkVector(const Transform& t, Vec3 local) {
    const Vec3 inParent = t.localRotation() * scale(t.localScale(), local);
    return t.parent() ? walkVector(*t.parent(), inParent) : inParent;
}
Vec3 walkPosition(const Transform& t) {
    return t.parent() ? walkPoint(*t.parent(), t.localPosition()) : t.localPosition();
}
Quat walkRotation(const Transform& t) {
    return t.parent() ? walkRotation(*t.parent()) * t.localRotation() : t.localRotation();
}
Vec3 walkScale(const Transform& t) {
    return t.parent() ? scale(walkScale(*t.parent()), t.localScale()) : t.localScale();
}
float safeDiv(float x, float y) { return y != 0 ? x / y : 0.0f; }
Vec3 unscale(Vec3 v, Vec3 s) { return {safeDiv(v.x, s.x), safeDiv(v.y, s.y), safeDiv(v.z, s.z)}; }
Vec3 walkInversePoint(const Transform& t, Vec3 world) {
    const Vec3 inParent = t.parent() ? walkInversePoint(*t.parent(), world) : world;
    return unscale(inverse(t.localRotation()) * (inParent - t.localPosition()), t.localScale());
}
Vec3 walkInverseVector(const Transform& t, Vec3 world) {
    const Vec3 inParent = t.parent() ? walkInverseVector(*t.parent(), world) : world;
    return unscale(inverse(t.localRotation()) * inParent, t.localScale());
}

// --- comparisons (Quat's == is tolerant, and -0 == 0) ----------------------------

std::string hex(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(f));
    return buf;
}
void compareBits(std::string& out, const char* what, const float* got, const float* want, int n) {
    for (int i = 0; i < n; ++i)
        if (std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(want[i]))
            out += std::string(" ") + what + "[" + std::to_string(i) + "] " + hex(got[i]) + " != " + hex(want[i]);
}
// The matrix and the walk round differently: a few units in the last place
// per level, relative to the size of the value. A stale value is off by the
// size of a change, far more.
void compareNear(std::string& out, const char* what, Vec3 got, Vec3 want, float rel = 1e-5f) {
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(got[i] - want[i]) <= rel * (1.0f + std::fabs(want[i]))))
            out += std::string(" ") + what + "[" + std::to_string(i) + "] " + std::to_string(got[i]) +
                   " vs walk " + std::to_string(want[i]);
}

const Vec3 kProbe{0.37f, -1.25f, 2.5f};

// Every value read through a point or vector map.
struct MatrixReads {
    Vec3 pos, point, inversePoint, vector, inverseVector;
    static MatrixReads of(const Transform& t) {
        return {t.position(), t.transformPoint(kProbe), t.inverseTransformPoint(kProbe), t.transformVector(kProbe),
                t.inverseTransformVector(kProbe)};
    }
};

::testing::AssertionResult matchesWalk(const Transform& t, float rel = 1e-5f) {
    const Quat rot = t.rotation(), rotWant = walkRotation(t);
    const Vec3 sc = t.lossyScale(), scWant = walkScale(t);
    const Vec3 dir = t.transformDirection(kProbe), dirWant = rotWant * kProbe;
    const Vec3 back = t.inverseTransformDirection(kProbe), backWant = inverse(rotWant) * kProbe;
    std::string diff;
    compareBits(diff, "rotation", &rot.x, &rotWant.x, 4);
    compareBits(diff, "lossyScale", &sc.x, &scWant.x, 3);
    compareBits(diff, "transformDirection", &dir.x, &dirWant.x, 3);
    compareBits(diff, "inverseTransformDirection", &back.x, &backWant.x, 3);
    const MatrixReads m = MatrixReads::of(t);
    compareNear(diff, "position", m.pos, walkPosition(t), rel);
    compareNear(diff, "transformPoint", m.point, walkPoint(t, kProbe), rel);
    compareNear(diff, "inverseTransformPoint", m.inversePoint, walkInversePoint(t, kProbe), rel);
    compareNear(diff, "transformVector", m.vector, walkVector(t, kProbe), rel);
    compareNear(diff, "inverseTransformVector", m.inverseVector, walkInverseVector(t, kProbe), rel);
    // The position is the parent's point map of the local position, to the bit.
    if (t.parent()) {
        const Vec3 viaParent = t.parent()->transformPoint(t.localPosition());
        compareBits(diff, "position vs parent's transformPoint", &m.pos.x, &viaParent.x, 3);
    }
    const Vec3 origin = t.transformPoint({});
    if (!(origin.x == m.pos.x && origin.y == m.pos.y && origin.z == m.pos.z)) diff += " transformPoint(0) != position";
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t.gameObject().name() << ":" << diff;
}

// What t's maps read cold: rewriting each local scale on its chain with its
// own value drops every cache there without changing a value.
MatrixReads coldReads(Transform& t) {
    for (Transform* a = &t; a; a = a->parent()) a->setLocalScale(a->localScale());
    return MatrixReads::of(t);
}

::testing::AssertionResult sameBits(const Transform& t, const MatrixReads& cached, const MatrixReads& cold) {
    std::string diff;
    compareBits(diff, "position", &cached.pos.x, &cold.pos.x, 3);
    compareBits(diff, "transformPoint", &cached.point.x, &cold.point.x, 3);
    compareBits(diff, "inverseTransformPoint", &cached.inversePoint.x, &cold.inversePoint.x, 3);
    compareBits(diff, "transformVector", &cached.vector.x, &cold.vector.x, 3);
    compareBits(diff, "inverseTransformVector", &cached.inverseVector.x, &cold.inverseVector.x, 3);
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t.gameObject().name() << " cached vs cold:" << diff;
}

// The cached maps hold exactly what a cold read gives, whatever was read or
// changed before.
::testing::AssertionResult matchesCold(Transform& t) {
    const MatrixReads cached = MatrixReads::of(t);
    return sameBits(t, cached, coldReads(t));
}

// Grandparent g, parent p, children c and s of p, and a second root x, each
// with an offset, a tilt and a non-uniform scale so every term of the walk
// contributes rounding of its own.
struct Chain {
    Engine e;
    Transform* g;
    Transform* p;
    Transform* c;
    Transform* s;
    Transform* x;
    Chain() {
        g = &e.createObject("g").transform();
        p = &e.createObject("p", g).transform();
        c = &e.createObject("c", p).transform();
        s = &e.createObject("s", p).transform();
        x = &e.createObject("x").transform();
        place(*g, {1.1f, 0.3f, -2.7f}, {10, 35, 5}, {1.5f, 1.0f, 0.75f});
        place(*p, {0.2f, 1.7f, 0.9f}, {-20, 12, 40}, {0.9f, 1.3f, 1.1f});
        place(*c, {-0.6f, 0.05f, 1.3f}, {5, -70, 15}, {1.2f, 0.8f, 1.0f});
        place(*s, {0.4f, -0.3f, 0.1f}, {0, 90, 0}, {1, 1, 1});
        place(*x, {-3.0f, 2.0f, 4.5f}, {30, -15, 60}, {2.0f, 0.5f, 1.25f});
    }
    static void place(Transform& t, Vec3 p, Vec3 euler, Vec3 s) {
        t.setLocalPosition(p);
        t.setLocalEulerAngles(euler);
        t.setLocalScale(s);
    }
    // Cold reads drop caches, so every node is compared with the cache as
    // the change left it before any is read cold.
    void expectAllMatch(const std::string& when) {
        std::vector<MatrixReads> cached;
        for (const Transform* t : {g, p, c, s, x}) cached.push_back(MatrixReads::of(*t));
        std::size_t i = 0;
        for (Transform* t : {g, p, c, s, x}) {
            EXPECT_TRUE(sameBits(*t, cached[i++], coldReads(*t))) << when;
            EXPECT_TRUE(matchesWalk(*t)) << when;
        }
    }
};

// How much of the cache is filled before a change.
enum class Warm { Nothing, LeafOnly, Everything };
void PrintTo(Warm w, std::ostream* os) {
    *os << (w == Warm::Nothing ? "nothing read" : w == Warm::LeafOnly ? "grandchild read" : "everything read");
}

void warm(Chain& k, Warm how) {
    if (how == Warm::Nothing) return;
    // The grandchild alone: its ancestors' positions stay unread, the case in
    // which a change higher up must still reach it.
    (void)k.c->position();
    (void)k.c->rotation();
    (void)k.c->lossyScale();
    if (how == Warm::LeafOnly) return;
    for (const Transform* t : {k.g, k.p, k.c, k.s, k.x}) (void)matchesWalk(*t);
}

struct Change {
    const char* name;
    std::function<void(Chain&)> apply;
};

const Change kChanges[] = {
    {"grandparent local position", [](Chain& k) { k.g->setLocalPosition({4.0f, -1.0f, 0.5f}); }},
    {"grandparent local rotation", [](Chain& k) { k.g->setLocalRotation(Quat::fromEuler({-25, 80, 10})); }},
    {"grandparent local euler angles", [](Chain& k) { k.g->setLocalEulerAngles({0, 0, 33}); }},
    {"grandparent local scale", [](Chain& k) { k.g->setLocalScale({0.5f, 2.0f, 3.0f}); }},
    {"grandparent world pose at once", [](Chain& k) { k.g->setPositionAndRotation({9, 8, 7}, Quat::fromEuler({1, 2, 3})); }},
    {"grandparent translated", [](Chain& k) { k.g->translate({0.3f, 0.0f, -0.2f}); }},
    {"grandparent rotated in world", [](Chain& k) { k.g->rotate({0, 15, 0}, true); }},
    {"grandparent rotated around a point", [](Chain& k) { k.g->rotateAround({1, 0, 1}, {0, 1, 0}, 40); }},
    {"parent world position", [](Chain& k) { k.p->setPosition({-2.0f, 0.5f, 6.0f}); }},
    {"parent world rotation", [](Chain& k) { k.p->setRotation(Quat::fromEuler({45, 0, -45})); }},
    {"parent world pose at once", [](Chain& k) { k.p->setPositionAndRotation({1, -2, 3}, Quat::fromEuler({0, 60, 20})); }},
    {"parent world euler angles", [](Chain& k) { k.p->setEulerAngles({-10, 200, 0}); }},
    {"parent rotated locally", [](Chain& k) { k.p->rotate({7, 0, -3}); }},
    {"parent looks at a point", [](Chain& k) { k.p->lookAt({5, 5, 5}); }},
    {"parent local scale", [](Chain& k) { k.p->setLocalScale({1.0f, 1.0f, 0.25f}); }},
    {"parent scaled to zero on one axis", [](Chain& k) { k.p->setLocalScale({0.0f, 1.0f, 1.0f}); }},
    {"grandchild local position", [](Chain& k) { k.c->setLocalPosition({0, 0, 0}); }},
    {"grandchild local rotation", [](Chain& k) { k.c->setLocalRotation(Quat::fromEuler({90, 0, 0})); }},
    {"grandchild local scale", [](Chain& k) { k.c->setLocalScale({2.0f, 0.5f, 1.0f}); }},
    {"grandchild world rotation", [](Chain& k) { k.c->setRotation(Quat::fromEuler({0, 30, 80})); }},
    {"grandchild moved under x, world pose kept", [](Chain& k) { k.c->setParent(k.x, true); }},
    {"grandchild moved under x, locals kept", [](Chain& k) { k.c->setParent(k.x, false); }},
    {"grandchild made a root, world pose kept", [](Chain& k) { k.c->setParent(nullptr, true); }},
    {"grandchild made a root, locals kept", [](Chain& k) { k.c->setParent(nullptr, false); }},
    {"parent moved under x, locals kept", [](Chain& k) { k.p->setParent(k.x, false); }},
    {"grandparent put under x, locals kept", [](Chain& k) { k.g->setParent(k.x, false); }},
    {"x put under the grandchild, then x moved",
     [](Chain& k) {
         k.x->setParent(k.c, false);
         (void)k.x->position();
         k.x->setLocalPosition({1, 1, 1});
     }},
    {"sibling order swapped", [](Chain& k) { k.s->setSiblingIndex(0); }},
};

class TransformCacheTest : public ::testing::TestWithParam<Warm> {
protected:
    void SetUp() override {
        log::clearLines();
        log::setEchoToStderr(false);
    }
    void TearDown() override { log::setEchoToStderr(true); }
};

TEST_P(TransformCacheTest, EveryChangeReachesTheWholeSubtreeEvenAfterAnotherChange) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        Chain k;
        warm(k, GetParam());
        change.apply(k);
        k.expectAllMatch("after the change");
        // A second change at the top of the grandchild's chain, with only the
        // grandchild read in between.
        warm(k, Warm::LeafOnly);
        Transform& top = k.c->root();
        top.setLocalPosition(top.localPosition() + Vec3{0.125f, -0.5f, 0.25f});
        warm(k, Warm::LeafOnly);
        top.setLocalRotation(top.localRotation() * Quat::fromEuler({3, 5, 7}));
        k.expectAllMatch("after moving the top of the chain");
    }
}

// poseStamp's promise, which the physics sync leans on to skip re-reading
// every collider's pose each step: a node whose position, rotation and scale
// were read keeps its stamp only while all three stay the same bits.
TEST_P(TransformCacheTest, StampMovesWheneverAValueReadBeforeChanges) {
    struct Seen {
        Vec3 pos, scale;
        Quat rot;
        std::uint64_t stamp;
    };
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        Chain k;
        warm(k, GetParam());
        std::vector<Transform*> read;
        if (GetParam() == Warm::LeafOnly) read = {k.c};
        if (GetParam() == Warm::Everything) read = {k.g, k.p, k.c, k.s, k.x};
        std::vector<Seen> before;
        for (const Transform* t : read) before.push_back({t->position(), t->lossyScale(), t->rotation(), t->poseStamp()});
        change.apply(k);
        for (std::size_t i = 0; i < read.size(); ++i) {
            const Transform& t = *read[i];
            const Vec3 pos = t.position(), sc = t.lossyScale();
            const Quat rot = t.rotation();
            const bool same = std::memcmp(&pos, &before[i].pos, sizeof pos) == 0 &&
                              std::memcmp(&sc, &before[i].scale, sizeof sc) == 0 &&
                              std::memcmp(&rot, &before[i].rot, sizeof rot) == 0;
            if (!same) {
                EXPECT_NE(t.poseStamp(), before[i].stamp) << t.gameObject().name() << " changed, stamp held";
            }
        }
    }
    // And it holds still through what changes nothing of a read node: its
    // sibling's moves, its child's, reads.
    Chain k;
    warm(k, Warm::Everything);
    const std::uint64_t stamp = k.c->poseStamp();
    k.s->setLocalPosition({3, 2, 1});
    k.s->setLocalScale({2, 2, 2});
    Transform& child = k.e.createObject("child", k.c).transform();
    child.setLocalPosition({0, 1, 0});
    (void)child.position();
    warm(k, Warm::Everything);
    EXPECT_EQ(k.c->poseStamp(), stamp);
}

// inverseTransformPointY stands in for inverseTransformPoint(..).y (the
// anti-roll bars' suspension travel), so it must give the same bits whether
// the node's inverse was cached or only its one row is built, and must not
// leave a stale row behind when the node or an ancestor changes. Each node
// is asked on a chain of its own, so the row is built before anything on
// the node's chain is read again.
TEST_P(TransformCacheTest, InverseHeightIsTheFullInversesYBitForBit) {
    const Vec3 kWorld[] = {kProbe, {0, 0, 0}, {-12.5f, 3.75f, 40.0f}, {1e-3f, -2e4f, 7.0f}};
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        for (int node = 0; node < 5; ++node) {
            Chain k;
            Transform* const nodes[] = {k.g, k.p, k.c, k.s, k.x};
            const Transform& t = *nodes[node];
            warm(k, GetParam());
            (void)t.inverseTransformPoint(kProbe);  // a cached inverse the change must drop
            change.apply(k);
            // The row alone builds no cache, so every one of these is built
            // from the local values and the ancestors' inverses.
            float rows[4], full[4], rowsCached[4];
            for (int i = 0; i < 4; ++i) rows[i] = t.inverseTransformPointY(kWorld[i]);
            for (int i = 0; i < 4; ++i) full[i] = t.inverseTransformPoint(kWorld[i]).y;
            for (int i = 0; i < 4; ++i) rowsCached[i] = t.inverseTransformPointY(kWorld[i]);
            std::string diff;
            compareBits(diff, "row built alone", rows, full, 4);
            compareBits(diff, "row from the cached inverse", rowsCached, full, 4);
            EXPECT_TRUE(diff.empty()) << t.gameObject().name() << ":" << diff;
        }
    }
}

// A world-rotation write stores the inverse of the parent's rotation as the
// parent is now times the target, normalized: never an inverse kept from
// before a change above. The parents' inverses are filled first by writes
// of the same kind, the way four wheel models share their holder's.
TEST_P(TransformCacheTest, WorldRotationWritesInvertTheParentAsItIsNow) {
    const Quat target = Quat::fromEuler({12, -40, 75});
    const Vec3 where{0.5f, -1.5f, 2.0f};
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        for (bool withPosition : {false, true}) {
            Chain k;
            warm(k, GetParam());
            Transform& spare = k.e.createObject("spare", k.c).transform();
            for (Transform* parent : {k.g, k.p, k.c}) {
                spare.setParent(parent, false);
                spare.setRotation(target);
            }
            change.apply(k);
            for (Transform* t : {k.p, k.c, k.s, &spare}) {
                if (!t->parent()) continue;
                const Quat want = normalized(inverse(walkRotation(*t->parent())) * target);
                if (withPosition) t->setPositionAndRotation(where, target);
                else t->setRotation(target);
                const Quat got = t->localRotation();
                std::string diff;
                compareBits(diff, withPosition ? "local rotation (with position)" : "local rotation", &got.x, &want.x,
                            4);
                EXPECT_TRUE(diff.empty()) << t->gameObject().name() << ":" << diff;
            }
        }
    }
}

TEST_P(TransformCacheTest, RepeatedReadsWithoutChangesKeepReturningTheWalk) {
    Chain k;
    warm(k, GetParam());
    for (int i = 0; i < 3; ++i) k.expectAllMatch("read " + std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(Warmth, TransformCacheTest,
                         ::testing::Values(Warm::Nothing, Warm::LeafOnly, Warm::Everything),
                         [](const ::testing::TestParamInfo<Warm>& info) {
                             switch (info.param) {
                                 case Warm::Nothing: return std::string("Cold");
                                 case Warm::LeafOnly: return std::string("LeafRead");
                                 case Warm::Everything: return std::string("AllRead");
                             }
                             return std::string("Unknown");
                         });

// Reads its object's pose in the destroyed hook, while the dying subtree is
// still attached.
class PoseAtDestroy : public Component {
public:
    bool* matched = nullptr;
    void onDestroyed() override { *matched = matchesWalk(transform()); }
};

TEST(TransformCacheDestroyTest, DestroyedParentLeavesNoStaleValueBehind) {
    log::setEchoToStderr(false);
    Chain k;
    bool matchedInHook = false;
    k.c->gameObject().addComponent<PoseAtDestroy>().matched = &matchedInHook;
    warm(k, Warm::Everything);
    // The sibling leaves first, so it outlives the parent.
    k.s->setParent(k.x, false);
    (void)k.s->position();
    k.g->setLocalPosition({0.5f, 0.5f, 0.5f});  // moved just before the destroy: the hook must see it
    k.e.destroy(k.p->gameObject());
    k.e.runFrames(1, 0.02f);
    EXPECT_TRUE(matchedInHook) << "the grandchild's destroyed hook read a stale pose";
    ASSERT_EQ(k.g->childCount(), 0);
    // New objects under the survivors, possibly where the dead ones lived,
    // start from their own locals.
    for (int i = 0; i < 4; ++i) {
        Transform& fresh = k.e.createObject("n" + std::to_string(i), i % 2 ? k.g : k.s).transform();
        Chain::place(fresh, {0.1f * static_cast<float>(i), 1, 2}, {0, 10.0f * static_cast<float>(i), 0}, {1, 2, 1});
        EXPECT_TRUE(matchesWalk(fresh));
    }
    k.x->setLocalRotation(Quat::fromEuler({0, 45, 0}));
    EXPECT_TRUE(matchesWalk(*k.s));
    EXPECT_TRUE(matchesWalk(k.s->child(0)));
    log::setEchoToStderr(true);
}

// --- the world matrix on its own ----------------------------------------------

// Twelve levels, each offset, turned and scaled unevenly, so errors of a
// level-by-level composition would pile up; after the leaf is read (which
// fills every matrix above it), one change in the middle must reach it.
TEST(TransformMatrix, DeepChainMatchesTheWalkRoundTripsAndFollowsAChangeHalfwayUp) {
    struct MidChange {
        const char* name;
        std::function<void(Transform& mid, Transform& high)> apply;
    };
    const MidChange kMid[] = {
        {"nothing", [](Transform&, Transform&) {}},
        {"local position", [](Transform& m, Transform&) { m.setLocalPosition(m.localPosition() + Vec3{0.5f, -0.25f, 1}); }},
        {"local rotation", [](Transform& m, Transform&) { m.setLocalEulerAngles({40, -10, 25}); }},
        {"local scale", [](Transform& m, Transform&) { m.setLocalScale({0.5f, 1.5f, 2.0f}); }},
        {"moved up the chain, locals kept", [](Transform& m, Transform& h) { m.setParent(&h, false); }},
        {"moved up the chain, world pose kept", [](Transform& m, Transform& h) { m.setParent(&h, true); }},
    };
    for (const MidChange& change : kMid) {
        SCOPED_TRACE(change.name);
        Engine e;
        std::vector<Transform*> level;
        for (int i = 0; i < 12; ++i) {
            const float f = static_cast<float>(i);
            level.push_back(&e.createObject("L" + std::to_string(i), i ? level.back() : nullptr).transform());
            Chain::place(*level.back(), {0.3f * f, 1.0f - 0.2f * f, 0.5f}, {13 * f, 29 * f, -7 * f},
                         {1.0f + 0.15f * static_cast<float>(i % 3), 1.0f - 0.1f * static_cast<float>(i % 2),
                          1.2f - 0.1f * static_cast<float>(i % 4)});
        }
        Transform& leaf = *level.back();
        EXPECT_TRUE(matchesWalk(leaf, 1e-4f));
        change.apply(*level[6], *level[2]);
        EXPECT_TRUE(matchesCold(leaf));
        EXPECT_TRUE(matchesWalk(leaf, 1e-4f));
        std::string diff;
        compareNear(diff, "point round trip", leaf.inverseTransformPoint(leaf.transformPoint(kProbe)), kProbe, 1e-4f);
        compareNear(diff, "vector round trip", leaf.inverseTransformVector(leaf.transformVector(kProbe)), kProbe, 1e-4f);
        compareNear(diff, "world round trip", leaf.transformPoint(leaf.inverseTransformPoint(kProbe)), kProbe, 1e-4f);
        EXPECT_TRUE(diff.empty()) << diff;
    }
}

// Parent stretched 2x along its x and turned 45 degrees about z; child turned
// back by 45 degrees. The child's world axes are then sheared, which no
// rotation-and-scale pair describes: its x axis maps to
// R45 S (cos45, -sin45, 0) = R45 (sqrt2, -sqrt2/2, 0) = (1.5, 0.5, 0), and its
// y axis likewise to (0.5, 1.5, 0), while rotation() is the identity and
// lossyScale() (2, 1, 1).
TEST(TransformMatrix, NonUniformScaleUnderATurnedParentShearsTheChildExactly) {
    Engine e;
    Transform& parent = e.createObject("Stretched").transform();
    Transform& child = e.createObject("TurnedBack", &parent).transform();
    parent.setLocalPosition({1, 2, 3});
    parent.setLocalRotation(Quat::angleAxis(45, Vec3::forward()));
    parent.setLocalScale({2, 1, 1});
    child.setLocalRotation(Quat::angleAxis(-45, Vec3::forward()));
    child.setLocalPosition({1, 0, 0});
    std::string diff;
    compareNear(diff, "x axis", child.transformVector(Vec3::right()), {1.5f, 0.5f, 0}, 1e-6f);
    compareNear(diff, "y axis", child.transformVector(Vec3::up()), {0.5f, 1.5f, 0}, 1e-6f);
    compareNear(diff, "z axis", child.transformVector(Vec3::forward()), {0, 0, 1}, 1e-6f);
    // Its origin: parent's origin plus R45 of (2, 0, 0).
    compareNear(diff, "origin", child.position(), {1 + std::sqrt(2.0f), 2 + std::sqrt(2.0f), 3}, 1e-6f);
    compareNear(diff, "point", child.transformPoint({1, 1, 1}), child.position() + Vec3{2, 2, 1}, 1e-6f);
    compareNear(diff, "inverse of the x axis image", child.inverseTransformVector({1.5f, 0.5f, 0}), Vec3::right(), 1e-6f);
    compareNear(diff, "inverse point", child.inverseTransformPoint(child.position() + Vec3{2, 2, 1}), {1, 1, 1}, 1e-6f);
    EXPECT_TRUE(diff.empty()) << diff;
    EXPECT_TRUE(matchesWalk(child, 1e-6f));
    EXPECT_TRUE(matchesCold(child));
}

// A zero scale component flattens that local axis. Going into the flattened
// frame, that axis reads 0 (never infinity or NaN), and a child below sees
// it as 0 too; going out, the local component on that axis has no effect.
TEST(TransformMatrix, ZeroScaleAxisReadsZeroInsideAndIsIgnoredOutward) {
    struct Case {
        const char* name;
        Vec3 scale;
        bool onParent;  // flatten the parent instead of the middle node
    };
    const Case kCases[] = {
        {"x flattened", {0, 1.5f, 0.5f}, false}, {"y flattened", {2, 0, 1}, false},
        {"z flattened", {0.75f, 1, 0}, false},   {"all flattened", {0, 0, 0}, false},
        {"parent's x flattened", {0, 1, 1}, true}, {"parent's y and z flattened", {1, 0, 0}, true},
    };
    const Vec3 world{2.5f, -1.0f, 4.0f};
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        Engine e;
        Transform& p = e.createObject("p").transform();
        Transform& n = e.createObject("n", &p).transform();
        Transform& c = e.createObject("c", &n).transform();
        Chain::place(p, {1, -2, 0.5f}, {15, 40, -5}, {1.25f, 0.8f, 1.1f});
        Chain::place(n, {0.3f, 0.6f, -0.9f}, {-30, 10, 70}, {1, 1, 1});
        Chain::place(c, {0.2f, 0.1f, 0.4f}, {5, -60, 20}, {1.1f, 0.9f, 1.3f});
        (void)c.inverseTransformPoint(world);  // warm, so the flattening must drop it
        Transform& flat = k.onParent ? p : n;
        flat.setLocalScale(k.scale);
        for (const Transform* t : {&p, &n, &c}) {
            const Vec3 local = t->inverseTransformPoint(world), dir = t->inverseTransformVector(world);
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(std::isfinite(local[i]) && std::isfinite(dir[i])) << t->gameObject().name() << " axis " << i;
                if (t == &flat && k.scale[i] == 0) {
                    EXPECT_EQ(local[i], 0.0f) << "axis " << i;
                    EXPECT_EQ(dir[i], 0.0f) << "axis " << i;
                }
            }
            EXPECT_TRUE(matchesWalk(*t));
        }
        for (int i = 0; i < 3; ++i) {
            if (k.scale[i] != 0) continue;
            Vec3 a{0.4f, -0.7f, 1.2f}, b = a;
            b[i] = -25.0f;
            const Vec3 pa = flat.transformPoint(a), pb = flat.transformPoint(b);
            const Vec3 va = flat.transformVector(a), vb = flat.transformVector(b);
            EXPECT_TRUE(pa.x == pb.x && pa.y == pb.y && pa.z == pb.z) << "point moved along flattened axis " << i;
            EXPECT_TRUE(va.x == vb.x && va.y == vb.y && va.z == vb.z) << "vector moved along flattened axis " << i;
        }
        EXPECT_TRUE(matchesCold(c));
    }
}

// A point held in an ancestor's frame (the car's centre-of-mass marker) reads
// the same bits however the ancestor moves, agrees with the world round trip
// to rounding, and falls back to that round trip for a transform not below.
TEST(TransformPositionIn, HoldsStillWhileTheAncestorMovesAndMatchesTheRoundTrip) {
    Engine e;
    Transform& car = e.createObject("Car").transform();
    Transform& body = e.createObject("Body", &car).transform();
    Transform& marker = e.createObject("Marker", &body).transform();
    Transform& other = e.createObject("Other").transform();
    body.setLocalPosition({0.1f, 0.4f, -0.2f});
    body.setLocalRotation(Quat::fromEuler(3, 20, -4));
    body.setLocalScale({1.1f, 0.9f, 1.0f});
    marker.setLocalPosition({0.0f, -0.35f, 0.12f});
    other.setPosition({5, 1, 2});

    const Vec3 held = marker.positionIn(car);
    EXPECT_EQ(marker.positionIn(body), marker.localPosition());
    EXPECT_EQ(car.positionIn(car), Vec3{});
    for (int i = 0; i < 50; ++i) {
        car.setPositionAndRotation({i * 1.37f, 0.2f * i, -3.1f * i}, Quat::fromEuler(i * 0.7f, i * 7.3f, -i * 1.1f));
        const Vec3 now = marker.positionIn(car);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(now.x), std::bit_cast<std::uint32_t>(held.x)) << "step " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(now.y), std::bit_cast<std::uint32_t>(held.y)) << "step " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(now.z), std::bit_cast<std::uint32_t>(held.z)) << "step " << i;
        const Vec3 roundTrip = car.inverseTransformPoint(marker.position());
        EXPECT_NEAR(now.x, roundTrip.x, 1e-4f);
        EXPECT_NEAR(now.y, roundTrip.y, 1e-4f);
        EXPECT_NEAR(now.z, roundTrip.z, 1e-4f);
    }
    const Vec3 fallback = other.positionIn(car), want = car.inverseTransformPoint(other.position());
    EXPECT_EQ(fallback, want);
}

}  // namespace
