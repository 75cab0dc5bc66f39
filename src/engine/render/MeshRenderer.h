#pragma once
// How a scene object's mesh (MeshFilter on the same object) is drawn.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"

namespace eng {

class MeshRenderer : public Component {
public:
    std::string typeName() const override { return "MeshRenderer"; }

    // One material per sub-mesh; shared, so a colour change shows everywhere.
    std::vector<std::shared_ptr<Material>> materials;

    // The first material (nullptr when none).
    std::shared_ptr<Material> material() const { return materials.empty() ? nullptr : materials.front(); }
    // Replaces the first material (adds it when the list is empty).
    void setMaterial(std::shared_ptr<Material> m);

    bool castShadows = true;
    bool receiveShadows = true;
};

}  // namespace eng
