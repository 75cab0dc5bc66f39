// The order of one frame's phases, of the hooks of a subtree that becomes
// active, and of the engine's own teardown, as components and systems see them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "HookTrace.h"

using namespace eng;
using namespace eng::hooktrace;

namespace {

class Traced : public Recorder {
public:
    bool spawnInMessage = false;
    Routine waitOneFrame() {
        co_await nextFrame();
        rec("routine");
    }
};

class TracedSystem : public EngineSystem {
public:
    const char* systemName() const override { return "traced"; }
    void onFrameBegin(Engine&) override { gTrace.push_back("begin"); }
    void onPhysicsAdvance(Engine&, float) override { gTrace.push_back("advance"); }
    void onPhysicsEvents(Engine&) override { gTrace.push_back("events"); }
    void onFrameEnd(Engine&) override { gTrace.push_back("end"); }
    void onDraw(Engine&, float) override { gTrace.push_back("draw"); }
    void onObjectDestroyed(GameObject& o) override { gTrace.push_back("system sees " + o.name() + " go"); }
    void onSceneUnloaded(Engine&) override { gTrace.push_back("unloaded"); }
};

class FrameOrderTest : public HookTraceTest {};

// A 0.04 s frame (two physics steps) in which a host message makes an
// object, a routine's wait ends, an object is destroyed and a scene load is
// asked for.
TEST_F(FrameOrderTest, OneFrameRunsItsPhasesInTheWrittenOrder) {
    Engine e;
    e.ownSystem<TracedSystem>(0);
    e.registerScene("Next", [](Engine& en) { en.createObject("next").addComponent<Traced>(); });
    auto& host = e.createObject("host").addComponent<Traced>();
    host.registerMessage("make", [&](const std::string&) {
        gTrace.push_back("message");
        e.createObject("made").addComponent<Traced>();
    });
    GameObject& old = e.createObject("old");
    e.runFrame(0.02f);
    gTrace.clear();
    e.postMessage("host", "make", "");
    host.startRoutine("wait", host.waitOneFrame());
    e.destroy(old);
    e.loadScene("Next");
    e.runFrame(0.04f);
    const std::vector<std::string> expected{
        "begin", "message", "made.created", "made.enabled",
        "made.started",  // new components start before the first step
        "host.physics", "made.physics", "advance", "events", "host.physics", "made.physics", "advance", "events",
        "host.frame", "made.frame", "host.routine", "host.late", "made.late", "end", "draw",
        "system sees old go",  // deferred destruction
        // the scene load: each root's hierarchy as a destruction of its own
        "host.disabled", "host.destroyed", "system sees host go", "made.disabled", "made.destroyed",
        "system sees made go", "unloaded", "next.created", "next.enabled"};
    EXPECT_EQ(gTrace, expected);
    EXPECT_EQ(e.activeSceneName(), "Next");
}

// Activating a subtree runs every created hook in it (parents before
// children, components in the order they were added) before any enabled
// hook, in the same order; the components that were active already get none.
TEST_F(FrameOrderTest, ActivatingASubtreeRunsCreatedThenEnabledHooksTopDown) {
    Engine e;
    GameObject& car = e.createObject("car");
    car.setActive(false);
    GameObject& body = e.createObject("body", &car.transform());
    GameObject& wheel = e.createObject("wheel", &body.transform());
    car.addComponent<Traced>();
    wheel.addComponent<Traced>();
    body.addComponent<Traced>();
    car.addComponent<Traced>();
    EXPECT_TRUE(gTrace.empty());
    car.setActive(true);
    const std::vector<std::string> expected{"car.created",  "car.created",  "body.created", "wheel.created",
                                            "car.enabled",  "car.enabled",  "body.enabled", "wheel.enabled"};
    EXPECT_EQ(gTrace, expected);
    gTrace.clear();
    body.setActive(false);
    body.setActive(true);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"body.disabled", "wheel.disabled", "body.enabled", "wheel.enabled"}))
        << "created runs once";
}

// Systems the engine made die after every object, so a destroyed hook run by
// the engine's own teardown still reaches them.
TEST_F(FrameOrderTest, OwnedSystemsOutliveEveryObjectAtTeardown) {
    struct UsesSystem : Component {
        bool reached = false;
        void onDestroyed() override { reached = gameObject().engine().system<TracedSystem>() != nullptr; }
    };
    bool reached = false;
    {
        Engine e;
        e.ownSystem<TracedSystem>(0);
        GameObject& o = e.createObject("o");
        auto& user = o.addComponent<UsesSystem>();
        struct Report : Component {
            UsesSystem* user = nullptr;
            bool* out = nullptr;
            void onDestroyed() override { *out = user->reached; }
        };
        auto& report = e.createObject("report", &o.transform()).addComponent<Report>();
        report.user = &user;
        report.out = &reached;
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"system sees o go", "system sees report go"}));
}

}  // namespace
