// What the hook-order tests share: one trace of the hooks in the order the
// engine calls them, a component that writes each of its hooks there as
// "<object>.<hook>", and a fixture that starts every test with an empty
// trace and a quiet log (several cases log errors on purpose).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace eng::hooktrace {

inline std::vector<std::string> gTrace;

class Recorder : public Component {
public:
    void onCreated() override { rec("created"); }
    void onEnabled() override { rec("enabled"); }
    void onDisabled() override { rec("disabled"); }
    void onStarted() override { rec("started"); }
    void onFrame() override { rec("frame"); }
    void onLateFrame() override { rec("late"); }
    void onPhysicsStep() override { rec("physics"); }
    void onDestroyed() override { rec("destroyed"); }
    void rec(const char* hook) { gTrace.push_back(name() + "." + hook); }
};

class HookTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        gTrace.clear();
        log::clearLines();
        log::setEchoToStderr(false);
    }
    void TearDown() override { log::setEchoToStderr(true); }
};

}  // namespace eng::hooktrace
