#include "vehicle_support/Zavor_Skidmarks.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/math/Mathf.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

namespace {
constexpr int kVertsPerSection = 4;
constexpr int kIndicesPerSection = 6;
// Near-black rubber that lets the road show through; the section's own
// intensity (in v) darkens it further where the tyre slid harder.
constexpr eng::Color kMarkColor{0.04f, 0.04f, 0.04f, 0.6f};
}  // namespace

void Zavor_Skidmarks::onCreated() {
    if (maxMarks < 1) {
        throw std::invalid_argument("Zavor_Skidmarks on '" + gameObject().path() + "': maxMarks is " +
                                    std::to_string(maxMarks) + "; give the skid-mark template at least 1 section");
    }
    sections_.assign(static_cast<std::size_t>(maxMarks), Section{});
    next_ = 0;
    count_ = 0;
    hasBounds_ = false;
    buildMesh();
}

// The whole ring is allocated here, once: every later change rewrites four
// vertices in place, so a long race costs the same per mark as a short one.
void Zavor_Skidmarks::buildMesh() {
    mesh_ = std::make_shared<eng::Mesh>("Skidmarks");
    const int vertexCount = maxMarks * kVertsPerSection;
    mesh_->setVertices(std::vector<eng::Vec3>(static_cast<std::size_t>(vertexCount), eng::Vec3::zero()));
    mesh_->setNormals(std::vector<eng::Vec3>(static_cast<std::size_t>(vertexCount), eng::Vec3::up()));
    mesh_->setUv(std::vector<eng::Vec2>(static_cast<std::size_t>(vertexCount), eng::Vec2::zero()));
    std::vector<int> triangles;
    triangles.reserve(static_cast<std::size_t>(maxMarks) * kIndicesPerSection);
    for (int i = 0; i < maxMarks; ++i) {
        // Vertex order of a quad: 0 previous left, 1 previous right,
        // 2 new left, 3 new right; clockwise seen from above the ground.
        const int v = i * kVertsPerSection;
        for (int k : {0, 2, 3, 0, 3, 1}) triangles.push_back(v + k);
    }
    mesh_->setTriangles(std::move(triangles));
    mesh_->setBounds(eng::Bounds{eng::Vec3::zero(), eng::Vec3::zero()});

    eng::MeshFilter* filter = gameObject().getComponent<eng::MeshFilter>();
    if (!filter) filter = &gameObject().addComponent<eng::MeshFilter>();
    filter->sharedMesh = mesh_;
    eng::MeshRenderer* renderer = gameObject().getComponent<eng::MeshRenderer>();
    if (!renderer) renderer = &gameObject().addComponent<eng::MeshRenderer>();
    if (!renderer->material()) renderer->setMaterial(eng::Material::create(kMaterialName, kMarkColor, eng::Finish::Matte));
    renderer->castShadows = false;
}

void Zavor_Skidmarks::writeQuad(int index, eng::Vec3 l0, eng::Vec3 r0, eng::Vec3 l1, eng::Vec3 r1, eng::Vec3 normal,
                                float intensity) {
    const int v = index * kVertsPerSection;
    mesh_->writeVertex(v + 0, l0, normal, {0, intensity});
    mesh_->writeVertex(v + 1, r0, normal, {1, intensity});
    mesh_->writeVertex(v + 2, l1, normal, {0, intensity});
    mesh_->writeVertex(v + 3, r1, normal, {1, intensity});
    for (eng::Vec3 p : {l0, r0, l1, r1}) {
        boundsMin_ = hasBounds_ ? eng::componentMin(boundsMin_, p) : p;
        boundsMax_ = hasBounds_ ? eng::componentMax(boundsMax_, p) : p;
        hasBounds_ = true;
    }
    eng::Bounds bounds;
    bounds.setMinMax(boundsMin_, boundsMax_);
    mesh_->setBounds(bounds);
    mesh_->markChanged();
}

int Zavor_Skidmarks::AddSkidMark(eng::Vec3 position, eng::Vec3 normal, float intensity, int lastIndex) {
    if (sections_.empty()) return -1;  // not created yet (inactive object)
    intensity = eng::clamp01(intensity);
    if (lastIndex < -1 || lastIndex >= static_cast<int>(sections_.size())) lastIndex = -1;
    // Once the ring has come all the way round to the strip's own previous
    // section, that section is the one about to be replaced: start afresh
    // rather than bridge to a mark that is gone.
    if (lastIndex == next_ && count_ == static_cast<int>(sections_.size())) lastIndex = -1;

    Section current;
    current.position = position + normal * groundOffset;
    current.normal = normal;
    current.intensity = intensity;
    current.lastIndex = lastIndex;

    const float halfWidth = markWidth * 0.5f;
    if (lastIndex != -1) {
        Section& last = sections_[static_cast<std::size_t>(lastIndex)];
        const eng::Vec3 along = current.position - last.position;
        if (eng::length(along) < minDistance) return lastIndex;
        // cross(up, forward) is right in the game's left-handed axes.
        const eng::Vec3 side = eng::normalized(eng::cross(normal, along)) * halfWidth;
        current.posl = current.position - side;
        current.posr = current.position + side;
        // A strip's first section has no direction of its own; it borrows
        // the second one's so the first quad is square to the strip.
        if (last.lastIndex == -1) {
            last.posl = last.position - side;
            last.posr = last.position + side;
        }
    } else {
        current.posl = current.position;
        current.posr = current.position;
    }

    const int index = next_;
    sections_[static_cast<std::size_t>(index)] = current;
    if (lastIndex != -1) {
        const Section& last = sections_[static_cast<std::size_t>(lastIndex)];
        writeQuad(index, last.posl, last.posr, current.posl, current.posr, normal, intensity);
    } else {
        // A strip start draws nothing (zero area) until the next section
        // gives it a direction; it still wipes whatever the ring held here.
        writeQuad(index, current.position, current.position, current.position, current.position, normal, 0);
    }
    next_ = (next_ + 1) % static_cast<int>(sections_.size());
    count_ = std::min(count_ + 1, static_cast<int>(sections_.size()));
    return index;
}
