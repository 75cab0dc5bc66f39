// The triangle-mesh ground is one-sided: what is pressed into it comes back
// out on top, never through, except beside an edge no other triangle shares.
#include <gtest/gtest.h>

#include <algorithm>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

// A box standing on its base at `at` (its centre size.y / 2 above it).
GameObject& block(Engine& e, const char* name, Vec3 at, Vec3 size, float mass) {
    GameObject& o = e.createObject(name);
    o.transform().setPosition(at);
    o.addComponent<RigidBody>().mass = mass;
    auto& box = o.addComponent<BoxCollider>();
    box.center = {0, size.y / 2, 0};
    box.size = size;
    return o;
}

const Vec3 kConeSize{0.4f, 0.7f, 0.4f};  // m, a 4 kg road cone as the test pad stands them

// A 4 kg cone pressed into the ground by a slab hundreds of times heavier
// dropped onto it, or put there already sunk in (as a solver that lost to
// the slab leaves it), on the face of a triangle or on a seam. The solver
// cannot hold up a slab 125 to 500 times the cone's mass: it comes down
// through the cone, which is squeezed into the ground, but never through
// it, and out (under the slab, or up through it onto its top). Once free,
// the cone rests on the surface, pushed out, not flung up. (Bullet's
// triangle has two sides: with the cone's centre past the surface the
// contact pushed it on down, and it fell for good.) makeGround's cells are
// 10 m, split along the diagonal from (10, 0) to (0, 10).
TEST(GroundMesh, LightBodyPressedIntoItComesBackOutOnTop) {
    struct Case {
        const char* scene;
        Vec3 at;          // m, where the cone stands
        float sunk;       // m, how far its base starts below the surface
        float slabMass;   // kg, dropped onto it and taken away after 2 s; 0: none
    };
    const Case cases[] = {
        {"under a 500 kg slab, mid-triangle", {2, 0, 2}, 0, 500},
        {"under a 2000 kg slab, on a diagonal seam", {5, 0, 5}, 0, 2000},
        {"centre 5 cm below the surface, mid-triangle", {2, 0, 2}, 0.40f, 0},
        {"all but 5 cm below the surface, mid-triangle", {7, 0, 1}, 0.65f, 0},
        {"centre below the surface on a cell border", {0, 0, 4}, 0.50f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        Engine e;
        makeGround(e, 50, 10);
        GameObject& cone = block(e, "Cone", c.at - Vec3{0, c.sunk, 0}, kConeSize, 4);
        auto& body = *cone.getComponent<RigidBody>();
        auto& box = *cone.getComponent<BoxCollider>();
        float lowest = box.bounds().min.y;
        if (c.slabMass > 0) {
            e.runFor(0.5f);
            // 10 cm into the cone's top.
            GameObject& slab = block(e, "Slab", c.at + Vec3{0, kConeSize.y - 0.1f, 0}, {2, 0.4f, 2}, c.slabMass);
            slab.getComponent<RigidBody>()->freezeRotation = true;  // kept level on the cone, not tipped off it
            for (int i = 0; i < 100; ++i) {
                e.runFrame(kStep);
                lowest = std::min(lowest, box.bounds().min.y);
            }
            e.destroy(slab);
        }
        float fastestUp = 0;
        for (int i = 0; i < 50; ++i) {
            e.runFrame(kStep);
            lowest = std::min(lowest, box.bounds().min.y);
            fastestUp = std::max(fastestUp, body.velocity().y);
        }
        EXPECT_GT(lowest, -kConeSize.y) << "m: its top never went under the surface";
        EXPECT_NEAR(box.bounds().min.y, 0.0f, 0.02f) << "m: resting on the surface";
        EXPECT_LT(length(body.velocity()), 0.1f) << "m/s: at rest";
        EXPECT_LT(fastestUp, 1.0f) << "m/s: pushed out, not flung up";
    }
}

// A closed box of mesh from `lo` to `hi` (a kerb), every face facing out.
void boxMesh(MeshCollider& m, Vec3 lo, Vec3 hi) {
    for (int i = 0; i < 8; ++i) m.vertices.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    // Corners a-b-c-d counter-clockwise seen from outside.
    const auto face = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
    };
    face(2, 6, 7, 3);  // top
    face(0, 1, 5, 4);  // bottom
    face(1, 3, 7, 5);  // +x
    face(0, 4, 6, 2);  // -x
    face(4, 5, 7, 6);  // +z
    face(0, 2, 3, 1);  // -z
}

// A cone beside the surface, below a face's plane but not inside the mesh,
// is not thrown up onto it: beside the open edge of a 4 m deck with nothing
// around it, a little under the deck, it falls past the edge; standing on
// the ground against a 15 cm kerb's side (a closed mesh: its top and side
// meet at a ridge), it stays standing. Its contact with the edge leans
// against the top face, yet only the face beyond a flat seam may count it
// as inside: turned, the contact lifted the cone 0.2 to 0.7 m and threw it
// off sideways.
TEST(GroundMesh, BodyBesideTheSurfaceIsNotThrownOntoIt) {
    struct Case {
        const char* scene;
        bool kerb;    // a kerb on a ground, else a deck alone
        float under;  // m, of the cone's width under the deck or into the kerb's side
        float top;    // m, of the cone above the deck's plane (the deck only)
    };
    const Case cases[] = {
        {"deck: its side on the edge, top 30 cm up", false, 0.01f, 0.3f},
        {"deck: 15 cm under it, top 10 cm up", false, 0.15f, 0.1f},
        {"kerb: its side against the kerb's", true, 0, 0},
        {"kerb: 1 cm into the kerb's side", true, 0.01f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        Engine e;
        GameObject& solid = e.createObject(c.kerb ? "Kerb" : "Deck");
        auto& mesh = solid.addComponent<MeshCollider>();
        if (c.kerb) {
            makeGround(e, 20, 10);
            boxMesh(mesh, {-2, 0, -3}, {2, 0.15f, 3});
        } else {
            mesh.vertices = {{-2, 0, -2}, {2, 0, -2}, {-2, 0, 2}, {2, 0, 2}};
            mesh.indices = {0, 2, 1, 1, 2, 3};  // facing up
        }
        const Vec3 start{2 - c.under + kConeSize.x / 2, c.kerb ? 0 : c.top - kConeSize.y, 0.5f};
        GameObject& cone = block(e, "Cone", start, kConeSize, 4);
        float highest = start.y;
        for (int i = 0; i < 50; ++i) {
            e.runFrame(kStep);
            highest = std::max(highest, cone.transform().position().y);
        }
        EXPECT_LT(highest, start.y + 0.01f) << "m: never lifted";
        if (c.kerb)
            EXPECT_NEAR(cone.transform().position().y, 0.0f, 0.01f) << "m: still standing on the ground";
        else
            EXPECT_LT(cone.transform().position().y, -4.0f) << "m: fell for the whole second";
    }
}

// A ground mirrored by its scale keeps its front on the side its data faces:
// the mirror turns the triangles' winding over, and the collider winds them
// back. Left turned, the ground's top was its back, and a box resting on it
// was pushed down through it.
TEST(GroundMesh, MirroredGroundStillHoldsWhatRestsOnIt) {
    for (const Vec3 scale : {Vec3{-1, 1, 1}, Vec3{1, 1, -1}}) {
        SCOPED_TRACE(scale.x < 0 ? "mirrored in x" : "mirrored in z");
        Engine e;
        makeGround(e, 20, 10).transform().setLocalScale(scale);
        GameObject& crate = block(e, "Crate", {2, 0.3f, 2}, kConeSize, 4);
        e.runFor(1.0f);
        EXPECT_NEAR(crate.transform().position().y, 0.0f, 0.01f) << "m: standing on the ground";
    }
}

}  // namespace
