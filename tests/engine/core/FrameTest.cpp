// Routines, time, scenes and host message calls.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace eng;

namespace {

class Stepper : public Component {
public:
    std::vector<double> stamps;  // game time at each step
    Routine steps(float wait) {
        for (int i = 0; i < 3; ++i) {
            stamps.push_back(Engine::current().time().time);
            co_await waitSeconds(wait);
        }
        stamps.push_back(Engine::current().time().time);
    }
    Routine failing() {
        co_await nextFrame();
        throw std::runtime_error("routine broke");
    }
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::clearLines();
        log::setEchoToStderr(false);
    }
    void TearDown() override { log::setEchoToStderr(true); }
};

TEST_F(FrameTest, TwoRoutinesRunIndependentlyFreezeUnderTinyTimeScaleAndResume) {
    Engine e;
    auto& s = e.createObject("s").addComponent<Stepper>();
    auto& t = e.createObject("t").addComponent<Stepper>();
    s.startRoutine("a", s.steps(0.5f));
    t.startRoutine("b", t.steps(0.2f));
    EXPECT_EQ(s.stamps.size(), 1u) << "the first step runs inside startRoutine";
    e.runFor(0.3f);
    EXPECT_EQ(t.stamps.size(), 2u);
    EXPECT_EQ(s.stamps.size(), 1u);
    Time::setTimeScale(0.0001f);
    e.runFrames(500, 0.02f);  // 10 s of real time, 1 ms of game time
    EXPECT_EQ(t.stamps.size(), 2u) << "waits count game time";
    EXPECT_EQ(s.stamps.size(), 1u);
    Time::setTimeScale(1);
    e.runFor(1.5f);
    ASSERT_EQ(s.stamps.size(), 4u);
    ASSERT_EQ(t.stamps.size(), 4u);
    EXPECT_NEAR(s.stamps[1] - s.stamps[0], 0.5, 0.021);
    EXPECT_NEAR(t.stamps[3] - t.stamps[2], 0.2, 0.021);
}

TEST_F(FrameTest, RoutinesStopByNameDieWithComponentAndLogErrors) {
    Engine e;
    auto& s = e.createObject("s").addComponent<Stepper>();
    s.startRoutine("x", s.steps(0.1f));
    s.startRoutine("x", s.steps(0.1f));
    s.startRoutine("y", s.steps(0.1f));
    EXPECT_EQ(s.runningRoutineCount("x"), 2);
    s.stopRoutine("x");
    EXPECT_EQ(s.runningRoutineCount(), 1);
    s.startRoutine("bad", s.failing());
    e.runFrames(2, 0.02f);
    EXPECT_EQ(log::count(LogLevel::Error, "routine 'bad' of (anonymous namespace)::Stepper on 's': routine broke"), 1u);
    e.destroy(s);
    e.runFrame(0.02f);  // the coroutine frames are freed with the component (ASan checks)
}

// A routine's frame (and what it holds) is freed in the routine pass of the
// frame it ends or is stopped in, also when a sibling routine of the same
// component stops it from inside its own step, and not before that step has
// returned; frames that resume nothing keep the rest running.
TEST_F(FrameTest, StoppedAndFinishedRoutinesAreFreedInTheirFramesPass) {
    struct Guard {
        std::vector<std::string>* log;
        std::string name;
        ~Guard() { log->push_back(name + " freed"); }
    };
    struct Owner : Component {
        std::vector<std::string> log;
        Routine waitsLong() {
            Guard g{&log, "long"};
            co_await waitSeconds(10);
        }
        Routine stopsLong() {
            Guard g{&log, "stopper"};
            co_await waitSeconds(0.1f);
            stopRoutine("long");
            log.push_back("long stopped");
        }
        Routine idles() {
            for (;;) co_await waitSeconds(1);
        }
    };
    Engine e;
    auto& o = e.createObject("o").addComponent<Owner>();
    o.startRoutine("long", o.waitsLong());
    o.startRoutine("stopper", o.stopsLong());
    o.startRoutine("idle", o.idles());
    e.runFrames(4, 0.02f);  // 0.08 s: the stopper's 0.1 s wait is not over yet
    EXPECT_TRUE(o.log.empty());
    e.runFrame(0.02f);
    EXPECT_EQ(o.log, (std::vector<std::string>{"long stopped", "stopper freed", "long freed"}));
    EXPECT_EQ(o.runningRoutineCount(), 1);
    e.runFrames(3, 0.02f);
    EXPECT_EQ(o.runningRoutineCount("idle"), 1);
}

// The routine phase visits only the components that have routines, but in
// attach order, as a walk over the whole scene would: whatever order the
// routines were started in, after one was dropped for running none, while
// owners are destroyed and added, and while a routine starts others.
TEST_F(FrameTest, RoutinesRunInAttachOrderWhicheverStartedFirst) {
    struct Ticker : Component {
        std::string* trace = nullptr;
        Ticker* wakes = nullptr;  // started by this one's first tick
        Routine tick() {
            for (;;) {
                co_await nextFrame();
                *trace += name();
                if (Ticker* w = std::exchange(wakes, nullptr)) w->start();
            }
        }
        void start() { startRoutine("tick", tick()); }
    };
    Engine e;
    std::string trace;
    std::vector<Ticker*> t;
    for (const char* n : {"a", "b", "c", "d"}) {
        t.push_back(&e.createObject(n).addComponent<Ticker>());
        t.back()->trace = &trace;
    }
    Ticker& a = *t[0];
    Ticker& b = *t[1];
    Ticker& c = *t[2];
    Ticker& d = *t[3];
    const auto frame = [&] {
        trace.clear();
        e.runFrame(0.02f);
        return trace;
    };
    d.start();
    b.start();
    EXPECT_EQ(frame(), "bd");
    b.wakes = &a;  // an earlier owner joins during the walk: its turn comes next frame
    EXPECT_EQ(frame(), "bd");
    EXPECT_EQ(frame(), "abd");
    b.stopAllRoutines();
    EXPECT_EQ(frame(), "ad");
    EXPECT_EQ(frame(), "ad") << "b has been seen without routines";
    c.start();
    b.start();
    EXPECT_EQ(frame(), "abcd");

    e.destroy(a.gameObject());
    EXPECT_EQ(frame(), "abcd") << "an object goes at the end of the frame it was destroyed in";
    EXPECT_EQ(frame(), "bcd");
    auto& late = e.createObject("e").addComponent<Ticker>();
    late.trace = &trace;
    late.start();
    EXPECT_EQ(frame(), "bcde");
    c.gameObject().setActive(false);
    EXPECT_EQ(frame(), "bde") << "an inactive object's routines stop";
    c.gameObject().setActive(true);
    c.start();
    EXPECT_EQ(frame(), "bcde");
    d.stopAllRoutines();
    late.stopAllRoutines();
    e.destroy(b.gameObject());
    EXPECT_EQ(frame(), "bc");
    EXPECT_EQ(frame(), "c");
}

TEST_F(FrameTest, PhysicsStepsFollowTheAccumulatorWithACap) {
    Engine e;
    struct Steps : Component {
        int n = 0;
        float dt = 0;
        void onPhysicsStep() override {
            ++n;
            dt = Time::deltaTime();
        }
    };
    auto& st = e.createObject("p").addComponent<Steps>();
    e.runFrames(10, 0.01f);
    EXPECT_EQ(st.n, 5);
    EXPECT_FLOAT_EQ(st.dt, 0.02f) << "inside a physics step deltaTime is the step length";
    st.n = 0;
    e.runFrame(0.3f);
    EXPECT_EQ(st.n, 8) << "at most maxPhysicsStepsPerFrame per frame";
    Time::setTimeScale(0.5f);
    st.n = 0;
    e.runFrames(10, 0.02f);
    EXPECT_EQ(st.n, 5);
}

// A window layer can hand over a frame length that is no length at all. Such
// a frame must leave every clock where it was and run no physics step, and
// the frames after it must step and wait as if it had not come: a NaN that
// reached the accumulator used to stop physics and timed waits for good.
TEST_F(FrameTest, AFrameOfNoValidLengthLeavesTheClocksAndTheNextFramesRunOn) {
    struct Case {
        const char* name;
        float seconds;
    };
    const Case cases[] = {
        {"zero", 0.0f},
        {"negative", -0.05f},
        {"NaN", std::numeric_limits<float>::quiet_NaN()},
        {"+infinity", std::numeric_limits<float>::infinity()},
        {"-infinity", -std::numeric_limits<float>::infinity()},
    };
    struct Steps : Component {
        int n = 0;
        void onPhysicsStep() override { ++n; }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        auto& st = e.createObject("p").addComponent<Steps>();
        auto& stepper = e.createObject("r").addComponent<Stepper>();
        stepper.startRoutine("steps", stepper.steps(0.1f));
        e.runFrames(3, 0.01f);  // 0.03 s: one step, 0.01 s owed
        const TimeState before = e.time();
        e.runFrame(c.seconds);
        EXPECT_EQ(st.n, 1);
        EXPECT_EQ(e.time().time, before.time);
        EXPECT_EQ(e.time().unscaledTime, before.unscaledTime);
        EXPECT_EQ(e.time().accumulator, before.accumulator);
        EXPECT_EQ(e.time().frameDeltaTime, 0.0f);
        EXPECT_EQ(e.time().unscaledDeltaTime, 0.0f);
        e.runFrames(47, 0.01f);  // 0.5 s of game time in all
        EXPECT_EQ(st.n, 25);
        EXPECT_NEAR(e.time().time, 0.5, 1e-6);
        EXPECT_EQ(stepper.stamps.size(), 4u) << "the routine's 0.1 s waits end";
    }
}

// The step length and time scale setters keep the clocks usable whatever
// they are handed: a value that would leave the physics or the game clock
// stuck for good is refused with an error line and the old value stays.
TEST_F(FrameTest, ClockSettersKeepTheClocksUsable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float step, scale;        // handed to the setters
        float wantStep, wantScale;
        bool logged;
    };
    const Case cases[] = {
        {"plain values", 0.01f, 0.5f, 0.01f, 0.5f, false},
        {"out of range step, negative scale", 0.5f, -2.0f, 0.1f, 0.0f, false},
        {"infinite step, NaN scale", -inf, nan, 0.001f, 0.0f, false},
        {"NaN step", nan, 1.0f, 0.02f, 1.0f, true},
        {"infinite scale", 0.02f, inf, 0.02f, 1.0f, true},
    };
    struct Steps : Component {
        int n = 0;
        void onPhysicsStep() override { ++n; }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::clearLines();
        Engine e;
        auto& st = e.createObject("p").addComponent<Steps>();
        Time::setFixedDeltaTime(c.step);
        Time::setTimeScale(c.scale);
        EXPECT_EQ(Time::fixedDeltaTime(), c.wantStep);
        EXPECT_EQ(Time::timeScale(), c.wantScale);
        EXPECT_EQ(log::count(LogLevel::Error, "fix: pass a") > 0, c.logged);
        Time::setTimeScale(1);
        e.runFrames(10, 0.02f);
        EXPECT_GT(st.n, 0) << "physics steps run";
        EXPECT_NEAR(e.time().time, 0.2, 1e-6) << "the game clock runs";
    }
}

// Game time is read from the current engine without going through
// Engine::current(): it must follow the engine that is current, a newer one
// made while another runs, none once the current one dies (a throw naming
// the fix, as Engine::current() throws), and a fresh one after that.
TEST_F(FrameTest, GameTimeReadsTheCurrentEnginesClockAndThrowsWithoutOne) {
    EXPECT_THROW(Time::deltaTime(), std::logic_error);
    EXPECT_THROW(Time::fixedDeltaTime(), std::logic_error);
    {
        Engine first;
        first.runFrame(0.01f);
        EXPECT_EQ(Time::deltaTime(), 0.01f);
        {
            Engine second;  // logs that it replaces the first as current
            EXPECT_EQ(Time::deltaTime(), 0.0f);
            second.time().fixedDeltaTime = 0.005f;
            EXPECT_EQ(Time::fixedDeltaTime(), 0.005f);
        }
        EXPECT_FALSE(Engine::hasCurrent());
        try {
            Time::deltaTime();
            ADD_FAILURE() << "no engine is current once the newest dies";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find("create an eng::Engine"), std::string::npos) << error.what();
        }
    }
    Engine fresh;
    fresh.runFrame(0.03f);
    EXPECT_EQ(Time::deltaTime(), 0.03f);
    EXPECT_EQ(Time::fixedDeltaTime(), 0.02f);
}

// Services are found by type; the answer is kept, so it must follow systems
// coming and going, and never leak from one engine to another.
TEST_F(FrameTest, SystemLookupFollowsAddAndRemoveInEachEngine) {
    struct Clock : EngineSystem {
        const char* systemName() const override { return "clock"; }
    };
    struct Other : EngineSystem {
        const char* systemName() const override { return "other"; }
    };
    Clock first, second;
    Other other;
    auto a = std::make_unique<Engine>();
    EXPECT_EQ(a->system<Clock>(), nullptr);
    a->addSystem(&other, 5);
    EXPECT_EQ(a->system<Clock>(), nullptr);
    a->addSystem(&first, 10);
    EXPECT_EQ(a->system<Clock>(), &first);
    a->addSystem(&second, 1);
    EXPECT_EQ(a->system<Clock>(), &second) << "the first in order";
    a->removeSystem(&second);
    EXPECT_EQ(a->system<Clock>(), &first);
    Engine b;
    EXPECT_EQ(b.system<Clock>(), nullptr) << "another engine has its own systems";
    b.addSystem(&second, 0);
    EXPECT_EQ(b.system<Clock>(), &second);
    EXPECT_EQ(a->system<Clock>(), &first);
    Other& made = b.systemOrCreate<Other>(1);
    EXPECT_EQ(b.system<Other>(), &made);
    EXPECT_NE(&made, &other);
    a->removeSystem(&first);
    a->removeSystem(&other);
    EXPECT_EQ(a->system<Clock>(), nullptr);
    a.reset();
    Engine c;  // may sit where a was
    EXPECT_EQ(c.system<Clock>(), nullptr);
    b.removeSystem(&second);
}

// A system the engine makes is passed over in the phases its class leaves
// to EngineSystem's empty hooks; every override must still be called, in
// system order: one a base class between makes, a private one, and every
// phase of a system added by pointer.
namespace phases {
std::string* calls = nullptr;
struct DrawsOnly : EngineSystem {
    const char* systemName() const override { return "draws"; }
    void onDraw(Engine&, float) override { *calls += "draw;"; }
};
struct InheritsDraw : DrawsOnly {
    const char* systemName() const override { return "inherits"; }
    void onFrameEnd(Engine&) override { *calls += "inherited-end;"; }
};
class Private : public EngineSystem {
public:
    const char* systemName() const override { return "private"; }

private:
    void onFrameBegin(Engine&) override { *calls += "private-begin;"; }
    void onPhysicsAdvance(Engine&, float) override { *calls += "private-advance;"; }
};
struct ByPointer : EngineSystem {
    const char* systemName() const override { return "pointer"; }
    void onFrameBegin(Engine&) override { *calls += "pointer-begin;"; }
    void onPhysicsEvents(Engine&) override { *calls += "pointer-events;"; }
    void onFrameEnd(Engine&) override { *calls += "pointer-end;"; }
};
struct AddsLater : EngineSystem {
    const char* systemName() const override { return "adds"; }
    void onFrameEnd(Engine& e) override {
        *calls += "adds-end;";
        if (!e.system<InheritsDraw>()) e.ownSystem<InheritsDraw>(40);
    }
};
}  // namespace phases

TEST_F(FrameTest, SystemsMadeByTypeGetEveryPhaseTheyOverrideInOrder) {
    using namespace phases;
    static_assert(EngineSystem::framePhasesOf<DrawsOnly>() == EngineSystem::kDrawPhase);
    static_assert(EngineSystem::framePhasesOf<InheritsDraw>() == (EngineSystem::kDrawPhase | EngineSystem::kFrameEndPhase));
    static_assert(EngineSystem::framePhasesOf<Private>() ==
                  (EngineSystem::kFrameBeginPhase | EngineSystem::kPhysicsAdvancePhase));
    std::string log;
    calls = &log;
    {
        Engine e;
        ByPointer pointer;
        e.ownSystem<InheritsDraw>(30);
        e.ownSystem<Private>(20);
        e.addSystem(&pointer, 10);
        e.ownSystem<DrawsOnly>(5);
        e.runFrame(0.02f);
        EXPECT_EQ(log, "pointer-begin;private-begin;private-advance;pointer-events;pointer-end;inherited-end;draw;draw;");
        e.removeSystem(&pointer);
    }
    // A system made by a hook during a walk is called in that walk when its
    // place comes later, as in an index loop over every system.
    log.clear();
    {
        Engine e;
        e.ownSystem<AddsLater>(10);
        e.ownSystem<DrawsOnly>(20);
        e.runFrame(0.02f);
        EXPECT_EQ(log, "adds-end;inherited-end;draw;draw;");
        log.clear();
        e.runFrame(0.02f);
        EXPECT_EQ(log, "adds-end;inherited-end;draw;draw;");
    }
    calls = nullptr;
}

// A system's phase hook that adds or removes systems re-sorts the list
// under the walk. The walk still calls each system at most once in that
// phase and skips none whose place comes after the one just called; one
// added before that place starts with the next walk.
TEST_F(FrameTest, SystemsAddedOrRemovedDuringAPhaseAreCalledOnceInOrder) {
    struct Named : EngineSystem {
        explicit Named(std::string n) : name(std::move(n)) {}
        std::string name;
        std::string* trace = nullptr;
        std::function<void()> once;
        const char* systemName() const override { return name.c_str(); }
        void onFrameEnd(Engine&) override {
            *trace += name;
            if (auto act = std::exchange(once, nullptr)) act();
        }
    };
    enum class Act { AddBefore, AddAfter, RemoveEarlier, RemoveItself, RemoveLater, ReAddItself, MoveEarlierLater };
    struct Case {
        const char* what;
        Act act;
        const char* thisFrame;
        const char* nextFrame;
    };
    const Case cases[] = {
        {"b adds c before itself", Act::AddBefore, "abd", "acbd"},
        {"b adds c after itself", Act::AddAfter, "abcd", "abcd"},
        {"b removes a", Act::RemoveEarlier, "abd", "bd"},
        {"b removes itself", Act::RemoveItself, "abd", "ad"},
        {"b removes d", Act::RemoveLater, "ab", "ab"},
        {"b adds itself again at its order", Act::ReAddItself, "abd", "abd"},
        {"b moves a after itself", Act::MoveEarlierLater, "abd", "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string trace;
        Named a("a"), b("b"), sc("c"), d("d");
        for (Named* n : {&a, &b, &sc, &d}) n->trace = &trace;
        Engine e;
        e.addSystem(&a, 0);
        e.addSystem(&b, 10);
        e.addSystem(&d, 20);
        switch (c.act) {
            case Act::AddBefore: b.once = [&] { e.addSystem(&sc, 5); }; break;
            case Act::AddAfter: b.once = [&] { e.addSystem(&sc, 15); }; break;
            case Act::RemoveEarlier: b.once = [&] { e.removeSystem(&a); }; break;
            case Act::RemoveItself: b.once = [&] { e.removeSystem(&b); }; break;
            case Act::RemoveLater: b.once = [&] { e.removeSystem(&d); }; break;
            case Act::ReAddItself: b.once = [&] { e.addSystem(&b, 10); }; break;
            case Act::MoveEarlierLater: b.once = [&] {
                e.removeSystem(&a);
                e.addSystem(&a, 15);
            }; break;
        }
        e.runFrame(0.02f);
        EXPECT_EQ(trace, c.thisFrame);
        trace.clear();
        e.runFrame(0.02f);
        EXPECT_EQ(trace, c.nextFrame);
        for (Named* n : {&a, &b, &sc, &d}) e.removeSystem(n);
    }
}

TEST_F(FrameTest, SceneLoadKeepsSurvivorsDestroysTheRestAndUnknownNamesStay) {
    Engine e;
    int builds = 0;
    e.registerScene("A", [&](Engine& en) {
        ++builds;
        en.createObject("fromA");
        en.createObject("keeper");
    });
    e.registerScene("B", [](Engine& en) { en.createObject("fromB"); });
    e.loadSceneNow("A");
    e.markSurvivor(*e.find("keeper"));
    e.loadScene("B");
    EXPECT_EQ(e.activeSceneName(), "A") << "a load waits for the end of the frame";
    e.runFrame(0.02f);
    EXPECT_EQ(e.activeSceneName(), "B");
    EXPECT_EQ(e.find("fromA"), nullptr);
    EXPECT_NE(e.find("keeper"), nullptr);
    EXPECT_NE(e.find("fromB"), nullptr);
    e.loadScene("Nowhere");
    e.runFrame(0.02f);
    EXPECT_EQ(e.activeSceneName(), "B");
    EXPECT_TRUE(log::contains("no scene named 'Nowhere'"));
}

TEST_F(FrameTest, MessageCallReachesTheNamedObjectOnTheMainThread) {
    Engine e;
    struct Receiver : Component {
        std::vector<std::string> got;
        std::thread::id thread;
        void onCreated() override {
            registerMessage("GetAndroidMsg", [this](const std::string& text) {
                got.push_back(text);
                thread = std::this_thread::get_id();
            });
        }
    };
    auto& r = e.createObject("Receiver").addComponent<Receiver>();
    std::thread host([&] {
        e.postMessage("Receiver", "GetAndroidMsg", "Reward1");
        e.postMessage("Ghost", "GetAndroidMsg", "Reward2");
    });
    host.join();
    EXPECT_TRUE(r.got.empty()) << "nothing is delivered outside the frame";
    e.runFrame(0.02f);
    EXPECT_EQ(r.got, std::vector<std::string>{"Reward1"});
    EXPECT_EQ(r.thread, std::this_thread::get_id());
    EXPECT_TRUE(log::contains("to missing object 'Ghost' dropped"));

    // The queue is passed over while empty: what comes after empty frames, or
    // from a handler during delivery, still arrives, once, the next frame.
    e.runFrames(2, 0.02f);
    e.postMessage("Receiver", "GetAndroidMsg", "Reward3");
    e.runFrame(0.02f);
    EXPECT_EQ(r.got, (std::vector<std::string>{"Reward1", "Reward3"}));
    e.postMessage("Receiver", "GetAndroidMsg", "Relay");
    r.registerMessage("GetAndroidMsg", [&](const std::string& text) {
        r.got.push_back(text);
        if (text == "Relay") e.postMessage("Receiver", "GetAndroidMsg", "Relayed");
    });
    e.runFrame(0.02f);
    EXPECT_EQ(r.got.back(), "Relay");
    e.runFrames(2, 0.02f);
    EXPECT_EQ(r.got, (std::vector<std::string>{"Reward1", "Reward3", "Relay", "Relayed"}));

    // The first active object of the name is the one asked, even when a
    // later one of that name has the handler; an inactive one is passed over.
    log::clearLines();
    r.gameObject().setActive(false);
    e.createObject("Receiver");
    auto& second = e.createObject("Receiver").addComponent<Receiver>();
    e.postMessage("Receiver", "GetAndroidMsg", "ToFirstActive");
    e.runFrame(0.02f);
    EXPECT_TRUE(second.got.empty());
    EXPECT_TRUE(log::contains("dropped: no component there registered that operation"));
}

}  // namespace
