#include "content/RaceHud.h"

#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/UI.h"
#include "vehicle/Zavor_DashboardInputs.h"
#include "vehicle/Zavor_MobileButtons.h"
#include "vehicle/Zavor_UIController.h"
#include "vehicle/Zavor_UIDashboardButton.h"
#include "vehicle/Zavor_UIDashboardDisplay.h"
#include "vehicle/Zavor_UISteeringWheelController.h"

// Layout is in layout units on a canvas of scale 1 (screen pixels), anchored
// to the screen corners: driving controls along the bottom edge under the
// thumbs, the dashboard across the top. Corners drift apart on a larger
// screen, which the layout holds; on a smaller one the row of dashboard
// buttons runs under the rev counter and the gas pedal over the gear lever,
// so both canvases shrink evenly below the size the layout is drawn for.
namespace {

// Layout units (width, height) the whole HUD lies clear of itself in: the
// window the game opens with.
const eng::Vec2 kLayoutSize{1280, 720};

using eng::GameObject;
using eng::Vec2;

struct Place {
    Vec2 anchor;    // 0..1 of the parent rectangle
    Vec2 offset;    // layout units from the anchor to the widget's centre
    Vec2 size;      // layout units
};

GameObject& widget(eng::Engine& engine, const std::string& name, GameObject& parent, const Place& at) {
    GameObject& o = engine.createObject(name, &parent.transform());
    auto& rect = o.addComponent<eng::UIRect>();
    // Centred pivots, so a control moved onto another's place (the brake in
    // the tilt scheme) lands exactly over it whatever their sizes.
    rect.anchorMin = rect.anchorMax = at.anchor;
    rect.pivot = {0.5f, 0.5f};
    rect.anchoredPosition = at.offset;
    rect.sizeDelta = at.size;
    return o;
}

eng::Image& image(GameObject& o, const std::string& sprite, bool hit = true) {
    auto& img = o.addComponent<eng::Image>();
    img.sprite = sprite;
    img.raycastTarget = hit;
    return img;
}

eng::Text& label(eng::Engine& engine, const std::string& name, GameObject& parent, const Place& at, int fontSize) {
    GameObject& o = widget(engine, name, parent, at);
    auto& text = o.addComponent<eng::Text>();
    text.fontSize = fontSize;
    text.raycastTarget = false;
    text.alignment = eng::TextAlignment::MiddleCenter;
    return text;
}

// A click bound to a component operation; the Ref keeps a click after the
// component died from reaching it.
template <class T, class Op> void bindClick(eng::Button& button, T& target, Op op) {
    button.onClick.addListener([ref = eng::Ref<T>(&target), op] {
        if (T* t = ref.get()) (t->*op)();
    });
}

Zavor_UIController& pedal(eng::Engine& engine, const std::string& name, GameObject& parent, const Place& at) {
    GameObject& o = widget(engine, name, parent, at);
    image(o, "UI/" + name);
    return o.addComponent<Zavor_UIController>();
}

// Rectangles by their distance (x, y) from a screen corner to their near edges.
Place topLeft(float x, float y, float w, float h) { return {{0, 1}, {x + w / 2, -(y + h / 2)}, {w, h}}; }
Place topRight(float x, float y, float w, float h) { return {{1, 1}, {-(x + w / 2), -(y + h / 2)}, {w, h}}; }
Place bottomLeft(float x, float y, float w, float h) { return {{0, 0}, {x + w / 2, y + h / 2}, {w, h}}; }
Place bottomRight(float x, float y, float w, float h) { return {{1, 0}, {-(x + w / 2), y + h / 2}, {w, h}}; }

void buildDashboardButtons(eng::Engine& engine, GameObject& dashboard) {
    using Type = Zavor_UIDashboardButton::ButtonType;
    struct Entry {
        const char* name;
        Type type;
    };
    static const Entry kButtons[] = {
        {"Start Engine", Type::Start}, {"ABS", Type::ABS},         {"ESP", Type::ESP},
        {"TCS", Type::TCS},            {"Headlights", Type::Headlights},
        {"Left Indicator", Type::LeftIndicator}, {"Right Indicator", Type::RightIndicator},
        {"Steering Helper", Type::SH}, {"Quality Low", Type::Low}, {"Quality Med", Type::Med},
        {"Quality High", Type::High},
    };
    // One row under the race total, clear of the rev counter on the right
    // and of the thumb controls at the bottom corners.
    float x = 20;
    for (const Entry& e : kButtons) {
        GameObject& o = widget(engine, e.name, dashboard, topLeft(x, 80, 72, 40));
        image(o, std::string("UI/") + e.name);
        auto& button = o.addComponent<eng::Button>();
        auto& dash = o.addComponent<Zavor_UIDashboardButton>();
        dash._buttonType = e.type;
        bindClick(button, dash, &Zavor_UIDashboardButton::OnClicked);
        x += 78;
    }

    // The lever: a two-step vertical scrollbar, 0 (bottom) drive, 1 (top) reverse.
    GameObject& lever = widget(engine, "Gear Lever", dashboard, topRight(20, 150, 80, 220));
    image(lever, "UI/Gear Lever Frame", false);
    GameObject& bar = widget(engine, "Gear Slider", lever, {{0.5f, 0.5f}, {0, 0}, {60, 200}});
    image(bar, "UI/Gear Slider");
    auto& scrollbar = bar.addComponent<eng::Scrollbar>();
    scrollbar.direction = eng::ScrollbarDirection::BottomToTop;
    scrollbar.size = 0.5f;
    scrollbar.setNumberOfSteps(2);
    // Added after its child so that its creation finds the slider.
    lever.addComponent<Zavor_UIDashboardButton>()._buttonType = Type::Gear;
}

void buildDashboard(eng::Engine& engine) {
    GameObject& dashboard = engine.createObject(race_hud::kDashboard);
    auto& dashboardCanvas = dashboard.addComponent<eng::Canvas>();
    dashboardCanvas.sortingOrder = 1;
    dashboardCanvas.referenceSize = kLayoutSize;

    auto& inputs = dashboard.addComponent<Zavor_DashboardInputs>();
    GameObject& gauge = widget(engine, "Rev Counter", dashboard, topRight(140, 20, 220, 220));
    image(gauge, "UI/Rev Counter", false);
    // Pivot at the needle's hub near its bottom, so turning about z sweeps the dial.
    GameObject& needle = widget(engine, "RPM Needle", gauge, {{0.5f, 0.5f}, {0, 0}, {12, 100}});
    needle.getComponent<eng::UIRect>()->pivot = {0.5f, 0.05f};
    image(needle, "UI/RPM Needle", false);
    inputs.RPMNeedle.reset(&needle);

    eng::Text& rpm = label(engine, "RPM", dashboard, topRight(160, 250, 180, 40), 24);
    eng::Text& kmh = label(engine, "Speed", dashboard, topRight(160, 290, 180, 60), 44);
    eng::Text& gear = label(engine, "Gear", dashboard, topRight(370, 150, 80, 80), 56);
    eng::Text& drift = label(engine, "Drift Points", dashboard, {{0.5f, 1}, {0, -165}, {600, 60}}, 44);
    eng::Text& combo = label(engine, "Combo", dashboard, {{0.5f, 1}, {0, -220}, {600, 50}}, 36);
    eng::Text& total = label(engine, "Total", dashboard, topLeft(20, 20, 400, 50), 32);
    total.alignment = eng::TextAlignment::MiddleLeft;

    // The display is created last so that it finds the collector on its object.
    auto& display = dashboard.addComponent<Zavor_UIDashboardDisplay>();
    display.RPMLabel.reset(&rpm);
    display.KMHLabel.reset(&kmh);
    display.GearLabel.reset(&gear);
    display.DriftPoints.reset(&drift);
    display.Combo.reset(&combo);
    display.Total.reset(&total);

    buildDashboardButtons(engine, dashboard);
}

GameObject& gearButtons(eng::Engine& engine, const std::string& name, GameObject& canvas, const Place& at,
                        Zavor_MobileButtons& mobile) {
    GameObject& holder = widget(engine, name, canvas, at);
    GameObject& up = widget(engine, "Gear Up", holder, {{0.5f, 1}, {0, -50}, {120, 100}});
    image(up, "UI/Gear Up");
    bindClick(up.addComponent<eng::Button>(), mobile, &Zavor_MobileButtons::UpGear);
    GameObject& down = widget(engine, "Gear Down", holder, {{0.5f, 0}, {0, 50}, {120, 100}});
    image(down, "UI/Gear Down");
    bindClick(down.addComponent<eng::Button>(), mobile, &Zavor_MobileButtons::DownGear);
    return holder;
}

void buildTouchControls(eng::Engine& engine) {
    GameObject& canvas = engine.createObject(race_hud::kTouchControls);
    auto& touchCanvas = canvas.addComponent<eng::Canvas>();
    touchCanvas.sortingOrder = 2;
    touchCanvas.referenceSize = kLayoutSize;
    auto& mobile = canvas.addComponent<Zavor_MobileButtons>();

    // Right thumb: throttle at the corner, brake beside it. Left thumb:
    // arrows or the wheel; in the tilt scheme the brake moves onto the left arrow.
    mobile.gasButton.reset(&pedal(engine, "Gas", canvas, bottomRight(40, 40, 180, 280)));
    mobile.brakeButton.reset(&pedal(engine, "Brake", canvas, bottomRight(260, 40, 200, 200)));
    mobile.leftButton.reset(&pedal(engine, "Left", canvas, bottomLeft(40, 40, 200, 200)));
    mobile.rightButton.reset(&pedal(engine, "Right", canvas, bottomLeft(280, 40, 200, 200)));
    mobile.handbrakeButtonL.reset(&pedal(engine, "Handbrake L", canvas, bottomLeft(40, 300, 160, 140)));
    mobile.handbrakeButtonR.reset(&pedal(engine, "Handbrake R", canvas, bottomRight(500, 40, 160, 140)));

    GameObject& wheel = widget(engine, "Steering Wheel", canvas, bottomLeft(40, 40, 420, 420));
    image(wheel, "UI/Steering Wheel Area");
    wheel.addComponent<eng::CanvasGroup>();
    wheel.addComponent<eng::PointerEventTrigger>();
    GameObject& graphic = widget(engine, "Steering Wheel Graphic", wheel, {{0.5f, 0.5f}, {0, 0}, {400, 400}});
    image(graphic, "UI/Steering Wheel", false);
    auto& wheelController = wheel.addComponent<Zavor_UISteeringWheelController>();
    wheelController.wheelRect.reset(graphic.getComponent<eng::UIRect>());
    mobile.steeringWheel.reset(&wheelController);

    // The gear buttons stay in the bottom band, clear of the dashboard: on
    // the 720-pixel-high window a column above the thumb controls reaches the
    // dashboard's buttons and gear lever, and this canvas, drawn over the
    // dashboard, would take their presses. Left: beside the right arrow or
    // the wheel (the wheel and buttons schemes). Right: on the brake's own
    // place, which the tilt scheme empties by moving the brake left.
    mobile.gearButtonL.reset(&gearButtons(engine, "Gear Buttons L", canvas, bottomLeft(490, 40, 120, 220), mobile));
    mobile.gearButtonR.reset(&gearButtons(engine, "Gear Buttons R", canvas, bottomRight(300, 40, 120, 220), mobile));

    GameObject& camera = widget(engine, "Change Camera", canvas, topLeft(440, 20, 90, 50));
    image(camera, "UI/Change Camera");
    bindClick(camera.addComponent<eng::Button>(), mobile, &Zavor_MobileButtons::ChangeCamera);
}

}  // namespace

void buildRaceHud(eng::Engine& engine) {
    // A car may be enabled before either component's creation has run.
    Zavor_DashboardInputs::installRaceHook();
    Zavor_MobileButtons::installRaceHook();
    buildDashboard(engine);
    buildTouchControls(engine);
}
