#pragma once
// A dashboard button of the race screen (engine, driving aids, lights,
// indicators, graphics quality) or the gear lever, a two-step scrollbar among
// the button's children: 0 drives forward, 1 selects reverse.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class Scrollbar;
}
class Zavor_CarControllerV3;

class Zavor_UIDashboardButton : public eng::Component {
public:
    enum class ButtonType {
        Start = 0, ABS = 1, ESP = 2, TCS = 3, Headlights = 4, LeftIndicator = 5, RightIndicator = 6,
        Gear = 7, Low = 8, Med = 9, High = 10, SH = 11,
    };
    std::string typeName() const override { return "Zavor_UIDashboardButton"; }

    ButtonType _buttonType = ButtonType::Start;
    eng::Ref<eng::Scrollbar> gearSlider;  // Gear type: found among the children at creation
    std::vector<eng::Ref<Zavor_CarControllerV3>> carControllers;  // refreshed on every use
    int gearDirection = 0;                // last lever value seen: 0 forward, 1 reverse

    void onCreated() override;
    void onEnabled() override;
    void onDisabled() override;

    void OnClicked();
    // Tints the button white while its feature is on, grey while off.
    void Check();
    void ChangeGear();

private:
    void refreshControllers();
    // Controllable player cars, the only ones the buttons act on.
    std::vector<Zavor_CarControllerV3*> playerCars() const;
    // False ends the walk over the cars.
    bool applyTo(Zavor_CarControllerV3& car);
};
