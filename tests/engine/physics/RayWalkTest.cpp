// The world's own broadphase walk for line queries against Bullet's: the
// same objects handed on for a closer look, in the same order, for every ray.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

GameObject& staticBox(Engine& e, const std::string& name, Vec3 at, Vec3 size, bool trigger = false) {
    GameObject& o = e.createObject(name);
    o.transform().setPosition(at);
    auto& box = o.addComponent<BoxCollider>();
    box.size = size;
    box.isTrigger = trigger;
    return o;
}

// A flat mesh square from `lo` to `hi` (x and z, metres) at height y: its
// box has no height, and its faces sit on the exact coordinates the rays
// below start and end on.
void flatMesh(Engine& e, const std::string& name, float lo, float hi, float y) {
    auto& mesh = e.createObject(name).addComponent<MeshCollider>();
    mesh.vertices = {{lo, y, lo}, {hi, y, lo}, {lo, y, hi}, {hi, y, hi}};
    mesh.indices = {0, 2, 1, 1, 2, 3};
}

// A track's mix: a long ground and walls whose boxes wrap most of the tree,
// a wide trigger, a grass patch level with the ground (rays there meet two
// objects at the same height), rows of small props, bodies awake and asleep,
// and a car.
void buildTrack(Engine& e) {
    flatMesh(e, "Ground", -150, 150, 0);
    flatMesh(e, "Grass", 32, 96, 0);
    staticBox(e, "Wall N", {0, 1.5f, 152}, {304, 3, 4});
    staticBox(e, "Wall S", {0, 1.5f, -152}, {304, 3, 4});
    staticBox(e, "Wall E", {152, 1.5f, 0}, {4, 3, 304});
    staticBox(e, "Wall W", {-152, 1.5f, 0}, {4, 3, 304});
    staticBox(e, "Zone", {0, 0, 0}, {600, 40, 600}, true);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 6; ++j) staticBox(e, "Prop", {-60.0f + 10 * i, 0.5f, -30.0f + 12 * j}, {1, 1, 1});
    for (int i = 0; i < 8; ++i) {
        GameObject& cone = staticBox(e, "Cone", {-20.0f + 5 * i, 0.4f, 20}, {0.4f, 0.8f, 0.4f});
        cone.addComponent<RigidBody>().mass = 4;
    }
    makeCar(e, {3, kRideHeight, -4});
}

// Ray ends from a few exact coordinates (the meshes' edges and height, the
// props' rows, the walls, where things are moved to) and from anywhere, so that some rays start or end exactly on
// a box's face or run along one.
float coordinate(std::mt19937& rng, float lo, float hi) {
    static const float exact[] = {-150, 150, 32, 96, 0, -60, -30, 50, 20, 0.5f, -0.5f, 152, -152, 151, 1.5f, 7, -5};
    std::uniform_int_distribution<int> pick(0, 1);
    if (pick(rng) == 0) return exact[std::uniform_int_distribution<int>(0, std::size(exact) - 1)(rng)];
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// A ray of one of the kinds the game casts, any ray at all, or now and then
// one of no length (i picks).
void randomRay(std::mt19937& rng, int i, Vec3& from, Vec3& to) {
    from = {coordinate(rng, -200, 200), coordinate(rng, -5, 30), coordinate(rng, -200, 200)};
    switch (i % 4) {
        case 0:  // a wheel's short ray straight down
            to = from + Vec3{0, -std::uniform_real_distribution<float>(0.01f, 2)(rng), 0};
            break;
        case 1:  // along an axis
            to = from;
            (i % 3 == 0 ? to.x : i % 3 == 1 ? to.z : to.y) += std::uniform_real_distribution<float>(-100, 100)(rng);
            break;
        case 2:  // nearly straight down, as from a leaning car
            to = from + Vec3{std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng), -1.2f,
                             std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng)};
            break;
        default:  // anywhere to anywhere
            to = {coordinate(rng, -200, 200), coordinate(rng, -5, 30), coordinate(rng, -200, 200)};
    }
    if (i % 97 == 0) to = from;  // no length: no direction either
}

// Rays in every state the still part of the world goes through: new, settled
// (the cones asleep and moved into Bullet's fixed tree), and just after each
// kind of change to it, both before and after the world indexes it again.
TEST(Queries, BroadphaseWalkHandsOnBulletsObjectsInBulletsOrder) {
    Engine e;
    buildTrack(e);
    PhysicsWorld& world = PhysicsWorld::of(e);
    GameObject* wallN = e.find("Wall N");
    GameObject* wallE = e.find("Wall E");
    GameObject* prop = e.find("Prop");
    GameObject* cone = e.find("Cone");
    ASSERT_TRUE(wallN && wallE && prop && cone);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"none: new", [] {}},
        // Long enough for Bullet to finish reshaping its fixed tree, so that
        // only the changes below move it.
        {"none: settled", [&] { e.runFrames(200, kStep); }},
        {"wall moved", [&] { wallN->transform().setPosition({0, 1.5f, 20}); }},
        {"prop destroyed", [&] { e.destroy(*prop); }},
        {"prop added", [&] { staticBox(e, "New prop", {7, 0.5f, 7}, {2, 1, 2}); }},
        {"cone woken", [&] { cone->getComponent<RigidBody>()->setVelocity({0, 3, 1}); }},
        {"wall disabled", [&] { wallE->setActive(false); }},
    };
    std::mt19937 rng(7);
    int rays = 0, withSeveral = 0, viaGrid = 0;
    for (const Change& change : changes) {
        change.apply();
        for (int settle : {0, 1, 40}) {
            // No step: the queries take the change in at once.
            if (settle == 0) world.markStructureChanged();
            e.runFrames(settle, kStep);
            for (int i = 0; i < 1000; ++i) {
                Vec3 from, to;
                randomRay(rng, i, from, to);
                const PhysicsWorld::RayWalks walks = world.rayWalksForTests(from, to);
                ++rays;
                if (walks.bullets.size() > 1) ++withSeveral;
                if (walks.viaGrid) ++viaGrid;
                ASSERT_EQ(walks.ours, walks.bullets)
                    << change.what << ", " << settle << " steps on: ray " << i << " from (" << from.x << ", " << from.y
                    << ", " << from.z << ") to (" << to.x << ", " << to.y << ", " << to.z << ")";
            }
        }
    }
    EXPECT_GT(withSeveral, rays / 10) << "many rays should meet several boxes (the trigger and the ground at least)";
    EXPECT_GT(viaGrid, rays / 3) << "the short rays of a settled world go through the grid";
}

// The bare car's world: one leaf in each of Bullet's trees (the ground in
// the fixed one once it has settled, the car in the dynamic one), which the
// world tests without forming a window.
TEST(Queries, BroadphaseWalkOfATwoObjectWorldMatchesBullets) {
    Engine e;
    flatMesh(e, "Ground", -150, 150, 0);
    makeCar(e, {3, kRideHeight, -4});
    PhysicsWorld& world = PhysicsWorld::of(e);
    std::mt19937 rng(11);
    int met = 0;
    for (int frames : {0, 1, 5, 40}) {
        e.runFrames(frames, kStep);
        for (int i = 0; i < 2000; ++i) {
            Vec3 from, to;
            randomRay(rng, i, from, to);
            const PhysicsWorld::RayWalks walks = world.rayWalksForTests(from, to);
            if (!walks.bullets.empty()) ++met;
            ASSERT_EQ(walks.ours, walks.bullets) << frames << " frames on: ray " << i << " from (" << from.x << ", "
                                                 << from.y << ", " << from.z << ") to (" << to.x << ", " << to.y
                                                 << ", " << to.z << ")";
        }
    }
    EXPECT_GT(met, 500) << "many rays should reach the ground or the car";
}

// Still worlds of every size the grid must take: none at all (bodies only),
// one prop (too few to index: walked), eight props (the fewest indexed),
// props spread over 6 km (the cells grow until they are few enough), and
// grounds too big for any cell (no cells: every ray looks at each of them).
// Settled, every ray hands on Bullet's objects in Bullet's order.
TEST(Queries, BroadphaseWalkMatchesBulletsForEveryShapeOfStillWorld) {
    struct Case {
        const char* what;
        float spread;  // m: half the side of the square the rays start and end in
        std::function<void(Engine&)> build;
        bool grid;  // the rays should go through the grid
    };
    const Case cases[] = {
        {"bodies only", 10,
         [](Engine& e) {
             GameObject& crate = staticBox(e, "Crate", {2, 0.5f, -3}, {3, 1, 3});
             crate.addComponent<RigidBody>().useGravity = false;
         },
         false},
        {"one prop", 10, [](Engine& e) { staticBox(e, "Prop", {2, 0.5f, -3}, {3, 1, 3}); }, false},
        {"eight props, the fewest the world indexes", 10,
         [](Engine& e) {
             for (int i = 0; i < 8; ++i) staticBox(e, "Prop", {-8.0f + 2.5f * i, 0.5f, i % 2 ? 3.0f : -3.0f}, {1, 1, 1});
         },
         true},
        {"props over 6 km", 3000,
         [](Engine& e) {
             for (int i = 0; i < 40; ++i)
                 for (int j = 0; j < 40; ++j)
                     staticBox(e, "Prop", {-3000.0f + 150 * i, 0.5f, -3000.0f + 150 * j}, {4, 1, 4});
         },
         true},
        {"eight grounds, each past any cell", 400,
         [](Engine& e) {
             for (int i = 0; i < 8; ++i) flatMesh(e, "Ground", -400.0f + 10 * i, 400.0f - 10 * i, 0.1f * i);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        c.build(e);
        PhysicsWorld& world = PhysicsWorld::of(e);
        e.runFrames(200, kStep);  // Bullet's fixed tree settled
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> across(-c.spread, c.spread);
        int viaGrid = 0, met = 0;
        for (int i = 0; i < 2000; ++i) {
            const Vec3 from{across(rng), std::uniform_real_distribution<float>(-1, 3)(rng), across(rng)};
            // Mostly short rays (the grid's), some long.
            const float reach = i % 5 == 0 ? c.spread : 6.0f;
            const Vec3 to = from + Vec3{std::uniform_real_distribution<float>(-reach, reach)(rng), -2.0f,
                                        std::uniform_real_distribution<float>(-reach, reach)(rng)};
            const PhysicsWorld::RayWalks walks = world.rayWalksForTests(from, to);
            if (walks.viaGrid) ++viaGrid;
            if (!walks.bullets.empty()) ++met;
            ASSERT_EQ(walks.ours, walks.bullets) << "ray " << i << " from (" << from.x << ", " << from.y << ", "
                                                 << from.z << ") to (" << to.x << ", " << to.y << ", " << to.z << ")";
        }
        EXPECT_EQ(viaGrid > 0, c.grid) << viaGrid << " rays through the grid";
        EXPECT_GT(met, 20) << "many rays should meet the world's objects";
    }
}

}  // namespace
