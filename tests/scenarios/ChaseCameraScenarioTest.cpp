// The chase camera on the test pad: its lens widens with the followed car's
// speed, whichever car it follows and whichever lens it carries now.
#include "ScenarioRig.h"

#include "engine/render/Camera.h"
#include "vehicle_support/Zavor_Camera.h"

namespace {

TEST(ChaseCamera, FieldOfViewFollowsTheCarItChasesAndTheLensItCarries) {
    ScenarioRig rig;
    Zavor_CarControllerV3& car = rig.spawn("S15");
    auto* chase = rig.engine().findObjectOfType<Zavor_Camera>();
    ASSERT_TRUE(chase);
    ASSERT_EQ(chase->cameraMode, Zavor_Camera::CameraMode::TPS);
    const auto expectedFov = [&](float kmh) {
        return eng::lerp(chase->TPSMinimumFOV, chase->TPSMaximumFOV, eng::clamp01(kmh / 160.0f));
    };
    rig.throttle(1);
    rig.run(3);
    ASSERT_GT(car.speed, 20.0f);
    eng::Camera* lens = chase->getComponent<eng::Camera>();
    EXPECT_FLOAT_EQ(lens->fieldOfView, expectedFov(car.speed));

    // A new lens put on in place of the old one is the one widened from the
    // next frame on (the old one is still there, marked, until that frame ends).
    rig.engine().destroy(*lens);
    auto& fresh = chase->gameObject().addComponent<eng::Camera>();
    fresh.fieldOfView = 10;
    rig.run(0.02f);
    EXPECT_FLOAT_EQ(fresh.fieldOfView, expectedFov(car.speed));

    // Following a standing object without a controller: the narrowest lens.
    eng::GameObject& post = rig.engine().createObject("Post");
    chase->SetPlayerCar(&post);
    rig.run(0.02f);
    EXPECT_FLOAT_EQ(fresh.fieldOfView, chase->TPSMinimumFOV);
    chase->SetPlayerCar(&car.gameObject());
    rig.run(0.02f);
    EXPECT_FLOAT_EQ(fresh.fieldOfView, expectedFov(car.speed));
}

}  // namespace
