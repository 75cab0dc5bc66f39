// Layout and the widgets' own rules: slider and scrollbar values and their
// notifications.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/UI.h"

using namespace eng;

namespace {

// Checks how sliders and scrollbars turn a requested value into a stored one, and how rectangles,
// canvases and groups combine down the parent chain into pixels, alpha and interactability. The
// value tests put the widget into its starting state before attaching a listener, so setup is not
// counted as a notification. The layout tests set the screen size and run a frame before reading
// rectangles. Tables carry the cases, and each row's label or size is printed when a check fails.
struct SliderCase {
    const char* what;
    float min, max;
    bool whole;
    float start, set;
    float expected;
    bool notified;
};

// Used as an input and not as an expected result: NaN compares unequal even to itself, so an
// equality check against it could not pass.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Slider, SetValueClampsRoundsAndNotifiesOnlyOnAChange) {
    // Whether a value changed is judged after clamping and rounding: 30 on a slider standing at 20
    // clamps to 20, and 10.4 at 10 rounds to 10, so both stay silent. Ties go to the even
    // neighbour, 12.5 to 12 and 13.5 to 14.
    const std::vector<SliderCase> cases{
        {"inside the range", 0, 20, false, 10, 12.5f, 12.5f, true},
        {"above the range", 0, 20, false, 10, 25, 20, true},
        {"below the range", 0, 20, false, 10, -3, 0, true},
        {"unchanged value", 0, 20, false, 10, 10, 10, false},
        {"clamped onto the current value", 0, 20, false, 20, 30, 20, false},
        {"whole numbers, half to even down", 0, 20, true, 10, 12.5f, 12, true},
        {"whole numbers, half to even up", 0, 20, true, 10, 13.5f, 14, true},
        {"whole numbers rounding onto the current value", 0, 20, true, 10, 10.4f, 10, false},
        {"turbo slider pushed to 100", 0, 100, true, 37, 100, 100, true},
        {"not a number keeps the value", 0, 20, false, 10, kNaN, 10, false},
        {"not a number, whole numbers", 0, 20, true, 10, kNaN, 10, false},
        {"infinity clamps to the top", 0, 20, false, 10, kInf, 20, true},
    };
    Engine engine;
    for (const SliderCase& c : cases) {
        auto& s = engine.createObject(c.what).addComponent<Slider>();
        s.setMaxValue(c.max);
        s.setMinValue(c.min);
        s.setWholeNumbers(c.whole);
        // Sets the start silently and before the listener exists, so seen holds just what the
        // setValue under test sends.
        s.setValueWithoutNotify(c.start);
        std::vector<float> seen;
        s.onValueChanged.addListener([&](float v) { seen.push_back(v); });
        s.setValue(c.set);
        EXPECT_EQ(s.value(), c.expected) << c.what;
        EXPECT_EQ(seen.size(), c.notified ? 1u : 0u) << c.what;
        // A failed EXPECT does not end the test, so the emptiness check keeps seen[0] from reading
        // an empty vector.
        if (c.notified && !seen.empty()) {
            EXPECT_EQ(seen[0], c.expected) << c.what;
        }
    }
}

TEST(Slider, ListenersRunInOrderAndAFailingOneDoesNotStopTheOthers) {
    Engine engine;
    // The log is shared beyond this engine: echo is switched off because an error is expected, and
    // old lines are cleared so that the later search cannot match one of them. Echo is turned back
    // on at the end.
    log::setEchoToStderr(false);
    log::clearLines();
    auto& s = engine.createObject("FRONTCAMBER").addComponent<Slider>();
    s.setMaxValue(20);
    std::vector<int> order;
    s.onValueChanged.addListener([&](float) { order.push_back(1); });
    // Placed between two working listeners, so the 3 in order proves that the call went on after
    // the throw. The exception ends up in the log and does not leave setValue.
    s.onValueChanged.addListener([&](float) { throw std::runtime_error("label missing"); });
    const int third = s.onValueChanged.addListener([&](float) { order.push_back(3); });
    s.setValue(5);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_TRUE(log::contains("label missing"));
    // Removal goes by the number addListener returned. The throwing listener stays registered, so
    // the next change adds just a 1.
    s.onValueChanged.removeListener(third);
    s.setValue(6);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 1}));
    log::setEchoToStderr(true);
}

TEST(Slider, NarrowingTheRangeMovesTheValueAndNotifies) {
    Engine engine;
    auto& s = engine.createObject("s").addComponent<Slider>();
    s.setMaxValue(100);
    s.setValue(80);
    int calls = 0;
    s.onValueChanged.addListener([&](float) { ++calls; });
    // The stored 80 no longer fits and becomes 50, which counts as a change and notifies once. The
    // normalised value is then (50 - 0) / (50 - 0) = 1.
    s.setMaxValue(50);
    EXPECT_EQ(s.value(), 50);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(s.normalizedValue(), 1.0f);
}

TEST(Scrollbar, StepsSnapTheValueAndNotifyOnlyOnAChange) {
    Engine engine;
    auto& gear = engine.createObject("GearSlider").addComponent<Scrollbar>();
    // Two steps leave the positions 0 and 1. So 0.7 snaps to 1 and notifies, 0.9 snaps to 1 again
    // and is silent, 0.2 gives 0, and 1.5 ends at 1.
    gear.setNumberOfSteps(2);
    std::vector<float> seen;
    gear.onValueChanged.addListener([&](float v) { seen.push_back(v); });
    gear.setValue(0.7f);
    gear.setValue(0.9f);
    gear.setValue(0.2f);
    gear.setValue(1.5f);
    EXPECT_EQ(seen, (std::vector<float>{1, 0, 1}));
    // Zero steps turns snapping off, so 0.35 is stored as it is.
    gear.setNumberOfSteps(0);
    gear.setValue(0.35f);
    EXPECT_EQ(gear.value(), 0.35f);
}

// A value that is no number, set from code or through the normalised value,
// leaves either widget where it was and tells nobody.
TEST(SliderAndScrollbar, NotANumberLeavesTheValueAndNotifiesNothing) {
    Engine engine;
    auto& slider = engine.createObject("BRAKEBIAS").addComponent<Slider>();
    slider.setMaxValue(100);
    slider.setValue(40);
    auto& gear = engine.createObject("GearSlider").addComponent<Scrollbar>();
    // The value 1 lies on the two-step grid as well as in the free range, so changing the step
    // count below does not move it and add a call.
    gear.setValue(1);
    int calls = 0;
    slider.onValueChanged.addListener([&](float) { ++calls; });
    gear.onValueChanged.addListener([&](float) { ++calls; });
    // Runs the same calls with snapping off and on, since NaN has to be caught on both routes.
    for (int steps : {0, 2}) {
        gear.setNumberOfSteps(steps);
        slider.setValue(kNaN);
        slider.setNormalizedValue(kNaN);
        slider.setValueWithoutNotify(kNaN);
        gear.setValue(kNaN);
        gear.setValueWithoutNotify(kNaN);
        EXPECT_EQ(slider.value(), 40) << steps << " steps";
        EXPECT_FLOAT_EQ(slider.normalizedValue(), 0.4f) << steps << " steps";
        EXPECT_EQ(gear.value(), 1) << steps << " steps";
    }
    EXPECT_EQ(calls, 0);
}

// Members are initialised in the order they are declared, so engine must stay above canvas, which
// is created from it.
struct LayoutFixture : ::testing::Test {
    Engine engine;
    GameObject& canvas = engine.createObject("Canvas");
    void SetUp() override {
        ScriptedInput::install(engine).setScreenSize(1366, 768);
        engine.runFrame(0.02f);
        canvas.addComponent<Canvas>();
    }
    // Without a parent the widget hangs directly under the canvas. Anchors, pivot and size keep
    // their defaults until a test sets them.
    UIRect& widget(const char* name, Transform* parent = nullptr) {
        auto& o = engine.createObject(name, parent ? parent : &canvas.transform());
        return o.addComponent<UIRect>();
    }
};

TEST_F(LayoutFixture, RectanglesFollowAnchorsPivotSizeAndPosition) {
    struct Case { const char* what; Vec2 aMin, aMax, pivot, size, pos; Rect expected; };
    // Width is the anchor span times the parent width plus size.x; the left edge is the anchor
    // point plus pos.x minus pivot.x times the width. Top-right: 1366 - 5 - 120 = 1241. Stretched:
    // the width is 1366 - 40 = 1326, the anchor point lies at the pivot's share of the span, 683,
    // and 683 - 663 = 20. The vertical axis works alike, with y growing upwards from the bottom.
    const std::vector<Case> cases{
        {"centred 100x50", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}, {633, 359, 100, 50}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {200, 100}, {10, 20}, {10, 20, 200, 100}},
        {"top-right, pivot top-right", {1, 1}, {1, 1}, {1, 1}, {120, 80}, {-5, -5}, {1241, 683, 120, 80}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -20}, {0, 0}, {20, 10, 1326, 748}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 100}, {0, 0}, {0, 0, 1366, 100}},
    };
    for (const Case& c : cases) {
        UIRect& r = widget(c.what);
        r.anchorMin = c.aMin;
        r.anchorMax = c.aMax;
        r.pivot = c.pivot;
        r.sizeDelta = c.size;
        r.anchoredPosition = c.pos;
        const Rect got = r.screenRect();
        EXPECT_NEAR(got.x, c.expected.x, 1e-3f) << c.what;
        EXPECT_NEAR(got.y, c.expected.y, 1e-3f) << c.what;
        EXPECT_NEAR(got.width, c.expected.width, 1e-3f) << c.what;
        EXPECT_NEAR(got.height, c.expected.height, 1e-3f) << c.what;
    }
}

TEST_F(LayoutFixture, ChildrenLayOutInTheirParentAndMovingAPivotMovesTheWidget) {
    UIRect& panel = widget("panel");
    panel.anchorMin = panel.anchorMax = panel.pivot = {0, 0};
    panel.sizeDelta = {400, 200};
    panel.anchoredPosition = {100, 100};
    UIRect& brake = widget("brake", &panel.transform());
    // Anchored to the panel's bottom-right corner at (100 + 400, 100) = (500, 100); the offset
    // (-25, 25) then gives (475, 125).
    brake.anchorMin = brake.anchorMax = {1, 0};
    brake.sizeDelta = {50, 50};
    brake.anchoredPosition = {-25, 25};
    EXPECT_EQ(brake.position(), Vec2(475, 125));

    UIRect& left = widget("left");
    left.sizeDelta = {60, 60};
    left.anchoredPosition = {-500, -300};
    const Vec2 orgBrakePos = brake.position();
    // Both positions are in screen space, so setPosition has to work back to an anchoredPosition
    // relative to the brake's own parent and anchors. Moving it away and back must therefore
    // restore (-25, 25).
    brake.setPosition(left.position());  // the tilt scheme moves the brake to the left arrow's place
    EXPECT_EQ(brake.position(), left.position());
    brake.setPosition(orgBrakePos);
    EXPECT_EQ(brake.anchoredPosition, Vec2(-25, 25));

    // The canvas scale multiplies layout units into pixels.
    canvas.getComponent<Canvas>()->scaleFactor = 2;
    EXPECT_EQ(panel.screenRect().size(), Vec2(800, 400));
}

// A canvas with a reference size keeps its scale on screens that hold the
// reference and shrinks evenly, by the tighter direction, on smaller ones;
// a one-pixel screen still leaves a scale lengths can be divided by.
TEST(CanvasFit, ShrinksEvenlyBelowTheReferenceSizeAndNeverToZero) {
    struct Case { int w, h; float scaleFactor; Vec2 reference; float expected; };
    // The expected scale is the smallest of scaleFactor, w / reference.x and h / reference.y. For
    // 3000x180 that is 180 / 720 = 0.25, and a factor of 2 on 1280x720 is cut to 1. A zero
    // reference leaves scaleFactor as it is. On a 1x1 screen 1 / 1280 would be smaller still, so
    // the floor of 1 / 1024 takes over.
    const Case cases[] = {
        {1280, 720, 1, {1280, 720}, 1},         {2560, 1440, 1, {1280, 720}, 1},
        {640, 360, 1, {1280, 720}, 0.5f},       {640, 720, 1, {1280, 720}, 0.5f},
        {3000, 180, 1, {1280, 720}, 0.25f},     {1280, 720, 2, {1280, 720}, 1},
        {2560, 1440, 2, {1280, 720}, 2},        {800, 600, 1, {0, 0}, 1},
        {800, 1, 1, {1280, 720}, 1.0f / 720},   {1, 1, 1, {1280, 720}, 1.0f / 1024},
    };
    for (const Case& c : cases) {
        Engine engine;
        ScriptedInput::install(engine).setScreenSize(c.w, c.h);
        engine.runFrame(0.02f);
        GameObject& root = engine.createObject("hud");
        auto& canvas = root.addComponent<Canvas>();
        canvas.scaleFactor = c.scaleFactor;
        canvas.referenceSize = c.reference;
        auto& button = engine.createObject("button", &root.transform()).addComponent<UIRect>();
        button.anchorMin = button.anchorMax = {1, 0};
        button.sizeDelta = {100, 40};
        // In layout units the right edge is -60 + 100 / 2 = -10 from the screen's right side and
        // the bottom edge 30 - 40 / 2 = 10 up, which is where the 10 in the checks below comes
        // from.
        button.anchoredPosition = {-60, 30};
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " at scale " +
                                  std::to_string(c.scaleFactor);
        EXPECT_NEAR(canvas.pixelsPerUnit(), c.expected, 1e-6f) << where;
        // Widgets follow the same scale, sizes and offsets alike.
        const Rect r = button.screenRect();
        EXPECT_NEAR(r.width, 100 * c.expected, 1e-3f) << where;
        EXPECT_NEAR(r.xMax(), c.w - 10 * c.expected, 1e-3f) << where;
        EXPECT_NEAR(r.yMin(), 10 * c.expected, 1e-3f) << where;
    }
}

TEST_F(LayoutFixture, RotationIsTheObjectsTransformAndScaleShrinksTheRectangle) {
    UIRect& needle = widget("RPMNeedle");
    // The angle comes to 360 - 100 = 260, and it is read back through both the transform and the
    // widget to show they share one rotation.
    needle.setEulerAngles({0, 0, 360 - 5000.0f / 50});
    EXPECT_NEAR(needle.transform().eulerAngles().z, 260, 1e-3f);
    EXPECT_NEAR(needle.eulerAngles().z, 260, 1e-3f);
    needle.transform().setLocalScale({0.5f, 0.5f, 1});
    // The default size of 100 by 100 is halved. The rectangle stays upright although the needle is
    // turned; a box around the turned square would be larger than 50.
    EXPECT_EQ(needle.screenRect().size(), Vec2(50, 50));
    EXPECT_EQ(needle.screenRect().center(), Vec2(683, 384)) << "scaled about the pivot";
}

TEST(CanvasGroup, AlphaMultipliesAndInteractionNeedsEveryGroupAbove) {
    Engine engine;
    GameObject& root = engine.createObject("menu");
    auto& outer = root.addComponent<CanvasGroup>();
    GameObject& child = engine.createObject("panel", &root.transform());
    auto& inner = child.addComponent<CanvasGroup>();
    outer.alpha = 0.5f;
    inner.alpha = 0.5f;
    auto& img = child.addComponent<Image>();
    img.color = Color(1, 1, 1, 0.8f);
    // A group on the object itself counts along with those above it: 0.5 * 0.5 = 0.25. The image's
    // own alpha comes on top, 0.8 * 0.25 = 0.2.
    EXPECT_NEAR(CanvasGroup::alphaFor(child), 0.25f, 1e-6f);
    EXPECT_NEAR(img.drawnColor().a, 0.2f, 1e-6f);
    outer.interactable = false;
    EXPECT_FALSE(CanvasGroup::interactableFor(child));
    // Cuts the chain at this group, so the outer group's interactable = false and its alpha both
    // drop out, leaving the inner 0.5.
    inner.ignoreParentGroups = true;
    EXPECT_TRUE(CanvasGroup::interactableFor(child));
    EXPECT_NEAR(CanvasGroup::alphaFor(child), 0.5f, 1e-6f);
}

}  // namespace
