/*
 * Turns presses on a race screen button into changes on the player's cars or the engine's quality
 * level, then recolours the button to match. A click looks up the scene's cars afresh, acts
 * according to the button's type and ends in the tint check. The gear lever bypasses the click
 * path: its scrollbar reports movement, which puts the cars in semi-automatic mode and requests a
 * gear. The car list is shared state that has to be refreshed before it is filtered, so the entry
 * points that use it refresh it first.
 */
#include "vehicle/Zavor_UIDashboardButton.h"

#include "engine/core/Engine.h"
#include "engine/math/Color.h"
#include "engine/render/Quality.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Scrollbar.h"
#include "vehicle/Zavor_CarControllerV3.h"

namespace {

using ButtonType = Zavor_UIDashboardButton::ButtonType;
using Indicators = Zavor_CarControllerV3::IndicatorsOn;

const eng::Color kFeatureOn{1, 1, 1, 1};
const eng::Color kFeatureOff{0.25f, 0.25f, 0.25f, 1};

// Each quality button sets the engine level of its own name (0 High,
// 1 Medium, 2 Low, the numbering the settings screen stores). The buttons
// were laid out for a six-level table rising to 5 at its best, and asking
// the engine for 1, 3 and 5 gave Medium, Low and Low: "Quality High" drew
// the plainest picture of all.
constexpr int kLowQuality = 2, kMedQuality = 1, kHighQuality = 0;

// One field holds both sides, so pressing Left while Right is on switches straight to Left, and
// pressing Left again gives Off.
void toggleIndicator(Zavor_CarControllerV3& car, Indicators side) {
    car.indicatorsOn = car.indicatorsOn == side ? Indicators::Off : side;
}

}  // namespace

void Zavor_UIDashboardButton::onCreated() {
    if (eng::Scrollbar* bar = getComponentInChildren<eng::Scrollbar>(true)) {
        gearSlider.reset(bar);
        // The reported value is ignored because ChangeGear reads the scrollbar itself.
        bar->onValueChanged.addListener([this](float) { ChangeGear(); });
    }
}

void Zavor_UIDashboardButton::onEnabled() { Check(); }

void Zavor_UIDashboardButton::onDisabled() {
    if (_buttonType != ButtonType::Gear) return;
    // Without the lever on screen the gearbox goes back to its own mode.
    refreshControllers();
    for (Zavor_CarControllerV3* car : playerCars()) car->semiAutomaticGear = false;
}

void Zavor_UIDashboardButton::refreshControllers() {
    carControllers.clear();
    for (Zavor_CarControllerV3* car : gameObject().engine().findObjectsOfType<Zavor_CarControllerV3>())
        carControllers.emplace_back(car);
}

// Filters the list as last refreshed and skips references that no longer resolve. The raw pointers
// are meant for immediate use, not for keeping.
std::vector<Zavor_CarControllerV3*> Zavor_UIDashboardButton::playerCars() const {
    std::vector<Zavor_CarControllerV3*> cars;
    for (const auto& ref : carControllers)
        if (Zavor_CarControllerV3* car = ref.get(); car && car->canControl && !car->AIController) cars.push_back(car);
    return cars;
}

void Zavor_UIDashboardButton::OnClicked() {
    refreshControllers();
    switch (_buttonType) {
        case ButtonType::Low: eng::Quality::setLevel(kLowQuality, true); break;
        case ButtonType::Med: eng::Quality::setLevel(kMedQuality, true); break;
        case ButtonType::High: eng::Quality::setLevel(kHighQuality, true); break;
        default:
            // The inner break leaves only this loop, so Check still runs after the switch.
            for (Zavor_CarControllerV3* car : playerCars())
                if (!applyTo(*car)) break;
            break;
    }
    Check();
}

bool Zavor_UIDashboardButton::applyTo(Zavor_CarControllerV3& car) {
    switch (_buttonType) {
        case ButtonType::Start: car.KillOrStartEngine(); break;
        case ButtonType::ABS: car.ABS = !car.ABS; break;
        case ButtonType::ESP: car.ESP = !car.ESP; break;
        case ButtonType::TCS: car.TCS = !car.TCS; break;
        case ButtonType::SH: car.steeringHelper = !car.steeringHelper; break;
        case ButtonType::LeftIndicator: toggleIndicator(car, Indicators::Left); break;
        case ButtonType::RightIndicator: toggleIndicator(car, Indicators::Right); break;
        case ButtonType::Headlights:
            // off -> low beam -> low and high beam -> off
            if (!car.highBeamHeadLightsOn && car.lowBeamHeadLightsOn) {
                car.lowBeamHeadLightsOn = true;
                car.highBeamHeadLightsOn = true;
                return false;
            }
            // From off this leaves low beam alone. With both beams on, the next test clears both,
            // and high beam on its own also ends at off.
            if (!car.lowBeamHeadLightsOn) car.lowBeamHeadLightsOn = true;
            if (car.highBeamHeadLightsOn) {
                car.lowBeamHeadLightsOn = false;
                car.highBeamHeadLightsOn = false;
            }
            break;
        case ButtonType::Gear:  // the lever's slider does the work
        case ButtonType::Low:
        case ButtonType::Med:
        case ButtonType::High: break;
    }
    return true;
}

void Zavor_UIDashboardButton::Check() {
    refreshControllers();
    eng::Image* image = getComponent<eng::Image>();
    if (!image) return;
    // With several player cars the last one decides the colour; with none the image keeps the
    // colour it had.
    for (Zavor_CarControllerV3* car : playerCars()) {
        bool on;
        switch (_buttonType) {
            case ButtonType::ABS: on = car->ABS; break;
            case ButtonType::ESP: on = car->ESP; break;
            case ButtonType::TCS: on = car->TCS; break;
            case ButtonType::Headlights: on = car->lowBeamHeadLightsOn || car->highBeamHeadLightsOn; break;
            case ButtonType::SH: on = car->steeringHelper; break;
            // Returning here also ensures that the tint below never reads an unset flag.
            default: return;  // other buttons keep their artwork's colour
        }
        image->color = on ? kFeatureOn : kFeatureOff;
    }
}

void Zavor_UIDashboardButton::ChangeGear() {
    eng::Scrollbar* bar = gearSlider.get();
    if (!bar) return;
    // The cast truncates, so 0.9 still counts as 0 and only a full 1 selects reverse.
    const int value = static_cast<int>(bar->value());
    // Scrollbar events that leave the whole step unchanged stop here, so a gear change is not
    // requested again.
    if (value == gearDirection) return;
    gearDirection = value;
    refreshControllers();
    for (Zavor_CarControllerV3* car : playerCars()) {
        car->semiAutomaticGear = true;
        // Lever 1 requests gear -1, reverse; lever 0 requests gear 0, the lowest forward gear, as
        // gears count from zero.
        car->startChangingGear(value == 1 ? -1 : 0);
    }
}
