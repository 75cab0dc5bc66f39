#include "vehicle/Zavor_MobileButtons.h"

#include <optional>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/UIRect.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_UIController.h"
#include "vehicle/Zavor_UISteeringWheelController.h"
#include "vehicle_support/Zavor_Camera.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {

void show(eng::GameObject* object, bool visible) {
    if (object) object->setActive(visible);
}
template <class T> void show(const eng::Ref<T>& component, bool visible) {
    if (T* c = component.get()) c->gameObject().setActive(visible);
}

// Widgets are placed by their rectangle on screen; anything else by its transform.
eng::Vec3 placeOf(eng::GameObject& object) {
    if (auto* rect = object.getComponent<eng::UIRect>()) {
        const eng::Vec2 p = rect->position();
        return {p.x, p.y, 0};
    }
    return object.transform().position();
}
void place(eng::GameObject& object, eng::Vec3 where) {
    if (auto* rect = object.getComponent<eng::UIRect>())
        rect->setPosition({where.x, where.y});
    else
        object.transform().setPosition(where);
}

}  // namespace

void Zavor_MobileButtons::installRaceHook() {
    Zavor_CarControllerV3::raceControlHooks().mobileButtons = [](Zavor_CarControllerV3& car) {
        if (auto* buttons = car.gameObject().engine().findObjectOfType<Zavor_MobileButtons>()) buttons->GetVehicles();
    };
}

void Zavor_MobileButtons::onCreated() { installRaceHook(); }

void Zavor_MobileButtons::onStarted() {
    if (Zavor_UIController* brake = brakeButton.get()) {
        orgBrakeButtonPos = placeOf(brake->gameObject());
        orgBrakeLayout_ = layoutOf(brake->gameObject());
    }
    hideAllControls();
    setEnabled(false);
    if (Zavor_Settings::Instance().controllerType == Zavor_Settings::ControllerType::Mobile) {
        setEnabled(true);
        layOutScheme();
    }
    GetVehicles();
}

void Zavor_MobileButtons::hideAllControls() {
    show(gasButton, false);
    show(leftButton, false);
    show(rightButton, false);
    show(brakeButton, false);
    show(steeringWheel, false);
    show(handbrakeButtonL, false);
    show(handbrakeButtonR, false);
    show(gearButtonL.get(), false);
    show(gearButtonR.get(), false);
}

void Zavor_MobileButtons::layOutScheme() {
    Zavor_Settings& settings = Zavor_Settings::Instance();
    show(gasButton, true);
    show(brakeButton, true);
    Zavor_UIController* brake = brakeButton.get();

    // The wheel wins over tilt: with both flags set the tilt flag is cleared
    // here, so the next check sees the wheel scheme only.
    if (settings.useSteeringWheelForSteering) {
        handbrakeButton = handbrakeButtonR;
        show(handbrakeButton, true);
        gearButton = gearButtonL;
        settings.useAccelerometerForSteering = false;
        show(steeringWheel, true);
        if (brake) putBrakeBack(*brake);
        show(leftButton, false);
        show(rightButton, false);
    }
    if (settings.useAccelerometerForSteering) {
        // Tilting needs no steering controls, so the brake takes the left
        // arrow's place under the left thumb.
        handbrakeButton = handbrakeButtonL;
        show(handbrakeButton, true);
        gearButton = gearButtonR;
        settings.useSteeringWheelForSteering = false;
        if (brake && leftButton) moveOnto(brake->gameObject(), leftButton->gameObject());
        show(steeringWheel, false);
        show(leftButton, false);
        show(rightButton, false);
    }
    if (!settings.useAccelerometerForSteering && !settings.useSteeringWheelForSteering) {
        handbrakeButton = handbrakeButtonR;
        show(handbrakeButton, true);
        gearButton = gearButtonL;
        show(steeringWheel, false);
        if (brake) putBrakeBack(*brake);
        show(leftButton, true);
        show(rightButton, true);
    }
    if (!settings.useAutomaticGear) show(gearButton.get(), true);
}

// A widget is put on a place by its anchors and offset, so it stays there
// whatever size the screen takes later. Moved by screen pixels it would hold
// only on the screen it moved on: its offset from its own corner would keep
// the distance the corners had then, and a window made narrower mid-race
// (1800 to 900 px) put the tilt scheme's brake off the left edge. The race
// screen's pivots are centred, so centres meet whatever the two sizes.
std::optional<Zavor_MobileButtons::Layout> Zavor_MobileButtons::layoutOf(const eng::GameObject& object) {
    const auto* rect = object.getComponent<eng::UIRect>();
    if (!rect) return std::nullopt;
    return Layout{rect->anchorMin, rect->anchorMax, rect->anchoredPosition};
}

void Zavor_MobileButtons::moveOnto(eng::GameObject& object, eng::GameObject& target) {
    auto* rect = object.getComponent<eng::UIRect>();
    const std::optional<Layout> there = layoutOf(target);
    if (!rect || !there || rect->transform().parent() != target.transform().parent()) {
        place(object, placeOf(target));
        return;
    }
    setLayout(*rect, *there);
}

void Zavor_MobileButtons::putBrakeBack(Zavor_UIController& brake) {
    auto* rect = brake.gameObject().getComponent<eng::UIRect>();
    if (!rect || !orgBrakeLayout_) {
        place(brake.gameObject(), orgBrakeButtonPos);
        return;
    }
    setLayout(*rect, *orgBrakeLayout_);
}

void Zavor_MobileButtons::setLayout(eng::UIRect& rect, const Layout& layout) {
    rect.anchorMin = layout.anchorMin;
    rect.anchorMax = layout.anchorMax;
    rect.anchoredPosition = layout.anchoredPosition;
}

void Zavor_MobileButtons::GetVehicles() {
    carControllers.clear();
    for (Zavor_CarControllerV3* car : gameObject().engine().findObjectsOfType<Zavor_CarControllerV3>())
        carControllers.emplace_back(car);
}

float Zavor_MobileButtons::GetInput(const Zavor_UIController* button) { return button ? button->input : 0.0f; }

Zavor_CarControllerV3* Zavor_MobileButtons::drivenCar() const {
    return carControllers.empty() ? nullptr : carControllers.front().get();
}

void Zavor_MobileButtons::onFrame() {
    const Zavor_Settings& settings = Zavor_Settings::Instance();
    gasInput = GetInput(gasButton);
    brakeInput = GetInput(brakeButton);
    leftInput = GetInput(leftButton);
    rightInput = GetInput(rightButton);
    // A hidden wheel keeps its last value, as the wheel itself does.
    if (Zavor_UISteeringWheelController* wheel = steeringWheel.get()) steeringWheelInput = wheel->input;
    gyroInput = settings.useAccelerometerForSteering ? eng::Input::acceleration().x * settings.gyroSensitivity : 0.0f;
    handbrakeInput = GetInput(handbrakeButton);

    Zavor_CarControllerV3* car = drivenCar();
    if (!car || !car->canControl || car->AIController) return;
    car->gasInput = gasInput;
    car->brakeInput = brakeInput;
    // Not clamped: the controller's steering lock limits the resulting angle.
    car->steerInput = (rightInput - leftInput) + steeringWheelInput + gyroInput;
    car->handbrakeInput = handbrakeInput;
}

void Zavor_MobileButtons::UpGear() {
    if (Zavor_CarControllerV3* car = drivenCar()) car->GearUp();
}

void Zavor_MobileButtons::DownGear() {
    if (Zavor_CarControllerV3* car = drivenCar()) car->GearDown();
}

void Zavor_MobileButtons::ChangeCamera() {
    if (auto* camera = gameObject().engine().findObjectOfType<Zavor_Camera>()) camera->ChangeCamera();
}
