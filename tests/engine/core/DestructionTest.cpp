// The end-of-frame destruction pass when the hooks it runs change what it is
// destroying: components destroyed, objects moved across the dying
// hierarchy's edge or made under it. Memory faults here show up under the
// sanitizer build; the counts below show what a player would see.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "HookTrace.h"

using namespace eng;
using namespace eng::hooktrace;

namespace {

// Records its hooks as "<object>.<hook>" and runs an action the case gives
// it in its disabled and destroyed hooks.
class Dying : public Component {
public:
    std::function<void()> whenDisabled, whenDestroyed;
    void onCreated() override { gTrace.push_back(name() + ".created"); }
    void onEnabled() override { gTrace.push_back(name() + ".enabled"); }
    void onDisabled() override {
        gTrace.push_back(name() + ".disabled");
        if (whenDisabled) whenDisabled();
    }
    void onDestroyed() override {
        gTrace.push_back(name() + ".destroyed");
        if (whenDestroyed) whenDestroyed();
    }
};

int countOf(const std::string& entry) {
    int n = 0;
    for (const std::string& s : gTrace) n += s == entry;
    return n;
}

class DestructionTest : public HookTraceTest {};

// A car's parts tidy each other up on the way out: a hook of the dying
// hierarchy destroys a component that is already going with it.
TEST_F(DestructionTest, ComponentDestroyedByAHookOfItsDyingObjectGoesOnce) {
    enum class Hook { Disabled, Destroyed };
    enum class Target { Itself, Sibling, OnChild };
    struct Case {
        const char* what;
        Hook hook;
        Target target;
    };
    const Case cases[] = {
        {"destroyed hook destroys its own component", Hook::Destroyed, Target::Itself},
        {"destroyed hook destroys a sibling", Hook::Destroyed, Target::Sibling},
        {"destroyed hook destroys a component of a child", Hook::Destroyed, Target::OnChild},
        {"disabled hook destroys a sibling", Hook::Disabled, Target::Sibling},
        {"disabled hook destroys a component of a child", Hook::Disabled, Target::OnChild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gTrace.clear();
        Engine e;
        GameObject& car = e.createObject("car");
        GameObject& wheel = e.createObject("wheel", &car.transform());
        auto& body = car.addComponent<Dying>();
        auto& sibling = car.addComponent<Dying>();
        auto& onChild = wheel.addComponent<Dying>();
        Dying* target = c.target == Target::Itself ? &body : c.target == Target::Sibling ? &sibling : &onChild;
        std::function<void()> act = [&e, target] { e.destroy(*target); };
        (c.hook == Hook::Destroyed ? body.whenDestroyed : body.whenDisabled) = act;
        e.destroy(car);
        e.runFrame(0.02f);
        EXPECT_EQ(e.componentCount(), 0u);
        EXPECT_EQ(countOf("car.destroyed"), 2);
        EXPECT_EQ(countOf("wheel.destroyed"), 1);
        e.runFrame(0.02f);
    }
}

// A hook of a dying object moves objects across its hierarchy's edge (a
// wheel thrown clear of the wreck, a marker parked under it) or makes a new
// one under it. Whatever ends the pass under a freed object goes with it, and
// nothing live keeps a freed object as parent or child.
TEST_F(DestructionTest, ObjectsMovedAcrossADyingHierarchyByItsHooks) {
    enum class Move { ChildOut, LiveIn, MadeUnder };
    struct Case {
        const char* what;
        Move move;
        bool inDisabledHook;
    };
    const Case cases[] = {
        {"destroyed hook moves a child out to a live object", Move::ChildOut, false},
        {"disabled hook moves a child out to a live object", Move::ChildOut, true},
        {"destroyed hook moves a live object in", Move::LiveIn, false},
        {"disabled hook moves a live object in", Move::LiveIn, true},
        {"destroyed hook makes an object under the dying one", Move::MadeUnder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gTrace.clear();
        Engine e;
        GameObject& yard = e.createObject("yard");
        GameObject& car = e.createObject("car");
        GameObject& wheel = e.createObject("wheel", &car.transform());
        wheel.addComponent<Dying>();
        GameObject& marker = e.createObject("marker");
        marker.addComponent<Dying>();
        Ref<GameObject> wheelRef(&wheel), markerRef(&marker);
        std::function<void()> act;
        switch (c.move) {
            case Move::ChildOut: act = [&] { wheel.transform().setParent(&yard.transform()); }; break;
            case Move::LiveIn: act = [&] { marker.transform().setParent(&car.transform()); }; break;
            case Move::MadeUnder:
                act = [&] { e.createObject("debris", &car.transform()).addComponent<Dying>(); };
                break;
        }
        auto& hooks = car.addComponent<Dying>();
        (c.inDisabledHook ? hooks.whenDisabled : hooks.whenDestroyed) = act;
        e.destroy(car);
        e.runFrame(0.02f);
        EXPECT_EQ(yard.transform().childCount(), 0) << "a freed object is not left among the yard's children";
        EXPECT_FALSE(wheelRef) << "the wheel went with the car it was under when destroyed";
        if (c.move == Move::LiveIn) {
            EXPECT_FALSE(markerRef) << "what ends the pass under the car goes with it";
            EXPECT_EQ(countOf("marker.disabled"), 1);
            EXPECT_EQ(countOf("marker.destroyed"), 1);
        }
        if (c.move == Move::MadeUnder) {
            EXPECT_EQ(e.find("debris"), nullptr);
            EXPECT_EQ(countOf("debris.destroyed"), 1);
        }
        e.runFrame(0.02f);
        e.runFrame(0.02f);
        EXPECT_EQ(e.rootObjects().size(), c.move == Move::LiveIn ? 1u : 2u);
        EXPECT_EQ(log::count(LogLevel::Error, "exception"), 0u);
    }
}

// Two cars destroyed in the same frame, and a hook of one moves its wheel
// under the other: the wheel has had its hooks with the first car, and
// the second car's hierarchy, taken later, must not run them again (a
// second destroyed hook would release what the wheel holds twice).
TEST_F(DestructionTest, ChildMovedUnderAnotherDyingRootGetsItsHooksOnce) {
    struct Counter : EngineSystem {
        int wheelGone = 0;
        const char* systemName() const override { return "counter"; }
        void onObjectDestroyed(GameObject& g) override { wheelGone += g.name() == "wheel"; }
    };
    struct Case {
        const char* what;
        bool inDisabledHook, otherQueuedFirst;
    };
    const Case cases[] = {
        {"destroyed hook, the other car queued after", false, false},
        {"disabled hook, the other car queued after", true, false},
        {"destroyed hook, the other car queued first", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gTrace.clear();
        Engine e;
        Counter counter;
        e.addSystem(&counter, 0);
        GameObject& car = e.createObject("car");
        GameObject& wheel = e.createObject("wheel", &car.transform());
        wheel.addComponent<Dying>();
        GameObject& other = e.createObject("other");
        auto& hooks = car.addComponent<Dying>();
        (c.inDisabledHook ? hooks.whenDisabled : hooks.whenDestroyed) = [&] {
            wheel.transform().setParent(&other.transform());
        };
        if (c.otherQueuedFirst) e.destroy(other);
        e.destroy(car);
        if (!c.otherQueuedFirst) e.destroy(other);
        e.runFrame(0.02f);
        EXPECT_EQ(countOf("wheel.disabled"), 1);
        EXPECT_EQ(countOf("wheel.destroyed"), 1);
        EXPECT_EQ(counter.wheelGone, 1) << "systems hear of the wheel once";
        EXPECT_TRUE(e.rootObjects().empty());
        e.removeSystem(&counter);
    }
}

// An object marked destroyed stays destroyed when something moves it out of
// the hierarchy whose destruction marked it: it still gets its hooks and is
// freed at the end of the frame instead of lingering, skipped by every walk.
TEST_F(DestructionTest, MarkedChildMovedOutDuringTheFrameStillGoes) {
    Engine e;
    GameObject& yard = e.createObject("yard");
    GameObject& car = e.createObject("car");
    GameObject& wheel = e.createObject("wheel", &car.transform());
    wheel.addComponent<Dying>();
    Ref<GameObject> wheelRef(&wheel);
    e.destroy(car);
    wheel.transform().setParent(&yard.transform());
    EXPECT_TRUE(wheel.destroyed());
    e.runFrame(0.02f);
    EXPECT_FALSE(wheelRef);
    EXPECT_EQ(countOf("wheel.disabled"), 1);
    EXPECT_EQ(countOf("wheel.destroyed"), 1);
    EXPECT_EQ(yard.transform().childCount(), 0);
    EXPECT_EQ(e.componentCount(), 0u);

    // One moved under a car after the car's destroy call goes with it, also
    // when a hook of the car destroys it on its own as well.
    gTrace.clear();
    GameObject& car2 = e.createObject("car");
    GameObject& marker = e.createObject("marker");
    marker.addComponent<Dying>();
    car2.addComponent<Dying>().whenDestroyed = [&] { e.destroy(marker); };
    Ref<GameObject> markerRef(&marker);
    e.destroy(car2);
    marker.transform().setParent(&car2.transform());
    e.runFrame(0.02f);
    EXPECT_FALSE(markerRef);
    EXPECT_EQ(countOf("marker.destroyed"), 1);
    e.runFrame(0.02f);
    EXPECT_EQ(e.rootObjects().size(), 1u);
}

// Once its object is marked destroyed a component gets no hook but the
// disabled and destroyed hooks of the end of the frame: not one added to it
// then, not one a hook turns on again, not one of a never-active part that
// is activated then. Whatever it got, an enabled hook is undone by a
// disabled hook before its destroyed hook.
TEST_F(DestructionTest, NoHooksStartOnAMarkedObject) {
    struct Case {
        const char* what;
        std::function<void(Engine&, GameObject& car, Dying& first, Dying& second)> act;
    };
    const Case cases[] = {
        {"a component added after the destroy call",
         [](Engine& e, GameObject& car, Dying&, Dying&) {
             e.destroy(car);
             car.addComponent<Dying>();
         }},
        {"a component added by a destroyed hook",
         [](Engine& e, GameObject& car, Dying&, Dying& second) {
             second.whenDestroyed = [&car] { car.addComponent<Dying>(); };
             e.destroy(car);
         }},
        {"a destroyed hook turns on a sibling whose destroyed hook has run",
         [](Engine& e, GameObject& car, Dying& first, Dying& second) {
             second.whenDestroyed = [&first] {
                 first.setEnabled(false);
                 first.setEnabled(true);
             };
             e.destroy(car);
         }},
        {"a disabled sibling turned on after the destroy call",
         [](Engine& e, GameObject& car, Dying& first, Dying&) {
             first.setEnabled(false);
             e.destroy(car);
             first.setEnabled(true);
         }},
        {"an inactive child activated after the destroy call",
         [](Engine& e, GameObject& car, Dying&, Dying&) {
             GameObject& spare = e.createObject("spare", &car.transform());
             spare.setActive(false);
             spare.addComponent<Dying>();
             e.destroy(car);
             spare.setActive(true);
         }},
        {"a destroyed hook activates a part moved under the car after the destroy call",
         [](Engine& e, GameObject& car, Dying&, Dying& second) {
             GameObject& rack = e.createObject("rack");
             GameObject& spare = e.createObject("spare", &rack.transform());
             spare.setActive(false);
             spare.addComponent<Dying>();
             e.destroy(car);
             rack.transform().setParent(&car.transform());
             second.whenDestroyed = [&spare] { spare.setActive(true); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        GameObject& car = e.createObject("car");
        auto& first = car.addComponent<Dying>();
        auto& second = car.addComponent<Dying>();
        gTrace.clear();
        c.act(e, car, first, second);
        e.runFrame(0.02f);
        for (const std::string& hook : gTrace) {
            EXPECT_EQ(hook.find(".created"), std::string::npos) << hook;
            EXPECT_EQ(hook.find(".enabled"), std::string::npos) << hook;
            EXPECT_EQ(hook.find("spare."), std::string::npos) << hook;
        }
        EXPECT_EQ(countOf("car.disabled"), 2) << "the two that were on when the car was destroyed";
        EXPECT_EQ(countOf("car.destroyed"), 2);
        EXPECT_EQ(e.componentCount(), 0u);
    }
}

}  // namespace
