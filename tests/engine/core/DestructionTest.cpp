// The end-of-frame destruction pass when the hooks it runs change what it is
// destroying. Memory faults here show up under the
// sanitizer build; the counts below show what a player would see.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace eng;

namespace {

std::vector<std::string> gTrace;

// Records its disabled and destroyed hooks as "<object>.<hook>" and runs an
// action the case gives it in each.
class Dying : public Component {
public:
    std::function<void()> whenDisabled, whenDestroyed;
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

class DestructionTest : public ::testing::Test {
protected:
    void SetUp() override {
        gTrace.clear();
        log::clearLines();
        log::setEchoToStderr(false);
    }
    void TearDown() override { log::setEchoToStderr(true); }
};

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

}  // namespace
