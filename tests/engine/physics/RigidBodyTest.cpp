// Rigid bodies: force modes, drag, centre of mass, teleports, kinematic
// moves, compound colliders, sleeping.
#include <gtest/gtest.h>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

struct Floating {
    Engine engine;
    RigidBody* body = nullptr;
    explicit Floating(float mass = 2.0f) {
        PhysicsWorld::of(engine).setGravity({});
        GameObject& o = engine.createObject("Body");
        body = &o.addComponent<RigidBody>();
        body->mass = mass;
        body->angularDrag = 0;
        body->sleepThreshold = 0;
        o.addComponent<BoxCollider>().size = {1, 1, 1};
    }
    void step() { engine.runFrame(kStep); }
};

struct ModeCase {
    ForceMode mode;
    float expectedSpeed;  // m/s after one 0.02 s step for 10 units on 2 kg
};

class ForceModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ForceModeTest, LinearAndAngularFollowTheMode) {
    const ModeCase c = GetParam();
    {
        Floating f;
        f.step();
        f.body->addForce({10, 0, 0}, c.mode);
        f.step();
        EXPECT_NEAR(f.body->velocity().x, c.expectedSpeed, 1e-4f * std::max(1.0f, c.expectedSpeed));
    }
    // Torque: a 1 m cube of 2 kg has I = 2 / 6 kg m^2 about every axis; the
    // mass-independent modes ignore it.
    Floating g;
    g.step();
    const float inertia = 2.0f / 6.0f;
    EXPECT_NEAR(g.body->inertiaTensor().y, inertia, 1e-4f);
    g.body->addTorque({0, 1, 0}, c.mode);
    g.step();
    const bool massFree = c.mode == ForceMode::Acceleration || c.mode == ForceMode::VelocityChange;
    const float expected = (c.expectedSpeed / 10.0f) * (massFree ? 1.0f : 2.0f / inertia);
    EXPECT_NEAR(g.body->angularVelocity().y, expected, 1e-3f * std::max(1.0f, expected));
}

INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         ::testing::Values(ModeCase{ForceMode::Force, 10.0f / 2.0f * kStep},
                                           ModeCase{ForceMode::Acceleration, 10.0f * kStep},
                                           ModeCase{ForceMode::Impulse, 10.0f / 2.0f},
                                           ModeCase{ForceMode::VelocityChange, 10.0f}));

TEST(RigidBody, RelativeForcesAndForcesAtAPointTurnTheBody) {
    {
        Floating f;
        f.body->transform().setRotation(Quat::angleAxis(90, Vec3::up()));  // local forward is world right
        f.step();
        f.body->addRelativeForce({0, 0, 2}, ForceMode::VelocityChange);
        f.step();
        EXPECT_NEAR(f.body->velocity().x, 2.0f, 1e-4f);
        EXPECT_NEAR(f.body->velocity().z, 0.0f, 1e-4f);
    }
    // A push forward at a point to the right of the centre yaws the body left
    // (negative about up in this frame) and moves it as a whole.
    Floating g;
    g.step();
    g.body->addForceAtPosition({0, 0, 1}, g.body->worldCenterOfMass() + Vec3{0.5f, 0, 0}, ForceMode::Impulse);
    g.step();
    EXPECT_NEAR(g.body->velocity().z, 0.5f, 1e-4f);
    EXPECT_NEAR(g.body->angularVelocity().y, -0.5f / (2.0f / 6.0f), 1e-3f);
    const Vec3 pv = g.body->getPointVelocity(g.body->worldCenterOfMass() + Vec3{0.5f, 0, 0});
    EXPECT_NEAR(pv.z, 0.5f + 0.5f * 0.5f / (2.0f / 6.0f), 1e-3f) << "w x r: the pushed side moves fastest";
}

TEST(RigidBody, DragScalesVelocityEveryStep) {
    Floating f;
    f.body->drag = 2.0f;
    f.body->angularDrag = 5.0f;
    f.body->setVelocity({10, 0, 0});
    f.body->setAngularVelocity({0, 1, 0});
    f.step();
    EXPECT_NEAR(f.body->velocity().x, 10.0f * (1 - 2.0f * kStep), 1e-4f);
    EXPECT_NEAR(f.body->angularVelocity().y, 1.0f * (1 - 5.0f * kStep), 1e-4f);
    f.body->drag = 100.0f;  // more than a whole step's worth: stops, never reverses
    f.step();
    EXPECT_EQ(f.body->velocity().x, 0.0f);
}

TEST(RigidBody, CentreOfMassMovesWithoutMovingTheBody) {
    Floating f;
    f.step();
    const Vec3 before = f.body->position();
    EXPECT_NEAR(length(f.body->centerOfMass()), 0.0f, 1e-6f) << "defaults to the colliders' centre";
    f.body->setCenterOfMass({0.5f, -0.2f, 0});
    EXPECT_EQ(f.body->position(), before);
    EXPECT_NEAR(length(f.body->centerOfMass() - Vec3{0.5f, -0.2f, 0}), 0.0f, 1e-6f);
    const Vec3 com = f.body->worldCenterOfMass();
    EXPECT_NEAR(distance(com, f.body->transform().transformPoint({0.5f, -0.2f, 0})), 0.0f, 1e-5f);
    // From now on the body turns about the new centre: it stays put while
    // the object's origin circles it.
    f.body->setAngularVelocity({0, 2, 0});
    f.step();
    EXPECT_NEAR(distance(f.body->worldCenterOfMass(), com), 0.0f, 1e-4f);
    EXPECT_NEAR(distance(f.body->position(), before), 0.5f * 2 * kStep, 1e-3f);
    EXPECT_NEAR(distance(f.body->position(), com), distance(before, com), 1e-4f);
    // Moving the centre of a spinning body keeps the rigid motion: the new
    // centre moves with the material point's velocity (w x offset).
    f.body->setCenterOfMass({0, 0, 0});
    const Vec3 expected = cross(Vec3{0, 2, 0}, f.body->position() - com);
    EXPECT_NEAR(distance(f.body->velocity(), expected), 0.0f, 1e-3f);
}

TEST(RigidBody, TransformAndBodyAgreeAndTeleportsMoveTheBody) {
    Engine e;
    makeGround(e, 50, 10);
    GameObject& o = e.createObject("Crate");
    o.transform().setPosition({0, 5, 0});
    auto& body = o.addComponent<RigidBody>();
    body.mass = 10;
    o.addComponent<BoxCollider>();
    e.runFor(0.5f);
    EXPECT_LT(o.transform().position().y, 5.0f) << "falls";
    EXPECT_LT(body.velocity().y, -1.0f);
    o.transform().setPosition({3, 10, 3});  // between steps
    e.runFrame(kStep);
    EXPECT_NEAR(o.transform().position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(o.transform().position().y, 10.0f + body.velocity().y * kStep, 0.02f) << "kept its velocity";
    EXPECT_NEAR(distance(body.worldCenterOfMass(), o.transform().position()), 0.0f, 1e-4f);
    e.runFor(3.0f);
    EXPECT_NEAR(o.transform().position().y, 0.5f, 0.03f) << "resting on the ground";
    EXPECT_LT(speedOf(Car{&o, &body}), 0.05f);
}

TEST(RigidBody, KinematicBodyFollowsItsMovesAndPushesDynamicOnes) {
    Engine e;
    PhysicsWorld::of(e).setGravity({});
    GameObject& pusher = e.createObject("Pusher");
    auto& kin = pusher.addComponent<RigidBody>();
    kin.isKinematic = true;
    pusher.addComponent<BoxCollider>();
    GameObject& ball = e.createObject("Ball");
    ball.transform().setPosition({0, 0, 2});
    auto& dyn = ball.addComponent<RigidBody>();
    ball.addComponent<SphereCollider>();
    for (int i = 1; i <= 50; ++i) {
        kin.movePosition({0, 0, 0.05f * i});
        e.runFrame(kStep);
        EXPECT_NEAR(pusher.transform().position().z, 0.05f * i, 1e-5f);
    }
    EXPECT_NEAR(kin.velocity().z, 2.5f, 0.01f) << "the move's speed";
    EXPECT_GT(dyn.velocity().z, 1.0f) << "the ball was pushed";
    EXPECT_GT(ball.transform().position().z, 2.5f);
}

// A kinematic deck is still where it was made: its first step must not read
// as a move from the world origin (or from no rotation) to its place. Read as
// one, the deck moved 0.25 m up within a 0.02 s step and threw a car parked on
// it a metre into the air, and everything lying on it with it.
TEST(RigidBody, KinematicBodyIsAtRestOnItsFirstStep) {
    struct Case {
        const char* what;
        Vec3 at;
        float yawDeg;
    };
    const Case cases[] = {
        {"raised above the origin", {0, 0.25f, 0}, 0},
        {"far from the origin", {40, 3, -25}, 0},
        {"turned", {0, 0.25f, 0}, 90},
        {"turned and far", {-30, 1, 60}, -135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        const Quat turn = Quat::fromEuler(0, c.yawDeg, 0);
        GameObject& deck = e.createObject("Deck");
        deck.transform().setPositionAndRotation(c.at, turn);
        auto& deckBody = deck.addComponent<RigidBody>();
        deckBody.isKinematic = true;
        deck.addComponent<BoxCollider>().size = {8, 0.5f, 10};
        const Vec3 top = c.at + Vec3{0, 0.25f, 0};
        Car car = makeCar(e, top + Vec3{0, kRideHeight + 0.01f, 0}, turn);
        GameObject& crate = e.createObject("Crate");
        crate.transform().setPositionAndRotation(top + turn * Vec3{3, 0.25f, 4}, turn);
        auto& crateBody = crate.addComponent<RigidBody>();
        crateBody.mass = 20;
        crate.addComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
        float deckSpeed = 0, deckSpin = 0, carUp = 0, crateUp = 0;
        for (int i = 0; i < 50; ++i) {
            e.runFrame(kStep);
            deckSpeed = std::max(deckSpeed, length(deckBody.velocity()));
            deckSpin = std::max(deckSpin, length(deckBody.angularVelocity()));
            carUp = std::max(carUp, car.body->velocity().y);
            crateUp = std::max(crateUp, crateBody.velocity().y);
        }
        EXPECT_LT(deckSpeed, 1e-4f) << "m/s";
        EXPECT_LT(deckSpin, 1e-4f) << "rad/s";
        EXPECT_LT(carUp, 0.2f) << "m/s upwards: the car settles onto its springs";
        EXPECT_LT(crateUp, 0.2f) << "m/s upwards: the crate stays lying";
        EXPECT_NEAR(distance(deck.transform().position(), c.at), 0.0f, 1e-5f);
    }
    // Moved before its first step, it moves from where it was made.
    Engine e;
    GameObject& lift = e.createObject("Lift");
    lift.transform().setPosition({5, 2, 5});
    auto& liftBody = lift.addComponent<RigidBody>();
    liftBody.isKinematic = true;
    lift.addComponent<BoxCollider>();
    liftBody.movePosition({5, 2.01f, 5});
    e.runFrame(kStep);
    EXPECT_NEAR(liftBody.velocity().y, 0.5f, 1e-3f) << "m/s: 1 cm in the 0.02 s step";
    EXPECT_NEAR(length(liftBody.velocity() - Vec3{0, liftBody.velocity().y, 0}), 0.0f, 1e-4f);
}

// Moving a kinematic body's centre of mass does not move the body, so it
// does not change how fast the body goes either: still, it stays still and
// what lies on it stays lying; moving, it keeps its move's speed, also for a
// move already brought into the world by a query. The pose before the shift
// was taken as the start of the step's move: the shift below read as 57 m/s
// for a step and threw the crate up at 3 m/s off the still deck, 10 m/s off
// the moving one.
TEST(RigidBody, KinematicBodyKeepsItsSpeedWhenItsCentreOfMassMoves) {
    enum class Query { None, BeforeShift };
    struct Case {
        const char* what;
        Vec3 step;  // m per 0.02 s step along the deck's path
        Query query;
    };
    const Case cases[] = {
        {"still", {0, 0, 0}, Query::None},
        {"moving", {0.02f, 0, 0}, Query::None},
        {"moving, its move seen by a query first", {0.02f, 0, 0}, Query::BeforeShift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        GameObject& deck = e.createObject("Deck");
        Vec3 at{0, 0.25f, 0};
        deck.transform().setPosition(at);
        auto& deckBody = deck.addComponent<RigidBody>();
        deckBody.isKinematic = true;
        deck.addComponent<BoxCollider>().size = {8, 0.5f, 10};
        GameObject& crate = e.createObject("Crate");
        crate.transform().setPosition({0, 0.75f, 0});
        auto& crateBody = crate.addComponent<RigidBody>();
        crateBody.mass = 20;
        crate.addComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
        const Vec3 expected = c.step / kStep;
        float worst = 0, crateUp = 0;
        for (int i = 0; i < 40; ++i) {
            at += c.step;
            deckBody.movePosition(at);
            if (i == 20) {
                if (c.query == Query::BeforeShift) PhysicsWorld::of(e).raycast({0, 5, 0}, {0, -1, 0}, 10);
                deckBody.setCenterOfMass({0.5f, 0.2f, 1});
            }
            e.runFrame(kStep);
            worst = std::max(worst, distance(deckBody.velocity(), expected));
            crateUp = std::max(crateUp, crateBody.velocity().y);
        }
        EXPECT_LT(worst, 1e-3f) << "m/s off the move's speed";
        EXPECT_LT(length(deckBody.angularVelocity()), 1e-4f) << "rad/s";
        EXPECT_LT(crateUp, 0.2f) << "m/s upwards: the crate stays lying";
        EXPECT_NEAR(distance(deck.transform().position(), at), 0.0f, 1e-4f) << "the deck is where it was moved";
    }
}

// A moving kinematic deck whose colliders change (a box resized off its
// centre, a collider added below it) is built again about its new centre of
// mass, and goes on at its move's speed, moved by movePosition or through
// its transform. Built again, it was placed as if just made: moved through
// its transform it stood still for that step (and before that, read the
// centre's shift as a speed: 2.5 m/s down for a 5 cm shift).
TEST(RigidBody, KinematicBodyKeepsItsSpeedWhenItsCollidersChange) {
    enum class Drive { Move, Transform };
    enum class Change { Resized, ChildAdded };
    struct Case {
        const char* what;
        Drive drive;
        Change change;
    };
    const Case cases[] = {
        {"moved, box resized", Drive::Move, Change::Resized},
        {"moved, collider added", Drive::Move, Change::ChildAdded},
        {"transform moved, box resized", Drive::Transform, Change::Resized},
        {"transform moved, collider added", Drive::Transform, Change::ChildAdded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        PhysicsWorld::of(e).setGravity({});
        GameObject& deck = e.createObject("Deck");
        Vec3 at{0, 0.25f, 0};
        deck.transform().setPosition(at);
        auto& body = deck.addComponent<RigidBody>();
        body.isKinematic = true;
        auto& box = deck.addComponent<BoxCollider>();
        box.size = {8, 0.5f, 10};
        const Vec3 step{0.02f, 0, 0.01f};  // m per 0.02 s step: 1 m/s along x, 0.5 along z
        float worst = 0, spin = 0;
        for (int i = 0; i < 30; ++i) {
            if (i == 15 && c.change == Change::Resized) {
                box.size = {8, 0.6f, 10};
                box.center = {0, -0.05f, 0};
            }
            if (i == 15 && c.change == Change::ChildAdded) {
                GameObject& keel = e.createObject("Keel", &deck.transform());
                keel.transform().setLocalPosition({0, -1, 2});
                keel.addComponent<BoxCollider>();
            }
            at += step;
            if (c.drive == Drive::Move) body.movePosition(at);
            else deck.transform().setPosition(at);
            e.runFrame(kStep);
            if (i == 0) continue;  // through its transform, it is made where it first stands
            worst = std::max(worst, distance(body.velocity(), step / kStep));
            spin = std::max(spin, length(body.angularVelocity()));
        }
        EXPECT_LT(worst, 1e-3f) << "m/s off the move's speed";
        EXPECT_LT(spin, 1e-4f) << "rad/s";
    }
}

TEST(RigidBody, CompoundOfChildCollidersAndSleep) {
    Engine e;
    makeGround(e, 50, 10);
    GameObject& root = e.createObject("Dumbbell");
    root.transform().setPosition({0, 2, 0});
    auto& body = root.addComponent<RigidBody>();
    body.mass = 20;
    for (float x : {-1.0f, 1.0f}) {
        GameObject& end = e.createObject("End", &root.transform());
        end.transform().setLocalPosition({x, 0, 0});
        auto& s = end.addComponent<SphereCollider>();
        s.radius = 0.3f;
        EXPECT_EQ(s.attachedRigidbody(), &body);
    }
    e.runFrame(kStep);
    EXPECT_NEAR(length(body.centerOfMass()), 0.0f, 1e-5f);
    const Vec3 inertia = body.inertiaTensor();
    // Two 10 kg balls 1 m either side of the centre: about y and z mostly
    // the parallel-axis 2 x 10 x 1^2, about x only the balls' own inertia.
    EXPECT_NEAR(inertia.y, 20.0f + 2 * 0.4f * 10 * 0.09f, 0.01f);
    EXPECT_NEAR(inertia.x, 2 * 0.4f * 10 * 0.09f, 0.01f);
    e.runFor(6.0f);
    EXPECT_NEAR(root.transform().position().y, 0.3f, 0.02f) << "rests on both balls";
    EXPECT_TRUE(body.isSleeping()) << "at rest it falls asleep";
    body.addForce({0, 0, 500}, ForceMode::Force);
    e.runFrame(kStep);
    EXPECT_FALSE(body.isSleeping()) << "a force wakes it";
    EXPECT_GT(body.velocity().z, 0.1f);
}

// movedSinceStep answers from the transform's stamp while it holds; every way
// of moving the body between steps must still show, including through its
// parent (which moves the body's world pose without touching its own
// values), and a write of the very same pose must not count as a move.
TEST(RigidBody, MovedSinceStepSeesEveryMoveBetweenSteps) {
    struct Case {
        const char* what;
        void (*move)(Transform& holder, Transform& body);
        bool moved;
    };
    const Case cases[] = {
        {"nothing", [](Transform&, Transform&) {}, false},
        {"same pose written again", [](Transform&, Transform& b) { b.setPositionAndRotation(b.position(), b.rotation()); },
         false},
        {"own position", [](Transform&, Transform& b) { b.setPosition(b.position() + Vec3{0, 0, 0.001f}); }, true},
        {"own rotation", [](Transform&, Transform& b) { b.setRotation(Quat::angleAxis(1, Vec3::up()) * b.rotation()); },
         true},
        {"parent moved", [](Transform& h, Transform&) { h.setPosition(h.position() + Vec3{2, 0, 0}); }, true},
        {"parent turned", [](Transform& h, Transform&) { h.setLocalRotation(Quat::angleAxis(30, Vec3::up())); }, true},
        {"parent scaled", [](Transform& h, Transform&) { h.setLocalScale({2, 2, 2}); }, true},
        {"taken off its parent", [](Transform&, Transform& b) { b.setParent(nullptr, false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        PhysicsWorld::of(e).setGravity({});
        GameObject& holder = e.createObject("Holder");
        holder.transform().setPosition({1, 2, 3});
        GameObject& o = e.createObject("Body", &holder.transform());
        o.transform().setLocalPosition({0.5f, 0, 0});
        auto& body = o.addComponent<RigidBody>();
        body.sleepThreshold = 0;
        o.addComponent<BoxCollider>();
        e.runFrame(kStep);
        body.setVelocity({1, 0, 0});
        e.runFrame(kStep);
        EXPECT_FALSE(body.movedSinceStep()) << "the step left the transform where it put the body";
        c.move(holder.transform(), o.transform());
        EXPECT_EQ(body.movedSinceStep(), c.moved);
        Vec3 p;
        Quat q;
        body.lastStepPose(p, q);
        const Vec3 tp = o.transform().position();
        const Quat tq = o.transform().rotation();
        const bool fresh = tp.x != p.x || tp.y != p.y || tp.z != p.z || tq.x != q.x || tq.y != q.y || tq.z != q.z ||
                           tq.w != q.w;
        EXPECT_EQ(body.movedSinceStep(), fresh) << "same answer as comparing the pose itself";
        e.runFrame(kStep);
        EXPECT_FALSE(body.movedSinceStep()) << "the next step takes the pose anew";
    }
}

// A moving body's colliders are checked each step without their poses: one
// on the body's own object by its lossy scale and fields, deeper ones in
// full. Every change of a collider, of the chain between, or of the scale
// above must still reach the compound: the mass centre, from the colliders'
// volumes and places, shows it. Three unit boxes: R on the body's object
// centred at (-1, 0, 0), A on a child at (1, 0, 0), B on a grandchild at
// (0, 0, 1) under a holder at (0, 0, 2).
TEST(RigidBody, CollidersOfAMovingBodyPickUpEveryChange) {
    struct Rig {
        Engine e;
        GameObject* root;
        BoxCollider* r;
        Transform* a;
        Transform* holder;
        Transform* b;
        RigidBody* body;
    };
    struct Case {
        const char* change;
        void (*apply)(Rig&);
        Vec3 centre;  // body frame, m: the volume-weighted centre of the boxes after the change
    };
    const Case cases[] = {
        {"nothing", [](Rig&) {}, {0, 0, 1}},
        {"same local position written again", [](Rig& r) { r.b->setLocalPosition(r.b->localPosition()); }, {0, 0, 1}},
        {"own box's centre moved", [](Rig& r) { r.r->center = {-4, 0, 0}; }, {-1, 0, 1}},
        // R grows to 2 m (8 m^3) against the others' 1 m^3 each.
        {"own box grown", [](Rig& r) { r.r->size = {2, 2, 2}; }, {-0.7f, 0, 0.3f}},
        {"child moved", [](Rig& r) { r.a->setLocalPosition({3, 0, 0}); }, {2.0f / 3, 0, 1}},
        {"holder turned half round", [](Rig& r) { r.holder->setLocalRotation(Quat::angleAxis(180, Vec3::up())); },
         {0, 0, 1.0f / 3}},
        // B grows to 2 m (8 m^3) at (0, 0, 4).
        {"holder scaled", [](Rig& r) { r.holder->setLocalScale({2, 2, 2}); }, {0, 0, 3.2f}},
        {"grandchild put on the body, locals kept", [](Rig& r) { r.b->setParent(&r.root->transform(), false); },
         {0, 0, 1.0f / 3}},
        // The scale above every collider: the same centre in the body's
        // frame, twice as far out in the world.
        {"body scaled", [](Rig& r) { r.root->transform().setLocalScale({2, 2, 2}); }, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Rig r;
        PhysicsWorld::of(r.e).setGravity({});
        r.root = &r.e.createObject("Body");
        r.body = &r.root->addComponent<RigidBody>();
        r.body->sleepThreshold = 0;
        r.r = &r.root->addComponent<BoxCollider>();
        r.r->center = {-1, 0, 0};
        r.a = &r.e.createObject("A", &r.root->transform()).transform();
        r.a->setLocalPosition({1, 0, 0});
        r.a->gameObject().addComponent<BoxCollider>();
        r.holder = &r.e.createObject("Holder", &r.root->transform()).transform();
        r.holder->setLocalPosition({0, 0, 2});
        r.b = &r.e.createObject("B", r.holder).transform();
        r.b->setLocalPosition({0, 0, 1});
        r.b->gameObject().addComponent<BoxCollider>();
        r.e.runFrame(kStep);
        r.body->setVelocity({2, 0, 1});
        r.body->setAngularVelocity({0, 0.5f, 0});
        for (int i = 0; i < 3; ++i) r.e.runFrame(kStep);  // moving: every collider's pose stamp moves each step
        c.apply(r);
        r.e.runFrame(kStep);
        r.e.runFrame(kStep);
        const Vec3 want = r.root->transform().transformPoint(c.centre);
        const Vec3 got = r.body->worldCenterOfMass();
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }
}

// A collider whose object is re-parented (it, or an object above it) belongs
// from the next step to the body now nearest above it, or is static under
// none, with no call but the re-parent. It stayed with the body it was
// placed with: a box put on a moving body stood still as a static wall (a
// roof box put on a car pushed the car down through the ground), and one
// taken off a body kept riding it. Two unit boxes, A moving at 2 m/s from
// the origin and B still at x = 10, and a third unit box X; the mass
// centres show where X belongs.
TEST(RigidBody, CollidersReparentedBelongToTheirNewBody) {
    enum class Owner { A, B, None };
    struct Case {
        const char* change;
        Owner before;      // X's body before
        bool viaHolder;    // X hangs below a holder object, which is what moves
        Owner after;
    };
    const Case cases[] = {
        {"static box put on A", Owner::None, false, Owner::A},
        {"A's box put on B", Owner::A, false, Owner::B},
        {"A's box taken to the top", Owner::A, false, Owner::None},
        {"holder of A's box put on B", Owner::A, true, Owner::B},
        {"holder of a static box put on A", Owner::None, true, Owner::A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Engine e;
        PhysicsWorld::of(e).setGravity({});
        const auto body = [&](const char* name, Vec3 at) -> RigidBody& {
            GameObject& o = e.createObject(name);
            o.transform().setPosition(at);
            auto& b = o.addComponent<RigidBody>();
            b.sleepThreshold = 0;
            o.addComponent<BoxCollider>();
            return b;
        };
        RigidBody& a = body("A", {});
        RigidBody& b = body("B", {10, 0, 0});
        const auto transformOf = [&](Owner o) -> Transform* {
            return o == Owner::A ? &a.transform() : o == Owner::B ? &b.transform() : nullptr;
        };
        Transform* top = &e.createObject("Holder", transformOf(c.before)).transform();
        top->setPosition({0, 3, 0});
        Transform* x = top;
        if (c.viaHolder) x = &e.createObject("X", top).transform();
        x->gameObject().addComponent<BoxCollider>();
        e.runFrame(kStep);
        a.setVelocity({2, 0, 0});
        for (int i = 0; i < 5; ++i) e.runFrame(kStep);
        top->setParent(transformOf(c.after), true);
        for (int i = 0; i < 5; ++i) e.runFrame(kStep);
        const Vec3 atX = x->position();
        const auto centre = [&](RigidBody& r, Owner o) {
            return c.after == o ? (r.position() + atX) * 0.5f : r.position();
        };
        EXPECT_NEAR(distance(a.worldCenterOfMass(), centre(a, Owner::A)), 0.0f, 1e-3f);
        EXPECT_NEAR(distance(b.worldCenterOfMass(), centre(b, Owner::B)), 0.0f, 1e-3f);
        const Vec3 boxAt = x->gameObject().getComponent<BoxCollider>()->bounds().center();
        EXPECT_NEAR(distance(boxAt, atX), 0.0f, 1e-3f) << "the box is where its object is";
    }
}

// A mesh collider below a body is left out of it (a mesh only stands still),
// whether made there or re-parented there. Once that body leaves the world
// the mesh must stop naming it: it named the freed body until the next step,
// so attachedRigidbody read freed memory in between.
TEST(RigidBody, MeshLeftOutOfABodyForgetsItWhenTheBodyGoes) {
    struct Case {
        const char* what;
        bool reparented;  // the mesh put below the body after a step, else made there
        void (*remove)(Engine&, RigidBody&);
        bool atOnce;  // the body leaves at once (a destroyed one at the end of the frame, after its step)
    };
    const auto off = [](Engine&, RigidBody& b) { b.setEnabled(false); };
    const Case cases[] = {
        {"made below, body switched off", false, off, true},
        {"re-parented below, body switched off", true, off, true},
        {"made below, body destroyed", false, [](Engine& e, RigidBody& b) { e.destroy(b); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        PhysicsWorld::of(e).setGravity({});
        GameObject& b = e.createObject("B");
        auto& body = b.addComponent<RigidBody>();
        b.addComponent<BoxCollider>();
        GameObject& m = e.createObject("M", c.reparented ? nullptr : &b.transform());
        auto& mesh = m.addComponent<MeshCollider>();
        mesh.vertices = {{-1, -2, -1}, {1, -2, -1}, {-1, -2, 1}};
        mesh.indices = {0, 2, 1};
        e.runFrame(kStep);
        if (c.reparented) {
            m.transform().setParent(&b.transform(), true);
            e.runFrame(kStep);
        }
        c.remove(e, body);
        if (c.atOnce) EXPECT_EQ(mesh.attachedRigidbody(), nullptr);
        e.runFrame(kStep);
        EXPECT_EQ(mesh.attachedRigidbody(), nullptr);
    }
}

// A parked body's placement is skipped while its transform's stamp holds;
// every move of it between steps must still teleport it (and wake it), and a
// write of the pose it already has must not.
TEST(RigidBody, ParkedBodyIsPlacedOnEveryMoveOfItsTransform) {
    struct Case {
        const char* change;
        void (*apply)(Transform& holder, Transform& crate);
        bool teleported;
    };
    const Case cases[] = {
        {"nothing", [](Transform&, Transform&) {}, false},
        {"same pose written again", [](Transform&, Transform& c) { c.setPositionAndRotation(c.position(), c.rotation()); },
         false},
        {"raised", [](Transform&, Transform& c) { c.setPosition(c.position() + Vec3{0, 3, 0}); }, true},
        {"holder raised", [](Transform& h, Transform&) { h.setLocalPosition({0, 3, 0}); }, true},
        {"tipped over", [](Transform&, Transform& c) { c.setRotation(Quat::angleAxis(90, Vec3::forward())); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Engine e;
        makeGround(e, 50, 10);
        Transform& holder = e.createObject("Holder").transform();
        GameObject& o = e.createObject("Crate", &holder);
        o.transform().setLocalPosition({3, 0.5f, 3});
        auto& body = o.addComponent<RigidBody>();
        body.mass = 20;
        o.addComponent<BoxCollider>().size = {2, 1, 2};
        e.runFor(4.0f);
        ASSERT_TRUE(body.isSleeping());
        e.runFrame(kStep);  // a step with nothing moved: the stamp is in place
        c.apply(holder, o.transform());
        const Vec3 placed = o.transform().position();
        e.runFrame(kStep);
        EXPECT_EQ(body.isSleeping(), !c.teleported);
        if (c.teleported) {
            e.runFor(0.2f);
            EXPECT_GT(distance(o.transform().position(), placed), 0.05f) << "falls, or is pushed out of the ground, from where it was put";
        } else {
            EXPECT_EQ(o.transform().position().y, placed.y);
            body.interpolation = true;
            Vec3 p;
            Quat q;
            ASSERT_TRUE(body.drawPose(0.5f, p, q)) << "still where the step left it";
            EXPECT_EQ(p, o.transform().position()) << "the last two steps left it in one place";
            e.runFrame(kStep);
            body.lastStepPose(p, q);
            EXPECT_EQ(p, o.transform().position());
            EXPECT_FALSE(body.movedSinceStep());
        }
    }
}

// The world gives a body's fields to Bullet again only when they read
// differently from the last time it found them all given, so a change made
// after many steps of the same fields must still take effect at the next
// step. A 2 kg unit box floating without gravity is pushed with 4 N along x
// and 1 N m about y for one step after the change.
TEST(RigidBody, FieldChangedAfterStepsOfTheSameFieldsTakesEffect) {
    struct Case {
        const char* change;
        void (*apply)(RigidBody&);
        Vec3 velocity;         // m/s after the step
        Vec3 angularVelocity;  // rad/s after the step
    };
    // 4 N x 0.02 s / 2 kg; 1 N m x 0.02 s / (2 kg x 1/6 m^2).
    const Case cases[] = {
        {"nothing", [](RigidBody&) {}, {0.04f, 0, 0}, {0, 0.06f, 0}},
        {"mass doubled", [](RigidBody& b) { b.mass = 4; }, {0.02f, 0, 0}, {0, 0.03f, 0}},
        {"inertia set", [](RigidBody& b) { b.setInertiaTensor({0.5f, 0.5f, 0.5f}); }, {0.04f, 0, 0}, {0, 0.04f, 0}},
        {"made kinematic", [](RigidBody& b) { b.isKinematic = true; }, {0, 0, 0}, {0, 0, 0}},
        {"rotation frozen", [](RigidBody& b) { b.freezeRotation = true; }, {0.04f, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Floating f;
        for (int i = 0; i < 5; ++i) f.step();
        c.apply(*f.body);
        f.body->addForce({4, 0, 0});
        f.body->addTorque({0, 1, 0});
        f.step();
        const Vec3 v = f.body->velocity(), w = f.body->angularVelocity();
        EXPECT_NEAR(v.x, c.velocity.x, 1e-5f);
        EXPECT_NEAR(v.y, c.velocity.y, 1e-5f);
        EXPECT_NEAR(w.y, c.angularVelocity.y, 1e-5f);
    }
    // A parked crate: its layer and its sleep threshold. The layer decides
    // whether the crate meets the ground anew: raised 3 m after the step, it
    // falls back onto the ground or through it. A layer that passes the
    // ground takes it from under the crate, which wakes it at once.
    struct ParkedCase {
        const char* change;
        void (*apply)(GameObject&, RigidBody&);
        bool sleeping;  // after the step
        bool falls;     // through the ground
    };
    const ParkedCase parked[] = {
        {"nothing", [](GameObject&, RigidBody&) {}, true, false},
        {"layer that passes the ground", [](GameObject& o, RigidBody&) { o.setLayer(3); }, false, true},
        {"kept awake", [](GameObject&, RigidBody& b) { b.sleepThreshold = 0; }, false, false},
    };
    for (const ParkedCase& c : parked) {
        SCOPED_TRACE(c.change);
        Engine e;
        makeGround(e, 50, 10);
        PhysicsWorld::of(e).setLayersCollide(3, 0, false);
        GameObject& o = e.createObject("Crate");
        o.transform().setPosition({3, 0.5f, 3});
        auto& body = o.addComponent<RigidBody>();
        body.mass = 20;
        o.addComponent<BoxCollider>().size = {2, 1, 2};
        e.runFor(4.0f);
        ASSERT_TRUE(body.isSleeping());
        c.apply(o, body);
        e.runFrame(kStep);
        EXPECT_EQ(body.isSleeping(), c.sleeping);
        o.transform().setPosition(o.transform().position() + Vec3{0, 3, 0});
        e.runFor(1.5f);
        EXPECT_EQ(o.transform().position().y < -0.5f, c.falls) << o.transform().position().y;
    }
}

// A body made kinematic for a while (its mass changed meanwhile) and then
// dynamic again is a plain dynamic body once more: it takes the mass given
// while it was kinematic, and its own sleep threshold again, which the
// kinematic spell's keep-awake state had replaced: a parked crate falls
// asleep again, one kept awake (threshold 0) stays awake.
TEST(RigidBody, KinematicSpellLeavesTheBodyDynamicWithItsMassAndSleep) {
    for (const float threshold : {0.05f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "sleep threshold " << threshold);
        Engine e;
        makeGround(e, 50, 10);
        GameObject& o = e.createObject("Crate");
        o.transform().setPosition({3, 0.5f, 3});
        auto& body = o.addComponent<RigidBody>();
        body.mass = 20;
        body.sleepThreshold = threshold;
        o.addComponent<BoxCollider>().size = {2, 1, 2};
        e.runFor(1.0f);
        body.isKinematic = true;
        e.runFor(0.5f);
        body.mass = 40;
        e.runFor(0.5f);
        body.isKinematic = false;
        e.runFor(5.0f);
        EXPECT_EQ(body.isSleeping(), threshold > 0);
        EXPECT_NEAR(o.transform().position().y, 0.5f, 0.01f) << "resting on the ground";
        // Lifted clear of the ground and pushed for a step: 4000 N x 0.02 s / 40 kg.
        body.useGravity = false;
        o.transform().setPosition({3, 5, 3});
        e.runFrame(kStep);
        body.setVelocity({});
        body.addForce({4000, 0, 0});
        e.runFrame(kStep);
        EXPECT_NEAR(body.velocity().x, 2.0f, 1e-4f);
    }
}

// useGravity switched on a body already stepping: Bullet keeps a gravity per
// body, given when the body joins, so the switch must hand it over too.
TEST(RigidBody, GravitySwitchedWhileFallingTakesEffect) {
    Engine e;
    GameObject& o = e.createObject("Drop");
    o.transform().setPosition({0, 100, 0});
    auto& body = o.addComponent<RigidBody>();
    body.sleepThreshold = 0;
    o.addComponent<BoxCollider>().size = {1, 1, 1};
    const float g = -PhysicsWorld::of(e).gravity().y;  // m/s^2, > 0
    for (int i = 0; i < 5; ++i) e.runFrame(kStep);
    struct Phase {
        bool useGravity;
        float gained;  // downward speed gained over five steps, m/s
    };
    for (const Phase p : {Phase{false, 0.0f}, Phase{true, 5 * kStep * g}, Phase{false, 0.0f}}) {
        SCOPED_TRACE(p.useGravity ? "on" : "off");
        body.useGravity = p.useGravity;
        const float before = body.velocity().y;
        for (int i = 0; i < 5; ++i) e.runFrame(kStep);
        EXPECT_NEAR(before - body.velocity().y, p.gained, 1e-3f);
    }
}

// A new pull reaches a body asleep: a crate that fell asleep floating with
// its gravity off hung in the air for good once it was switched back on,
// and one asleep on the ground never felt a world gravity turned sideways.
// A pull that stays as it was lets it sleep on.
TEST(RigidBody, GravityChangedReachesBodiesAsleep) {
    struct Case {
        const char* change;
        bool floating;  // asleep in the air with its gravity off, else asleep on the ground
        void (*apply)(Engine&, RigidBody&);
        bool sleeping;  // after the change and a step
        Vec3 moved;     // m: the least it moves in the second after (0: not at all)
    };
    const Case cases[] = {
        {"gravity switched on", true, [](Engine&, RigidBody& b) { b.useGravity = true; }, false, {0, -3, 0}},
        {"world gravity doubled", true,
         [](Engine& e, RigidBody& b) {
             b.useGravity = true;
             b.sleep();
             PhysicsWorld::of(e).setGravity({0, -19.62f, 0});
         },
         false, {0, -6, 0}},
        {"world gravity turned sideways", false,
         [](Engine& e, RigidBody&) { PhysicsWorld::of(e).setGravity({9.81f, -9.81f, 0}); }, false, {1, 0, 0}},
        {"world gravity set as it was", false,
         [](Engine& e, RigidBody&) { PhysicsWorld::of(e).setGravity(PhysicsWorld::of(e).gravity()); }, true, {}},
        {"gravity switched off", false, [](Engine&, RigidBody& b) { b.useGravity = false; }, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Engine e;
        makeGround(e, 50, 10);
        GameObject& o = e.createObject("Crate");
        o.transform().setPosition({0, c.floating ? 10.0f : 0.5f, 0});
        auto& body = o.addComponent<RigidBody>();
        body.mass = 20;
        body.useGravity = !c.floating;
        o.addComponent<BoxCollider>();
        for (int i = 0; i < 300 && !body.isSleeping(); ++i) e.runFrame(kStep);
        ASSERT_TRUE(body.isSleeping());
        const Vec3 before = o.transform().position();
        c.apply(e, body);
        e.runFrame(kStep);
        EXPECT_EQ(body.isSleeping(), c.sleeping);
        e.runFor(1.0f);
        const Vec3 d = o.transform().position() - before;
        if (c.moved == Vec3{}) {
            EXPECT_EQ(d, Vec3{});
        } else {
            EXPECT_GT(dot(d, normalized(c.moved)), length(c.moved)) << d.x << " " << d.y << " " << d.z;
        }
    }
}

// The step refreshes the boxes of the objects that can wake, a list found
// again whenever Bullet's object array changes: bodies and colliders that
// leave (taking their objects with them) and join between steps must leave
// no stale entry behind (a freed object, under the sanitizers) and every
// body that joins must still be stepped and land.
TEST(RigidBody, BodiesLeavingAndJoiningBetweenStepsAreAllStepped) {
    Engine e;
    makeGround(e, 50, 10);
    const auto crate = [&](const char* name, Vec3 at) -> GameObject& {
        GameObject& o = e.createObject(name);
        o.transform().setPosition(at);
        o.addComponent<RigidBody>().mass = 10;
        o.addComponent<BoxCollider>();
        return o;
    };
    GameObject& a = crate("A", {-3, 2, 3});
    GameObject& b = crate("B", {0, 2, 3});
    GameObject& c = crate("C", {3, 2, 3});
    GameObject& wall = e.createObject("Wall");
    wall.transform().setPosition({0, 1, -10});
    wall.addComponent<BoxCollider>().size = {4, 2, 1};
    e.runFor(0.2f);
    e.destroy(b);  // from the middle of Bullet's array
    e.runFrame(kStep);
    wall.getComponent<BoxCollider>()->setEnabled(false);
    e.runFrame(kStep);
    GameObject& d = crate("D", {0, 3, 3});
    wall.getComponent<BoxCollider>()->setEnabled(true);
    e.runFor(3.0f);
    for (GameObject* o : {&a, &c, &d}) {
        SCOPED_TRACE(o->name());
        EXPECT_NEAR(o->transform().position().y, 0.5f, 0.03f) << "fell and rests on the ground";
    }
}

}  // namespace
