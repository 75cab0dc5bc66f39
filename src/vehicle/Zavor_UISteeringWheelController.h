#pragma once
// The on-screen steering wheel: a horizontal drag away from the wheel's
// centre steers (the angle around the centre does not count), and the wheel
// graphic turns with the steer angle the car actually applies.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vec.h"

namespace eng {
class Image;
class UIRect;
class CanvasGroup;
class PointerEventTrigger;
}  // namespace eng
class Zavor_CarControllerV3;

class Zavor_UISteeringWheelController : public eng::Component {
public:
    std::string typeName() const override { return "Zavor_UISteeringWheelController"; }

    // Steering per screen width of touch offset: 1/9 of the width off centre
    // is full lock at sensOfWheel 1.
    static constexpr float kSteerPerScreenWidth = 9;
    // The graphic turns this many degrees per degree of front-wheel steer.
    static constexpr float kGraphicDegreesPerSteerDegree = 9;

    eng::Ref<eng::GameObject> steeringWheelObject;    // set on first use
    eng::Ref<eng::Image> steeringWheelTexture;        // the wheel image on this object
    float input = 0;                                  // -1 (left) .. 1 (right)
    float sensOfWheel = 0;                            // from "Gyro": (Gyro / 300) x 0.7 + 0.25
    eng::Ref<eng::UIRect> steeringWheelRect;          // set on first use
    eng::Ref<eng::UIRect> wheelRect;                  // the graphic that turns (set in the scene)
    eng::Ref<eng::CanvasGroup> steeringWheelCanvasGroup;  // required for the wheel to work
    bool steeringWheelPressed = false;
    eng::Vec2 steeringWheelCenter{};                  // px, screen
    eng::Vec2 steeringWheelTouchPos{};                // px, screen
    eng::Ref<eng::PointerEventTrigger> eventTrigger;  // set on first use
    float screenWidth = 0;                            // px, read at creation and when the screen changes size; 0 or less steers nothing
    std::vector<eng::Ref<Zavor_CarControllerV3>> carControllers;  // element 0 turns the graphic

    void onCreated() override;
    void onFrame() override;
    void onDisabled() override;

    float GetSteeringWheelInput() const { return input; }
    bool isSteeringWheelPressed() const { return steeringWheelPressed; }
    void findPlayerCar();

private:
    // The width is read at creation and the centre at first use, which holds
    // while the screen keeps its size. A window made smaller shrinks the race
    // screen and moves the wheel: kept, the old centre would steer a touch on
    // the drawn centre hard to one side. Both are read again when the screen
    // size differs from the one the width was read on, the first use
    // included: a race screen built before the window's first frame (the
    // input's 1920x1080 until then) would otherwise steer by the wrong width.
    void followScreenSize();
    int readForWidth_ = 0, readForHeight_ = 0;  // px, screen the width was read on

    void SteeringWheelInit();
    void SteeringWheelEventsInit();
    void SteeringWheelControlling();
};
