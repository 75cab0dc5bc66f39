#pragma once
// Skid marks: strips of quads in one mesh, in a fixed-size ring of sections,
// so the cost stays flat however long the race. Each wheel keeps the index of
// the last section it laid and passes it back to continue its strip.
//
// The mesh keeps four vertices per ring section, allocated once: adding a
// section rewrites only its own quad. A section's darkness (its intensity,
// 0..1) rides in the v texture coordinate of its quad, u runs 0 (left edge)
// to 1 (right edge) across the strip.
#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Vec.h"

namespace eng {
class Mesh;
}

class Zavor_Skidmarks : public eng::Component {
public:
    std::string typeName() const override { return "Zavor_Skidmarks"; }

    int maxMarks = 2048;        // sections in the ring
    float markWidth = 0.28f;    // m, strip width
    float groundOffset = 0.02f;  // m, lift above the ground against z-fighting
    float minDistance = 0.1f;   // m, a shorter step does not add a section

    void onCreated() override;
    // Adds one section at `position` on ground with `normal`; `intensity` 0..1
    // sets its darkness. `lastIndex` -1 starts a new strip, else continues the
    // strip from that section. Returns the index of the section added (or
    // `lastIndex` when the step was too short to add one).
    int AddSkidMark(eng::Vec3 position, eng::Vec3 normal, float intensity, int lastIndex);

    int sectionCount() const { return count_; }
    eng::Mesh* mesh() const { return mesh_.get(); }

    static constexpr const char* kMaterialName = "Skidmarks";

private:
    void buildMesh();
    void writeQuad(int index, eng::Vec3 l0, eng::Vec3 r0, eng::Vec3 l1, eng::Vec3 r1, eng::Vec3 normal,
                   float intensity);

    struct Section {
        eng::Vec3 position;    // world, m: on the strip's centre line, groundOffset above the ground
        eng::Vec3 normal;      // world, unit: the ground's
        eng::Vec3 posl, posr;  // world, m: the strip's left and right edge here (both `position` until a direction)
        float intensity = 0;   // 0..1, darkness
        int lastIndex = -1;    // the section before it in its strip, -1 at a strip's start
    };
    std::vector<Section> sections_;
    int next_ = 0;    // ring position of the next section
    int count_ = 0;   // sections laid so far (capped at maxMarks)
    std::shared_ptr<eng::Mesh> mesh_;
    eng::Vec3 boundsMin_{}, boundsMax_{};  // m, of the world positions written: grow with every quad, never shrink
    bool hasBounds_ = false;
};
