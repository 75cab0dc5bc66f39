// Line queries against triangle meshes through the meshes' grids, against
// Bullet's own tests: the same triangles tested in the same order, and the
// same answers to the bit, for every ray and after every kind of change to a
// mesh.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameVec3(Vec3 a, Vec3 b) { return sameFloat(a.x, b.x) && sameFloat(a.y, b.y) && sameFloat(a.z, b.z); }

// Tiles of `tile` metres from -half to half, two triangles each (both
// covering the tile's whole box, as the test pad's ground does).
MeshCollider& tiledMesh(Engine& e, const std::string& name, float half, float tile, Vec3 at = {}, Quat rot = {}) {
    GameObject& o = e.createObject(name);
    o.transform().setPositionAndRotation(at, rot);
    auto& mesh = o.addComponent<MeshCollider>();
    const int n = static_cast<int>(2 * half / tile);
    for (int iz = 0; iz <= n; ++iz)
        for (int ix = 0; ix <= n; ++ix) mesh.vertices.push_back({-half + ix * tile, 0, -half + iz * tile});
    for (int iz = 0; iz < n; ++iz)
        for (int ix = 0; ix < n; ++ix) {
            const std::uint32_t a = iz * (n + 1) + ix, b = a + 1, c = a + (n + 1), d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    return mesh;
}

// Meshes of the kinds a track has, each in a world of its own:
struct MeshCase {
    const char* what;
    MeshCollider& (*build)(Engine&);
};
const MeshCase kMeshes[] = {
    {"the test pad's ground: 50 m tiles", [](Engine& e) -> MeshCollider& { return tiledMesh(e, "Ground", 300, 50); }},
    {"fine 10 m cells, tilted and moved",
     [](Engine& e) -> MeshCollider& {
         return tiledMesh(e, "Ground", 150, 10, {4, -1, 7}, Quat::angleAxis(-8, Vec3::right()));
     }},
    {"a wall: a mesh standing on end, thin across x",
     [](Engine& e) -> MeshCollider& {
         return tiledMesh(e, "Wall", 40, 4, {20, 0, 0}, Quat::angleAxis(90, Vec3::forward()));
     }},
    // One triangle over the whole mesh (too big for the grid: every ray
    // looks at it) among small ones at the same height, so that rays meet a
    // big and a small leaf in one walk, in Bullet's order.
    {"a huge triangle over small ones",
     [](Engine& e) -> MeshCollider& {
         MeshCollider& m = tiledMesh(e, "Ground", 60, 6);
         const auto base = static_cast<std::uint32_t>(m.vertices.size());
         m.vertices.insert(m.vertices.end(), {{-400, 0, -400}, {400, 0, -400}, {-400, 0, 400}});
         m.indices.insert(m.indices.end(), {base, base + 2, base + 1});
         return m;
     }},
};

// Ray ends on the meshes' exact coordinates (tile edges, their height) or
// anywhere, so that some rays start or end on a face or run along an edge.
float coordinate(std::mt19937& rng, float lo, float hi) {
    static const float exact[] = {0, 50, -50, 100, 6, -6, 10, 20, 300, -300, 150, 40, -1};
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
        return exact[std::uniform_int_distribution<int>(0, std::size(exact) - 1)(rng)];
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// A wheel's short ray straight or nearly straight down, a ray along an
// axis, any ray at all, and now and then one of no length (i picks).
void randomRay(std::mt19937& rng, int i, Vec3& from, Vec3& to) {
    from = {coordinate(rng, -320, 320), coordinate(rng, -3, 10), coordinate(rng, -320, 320)};
    switch (i % 4) {
        case 0:
            to = from + Vec3{0, -std::uniform_real_distribution<float>(0.01f, 3)(rng), 0};
            break;
        case 1:
            to = from + Vec3{std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng), -1.2f,
                             std::uniform_real_distribution<float>(-0.05f, 0.05f)(rng)};
            break;
        case 2:
            to = from;
            (i % 3 == 0 ? to.x : i % 3 == 1 ? to.z : to.y) += std::uniform_real_distribution<float>(-30, 30)(rng);
            break;
        default:
            to = {coordinate(rng, -320, 320), coordinate(rng, -3, 10), coordinate(rng, -320, 320)};
    }
    if (i % 97 == 0) to = from;
}

std::string describe(const char* what, int i, Vec3 from, Vec3 to) {
    return std::string(what) + ": ray " + std::to_string(i) + " from (" + std::to_string(from.x) + ", " +
           std::to_string(from.y) + ", " + std::to_string(from.z) + ") to (" + std::to_string(to.x) + ", " +
           std::to_string(to.y) + ", " + std::to_string(to.z) + ")";
}

// The world's answer and Bullet's, bit for bit.
void expectSameAnswer(PhysicsWorld& world, Vec3 from, Vec3 to, const std::string& where, int& hits) {
    RaycastHit ours, bullets;
    const bool found = world.linecast(from, to, &ours);
    ASSERT_EQ(found, world.bulletLinecastForTests(from, to, &bullets)) << where;
    if (!found) return;
    ++hits;
    EXPECT_TRUE(sameVec3(ours.point, bullets.point) && sameVec3(ours.normal, bullets.normal) &&
                sameFloat(ours.distance, bullets.distance) && ours.collider == bullets.collider)
        << where;
}

TEST(MeshRays, GridTestsBulletsTrianglesInBulletsOrder) {
    for (const MeshCase& c : kMeshes) {
        Engine e;
        MeshCollider& mesh = c.build(e);
        PhysicsWorld& world = PhysicsWorld::of(e);
        std::mt19937 rng(5);
        int viaGrid = 0, withSeveral = 0;
        const int rays = 4000;
        for (int i = 0; i < rays; ++i) {
            Vec3 from, to;
            randomRay(rng, i, from, to);
            const PhysicsWorld::MeshRayTriangles t = world.meshRayTrianglesForTests(mesh, from, to);
            if (t.viaGrid) ++viaGrid;
            if (t.bullets.size() > 1) ++withSeveral;
            ASSERT_EQ(t.ours, t.bullets) << describe(c.what, i, from, to);
        }
        EXPECT_GT(viaGrid, rays / 5) << c.what << ": the short rays go through the grid";
        EXPECT_GT(withSeveral, rays / 50) << c.what << ": many rays should meet several triangles";
    }
}

TEST(MeshRays, AnswersMatchBulletsToTheBit) {
    for (const MeshCase& c : kMeshes) {
        Engine e;
        c.build(e);
        // A level copy of the ground at another height, a box and a car:
        // rays meet several objects, and the closest must win as in Bullet.
        tiledMesh(e, "Upper", 80, 20, {0, 0.5f, 0});
        GameObject& box = e.createObject("Box");
        box.transform().setPosition({10, 0.5f, 10});
        box.addComponent<BoxCollider>().size = {2, 1, 2};
        makeCar(e, {3, kRideHeight, -4});
        PhysicsWorld& world = PhysicsWorld::of(e);
        std::mt19937 rng(9);
        int hits = 0;
        for (int frames : {0, 30}) {
            e.runFrames(frames, kStep);
            for (int i = 0; i < 3000; ++i) {
                Vec3 from, to;
                randomRay(rng, i, from, to);
                expectSameAnswer(world, from, to, describe(c.what, i, from, to), hits);
                if (HasFatalFailure()) return;
            }
        }
        EXPECT_GT(hits, 250) << c.what;
    }
}

// The grid belongs to the shape it was made of: a mesh given new triangles,
// edited in place, moved or taken out and back is answered as Bullet answers
// it, never from the old grid.
TEST(MeshRays, ChangedMeshesAreAnsweredFromTheirNewShape) {
    Engine e;
    MeshCollider& mesh = tiledMesh(e, "Ground", 100, 20);
    PhysicsWorld& world = PhysicsWorld::of(e);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"none", [] {}},
        {"retiled finer (new counts)",
         [&] {
             MeshCollider& fresh = tiledMesh(e, "Scratch", 100, 5);
             mesh.vertices = fresh.vertices;
             mesh.indices = fresh.indices;
             e.destroy(fresh.gameObject());
         }},
        {"raised in place (same counts)",
         [&] {
             for (Vec3& v : mesh.vertices) v.y += 0.75f;
             mesh.markShapeChanged();
         }},
        {"moved and turned",
         [&] { mesh.transform().setPositionAndRotation({3, 1, -2}, Quat::angleAxis(30, Vec3::up())); }},
        {"disabled and enabled", [&] {
             mesh.setEnabled(false);
             e.runFrames(1, kStep);
             mesh.setEnabled(true);
         }},
    };
    std::mt19937 rng(3);
    for (const Change& change : changes) {
        change.apply();
        int hits = 0;
        for (int i = 0; i < 2000; ++i) {
            Vec3 from, to;
            randomRay(rng, i, from, to);
            from = from * 0.3f;  // over the 200 m mesh
            to = to * 0.3f;
            expectSameAnswer(world, from, to, describe(change.what, i, from, to), hits);
            if (HasFatalFailure()) return;
            const PhysicsWorld::MeshRayTriangles t = world.meshRayTrianglesForTests(mesh, from, to);
            ASSERT_EQ(t.ours, t.bullets) << describe(change.what, i, from, to);
        }
        EXPECT_GT(hits, 200) << change.what;
    }
}


// Scaled, mirrored and tilted meshes, and a scale changed at run time
// (the shape is rebuilt, its grid with it).
TEST(MeshRays, ScaledMirroredAndRescaledMeshesGiveBulletsAnswers) {
    struct S { const char* what; Vec3 scale; Quat rot; Vec3 at; };
    const S cases[] = {
        {"non-uniform scale", {2.5f, 0.3f, 0.7f}, Quat::angleAxis(13, Vec3::up()), {1, 2, 3}},
        {"mirrored x", {-1.0f, 1.0f, 1.0f}, Quat{}, {0, 0, 0}},
        {"mirrored and tilted", {1.0f, -2.0f, 3.0f}, Quat::angleAxis(-20, Vec3::right()), {5, -1, 2}},
    };
    for (const S& c : cases) {
        Engine e;
        MeshCollider& mesh = tiledMesh(e, "Ground", 100, 10, c.at, c.rot);
        mesh.transform().setLocalScale(c.scale);
        PhysicsWorld& world = PhysicsWorld::of(e);
        std::mt19937 rng(11);
        int hits = 0;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 3000; ++i) {
                Vec3 from, to;
                randomRay(rng, i, from, to);
                from = from * 0.5f; to = to * 0.5f;
                expectSameAnswer(world, from, to, describe(c.what, i, from, to), hits);
                if (HasFatalFailure()) return;
                const PhysicsWorld::MeshRayTriangles t = world.meshRayTrianglesForTests(mesh, from, to);
                ASSERT_EQ(t.ours, t.bullets) << describe(c.what, i, from, to);
            }
            mesh.transform().setLocalScale(c.scale * 1.7f);
            e.runFrames(1, kStep);
        }
        EXPECT_GT(hits, 100) << c.what;
    }
}

// Rays whose ends sit exactly on tile edges (the grid's cell borders on a
// power-of-two pad) and on quantization steps.
TEST(MeshRays, RaysOnCellBordersGiveBulletsAnswers) {
    Engine e;
    MeshCollider& mesh = tiledMesh(e, "Ground", 128, 8);
    PhysicsWorld& world = PhysicsWorld::of(e);
    int hits = 0;
    for (int ix = -16; ix <= 16; ++ix)
        for (int iz = -16; iz <= 16; ++iz)
            for (int k = 0; k < 3; ++k) {
                const float x = ix * 8.0f + (k == 1 ? 1e-4f : 0), z = iz * 8.0f - (k == 2 ? 1e-4f : 0);
                const Vec3 from{x, 0.5f, z}, to{x + (k ? 0.0f : 0.001f), -0.5f, z};
                expectSameAnswer(world, from, to, describe("border", ix * 100 + iz, from, to), hits);
                if (HasFatalFailure()) return;
                const PhysicsWorld::MeshRayTriangles t = world.meshRayTrianglesForTests(mesh, from, to);
                ASSERT_EQ(t.ours, t.bullets) << describe("border", ix * 100 + iz, from, to);
            }
    EXPECT_GT(hits, 1000);
}

}  // namespace
