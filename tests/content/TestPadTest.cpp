// The test pad's paint (runway lines, skid pads, kerbs, rubber) is a look
// only: the scenarios drive on the same colliders whatever is painted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/GameContent.h"
#include "content/ProceduralMeshes.h"
#include "content/TestPad.h"
#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "vehicle_support/Zavor_GroundMaterials.h"
#include "vehicle_support/Zavor_Settings.h"

#include "support/FreshGame.h"

namespace {

class TestPad_ : public ::testing::Test {
protected:
    void SetUp() override {
        engine_->loadSceneNow(TestPad::kSceneName);
    }
    FreshGame game_{false};
    eng::Engine* engine_ = &game_.engine();
};

TEST_F(TestPad_, PaintLiesJustAboveTheAsphaltWithNoColliderAtFullOpacity) {
    int painted = 0;
    for (eng::MeshRenderer* r : engine_->findObjectsOfType<eng::MeshRenderer>()) {
        bool paint = false;
        for (const char* look : {"Line White", "Line Yellow", "Kerb Red", "Kerb White", "Rubber"})
            paint = paint || r->material() == ProceduralMeshes::sharedMaterial(look);
        if (!paint) continue;
        ++painted;
        const eng::GameObject& o = r->gameObject();
        SCOPED_TRACE(o.name());
        // Drawn as a mark on the road: see-through and matte.
        EXPECT_LT(r->material()->color.a, 0.999f);
        EXPECT_EQ(r->material()->finish, eng::Finish::Matte);
        EXPECT_FALSE(o.getComponent<eng::Collider>());
        EXPECT_FALSE(o.getComponent<eng::RigidBody>());
        const eng::Mesh& mesh = *o.getComponent<eng::MeshFilter>()->sharedMesh;
        ASSERT_GT(mesh.vertexCount(), 0);
        const eng::Bounds& b = mesh.bounds();
        EXPECT_GT(b.min.y, 0);
        EXPECT_LT(b.max.y, 0.01f);
        EXPECT_GE(b.min.x, TestPad::kMinX);
        EXPECT_LE(b.max.x, TestPad::kMaxX);
        EXPECT_GE(b.min.z, TestPad::kMinZ);
        EXPECT_LE(b.max.z, TestPad::kMaxZ);
        // The renderer scales a mark's opacity by uv v.
        for (eng::Vec2 uv : mesh.uv()) ASSERT_FLOAT_EQ(uv.y, 1);
        for (eng::Vec3 n : mesh.normals()) ASSERT_NEAR(n.y, 1, 1e-5f);
    }
    EXPECT_GE(painted, 8);
}

}  // namespace
