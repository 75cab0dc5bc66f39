#include "vehicle/Zavor_UISteeringWheelController.h"

#include "engine/core/Engine.h"
#include "engine/core/PrefStore.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIRect.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle_support/Zavor_Settings.h"

void Zavor_UISteeringWheelController::onCreated() {
    steeringWheelTexture.reset(getComponent<eng::Image>());
    // The stored tilt sensitivity tunes the wheel too: the default 200 gives ~0.717.
    const float gyro = static_cast<float>(eng::PrefStore::current().getInt("Gyro", 0));
    sensOfWheel = (gyro / 300.0f) * 0.7f + 0.25f;
    screenWidth = static_cast<float>(eng::Input::screenWidth());
    readForWidth_ = eng::Input::screenWidth();
    readForHeight_ = eng::Input::screenHeight();
}

void Zavor_UISteeringWheelController::onFrame() {
    if (!Zavor_Settings::Instance().useSteeringWheelForSteering) return;
    if (!steeringWheelRect && steeringWheelTexture) SteeringWheelInit();
    followScreenSize();
    SteeringWheelControlling();
}

void Zavor_UISteeringWheelController::followScreenSize() {
    const eng::UIRect* rect = steeringWheelRect.get();
    const int w = eng::Input::screenWidth(), h = eng::Input::screenHeight();
    if (!rect || (w == readForWidth_ && h == readForHeight_)) return;
    screenWidth = static_cast<float>(w);
    steeringWheelCenter = rect->position();
    readForWidth_ = w;
    readForHeight_ = h;
}

void Zavor_UISteeringWheelController::onDisabled() {
    steeringWheelPressed = false;
    input = 0;
}

void Zavor_UISteeringWheelController::findPlayerCar() {
    carControllers.clear();
    for (Zavor_CarControllerV3* car : gameObject().engine().findObjectsOfType<Zavor_CarControllerV3>())
        carControllers.emplace_back(car);
}

void Zavor_UISteeringWheelController::SteeringWheelInit() {
    eng::GameObject& object = steeringWheelTexture->gameObject();
    steeringWheelObject.reset(&object);
    steeringWheelRect.reset(object.getComponent<eng::UIRect>());
    steeringWheelCanvasGroup.reset(object.getComponent<eng::CanvasGroup>());
    if (eng::UIRect* rect = steeringWheelRect.get()) steeringWheelCenter = rect->position();
    SteeringWheelEventsInit();
}

void Zavor_UISteeringWheelController::SteeringWheelEventsInit() {
    eng::GameObject& object = *steeringWheelObject;
    eng::PointerEventTrigger* trigger = object.getComponent<eng::PointerEventTrigger>();
    if (!trigger) trigger = &object.addComponent<eng::PointerEventTrigger>();
    eventTrigger.reset(trigger);
    trigger->pointerDown.addListener([this](eng::PointerEvent& e) {
        steeringWheelPressed = true;
        steeringWheelTouchPos = e.position;
        e.used = true;
    });
    trigger->drag.addListener([this](eng::PointerEvent& e) {
        steeringWheelTouchPos = e.position;
        e.used = true;
    });
    // Lifting the finger lets go, whether or not it dragged first. The end of
    // a drag alone would miss a quick tap that never passed the drag
    // threshold, and the car would go on steering towards the tapped spot
    // with no finger on the screen until some later drag ended.
    trigger->endDrag.addListener([this](eng::PointerEvent&) { steeringWheelPressed = false; });
    trigger->pointerUp.addListener([this](eng::PointerEvent&) { steeringWheelPressed = false; });
}

void Zavor_UISteeringWheelController::SteeringWheelControlling() {
    if (carControllers.empty()) findPlayerCar();
    eng::GameObject* wheelObject = steeringWheelObject.get();
    if (steeringWheelCanvasGroup && steeringWheelRect && Zavor_Settings::Instance().useSteeringWheelForSteering) {
        if (wheelObject && !wheelObject->activeSelf()) wheelObject->setActive(true);
        if (!steeringWheelPressed) {
            input = 0;
        } else {
            // A screen of no width (a window not laid out yet when the wheel
            // was made) has no distance to steer by: the division would give
            // NaN at the centre and full lock anywhere else, and the clamp
            // hands NaN on into the car for good.
            const float offset =
                screenWidth > 0 ? (steeringWheelTouchPos.x - steeringWheelCenter.x) / screenWidth : 0.0f;
            input = eng::clamp(sensOfWheel * offset * kSteerPerScreenWidth, -1.0f, 1.0f);
        }
        Zavor_CarControllerV3* car = carControllers.empty() ? nullptr : carControllers.front().get();
        if (car && wheelRect)
            wheelRect->setEulerAngles({0, 0, -kGraphicDegreesPerSteerDegree * car->caliperRotationAngle});
    } else if (wheelObject) {
        wheelObject->setActive(false);
    }
}
