// The body's lean under braking and in a corner, drawn at the frame rates
// players have: a fast desktop runs several frames per physics step, a slow
// phone several steps per frame. The lean must follow the car's
// acceleration, which is the same physics at every frame rate, not the rate
// the frames come at.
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

// Drives the car round a circle at a steady speed in every physics step: in
// the air with gravity and drag off, its velocity along its nose and its
// yaw rate set, so its only acceleration is towards the centre (v^2 / r).
struct SteadyCircle : eng::Component {
    std::string typeName() const override { return "SteadyCircle"; }
    eng::RigidBody* body = nullptr;
    float speed = 20;   // m/s along the car's nose
    float yawRate = 0;  // rad/s, + turns right (clockwise seen from above)
    void onPhysicsStep() override {
        body->setVelocity(transform().forward() * speed);
        body->setAngularVelocity({0, yawRate, 0});
    }
};

// A car held in a steady corner rolls its body outwards, by the corner's
// acceleration in g times the lean factor, for as long as it corners, either
// way round. The acceleration was taken from the change of the car-frame
// velocity, which in a steady corner does not change: the body stood
// upright through the corner, and leaned inwards while the car turned in.
TEST(BodyLeanScenario, ASteadyCornerRollsTheBodyOutwards) {
    eng::log::setEchoToStderr(false);
    struct Case {
        float yawSign;  // + right-hand corner
        float dt;       // s, frame time
    };
    const Case cases[] = {{1, 0.02f}, {-1, 0.02f}, {1, 1.0f / 144}, {-1, 1.0f / 15}};
    for (const Case& k : cases) {
        SCOPED_TRACE("turn " + std::to_string(k.yawSign) + ", frame " + std::to_string(k.dt));
        ScenarioRig rig(/*engineAtStart=*/false);
        Zavor_CarControllerV3& c = rig.spawn("S15", {0, 500, 0});
        eng::RigidBody& body = rig.body();
        body.useGravity = false;
        body.drag = 0;
        body.angularDrag = 0;
        const Zavor_Chassis* chassis = c.chassis ? c.chassis->getComponent<Zavor_Chassis>() : nullptr;
        ASSERT_NE(chassis, nullptr) << "the S15 has no Zavor_Chassis body to lean: check its template";
        const eng::Quat rest = chassis->transform().localRotation();
        auto& circle = rig.car().addComponent<SteadyCircle>();
        circle.body = &body;
        // Half the full lean, as for braking.
        const float sideways = 0.5f * 9.81f / c.chassisHorizontalLean;  // m/s^2 towards the centre
        circle.yawRate = k.yawSign * sideways / circle.speed;
        for (float t = 0; t < 1.5f; t += k.dt) rig.engine().runFrame(k.dt);  // 9 time constants of the lean
        const eng::Quat lean = eng::inverse(rest) * chassis->transform().localRotation();
        EXPECT_NEAR(eng::angleBetween(eng::Quat::identity(), lean), 0.5f * chassis->maxRoll,
                    0.03f * chassis->maxRoll);  // degrees
        // The outside of a right-hand corner is the car's left: left side
        // down is +z.
        EXPECT_GT(lean.z * k.yawSign, 0.0f) << "rolled towards the inside";
    }
}

}  // namespace
