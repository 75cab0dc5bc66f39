// Bodies asleep on something that goes away, turns aside or changes: they
// wake and fall at once; bodies whose support stays sleep on.
#include <gtest/gtest.h>

#include <vector>

#include "PhysicsRig.h"

using namespace physics_test;

namespace {

class Heard : public Component {
public:
    std::vector<const GameObject*> touched;  // the other side of each collision begun
    int entered = 0, left = 0;
    void onCollisionBegun(const Collision& c) override { touched.push_back(c.gameObject); }
    void onTriggerEntered(Collider&) override { ++entered; }
    void onTriggerLeft(Collider&) override { ++left; }
};

// Layers: the base on 6 meets everything; 3 and 4 pass each other, as do 0
// and 5. The crate starts on 0, its support on 4.
constexpr int kBaseLayer = 6, kSupportLayer = 4;

// A 0.5 m crate asleep on a support whose top is 1 m above a wide base
// (top at y = 0): a static shelf 0.2 m thick, or a 1 m pallet, a body asleep
// on the base. A neighbour crate sleeps on the same support 1 m off, and a
// wall stands 10 m off; a trigger may hold the crate.
struct Stack {
    GameObject *base, *support, *crate, *neighbour, *wall, *gate;
    BoxCollider* supportBox;
    RigidBody* crateBody;
    Heard* heard;
};

GameObject& staticBox(Engine& e, const char* name, Vec3 at, Vec3 size, int layer) {
    GameObject& o = e.createObject(name);
    o.setLayer(layer);
    o.transform().setPosition(at);
    o.addComponent<BoxCollider>().size = size;
    return o;
}

GameObject& crateAt(Engine& e, const char* name, Vec3 at) {
    GameObject& o = e.createObject(name);
    o.transform().setPosition(at);
    o.addComponent<RigidBody>().mass = 4;
    o.addComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    return o;
}

Stack makeStack(Engine& e, bool pallet, bool gate) {
    PhysicsWorld& world = PhysicsWorld::of(e);
    world.setLayersCollide(3, 4, false);
    world.setLayersCollide(0, 5, false);
    Stack s{};
    s.base = &staticBox(e, "Base", {0, -0.5f, 0}, {20, 1, 20}, kBaseLayer);
    if (pallet) {
        s.support = &e.createObject("Pallet");
        s.support->setLayer(kSupportLayer);
        s.support->transform().setPosition({0, 0.01f, 0});
        s.support->addComponent<RigidBody>().mass = 50;
        s.supportBox = &s.support->addComponent<BoxCollider>();
        s.supportBox->center = {0, 0.5f, 0};
        s.supportBox->size = {2.5f, 1, 2};
    } else {
        s.support = &staticBox(e, "Shelf", {0, 0.9f, 0}, {2.5f, 0.2f, 2}, kSupportLayer);
        s.supportBox = s.support->getComponent<BoxCollider>();
    }
    s.crate = &crateAt(e, "Crate", {-0.5f, 1.26f, 0});
    s.crateBody = s.crate->getComponent<RigidBody>();
    s.heard = &s.crate->addComponent<Heard>();
    s.neighbour = &crateAt(e, "Neighbour", {0.5f, 1.26f, 0});
    s.wall = &staticBox(e, "Wall", {10, 0.5f, 0}, {1, 1, 1}, 0);
    if (gate) {
        s.gate = &staticBox(e, "Gate", {-0.5f, 1.25f, 0}, {1, 1, 1}, 0);
        s.gate->getComponent<BoxCollider>()->isTrigger = true;
    }
    return s;
}

// Each way of taking the support away, turning it aside or changing it under
// the sleeping crate, and changes that leave it. A crate that loses its
// support wakes and lands on the base within the second (a touch with the
// base begins; a touch that ended has no hook, a trigger left has); one
// that keeps it sleeps on where it lay, hearing nothing.
TEST(Sleepers, WakeWhenTheirSupportGoesAndSleepOnWhileItStays) {
    struct Case {
        const char* change;
        bool pallet;
        void (*apply)(Engine&, const Stack&);
        bool falls;
        int entered = 0, left = 0;  // trigger hooks the crate hears
        bool gate = false;          // the crate sleeps in a trigger
    };
    const Case cases[] = {
        {"shelf destroyed", false, [](Engine& e, const Stack& s) { e.destroy(*s.support); }, true},
        {"shelf's collider destroyed", false, [](Engine& e, const Stack& s) { e.destroy(*s.supportBox); }, true},
        {"shelf's collider disabled", false, [](Engine&, const Stack& s) { s.supportBox->setEnabled(false); }, true},
        {"shelf deactivated", false, [](Engine&, const Stack& s) { s.support->setActive(false); }, true},
        {"shelf made a trigger", false, [](Engine&, const Stack& s) { s.supportBox->isTrigger = true; }, true, 1, 1},
        {"shelf moved aside", false,
         [](Engine&, const Stack& s) { s.support->transform().setPosition({5, 0.9f, 0}); }, true},
        {"shelf's box shifted aside", false, [](Engine&, const Stack& s) { s.supportBox->center = {5, 0, 0}; },
         true},
        {"crate to a layer passing the shelf", false, [](Engine&, const Stack& s) { s.crate->setLayer(3); }, true},
        {"shelf to a layer passing the crate", false, [](Engine&, const Stack& s) { s.support->setLayer(5); }, true},
        {"matrix made to pass", false,
         [](Engine& e, const Stack&) { PhysicsWorld::of(e).setLayersCollide(0, kSupportLayer, false); }, true},
        {"pallet destroyed", true, [](Engine& e, const Stack& s) { e.destroy(*s.support); }, true},
        {"pallet deactivated", true, [](Engine&, const Stack& s) { s.support->setActive(false); }, true},
        {"pallet's collider destroyed", true, [](Engine& e, const Stack& s) { e.destroy(*s.supportBox); }, true},
        {"pallet's box shifted aside", true, [](Engine&, const Stack& s) { s.supportBox->center = {5, 0.5f, 0}; },
         true},
        {"pallet moved aside", true,
         [](Engine&, const Stack& s) { s.support->transform().setPosition({5, 0.01f, 0}); }, true},
        {"pallet to a layer passing the crate", true, [](Engine&, const Stack& s) { s.support->setLayer(5); }, true},
        {"nothing", false, [](Engine&, const Stack&) {}, false},
        {"neighbour on the shelf destroyed", false, [](Engine& e, const Stack& s) { e.destroy(*s.neighbour); }, false},
        {"wall destroyed", false, [](Engine& e, const Stack& s) { e.destroy(*s.wall); }, false},
        {"crate to a layer meeting the shelf", false, [](Engine&, const Stack& s) { s.crate->setLayer(7); }, false},
        {"shelf to a layer meeting the crate", false, [](Engine&, const Stack& s) { s.support->setLayer(7); }, false},
        {"matrix, other layers", false,
         [](Engine& e, const Stack&) { PhysicsWorld::of(e).setLayersCollide(3, 5, true); }, false},
        {"trigger holding it destroyed", false, [](Engine& e, const Stack& s) { e.destroy(*s.gate); }, false, 1, 0,
         true},
        {"pallet to a layer meeting the crate", true, [](Engine&, const Stack& s) { s.support->setLayer(7); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Engine e;
        const Stack s = makeStack(e, c.pallet, c.gate);
        e.runFor(4.0f);
        ASSERT_TRUE(s.crateBody->isSleeping());
        if (c.pallet) {
            ASSERT_TRUE(s.support->getComponent<RigidBody>()->isSleeping());
        }
        const float restY = s.crate->transform().position().y;
        ASSERT_NEAR(restY, 1.25f, 0.02f);
        ASSERT_EQ(s.heard->touched.size(), 1u) << "landed on its support once";
        c.apply(e, s);
        e.runFor(1.0f);
        const float y = s.crate->transform().position().y;
        EXPECT_EQ(s.heard->entered, c.entered);
        EXPECT_EQ(s.heard->left, c.left);
        if (c.falls) {
            EXPECT_NEAR(y, 0.25f, 0.05f) << "fell the metre onto the base";
            EXPECT_EQ(s.heard->touched.size(), 2u);
            if (s.heard->touched.size() == 2) {
                EXPECT_EQ(s.heard->touched[1], s.base);
            }
        } else {
            EXPECT_TRUE(s.crateBody->isSleeping());
            EXPECT_EQ(y, restY);
            EXPECT_EQ(s.heard->touched.size(), 1u);
        }
    }
}

}  // namespace
