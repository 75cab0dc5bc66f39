#pragma once
// GPU copies of meshes. A mesh is uploaded the first time it is drawn and
// again only when its version() moved on (a dent, a new skid-mark section);
// copies of meshes that died or were not drawn for a while are freed.
#include <memory>
#include <unordered_map>

#include "engine/backends/GlCommon.h"

namespace eng {
class Mesh;
}

namespace eng::gl {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    GLsizeiptr vertexBytes = 0, indexBytes = 0;
    long version = -1;
    long lastUsedFrame = 0;
    std::weak_ptr<const Mesh> owner;  // a freed mesh's address may be reused by a new one
};

class GlMeshCache {
public:
    GlMeshCache() = default;
    ~GlMeshCache();
    GlMeshCache(const GlMeshCache&) = delete;
    GlMeshCache& operator=(const GlMeshCache&) = delete;

    // The GPU copy of `mesh`, uploaded when new or changed; null for an empty mesh.
    const GpuMesh* get(const std::shared_ptr<Mesh>& mesh, long frame);
    // Frees the copies of meshes that are gone or unused since `frame - keepFrames`.
    void sweep(long frame, long keepFrames = 300);

    long uploads() const { return uploads_; }  // since creation
    int size() const { return static_cast<int>(meshes_.size()); }

private:
    void upload(const Mesh& mesh, GpuMesh& gpu);
    static void release(GpuMesh& gpu);
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    long uploads_ = 0;
};

}  // namespace eng::gl
