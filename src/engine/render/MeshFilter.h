#pragma once
// The mesh of a scene object.
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Mesh.h"

namespace eng {

class MeshFilter : public Component {
public:
    std::string typeName() const override { return "MeshFilter"; }

    // The mesh as loaded, possibly shared with other objects of the same model.
    std::shared_ptr<Mesh> sharedMesh;

    // This object's own mesh: on first call a copy of sharedMesh is made and
    // put in its place, so denting one car never dents another of the same
    // model. Throws std::logic_error when there is no mesh at all.
    Mesh& mesh();
    bool hasOwnMesh() const { return ownMesh_; }

private:
    bool ownMesh_ = false;
};

}  // namespace eng
