// Tyres and alloy wheels as solids of revolution about the wheel's x axis.
#include <cmath>
#include <vector>

#include "content/ProceduralMeshBuilder.h"
#include "content/ProceduralMeshes.h"

using eng::Vec2;
using eng::Vec3;
using procedural::MeshBuilder;

namespace {

constexpr int kSegments = 32;  // round the wheel: the silhouette stays round at chase-camera distance

// Revolves a profile of (x, radius) points about x. Along the profile the
// solid lies on the right, so the outward normal of a step d is (-d.radius,
// d.x). `side` -1 mirrors x (a left-hand wheel). Returns nothing; a step
// along the axis (radius 0 at both ends) collapses and is dropped.
void revolve(MeshBuilder& b, const std::vector<Vec2>& profile, bool closed, float side) {
    const int n = static_cast<int>(profile.size());
    std::vector<int> first;
    for (int k = 0; k < kSegments; ++k) {
        const float a = eng::kPi * 2 * k / kSegments, c = std::cos(a), s = std::sin(a);
        first.push_back(b.count());
        for (const Vec2& p : profile) b.vertex({side * p.x, p.y * c, p.y * s}, {static_cast<float>(k) / kSegments, 0});
    }
    const int steps = closed ? n : n - 1;
    for (int k = 0; k < kSegments; ++k) {
        const int k2 = (k + 1) % kSegments;
        const float a = eng::kPi * 2 * (k + 0.5f) / kSegments;
        for (int j = 0; j < steps; ++j) {
            const int j2 = (j + 1) % n;
            const Vec2 d = profile[j2] - profile[j];
            const Vec3 out{side * -d.y, d.x * std::cos(a), d.x * std::sin(a)};
            b.quad(first[k] + j, first[k] + j2, first[k2] + j2, first[k2] + j, out);
        }
    }
}

// Rim proportions, as parts of the tyre radius r and width w.
struct RimShape {
    float face, dish, seat, lip, hub;
    static RimShape of(float r, float w) { return {0.475f * w, 0.24f * w, 0.6f * r, 0.69f * r, 0.14f * r}; }
};

// One spoke: a tapering bar from the hub to the lip, its face sloping back
// towards the hub so the wheel looks concave.
void appendSpoke(MeshBuilder& b, const RimShape& s, float r, float angle, float side) {
    const Vec3 radial{0, std::cos(angle), std::sin(angle)}, tangent{0, -std::sin(angle), std::cos(angle)};
    const float back = s.face - s.dish - 0.002f;
    const float inner = s.hub - 0.01f, outer = s.seat + 0.01f;
    const float halfIn = 0.08f * r, halfOut = 0.05f * r;
    const float frontIn = s.face - 0.35f * s.dish, frontOut = s.face - 0.003f;
    auto p = [&](float x, float rho, float t) { return Vec3{side * x, 0, 0} + radial * rho + tangent * t; };
    const Vec3 corners[8] = {p(back, inner, -halfIn),     p(back, inner, halfIn),      p(frontIn, inner, halfIn),
                             p(frontIn, inner, -halfIn),  p(back, outer, -halfOut),    p(back, outer, halfOut),
                             p(frontOut, outer, halfOut), p(frontOut, outer, -halfOut)};
    procedural::appendHexahedron(b, corners);
}

}  // namespace

std::shared_ptr<eng::Mesh> ProceduralMeshes::tyre(float radius, float width) {
    return procedural::cachedMesh(procedural::sizeKey("tyre", radius, width), [&] {
        const float r = radius, w = width;
        // Bead, sidewall, rounded shoulder, tread and back: left to right.
        const std::vector<Vec2> profile = {
            {-0.40f * w, 0.66f * r}, {-0.5f * w, 0.71f * r}, {-0.5f * w, 0.84f * r}, {-0.47f * w, 0.94f * r},
            {-0.38f * w, 0.99f * r}, {-0.3f * w, r},         {0.3f * w, r},          {0.38f * w, 0.99f * r},
            {0.47f * w, 0.94f * r},  {0.5f * w, 0.84f * r},  {0.5f * w, 0.71f * r},  {0.40f * w, 0.66f * r}};
        MeshBuilder b;
        revolve(b, profile, false, 1);
        return b.build("Tyre");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::rim(float radius, float width, bool faceRight) {
    return procedural::cachedMesh(procedural::sizeKey(faceRight ? "rim/right" : "rim/left", radius, width), [&] {
        const float r = radius, w = width, side = faceRight ? 1.0f : -1.0f;
        const RimShape s = RimShape::of(r, w);
        const float barrel = 0.64f * r, inner = -0.44f * w, floor = s.face - s.dish;
        // Closed section: inner face, barrel, back of the lip, lip, down the
        // dish wall, the dish floor and out over the hub to the axis.
        const std::vector<Vec2> profile = {{inner, 0},           {inner, barrel},  {0.44f * w, barrel},
                                           {0.44f * w, s.lip},   {s.face, s.lip},  {s.face, s.seat},
                                           {floor, s.seat},      {floor, s.hub},   {s.face + 0.015f * w, s.hub},
                                           {s.face + 0.015f * w, 0}};
        MeshBuilder b;
        revolve(b, profile, true, side);
        for (int k = 0; k < 5; ++k) appendSpoke(b, s, r, eng::kPi * 2 * k / 5, side);
        return b.build("Rim");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::rimShadow(float radius, float width, bool faceRight) {
    return procedural::cachedMesh(procedural::sizeKey(faceRight ? "dish/right" : "dish/left", radius, width), [&] {
        const float side = faceRight ? 1.0f : -1.0f;
        const RimShape s = RimShape::of(radius, width);
        const float x = side * (s.face - s.dish + 0.002f);
        MeshBuilder b;
        std::vector<int> ring;
        for (int k = 0; k < kSegments; ++k) {
            const float a = eng::kPi * 2 * k / kSegments;
            ring.push_back(b.vertex({x, std::cos(a) * s.seat * 0.99f, std::sin(a) * s.seat * 0.99f}));
        }
        procedural::cap(b, ring.front(), kSegments, {side, 0, 0});
        return b.build("Rim Shadow");
    });
}
