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

// First hit of the segment from -> to against the mesh's triangles, as a
// fraction 0..1 of the way (Moller-Trumbore), or 2 when nothing is in the way.
float firstHit(const eng::Mesh& m, Vec3 from, Vec3 to) {
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    const Vec3 dir = to - from;
    float best = 2;
    for (size_t i = 0; i < t.size(); i += 3) {
        const Vec3 a = v[t[i]], e1 = v[t[i + 1]] - a, e2 = v[t[i + 2]] - a;
        const Vec3 p = eng::cross(dir, e2);
        const float det = eng::dot(e1, p);
        if (std::fabs(det) < 1e-12f) continue;
        const Vec3 s = from - a;
        const float u = eng::dot(s, p) / det;
        if (u < 0 || u > 1) continue;
        const Vec3 q = eng::cross(s, e1);
        const float w = eng::dot(dir, q) / det;
        if (w < 0 || u + w > 1) continue;
        const float f = eng::dot(e2, q) / det;
        if (f > 0 && f < best) best = f;
    }
    return best;
}

// One wheel of a car at rest, in car-local metres: where the suspension puts
// it (CarTemplates: half the travel, tyre on y = 0).
struct RestWheel {
    Vec3 centre;
    float side;  // -1 left, +1 right
};
std::vector<RestWheel> restWheels(const CarRow& row) {
    std::vector<RestWheel> out;
    for (float side : {-1.0f, 1.0f}) {
        out.push_back({{side * row.wheels.trackFront * 0.5f, row.wheels.radius, row.wheels.wheelbase * 0.5f}, side});
        out.push_back({{side * row.wheels.trackRear * 0.5f, row.wheels.radius, -row.wheels.wheelbase * 0.5f}, side});
    }
    return out;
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
        // A rounded box with four wheel openings and cut-away rear corners:
        // between 60 % and 100 % of its bounding box (inside out is negative,
        // a collapsed section far less).
        const float box = size.x * size.y * size.z;
        const float vol = signedVolume(*shell);
        EXPECT_GT(vol, 0.6f * box);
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

// The body never swallows a wheel: over every car, no part of the shell (its
// vertices and the middles of its triangles) lies inside a tyre at rest, and
// from the side every point of each tyre's sidewall is in plain view.
TEST(ProceduralMeshes, EveryTyreSitsInAnOpenArch) {
    for (const CarRow& row : CarTable::rows()) {
        SCOPED_TRACE(row.id);
        const auto shell = ProceduralMeshes::bodyShell(row);
        const float r = row.wheels.radius, hw = row.wheels.tyreWidth * 0.5f;
        std::vector<Vec3> probes = shell->vertices();
        const auto& t = shell->triangles();
        for (size_t i = 0; i < t.size(); i += 3)
            probes.push_back((probes[t[i]] + probes[t[i + 1]] + probes[t[i + 2]]) / 3.0f);
        for (const RestWheel& w : restWheels(row)) {
            int inside = 0;
            for (const Vec3& p : probes) {
                const Vec3 d = p - w.centre;
                if (std::fabs(d.x) < hw && d.y * d.y + d.z * d.z < r * r) ++inside;
            }
            EXPECT_EQ(inside, 0) << "wheel at z " << w.centre.z;
            for (int k = 0; k < 12; ++k) {
                const float a = eng::kPi * 2 * k / 12;
                const Vec3 onSidewall = w.centre + Vec3{w.side * hw, std::cos(a) * 0.8f * r, std::sin(a) * 0.8f * r};
                EXPECT_EQ(firstHit(*shell, onSidewall, onSidewall + Vec3{w.side * 10, 0, 0}), 2)
                    << "sidewall point " << k << " of the wheel at z " << w.centre.z << " is covered";
            }
        }
    }
}

// Point-in-solid tests against one closed mesh: an odd number of crossings
// along a ray going up (tilted so that it lines up with no face of the
// bodies) means inside. Faces whose plan bounds the ray cannot meet are
// passed over, which keeps a few thousand tests a car cheap.
class Solid {
public:
    explicit Solid(const eng::Mesh& m) {
        const auto& v = m.vertices();
        const auto& t = m.triangles();
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vec3 a = v[t[i]], b = v[t[i + 1]], c = v[t[i + 2]];
            faces_.push_back({a, b - a, c - a, std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}),
                              std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z})});
        }
    }
    bool contains(Vec3 p) const {
        // Over the 3 m a body stands the ray drifts under 9 cm in plan.
        const Vec3 dir = eng::normalized(Vec3{0.021f, 1.0f, 0.029f});
        int crossings = 0;
        for (const Face& f : faces_) {
            if (f.maxX < p.x || f.minX > p.x + 0.09f || f.maxZ < p.z || f.minZ > p.z + 0.09f) continue;
            const Vec3 q = eng::cross(dir, f.e2);
            const float det = eng::dot(f.e1, q);
            if (std::fabs(det) < 1e-12f) continue;
            const Vec3 s = p - f.a;
            const float u = eng::dot(s, q) / det;
            if (u < 0 || u > 1) continue;
            const Vec3 r = eng::cross(s, f.e1);
            const float w = eng::dot(dir, r) / det;
            if (w >= 0 && u + w <= 1 && eng::dot(f.e2, r) / det > 0) ++crossings;
        }
        return crossings % 2 == 1;
    }

private:
    struct Face {
        Vec3 a, e1, e2;
        float minX, maxX, minZ, maxZ;
    };
    std::vector<Face> faces_;
};

// A front tyre turned either way, up to the car's full low-speed lock, stays
// in its well: none of it inside the body shell (it used to cut up to 13 cm
// through the wells' inner walls from 15 degrees of lock on). Making room
// must not break the shell: a deep well under a low bonnet (the M1's) rose
// through it, so that every face of the shell still faces out is checked too.
TEST(ProceduralMeshes, FrontTyresTurnedToFullLockStayInTheirWells) {
    for (const CarRow& row : CarTable::rows()) {
        SCOPED_TRACE(row.id);
        const auto shell = ProceduralMeshes::bodyShell(row);
        const Solid body(*shell);
        const auto tyre = ProceduralMeshes::tyre(row.wheels.radius, row.wheels.tyreWidth);
        for (const RestWheel& w : restWheels(row)) {
            if (w.centre.z < 0) continue;
            for (float lock : {row.chassis.highSpeedSteerLock, row.chassis.steerLock}) {
                for (float turn : {-lock, lock}) {
                    const eng::Quat q = eng::Quat::fromEuler(0, turn, 0);
                    int inside = 0;
                    for (const Vec3& v : tyre->vertices())
                        if (body.contains(w.centre + q * v)) ++inside;
                    EXPECT_EQ(inside, 0) << "tyre vertices inside the body, wheel on side " << w.side << " turned "
                                         << turn << " degrees";
                }
            }
        }
        const auto& v = shell->vertices();
        const auto& t = shell->triangles();
        int inward = 0;
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vec3 n = eng::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
            const Vec3 outside = (v[t[i]] + v[t[i + 1]] + v[t[i + 2]]) / 3.0f + eng::normalized(n) * 0.002f;
            if (body.contains(outside)) ++inward;
        }
        EXPECT_EQ(inward, 0) << "faces of the shell facing into it";
    }
}

// From the chase camera's rest position (2 m up, 6 m behind the car) the
// bottoms of both rear tyres show under the tail on every car.
TEST(ProceduralMeshes, TheChaseCameraSeesTheRearTyresUnderTheTail) {
    const Vec3 eye{0, 2.05f, -6};
    for (const CarRow& row : CarTable::rows()) {
        SCOPED_TRACE(row.id);
        const auto shell = ProceduralMeshes::bodyShell(row);
        const auto tail = ProceduralMeshes::trim(row);
        const float r = row.wheels.radius, hw = row.wheels.tyreWidth * 0.5f;
        for (const RestWheel& w : restWheels(row)) {
            if (w.centre.z > 0) continue;
            // Points on the tread's back, low down, across the tyre's width.
            int seen = 0;
            for (float x : {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f}) {
                for (float a : {0.2f, 0.45f}) {
                    const Vec3 p = w.centre + Vec3{x * hw, -std::cos(a) * r, -std::sin(a) * r};
                    if (firstHit(*shell, eye, p) > 0.999f && firstHit(*tail, eye, p) > 0.999f) ++seen;
                }
            }
            EXPECT_GE(seen, 2) << "rear tyre on side " << w.side;
        }
    }
}

// The wells' linings face their wheels (seen through the openings, not
// culled), and the bumper strips stand proud of both ends.
TEST(ProceduralMeshes, WellLiningsFaceTheWheelsAndBumpersStandProud) {
    for (const char* id : {"AE86", "RWB", "SXT"}) {
        SCOPED_TRACE(id);
        const CarRow& row = CarTable::at(id);
        const std::vector<RestWheel> wheels = restWheels(row);
        const float behindRearArch = -row.wheels.wheelbase * 0.5f - ProceduralMeshes::wheelArches(row)[1].radius;
        const auto liners = ProceduralMeshes::archLiners(row);
        const auto& v = liners->vertices();
        const auto& t = liners->triangles();
        int wrong = 0, checked = 0;
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vec3 c = (v[t[i]] + v[t[i + 1]] + v[t[i + 2]]) / 3.0f;
            if (c.z < behindRearArch - 0.02f) continue;  // the under-tray behind the rear wheels faces down
            const Vec3 n = eng::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
            const RestWheel& w = *std::min_element(wheels.begin(), wheels.end(), [&](const auto& a, const auto& b) {
                return eng::distance(a.centre, c) < eng::distance(b.centre, c);
            });
            ++checked;
            if (eng::dot(n, w.centre - c) <= 0) ++wrong;
        }
        EXPECT_GT(checked, 100);
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(ProceduralMeshes::trim(row)->bounds().max.z, ProceduralMeshes::noseZ(row));
        EXPECT_LT(ProceduralMeshes::trim(row)->bounds().min.z, ProceduralMeshes::tailZ(row));
    }
}

// A car, not a box: the nose sits lower than the scuttle, and the glass-
// house leans in to well inside the body's width.
TEST(ProceduralMeshes, BonnetFallsToTheNoseAndTheGlasshouseIsNarrower) {
    for (const char* id : {"AE86", "GT500", "M1"}) {
        SCOPED_TRACE(id);
        const CarRow& row = CarTable::at(id);
        const BodyHeights h = ProceduralMeshes::heightsOf(row);
        const auto shell = ProceduralMeshes::bodyShell(row);
        const float scuttleZ = ProceduralMeshes::noseZ(row) - row.body.cabinFront * row.body.length;
        float noseTop = 0, scuttleTop = 0;
        for (const Vec3& p : shell->vertices()) {
            if (p.z > ProceduralMeshes::noseZ(row) - 0.05f) noseTop = std::max(noseTop, p.y);
            if (std::fabs(p.z - scuttleZ) < 0.1f) scuttleTop = std::max(scuttleTop, p.y);
        }
        EXPECT_LT(noseTop, scuttleTop - 0.1f);
        EXPECT_GE(scuttleTop, h.beltLine);  // the cabin's foot is covered
        float roofHalfWidth = 0;
        for (const Vec3& p : ProceduralMeshes::cabin(row)->vertices())
            if (p.y > h.roof - 0.03f) roofHalfWidth = std::max(roofHalfWidth, std::fabs(p.x));
        EXPECT_LT(roofHalfWidth, 0.75f * row.body.width * 0.5f);
    }
}

// Left and right rims face out of the car; both stay inside the tyre.
TEST(ProceduralMeshes, RimsFaceOutwardsOnBothSides) {
    const CarRow& row = CarTable::at("S15");
    const float r = row.wheels.radius, w = row.wheels.tyreWidth;
    const auto right = ProceduralMeshes::rim(r, w, true), left = ProceduralMeshes::rim(r, w, false);
    EXPECT_NE(right, left);
    EXPECT_GT(right->bounds().max.x, -right->bounds().min.x);  // the hub stands out on +x
    EXPECT_LT(left->bounds().min.x, -left->bounds().max.x);
    EXPECT_GT(signedVolume(*left), 0);
    EXPECT_LE(right->bounds().max.x, w * 0.5f);
    EXPECT_LT(ProceduralMeshes::rimShadow(r, w, true)->bounds().max.x, right->bounds().max.x);
}

}  // namespace
