#pragma once
// The touch-control canvas of a track: shows the controls of the chosen
// scheme (tilt, steering wheel or arrow buttons) once, when it starts, then
// every frame reads them and drives the first car it found.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vec.h"

class Zavor_CarControllerV3;
class Zavor_UIController;
class Zavor_UISteeringWheelController;
namespace eng {
class UIRect;
}

class Zavor_MobileButtons : public eng::Component {
public:
    std::string typeName() const override { return "Zavor_MobileButtons"; }

    // Every controller in the scene; element 0 is the one driven.
    std::vector<eng::Ref<Zavor_CarControllerV3>> carControllers;

    eng::Ref<Zavor_UIController> gasButton, brakeButton, leftButton, rightButton;
    eng::Ref<Zavor_UISteeringWheelController> steeringWheel;
    eng::Ref<Zavor_UIController> handbrakeButtonL, handbrakeButtonR;  // the two placements
    eng::Ref<eng::GameObject> gearButtonL, gearButtonR;               // the two placements

    // Values read this frame. Steering parts are -1..1 each; gyroInput is
    // accelerometer x (g) x gyroSensitivity and may exceed 1.
    float gasInput = 0, brakeInput = 0, leftInput = 0, rightInput = 0;
    float steeringWheelInput = 0, handbrakeInput = 0, gyroInput = 0;

    eng::Ref<Zavor_UIController> handbrakeButton;  // the placement in use
    eng::Ref<eng::GameObject> gearButton;          // the placement in use
    eng::Vec3 orgBrakeButtonPos{};  // brake's starting place (screen px for a UI widget)

    void onCreated() override;
    void onStarted() override;

    // Lets a player car that is enabled on a track find the scene's touch controls.
    static void installRaceHook();
    void onFrame() override;

    void GetVehicles();
    static float GetInput(const Zavor_UIController* button);
    float GetInput(const eng::Ref<Zavor_UIController>& button) const { return GetInput(button.get()); }
    void UpGear();
    void DownGear();
    void ChangeCamera();

private:
    // A widget's place in layout units, anchors and offset: the same place
    // on every screen size, where a screen position holds only on one.
    struct Layout {
        eng::Vec2 anchorMin, anchorMax, anchoredPosition;
    };
    static std::optional<Layout> layoutOf(const eng::GameObject& object);
    static void setLayout(eng::UIRect& rect, const Layout& layout);
    // Puts `object` on `target`'s place (siblings: by layout; else by position).
    static void moveOnto(eng::GameObject& object, eng::GameObject& target);
    void putBrakeBack(Zavor_UIController& brake);
    std::optional<Layout> orgBrakeLayout_;  // the brake's starting place, for a widget

    void hideAllControls();
    void layOutScheme();
    Zavor_CarControllerV3* drivenCar() const;
};
