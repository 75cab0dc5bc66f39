#pragma once
// Shared by the ProceduralMeshes sources only: the vertex/triangle collector,
// the mesh cache and the closed primitives the car pieces are made of.
//
// Orientation rule for everything here: a triangle's normal is
// cross(b - a, c - a) and must point out of the solid it bounds (the mesh
// contract in ProceduralMeshes.h). Builders either pass an `out` hint per
// triangle or, for lofts, derive the winding once from the ring's turning
// direction and the station order.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vec.h"
#include "engine/render/Mesh.h"

namespace procedural {

using eng::Vec2;
using eng::Vec3;

class MeshBuilder {
public:
    int vertex(Vec3 p, Vec2 uv = {}) {
        v_.push_back(p);
        uv_.push_back(uv);
        return static_cast<int>(v_.size()) - 1;
    }
    // Wound so that the normal points along `out`; a collapsed triangle (a
    // pillar foot, a cap centre, a well that has shrunk to the floor) is dropped.
    void triangle(int a, int b, int c, Vec3 out) {
        const Vec3 n = eng::cross(v_[b] - v_[a], v_[c] - v_[a]);
        if (eng::lengthSquared(n) < 1e-12f) return;
        if (eng::dot(n, out) < 0) std::swap(b, c);
        tri_.insert(tri_.end(), {a, b, c});
    }
    void quad(int a, int b, int c, int d, Vec3 out) {  // a-b-c-d around the quad
        triangle(a, b, c, out);
        triangle(a, c, d, out);
    }
    // As given (flip reverses): for surfaces whose winding is known from how
    // they were built rather than from a direction.
    void orientedTriangle(int a, int b, int c, bool flip) {
        const Vec3 n = eng::cross(v_[b] - v_[a], v_[c] - v_[a]);
        if (eng::lengthSquared(n) < 1e-12f) return;
        if (flip) std::swap(b, c);
        tri_.insert(tri_.end(), {a, b, c});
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
void appendBox(MeshBuilder& b, Vec3 c, Vec3 size);

// Closed convex six-faced solid from its corners: 0-3 one end quad, 4-7 the
// other, corner k+4 opposite corner k. Flat-shaded; faces point away from the
// centroid, so any convex corner order works.
void appendHexahedron(MeshBuilder& b, const Vec3 (&corners)[8]);

// Fan cap over one closed planar ring, facing `out`.
void cap(MeshBuilder& b, int firstVertex, int m, Vec3 out);

// Lofts one ring of (x, y) points per station z into quads. `closed` joins
// the last point back to the first. The winding comes from the ring's turning
// direction (shoelace sign, the open ring closed by its end chord) and the
// direction the stations run, so rings with notches (wheel wells) still face
// out where a radial hint would guess wrong; `inward` faces the surface into
// the ring instead (a lining seen from inside). Returns the index of each
// station's first vertex.
std::vector<int> loft(MeshBuilder& b, const std::vector<float>& zs, const std::vector<std::vector<Vec2>>& rings,
                      bool closed, bool inward = false);

// One cache for every shared piece, keyed by kind and car id or size; the
// pieces live for the process.
std::map<std::string, std::shared_ptr<eng::Mesh>>& meshCache();

template <class Make> std::shared_ptr<eng::Mesh> cachedMesh(const std::string& key, Make make) {
    auto& cache = meshCache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto mesh = make();
    cache.emplace(key, mesh);
    return mesh;
}

std::string sizeKey(const char* what, float a, float b);

}  // namespace procedural
