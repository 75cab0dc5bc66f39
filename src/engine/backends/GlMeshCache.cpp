/*
 * Keeps one vertex array, vertex buffer and index buffer per mesh, keyed by the mesh's address.
 * get() finds or makes the entry and has upload() fill it when its version is out of date, while
 * sweep() and the destructor hand the GL objects back through release(). All of these need the GL
 * context current, the destructor included.
 */
#include "engine/backends/GlMeshCache.h"

#include <cstddef>
#include <vector>

#include "engine/render/Mesh.h"

namespace eng::gl {

namespace {
// Interleaved so one buffer and one stride serve every program.
struct Vertex {
    float position[3];
    float normal[3];
    float uv[2];
};
}  // namespace

GlMeshCache::~GlMeshCache() {
    for (auto& [mesh, gpu] : meshes_) release(gpu);
}

// Resetting the entry also clears its byte sizes and version, so a following upload() makes new
// objects and allocates their storage afresh.
void GlMeshCache::release(GpuMesh& gpu) {
    if (gpu.vao) glDeleteVertexArrays(1, &gpu.vao);
    if (gpu.vbo) glDeleteBuffers(1, &gpu.vbo);
    if (gpu.ibo) glDeleteBuffers(1, &gpu.ibo);
    gpu = GpuMesh{};
}

const GpuMesh* GlMeshCache::get(const std::shared_ptr<Mesh>& mesh, long frame) {
    if (!mesh || mesh->triangles().empty()) return nullptr;
    // Adds a blank entry for a new mesh. Rehashing an unordered_map does not move its elements, so
    // pointers returned earlier stay valid until sweep() erases their entry.
    GpuMesh& gpu = meshes_[mesh.get()];
    if (gpu.vao && gpu.owner.lock() != mesh) release(gpu);  // same address, another mesh
    if (!gpu.vao || gpu.version != mesh->version()) {
        upload(*mesh, gpu);
        gpu.owner = mesh;
    }
    gpu.lastUsedFrame = frame;
    return &gpu;
}

void GlMeshCache::upload(const Mesh& mesh, GpuMesh& gpu) {
    const auto& positions = mesh.vertices();
    const auto& normals = mesh.normals();
    const auto& uv = mesh.uv();
    std::vector<Vertex> vertices(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Vec3 p = positions[i];
        // The positions set the vertex count; a vertex without a normal points up, and one without
        // a uv gets zero.
        const Vec3 n = i < normals.size() ? normals[i] : Vec3::up();
        const Vec2 t = i < uv.size() ? uv[i] : Vec2::zero();
        vertices[i] = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {t.x, t.y}};
    }
    const auto& indices = mesh.triangles();
    const auto vertexBytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex));
    const auto indexBytes = static_cast<GLsizeiptr>(indices.size() * sizeof(int));

    if (!gpu.vao) {
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ibo);
        glBindVertexArray(gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
        // 32 bytes a vertex: position at 0, normal at 12, uv at 24.
        const auto stride = static_cast<GLsizei>(sizeof(Vertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
    } else {
        // The vertex array remembers its index buffer but not the array-buffer binding, so the
        // latter is bound again for the writes below.
        glBindVertexArray(gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    }
    // A changed mesh of the same size (every dent, every skid-mark edit)
    // rewrites the buffers in place instead of reallocating them.
    if (vertexBytes == gpu.vertexBytes) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, vertices.data());
    } else {
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, vertices.data(), GL_DYNAMIC_DRAW);
        gpu.vertexBytes = vertexBytes;
    }
    if (indexBytes == gpu.indexBytes) {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, indices.data());
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, indices.data(), GL_STATIC_DRAW);
        gpu.indexBytes = indexBytes;
    }
    // Unbound so that a later index-buffer bind cannot change this vertex array.
    glBindVertexArray(0);
    gpu.indexCount = static_cast<GLsizei>(indices.size());
    gpu.version = mesh.version();
    ++uploads_;
}

void GlMeshCache::sweep(long frame, long keepFrames) {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        // With keepFrames 300, a copy last used in frame 100 survives frame 400 and goes in frame
        // 401.
        if (it->second.owner.expired() || frame - it->second.lastUsedFrame > keepFrames) {
            release(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace eng::gl
