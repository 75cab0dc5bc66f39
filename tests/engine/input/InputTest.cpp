// Input service: axes, key edges, touches and the scripted source, read the
// way game components read them (from their frame hooks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"

using namespace eng;

namespace {

constexpr float kStep = 0.02f;

// Records what a component sees in its frame hook, frame by frame.
class InputProbe : public Component {
public:
    std::vector<float> horizontal, horizontalRaw;
    std::vector<bool> held, down, up;
    std::vector<int> touchCounts;
    std::vector<Touch> firstTouch;
    void onFrame() override {
        horizontal.push_back(Input::getAxis("Horizontal"));
        horizontalRaw.push_back(Input::getAxisRaw("Horizontal"));
        held.push_back(Input::getKey("b"));
        down.push_back(Input::getKeyDown("b"));
        up.push_back(Input::getKeyUp("b"));
        touchCounts.push_back(Input::touchCount());
        firstTouch.push_back(Input::touchCount() > 0 ? Input::getTouch(0) : Touch{-99, {}, {}, TouchPhase::Canceled});
    }
};

struct InputFixture : ::testing::Test {
    Engine engine;
    ScriptedInput& in = ScriptedInput::install(engine);
    InputProbe& probe = engine.createObject("probe").addComponent<InputProbe>();
    float horizontalAfter(int frames) {
        engine.runFrames(frames, kStep);
        return probe.horizontal.back();
    }
};

TEST_F(InputFixture, HorizontalRisesAndFallsAtThreePerSecondAndSnapsOnReversal) {
    in.pressKey("right");
    EXPECT_NEAR(horizontalAfter(1), 0.06f, 1e-5f);
    EXPECT_FLOAT_EQ(probe.horizontalRaw.back(), 1.0f) << "raw jumps at once";
    EXPECT_NEAR(horizontalAfter(9), 0.6f, 1e-4f);
    EXPECT_FLOAT_EQ(horizontalAfter(10), 1.0f) << "holds at 1 after a third of a second";

    in.releaseKey("right");
    EXPECT_NEAR(horizontalAfter(5), 0.7f, 1e-4f) << "falls back at 3 per second";

    in.pressKey("left");  // reversal while still at +0.7
    EXPECT_NEAR(horizontalAfter(1), -0.06f, 1e-5f) << "snaps to 0, then rises the other way";
    EXPECT_FLOAT_EQ(probe.horizontalRaw.back(), -1.0f);

    in.pressKey("right");  // both directions held
    horizontalAfter(1);
    EXPECT_FLOAT_EQ(probe.horizontalRaw.back(), 0.0f);
    EXPECT_NEAR(probe.horizontal.back(), -0.0f, 1e-5f) << "both held: falls towards 0 like a release";
}

TEST_F(InputFixture, KeyboardAxesTakeArrowsAndWasd) {
    struct Case { const char* key; const char* axis; float raw; };
    for (const Case c : {Case{"right", "Horizontal", 1}, Case{"d", "Horizontal", 1}, Case{"left", "Horizontal", -1},
                         Case{"a", "Horizontal", -1}, Case{"up", "Vertical", 1}, Case{"w", "Vertical", 1},
                         Case{"down", "Vertical", -1}, Case{"s", "Vertical", -1}}) {
        in.releaseAllKeys();
        engine.runFrames(20, kStep);  // settle at 0
        in.pressKey(c.key);
        engine.runFrame(kStep);
        EXPECT_FLOAT_EQ(Input::getAxisRaw(c.axis), c.raw) << c.key;
        EXPECT_NEAR(Input::getAxis(c.axis), 0.06f * c.raw, 1e-5f) << c.key;
    }
}

TEST_F(InputFixture, KeyPressIsDownForExactlyOneFrameAndUpForExactlyOne) {
    in.holdKey("b", 3, 6);  // pressed in frame 3, released in frame 6
    engine.runFrames(8, kStep);
    const std::vector<bool> held{false, false, true, true, true, false, false, false};
    const std::vector<bool> down{false, false, true, false, false, false, false, false};
    const std::vector<bool> up{false, false, false, false, false, true, false, false};
    EXPECT_EQ(probe.held, held);
    EXPECT_EQ(probe.down, down);
    EXPECT_EQ(probe.up, up);
}

TEST_F(InputFixture, KeyNamesAreCheckedAndTheErrorNamesTheFix) {
    engine.runFrame(kStep);
    EXPECT_FALSE(Input::getKey("left shift"));
    EXPECT_FALSE(Input::getKey("F11")) << "names are taken in any case";
    try {
        Input::getKey("leftshift");
        ADD_FAILURE() << "an unknown key name must throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("\"left shift\""), std::string::npos) << e.what();
    }
    EXPECT_THROW(Input::getAxis("Steer"), std::invalid_argument);
    EXPECT_THROW(in.pressKey("shift"), std::invalid_argument);
}

// Key queries remember the spellings they have checked. Each spelling must
// keep answering for its own key: more spellings than are remembered, the
// same key in several cases, mouse buttons by name, and an unknown name that
// throws every time however many known ones came before.
TEST_F(InputFixture, EverySpellingAnswersForItsOwnKeyPastTheRememberedOnes) {
    // Names of equal length first, so the remembered ones share hash probes.
    std::vector<std::string> names;
    for (int i = 1; i <= 15; ++i) {
        names.push_back("f" + std::to_string(i));
        names.push_back("F" + std::to_string(i));
    }
    for (const char* n : {"left shift", "Left Shift", "LEFT SHIFT", "right shift", "[1]", "[2]", "1", "2"})
        names.emplace_back(n);
    // Every length from 3 to 12, and names of one length that differ only
    // in their middle or last bytes.
    for (const char* n : {"end", "home", "space", "enter", "insert", "page up", "left alt", "left cmd", "right alt",
                          "right cmd", "page down", "caps lock", "left shift", "scroll lock", "right shift",
                          "print screen", "Print Screen"})
        names.emplace_back(n);
    for (char c = 'a'; c <= 'z'; ++c) {
        names.emplace_back(1, c);
        names.emplace_back(1, static_cast<char>(c - 'a' + 'A'));
    }
    ASSERT_GT(names.size(), 40u) << "well past the 32 remembered, so the uncached path is reached too";

    for (const std::string& pressed : names) {
        in.releaseAllKeys();
        engine.runFrame(kStep);
        in.pressKey(pressed);
        engine.runFrame(kStep);
        const std::string lower = InputSystem::canonicalKeyName(pressed);
        for (const std::string& asked : names) {
            const bool same = InputSystem::canonicalKeyName(asked) == lower;
            ASSERT_EQ(Input::getKey(asked), same) << "pressed " << pressed << ", asked " << asked;
            ASSERT_EQ(Input::getKeyDown(asked), same) << "pressed " << pressed << ", asked " << asked;
            ASSERT_FALSE(Input::getKeyUp(asked)) << "pressed " << pressed << ", asked " << asked;
        }
        in.releaseKey(pressed);
        engine.runFrame(kStep);
        EXPECT_TRUE(Input::getKeyUp(pressed)) << pressed;
        EXPECT_FALSE(Input::getKey(pressed)) << pressed;
    }

    in.pressMouseButton(1);
    engine.runFrame(kStep);
    EXPECT_TRUE(Input::getKeyDown("Mouse 1"));
    EXPECT_TRUE(Input::getKey("mouse 1"));
    EXPECT_FALSE(Input::getKey("MOUSE 0"));
    EXPECT_FALSE(Input::getKey("1")) << "the number key is not the mouse button";
    in.releaseMouseButton(1);
    engine.runFrame(kStep);
    EXPECT_TRUE(Input::getKeyUp("MOUSE 1"));

    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(Input::getKeyDown("leftshift"), std::invalid_argument) << "attempt " << attempt;
}

TEST_F(InputFixture, TouchReportsMovementSinceTheLastFrameAndEachPhaseOnce) {
    in.atFrame(1, [](ScriptedInput& s) { s.addTouch(7, {100, 100}); });
    in.atFrame(2, [](ScriptedInput& s) { s.moveTouch(7, {110, 95}); });
    in.atFrame(3, [](ScriptedInput& s) { s.moveTouchBy(7, {-4, 0}); });
    // frame 4: no movement
    in.atFrame(5, [](ScriptedInput& s) { s.endTouch(7); });
    engine.runFrames(6, kStep);

    struct Expect { TouchPhase phase; Vec2 delta; Vec2 position; };
    const std::vector<Expect> frames{{TouchPhase::Began, {0, 0}, {100, 100}},
                                     {TouchPhase::Moved, {10, -5}, {110, 95}},
                                     {TouchPhase::Moved, {-4, 0}, {106, 95}},
                                     {TouchPhase::Stationary, {0, 0}, {106, 95}},
                                     {TouchPhase::Ended, {0, 0}, {106, 95}}};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        ASSERT_EQ(probe.touchCounts[i], 1);
        EXPECT_EQ(probe.firstTouch[i].fingerId, 7);
        EXPECT_EQ(probe.firstTouch[i].phase, frames[i].phase);
        EXPECT_EQ(probe.firstTouch[i].deltaPosition, frames[i].delta);
        EXPECT_EQ(probe.firstTouch[i].position, frames[i].position);
    }
    EXPECT_EQ(probe.touchCounts[5], 0) << "an ended finger is gone the frame after";
}

TEST_F(InputFixture, TapWithinOneFrameStillShowsThePressThenTheLift) {
    in.atFrame(2, [](ScriptedInput& s) {
        s.addTouch(1, {50, 60});
        s.endTouch(1);
    });
    engine.runFrames(4, kStep);
    EXPECT_EQ(probe.touchCounts, (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(probe.firstTouch[1].phase, TouchPhase::Began);
    EXPECT_EQ(probe.firstTouch[2].phase, TouchPhase::Ended);
}

TEST_F(InputFixture, TwoFingersKeepTheOrderTheyWentDownIn) {
    in.addTouch(3, {10, 10});
    engine.runFrame(kStep);
    in.addTouch(1, {20, 20});
    in.moveTouch(3, {12, 10});
    engine.runFrame(kStep);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::getTouch(0).fingerId, 3);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::getTouch(1).fingerId, 1);
    EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::Began);
    EXPECT_THROW(Input::getTouch(2), std::out_of_range);
    EXPECT_THROW(in.addTouch(1, {0, 0}), std::invalid_argument) << "finger 1 is already down";
}

// The UI hands finger positions on to drags (the steering wheel steers the
// car with them), so a coordinate that is no number must not get through.
TEST_F(InputFixture, FingerAtNoNumberStaysWhereItWasOrIsNotShownYet) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Vec2 reported;
        int count;
        TouchPhase phase;
        Vec2 position, delta;
    };
    const std::vector<Case> cases{
        {"goes down at NaN", {nan, nan}, 0, {}, {}, {}},
        {"first real place", {100, 100}, 1, TouchPhase::Began, {100, 100}, {0, 0}},
        {"NaN x", {nan, 40}, 1, TouchPhase::Stationary, {100, 100}, {0, 0}},
        {"infinite y", {120, inf}, 1, TouchPhase::Stationary, {100, 100}, {0, 0}},
        {"moves on from the last place", {110, 95}, 1, TouchPhase::Moved, {110, 95}, {10, -5}},
    };
    in.addTouch(4, cases[0].reported);
    for (const Case& c : cases) {
        in.moveTouch(4, c.reported);
        engine.runFrame(kStep);
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Input::touchCount(), c.count);
        if (c.count == 0) continue;
        EXPECT_EQ(Input::getTouch(0).phase, c.phase);
        EXPECT_EQ(Input::getTouch(0).position, c.position);
        EXPECT_EQ(Input::getTouch(0).deltaPosition, c.delta);
    }
    in.endTouch(4);
    in.addTouch(5, {-inf, nan});
    in.endTouch(5);
    engine.runFrames(2, kStep);
    EXPECT_EQ(probe.touchCounts.back(), 0) << "a finger that never had a place is never shown";
    EXPECT_EQ(probe.touchCounts[probe.touchCounts.size() - 2], 1) << "finger 4 ends where it was";
    EXPECT_EQ(probe.firstTouch[probe.firstTouch.size() - 2].phase, TouchPhase::Ended);
}

TEST_F(InputFixture, MouseAxesCountOnlyThisFramesMovement) {
    in.moveMouse({12, -3});
    in.scrollWheel(2);
    engine.runFrame(kStep);
    EXPECT_NEAR(Input::getAxis("Mouse X"), 1.2f, 1e-5f);
    EXPECT_NEAR(Input::getAxis("Mouse Y"), -0.3f, 1e-5f);
    EXPECT_NEAR(Input::getAxis("Mouse ScrollWheel"), 0.2f, 1e-5f);
    engine.runFrame(kStep);
    EXPECT_EQ(Input::getAxis("Mouse X"), 0.0f);
    EXPECT_EQ(Input::getAxis("Mouse ScrollWheel"), 0.0f);
    EXPECT_EQ(Input::mousePosition(), Vec2(12, -3)) << "the position stays where the mouse went";
}

TEST_F(InputFixture, ScheduledStepsRunAtTheirGameTimeAndSetAxesTiltAndScreen) {
    in.atTime(0.1, [](ScriptedInput& s) {
        s.setAxis("Horizontal", 0.25f);
        s.setAcceleration({0.3f, -0.9f, -0.3f});
        s.setScreenSize(1366, 768);
    });
    engine.runFrames(4, kStep);
    EXPECT_EQ(Input::getAxis("Horizontal"), 0.0f);
    EXPECT_EQ(Input::screenWidth(), 1920);
    engine.runFrame(kStep);  // game time 0.1
    EXPECT_EQ(Input::getAxis("Horizontal"), 0.25f) << "a set axis bypasses smoothing";
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), 0.25f);
    EXPECT_EQ(Input::acceleration(), Vec3(0.3f, -0.9f, -0.3f));
    EXPECT_EQ(Input::screenWidth(), 1366);
    EXPECT_EQ(Input::screenHeight(), 768);
    EXPECT_EQ(in.pendingSteps(), 0);
}

// A held key set that stays the same is not looked at again: the axes keep
// their raw direction from it. That direction must still follow an axis
// defined (or redefined) while the keys stay as they are, a key change that
// keeps the set's size, and a release back to nothing held.
TEST_F(InputFixture, AxisDirectionFollowsRedefinitionsAndKeySwapsWhileTheHeldKeysStay) {
    in.pressKey("j");
    engine.runFrames(3, kStep);
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), 0.0f) << "j is not on Horizontal";

    InputSystem::of(engine).defineAxis({"Horizontal", {"h"}, {"J"}});  // same keys held
    engine.runFrame(kStep);
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), 1.0f) << "the new positive key is already held";
    EXPECT_NEAR(Input::getAxis("Horizontal"), 0.06f, 1e-5f);

    in.releaseKey("j");
    in.pressKey("h");  // one key for another: the held set keeps its size
    engine.runFrame(kStep);
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), -1.0f);
    EXPECT_TRUE(Input::getKeyDown("h"));
    EXPECT_TRUE(Input::getKeyUp("j"));

    engine.runFrame(kStep);
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), -1.0f) << "still held the frame after";
    EXPECT_FALSE(Input::getKeyDown("h")) << "the press was one frame's";
    EXPECT_FALSE(Input::getKeyUp("j"));

    in.releaseAllKeys();
    engine.runFrame(kStep);
    EXPECT_EQ(Input::getAxisRaw("Horizontal"), 0.0f);
    EXPECT_TRUE(Input::getKeyUp("h"));
}

// A scripted axis is reported bit for bit each frame, including a change
// that compares equal (+0 to -0) and one back to the same names.
TEST_F(InputFixture, ScriptedAxisValuesArriveBitForBitEveryFrame) {
    for (const float value : {0.0f, -0.0f, 0.0f, 0.5f, 0.5f, -1.0f}) {
        in.setAxis("Vertical", value);
        engine.runFrame(kStep);
        EXPECT_EQ(std::signbit(Input::getAxis("Vertical")), std::signbit(value)) << value;
        EXPECT_EQ(Input::getAxis("Vertical"), value);
    }
    in.clearAxis("Vertical");
    engine.runFrame(kStep);
    EXPECT_EQ(Input::getAxis("Vertical"), 0.0f) << "cleared: the smoothed keyboard axis again";
    in.setAxis("Steer", 0.25f);  // a new name defines nothing but answers while set
    engine.runFrame(kStep);
    EXPECT_EQ(Input::getAxis("Steer"), 0.25f);
}

// Axis names are told apart by every byte, whatever their length, with few
// set axes (names of one length that differ in one byte) and with many.
TEST_F(InputFixture, EverySetAxisAnswersForItsOwnName) {
    const std::vector<std::vector<std::string>> sets{
        {"X1", "X2", "X"},
        {"Camera", "Camerb", "Damera", "Cbmera"},
        {"Player 1 Steer", "Player 1 Steeq", "Player 2 Steer", "Player 1 Sveer"},
        {"Player 1 Throttle", "Player 1 Throttlf", "Player 2 Throttle", "Player 1 Thro-tle"},
        {"X1", "Camera", "Player 1 Steer", "Player 2 Steer", "Player 1 Throttle", "Player 1 Throttlf", "Y"}};
    for (const auto& names : sets) {
        for (std::size_t i = 0; i < names.size(); ++i) in.setAxis(names[i], 0.125f * static_cast<float>(i + 1));
        engine.runFrame(kStep);
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(Input::getAxis(names[i]), 0.125f * static_cast<float>(i + 1)) << names[i];
            EXPECT_EQ(Input::getAxisRaw(names[i]), 0.125f * static_cast<float>(i + 1)) << names[i];
        }
        EXPECT_THROW(Input::getAxis("Player 3 Throttle"), std::invalid_argument) << names.size() << " set";
        EXPECT_EQ(Input::getAxis("Horizontal"), 0.0f) << "the keyboard axis answers past the set ones";
        for (const std::string& n : names) in.clearAxis(n);
    }
}

// A poll compares the held keys and set axes only where the script changed
// them since its last report into the same state. Every kind of change must
// still arrive at the next poll, one undone before it (press and release)
// too, and a poll into another state gets all of it.
TEST(ScriptedInputReport, EveryChangeArrivesAndAnotherStateGetsAll) {
    ScriptedInput script;
    RawInput state;
    const TimeState time;
    const auto sameAsScript = [&](const RawInput& r) {
        const auto& want = script.state().axisOverrides;
        return r.keysHeld == script.state().keysHeld && r.axisOverrides.size() == want.size() &&
               std::equal(want.begin(), want.end(), r.axisOverrides.begin(), [](const auto& a, const auto& b) {
                   return a.first == b.first && sameBits(a.second, b.second);
               });
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"press", [&] { script.pressKey("a"); }},
        {"press a second", [&] { script.pressKey("Left Shift"); }},
        {"press one held", [&] { script.pressKey("a"); }},
        {"release", [&] { script.releaseKey("a"); }},
        {"release one not held", [&] { script.releaseKey("z"); }},
        {"press and release", [&] {
             script.releaseKey("left shift");
             script.pressKey("left shift");
         }},
        {"set an axis", [&] { script.setAxis("Vertical", 1); }},
        {"set it to -0", [&] { script.setAxis("Vertical", -0.0f); }},
        {"set it to +0", [&] { script.setAxis("Vertical", 0.0f); }},
        {"set another", [&] { script.setAxis("Steer", 0.5f); }},
        {"clear one", [&] { script.clearAxis("Vertical"); }},
        {"clear one not set", [&] { script.clearAxis("Vertical"); }},
        {"release all", [&] { script.releaseAllKeys(); }},
        {"release all of none", [&] { script.releaseAllKeys(); }},
    };
    for (const auto& [what, change] : changes) {
        script.poll(state, time);
        ASSERT_TRUE(sameAsScript(state)) << "before: " << what;
        change();
        script.poll(state, time);
        EXPECT_TRUE(sameAsScript(state)) << what;
    }
    script.pressKey("b");
    script.setAxis("Horizontal", -1);
    script.poll(state, time);
    RawInput other;
    script.poll(other, time);
    EXPECT_TRUE(sameAsScript(other)) << "a poll into another state reports everything";
    script.poll(state, time);
    EXPECT_TRUE(sameAsScript(state));
}

// The tilt scheme multiplies the reading into the car's steering, so a
// reading that is no number must never get through: each axis keeps its last
// finite value (lying flat before any), and readings past any real sensor's
// range are held at the bound. Readings in range pass bit for bit.
TEST_F(InputFixture, AccelerometerGlitchesKeepTheLastFiniteReading) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float g = InputSystem::kMaxAccelerationG;
    struct Case {
        const char* what;
        Vec3 reported;
        Vec3 read;
    };
    const std::vector<Case> cases{
        {"NaN before any reading", {nan, nan, nan}, {0, 0, -1}},
        {"in range", {0.3f, -0.9f, -0.3f}, {0.3f, -0.9f, -0.3f}},
        {"NaN on one axis", {nan, -0.5f, -0.7f}, {0.3f, -0.5f, -0.7f}},
        {"infinities", {inf, -inf, -0.7f}, {0.3f, -0.5f, -0.7f}},
        {"far past the range", {1e30f, -1e30f, 2.5f}, {g, -g, 2.5f}},
        {"NaN after a held reading", {nan, nan, nan}, {g, -g, 2.5f}},
        {"back in range", {0.1f, 0.2f, -0.95f}, {0.1f, 0.2f, -0.95f}},
    };
    for (const Case& c : cases) {
        in.setAcceleration(c.reported);
        engine.runFrame(kStep);
        EXPECT_EQ(Input::acceleration(), c.read) << c.what;
    }
}

TEST(InputWithoutScript, NothingIsPressedAndTheDeviceLiesFlat) {
    Engine engine;
    engine.runFrames(3, kStep);
    EXPECT_EQ(Input::getAxis("Vertical"), 0.0f);
    EXPECT_FALSE(Input::getKeyDown("space"));
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(Input::acceleration(), Vec3(0, 0, -1));
}

}  // namespace
