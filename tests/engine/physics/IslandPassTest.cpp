// The world's own walks of Bullet's step (the pairs' dispatch, and the island
// pass while each island is one body: parked props on static ground)
// against Bullet's: the same yard run both ways must give every body
// the same pose, velocity and sleep state, bit for bit, at every step, while
// props fall asleep, are woken by a car and by a kinematic sweeper, are put
// to sleep by game code mid-slide, and when more awake bodies touch the
// ground than Bullet's solver takes in one batch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

struct BodyState {
    Vec3 position, velocity, angular;
    Quat rotation;
    bool sleeping = false;
};

bool sameBits(const BodyState& a, const BodyState& b) {
    return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
           std::memcmp(&a.velocity, &b.velocity, sizeof a.velocity) == 0 &&
           std::memcmp(&a.angular, &b.angular, sizeof a.angular) == 0 &&
           std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation) == 0 && a.sleeping == b.sleeping;
}

RigidBody& prop(Engine& e, const std::string& name, Vec3 at, Vec3 size = {0.4f, 0.7f, 0.4f}) {
    GameObject& o = e.createObject(name);
    o.transform().setPosition(at);
    auto& body = o.addComponent<RigidBody>();
    body.mass = 4;
    auto& box = o.addComponent<BoxCollider>();
    box.center = {0, size.y * 0.5f, 0};
    box.size = size;
    return body;
}

struct YardRun {
    std::vector<std::vector<BodyState>> steps;  // every body after every step
    std::uint64_t ourPasses = 0;
    bool coneShoved = false, sweptWoke = false, sleeperStayedPut = false;
};

// Parked cones, a stack of three crates (one island of three, through
// Bullet's pass) taken apart after a while, a row of crates a kinematic sweeper drives through, a crate put to
// sleep by game code while sliding, and the car driven
// into the first cone.
YardRun runYard(bool bulletStep) {
    Engine e;
    PhysicsWorld::of(e).useBulletStepForTests(bulletStep);
    makeGround(e, 60, 10);
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < 6; ++i) bodies.push_back(&prop(e, "Cone" + std::to_string(i), {-5.0f + 2.0f * i, 0.01f, 8}));
    for (int i = 0; i < 3; ++i)
        bodies.push_back(&prop(e, "Crate" + std::to_string(i), {12, 0.01f + 0.72f * i, 0}, {0.7f, 0.7f, 0.7f}));
    for (int i = 0; i < 3; ++i)
        bodies.push_back(&prop(e, "Row" + std::to_string(i), {-12.0f + 1.5f * i, 0.01f, -10}, {0.5f, 0.5f, 0.5f}));
    RigidBody& sleeper = prop(e, "Sleeper", {20, 0.01f, 20});
    bodies.push_back(&sleeper);
    GameObject& sweeperObject = e.createObject("Sweeper");
    sweeperObject.transform().setPosition({-20, 0.3f, -10});
    auto& sweeper = sweeperObject.addComponent<RigidBody>();
    sweeper.isKinematic = true;
    sweeperObject.addComponent<BoxCollider>().size = {1, 0.6f, 1};
    Car car = makeCar(e, {-1, kRideHeight, -25});
    bodies.push_back(car.body);

    YardRun run;
    Vec3 sleeperAt;
    const Vec3 coneStart = bodies[2]->position();  // the cone in the car's path
    for (int step = 0; step < 600; ++step) {
        if (step == 150)  // the stack taken apart: islands of one from here
            for (int i = 1; i < 3; ++i) bodies[6 + i]->movePosition({12.0f + 3.0f * i, 0.01f, 0});
        if (step == 250) car.body->setVelocity({0, 0, 12});
        if (step == 280) sleeper.setVelocity({2, 0, 0});
        if (step == 290) {
            sleeper.sleep();  // put to sleep mid-slide by game code
            sleeperAt = sleeper.position();
        }
        if (step >= 350) sweeper.movePosition({-20.0f + 0.05f * (step - 350), 0.3f, -10});
        e.runFrame(kStep);
        std::vector<BodyState> now;
        for (RigidBody* b : bodies)
            now.push_back({b->position(), b->velocity(), b->angularVelocity(), b->rotation(), b->isSleeping()});
        run.steps.push_back(std::move(now));
    }
    run.ourPasses = PhysicsWorld::of(e).singleIslandStepsForTests();
    run.coneShoved = length(bodies[2]->position() - coneStart) > 0.5f;
    run.sweptWoke = length(bodies[9]->position() - Vec3{-12, 0.01f, -10}) > 0.3f;
    run.sleeperStayedPut = sleeper.isSleeping() && length(sleeper.position() - sleeperAt) == 0;
    return run;
}

TEST(IslandPass, OwnPassGivesBulletsResultsBitForBit) {
    const YardRun ours = runYard(false);
    const YardRun bullets = runYard(true);
    ASSERT_EQ(ours.steps.size(), bullets.steps.size());
    for (std::size_t s = 0; s < ours.steps.size(); ++s)
        for (std::size_t b = 0; b < ours.steps[s].size(); ++b)
            ASSERT_TRUE(sameBits(ours.steps[s][b], bullets.steps[s][b])) << "body " << b << " after step " << s;
    EXPECT_EQ(bullets.ourPasses, 0u);
    // The stack, the car against the cone and the crates pushed together
    // go through Bullet's pass; the settling, the sleeping, the sweeper's
    // wake-ups and the sleeper through the world's.
    EXPECT_GT(ours.ourPasses, 150u);
    EXPECT_LT(ours.ourPasses, 600u);
    EXPECT_TRUE(ours.coneShoved) << "the car woke the cone it hit and pushed it";
    EXPECT_TRUE(ours.sweptWoke) << "the kinematic sweeper woke the crates in its way";
    EXPECT_TRUE(ours.sleeperStayedPut) << "a body put to sleep stays where it was";
}

// More awake bodies on the ground than Bullet's solver takes in one batch
// (128 manifolds), each an island of its own: every one solved in every
// step, with Bullet's results. (Which islands share a batch does not change
// their results, so this holds the results, not where the batches split.)
std::vector<BodyState> runCrowd(bool bulletStep, std::uint64_t* ourPasses) {
    Engine e;
    PhysicsWorld::of(e).useBulletStepForTests(bulletStep);
    makeGround(e, 60, 10);
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < 150; ++i)
        bodies.push_back(&prop(e, "Box" + std::to_string(i), {-30.0f + 2.0f * (i % 30), 0.3f, -10.0f + 2.0f * (i / 30)}));
    std::vector<BodyState> all;
    for (int step = 0; step < 60; ++step) {
        e.runFrame(kStep);
        for (RigidBody* b : bodies)
            all.push_back({b->position(), b->velocity(), b->angularVelocity(), b->rotation(), b->isSleeping()});
    }
    *ourPasses = PhysicsWorld::of(e).singleIslandStepsForTests();
    return all;
}

TEST(IslandPass, CrowdBeyondOneSolverBatchKeepsBulletsResults) {
    std::uint64_t ourPasses = 0, unused = 0;
    const std::vector<BodyState> ours = runCrowd(false, &ourPasses);
    const std::vector<BodyState> bullets = runCrowd(true, &unused);
    ASSERT_EQ(ours.size(), bullets.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_TRUE(sameBits(ours[i], bullets[i])) << "box " << i % 150 << " after step " << i / 150;
    EXPECT_GT(ourPasses, 40u) << "boxes apart on the ground are islands of one";
    EXPECT_FALSE(ours.back().sleeping) << "still awake at the end: every step solved them";
}


// Props removed mid-scene (destroyed and disabled), added later, one turned
// kinematic and back, and one thrown up so that it wakes. Then, while they
// sleep, every way the world moves or reshapes an object without waking it
// or while it sleeps: a mass-centre shift, a static gate put down on a prop,
// a collider added below one, a teleport; each prop woken afterwards, so a
// contact the dispatcher missed would show in its motion, and left to fall
// asleep again where it came to rest. The dispatcher
// skips its look at an object nothing marked since the last one: the run
// with Bullet's walks compares them all and counts a change behind a mark
// left down (`unmarked`).
std::vector<std::vector<BodyState>> runChurn(bool bulletStep, std::uint64_t* ourPasses, std::uint64_t* unmarked) {
    Engine e;
    PhysicsWorld::of(e).useBulletStepForTests(bulletStep);
    makeGround(e, 60, 10);
    std::vector<RigidBody*> bodies;
    for (int i = 0; i < 10; ++i) bodies.push_back(&prop(e, std::string("P") + std::to_string(i), {-10.0f + 2.5f * i, 0.3f + 0.05f * i, 3}));
    GameObject& gate = e.createObject("Gate");
    gate.transform().setPosition({0, 5, 40});
    gate.addComponent<BoxCollider>().size = {1, 0.2f, 1};
    std::vector<std::vector<BodyState>> out;
    for (int step = 0; step < 700; ++step) {
        if (step == 360) bodies[1]->setCenterOfMass({0.05f, 0.2f, 0});
        if (step == 370) gate.transform().setPosition(bodies[3]->position() + Vec3{0, 0.65f, 0});
        if (step == 380) {
            GameObject& cap = e.createObject("Cap", &bodies[4]->transform());
            cap.transform().setLocalPosition({0, 0.85f, 0});
            cap.addComponent<BoxCollider>().size = {0.3f, 0.3f, 0.3f};
        }
        if (step == 390) bodies[6]->transform().setPosition(bodies[6]->position() + Vec3{0.3f, 0, 0});
        if (step == 420)
            for (int i : {1, 3, 4}) bodies[i]->wakeUp();
        if (step == 60) e.destroy(bodies[2]->gameObject());
        if (step == 90) bodies[5]->setEnabled(false);
        if (step == 120) bodies[5]->setEnabled(true);
        if (step == 150) bodies.push_back(&prop(e, "Late", {14, 1.0f, 3}));
        if (step == 200) bodies[7]->isKinematic = true;
        if (step == 260) bodies[7]->isKinematic = false;
        if (step == 300) bodies[0]->setVelocity({0, 3, 0});
        if (step == 330) e.destroy(bodies[9]->gameObject());
        e.runFrame(kStep);
        std::vector<BodyState> now;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            RigidBody* b = bodies[i];
            if ((i == 2 && step >= 60) || (i == 9 && step >= 330)) { now.push_back({}); continue; }
            now.push_back({b->position(), b->velocity(), b->angularVelocity(), b->rotation(), b->isSleeping()});
        }
        out.push_back(std::move(now));
    }
    *ourPasses = PhysicsWorld::of(e).singleIslandStepsForTests();
    *unmarked = PhysicsWorld::of(e).unmarkedChangesForTests();
    return out;
}

TEST(IslandPass, PropsRemovedAddedAndMadeKinematicKeepBulletsResults) {
    std::uint64_t a = 0, b = 0, unmarked = 0, unused = 0;
    const auto ours = runChurn(false, &a, &unused);
    const auto bullets = runChurn(true, &b, &unmarked);
    EXPECT_EQ(unmarked, 0u) << "an object moved or reshaped without its mark";
    ASSERT_EQ(ours.size(), bullets.size());
    for (std::size_t s = 0; s < ours.size(); ++s) {
        ASSERT_EQ(ours[s].size(), bullets[s].size());
        for (std::size_t k = 0; k < ours[s].size(); ++k)
            ASSERT_TRUE(sameBits(ours[s][k], bullets[s][k])) << "body " << k << " after step " << s;
    }
    EXPECT_GT(a, 100u);  // most steps took the world's own pass
}

}  // namespace
