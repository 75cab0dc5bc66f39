/*
 * Gives an object its own editable mesh on first request and swaps a renderer's first material.
 */
#include "engine/render/MeshRenderer.h"

#include <stdexcept>

#include "engine/core/GameObject.h"

namespace eng {

Mesh& MeshFilter::mesh() {
    if (!sharedMesh)
        throw std::logic_error("MeshFilter on '" + gameObject().path() +
                               "' has no mesh: set sharedMesh before editing it");
    if (!ownMesh_) {
        sharedMesh = std::make_shared<Mesh>(*sharedMesh);
        // Set after the copy, so a failed allocation leaves the mesh marked as shared.
        ownMesh_ = true;
    }
    return *sharedMesh;
}

void MeshRenderer::setMaterial(std::shared_ptr<Material> m) {
    if (materials.empty()) materials.push_back(std::move(m));
    else materials.front() = std::move(m);
}

}  // namespace eng
