// Where a collision's contacts are reported: on the body that hears it, as
// it stands when its hook runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

// A body that hits a wall and goes on moving (along the wall, or spun round
// by a corner hit) has moved on by the time its hook runs: the contacts are
// found where the body stood when the step began, but the hook sees it where
// the step left it. Taken into the body's own frame then, every contact must
// still lie on its box's surface, where it touched (a car dents there).
// (They were reported where the wall was touched, which from the moved body
// lay up to half a metre behind the touch, or off the body altogether.)
TEST(Collisions, ContactsLieOnTheBodyWhereItStandsInItsHook) {
    struct Case {
        const char* what;
        float headingDeg;  // from +z (into the wall) towards +x (along it)
        Vec3 velocity;     // m/s, world
        Vec3 spin;         // rad/s, world
    };
    const Case cases[] = {
        {"head-on at 100 km/h", 0, {0, 0, 27.8f}, {}},
        {"nose first at 30 degrees, 110 km/h along the wall", 60, {27.0f, 0, 15.6f}, {}},
        {"corner first at 45 degrees, 200 km/h", 45, {0, 0, 55.6f}, {}},
        {"spinning into it at 36 km/h", 80, {0, 0, 10.0f}, {0, 15.0f, 0}},
    };
    struct PointsInBodyFrame : Component {
        std::vector<Vec3> points;
        void onCollisionBegun(const Collision& c) override {
            for (const ContactPoint& p : c.contacts) points.push_back(transform().inverseTransformPoint(p.point));
        }
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Engine e;
        PhysicsWorld::of(e).setGravity({});
        wall(e, {0, 0, 4.5f}, {40, 4, 1});  // face at z = 4
        GameObject& o = e.createObject("Box");
        o.transform().setRotation(Quat::fromEuler(0, k.headingDeg, 0));
        auto& body = o.addComponent<RigidBody>();
        body.mass = 1500;
        auto& box = o.addComponent<BoxCollider>();
        box.size = {1.8f, 0.8f, 4.2f};
        auto& hook = o.addComponent<PointsInBodyFrame>();
        e.runFrame(kStep);
        body.setVelocity(k.velocity);
        body.setAngularVelocity(k.spin);
        for (int i = 0; i < 50 && hook.points.empty(); ++i) e.runFrame(kStep);
        ASSERT_FALSE(hook.points.empty()) << "never hit the wall";
        const Vec3 half = box.size * 0.5f;
        constexpr float kOff = 0.03f;  // m: contact reach and penetration
        for (const Vec3 p : hook.points) {
            SCOPED_TRACE("contact at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " +
                         std::to_string(p.z) + ") in the box's frame");
            const Vec3 out{std::fabs(p.x) - half.x, std::fabs(p.y) - half.y, std::fabs(p.z) - half.z};
            EXPECT_LT(std::max({out.x, out.y, out.z}), kOff) << "outside the box";
            EXPECT_GT(std::max({out.x, out.y, out.z}), -kOff) << "inside the box, off its surface";
        }
    }
}

}  // namespace
