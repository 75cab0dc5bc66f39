#pragma once
// A triangle mesh: vertices, normals, texture coordinates and triangle
// indices in the mesh's own frame, with its bounds. Body meshes dent by
// rewriting their vertices; skid marks rebuild theirs every few frames.
//
// Every change goes through a setter or a recalculation, each of which bumps
// version() (in-place vertex writes ask for markChanged()), so the drawing
// backend re-uploads exactly the meshes that changed.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vec.h"
#include "engine/render/Bounds.h"

namespace eng {

class Mesh {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : name(std::move(name)) {}

    std::string name;

    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Vec3>& normals() const { return normals_; }
    const std::vector<Vec2>& uv() const { return uv_; }
    const std::vector<int>& triangles() const { return triangles_; }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }

    // Replacing the vertices keeps normals and uv only when the count is unchanged.
    void setVertices(std::vector<Vec3> vertices);
    // Throws std::invalid_argument unless there is one normal / uv per vertex.
    void setNormals(std::vector<Vec3> normals);
    void setUv(std::vector<Vec2> uv);
    // Three indices per triangle, clockwise seen from the front. Throws
    // std::invalid_argument for a count not a multiple of 3 or an index
    // outside the vertex list (set the vertices first).
    void setTriangles(std::vector<int> triangles);
    void clear();

    // In-place rewrite of one vertex (position, normal, uv) of a mesh whose
    // lists already hold `index`; the counts never change. Meshes that move a
    // few vertices at a time (skid marks) use this instead of replacing whole
    // lists, and call markChanged() once when their edit is done.
    void writeVertex(int index, Vec3 position, Vec3 normal, Vec2 uv) {
        const auto i = static_cast<std::size_t>(index);
        vertices_.at(i) = position;
        normals_.at(i) = normal;
        uv_.at(i) = uv;
    }
    // Bounds kept by the caller (grown as it writes) instead of recalculated
    // over every vertex.
    void setBounds(const Bounds& bounds) { bounds_ = bounds; }

    // Area-weighted vertex normals from the triangles (a vertex in no triangle gets up).
    void recalculateNormals();
    void recalculateBounds();
    const Bounds& bounds() const { return bounds_; }

    long version() const { return version_; }
    void markChanged() { ++version_; }

private:
    std::vector<Vec3> vertices_;
    std::vector<Vec3> normals_;
    std::vector<Vec2> uv_;
    std::vector<int> triangles_;
    Bounds bounds_;
    long version_ = 0;
};

}  // namespace eng
