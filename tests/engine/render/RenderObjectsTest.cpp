// Materials, meshes, cameras and quality settings.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Render.h"

using namespace eng;

namespace {

// Exercises materials, meshes, cameras, quality levels and the render system through their public
// calls, without drawing to a real screen. Meshes are changed through setters that check their
// input and raise a version number, or through raw writes that stay unannounced until markChanged.
// Cameras turn screen points into rays and world points into screen points, and the two directions
// are checked against each other. The last test runs one engine frame and reads what the null
// backend counted. Quality is reached through static calls, so its level outlives a test and is
// put back to 0.
TEST(Material, ColourChangeShowsOnEveryRendererThatSharesIt) {
    Engine engine;
    auto chrome = Material::create("rimsCHROME", Color::white(), Finish::Chrome);
    auto matte = Material::create("rimsMATE", Color::black(), Finish::Matte);
    std::vector<MeshRenderer*> rims;
    for (const char* name : {"FL", "FR", "RL", "RR"}) {
        auto& r = engine.createObject(name).addComponent<MeshRenderer>();
        r.setMaterial(chrome);
        rims.push_back(&r);
    }
    // Swaps the material of this renderer alone; the other three still hold the same shared
    // pointer, which is why one write to chrome->color shows on them.
    rims[3]->setMaterial(matte);
    chrome->color = Color(0.95f, 0.1f, 0.1f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rims[i]->material()->color.r, 0.95f);
    EXPECT_EQ(rims[3]->material()->color.r, 0.0f) << "another finish is another material";
    EXPECT_EQ(rims[3]->materials.size(), 1u) << "setMaterial replaces the first slot";
    EXPECT_EQ(static_cast<int>(Finish::Metallic), 2) << "paint type indexes the finishes";
}

// A unit quad in the x/y plane, clockwise when seen from -z, so its front faces -z.
std::shared_ptr<Mesh> quad() {
    auto m = std::make_shared<Mesh>("quad");
    m->setVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    // Indices are checked against the vertex count, so the vertices must be set first. The edges
    // (0,1,0) and (1,1,0) of the first triangle have the cross product (0,0,-1), the normal the
    // tests expect.
    m->setTriangles({0, 1, 2, 0, 2, 3});
    return m;
}

TEST(Mesh, NormalsAndBoundsFollowTheVerticesAndEveryChangeBumpsTheVersion) {
    auto m = quad();
    m->recalculateNormals();
    m->recalculateBounds();
    ASSERT_EQ(m->normals().size(), 4u);
    for (const Vec3& n : m->normals()) EXPECT_EQ(n, Vec3(0, 0, -1));
    EXPECT_EQ(m->bounds().min, Vec3(0, 0, 0));
    EXPECT_EQ(m->bounds().max, Vec3(1, 1, 0));

    const long before = m->version();
    // This is a copy, so denting it leaves the mesh untouched until setVertices hands it back.
    auto dented = m->vertices();
    dented[2] = {1, 1, 0.5f};
    m->setVertices(dented);
    EXPECT_EQ(m->normals().size(), 4u) << "same vertex count keeps the normals until recomputed";
    m->recalculateNormals();
    m->recalculateBounds();
    EXPECT_GT(m->version(), before);
    EXPECT_EQ(m->bounds().max, Vec3(1, 1, 0.5f));
    // Corner 2 belongs to both triangles. With z at 0.5 their cross products become (0.5,0,-1) and
    // (0,0.5,-1), so no blend of the two points straight along -z.
    EXPECT_NE(m->normals()[2], Vec3(0, 0, -1)) << "the dented corner tilts";
}

TEST(Mesh, InPlaceVertexWritesWaitForMarkChanged) {
    auto m = quad();
    m->setNormals(std::vector<Vec3>(4, Vec3::up()));
    m->setUv(std::vector<Vec2>(4, Vec2::zero()));
    // Read after the setters, so that their own version changes are not mistaken for one made by
    // writeVertex.
    const long before = m->version();
    m->writeVertex(3, {2, 0, 0}, {0, 0, -1}, {1, 0.5f});
    EXPECT_EQ(m->vertices()[3], Vec3(2, 0, 0));
    EXPECT_EQ(m->uv()[3], Vec2(1, 0.5f));
    // A raw write leaves the version alone, so a caller can write many vertices and announce them
    // with one markChanged; without that call, code watching the version sees no change.
    EXPECT_EQ(m->version(), before);
    m->markChanged();
    EXPECT_GT(m->version(), before);
    EXPECT_THROW(m->writeVertex(4, {}, {}, {}), std::out_of_range);
    Bounds b;
    b.setMinMax({-1, 0, -1}, {1, 0.1f, 3});
    m->setBounds(b);
    // The centre is the midpoint of the corners, z being (-1 + 3) / 2 = 1. The next check goes the
    // other way, adding half the size: 1 + 4 / 2 = 3.
    EXPECT_EQ(m->bounds().center(), Vec3(0, 0.05f, 1));
    EXPECT_EQ(Bounds::fromCenterSize({0, 0.05f, 1}, {2, 0.1f, 4}).max, Vec3(1, 0.1f, 3));
}

TEST(Mesh, BadTrianglesAreRefusedWithTheFix) {
    auto m = quad();
    EXPECT_THROW(m->setTriangles({0, 1}), std::invalid_argument);
    // Caught by hand because EXPECT_THROW would not let the message be read.
    try {
        m->setTriangles({0, 1, 4});
        ADD_FAILURE() << "index 4 is outside 4 vertices";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("set the vertices first"), std::string::npos);
    }
    EXPECT_THROW(m->setNormals({{0, 0, 1}}), std::invalid_argument);
}

TEST(MeshFilter, EditingOneObjectsMeshLeavesTheSharedModelAlone) {
    Engine engine;
    auto model = quad();
    auto& a = engine.createObject("carA").addComponent<MeshFilter>();
    auto& b = engine.createObject("carB").addComponent<MeshFilter>();
    a.sharedMesh = b.sharedMesh = model;
    // The first mesh() call gives this filter its own copy; editing through sharedMesh instead
    // would change the model for both cars.
    Mesh& own = a.mesh();
    auto v = own.vertices();
    v[0] = {0, 0, 0.3f};
    own.setVertices(v);
    EXPECT_EQ(model->vertices()[0], Vec3(0, 0, 0)) << "car B's model is not dented";
    EXPECT_EQ(b.sharedMesh, model);
    EXPECT_EQ(&a.mesh(), &own) << "the copy is made once";
    auto& empty = engine.createObject("none").addComponent<MeshFilter>();
    EXPECT_THROW(empty.mesh(), std::logic_error);
}

TEST(Camera, MainIsTheFirstEnabledCameraAndRaysGoThroughTheScreen) {
    Engine engine;
    ScriptedInput::install(engine).setScreenSize(1600, 900);
    engine.runFrame(0.02f);
    EXPECT_EQ(Camera::main(), nullptr);
    auto& off = engine.createObject("Garage Camera").addComponent<Camera>();
    auto& on = engine.createObject("Main Camera").addComponent<Camera>();
    // The disabled camera was created first, so main() returning the second shows that it skips
    // disabled cameras.
    off.setEnabled(false);
    EXPECT_EQ(Camera::main(), &on);

    on.transform().setPosition({0, 2, -10});
    const CameraRay centre = on.screenPointToRay({800, 450});
    EXPECT_EQ(centre.direction, Vec3(0, 0, 1));
    EXPECT_NEAR(centre.origin.z, -10 + on.nearClip, 1e-5f) << "the ray starts on the near plane";
    // Top edge of the screen: half the vertical field of view up.
    const CameraRay top = on.screenPointToRay({800, 900});
    EXPECT_NEAR(angleBetween(top.direction, Vec3(0, 0, 1)), 30.0f, 1e-3f);
    EXPECT_GT(top.direction.y, 0);

    const Vec3 world{3, 1, 5};
    const Vec3 screen = on.worldToScreenPoint(world);
    // Depth is measured from the camera position, not the near plane: 5 - (-10) = 15.
    EXPECT_NEAR(screen.z, 15, 1e-4f);
    const CameraRay back = on.screenPointToRay({screen.x, screen.y});
    // Parallel directions have a zero cross product, so the check holds although the ray starts on
    // the near plane and not at the camera.
    EXPECT_NEAR(length(cross(back.direction, normalized(world - on.transform().position()))), 0, 1e-4f)
        << "the ray through a point's screen position passes through the point";
}

TEST(Quality, LevelIsClampedToTheNamedLevelsAndRemembersTheExpensiveFlag) {
    EXPECT_EQ(Quality::names(), (std::vector<std::string>{"High", "Medium", "Low"}));
    struct Case { int asked; bool expensive; int level; };
    // Levels run from 0 to 2, so 5 and 3 end at 2 and -1 at 0. The flag is kept as given even when
    // the level is clamped.
    for (const Case c : {Case{0, true, 0}, Case{2, false, 2}, Case{1, false, 1}, Case{5, true, 2}, Case{3, false, 2},
                         Case{-1, false, 0}}) {
        Quality::setLevel(c.asked, c.expensive);
        EXPECT_EQ(Quality::level(), c.level) << c.asked;
        EXPECT_EQ(Quality::lastApplyExpensiveChanges(), c.expensive);
    }
    FrameRate::setTarget(60);
    EXPECT_EQ(FrameRate::target(), 60);
    Quality::setLevel(0, false);
}

TEST(RenderSystem, GathersWhatIsVisibleForTheBackend) {
    Engine engine;
    auto& render = RenderSystem::of(engine);
    engine.createObject("cam").addComponent<Camera>();
    engine.createObject("body").addComponent<MeshRenderer>();
    auto& hidden = engine.createObject("hidden");
    hidden.addComponent<MeshRenderer>();
    hidden.setActive(false);
    engine.runFrame(0.02f);
    auto* backend = dynamic_cast<NullRenderBackend*>(&render.backend());
    // The cast gives null for another kind of backend, and ASSERT stops the test before the
    // pointer is used.
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->frames(), 1);
    EXPECT_EQ(backend->lastRendererCount(), 1);
    EXPECT_EQ(backend->lastCameraCount(), 1);
}

}  // namespace
