// Procedural car bodies and wheels: they fit the car's table dimensions, face
// outwards, and carry enough vertices for dents to bend them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "content/CarTable.h"
#include "content/ProceduralMeshes.h"
#include "engine/render/Mesh.h"

namespace {

using eng::Vec3;

// Signed volume by the divergence theorem: positive when every triangle's
// normal (cross(b - a, c - a)) points out of a closed surface.
float signedVolume(const eng::Mesh& m) {
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    float vol = 0;
    for (size_t i = 0; i < t.size(); i += 3) vol += eng::dot(v[t[i]], eng::cross(v[t[i + 1]], v[t[i + 2]])) / 6;
    return vol;
}

TEST(ProceduralMeshes, BodyShellFitsTheRowAndIsClosedFacingOut) {
    for (const char* id : {"AE86", "GT500", "RWB", "SXT"}) {
        SCOPED_TRACE(id);
        const CarRow& row = CarTable::at(id);
        const auto shell = ProceduralMeshes::bodyShell(row);
        const BodyHeights h = ProceduralMeshes::heightsOf(row);
        const Vec3 size = shell->bounds().size();
        EXPECT_NEAR(size.z, row.body.length, 1e-3f);
        EXPECT_NEAR(size.x, row.body.width, 1e-3f);
        EXPECT_NEAR(shell->bounds().min.y, h.floor, 1e-3f);
        EXPECT_NEAR(shell->bounds().max.z, ProceduralMeshes::noseZ(row), 1e-3f);
        // A rounded box: between 70 % and 100 % of its bounding box.
        const float box = size.x * size.y * size.z;
        const float vol = signedVolume(*shell);
        EXPECT_GT(vol, 0.7f * box);
        EXPECT_LT(vol, box);
    }
}

// A dent moves the vertices within 0.5 m of the contact: the cross-sections
// must be closer than that everywhere along the car.
TEST(ProceduralMeshes, BodyCrossSectionsAreAtMostTwentyCentimetresApart) {
    const CarRow& row = CarTable::at("SXT");  // the longest body
    for (const auto& mesh : {ProceduralMeshes::bodyShell(row), ProceduralMeshes::cabin(row)}) {
        std::set<float> zs;
        for (const Vec3& v : mesh->vertices()) zs.insert(std::round(v.z * 1e4f) / 1e4f);
        float maxGap = 0;
        for (auto it = std::next(zs.begin()); it != zs.end(); ++it) maxGap = std::max(maxGap, *it - *std::prev(it));
        EXPECT_LE(maxGap, 0.2001f) << mesh->name;
        EXPECT_GT(mesh->vertexCount(), 100) << mesh->name;
    }
}

TEST(ProceduralMeshes, CabinAndGlassSitOnTheBeltAndReachTheRoof) {
    const CarRow& row = CarTable::at("S15");
    const BodyHeights h = ProceduralMeshes::heightsOf(row);
    const auto cabin = ProceduralMeshes::cabin(row);
    const auto glass = ProceduralMeshes::glass(row);
    EXPECT_NEAR(cabin->bounds().min.y, h.beltLine, 1e-3f);
    EXPECT_GE(cabin->bounds().max.y, h.roof);
    EXPECT_LE(cabin->bounds().max.y, h.roof + 0.02f);
    EXPECT_GT(glass->bounds().max.y, h.roof - 0.05f);
    EXPECT_GT(glass->vertexCount(), 0);
    // The roof's normals point up.
    const auto& v = cabin->vertices();
    const auto& n = cabin->normals();
    const auto top = std::max_element(v.begin(), v.end(), [](Vec3 a, Vec3 b) { return a.y < b.y; });
    EXPECT_GT(n[top - v.begin()].y, 0.9f);
}

TEST(ProceduralMeshes, WheelsSpinAboutXAndRimsAreClosed) {
    const CarRow& row = CarTable::at("R35");
    const auto tyre = ProceduralMeshes::tyre(row.wheels.radius, row.wheels.tyreWidth);
    const Vec3 size = tyre->bounds().size();
    EXPECT_NEAR(size.x, row.wheels.tyreWidth, 1e-3f);
    EXPECT_NEAR(size.y, 2 * row.wheels.radius, 1e-3f);
    EXPECT_NEAR(size.z, 2 * row.wheels.radius, 2e-3f);
    const auto rim = ProceduralMeshes::rim(row.wheels.radius, row.wheels.tyreWidth);
    EXPECT_GT(signedVolume(*rim), 0);
    EXPECT_LT(rim->bounds().max.y, row.wheels.radius);
}

TEST(ProceduralMeshes, ShapesAreSharedPerModelAndFlatTilesFaceUp) {
    EXPECT_EQ(ProceduralMeshes::bodyShell(CarTable::at("E30")), ProceduralMeshes::bodyShell(CarTable::at("E30")));
    EXPECT_NE(ProceduralMeshes::bodyShell(CarTable::at("E30")), ProceduralMeshes::bodyShell(CarTable::at("E36")));
    const auto ground = ProceduralMeshes::flatTiles({{-10, -5, 10, 5}, {10, -5, 20, 5}});
    EXPECT_EQ(ground->triangles().size(), 12u);
    for (const Vec3& n : ground->normals()) EXPECT_NEAR(n.y, 1, 1e-5f);
    EXPECT_GT(signedVolume(*ProceduralMeshes::box({2, 3, 4})), 23.9f);
    EXPECT_GT(signedVolume(*ProceduralMeshes::cone(0.2f, 0.7f)), 0);
}

}  // namespace
