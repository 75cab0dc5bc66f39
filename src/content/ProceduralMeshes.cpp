#include "content/ProceduralMeshes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "content/CarTable.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

using eng::Vec2;
using eng::Vec3;

namespace {

constexpr float kStationSpacing = 0.2f;  // m between body cross-sections: dent resolution

// Collects vertices and triangles; every triangle is wound so that its
// normal points along the `out` hint it is given.
class MeshBuilder {
public:
    int vertex(Vec3 p, Vec2 uv = {}) {
        v_.push_back(p);
        uv_.push_back(uv);
        return static_cast<int>(v_.size()) - 1;
    }
    void triangle(int a, int b, int c, Vec3 out) {
        const Vec3 n = eng::cross(v_[b] - v_[a], v_[c] - v_[a]);
        if (eng::lengthSquared(n) < 1e-12f) return;  // collapsed (a pillar foot, a cap centre)
        if (eng::dot(n, out) < 0) std::swap(b, c);
        tri_.insert(tri_.end(), {a, b, c});
    }
    void quad(int a, int b, int c, int d, Vec3 out) {  // a-b-c-d around the quad
        triangle(a, b, c, out);
        triangle(a, c, d, out);
    }
    Vec3 at(int i) const { return v_[static_cast<size_t>(i)]; }
    int count() const { return static_cast<int>(v_.size()); }

    std::shared_ptr<eng::Mesh> build(std::string name) {
        auto mesh = std::make_shared<eng::Mesh>(std::move(name));
        mesh->setVertices(std::move(v_));
        mesh->setUv(std::move(uv_));
        mesh->setTriangles(std::move(tri_));
        mesh->recalculateNormals();
        mesh->recalculateBounds();
        return mesh;
    }

private:
    std::vector<Vec3> v_;
    std::vector<Vec2> uv_;
    std::vector<int> tri_;
};

// Closed box of `size` around `c`, flat-shaded (own vertices per face).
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
            b.quad(a, bb, cc, d, n);
        }
    }
}

float smoothstep01(float edge0, float edge1, float x) {
    const float t = eng::clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// 0 over the middle of the car, rising to 1 at the bumpers: the ends taper.
float endTaper(float u) {
    const float e = std::min(u, 1 - u);
    if (e >= 0.12f) return 0;
    const float k = 1 - e / 0.12f;
    return k * k;
}

struct BodyFrame {
    const CarRow& row;
    BodyHeights h;
    float nose, tail;
    float zAt(float u) const { return nose - u * (nose - tail); }  // u 0 nose .. 1 tail
    float halfWidth(float u) const { return row.body.width * 0.5f * (1 - 0.10f * endTaper(u)); }
    float floorAt(float u) const { return h.floor + 0.06f * endTaper(u); }
    float topAt(float u) const {
        const float span = h.beltLine - h.floor;
        const float noseDrop = 0.14f * span * (1 - smoothstep01(0, 0.25f, u));
        const float tailDrop = 0.05f * span * smoothstep01(0.9f, 1, u);
        return h.beltLine - noseDrop - tailDrop;
    }
};

BodyFrame frameOf(const CarRow& row) {
    return {row, ProceduralMeshes::heightsOf(row), ProceduralMeshes::noseZ(row), ProceduralMeshes::tailZ(row)};
}

int stationsOver(float lengthM) { return std::max(4, static_cast<int>(std::ceil(lengthM / kStationSpacing))); }

// Lower body ring at u: a rounded box section, closed, 18 points (about
// 0.3 m apart on the widest car), running right along the floor, up the
// right side, over the top and down the left side.
std::vector<Vec2> shellRing(const BodyFrame& f, float u) {
    const float w = f.halfWidth(u), lo = f.floorAt(u), hi = f.topAt(u), hgt = hi - lo;
    constexpr float kCrown = 0.015f;  // m the bonnet and boot lid bulge up in the middle
    std::vector<Vec2> ring;
    for (float x : {-0.92f, -0.46f, 0.0f, 0.46f, 0.92f}) ring.push_back({x * w, lo});
    for (float y : {0.15f, 0.47f, 0.8f}) ring.push_back({w, lo + y * hgt});
    ring.push_back({0.9f * w, hi});
    for (float x : {0.6f, 0.3f, 0.0f, -0.3f, -0.6f}) ring.push_back({x * w, hi + kCrown});
    ring.push_back({-0.9f * w, hi});
    for (float y : {0.8f, 0.47f, 0.15f}) ring.push_back({-w, lo + y * hgt});
    return ring;
}

// Lofts `rings` (one per station z) into quads; closed rings wrap around.
// Returns the index of the first vertex of each station.
std::vector<int> loft(MeshBuilder& b, const std::vector<float>& zs, const std::vector<std::vector<Vec2>>& rings,
                      bool closed, float axisY) {
    std::vector<int> first;
    const int m = static_cast<int>(rings.front().size());
    for (size_t i = 0; i < zs.size(); ++i) {
        first.push_back(b.count());
        for (int j = 0; j < m; ++j)
            b.vertex({rings[i][j].x, rings[i][j].y, zs[i]},
                     {static_cast<float>(j) / m, static_cast<float>(i) / (zs.size() - 1)});
    }
    const int bands = closed ? m : m - 1;
    for (size_t i = 0; i + 1 < zs.size(); ++i) {
        for (int j = 0; j < bands; ++j) {
            const int j2 = (j + 1) % m;
            const int a = first[i] + j, bb = first[i] + j2, c = first[i + 1] + j2, d = first[i + 1] + j;
            const Vec3 mid = (b.at(a) + b.at(c)) * 0.5f;
            b.quad(a, bb, c, d, mid - Vec3{0, axisY, mid.z});
        }
    }
    return first;
}

// Fan cap over one closed ring, facing `out`.
void cap(MeshBuilder& b, int firstVertex, int m, Vec3 out) {
    Vec3 c{};
    for (int j = 0; j < m; ++j) c += b.at(firstVertex + j);
    const int centre = b.vertex(c / static_cast<float>(m), {0.5f, 0.5f});
    for (int j = 0; j < m; ++j) b.triangle(centre, firstVertex + j, firstVertex + (j + 1) % m, out);
}

struct CabinShape {
    float uA, uB, uC, uD;  // windscreen foot, windscreen top, rear-window top, rear-window foot
};

CabinShape cabinShapeOf(const CarRow& row) {
    const float a = row.body.cabinFront, d = row.body.cabinRear;
    return {a, a + (d - a) * 0.32f, d - (d - a) * 0.24f, d};
}

float cabinHeightAt(const BodyFrame& f, const CabinShape& s, float u) {
    float t = 1;
    if (u < s.uB) t = (u - s.uA) / (s.uB - s.uA);
    else if (u > s.uC) t = (s.uD - u) / (s.uD - s.uC);
    return f.h.beltLine + (f.h.roof - f.h.beltLine) * eng::clamp01(t);
}

// Cabin ring at u: open at the bottom (it sits on the belt line), 11 points
// from the right foot over the roof to the left foot. Points 1-2 and 8-9
// frame the side windows.
std::vector<Vec2> cabinRing(const BodyFrame& f, const CabinShape& s, float u) {
    const float belt = f.h.beltLine, y = cabinHeightAt(f, s, u);
    const float wb = f.halfWidth(u) * 0.94f, wr = f.halfWidth(u) * 0.74f;
    const float wm = (wb + wr) * 0.5f, ym = (belt + y) * 0.5f;
    std::vector<Vec2> ring = {{wb, belt}, {wm, ym}, {wr, y}};
    for (float x : {0.66f, 0.33f, 0.0f, -0.33f, -0.66f})
        ring.push_back({x * wr, y + 0.012f * (1 - std::fabs(x))});  // the roof's slight crown
    for (Vec2 p : {Vec2{-wr, y}, Vec2{-wm, ym}, Vec2{-wb, belt}}) ring.push_back(p);
    return ring;
}

std::vector<float> cabinStations(const CarRow& row, const CabinShape& s) {
    const int n = stationsOver((s.uD - s.uA) * row.body.length);
    std::vector<float> us;
    for (int i = 0; i <= n; ++i) us.push_back(s.uA + (s.uD - s.uA) * static_cast<float>(i) / n);
    return us;
}

std::map<std::string, std::shared_ptr<eng::Mesh>>& meshCache() {
    static std::map<std::string, std::shared_ptr<eng::Mesh>> cache;
    return cache;
}

template <class Make> std::shared_ptr<eng::Mesh> cached(const std::string& key, Make make) {
    auto& cache = meshCache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto mesh = make();
    cache.emplace(key, mesh);
    return mesh;
}

std::string sizeKey(const char* what, float a, float b) {
    return std::string(what) + "/" + std::to_string(a) + "/" + std::to_string(b);
}

}  // namespace

BodyHeights ProceduralMeshes::heightsOf(const CarRow& row) {
    const float floor = 0.10f + 0.12f * row.wheels.radius;
    return {floor, floor + (row.body.height - floor) * 0.48f, row.body.height};
}

float ProceduralMeshes::noseZ(const CarRow& row) { return row.wheels.wheelbase * 0.5f + row.body.overhangFront; }
float ProceduralMeshes::tailZ(const CarRow& row) { return noseZ(row) - row.body.length; }

std::shared_ptr<eng::Mesh> ProceduralMeshes::bodyShell(const CarRow& row) {
    return cached("body/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const int n = stationsOver(row.body.length);
        std::vector<float> zs;
        std::vector<std::vector<Vec2>> rings;
        for (int i = 0; i <= n; ++i) {
            const float u = static_cast<float>(i) / n;
            zs.push_back(f.zAt(u));
            rings.push_back(shellRing(f, u));
        }
        MeshBuilder b;
        const float axisY = (f.h.floor + f.h.beltLine) * 0.5f;
        const std::vector<int> first = loft(b, zs, rings, true, axisY);
        const int m = static_cast<int>(rings.front().size());
        cap(b, first.front(), m, {0, 0, 1});
        cap(b, first.back(), m, {0, 0, -1});
        return b.build(row.id + " Body");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::cabin(const CarRow& row) {
    return cached("cabin/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const CabinShape s = cabinShapeOf(row);
        std::vector<float> zs;
        std::vector<std::vector<Vec2>> rings;
        for (float u : cabinStations(row, s)) {
            zs.push_back(f.zAt(u));
            rings.push_back(cabinRing(f, s, u));
        }
        MeshBuilder b;
        loft(b, zs, rings, false, f.h.beltLine - 0.2f);
        return b.build(row.id + " Cabin");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::glass(const CarRow& row) {
    return cached("glass/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const CabinShape s = cabinShapeOf(row);
        const std::vector<float> us = cabinStations(row, s);
        MeshBuilder b;
        const float axisY = f.h.beltLine - 0.2f;
        // Glass sits 12 mm proud of the cabin so it never fights the paint.
        auto lifted = [&](Vec2 p, float z) {
            const Vec3 q{p.x, p.y, z};
            return q + eng::normalized(q - Vec3{0, axisY, z}) * 0.012f;
        };
        for (size_t i = 0; i + 1 < us.size(); ++i) {
            const auto r0 = cabinRing(f, s, us[i]), r1 = cabinRing(f, s, us[i + 1]);
            const float z0 = f.zAt(us[i]), z1 = f.zAt(us[i + 1]);
            const float uMid = (us[i] + us[i + 1]) * 0.5f;
            const bool slope = uMid < s.uB || uMid > s.uC;  // windscreen or rear window
            const int m = static_cast<int>(r0.size());
            std::vector<std::pair<int, int>> bands = {{1, 2}, {m - 3, m - 2}};  // side windows
            if (slope)
                for (int j = 2; j < m - 3; ++j) bands.push_back({j, j + 1});
            for (auto [j, j2] : bands) {
                const int a = b.vertex(lifted(r0[j], z0)), bb = b.vertex(lifted(r0[j2], z0));
                const int c = b.vertex(lifted(r1[j2], z1)), d = b.vertex(lifted(r1[j], z1));
                const Vec3 mid = (b.at(a) + b.at(c)) * 0.5f;
                b.quad(a, bb, c, d, mid - Vec3{0, axisY, mid.z});
            }
        }
        return b.build(row.id + " Glass");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::wing(const CarRow& row) {
    return cached("wing/" + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const float z = f.tail + 0.22f, w = row.body.width;
        const float postH = 0.22f, top = f.topAt(0.98f) + postH;
        MeshBuilder b;
        appendBox(b, {0, top + 0.02f, z}, {w * 0.86f, 0.04f, 0.30f});
        for (float side : {-1.0f, 1.0f}) appendBox(b, {side * w * 0.3f, top - postH * 0.5f, z}, {0.05f, postH, 0.14f});
        return b.build(row.id + " Wing");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::lights(const CarRow& row, bool front) {
    return cached(std::string(front ? "head/" : "tail/") + row.id, [&] {
        const BodyFrame f = frameOf(row);
        const float u = front ? 0.0f : 1.0f;
        const float z = front ? f.nose + 0.005f : f.tail - 0.005f;
        const float w = f.halfWidth(u), y = f.floorAt(u) + (f.topAt(u) - f.floorAt(u)) * 0.7f;
        MeshBuilder b;
        for (float side : {-1.0f, 1.0f}) appendBox(b, {side * w * 0.62f, y, z}, {w * 0.45f, 0.09f, 0.02f});
        return b.build(row.id + (front ? " Head Lights" : " Tail Lights"));
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::tyre(float radius, float width) {
    return cached(sizeKey("tyre", radius, width), [&] {
        constexpr int kSeg = 24;
        const float inner = radius * 0.66f, hw = width * 0.5f;
        MeshBuilder b;
        // Tread: two rings at the tyre edges; sidewalls: rings at the rim edge.
        std::vector<int> outerL, outerR, innerL, innerR;
        for (int k = 0; k < kSeg; ++k) {
            const float a = eng::kPi * 2 * k / kSeg, cy = std::cos(a), sz = std::sin(a);
            outerL.push_back(b.vertex({-hw, cy * radius, sz * radius}));
            outerR.push_back(b.vertex({hw, cy * radius, sz * radius}));
            innerL.push_back(b.vertex({-hw, cy * inner, sz * inner}));
            innerR.push_back(b.vertex({hw, cy * inner, sz * inner}));
        }
        for (int k = 0; k < kSeg; ++k) {
            const int k2 = (k + 1) % kSeg;
            const Vec3 radial = (b.at(outerL[k]) + b.at(outerL[k2])) * 0.5f;
            b.quad(outerL[k], outerR[k], outerR[k2], outerL[k2], Vec3{0, radial.y, radial.z});
            b.quad(outerL[k], outerL[k2], innerL[k2], innerL[k], {-1, 0, 0});
            b.quad(outerR[k], outerR[k2], innerR[k2], innerR[k], {1, 0, 0});
        }
        return b.build("Tyre");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::rim(float radius, float width) {
    return cached(sizeKey("rim", radius, width), [&] {
        constexpr int kSeg = 20;
        const float r = radius * 0.66f, hw = width * 0.45f;
        MeshBuilder b;
        std::vector<int> left, right;
        for (int k = 0; k < kSeg; ++k) {
            const float a = eng::kPi * 2 * k / kSeg;
            left.push_back(b.vertex({-hw, std::cos(a) * r, std::sin(a) * r}));
            right.push_back(b.vertex({hw, std::cos(a) * r, std::sin(a) * r}));
        }
        for (int k = 0; k < kSeg; ++k) {
            const int k2 = (k + 1) % kSeg;
            const Vec3 radial = (b.at(left[k]) + b.at(left[k2])) * 0.5f;
            b.quad(left[k], right[k], right[k2], left[k2], Vec3{0, radial.y, radial.z});
        }
        cap(b, left.front(), kSeg, {-1, 0, 0});
        cap(b, right.front(), kSeg, {1, 0, 0});
        // Five spokes proud of both faces: they make the spin visible.
        for (int k = 0; k < 5; ++k) {
            const float a = eng::kPi * 2 * k / 5;
            const Vec3 c{0, std::cos(a) * r * 0.5f, std::sin(a) * r * 0.5f};
            const Vec3 size{width * 0.95f, std::fabs(std::cos(a)) * r * 0.8f + 0.04f,
                            std::fabs(std::sin(a)) * r * 0.8f + 0.04f};
            appendBox(b, c, size);
        }
        return b.build("Rim");
    });
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::box(Vec3 size) {
    MeshBuilder b;
    appendBox(b, {}, size);
    return b.build("Box");
}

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
        const Vec3 out = (b.at(ring[k]) + b.at(ring[k2])) * 0.5f + Vec3{0, baseRadius, 0};
        b.triangle(apex, ring[k], ring[k2], out);
    }
    cap(b, ring.front(), segments, {0, -1, 0});
    return b.build("Cone");
}

std::shared_ptr<eng::Mesh> ProceduralMeshes::flatTiles(const std::vector<Rect>& rects) {
    MeshBuilder b;
    for (const Rect& r : rects) {
        const int a = b.vertex({r.x0, 0, r.z0}, {r.x0, r.z0}), bb = b.vertex({r.x0, 0, r.z1}, {r.x0, r.z1});
        const int c = b.vertex({r.x1, 0, r.z1}, {r.x1, r.z1}), d = b.vertex({r.x1, 0, r.z0}, {r.x1, r.z0});
        b.quad(a, bb, c, d, {0, 1, 0});
    }
    return b.build("Ground");
}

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

void ProceduralMeshes::buildCarBody(eng::GameObject& chassis, const CarRow& row,
                                    std::shared_ptr<eng::Material> paint) {
    eng::Engine& engine = chassis.engine();
    auto piece = [&](const char* name, std::shared_ptr<eng::Mesh> mesh, std::shared_ptr<eng::Material> material) {
        eng::GameObject& o = engine.createObject(name, &chassis.transform());
        addVisual(o, std::move(mesh), std::move(material));
    };
    piece("Body", bodyShell(row), paint);
    piece("Cabin", cabin(row), paint);
    piece("Glass", glass(row), sharedMaterial("Glass"));
    piece("Head Lights", lights(row, true), sharedMaterial("Head Light"));
    piece("Tail Lights", lights(row, false), sharedMaterial("Tail Light"));
    if (row.body.wing) piece("Wing", wing(row), paint);
}

void ProceduralMeshes::buildWheelModel(eng::GameObject& wheel, const CarRow& row, bool rightSide) {
    addVisual(wheel, tyre(row.wheels.radius, row.wheels.tyreWidth), sharedMaterial("Tyre"));
    eng::GameObject& rimObject = wheel.engine().createObject("Rim", &wheel.transform());
    // The rim sits towards the outer face of the tyre, as a real wheel's offset puts it.
    rimObject.transform().setLocalPosition({(rightSide ? 1.0f : -1.0f) * row.wheels.tyreWidth * 0.04f, 0, 0});
    addVisual(rimObject, rim(row.wheels.radius, row.wheels.tyreWidth), sharedMaterial("Rim"));
}

std::shared_ptr<eng::Material> ProceduralMeshes::sharedMaterial(const std::string& name) {
    static std::map<std::string, std::shared_ptr<eng::Material>> materials;
    auto it = materials.find(name);
    if (it != materials.end()) return it->second;
    using eng::Color;
    using eng::Finish;
    static const std::map<std::string, std::pair<Color, Finish>> kLooks = {
        {"Tyre", {Color(0.06f, 0.06f, 0.06f), Finish::Matte}},
        {"Rim", {Color(0.85f, 0.85f, 0.87f), Finish::Chrome}},
        {"Glass", {Color(0.08f, 0.1f, 0.12f, 0.6f), Finish::Gloss}},
        {"Head Light", {Color(1.0f, 0.97f, 0.85f), Finish::Gloss}},
        {"Tail Light", {Color(0.75f, 0.02f, 0.02f), Finish::Gloss}},
        {"Asphalt", {Color(0.18f, 0.18f, 0.19f), Finish::Matte}},
        {"Grass", {Color(0.2f, 0.45f, 0.15f), Finish::Matte}},
        {"Wall", {Color(0.6f, 0.6f, 0.58f), Finish::Matte}},
        {"Cone", {Color(1.0f, 0.4f, 0.0f), Finish::Gloss}},
        {"Foam", {Color(0.1f, 0.3f, 0.8f), Finish::Matte}},
        {"Skid Mark", {Color(0.02f, 0.02f, 0.02f, 0.8f), Finish::Matte}},
    };
    auto look = kLooks.find(name);
    const auto [color, finish] = look != kLooks.end() ? look->second : std::pair{Color::gray(), Finish::Matte};
    auto m = eng::Material::create(name, color, finish);
    materials.emplace(name, m);
    return m;
}
