// Timed sequences of the car cut off part-way: the car switched off (its
// object deactivated) in the middle of an engine start or a gear change and
// switched back on later. What is left must be what a freshly switched-on car
// has: no sound of the cut sequence starting over, a gearbox and starter that
// answer again.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "scenarios/ScenarioRig.h"

namespace {

// The emitters under the car named `name` that are not on their way out,
// and how many of them sound.
struct Emitters {
    int count = 0, sounding = 0;
};
Emitters emittersNamed(eng::GameObject& car, const char* name) {
    Emitters e;
    for (eng::Transform* child : car.transform().children()) {
        eng::GameObject& o = child->gameObject();
        if (o.name() != name || o.destroyed()) continue;
        ++e.count;
        if (auto* s = o.getComponent<eng::AudioSource>(); s && s->isPlaying()) ++e.sounding;
    }
    return e;
}

class InterruptedSequence : public ::testing::Test {
protected:
    void SetUp() override { eng::log::setEchoToStderr(false); }
};

// Cut 0.5 s into the start (still cranking), off for 2 s: back on, the car
// stands with the engine off and silent, and the key starts it as it would a
// fresh car, with one start sound, running after 1 s.
TEST_F(InterruptedSequence, AStartCutOffByDeactivationLeavesTheStarterSilentAndReady) {
    ScenarioRig rig(/*engineAtStart=*/false);
    Zavor_CarControllerV3& c = rig.spawn("S15");
    rig.run(0.5f);
    c.KillOrStartEngine();
    rig.run(0.5f);
    ASSERT_EQ(emittersNamed(rig.car(), "Engine Start AudioSource").sounding, 1);
    rig.car().setActive(false);
    rig.run(2.0f);
    rig.car().setActive(true);
    EXPECT_EQ(emittersNamed(rig.car(), "Engine Start AudioSource").sounding, 0) << "the cut start is not heard again";
    rig.run(ScenarioRig::kStep);
    EXPECT_FALSE(c.engineRunning);
    EXPECT_FALSE(c.isEngineStarting());
    EXPECT_EQ(emittersNamed(rig.car(), "Engine Start AudioSource").sounding, 0) << "the cut start is not heard again";

    c.KillOrStartEngine();
    EXPECT_EQ(emittersNamed(rig.car(), "Engine Start AudioSource").count, 1);
    const float t = rig.runUntil([&] { return c.engineRunning; }, 3);
    EXPECT_NEAR(t, 1.0f, 0.03f);
}

// Cut 0.1 s into the first up-shift of a full-throttle launch, off for 1 s:
// back on, no shift sound plays, the gearbox is free and the car pulls away
// and shifts up again on its own.
TEST_F(InterruptedSequence, AGearChangeCutOffByDeactivationLeavesTheBoxFreeAndSilent) {
    ScenarioRig rig;
    Zavor_CarControllerV3& c = rig.spawn("S15");
    rig.run(2.0f);
    rig.throttle(1);
    ASSERT_LT(rig.runUntil([&] { return c.changingGear; }, 10), 10);
    const int gear = c.currentGear;
    rig.run(0.1f);
    ASSERT_EQ(emittersNamed(rig.car(), "Gear Shifting AudioSource").sounding, 1);
    rig.car().setActive(false);
    rig.run(1.0f);
    rig.car().setActive(true);
    // Asked before the next frame: still at speed, the box may well begin a
    // new change of its own in it, with its own sound.
    EXPECT_EQ(emittersNamed(rig.car(), "Gear Shifting AudioSource").sounding, 0) << "the cut shift is not heard again";
    EXPECT_FALSE(c.changingGear);
    EXPECT_EQ(c.currentGear, gear) << "the cut change took no effect";

    EXPECT_LT(rig.runUntil([&] { return c.currentGear > gear; }, 5), 5) << "the box shifts up again";
    EXPECT_FALSE(c.changingGear);
}

}  // namespace
