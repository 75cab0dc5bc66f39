// The body's lean under braking, drawn at the frame rates players have: a
// fast desktop runs several frames per physics step, a slow phone several
// steps per frame. The lean must follow the car's acceleration, which is the
// same physics at every frame rate, not the rate the frames come at.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "scenarios/ScenarioRig.h"
#include "vehicle_support/Zavor_Chassis.h"

namespace {

// Slows the car at a fixed rate in every physics step: the car hangs in the
// air with gravity and drag off, so nothing else changes its velocity.
struct SteadyBraking : eng::Component {
    std::string typeName() const override { return "SteadyBraking"; }
    eng::RigidBody* body = nullptr;
    float deceleration = 0;  // m/s^2, > 0
    float speed = 30;        // m/s forward (+z), at the start of the next step
    void onPhysicsStep() override {
        body->setVelocity({0, 0, speed});
        body->setAngularVelocity({});
        speed -= deceleration * eng::Time::fixedDeltaTime();
    }
};

TEST(BodyLeanScenario, BrakingLeansTheBodyAsFarAtEveryFrameRate) {
    eng::log::setEchoToStderr(false);
    const float frames[] = {0.02f, 1.0f / 144, 1.0f / 500, 1.0f / 2000, 1.0f / 15, 1.0f / 8};  // s
    for (float dt : frames) {
        SCOPED_TRACE(dt);
        ScenarioRig rig(/*engineAtStart=*/false);
        Zavor_CarControllerV3& c = rig.spawn("S15", {0, 500, 0});
        eng::RigidBody& body = rig.body();
        body.useGravity = false;
        body.drag = 0;
        const Zavor_Chassis* chassis = c.chassis ? c.chassis->getComponent<Zavor_Chassis>() : nullptr;
        ASSERT_NE(chassis, nullptr) << "the S15 has no Zavor_Chassis body to lean: check its template";
        const eng::Quat rest = chassis->transform().localRotation();
        auto& brake = rig.car().addComponent<SteadyBraking>();
        brake.body = &body;
        // Half the full lean: the clamp at full lean must not be what makes
        // the figures agree.
        brake.deceleration = 0.5f * 9.81f / c.chassisVerticalLean;
        for (float t = 0; t < 1.5f; t += dt) rig.engine().runFrame(dt);  // 9 time constants of the lean
        const eng::Quat lean = eng::inverse(rest) * chassis->transform().localRotation();
        EXPECT_NEAR(eng::angleBetween(eng::Quat::identity(), lean), 0.5f * chassis->maxPitch,
                    0.02f * chassis->maxPitch);  // degrees
        EXPECT_GT(lean.x, 0.0f) << "braking dips the nose (+x)";
    }
}

}  // namespace
