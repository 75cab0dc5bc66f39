// Drawing between physics steps: an interpolating body, everything under it
// and a camera that chases it are drawn at the blend of the last two steps,
// never across a teleport, while transforms keep the step poses.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsRig.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"

using namespace physics_test;

namespace {

// A body gliding along +x at 10 m/s with no gravity, a painted panel 1 m
// above it, a camera chasing it from behind and one that stays put.
struct Glider {
    Engine engine;
    GameObject* root = nullptr;
    RigidBody* body = nullptr;
    MeshRenderer* panel = nullptr;
    Camera* chase = nullptr;
    Camera* still = nullptr;

    Glider() {
        // Without gravity the body keeps its height, so the panel's drawn y must stay exactly 1 m.
        PhysicsWorld::of(engine).setGravity({});
        root = &engine.createObject("Glider");
        body = &root->addComponent<RigidBody>();
        body->interpolation = true;
        body->drag = 0;
        body->angularDrag = 0;
        // A zero threshold keeps the body from dozing off while a test turns it slowly or stops
        // its glide.
        body->sleepThreshold = 0;
        root->addComponent<BoxCollider>().size = {1, 1, 1};
        GameObject& p = engine.createObject("Panel", &root->transform());
        p.transform().setLocalPosition({0, 1, 0});
        panel = &p.addComponent<MeshRenderer>();
        chase = &engine.createObject("Chase").addComponent<Camera>();
        // The chase camera is no child of the glider; this link alone ties its drawing to the
        // body.
        chase->follows.reset(root);
        still = &engine.createObject("Still").addComponent<Camera>();
        // The first test reads the chase camera as entry 0 of the frame and this one as entry 1,
        // so their order matters.
        still->depth = 1;
        // One step at rest comes first, then two at 10 m/s: x goes 0, 0.2, 0.4, and the last two
        // step poses are 0.2 m apart.
        engine.runFrame(kStep);
        body->setVelocity({10, 0, 0});
        engine.runFrame(kStep);
        engine.runFrame(kStep);
    }

    // Null means either that the frame has no such renderer or that it is drawn unshifted.
    const DrawShift* shiftOf(const RenderFrame& f, const MeshRenderer* r) const {
        for (size_t i = 0; i < f.renderers.size(); ++i)
            if (f.renderers[i] == r) return f.shiftOfRenderer(i);
        return nullptr;
    }
};

TEST(DrawInterpolation, PartsAndChaseCameraAreDrawnAtTheBlendOfTheLastTwoSteps) {
    Glider g;
    const float x = g.root->transform().position().x;
    ASSERT_NEAR(x, 0.4f, 1e-3f) << "two steps of 0.2 m";
    const RenderFrame f = RenderSystem::gather(g.engine, 0.25f);
    const DrawShift* s = g.shiftOf(f, g.panel);
    ASSERT_NE(s, nullptr);
    // The shift takes a world position at the step pose to where it is drawn: 0.2 + 0.25 * 0.2 =
    // 0.25, which is 0.4 - 0.15.
    const Vec3 drawn = s->point(g.panel->transform().position());
    EXPECT_NEAR(drawn.x, x - 0.75f * 0.2f, 1e-4f) << "a quarter of the way from the step before";
    EXPECT_NEAR(drawn.y, 1.0f, 1e-5f);
    // The tolerance is zero because gathering a frame must not write to the transform at all.
    EXPECT_NEAR(g.root->transform().position().x, x, 0) << "the transform keeps the step pose";

    ASSERT_EQ(f.cameras.size(), 2u);
    const DrawShift* cam = f.shiftOfCamera(0);
    ASSERT_NE(cam, nullptr) << "the chase camera moves with its car";
    EXPECT_NEAR(cam->point(g.chase->transform().position()).x, g.chase->transform().position().x - 0.15f, 1e-4f);
    EXPECT_EQ(f.shiftOfCamera(1), nullptr) << "a camera that follows nothing is drawn where it is";

    // A blend of 1 is the newest step itself, so the shift must move nothing.
    const RenderFrame last = RenderSystem::gather(g.engine, 1.0f);
    EXPECT_NEAR(g.shiftOf(last, g.panel)->point(g.panel->transform().position()).x, x, 1e-5f);
}

TEST(DrawInterpolation, TurningBodyTurnsItsPartsAboutItsOwnOrigin) {
    Glider g;
    // With the glide stopped, only the turn can move the panel's drawn place.
    g.body->setVelocity({});
    g.body->setAngularVelocity({0, 5, 0});  // rad/s about up: 0.1 rad a step
    g.engine.runFrame(kStep);
    g.engine.runFrame(kStep);
    const RenderFrame f = RenderSystem::gather(g.engine, 0.5f);
    const DrawShift* s = g.shiftOf(f, g.panel);
    ASSERT_NE(s, nullptr);
    // Subtracting the drawn origin cancels any translation and leaves the turned offset (0, 1, 0),
    // which a turn about up does not change.
    const Vec3 up = s->point(g.panel->transform().position()) - s->point(g.root->transform().position());
    EXPECT_NEAR(up.y, 1.0f, 1e-4f) << "the panel above the origin stays above it";
    auto yawOf = [](Quat q) {
        const Vec3 f = q * Vec3::forward();
        return std::atan2(f.x, f.z);  // rad
    };
    // After two steps the yaw is about 0.2 rad and the drawn one 0.15, both far from where atan2
    // wraps.
    const float behind = yawOf(g.root->transform().rotation()) - yawOf(s->turn(g.root->transform().rotation()));
    EXPECT_NEAR(std::fabs(behind), 0.05f, 2e-3f) << "half a step behind";
}

TEST(DrawInterpolation, TeleportIsDrawnAtOnceAndNeverBlendedAcross) {
    Glider g;
    g.root->transform().setPosition({100, 0, 0});  // game code moves it between steps
    EXPECT_EQ(g.shiftOf(RenderSystem::gather(g.engine, 0.5f), g.panel), nullptr) << "drawn where it now is";
    g.engine.runFrame(kStep);
    // Blend 0 draws the older of the two step poses, so a pose kept from before the teleport would
    // show here as x near 0.4 instead of 100.
    const RenderFrame f = RenderSystem::gather(g.engine, 0.0f);
    const DrawShift* s = g.shiftOf(f, g.panel);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->point(g.root->transform().position()).x, 100.0f, 1e-3f) << "the next step blends from the new place";

    // No step runs after the switch: the next gather alone must drop the shift.
    g.body->interpolation = false;
    EXPECT_EQ(g.shiftOf(RenderSystem::gather(g.engine, 0.5f), g.panel), nullptr);
}

}  // namespace
