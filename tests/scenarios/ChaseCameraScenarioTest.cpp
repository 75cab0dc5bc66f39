// The chase camera on the test pad: its lens widens with the followed car's
// speed, whichever car it follows and whichever lens it carries now, and its
// eye stays on the car's side of the walls.
#include "ScenarioRig.h"

#include "engine/physics/PhysicsWorld.h"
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

// A car parked with its tail to a wall is watched from this side of it: the
// eye 6 m behind the car lay behind the crash wall (or inside the pad's
// 2 m boundary wall), and the player saw the wall's back instead of the car.
// The eye stays put while the car stands there, and where nothing is in the
// way it keeps its full distance.
TEST(ChaseCamera, EyeStaysOnTheCarsSideOfAWallBehindIt) {
    struct Case {
        const char* name;
        eng::Vec3 spawn;
        float yawDeg;
        float nearest, farthest;  // m, horizontal distance of the eye from the car
    };
    const Case cases[] = {
        {"tail to the crash wall", {-50, 0.05f, 97.6f}, 180, 1.5f, 2.5f},
        {"tail to the west boundary wall", {-147.6f, 0.05f, 0}, 90, 1.5f, 2.5f},
        {"open pad", TestPad::kSpawn, 0, 5.99f, 6.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioRig rig;
        rig.spawn("S15", c.spawn, c.yawDeg);
        rig.run(2);
        auto* chase = rig.engine().findObjectOfType<Zavor_Camera>();
        ASSERT_TRUE(chase);
        eng::QueryOptions notTheCar;
        notTheCar.ignoreBody = &rig.body();
        float lowest = 1e9f, highest = -1e9f;  // m, eye height over the frames
        for (int frame = 0; frame < 50; ++frame) {
            rig.run(ScenarioRig::kStep);
            const eng::Vec3 eye = chase->transform().position();
            const eng::Vec3 car = rig.car().transform().position();
            const eng::Vec3 target = car + eng::Vec3{0, 0.9f, 0};
            // The line of sight reaches past the eye by most of the clearance.
            const eng::Vec3 beyond = eye + eng::normalized(eye - target) * 0.4f;
            eng::RaycastHit hit;
            ASSERT_FALSE(eng::PhysicsWorld::of(rig.engine()).linecast(target, beyond, &hit, notTheCar))
                << "frame " << frame << ": the view is blocked by " << hit.gameObject()->name();
            eng::Vec3 flat = eye - car;
            flat.y = 0;
            EXPECT_GE(eng::length(flat), c.nearest) << "frame " << frame;
            EXPECT_LE(eng::length(flat), c.farthest) << "frame " << frame;
            EXPECT_GT(eng::dot(chase->transform().forward(), rig.car().transform().forward()), 0.8f);
            lowest = std::min(lowest, eye.y);
            highest = std::max(highest, eye.y);
        }
        EXPECT_LT(highest - lowest, 1e-3f) << "the eye sank or rose while the car stood";
        EXPECT_GT(lowest, 1.0f) << "the eye is above the car's tail";
    }
}

// The roadside post is put down the car's path, 35 m ahead and 8 m aside:
// for a car heading for the crash wall that was behind the wall, and for one
// by the boundary wall beyond it, watching the wall instead of the car. The
// post is put on the car's side, and stays there.
TEST(ChaseCamera, RoadsidePostStandsOnTheCarsSideOfAWall) {
    struct Case {
        const char* name;
        eng::Vec3 spawn;
        float yawDeg;
        float nearest, farthest;  // m, the post from the car's aim point (the full post: 35.9 m)
    };
    const Case cases[] = {
        {"heading for the crash wall", {-50, 0.05f, 70}, 0, 25, 31},
        {"by the east boundary wall", {146, 0.05f, 0}, 0, 15, 19},
        {"open pad", TestPad::kSpawn, 0, 35.8f, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioRig rig;
        rig.spawn("S15", c.spawn, c.yawDeg);
        rig.run(2);
        auto* chase = rig.engine().findObjectOfType<Zavor_Camera>();
        ASSERT_TRUE(chase);
        for (int i = 0; i < 3; ++i) chase->ChangeCamera();
        ASSERT_EQ(chase->cameraMode, Zavor_Camera::CameraMode::FIXED);
        rig.run(ScenarioRig::kStep);
        const eng::Vec3 post = chase->transform().position();
        const eng::Vec3 target = rig.car().transform().position() + eng::Vec3{0, 0.9f, 0};
        eng::QueryOptions notTheCar;
        notTheCar.ignoreBody = &rig.body();
        eng::RaycastHit hit;
        EXPECT_FALSE(eng::PhysicsWorld::of(rig.engine())
                         .linecast(target, post + eng::normalized(post - target) * 0.4f, &hit, notTheCar))
            << "the view is blocked by " << hit.gameObject()->name();
        EXPECT_GE(eng::distance(post, target), c.nearest);
        EXPECT_LE(eng::distance(post, target), c.farthest);
        rig.run(1);
        EXPECT_EQ(chase->transform().position(), post) << "the post stays put";
    }
}

}  // namespace
