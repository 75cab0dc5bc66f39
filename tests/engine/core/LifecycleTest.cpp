// Hook order, error isolation, structural changes during a walk, templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "HookTrace.h"

using namespace eng;
using namespace eng::hooktrace;

namespace {

class Thrower : public Component {
public:
    void onFrame() override { throw std::runtime_error("boom in frame"); }
};

class Counter : public Component {
public:
    int frames = 0;
    void onFrame() override { ++frames; }
};

std::vector<std::string> only(const std::string& hook) {
    std::vector<std::string> out;
    for (auto& s : gTrace)
        if (s.size() > hook.size() && s.compare(s.size() - hook.size(), hook.size(), hook) == 0) out.push_back(s);
    return out;
}

class LifecycleTest : public HookTraceTest {};

TEST_F(LifecycleTest, TemplateHierarchyRunsCreatedBeforeEnabledThenStartedBeforeFirstFrame) {
    Engine e;
    e.registerTemplate("TEST/Car", [](GameObject& root) {
        root.setName("car");
        root.addComponent<Recorder>();
        GameObject& body = root.engine().createObject("body", &root.transform());
        body.addComponent<Recorder>();
        GameObject& wheel = root.engine().createObject("wheel", &body.transform());
        wheel.addComponent<Recorder>();
    });
    GameObject& car = e.instantiate(e.loadTemplate("TEST/Car"), Vec3{1, 2, 3}, Quat::identity());
    EXPECT_EQ(gTrace, (std::vector<std::string>{"car.created", "body.created", "wheel.created", "car.enabled",
                                                 "body.enabled", "wheel.enabled"}));
    EXPECT_FLOAT_EQ(car.transform().position().y, 2.0f);
    gTrace.clear();
    e.runFrame(0.02f);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"car.started", "body.started", "wheel.started", "car.physics",
                                                 "body.physics", "wheel.physics", "car.frame", "body.frame",
                                                 "wheel.frame", "car.late", "body.late", "wheel.late"}))
        << "a component instantiated between frames starts before its first physics step";
    gTrace.clear();
    e.runFrame(0.02f);
    EXPECT_TRUE(only("started").empty()) << "started runs once";
    gTrace.clear();
    e.destroy(car);
    EXPECT_NE(car.transform().find("body"), nullptr) << "destruction waits for the end of the frame";
    e.runFrame(0.02f);
    EXPECT_EQ(only("disabled").size(), 3u);
    auto last = std::vector<std::string>(gTrace.end() - 6, gTrace.end());
    EXPECT_EQ(last, (std::vector<std::string>{"car.disabled", "body.disabled", "wheel.disabled", "car.destroyed",
                                               "body.destroyed", "wheel.destroyed"}));
    EXPECT_EQ(e.find("car"), nullptr);
}

TEST_F(LifecycleTest, InactiveObjectsWaitForActivationAndDisabledComponentsSkipHooks) {
    Engine e;
    GameObject& o = e.createObject("o");
    o.setActive(false);
    auto& r = o.addComponent<Recorder>();
    EXPECT_TRUE(gTrace.empty()) << "no hook on an inactive object";
    o.setActive(true);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"o.created", "o.enabled"}));
    r.setEnabled(false);
    gTrace.clear();
    e.runFrame(0.02f);
    EXPECT_TRUE(gTrace.empty()) << "a disabled component gets no frame hooks and is not started";
    r.setEnabled(true);
    e.runFrame(0.02f);
    EXPECT_EQ(only("started").size(), 1u);
    gTrace.clear();
    o.setActive(false);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"o.disabled"}));
}

TEST_F(LifecycleTest, ErrorInOneHookDoesNotStopOthersOrTheNextFrame) {
    Engine e;
    GameObject& bad = e.createObject("bad");
    bad.addComponent<Thrower>();
    GameObject& good = e.createObject("good");
    auto& c = good.addComponent<Counter>();
    e.runFrames(3, 0.02f);
    EXPECT_EQ(c.frames, 3);
    EXPECT_EQ(log::count(LogLevel::Error, "exception in onFrame of (anonymous namespace)::Thrower on 'bad': boom"), 3u)
        << "the log names the hook, the component and the object";

    struct Failing : EngineSystem {
        const char* systemName() const override { return "failing"; }
        void onFrameEnd(Engine&) override { throw std::runtime_error("no device"); }
    };
    struct Counting : EngineSystem {
        int ends = 0;
        const char* systemName() const override { return "counting"; }
        void onFrameEnd(Engine&) override { ++ends; }
    };
    Failing failing;
    Counting counting;
    e.addSystem(&failing, 1);
    e.addSystem(&counting, 2);
    e.runFrames(2, 0.02f);
    EXPECT_EQ(counting.ends, 2) << "a later system runs on";
    EXPECT_EQ(log::count(LogLevel::Error, "exception in failing of engine on '-': no device"), 2u)
        << "a system's error names the system";
    e.removeSystem(&failing);
    e.removeSystem(&counting);
}

// Adds and destroys objects from inside the frame walk.
class Spawner : public Component {
public:
    int spawned = 0;
    void onFrame() override {
        if (spawned++ < 3) gameObject().engine().createObject("spawn").addComponent<Counter>();
        for (auto* other : gameObject().engine().findObjectsOfType<Counter>())
            if (other->frames >= 1) gameObject().engine().destroy(other->gameObject());
    }
};

TEST_F(LifecycleTest, StructuralChangesDuringAWalkTakeEffectSafely) {
    Engine e;
    e.createObject("spawner").addComponent<Spawner>();
    std::vector<Counter*> seen;
    for (int i = 0; i < 6; ++i) e.runFrame(0.02f);
    // Each counter is created in frame n, updated once in frame n+1, destroyed at the end of n+2.
    EXPECT_LE(e.findObjectsOfType<Counter>().size(), 1u);
    EXPECT_EQ(log::count(LogLevel::Error, "exception"), 0u);
}

// Started only; no per-frame hook of its own.
class StartOnly : public Component {
public:
    void onStarted() override { gTrace.push_back(name() + ".started"); }
};

// In its second physics step it enables the components it was given.
class Enabler : public Component {
public:
    std::vector<Component*> targets;
    int steps = 0;
    void onPhysicsStep() override {
        gTrace.push_back(name() + ".physics");
        if (++steps == 2)
            for (Component* t : targets) t->setEnabled(true);
    }
};

// Its hook is private: the engine cannot name it, so must not skip it.
class PrivateFrame : public Component {
public:
    int frames = 0;

private:
    void onFrame() override { ++frames; }
};

// The walks only visit components whose class has the hook; a component
// without one that a hook enables mid-step still starts at its place in the
// component order, exactly as if every component were visited.
TEST_F(LifecycleTest, ComponentEnabledDuringAStepStartsInComponentOrder) {
    Engine e;
    auto& before = e.createObject("before").addComponent<StartOnly>();
    before.setEnabled(false);
    auto& enabler = e.createObject("enabler").addComponent<Enabler>();
    auto& after = e.createObject("after").addComponent<StartOnly>();
    after.setEnabled(false);
    e.createObject("last").addComponent<Enabler>();
    auto& hidden = e.createObject("hidden").addComponent<PrivateFrame>();
    enabler.targets = {&after, &before};
    e.runFrame(0.02f);
    gTrace.clear();
    e.runFrame(0.02f);
    const std::vector<std::string> expected{"enabler.physics", "after.started", "last.physics", "before.started"};
    EXPECT_EQ(gTrace, expected) << "the one behind the walk starts with the frame's late starters";
    EXPECT_EQ(hidden.frames, 2);
}

// Hooks of its own, and a change it makes once, from the hook it is told.
class FrameActor : public Component {
public:
    enum class When { Never, Frame, Late };
    When when = When::Never;
    std::function<void()> act;
    bool offWhenStarted = false;
    void onStarted() override {
        rec("started");
        if (offWhenStarted) setEnabled(false);
    }
    void onFrame() override {
        rec("frame");
        if (when == When::Frame) fire();
    }
    void onLateFrame() override {
        rec("late");
        if (when == When::Late) fire();
    }
    Routine addsLater(std::function<void()> then) {
        co_await nextFrame();
        then();
    }

private:
    void rec(const char* hook) { gTrace.push_back(name() + "." + hook); }
    void fire() {
        when = When::Never;
        act();
    }
};

// A component that a frame hook, a late frame hook or a routine enables or
// adds gets its started hook before its first frame or late frame hook, in
// the walk that reaches it, as the physics-step walk does; one whose started
// hook turns it off gets neither.
TEST_F(LifecycleTest, ComponentTurnedOnDuringTheFrameStartsBeforeItsFirstFrameHook) {
    using When = FrameActor::When;
    struct Case {
        const char* what;
        When when;  // Never: a routine of the first component acts
        bool add;   // add "b" instead of enabling it
        bool offWhenStarted;
        std::vector<std::string> trace;  // of the frame the change happens in
    };
    const Case cases[] = {
        {"a frame hook enables a later one", When::Frame, false, false,
         {"a.frame", "b.started", "b.frame", "a.late", "b.late"}},
        {"a frame hook enables one that turns itself off", When::Frame, false, true,
         {"a.frame", "b.started", "a.late"}},
        {"a frame hook adds one", When::Frame, true, false, {"a.frame", "a.late", "b.started", "b.late"}},
        {"a late frame hook enables a later one", When::Late, false, false, {"a.frame", "a.late", "b.started", "b.late"}},
        {"a routine adds one", When::Never, true, false, {"a.frame", "a.late", "b.started", "b.late"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        auto& a = e.createObject("a").addComponent<FrameActor>();
        FrameActor* b = nullptr;
        const auto turnOn = [&] {
            if (c.add) b = &e.createObject("b").addComponent<FrameActor>();
            else b->setEnabled(true);
            b->offWhenStarted = c.offWhenStarted;
        };
        if (!c.add) {
            b = &e.createObject("b").addComponent<FrameActor>();
            b->setEnabled(false);
        }
        e.runFrame(0.01f);
        gTrace.clear();
        a.act = turnOn;
        a.when = c.when;
        if (c.when == When::Never) a.startRoutine("adds", a.addsLater(turnOn));
        e.runFrame(0.01f);  // half a step: no physics step, so only the frame walks can start it
        EXPECT_EQ(gTrace, c.trace);
        gTrace.clear();
        e.runFrame(0.01f);
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "b.started"), 0) << "started runs once";
    }
}

// Started in the physics-step walk, then stepped unless its started hook
// turned it off.
class StartThenStep : public Component {
public:
    bool offWhenStarted = false;
    void onStarted() override {
        gTrace.push_back(name() + ".started");
        if (offWhenStarted) setEnabled(false);
    }
    void onPhysicsStep() override { gTrace.push_back(name() + ".physics"); }
};

// A component a hook enables mid-step starts at its place in the walk and
// steps right after; one whose started hook disables it does not step.
TEST_F(LifecycleTest, ComponentStartedInTheStepWalkStepsUnlessItsStartTurnedItOff) {
    Engine e;
    auto& enabler = e.createObject("enabler").addComponent<Enabler>();
    auto& stays = e.createObject("stays").addComponent<StartThenStep>();
    auto& leaves = e.createObject("leaves").addComponent<StartThenStep>();
    leaves.offWhenStarted = true;
    stays.setEnabled(false);
    leaves.setEnabled(false);
    enabler.targets = {&stays, &leaves};
    e.runFrame(0.02f);
    gTrace.clear();
    e.runFrame(0.02f);
    const std::vector<std::string> second{"enabler.physics", "stays.started", "stays.physics", "leaves.started"};
    EXPECT_EQ(gTrace, second);
    gTrace.clear();
    e.runFrame(0.02f);
    const std::vector<std::string> third{"enabler.physics", "stays.physics"};
    EXPECT_EQ(gTrace, third);
}

// In its destroyed hook it tries to turn a sibling back on, and records
// what it and a system see of the sibling.
class Reviver : public Component {
public:
    Component* sibling = nullptr;
    std::vector<bool>* seen = nullptr;
    void onDestroyed() override {
        seen->push_back(sibling->isActiveAndEnabled());
        sibling->setEnabled(false);
        sibling->setEnabled(true);
        seen->push_back(sibling->isActiveAndEnabled());
    }
};
class DestroyWatcher : public EngineSystem {
public:
    Component* watched = nullptr;
    std::vector<bool>* seen = nullptr;
    const char* systemName() const override { return "watcher"; }
    void onObjectDestroyed(GameObject&) override {
        if (watched) seen->push_back(watched->isActiveAndEnabled());
    }
};

// Destroying a component or its object takes it out of "active and enabled"
// at once and through the end-of-frame hooks, also when a hook there enables
// it again (the walks and every system ask this of the components they keep).
TEST_F(LifecycleTest, DestroyedComponentsAreNotActiveAndEnabledFromTheDestroyCallOn) {
    Engine e;
    std::vector<bool> seen;
    DestroyWatcher watcher;
    watcher.seen = &seen;
    e.addSystem(&watcher, 0);
    GameObject& o = e.createObject("o");
    auto& counter = o.addComponent<Counter>();
    auto& reviver = o.addComponent<Reviver>();
    reviver.sibling = &counter;
    reviver.seen = &seen;
    watcher.watched = &counter;
    auto& lone = e.createObject("lone").addComponent<Counter>();
    EXPECT_TRUE(counter.isActiveAndEnabled());
    e.destroy(lone);
    EXPECT_FALSE(lone.isActiveAndEnabled()) << "a destroyed component, before the end of the frame";
    e.destroy(o);
    EXPECT_FALSE(counter.isActiveAndEnabled()) << "a component of a destroyed object, before the end of the frame";
    e.runFrame(0.02f);
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false})) << "destroyed hook, after re-enabling, system";
    e.removeSystem(&watcher);
}

TEST_F(LifecycleTest, EmptyTemplateNamesItsPathAndAbsentTemplateLoadsEmpty) {
    Engine e;
    Template t = e.loadTemplate("CARS/XYZ");
    EXPECT_FALSE(t);
    try {
        e.instantiate(t);
        FAIL() << "instantiating an empty template must throw";
    } catch (const TemplateError& err) {
        EXPECT_NE(std::string(err.what()).find("CARS/XYZ"), std::string::npos);
    }
}

TEST_F(LifecycleTest, RefTurnsFalseAfterDestruction) {
    Engine e;
    GameObject& o = e.createObject("o");
    Ref<GameObject> ref(&o);
    Ref<Counter> cref(&o.addComponent<Counter>());
    EXPECT_TRUE(ref);
    e.destroy(o);
    EXPECT_TRUE(ref) << "still there until the end of the frame";
    e.runFrame(0.02f);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(cref);

    // Pointed again and again at the target it holds (a camera re-aims at its
    // car every frame), a Ref still follows that target's life; pointed at
    // another, it takes the other's, also where the old target was already
    // gone and the new one may sit at its address.
    Ref<GameObject> aim;
    GameObject* target = &e.createObject("target");
    for (int frame = 0; frame < 3; ++frame) {
        aim.reset(target);
        EXPECT_EQ(aim.get(), target);
        e.runFrame(0.02f);
    }
    e.destroy(*target);
    e.runFrame(0.02f);
    EXPECT_FALSE(aim);
    GameObject& next = e.createObject("next");
    aim.reset(&next);
    EXPECT_EQ(aim.get(), &next);
    aim.reset(&next);
    aim.reset();
    EXPECT_FALSE(aim);
    EXPECT_EQ(aim.token(), nullptr);
    aim.reset(&next);
    EXPECT_EQ(aim.get(), &next);
}

TEST_F(LifecycleTest, FindsComponentsInParentsChildrenAndScene) {
    Engine e;
    GameObject& a = e.createObject("a");
    GameObject& b = e.createObject("b", &a.transform());
    GameObject& c1 = e.createObject("c1", &b.transform());
    GameObject& c2 = e.createObject("c2", &b.transform());
    auto& ca = a.addComponent<Counter>();
    auto& cc2 = c2.addComponent<Counter>();
    auto& cc1 = c1.addComponent<Counter>();
    EXPECT_EQ(c1.getComponentInParent<Counter>(), &cc1);
    EXPECT_EQ(b.getComponentInParent<Counter>(), &ca) << "nearest parent";
    EXPECT_EQ(b.getComponentInChildren<Counter>(), &cc1) << "depth first, in child order";
    c1.setActive(false);
    EXPECT_EQ(b.getComponentInChildren<Counter>(), &cc2) << "inactive children are skipped";
    EXPECT_EQ(b.getComponentInChildren<Counter>(true), &cc1);
    EXPECT_EQ(e.findObjectsOfType<Counter>().size(), 2u);
    EXPECT_EQ(a.transform().find("b/c2"), &c2.transform());
}

TEST_F(LifecycleTest, SetParentKeepsOrResetsTheWorldPose) {
    Engine e;
    GameObject& p = e.createObject("p");
    p.transform().setPosition({10, 0, 0});
    p.transform().setRotation(Quat::fromEuler(0, 90, 0));
    GameObject& c = e.createObject("c");
    c.transform().setPosition({0, 0, 5});
    c.transform().setParent(&p.transform(), true);
    Vec3 w = c.transform().position();
    EXPECT_NEAR(w.x, 0, 1e-4);
    EXPECT_NEAR(w.z, 5, 1e-4);
    GameObject& d = e.createObject("d");
    d.transform().setLocalPosition({0, 0, 1});
    d.transform().setParent(&p.transform(), false);
    w = d.transform().position();
    EXPECT_NEAR(w.x, 11, 1e-4) << "local (0,0,1) under a parent turned 90 degrees points along +x";
    EXPECT_NEAR(w.z, 0, 1e-4);
}

}  // namespace
