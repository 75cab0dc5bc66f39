// A car moved by game code between physics steps (righting, a test script
// placing it) carries on from its new place: its wheels' ground contacts
// move with it, so nothing reads a contact metres away and kicks the body.
#include "ScenarioRig.h"

namespace {

float rollDegrees(const eng::Transform& t) {
    const float z = t.eulerAngles().z;
    return z > 180 ? 360 - z : z;
}

TEST(Teleport, ACarMovedSidewaysAtRestStaysUprightAndStill) {
    ScenarioRig rig;
    auto& car = rig.spawn("AE86");  // cambered wheels: a stale contact would read as suspension travel
    rig.run(2);
    eng::Transform& t = car.transform();
    t.setPosition(t.position() + eng::Vec3{20, 0, 30});
    // Right after the move, before any step: the contact is under the wheel.
    eng::WheelHit hit;
    ASSERT_TRUE(car.RearLeftWheelCollider->wheelCollider()->getGroundHit(hit));
    EXPECT_LT(eng::distance(hit.point, car.RearLeftWheelCollider->transform().position()), 1.0f);
    rig.run(3);
    EXPECT_LT(rollDegrees(t), 1.0f);
    EXPECT_LT(eng::length(car.rigidBody()->angularVelocity()), 0.05f);
    EXPECT_LT(eng::length(car.rigidBody()->velocity()), 0.05f);
}

}  // namespace
