// Pointer dispatch: hit testing in screen space, clicks reaching the bound
// operation, drags on widgets and on collision shapes through the world
// raycaster, fed by the same scripted fingers a player's would be.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/ui/UI.h"

using namespace eng;

namespace {

constexpr float kStep = 0.02f;
const Vec2 kCentre{683, 384};

// A game component whose operation a button is bound to.
class Shop : public Component {
public:
    int bought = 0;
    void buyCar() { ++bought; }
};

// Something in the world the player drags (the track strip, the orbit camera's target).
class DragRecorder : public Component, public PointerHandler {
public:
    bool pressing = false;
    int downs = 0, ups = 0, begins = 0, ends = 0;
    Vec2 dragged;  // px, sum of drag deltas
    Vec2 lastPosition;
    void onPointerDown(PointerEvent& e) override { pressing = true; ++downs; e.used = true; }
    void onPointerUp(PointerEvent&) override { pressing = false; ++ups; }
    void onBeginDrag(PointerEvent&) override { ++begins; }
    void onDrag(PointerEvent& e) override { dragged += e.delta; lastPosition = e.position; }
    void onEndDrag(PointerEvent&) override { ++ends; }
};

struct PointerFixture : ::testing::Test {
    Engine engine;
    ScriptedInput& in = ScriptedInput::install(engine);
    UISystem& ui = UISystem::of(engine);
    GameObject& canvasObject = engine.createObject("Canvas");
    Shop& shop = engine.createObject("Shop").addComponent<Shop>();
    Button* buy = nullptr;

    void SetUp() override {
        in.setScreenSize(1366, 768);
        engine.runFrame(kStep);
        canvasObject.addComponent<Canvas>();
        buy = &widget<Button>("BuyButton", {200, 80});
        buy->onClick.addListener([this] { shop.buyCar(); });
    }
    // A widget with an image under `parent` (the canvas by default), centred.
    template <class W> W& widget(const char* name, Vec2 size, Transform* parent = nullptr, Vec2 offset = {}) {
        GameObject& o = engine.createObject(name, parent ? parent : &canvasObject.transform());
        auto& r = o.addComponent<UIRect>();
        r.sizeDelta = size;
        r.anchoredPosition = offset;
        o.addComponent<Image>();
        return o.addComponent<W>();
    }
    Image& cover(const char* name, Vec2 size) {
        GameObject& o = engine.createObject(name, &canvasObject.transform());
        o.addComponent<UIRect>().sizeDelta = size;
        return o.addComponent<Image>();
    }
};

TEST_F(PointerFixture, ClickOnTheButtonRunsTheBoundOperationAndOnlyThere) {
    EXPECT_TRUE(ui.click(kCentre + Vec2(90, -30)));
    EXPECT_EQ(shop.bought, 1);
    EXPECT_FALSE(ui.click(kCentre + Vec2(110, 0))) << "outside the 200 px wide button";
    EXPECT_EQ(shop.bought, 1);

    // A press whose release was lost is let go without a click when the pointer goes down again.
    ui.pointerDown(0, kCentre);
    ui.pointerDown(0, {100, 100});
    ui.pointerUp(0, {100, 100});
    EXPECT_EQ(shop.bought, 1);

    // Pressed on the button but released elsewhere: no click.
    ui.pointerDown(0, kCentre);
    ui.pointerMove(0, {100, 100});
    ui.pointerUp(0, {100, 100});
    EXPECT_EQ(shop.bought, 1);
}

TEST_F(PointerFixture, AFingerTapThroughTheInputReachesTheButtonOnRelease) {
    const long f0 = engine.time().frameCount;  // frames already run by the fixture
    in.atFrame(f0 + 1, [](ScriptedInput& s) { s.addTouch(0, kCentre); });
    in.atFrame(f0 + 3, [](ScriptedInput& s) { s.endTouch(0); });
    engine.runFrames(2, kStep);  // held for two frames
    EXPECT_EQ(shop.bought, 0);
    EXPECT_EQ(ui.pressedObject(0), &buy->gameObject());
    engine.runFrame(kStep);
    EXPECT_EQ(shop.bought, 1);
    EXPECT_FALSE(ui.isPointerDown(0));

    // A mouse mirrored as finger -1 (desktop play of the touch controls) clicks once, not twice.
    in.setMousePosition(kCentre);
    in.pressMouseButton(0);
    in.addTouch(UISystem::kMousePointerId, kCentre);
    engine.runFrame(kStep);
    in.releaseMouseButton(0);
    in.endTouch(UISystem::kMousePointerId);
    engine.runFrame(kStep);
    EXPECT_EQ(shop.bought, 2);
    engine.runFrame(kStep);

    // The mouse alone takes the same path.
    in.setMousePosition(kCentre);
    in.pressMouseButton(0);
    engine.runFrame(kStep);
    in.releaseMouseButton(0);
    engine.runFrame(kStep);
    EXPECT_EQ(shop.bought, 3);
}

// A finger landing while the mouse holds a widget takes over the feed; the
// mouse's release under it still ends the mouse's press, and clicks when it
// comes up over the widget it went down on.
TEST_F(PointerFixture, AMouseReleasedWhileAFingerIsDownLetsGoOfItsWidget) {
    struct Case { const char* what; Vec2 releaseAt; int clicks; };
    const Case cases[] = {
        {"released over the button", kCentre, 1},
        {"released off the button", {100, 100}, 0},
    };
    for (const Case& c : cases) {
        shop.bought = 0;
        in.setMousePosition(kCentre);
        in.pressMouseButton(0);
        engine.runFrame(kStep);
        ASSERT_EQ(ui.pressedObject(UISystem::kMousePointerId), &buy->gameObject()) << c.what;
        in.addTouch(3, {1200, 700});
        engine.runFrame(kStep);
        in.setMousePosition(c.releaseAt);
        in.releaseMouseButton(0);
        engine.runFrame(kStep);
        EXPECT_FALSE(ui.isPointerDown(UISystem::kMousePointerId)) << c.what << ": the mouse still holds the button";
        EXPECT_EQ(shop.bought, c.clicks) << c.what;
        EXPECT_TRUE(ui.isPointerDown(3)) << c.what << ": the finger keeps its own press";
        in.endTouch(3);
        engine.runFrames(2, kStep);
        EXPECT_EQ(shop.bought, c.clicks) << c.what;
    }
}

TEST_F(PointerFixture, NoClickWhenTheButtonOrAGroupAboveItIsNotInteractable) {
    buy->interactable = false;
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 0);
    buy->interactable = true;

    auto& group = canvasObject.addComponent<CanvasGroup>();
    group.interactable = false;
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 0) << "a locked panel's buttons do nothing";
    group.interactable = true;
    buy->gameObject().setActive(false);
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 0) << "a hidden button cannot be hit";
    buy->gameObject().setActive(true);
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 1);
}

TEST_F(PointerFixture, AWidgetOnTopTakesThePressUnlessItLetsThePointerThrough) {
    Image& panel = cover("Panel", {400, 400});  // later sibling: drawn over the button
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 0) << "covered by a panel";
    EXPECT_EQ(ui.graphicAt(kCentre), &panel);

    panel.raycastTarget = false;
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 1) << "a decoration that is no raycast target lets the press through";
    panel.raycastTarget = true;
    panel.gameObject().addComponent<CanvasGroup>().blocksRaycasts = false;
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 2);

    // A canvas with a higher sorting order lies over the whole first canvas.
    GameObject& popup = engine.createObject("Popup");
    popup.addComponent<Canvas>().sortingOrder = 5;
    GameObject& shade = engine.createObject("Shade", &popup.transform());
    shade.addComponent<UIRect>().stretchToParent();
    shade.addComponent<Image>();
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 2);
    popup.getComponent<Canvas>()->sortingOrder = -1;
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 3);
}

// A lifted finger clicks; one the system takes away (a call, a gesture)
// lets go of the button without clicking it.
TEST_F(PointerFixture, ACanceledTouchLetsGoOfTheButtonWithoutClicking) {
    auto& held = buy->gameObject().addComponent<DragRecorder>();
    struct Case { const char* what; bool cancel; int clicks; };
    const Case cases[] = {{"lifted", false, 1}, {"canceled", true, 0}};
    for (const Case& c : cases) {
        shop.bought = 0;
        held.ups = 0;
        in.addTouch(2, kCentre);
        engine.runFrame(kStep);
        EXPECT_TRUE(held.pressing) << c.what;
        if (c.cancel) in.cancelTouch(2);
        else in.endTouch(2);
        engine.runFrame(kStep);
        EXPECT_FALSE(held.pressing) << c.what;
        EXPECT_EQ(held.ups, 1) << c.what;
        EXPECT_FALSE(ui.isPointerDown(2)) << c.what;
        EXPECT_EQ(shop.bought, c.clicks) << c.what;
        engine.runFrame(kStep);
    }
}

TEST_F(PointerFixture, ALabelOnTheButtonPassesTheClickToTheButton) {
    GameObject& label = engine.createObject("Text", &buy->transform());
    label.addComponent<UIRect>().sizeDelta = {150, 40};
    label.addComponent<Text>().text = "购买";
    EXPECT_EQ(ui.pressTargetAt(kCentre), &buy->gameObject());
    ui.click(kCentre);
    EXPECT_EQ(shop.bought, 1);
}

TEST_F(PointerFixture, DraggingASliderPutsTheValueUnderTheFinger) {
    auto& slider = widget<Slider>("FRONTCAMBER", {400, 30}, nullptr, {0, -200});
    slider.setMaxValue(20);
    slider.setWholeNumbers(true);
    std::vector<float> changes;
    slider.onValueChanged.addListener([&](float v) { changes.push_back(v); });
    const float y = kCentre.y - 200, left = kCentre.x - 200;

    in.addTouch(4, {left + 100, y});  // a quarter along: 5
    engine.runFrame(kStep);
    EXPECT_EQ(slider.value(), 5);
    for (float x : {left + 200, left + 300, left + 300, left + 390}) {
        in.moveTouch(4, {x, y});
        engine.runFrame(kStep);
    }
    EXPECT_EQ(slider.value(), 20) << "390 of 400 px rounds to the end";
    in.moveTouch(4, {left + 500, y + 50});  // past the end and off the bar: still held by the slider
    engine.runFrame(kStep);
    EXPECT_EQ(slider.value(), 20);
    in.endTouch(4);
    engine.runFrame(kStep);
    EXPECT_EQ(changes, (std::vector<float>{5, 10, 15, 20})) << "no notification for the unchanged steps";
}

// The handle's centre follows the finger over the part of the bar it can
// travel; a handle as long as the bar cannot move, and pressing or dragging
// it leaves the value (the gear lever's drive or reverse) as it was.
TEST_F(PointerFixture, AScrollbarHandleFollowsTheFingerOnlyWhereItCanTravel) {
    auto& bar = widget<Scrollbar>("GearSlider", {60, 200}, nullptr, {0, -200});
    bar.direction = ScrollbarDirection::BottomToTop;
    int calls = 0;
    bar.onValueChanged.addListener([&](float) { ++calls; });
    const float x = kCentre.x, bottom = kCentre.y - 300;
    const float nan = std::nanf("");
    struct Case { float size; float pressAt; float expected; };  // pressAt: px above the bottom
    const Case cases[] = {
        {0.5f, 50, 0},    {0.5f, 100, 0.5f}, {0.5f, 150, 1},  {0.5f, 200, 1},
        {0, 50, 0.25f},   {0, 200, 1},
        {1, 0, 1},        {1, 100, 1},       {2, 10, 1},      {nan, 10, 1},
    };
    for (const Case& c : cases) {
        bar.size = c.size;
        bar.setValueWithoutNotify(1);
        calls = 0;
        ui.drag({x, bottom + c.pressAt}, {x, bottom + c.pressAt}, 1, 5);
        ui.drag({x, bottom + c.pressAt + 5}, {x, bottom + c.pressAt}, 2, 5);
        EXPECT_FLOAT_EQ(bar.value(), c.expected) << "size " << c.size << ", pressed " << c.pressAt << " px up";
        EXPECT_EQ(calls > 0, c.expected != 1) << "size " << c.size << ", pressed " << c.pressAt << " px up";
    }
}

// A stand-in for the physics layer's camera raycast: a ball of radius 2 at
// (0, 0, 10) belonging to `strip`.
WorldRaycaster ballRaycaster(GameObject& strip) {
    return [&strip](Vec2 screen) -> GameObject* {
        const Camera* cam = Camera::main();
        if (!cam) return nullptr;
        const CameraRay ray = cam->screenPointToRay(screen);
        const Vec3 toCentre = Vec3(0, 0, 10) - ray.origin;
        const float along = dot(toCentre, ray.direction);
        const float miss = length(toCentre - ray.direction * along);
        return along > 0 && miss <= 2 ? &strip : nullptr;
    };
}

TEST_F(PointerFixture, DragOnACollisionShapeGoesThroughTheWorldRaycaster) {
    buy->gameObject().setActive(false);
    engine.createObject("Main Camera").addComponent<Camera>();
    GameObject& strip = engine.createObject("TrackStrip");
    GameObject& shape = engine.createObject("Collider", &strip.transform());  // the hit child
    auto& rec = strip.addComponent<DragRecorder>();
    ui.setWorldRaycaster(ballRaycaster(shape));

    const long f0 = engine.time().frameCount;  // frames already run by the fixture
    in.atFrame(f0 + 3, [](ScriptedInput& s) { s.addTouch(0, kCentre); });
    for (long f = f0 + 4; f <= f0 + 9; ++f) in.atFrame(f, [](ScriptedInput& s) { s.moveTouchBy(0, {5, 0}); });
    in.atFrame(f0 + 10, [](ScriptedInput& s) { s.endTouch(0); });

    engine.runFrames(2, kStep);
    EXPECT_FALSE(rec.pressing);
    engine.runFrame(kStep);
    EXPECT_TRUE(rec.pressing) << "the press reached the parent of the shape that was hit";
    engine.runFrame(kStep);
    EXPECT_EQ(rec.begins, 0) << "5 px is still a tap";
    engine.runFrame(kStep);
    EXPECT_EQ(rec.begins, 1) << "10 px starts the drag";
    engine.runFrames(4, kStep);
    EXPECT_TRUE(rec.pressing);
    EXPECT_EQ(rec.dragged, Vec2(25, 0)) << "every move after the drag began, 5 px each";
    EXPECT_EQ(rec.lastPosition, kCentre + Vec2(30, 0));
    engine.runFrame(kStep);
    EXPECT_FALSE(rec.pressing);
    EXPECT_EQ(rec.ends, 1);
    EXPECT_EQ(rec.downs, 1);
    EXPECT_EQ(rec.ups, 1);

    EXPECT_EQ(ui.pressTargetAt({20, 20}), nullptr) << "the corner ray misses the ball";
    buy->gameObject().setActive(true);
    EXPECT_EQ(ui.pressTargetAt(kCentre), &buy->gameObject()) << "widgets lie over the world";
}

TEST_F(PointerFixture, EventTriggerListenersSeePressDragAndEndOfDragOnly) {
    auto& wheel = widget<PointerEventTrigger>("SteeringWheel", {200, 200}, nullptr, {400, -200});
    const Vec2 centre = kCentre + Vec2(400, -200);
    bool pressed = false;
    Vec2 touchPos;
    wheel.pointerDown.addListener([&](PointerEvent& e) { pressed = true; touchPos = e.position; });
    wheel.drag.addListener([&](PointerEvent& e) { touchPos = e.position; e.used = true; });
    wheel.endDrag.addListener([&](PointerEvent&) { pressed = false; });

    ui.click(centre + Vec2(40, 0));
    EXPECT_TRUE(pressed) << "a tap without a drag never ends a drag";
    EXPECT_EQ(touchPos, centre + Vec2(40, 0));

    ui.drag(centre, centre + Vec2(-60, 10), 3, 2);
    EXPECT_FALSE(pressed);
    EXPECT_EQ(touchPos, centre + Vec2(-60, 10));
}

}  // namespace

// A handler that lets go of its own pointer from inside a drag hook (a
// widget that drops the finger once it has moved far enough, a test that
// re-presses): nothing of that press may reach it after its release, and
// the press that replaced it keeps its own state.
class SelfReleasing : public Component, public PointerHandler {
public:
    std::vector<std::string> seen;
    std::function<void(const char*, PointerEvent&)> act;
    void note(const char* what, PointerEvent& e) {
        seen.push_back(what);
        if (act) act(what, e);
    }
    void onPointerDown(PointerEvent& e) override { note("down", e); }
    void onPointerUp(PointerEvent& e) override { note("up", e); }
    void onBeginDrag(PointerEvent& e) override { note("begin", e); }
    void onDrag(PointerEvent& e) override { note("drag", e); }
    void onEndDrag(PointerEvent& e) override { note("end", e); }
};

TEST_F(PointerFixture, AHandlerReleasingOrRepressingItsOwnPointerMidMoveEndsThatMove) {
    struct Case {
        const char* what;
        const char* during;  // the hook that acts
        bool repress;        // press again at the centre instead of releasing
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"released from begin of drag", "begin", false, {"down", "begin", "up", "end"}},
        {"released from drag", "drag", false, {"down", "begin", "drag", "up", "end"}},
        {"re-pressed from begin of drag", "begin", true, {"down", "begin", "up", "end", "down"}},
    };
    for (const Case& c : cases) {
        auto& w = widget<SelfReleasing>(c.what, {300, 300});
        bool acted = false;
        w.act = [&](const char* what, PointerEvent& e) {
            if (acted || std::string(what) != c.during) return;
            acted = true;
            if (c.repress) ui.pointerDown(e.pointerId, kCentre);
            else ui.pointerUp(e.pointerId, e.position);
        };
        ui.pointerDown(7, kCentre);
        ui.pointerMove(7, kCentre + Vec2(40, 0));
        EXPECT_EQ(w.seen, c.expected) << c.what;
        EXPECT_EQ(ui.isPointerDown(7), c.repress) << c.what;
        if (c.repress) {
            // The new press starts from where it went down: its first move
            // reports the whole way from the centre.
            Vec2 delta;
            w.act = [&](const char* what, PointerEvent& e) { if (std::string(what) == "drag") delta = e.delta; };
            ui.pointerMove(7, kCentre + Vec2(0, 30));
            EXPECT_EQ(delta, Vec2(0, 30)) << c.what;
            ui.pointerUp(7, kCentre);
        }
        w.gameObject().setActive(false);
    }
}
