/*
 * Builds triangle meshes in code and attaches them to game objects as visible parts. The shape
 * functions add vertices and faces to a MeshBuilder, mostly with a rough outward direction per
 * face, and build() turns the result into a named mesh. A loft skins a row of cross-sections and
 * hands back where each one starts, which is what cap needs to close an end. buildCarBody and
 * buildWheelModel fetch the meshes of one car row, pair them with materials and hang them on child
 * objects through addVisual. Two process-wide maps are shared state: meshes under text keys and
 * materials by name.
 */
#include "content/ProceduralMeshes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "content/CarTable.h"
#include "content/ProceduralMeshBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

using eng::Vec2;
using eng::Vec3;
using procedural::MeshBuilder;

namespace procedural {

// Each face gets four vertices of its own, 24 in all, so no corner is shared between faces and the
// edges stay crisp.
void appendBox(MeshBuilder& b, Vec3 c, Vec3 size) {
    const Vec3 h = size * 0.5f;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float s : {-1.0f, 1.0f}) {
            const Vec3 n = axes[axis] * s;
            const Vec3 u = axes[(axis + 1) % 3], w = axes[(axis + 2) % 3];
            const Vec3 fc = c + scale(n, h);
            const Vec3 du = scale(u, h), dw = scale(w, h);
            const int a = b.vertex(fc - du - dw, {0, 0}), bb = b.vertex(fc + du - dw, {1, 0});
            const int cc = b.vertex(fc + du + dw, {1, 1}), d = b.vertex(fc - du + dw, {0, 1});
            // The corners run the same way for s = -1 and s = +1, so only n tells the two opposite
            // faces apart.
            b.quad(a, bb, cc, d, n);
        }
    }
}

// Corners 0-3 go round one face and 4-7 round the opposite one, with corner i + 4 joined to corner
// i; kFaces relies on that order. The solid should be convex, since outward is judged from its
// centre.
void appendHexahedron(MeshBuilder& b, const Vec3 (&p)[8]) {
    Vec3 centre{};
    for (const Vec3& q : p) centre += q;
    centre = centre / 8.0f;
    // Each face as four corner indices, in order round the face.
    static constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                         {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : kFaces) {
        const Vec3 mid = (p[f[0]] + p[f[1]] + p[f[2]] + p[f[3]]) * 0.25f;
        const int a = b.vertex(p[f[0]], {0, 0}), bb = b.vertex(p[f[1]], {1, 0});
        const int c = b.vertex(p[f[2]], {1, 1}), d = b.vertex(p[f[3]], {0, 1});
        // From the centre of the solid to the middle of the face: for a unit cube with a corner at
        // the origin, the face at z = 0 gives (0.5, 0.5, 0) - (0.5, 0.5, 0.5) = (0, 0, -0.5). The
        // length varies; only the side it points to matters.
        b.quad(a, bb, c, d, mid - centre);
    }
}

// Closes a ring with a fan of m triangles round its average point. The ring must be m consecutive
// vertices starting at firstVertex, with m above zero; they are reused, and only the centre is
// added.
void cap(MeshBuilder& b, int firstVertex, int m, Vec3 out) {
    Vec3 c{};
    for (int j = 0; j < m; ++j) c += b.at(firstVertex + j);
    const int centre = b.vertex(c / static_cast<float>(m), {0.5f, 0.5f});
    for (int j = 0; j < m; ++j) b.triangle(centre, firstVertex + j, firstVertex + (j + 1) % m, out);
}

namespace {
// Twice the signed area of the polygon (x right, y up): > 0 counter-clockwise.
float shoelace(const std::vector<Vec2>& ring) {
    float a = 0;
    for (size_t j = 0; j < ring.size(); ++j) {
        const Vec2 p = ring[j], q = ring[(j + 1) % ring.size()];
        a += p.x * q.y - q.x * p.y;
    }
    // The unit square (0,0) (1,0) (1,1) (0,1) sums to 0 + 1 + 1 + 0 = 2, twice its area; walked
    // the other way it gives -2.
    return a;
}
}  // namespace

// Expects at least two stations, one ring per station, and the same number of points in every
// ring, because point j of one ring is joined to point j of the next. The stations may run towards
// +z or -z.
std::vector<int> loft(MeshBuilder& b, const std::vector<float>& zs, const std::vector<std::vector<Vec2>>& rings,
                      bool closed, bool inward) {
    std::vector<int> first;
    const int m = static_cast<int>(rings.front().size());
    for (size_t i = 0; i < zs.size(); ++i) {
        // All rings are laid down before any face, so the vertices added later for steps never
        // break up a ring's consecutive run.
        first.push_back(b.count());
        for (int j = 0; j < m; ++j)
            b.vertex({rings[i][j].x, rings[i][j].y, zs[i]},
                     {static_cast<float>(j) / m, static_cast<float>(i) / (zs.size() - 1)});
    }
    // Quad (i, j) (i, j+1) (i+1, j+1) has the normal dz (t.y, -t.x) for ring
    // tangent t: outward on a counter-clockwise ring when the stations run
    // towards +z. Every quad shares that orientation, including the ones
    // between two stations at the same z (the arch ends), so one test decides.
    const bool ccw = shoelace(rings.front()) > 0;
    const bool forward = zs.back() > zs.front();
    // A counter-clockwise ring lofted towards +z gives (true != true) != false = false, so no
    // flip. Reversing either the ring or the stations flips it, reversing both cancels out, and
    // `inward` turns the result over once more.
    const bool flip = (ccw != forward) != inward;
    // An open profile has no band from its last point back to its first, so the wrap in j2 below
    // takes effect only on closed rings.
    const int bands = closed ? m : m - 1;
    for (size_t i = 0; i + 1 < zs.size(); ++i) {
        // A step (two sections at one z) gets its own vertices: a crisp edge,
        // and the smooth normals of the surfaces either side stay unbent.
        const bool step = zs[i] == zs[i + 1];
        for (int j = 0; j < bands; ++j) {
            const int j2 = (j + 1) % m;
            int a = first[i] + j, bb = first[i] + j2, c = first[i + 1] + j2, d = first[i + 1] + j;
            if (step) {
                // Where both ends of the band stay put the quad has no area, so it is skipped
                // before any copies are made. If only one end moves, the quad is kept and one of
                // its triangles is flat.
                if (b.at(a) == b.at(d) && b.at(bb) == b.at(c)) continue;  // nothing moves here
                a = b.vertex(b.at(a)), bb = b.vertex(b.at(bb)), c = b.vertex(b.at(c)), d = b.vertex(b.at(d));
            }
            b.orientedTriangle(a, bb, c, flip);
            b.orientedTriangle(a, c, d, flip);
        }
    }
    // Entry i is the first vertex of ring i, so the front or back entry with the ring size can go
    // straight to cap.
    return first;
}

// A function-local static is built on the first call, so it does not depend on the order in which
// files initialise their globals. Callers get the map itself and do their own lookup and
// insertion.
std::map<std::string, std::shared_ptr<eng::Mesh>>& meshCache() {
    static std::map<std::string, std::shared_ptr<eng::Mesh>> cache;
    return cache;
}

// std::to_string writes six decimals, so 0.33 and 0.2 under "tyre" give "tyre/0.330000/0.200000".
// Anything besides the two sizes that changes the shape must go into `what`, or two different
// meshes would share a key.
std::string sizeKey(const char* what, float a, float b) {
    return std::string(what) + "/" + std::to_string(a) + "/" + std::to_string(b);
}

}  // namespace procedural

BodyHeights ProceduralMeshes::heightsOf(const CarRow& row) {
    const float floor = 0.10f + 0.12f * row.wheels.radius;
    return {floor, floor + (row.body.height - floor) * 0.48f, row.body.height};
}

float ProceduralMeshes::noseZ(const CarRow& row) { return row.wheels.wheelbase * 0.5f + row.body.overhangFront; }
// Measured back from the nose, so the rear overhang is whatever length is left: wheelbase 2.6,
// front overhang 0.9 and length 4.4 put the nose at 2.2 and the tail at -2.2.
float ProceduralMeshes::tailZ(const CarRow& row) { return noseZ(row) - row.body.length; }

std::shared_ptr<eng::Mesh> ProceduralMeshes::box(Vec3 size) {
    MeshBuilder b;
    procedural::appendBox(b, {}, size);
    return b.build("Box");
}

// The base lies on y = 0 with the apex above it. At least three segments are needed for a solid
// shape.
std::shared_ptr<eng::Mesh> ProceduralMeshes::cone(float baseRadius, float height, int segments) {
    MeshBuilder b;
    const int apex = b.vertex({0, height, 0});
    std::vector<int> ring;
    for (int k = 0; k < segments; ++k) {
        const float a = eng::kPi * 2 * k / segments;
        ring.push_back(b.vertex({std::cos(a) * baseRadius, 0, std::sin(a) * baseRadius}));
    }
    for (int k = 0; k < segments; ++k) {
        const int k2 = (k + 1) % segments;
        // Not the exact slope normal: the middle of the base edge raised by the radius, which lies
        // on the outer side of the face for a positive radius and height.
        const Vec3 out = (b.at(ring[k]) + b.at(ring[k2])) * 0.5f + Vec3{0, baseRadius, 0};
        b.triangle(apex, ring[k], ring[k2], out);
    }
    // Nothing else was added while the ring was made, so its vertices are consecutive as cap
    // requires.
    procedural::cap(b, ring.front(), segments, {0, -1, 0});
    return b.build("Cone");
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::flatTiles(const std::vector<Rect>& rects) {
    MeshBuilder b;
    for (const Rect& r : rects) {
        // The uv is the position in metres, so it runs on without a jump from one rectangle to its
        // neighbour.
        const int a = b.vertex({r.x0, 0, r.z0}, {r.x0, r.z0}), bb = b.vertex({r.x0, 0, r.z1}, {r.x0, r.z1});
        const int c = b.vertex({r.x1, 0, r.z1}, {r.x1, r.z1}), d = b.vertex({r.x1, 0, r.z0}, {r.x1, r.z0});
        b.quad(a, bb, c, d, {0, 1, 0});
    }
    return b.build("Ground");
}

// `maxPiece` must be above zero, as both side lengths are divided by it.
std::shared_ptr<eng::Mesh> ProceduralMeshes::groundMarks(const std::vector<Rect>& rects, float lift, float maxPiece) {
    MeshBuilder b;
    auto piece = [&](float x0, float z0, float x1, float z1) {
        const int a = b.vertex({x0, lift, z0}, {0, 1}), bb = b.vertex({x0, lift, z1}, {0, 1});
        const int c = b.vertex({x1, lift, z1}, {1, 1}), d = b.vertex({x1, lift, z0}, {1, 1});
        b.quad(a, bb, c, d, {0, 1, 0});
    };
    for (const Rect& r : rects) {
        // Rounds up so no piece exceeds the limit: 60 m at 25 m gives ceil(2.4) = 3 pieces of 20
        // m. The floor of 1 keeps a rectangle of no extent from dividing by zero below.
        const int nx = std::max(1, static_cast<int>(std::ceil((r.x1 - r.x0) / maxPiece)));
        const int nz = std::max(1, static_cast<int>(std::ceil((r.z1 - r.z0) / maxPiece)));
        // Each cut is worked out as a fraction of the whole rectangle, not by adding up piece
        // lengths, so neighbouring pieces compute the same edge and leave no crack.
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k)
                piece(eng::lerpUnclamped(r.x0, r.x1, static_cast<float>(i) / nx),
                      eng::lerpUnclamped(r.z0, r.z1, static_cast<float>(k) / nz),
                      eng::lerpUnclamped(r.x0, r.x1, static_cast<float>(i + 1) / nx),
                      eng::lerpUnclamped(r.z0, r.z1, static_cast<float>(k + 1) / nz));
    }
    return b.build("Ground Marks");
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::groundRing(Vec2 centre, float innerRadius, float outerRadius, float lift,
                                                      int segments, bool dashed) {
    MeshBuilder b;
    // The y of `centre` holds the ground z. Step k = segments comes back to the starting angle,
    // which closes the ring without a modulo.
    auto at = [&](float r, int k) {
        const float a = eng::kPi * 2 * static_cast<float>(k) / segments;
        return Vec3{centre.x + std::cos(a) * r, lift, centre.y + std::sin(a) * r};
    };
    // Dashed paints segments 0, 2, 4 and so on, 48 of 96. Use an even count: with an odd one the
    // last painted segment meets the first and that gap is lost.
    for (int k = 0; k < segments; k += dashed ? 2 : 1) {
        const int a = b.vertex(at(innerRadius, k), {0, 1}), bb = b.vertex(at(outerRadius, k), {1, 1});
        const int c = b.vertex(at(outerRadius, k + 1), {1, 1}), d = b.vertex(at(innerRadius, k + 1), {0, 1});
        b.quad(a, bb, c, d, {0, 1, 0});
    }
    return b.build("Ground Ring");
}

// Replaces whatever both vectors held. Index order is kept, so the winding survives the copy.
void ProceduralMeshes::copyTriangles(const eng::Mesh& mesh, std::vector<Vec3>& vertices,
                                     std::vector<std::uint32_t>& indices) {
    vertices = mesh.vertices();
    indices.assign(mesh.triangles().begin(), mesh.triangles().end());
}

void ProceduralMeshes::addVisual(eng::GameObject& object, std::shared_ptr<eng::Mesh> mesh,
                                 std::shared_ptr<eng::Material> material) {
    object.addComponent<eng::MeshFilter>().sharedMesh = std::move(mesh);
    object.addComponent<eng::MeshRenderer>().setMaterial(std::move(material));
}

// No child is given an offset, so the meshes must already be in the chassis's own frame. Each call
// creates a fresh set of children.
void ProceduralMeshes::buildCarBody(eng::GameObject& chassis, const CarRow& row,
                                    std::shared_ptr<eng::Material> paint) {
    eng::Engine& engine = chassis.engine();
    auto piece = [&](const char* name, std::shared_ptr<eng::Mesh> mesh, std::shared_ptr<eng::Material> material) {
        eng::GameObject& o = engine.createObject(name, &chassis.transform());
        addVisual(o, std::move(mesh), std::move(material));
    };
    // `paint` is passed as a copy, not moved, because the cabin and the wing need it after the
    // body.
    piece("Body", bodyShell(row), paint);
    piece("Cabin", cabin(row), paint);
    piece("Glass", glass(row), sharedMaterial("Glass"));
    piece("Head Lights", lights(row, true), sharedMaterial("Head Light"));
    piece("Tail Lights", lights(row, false), sharedMaterial("Tail Light"));
    piece("Trim", trim(row), sharedMaterial("Trim"));
    piece("Arch Liners", archLiners(row), sharedMaterial("Arch Liner"));
    if (row.body.wing) piece("Wing", wing(row), paint);
}

// The tyre mesh takes no side, so left and right wheels of one size ask for the same one. The rim
// and its shadow must get the same `rightSide`, or the disc would end up behind the wrong face.
void ProceduralMeshes::buildWheelModel(eng::GameObject& wheel, const CarRow& row, bool rightSide) {
    const float r = row.wheels.radius, w = row.wheels.tyreWidth;
    addVisual(wheel, tyre(r, w), sharedMaterial("Tyre"));
    // The rim and its dish sit at the tyre's centre: the wheel model's origin
    // is the wheel centre the suspension places, and the rim face is already
    // flush with the outer sidewall.
    eng::GameObject& rimObject = wheel.engine().createObject("Rim", &wheel.transform());
    addVisual(rimObject, rim(r, w, rightSide), sharedMaterial("Rim"));
    eng::GameObject& shadow = wheel.engine().createObject("Rim Shadow", &wheel.transform());
    addVisual(shadow, rimShadow(r, w, rightSide), sharedMaterial("Rim Shadow"));
}

std::shared_ptr<eng::Material> ProceduralMeshes::sharedMaterial(const std::string& name) {
    static std::map<std::string, std::shared_ptr<eng::Material>> materials;
    auto it = materials.find(name);
    // Every request for a name returns the same object, so a change made to it reaches all its
    // holders.
    if (it != materials.end()) return it->second;
    using eng::Color;
    using eng::Finish;
    // Road paint and rubber are see-through matte: the renderer draws those
    // as marks on the ground (depth-offset over the asphalt), opacity from
    // the mesh's uv v, so a painted line never fights the road it lies on.
    static const std::map<std::string, std::pair<Color, Finish>> kLooks = {
        {"Tyre", {Color(0.05f, 0.05f, 0.055f), Finish::Matte}},
        {"Rim", {Color(0.78f, 0.79f, 0.82f), Finish::Chrome}},
        {"Rim Shadow", {Color(0.03f, 0.03f, 0.035f), Finish::Matte}},
        {"Trim", {Color(0.11f, 0.11f, 0.12f), Finish::Gloss}},
        {"Arch Liner", {Color(0.02f, 0.02f, 0.02f), Finish::Matte}},
        {"Glass", {Color(0.08f, 0.1f, 0.12f, 0.6f), Finish::Gloss}},
        {"Head Light", {Color(1.0f, 0.97f, 0.85f), Finish::Gloss}},
        {"Tail Light", {Color(0.75f, 0.02f, 0.02f), Finish::Gloss}},
        {"Asphalt", {Color(0.18f, 0.18f, 0.19f), Finish::Matte}},
        {"Grass", {Color(0.2f, 0.45f, 0.15f), Finish::Matte}},
        {"Wall", {Color(0.6f, 0.6f, 0.58f), Finish::Matte}},
        {"Cone", {Color(1.0f, 0.4f, 0.0f), Finish::Gloss}},
        {"Foam", {Color(0.1f, 0.3f, 0.8f), Finish::Matte}},
        {"Skid Mark", {Color(0.02f, 0.02f, 0.02f, 0.8f), Finish::Matte}},
        {"Line White", {Color(0.92f, 0.92f, 0.9f, 0.92f), Finish::Matte}},
        {"Line Yellow", {Color(0.95f, 0.72f, 0.1f, 0.92f), Finish::Matte}},
        {"Kerb Red", {Color(0.75f, 0.08f, 0.06f, 0.97f), Finish::Matte}},
        {"Kerb White", {Color(0.9f, 0.9f, 0.88f, 0.97f), Finish::Matte}},
        {"Rubber", {Color(0.03f, 0.03f, 0.03f, 0.35f), Finish::Matte}},
    };
    // A name not in the table is no error: it yields a matte grey material, which is then kept
    // under that name like the others.
    auto look = kLooks.find(name);
    const auto [color, finish] = look != kLooks.end() ? look->second : std::pair{Color::gray(), Finish::Matte};
    auto m = eng::Material::create(name, color, finish);
    materials.emplace(name, m);
    return m;
}
