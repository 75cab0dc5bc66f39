/*
 * Keeps a mesh's parallel lists consistent and counts its changes. Vertices come first, since
 * normals, uv and triangle indices are all checked against their count. Setters validate before
 * they move anything in, so a rejected list leaves the mesh and its version as they were. Normals
 * and bounds do not follow the vertices by themselves; they hold old values until set or
 * recalculated.
 */
#include "engine/render/Mesh.h"

#include <stdexcept>
#include <string>

namespace eng {

void Mesh::setVertices(std::vector<Vec3> vertices) {
    // Triangles are kept even when the count changes, so after shrinking the list set them again
    // before recalculateNormals, which indexes without a range check.
    if (vertices.size() != vertices_.size()) {
        normals_.clear();
        uv_.clear();
    }
    vertices_ = std::move(vertices);
    ++version_;
}

void Mesh::setNormals(std::vector<Vec3> normals) {
    // An empty list is accepted and removes the normals.
    if (!normals.empty() && normals.size() != vertices_.size())
        throw std::invalid_argument("Mesh '" + name + "': " + std::to_string(normals.size()) + " normals for " +
                                    std::to_string(vertices_.size()) + " vertices; give one normal per vertex");
    normals_ = std::move(normals);
    ++version_;
}

void Mesh::setUv(std::vector<Vec2> uv) {
    if (!uv.empty() && uv.size() != vertices_.size())
        throw std::invalid_argument("Mesh '" + name + "': " + std::to_string(uv.size()) + " uv for " +
                                    std::to_string(vertices_.size()) + " vertices; give one uv per vertex");
    uv_ = std::move(uv);
    ++version_;
}

void Mesh::setTriangles(std::vector<int> triangles) {
    if (triangles.size() % 3 != 0)
        throw std::invalid_argument("Mesh '" + name + "': " + std::to_string(triangles.size()) +
                                    " triangle indices; give three per triangle");
    for (int i : triangles)
        if (i < 0 || i >= vertexCount())
            throw std::invalid_argument("Mesh '" + name + "': triangle index " + std::to_string(i) +
                                        " outside the " + std::to_string(vertexCount()) +
                                        " vertices; set the vertices first");
    triangles_ = std::move(triangles);
    ++version_;
}

void Mesh::clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    triangles_.clear();
    bounds_ = {};
    ++version_;
}

// The cross product of two edges is twice the triangle's area along its
// normal, so summing unnormalized face normals weights big faces more and a
// sliver triangle cannot swing a vertex normal.
void Mesh::recalculateNormals() {
    std::vector<Vec3> n(vertices_.size(), Vec3{});
    // Written as t + 2 < size because size() - 2 would wrap around for an empty list.
    for (std::size_t t = 0; t + 2 < triangles_.size(); t += 3) {
        const auto ia = static_cast<std::size_t>(triangles_[t]);
        const auto ib = static_cast<std::size_t>(triangles_[t + 1]);
        const auto ic = static_cast<std::size_t>(triangles_[t + 2]);
        // Corner order sets the sign: (0,0,0), (0,0,1), (1,0,0) gives (0,1,0), of length 1 for an
        // area of 0.5.
        const Vec3 face = cross(vertices_[ib] - vertices_[ia], vertices_[ic] - vertices_[ia]);
        n[ia] += face;
        n[ib] += face;
        n[ic] += face;
    }
    for (Vec3& v : n) {
        const Vec3 u = normalized(v);
        v = u.sqrMagnitude() > 0 ? u : Vec3::up();
    }
    normals_ = std::move(n);
    ++version_;
}

void Mesh::recalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
    } else {
        // Starts from a real vertex, since a zero box would always take in the origin: x values 2
        // to 5 must give 2..5, not 0..5.
        Vec3 lo = vertices_.front(), hi = vertices_.front();
        for (const Vec3& v : vertices_) {
            lo = componentMin(lo, v);
            hi = componentMax(hi, v);
        }
        bounds_.setMinMax(lo, hi);
    }
    ++version_;
}

}  // namespace eng
