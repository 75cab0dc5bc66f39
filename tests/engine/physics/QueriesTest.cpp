// Ray and shape queries: hits and their options, and the ray cache, which
// must answer a repeated ray only while nothing the ray sees has changed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

TEST(Queries, RaycastReportsTheHitAndHonoursItsOptions) {
    Engine e;
    MeshCollider& ground = makeGround(e, 50, 10);
    Car car = makeCar(e, {0, kRideHeight, 0});
    GameObject& zone = e.createObject("Zone");
    zone.transform().setPosition({0, 3, 0});
    auto& trig = zone.addComponent<BoxCollider>();
    trig.isTrigger = true;
    trig.size = {4, 1, 4};
    PhysicsWorld& world = PhysicsWorld::of(e);

    RaycastHit hit;
    ASSERT_TRUE(world.raycast({0, 10, 0}, {0, -1, 0}, 100, &hit)) << "the world is built for queries before any step";
    EXPECT_EQ(hit.collider, car.box) << "the trigger is skipped by default";
    EXPECT_EQ(hit.rigidbody, car.body);
    EXPECT_EQ(hit.gameObject(), car.root);
    EXPECT_NEAR(hit.point.y, kRideHeight + 0.9f, 1e-3f);
    EXPECT_NEAR(hit.distance, 10 - hit.point.y, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);

    QueryOptions withTriggers;
    withTriggers.hitTriggers = true;
    ASSERT_TRUE(world.raycast({0, 10, 0}, {0, -1, 0}, 100, &hit, withTriggers));
    EXPECT_EQ(hit.collider, &trig);
    EXPECT_EQ(hit.rigidbody, nullptr);

    QueryOptions skipCar;
    skipCar.ignoreBody = car.body;
    ASSERT_TRUE(world.raycast({0, 10, 0}, {0, -1, 0}, 100, &hit, skipCar));
    EXPECT_EQ(hit.collider, &ground);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);

    QueryOptions groundOnly;
    car.root->setLayer(8);
    e.runFrame(kStep);
    groundOnly.layerMask = ~(1u << 8);
    ASSERT_TRUE(world.raycast({0, 10, 0}, {0, -1, 0}, 100, &hit, groundOnly));
    EXPECT_EQ(hit.collider, &ground);

    EXPECT_FALSE(world.raycast({0, 10, 0}, {0, -1, 0}, 5, &hit, skipCar)) << "too short";
    EXPECT_FALSE(world.linecast({0, 10, 0}, {0, 9, 0}, &hit));
    EXPECT_TRUE(world.linecast({0, 10, 0}, {0, -1, 0}, &hit, skipCar));

    const std::vector<RaycastHit> all = world.raycastAll({0, 10, 0}, {0, -1, 0}, 100, withTriggers);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].collider, &trig);
    EXPECT_EQ(all[1].collider, car.box);
    EXPECT_EQ(all[2].collider, &ground);
}

// The world answers a repeated query from its cache. Each case changes the
// world between two identical rays straight down onto a wall standing on the
// ground (or onto the ground through a car) without a physics step; the
// second answer must be what a fresh Bullet ray gives, and only an unchanged
// world may answer from the cache.
TEST(Queries, RepeatedRayIsAnsweredFromTheCacheOnlyWhileNothingItSeesChanged) {
    enum class Expect { Wall, Ground, Box, Car };
    struct Case {
        const char* change;
        bool cached;
        Expect second;
    };
    const Case cases[] = {
        {"nothing", true, Expect::Wall},
        {"wall disabled", false, Expect::Ground},
        {"wall moved to a masked layer", false, Expect::Ground},
        {"box added above the wall", false, Expect::Box},
        {"car's centre of mass shifted, car ignored", true, Expect::Ground},
        {"car's centre of mass shifted, car not ignored", false, Expect::Car},
        {"wall moved away, then a step", false, Expect::Ground},
        {"wall moved here from afar, then a step", false, Expect::Wall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Engine e;
        MeshCollider& ground = makeGround(e, 50, 10);
        const std::string change = c.change;
        const bool fromAfar = change == "wall moved here from afar, then a step";
        GameObject& w = wall(e, {0, 1, fromAfar ? 30.0f : 0.0f}, {4, 2, 4});
        Car car = makeCar(e, {20, kRideHeight, 0});
        e.runFrame(kStep);
        PhysicsWorld& world = PhysicsWorld::of(e);
        const bool overCar = change.rfind("car's", 0) == 0;
        const Vec3 from = overCar ? Vec3{20, 10, 0} : Vec3{0, 10, 0}, to = from - Vec3{0, 20, 0};
        QueryOptions opts;
        opts.layerMask = ~(1u << 8);
        if (change == "car's centre of mass shifted, car ignored") opts.ignoreBody = car.body;

        RaycastHit first;
        ASSERT_TRUE(world.linecast(from, to, &first, opts));
        if (change == "wall disabled") w.getComponent<BoxCollider>()->setEnabled(false);
        if (change == "wall moved to a masked layer") w.setLayer(8);
        if (change == "wall moved away, then a step" || fromAfar) {
            // Several steps: a static object left alone for a while sits in
            // Bullet's tree of fixed objects, and must still be found where
            // it was moved to.
            e.runFrames(5, kStep);
            w.transform().setPosition({0, 1, fromAfar ? 0.0f : 30.0f});
            e.runFrame(kStep);
        }
        BoxCollider* box = nullptr;
        if (change == "box added above the wall") {
            GameObject& b = e.createObject("Box");
            b.transform().setPosition({0, 5, 0});
            box = &b.addComponent<BoxCollider>();
        }
        if (overCar) {
            // The car's shape stays where it is, but its Bullet object moves:
            // a ray that can meet the car must be cast again.
            if (!opts.ignoreBody) {
                ASSERT_EQ(first.collider, car.box);
            }
            car.body->setCenterOfMass({0, 0.25f, 0.3f});
        }

        const std::uint64_t hitsBefore = world.rayCacheHits();
        RaycastHit second;
        ASSERT_TRUE(world.linecast(from, to, &second, opts));
        EXPECT_EQ(world.rayCacheHits() - hitsBefore, c.cached ? 1u : 0u);
        const Collider* want = c.second == Expect::Wall     ? static_cast<Collider*>(w.getComponent<BoxCollider>())
                               : c.second == Expect::Ground ? static_cast<Collider*>(&ground)
                               : c.second == Expect::Box    ? static_cast<Collider*>(box)
                                                            : static_cast<Collider*>(car.box);
        EXPECT_EQ(second.collider, want);
        if (c.cached) {
            EXPECT_EQ(second.point, first.point);
            EXPECT_EQ(second.distance, first.distance);
        }
    }
}

// Six cars' wheels ask their rays again and again between two steps: every
// one of them must stay answered, none pushing another out. (With one answer
// per slot, some of 24 rays almost always shared a slot and were cast anew on
// every ask.) The answers must still be the fresh rays'.
TEST(Queries, ManyRepeatedRaysAreAllAnsweredFromTheCache) {
    Engine e;
    makeGround(e, 50, 10);
    e.runFrame(kStep);
    PhysicsWorld& world = PhysicsWorld::of(e);
    std::vector<std::pair<Vec3, RaycastHit>> rays;
    for (int car = 0; car < 6; ++car)
        for (int wheel = 0; wheel < 4; ++wheel) {
            const Vec3 from{-20.0f + 7.3f * static_cast<float>(car) + (wheel % 2 ? 0.8f : -0.8f), 0.9f,
                            3.1f * static_cast<float>(car) + (wheel < 2 ? 1.3f : -1.3f)};
            RaycastHit hit;
            ASSERT_TRUE(world.linecast(from, from - Vec3{0, 1.5f, 0}, &hit));
            rays.emplace_back(from, hit);
        }
    const std::uint64_t hitsBefore = world.rayCacheHits();
    for (int round = 0; round < 3; ++round)
        for (const auto& [from, first] : rays) {
            RaycastHit again;
            ASSERT_TRUE(world.linecast(from, from - Vec3{0, 1.5f, 0}, &again));
            EXPECT_EQ(again.point, first.point);
            EXPECT_EQ(again.collider, first.collider);
        }
    EXPECT_EQ(world.rayCacheHits() - hitsBefore, 3 * rays.size());
}

// Colliders left alone are not looked at in full every step; whatever
// changes one afterwards must still reach the world by the next step. A ray
// straight down at the origin finds the top of a wall under a parent object
// (or of a parked body's box), each case changing one thing after the scene
// has sat still for a while.
TEST(Queries, ColliderLeftAloneStillPicksUpEveryChange) {
    enum class Expect { Wall, Ground, Body };
    struct Case {
        const char* change;
        Expect hit;
        float top;  // m, height of the hit
    };
    const Case cases[] = {
        {"nothing", Expect::Wall, 2.0f},
        {"parent moved away", Expect::Ground, 0.0f},
        {"parent scaled up", Expect::Wall, 4.0f},
        {"wall made a root, world pose kept, then moved", Expect::Ground, 0.0f},
        {"size grown", Expect::Wall, 3.0f},
        {"centre raised", Expect::Wall, 3.0f},
        {"moved to a masked layer", Expect::Ground, 0.0f},
        {"mesh given a new ground, vertices edited in place", Expect::Ground, -1.0f},
        {"parked body's box raised", Expect::Body, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const std::string change = c.change;
        Engine e;
        MeshCollider& ground = makeGround(e, 50, 10);
        GameObject& parent = e.createObject("Parent");
        GameObject& w = e.createObject("Wall", &parent.transform());
        w.transform().setLocalPosition({0, 1, 0});
        auto& box = w.addComponent<BoxCollider>();
        box.size = {4, 2, 4};
        const bool bodyCase = change == "parked body's box raised";
        if (bodyCase) box.setEnabled(false);  // the body stands where the wall was
        GameObject& parked = e.createObject("Parked");
        parked.transform().setPosition({0, 0.5f, bodyCase ? 0.0f : 30.0f});
        auto& body = parked.addComponent<RigidBody>();
        body.mass = 20;
        auto& parkedBox = parked.addComponent<BoxCollider>();
        parkedBox.size = {2, 1, 2};
        e.runFor(4.0f);
        ASSERT_TRUE(body.isSleeping());

        if (change == "parent moved away") parent.transform().setPosition({30, 0, -30});
        if (change == "parent scaled up") parent.transform().setLocalScale({1, 2, 1});
        if (change == "wall made a root, world pose kept, then moved") {
            w.transform().setParent(nullptr, true);
            e.runFrame(kStep);
            w.transform().setLocalPosition({30, 1, -30});
        }
        if (change == "size grown") box.size = {4, 4, 4};
        if (change == "centre raised") box.center = {0, 1, 0};
        if (change == "moved to a masked layer") w.setLayer(8);
        if (change == "mesh given a new ground, vertices edited in place") {
            for (Vec3& v : ground.vertices) v.y = -1.0f;
            ground.markShapeChanged();
            w.setLayer(8);
        }
        if (bodyCase) parkedBox.center = {0, 0.5f, 0};
        e.runFrame(kStep);
        QueryOptions opts;
        opts.layerMask = ~(1u << 8);
        RaycastHit hit;
        ASSERT_TRUE(PhysicsWorld::of(e).linecast({0, 10, 0}, {0, -10, 0}, &hit, opts));
        const Collider* want = c.hit == Expect::Wall     ? static_cast<Collider*>(&box)
                               : c.hit == Expect::Ground ? static_cast<Collider*>(&ground)
                                                         : static_cast<Collider*>(&parkedBox);
        EXPECT_EQ(hit.collider, want);
        EXPECT_NEAR(hit.point.y, c.top, 0.02f);
    }
}

// The sync compares every collider's own fields each step; each field of a
// round shape left alone for a while must still reshape it when written.
TEST(Queries, RoundCollidersPickUpEveryFieldChange) {
    struct Case {
        const char* change;
        float top;  // m, where a ray straight down meets the shape
    };
    const Case cases[] = {
        {"nothing", 1.0f},
        {"sphere radius", 2.0f},
        {"sphere centre", 1.5f},
        {"capsule radius", 1.5f},
        {"capsule height", 3.0f},
        {"capsule centre", 1.5f},
        {"capsule laid along x", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const std::string change = c.change;
        Engine e;
        GameObject& o = e.createObject("Round");
        o.transform().setPosition({0, 0, 0});
        const bool sphere = change.rfind("sphere", 0) == 0 || change == "nothing";
        SphereCollider* ball = nullptr;
        CapsuleCollider* pill = nullptr;
        if (sphere) {
            ball = &o.addComponent<SphereCollider>();
            ball->radius = 1;
        } else {
            pill = &o.addComponent<CapsuleCollider>();
            pill->radius = 0.5f;
            pill->height = 2;  // top at 1 m, standing along y
        }
        e.runFor(0.1f);
        if (change == "sphere radius") ball->radius = 2;
        if (change == "sphere centre") ball->center = {0, 0.5f, 0};
        if (change == "capsule radius") pill->radius = 1.5f;  // wider than half the height: a ball
        if (change == "capsule height") pill->height = 6;
        if (change == "capsule centre") pill->center = {0, 0.5f, 0};
        if (change == "capsule laid along x") pill->direction = 0;
        e.runFrame(kStep);
        RaycastHit hit;
        ASSERT_TRUE(PhysicsWorld::of(e).linecast({0, 10, 0}, {0, -10, 0}, &hit));
        EXPECT_NEAR(hit.point.y, c.top, 0.02f);
    }
}

// A capsule's height is scaled along its axis and its radius by the largest
// scale across it; what the height leaves between the caps is straight (none
// once the caps meet: a ball). Rays from above and from the side find its top
// and its flank.
TEST(Queries, ScaledCapsuleTakesItsHeightAlongItsAxisAndItsRadiusAcross) {
    struct Case {
        const char* what;
        int direction;
        Vec3 scale;
        float top, side;  // m: highest y and largest x of the shape
    };
    const Case cases[] = {
        {"standing, stretched tall", 1, {1, 2, 1}, 2.0f, 0.5f},
        {"standing, widened to a ball", 1, {3, 1, 1}, 1.5f, 1.5f},
        {"along x, stretched along it", 0, {2, 1, 1}, 0.5f, 2.0f},
        {"along x, mirrored", 0, {-2, 1, 1}, 0.5f, 2.0f},
        {"along z, widest across in y", 2, {1, 3, 5}, 1.5f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        GameObject& o = e.createObject("Pill");
        o.transform().setLocalScale(c.scale);
        auto& pill = o.addComponent<CapsuleCollider>();
        pill.radius = 0.5f;
        pill.height = 2;
        pill.direction = c.direction;
        e.runFrame(kStep);
        RaycastHit hit;
        ASSERT_TRUE(PhysicsWorld::of(e).linecast({0, 20, 0}, {0, -20, 0}, &hit));
        EXPECT_NEAR(hit.point.y, c.top, 0.02f);
        ASSERT_TRUE(PhysicsWorld::of(e).linecast({20, 0, 0}, {-20, 0, 0}, &hit));
        EXPECT_NEAR(hit.point.x, c.side, 0.02f);
    }
}

// A hull stands where its points are, scaled by its object's scale: it is not
// moved onto its own centre. The middle of the points' box is only where a
// body made of it has its centre of mass. (Points off the object's origin,
// so moving them would show.)
TEST(Queries, HullStandsWhereItsPointsAre) {
    for (const bool body : {false, true}) {
        SCOPED_TRACE(body ? "a body's hull" : "a static hull");
        Engine e;
        PhysicsWorld::of(e).setGravity({});
        GameObject& o = e.createObject("Hull");
        o.transform().setPositionAndRotation({0, 0, 3}, Quat::identity());
        o.transform().setLocalScale({2, 1, 1});
        RigidBody* rb = body ? &o.addComponent<RigidBody>() : nullptr;
        auto& hull = o.addComponent<ConvexHullCollider>();
        for (float x : {5.0f, 6.0f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) hull.points.push_back({x, y, z});
        e.runFrame(kStep);
        RaycastHit hit;
        constexpr float kMargin = 0.06f;  // m: Bullet's hull margin and then some
        ASSERT_TRUE(PhysicsWorld::of(e).linecast({-20, 0, 3}, {20, 0, 3}, &hit));
        EXPECT_NEAR(hit.point.x, 10.0f, kMargin) << "near face";
        ASSERT_TRUE(PhysicsWorld::of(e).linecast({20, 0, 3}, {-20, 0, 3}, &hit));
        EXPECT_NEAR(hit.point.x, 12.0f, kMargin) << "far face";
        EXPECT_FALSE(PhysicsWorld::of(e).linecast({0, 20, 3}, {0, -20, 3})) << "nothing at the object's origin";
        if (rb) EXPECT_NEAR(rb->worldCenterOfMass().x, 11.0f, 1e-4f);
    }
}

}  // namespace
