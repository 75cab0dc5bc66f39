// The layer matrix, collision and trigger hooks, continuous collision and
// the mesh's internal edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

// Records every physics hook it gets.
class Listener : public Component {
public:
    std::vector<Collision> collisions;
    std::vector<Collider*> entered, left;
    void onCollisionBegun(const Collision& c) override { collisions.push_back(c); }
    void onTriggerEntered(Collider& other) override { entered.push_back(&other); }
    void onTriggerLeft(Collider& other) override { left.push_back(&other); }
};

TEST(Collisions, LayerMatrixLetsBodiesPassThrough) {
    for (bool collide : {true, false}) {
        Engine e;
        PhysicsWorld& world = PhysicsWorld::of(e);
        world.setGravity({});
        world.setLayersCollide(3, 4, collide);
        EXPECT_EQ(world.layersCollide(4, 3), collide);
        GameObject& a = e.createObject("A");
        a.setLayer(3);
        a.addComponent<RigidBody>().setVelocity({0, 0, 5});
        a.addComponent<SphereCollider>();
        wall(e, {0, 0, 3}, {4, 4, 0.5f}, 4);
        e.runFor(1.5f);
        if (collide) EXPECT_LT(a.transform().position().z, 3.0f);
        else EXPECT_GT(a.transform().position().z, 5.0f);
    }
}

// Layers changed while the boxes already overlap: the crate resting on the
// ground, or sunk into it on a layer that passes it. The pair must be asked
// again at once, not only after the boxes part.
TEST(Collisions, LayerChangesWhileTouchingTakeEffectAtOnce) {
    struct Case {
        const char* change;
        bool startsThrough;  // crate on layer 3, which passes the ground, from the start
        void (*apply)(PhysicsWorld&, GameObject& crate, GameObject& ground);
        bool fallsThrough;
    };
    const Case cases[] = {
        {"nothing", false, [](PhysicsWorld&, GameObject&, GameObject&) {}, false},
        {"crate moved to a passing layer", false, [](PhysicsWorld&, GameObject& c, GameObject&) { c.setLayer(3); },
         true},
        {"ground moved to a passing layer", false, [](PhysicsWorld&, GameObject&, GameObject& g) { g.setLayer(3); },
         true},
        {"crate's layer made to pass", false,
         [](PhysicsWorld& w, GameObject&, GameObject&) { w.setLayersCollide(0, 0, false); }, true},
        {"sunk crate moved back to a meeting layer", true, [](PhysicsWorld&, GameObject& c, GameObject&) { c.setLayer(0); },
         false},
        {"sunk crate's layer made to meet", true,
         [](PhysicsWorld& w, GameObject&, GameObject&) { w.setLayersCollide(3, 0, true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Engine e;
        PhysicsWorld& world = PhysicsWorld::of(e);
        world.setLayersCollide(3, 0, false);
        GameObject& ground = makeGround(e, 50, 10).gameObject();
        GameObject& crate = e.createObject("Crate");
        crate.setLayer(c.startsThrough ? 3 : 0);
        // Resting on the ground, or 5 cm into it when it passes.
        crate.transform().setPosition({3, c.startsThrough ? 0.45f : 0.5f, 3});
        auto& body = crate.addComponent<RigidBody>();
        body.mass = 20;
        body.sleepThreshold = 0;
        crate.addComponent<BoxCollider>().size = {2, 1, 2};
        e.runFor(c.startsThrough ? kStep : 1.0f);
        c.apply(world, crate, ground);
        e.runFor(1.5f);
        EXPECT_EQ(crate.transform().position().y < -0.5f, c.fallsThrough) << crate.transform().position().y;
    }
}

// Layers changed around a cone asleep in a trigger on the ground, with a
// lid asleep on top of it, each change keeping every pair meeting. The cone
// has left the broadphase's moving tree, as the ground and the trigger
// have, so its pairs must be looked for in the fixed tree too; and the pair
// of cone and lid must be kept as it is, as two sleepers are not collided
// and a pair made anew would stay empty. No touch or overlap ends, and
// waking the cone begins nothing new.
TEST(Collisions, LayerChangesAroundSleepersKeepTheirTouches) {
    struct Scene {
        GameObject *ground, *cone, *lid, *gate;
    };
    struct Case {
        const char* change;
        void (*apply)(PhysicsWorld&, const Scene&);
    };
    const Case cases[] = {
        {"cone's layer", [](PhysicsWorld&, const Scene& s) { s.cone->setLayer(5); }},
        {"lid's layer", [](PhysicsWorld&, const Scene& s) { s.lid->setLayer(5); }},
        {"trigger's layer", [](PhysicsWorld&, const Scene& s) { s.gate->setLayer(5); }},
        {"ground's layer", [](PhysicsWorld&, const Scene& s) { s.ground->setLayer(5); }},
        {"matrix, other layers", [](PhysicsWorld& w, const Scene&) { w.setLayersCollide(7, 8, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Engine e;
        Scene s;
        s.ground = &makeGround(e, 100, 10).gameObject();
        // A listening box body standing at height `y` (m), its box `size` (m)
        // resting on the object's origin.
        auto boxBody = [&e](const char* name, float y, float mass, Vec3 size) -> GameObject& {
            GameObject& o = e.createObject(name);
            o.transform().setPosition({0, y, 0});
            o.addComponent<RigidBody>().mass = mass;
            auto& box = o.addComponent<BoxCollider>();
            box.center = {0, size.y / 2, 0};
            box.size = size;
            o.addComponent<Listener>();
            return o;
        };
        s.cone = &boxBody("Cone", 0.01f, 4, {0.4f, 0.7f, 0.4f});
        s.lid = &boxBody("Lid", 0.72f, 1, {0.5f, 0.1f, 0.5f});
        auto& body = *s.cone->getComponent<RigidBody>();
        auto& heard = *s.cone->getComponent<Listener>();
        auto& lidBody = *s.lid->getComponent<RigidBody>();
        auto& lidHeard = *s.lid->getComponent<Listener>();
        s.gate = &e.createObject("Gate");
        s.gate->transform().setPosition({0, 1, 0});
        auto& gateBox = s.gate->addComponent<BoxCollider>();
        gateBox.isTrigger = true;
        gateBox.size = {3, 3, 3};
        e.runFor(3.0f);
        body.sleep();
        lidBody.sleep();
        e.runFor(0.5f);
        ASSERT_TRUE(body.isSleeping() && lidBody.isSleeping());
        ASSERT_EQ(heard.collisions.size(), 2u) << "the ground and the lid";
        ASSERT_EQ(lidHeard.collisions.size(), 1u);
        ASSERT_EQ(heard.entered.size(), 1u);
        c.apply(PhysicsWorld::of(e), s);
        e.runFor(1.0f);
        EXPECT_TRUE(heard.left.empty()) << "still inside the trigger";
        body.wakeUp();
        e.runFor(0.5f);
        EXPECT_EQ(heard.collisions.size(), 2u) << "the ground and lid touches never ended";
        EXPECT_EQ(lidHeard.collisions.size(), 1u);
        EXPECT_EQ(heard.entered.size(), 1u);
        EXPECT_TRUE(heard.left.empty());
        EXPECT_NEAR(s.cone->transform().position().y, 0.0f, 0.02f);
        EXPECT_NEAR(s.lid->transform().position().y, 0.7f, 0.02f);
    }
}

// isTrigger switched on a collider already in the world: a floor made a
// trigger lets the crate fall through it and reports the overlap, one made
// solid again holds the next crate; the same for a plate riding a body.
TEST(Collisions, TriggerSwitchedAtRunTimeTakesEffect) {
    for (bool riding : {false, true}) {
        SCOPED_TRACE(riding ? "plate on a kinematic body" : "static plate");
        Engine e;
        GameObject& plate = e.createObject("Plate");
        if (riding) plate.addComponent<RigidBody>().isKinematic = true;
        auto& floor = plate.addComponent<BoxCollider>();
        floor.size = {6, 0.5f, 6};
        auto drop = [&e](const char* name) -> GameObject& {
            GameObject& c = e.createObject(name);
            c.transform().setPosition({0, 1, 0});
            c.addComponent<RigidBody>().sleepThreshold = 0;
            c.addComponent<BoxCollider>().size = {1, 1, 1};
            return c;
        };
        GameObject& first = drop("First");
        auto& heard = first.addComponent<Listener>();
        e.runFor(1.0f);
        ASSERT_NEAR(first.transform().position().y, 0.75f, 0.05f);
        floor.isTrigger = true;
        e.runFor(1.0f);
        EXPECT_LT(first.transform().position().y, -2.0f);
        EXPECT_EQ(heard.entered.size(), 1u);
        EXPECT_EQ(heard.left.size(), 1u);
        floor.isTrigger = false;
        GameObject& second = drop("Second");
        e.runFor(1.0f);
        EXPECT_NEAR(second.transform().position().y, 0.75f, 0.05f);
    }
}

TEST(Collisions, CarAt250KmhStopsAtAThinWallAndReportsTheImpact) {
    Engine e;
    makeGround(e, 300, 10);
    GameObject& w = wall(e, {0, 1, 40}, {20, 3, 0.2f}, 9);
    Car car = makeCar(e, {0, kRideHeight, 0});
    auto& listener = car.root->addComponent<Listener>();
    auto& wallListener = w.addComponent<Listener>();
    e.runFor(0.5f);
    const float speed = 250.0f / 3.6f;
    car.body->setVelocity({0, 0, speed});
    float furthest = 0, speedBeforeImpact = 0;
    for (int i = 0; i < 100; ++i) {
        if (listener.collisions.empty()) speedBeforeImpact = speedOf(car);
        e.runFrame(kStep);
        furthest = std::max(furthest, car.box->bounds().max.z);
    }
    EXPECT_LT(furthest, 40.0f + 0.1f + 0.15f) << "the car's nose never got past the wall (0.15 m of give)";
    EXPECT_LT(car.root->transform().position().z, 40.0f);
    EXPECT_LT(car.body->velocity().z, 5.0f) << "stopped by the wall";
    ASSERT_EQ(listener.collisions.size(), 1u) << "one begun hook for the impact";
    const Collision& c = listener.collisions[0];
    EXPECT_GT(speedBeforeImpact, 0.9f * speed) << "still near 250 km/h when it hit";
    EXPECT_NEAR(length(c.relativeVelocity), speedBeforeImpact, 0.02f * speed) << "the speed before the impact";
    ASSERT_NE(c.gameObject, nullptr);
    EXPECT_EQ(c.gameObject->layer(), 9);
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_FALSE(c.contacts.empty());
    EXPECT_EQ(c.contacts[0].thisCollider, car.box);
    EXPECT_EQ(c.contacts[0].otherCollider, w.getComponent<BoxCollider>());
    EXPECT_LT(c.contacts[0].normal.z, -0.9f) << "points from the wall back towards the car";
    EXPECT_NEAR(c.contacts[0].point.z, 39.9f, 0.3f);
    EXPECT_LT(c.impulse.z, -1000.0f) << "the wall pushed the car back";
    ASSERT_EQ(wallListener.collisions.size(), 1u) << "the wall hears it too";
    EXPECT_EQ(wallListener.collisions[0].rigidbody, car.body);
    EXPECT_GT(wallListener.collisions[0].contacts[0].normal.z, 0.9f);
}

// The test pad's side walls are 2 m thick boxes over 9 km long. A car
// driven at one head-on stops at its face whatever its length. (Bullet's
// cast found no hit against a box that long: at 300 km/h the car drove its
// nose through the wall and stuck in it, or went on through.)
TEST(Collisions, CarStopsAtAWallKilometresLong) {
    for (const float length : {50.0f, 2000.0f, 9154.0f})
        for (const float kmh : {300.0f, 500.0f}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(length)) + " m wall at " + std::to_string(static_cast<int>(kmh)) +
                         " km/h");
            Engine e;
            makeGround(e, 400, 50);
            // Face at x = -150; the long ones run from z = -150 on, as the pad's do.
            wall(e, {-151, 1.5f, std::max(0.0f, length / 2 - 150)}, {2, 3, length});
            Car car = makeCar(e, {-120, kRideHeight, 0}, Quat::angleAxis(-90, Vec3::up()));
            e.runFor(0.3f);
            car.body->setVelocity({-kmh / 3.6f, 0, 0});
            float deepest = -1e9f;
            for (int i = 0; i < 100; ++i) {
                e.runFrame(kStep);
                deepest = std::max(deepest, -150.0f - car.box->bounds().min.x);
            }
            EXPECT_LT(deepest, 0.15f) << "m: how far the nose got into the wall";
            EXPECT_GT(car.root->transform().position().x, -148.0f) << "m: in front of the wall";
        }
}

// Parallel walls kilometres long turned 45 degrees across the axes, 40 m
// apart: the world-aligned box of each spans kilometres, so a motion near
// any one of them is offered all of them. A car driven at each wall in turn
// stops at its face, whichever of them the sweep is offered first. (With
// the long walls taken four at a time, the car went through the fifth and
// sixth ones offered.)
TEST(Collisions, CarStopsAtEachOfManyLongWallsTurnedAcrossTheAxes) {
    constexpr int kWalls = 6;
    const Quat turn = Quat::angleAxis(45, Vec3::up());
    const Vec3 face = turn * Vec3::right();  // every wall's face normal, towards the car
    for (int target = 0; target < kWalls; ++target) {
        SCOPED_TRACE("wall " + std::to_string(target) + " of " + std::to_string(kWalls));
        Engine e;
        makeGround(e, 400, 50);
        // The target's face through the origin; 9 km walls reaching 4 km past it, as the pad's run on from a corner.
        for (int k = 0; k < kWalls; ++k) {
            GameObject& w = wall(e, face * (40.0f * static_cast<float>(k - target) - 1.0f) + turn * Vec3{0, 1.5f, 4000},
                                 {2, 3, 9000});
            w.transform().setRotation(turn);
        }
        Car car = makeCar(e, face * 20.0f + Vec3{0, kRideHeight, 0}, Quat::angleAxis(-45, Vec3::up()));
        e.runFor(0.3f);
        car.body->setVelocity(face * (-400 / 3.6f));
        for (int i = 0; i < 30; ++i) e.runFrame(kStep);
        EXPECT_GT(dot(car.root->transform().position(), face), 1.5f) << "m: the car's centre in front of the face";
    }
}

// A road cone as the test pad stands them: a 4 kg box 0.4 x 0.7 x 0.4 m on
// its base at `at`.
GameObject& roadCone(Engine& e, Vec3 at) {
    GameObject& o = e.createObject("Cone");
    o.transform().setPosition(at);
    o.addComponent<RigidBody>().mass = 4;
    auto& box = o.addComponent<BoxCollider>();
    box.center = {0, 0.35f, 0};
    box.size = {0.4f, 0.7f, 0.4f};
    return o;
}

// A fast car pushing a light body goes where its velocity takes it: the
// whole-shape sweep stops it only at a surface it would enter in the step,
// not at a body it already touches and shoves aside. Each case runs one
// second and compares the distance the car moved with the sum of speed x
// step over the run; put back to the cone step after step, it moved about
// 2 cm a step whatever its speed.
TEST(Collisions, FastCarPushingAConeMovesAsFastAsItGoes) {
    struct Case {
        const char* scene;
        float coneX;  // m, the cone's offset from the car's centre line
        float gap;    // m, from the car's nose to the cone
    };
    const Case cases[] = {
        {"cone dead ahead", 0, 0.3f},
        {"cone 5 cm ahead", 0, 0.05f},
        {"cone off the right headlight", 0.7f, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        Engine e;
        makeGround(e, 300, 10);
        Car car = makeCar(e, {0, kRideHeight, 0});
        roadCone(e, {c.coneX, 0, 2.1f + 0.2f + c.gap});  // the car's box reaches 2.1 m ahead
        e.runFor(0.5f);
        car.body->setVelocity({0, 0, 20});  // 72 km/h
        float travelled = 0, sped = 0;
        for (int i = 0; i < 50; ++i) {
            const Vec3 before = car.root->transform().position();
            const float speedBefore = speedOf(car);
            e.runFrame(kStep);
            travelled += distance(car.root->transform().position(), before);
            sped += 0.5f * (speedBefore + speedOf(car)) * kStep;
        }
        EXPECT_GT(sped, 15.0f) << "still moving: the case tests a fast car";
        EXPECT_GT(travelled, 0.9f * sped) << "moved " << travelled << " m at speeds worth " << sped << " m";
    }
}

// A fast body sliding on the ground it lies on goes where its velocity
// takes it: the whole-shape sweep does not count the ground under it as a
// surface it enters when its motion dips a millimetre into it or crosses a
// seam. Put back 2 cm along its motion at such steps with its velocity
// kept, a car on its roof at 100 km/h covered 2 m in 1 s while its velocity
// still read 78 km/h.
TEST(Collisions, BodySlidingFastOnTheGroundMovesAsFastAsItGoes) {
    struct Case {
        const char* scene;
        float kmh;
    };
    const Case cases[] = {
        {"car on its roof", 100},
        {"car on its roof", 60},
        {"cone on its side", 100},
        {"cone standing", 60},
        {"cone standing", 40},
    };
    for (const Case& c : cases) {
        const std::string scene = std::string(c.scene) + " at " + std::to_string(static_cast<int>(c.kmh)) + " km/h";
        SCOPED_TRACE(scene);
        Engine e;
        makeGround(e, 300, 10);
        RigidBody* body = nullptr;
        if (std::string(c.scene) == "car on its roof") {
            body = makeCar(e, {0, 1, -150}, Quat::angleAxis(180, Vec3::forward())).body;  // box's top 10 cm up
        } else {
            const bool onSide = std::string(c.scene) == "cone on its side";
            GameObject& cone = roadCone(e, {0, onSide ? 0.2f : 0.0f, -150});
            if (onSide) cone.transform().setRotation(Quat::angleAxis(90, Vec3::forward()));
            body = cone.getComponent<RigidBody>();
        }
        e.runFor(1.0f);
        ASSERT_LT(length(body->velocity()), 0.1f) << "lying still before the push";
        body->setVelocity({0, 0, c.kmh / 3.6f});
        float travelled = 0, sped = 0;
        for (int i = 0; i < 50; ++i) {
            const Vec3 before = body->position();
            const float speedBefore = length(body->velocity());
            e.runFrame(kStep);
            travelled += distance(body->position(), before);
            sped += 0.5f * (speedBefore + length(body->velocity())) * kStep;
        }
        EXPECT_GT(sped, 5.0f) << "still sliding: the case tests a fast body";
        EXPECT_GT(travelled, 0.9f * sped) << "moved " << travelled << " m at speeds worth " << sped << " m";
    }
}

TEST(Collisions, TriggerEntersAndLeavesOnceForABodyWithManyColliders) {
    Engine e;
    makeGround(e, 300, 10);
    Car car = makeCar(e, {0, kRideHeight, -20});
    // Two more colliders on the car: a roof and a bumper on a child object.
    car.root->addComponent<BoxCollider>().center = {0, 1.1f, 0};
    GameObject& bumper = e.createObject("Bumper", &car.root->transform());
    bumper.transform().setLocalPosition({0, 0.4f, 2.2f});
    bumper.addComponent<BoxCollider>().size = {1.8f, 0.3f, 0.3f};
    auto& carListener = car.root->addComponent<Listener>();
    GameObject& gate = e.createObject("Gate");
    gate.transform().setPosition({0, 1, 0});
    auto& box = gate.addComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {6, 3, 2};
    auto& gateListener = gate.addComponent<Listener>();
    e.runFor(0.5f);
    car.body->setVelocity({0, 0, 10});
    e.runFor(4.0f);
    EXPECT_GT(car.root->transform().position().z, 10.0f) << "drove through: triggers do not push";
    ASSERT_EQ(gateListener.entered.size(), 1u);
    ASSERT_EQ(gateListener.left.size(), 1u);
    EXPECT_EQ(gateListener.entered[0]->attachedRigidbody(), car.body);
    ASSERT_EQ(carListener.entered.size(), 1u);
    ASSERT_EQ(carListener.left.size(), 1u);
    EXPECT_EQ(carListener.entered[0], &box);
    EXPECT_TRUE(carListener.collisions.empty()) << "a trigger is no collision";
}

// The collider a car first entered a zone with comes off while the car is
// inside: the car still leaves the zone once it is out, both sides hear it,
// and the zone is told of a collider the car still has. (The leave hook was
// dropped, the car counted as in the zone for good; a bumper taken off the
// car as a body of its own was named by the zone's leave hook, and heard it,
// 20 m away.)
TEST(Collisions, TriggerIsLeftAfterTheColliderThatEnteredItComesOff) {
    enum class Off { Disabled, Destroyed, BodyBoxOffAndOnToo, OwnBody };
    const std::pair<Off, const char*> cases[] = {
        {Off::Disabled, "bumper disabled"},
        {Off::Destroyed, "bumper's object destroyed"},
        {Off::BodyBoxOffAndOnToo, "bumper disabled, the body's box off and on again"},
        {Off::OwnBody, "bumper taken off the car as a body of its own, out of the zone"},
    };
    for (const auto& [off, scene] : cases) {
        SCOPED_TRACE(scene);
        Engine e;
        makeGround(e, 300, 10);
        Car car = makeCar(e, {0, kRideHeight, -20});
        GameObject& bumper = e.createObject("Bumper", &car.root->transform());
        bumper.transform().setLocalPosition({0, 0.4f, 2.2f});
        auto& bumperBox = bumper.addComponent<BoxCollider>();
        bumperBox.size = {1.8f, 0.3f, 0.3f};
        auto& carListener = car.root->addComponent<Listener>();
        GameObject& gate = e.createObject("Gate");
        gate.transform().setPosition({0, 1, 0});
        auto& box = gate.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = {6, 3, 12};
        auto& gateListener = gate.addComponent<Listener>();
        e.runFor(0.5f);
        car.body->setVelocity({0, 0, 8});
        for (int i = 0; i < 300 && gateListener.entered.empty(); ++i) e.runFrame(kStep);
        ASSERT_EQ(gateListener.entered.size(), 1u);
        ASSERT_EQ(gateListener.entered[0], &bumperBox) << "the bumper leads the car in";
        e.runFor(0.2f);
        auto& bumperListener = bumper.addComponent<Listener>();
        if (off == Off::Destroyed) {
            e.destroy(bumper);
        } else if (off == Off::OwnBody) {
            bumper.transform().setParent(nullptr);
            bumper.transform().setPosition({20, 0.5f, 0});
            bumper.addComponent<RigidBody>().mass = 10;
        } else {
            bumperBox.setEnabled(false);
        }
        if (off == Off::BodyBoxOffAndOnToo) {
            car.box->setEnabled(false);
            car.box->setEnabled(true);
        }
        e.runFor(4.0f);
        ASSERT_GT(car.root->transform().position().z, 10.0f) << "drove out of the zone";
        EXPECT_EQ(carListener.entered.size(), 1u);
        ASSERT_EQ(gateListener.left.size(), 1u);
        EXPECT_EQ(gateListener.left[0], car.box) << "the collider the car still has";
        ASSERT_EQ(carListener.left.size(), 1u);
        EXPECT_EQ(carListener.left[0], &box);
        if (off != Off::Destroyed) {
            EXPECT_TRUE(bumperListener.left.empty()) << "the bumper was not in the zone";
        }
    }
}

// A body asleep on the ground is not collided with it again (neither moves),
// yet it keeps that contact, still meets a trigger moved onto it, and wakes
// when something hits it.
TEST(Collisions, SleepingBodyKeepsItsGroundContactAndMeetsWhatComesToIt) {
    Engine e;
    makeGround(e, 100, 10);
    GameObject& cone = e.createObject("Cone");
    cone.transform().setPosition({0, 0.01f, 0});
    auto& body = cone.addComponent<RigidBody>();
    body.mass = 4;
    auto& coneBox = cone.addComponent<BoxCollider>();
    coneBox.center = {0, 0.35f, 0};
    coneBox.size = {0.4f, 0.7f, 0.4f};
    auto& coneListener = cone.addComponent<Listener>();
    GameObject& gate = e.createObject("Gate");
    gate.transform().setPosition({30, 1, 0});
    auto& gateBox = gate.addComponent<BoxCollider>();
    gateBox.isTrigger = true;
    gateBox.size = {3, 3, 3};
    e.runFor(4.0f);
    ASSERT_TRUE(body.isSleeping());
    ASSERT_EQ(coneListener.collisions.size(), 1u) << "landed on the ground once";

    gate.transform().setPosition({0, 1, 0});
    e.runFor(1.0f);
    EXPECT_EQ(coneListener.entered.size(), 1u) << "a trigger moved onto a sleeper is entered";
    EXPECT_TRUE(coneListener.left.empty()) << "and stays entered while both rest";
    gate.transform().setPosition({30, 1, 0});
    e.runFor(0.2f);
    EXPECT_EQ(coneListener.left.size(), 1u);
    EXPECT_TRUE(body.isSleeping()) << "static triggers do not wake it";
    EXPECT_EQ(coneListener.collisions.size(), 1u) << "the ground contact never ended";

    // Grown into a wall beside it while parked: it meets the wall.
    GameObject& side = wall(e, {1.0f, 0.5f, 0}, {1, 1, 1});
    e.runFor(0.2f);
    ASSERT_EQ(coneListener.collisions.size(), 1u) << "not touching yet";
    coneBox.size = {1.4f, 0.7f, 0.4f};
    e.runFor(0.2f);
    ASSERT_EQ(coneListener.collisions.size(), 2u);
    EXPECT_EQ(&coneListener.collisions[1].collider->gameObject(), &side);
    e.destroy(side);
    e.runFor(2.0f);

    Car car = makeCar(e, {0, kRideHeight, -15});
    e.runFor(0.3f);
    car.body->setVelocity({0, 0, 12});
    e.runFor(2.0f);
    EXPECT_GT(length(cone.transform().position() - Vec3{0, 0, 0}), 1.0f) << "the car shoved it";
    ASSERT_GE(coneListener.collisions.size(), 3u);
    EXPECT_EQ(coneListener.collisions[2].rigidbody, car.body);
}

// A static object moved in one step meets every sleeper it lands on, not
// only the first pair collided: the dispatcher looks at each object once a
// step and must answer "changed" to every later pair of that step too, and
// "unchanged" again in the next step (the sleepers stay entered, not left
// and re-entered).
TEST(Collisions, StaticMovedOntoSeveralSleepersMeetsEveryOne) {
    Engine e;
    makeGround(e, 100, 10);
    std::vector<Listener*> listeners;
    for (int i = 0; i < 3; ++i) {
        GameObject& cone = e.createObject("Cone");
        cone.transform().setPosition({-1.0f + i, 0.01f, 0});
        cone.addComponent<RigidBody>().mass = 4;
        auto& box = cone.addComponent<BoxCollider>();
        box.center = {0, 0.35f, 0};
        box.size = {0.4f, 0.7f, 0.4f};
        listeners.push_back(&cone.addComponent<Listener>());
    }
    GameObject& gate = e.createObject("Gate");
    gate.transform().setPosition({30, 1, 0});
    auto& gateBox = gate.addComponent<BoxCollider>();
    gateBox.isTrigger = true;
    gateBox.size = {4, 3, 3};
    e.runFor(4.0f);
    for (Listener* l : listeners) ASSERT_TRUE(l->getComponent<RigidBody>()->isSleeping());

    gate.transform().setPosition({0, 1, 0});
    e.runFor(0.5f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listeners[i]->entered.size(), 1u) << "cone " << i;
        EXPECT_TRUE(listeners[i]->left.empty()) << "cone " << i;
    }
    gate.transform().setPosition({30, 1, 0});
    e.runFor(0.2f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(listeners[i]->left.size(), 1u) << "cone " << i;
}

// A step in which no manifold was made, let go or given new points only
// marks the pairs that touched in the step before as touching again. Each
// case changes the touches without making or letting go of a manifold, or
// drops a pair's record without one, and the hooks must still come as a
// full look at every manifold gives them: a box thrown up (its ground pair
// and manifold let go by the broadphase, in steps with nothing collided)
// lands again and begins a second touch; a kinematic diamond drawn 2 cm back from
// a trigger it overlaps (their boxes still overlap and the points stay,
// now apart) leaves it; a
// crate thrown clear of the ground and destroyed while its ground touch
// waits out its grace steps leaves the other crate's touch unbroken, however
// long that one rests and whenever it wakes.
TEST(Collisions, TouchesHoldWhenAStepLeavesEveryManifoldAsItWas) {
    const auto crate = [](Engine& e, const char* name, Vec3 at) -> GameObject& {
        GameObject& o = e.createObject(name);
        o.transform().setPosition(at);
        o.addComponent<RigidBody>().mass = 4;
        o.addComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
        return o;
    };
    {
        SCOPED_TRACE("thrown up");
        Engine e;
        makeGround(e, 100, 10);
        GameObject& box = crate(e, "Box", {0, 0.26f, 0});
        auto& heard = box.addComponent<Listener>();
        e.runFor(1.0f);
        ASSERT_EQ(heard.collisions.size(), 1u);
        box.getComponent<RigidBody>()->setVelocity({0, 5, 0});
        e.runFor(2.0f);
        EXPECT_EQ(heard.collisions.size(), 2u) << "landed again after its ground pair was let go in flight";
    }
    {
        SCOPED_TRACE("drawn back from a trigger");
        Engine e;
        // A 1 m cube turned 45 degrees about z: its upper right face lies on
        // x + y = 0.707 m. The trigger's lower left corner at (0.34, 0.34)
        // is 2 cm inside it.
        GameObject& diamond = e.createObject("Diamond");
        diamond.transform().setRotation(Quat::angleAxis(45, Vec3::forward()));
        auto& body = diamond.addComponent<RigidBody>();
        body.isKinematic = true;
        diamond.addComponent<BoxCollider>();
        auto& heard = diamond.addComponent<Listener>();
        GameObject& gate = e.createObject("Gate");
        gate.transform().setPosition({0.84f, 0.84f, 0});
        gate.addComponent<BoxCollider>().isTrigger = true;
        e.runFor(0.1f);
        ASSERT_EQ(heard.entered.size(), 1u);
        body.movePosition({-0.02f, -0.02f, 0});  // 2.8 cm back along the face's normal: 8 mm apart
        e.runFor(0.1f);
        EXPECT_EQ(heard.left.size(), 1u);
    }
    {
        SCOPED_TRACE("thrown and destroyed");
        Engine e;
        makeGround(e, 100, 10);
        GameObject& thrown = crate(e, "Thrown", {-2, 0.26f, 0});
        GameObject& resting = crate(e, "Resting", {2, 0.26f, 0});
        auto& heard = resting.addComponent<Listener>();
        e.runFor(4.0f);
        ASSERT_TRUE(resting.getComponent<RigidBody>()->isSleeping());
        thrown.getComponent<RigidBody>()->setVelocity({0, 10, 0});
        e.runFrame(kStep);
        e.runFrame(kStep);
        e.destroy(thrown);
        e.runFor(1.0f);
        resting.getComponent<RigidBody>()->wakeUp();
        e.runFor(0.5f);
        EXPECT_EQ(heard.collisions.size(), 1u) << "its landing only: the touch never ended";
    }
}

TEST(Collisions, BoxSlidesOverMeshSeamsWithoutBumping) {
    Engine e;
    auto ice = std::make_shared<SurfaceMaterial>(SurfaceMaterial{"ice", 0.0f, 0.0f, 0.0f});
    makeGround(e, 100, 1.0f, 0, ice);  // a seam every metre
    GameObject& o = e.createObject("Puck");
    o.transform().setPosition({0.3f, 0.25f, -50});
    auto& body = o.addComponent<RigidBody>();
    body.mass = 50;
    body.sleepThreshold = 0;
    auto& box = o.addComponent<BoxCollider>();
    box.size = {1, 0.5f, 1};
    box.material = ice;
    e.runFor(0.5f);
    body.setVelocity({3, 0, 15});
    // Without the edge correction the box catches on the seams and tumbles
    // (tilts of tens of degrees, hops of 4 m/s); with it, it stays flat. It
    // rests up to about 1 cm into the ground, as a slow box does (the
    // solver's contacts reach 2 cm), but never rises off it.
    float worstTilt = 0, highest = 0, lowest = 0;
    for (int i = 0; i < 150; ++i) {
        e.runFrame(kStep);
        worstTilt = std::max(worstTilt, angleBetween(o.transform().up(), Vec3::up()));
        highest = std::max(highest, o.transform().position().y - 0.25f);
        lowest = std::min(lowest, o.transform().position().y - 0.25f);
    }
    EXPECT_LT(worstTilt, 1.0f) << "degrees: no tripping at the seams";
    EXPECT_LT(highest, 0.01f) << "m: no hop at the seams";
    EXPECT_GT(lowest, -0.02f) << "m: no sinking past the contacts' reach";
    EXPECT_GT(body.velocity().z, 14.0f) << "frictionless material slides on";
    // Held back at the seams, it covered 6 m of the 45 in 3 s.
    EXPECT_GT(o.transform().position().z, -50.0f + 0.95f * 15.0f * 3.0f) << "m: it slid as far as its speed took it";
}

}  // namespace
