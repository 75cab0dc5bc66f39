#include "vehicle/Zavor_DashboardInputs.h"

#include "engine/core/Engine.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_UIDashboardButton.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {
constexpr float kRpmPerNeedleDegree = 50;
}

void Zavor_DashboardInputs::installRaceHook() {
    // The hook looks the dashboard up when it runs rather than capturing one,
    // so a car of a later scene never reaches a destroyed dashboard.
    Zavor_CarControllerV3::raceControlHooks().dashboard = [](Zavor_CarControllerV3& car) {
        if (auto* dashboard = car.gameObject().engine().findObjectOfType<Zavor_DashboardInputs>())
            dashboard->GetVehicle(&car);
    };
}

void Zavor_DashboardInputs::onCreated() { installRaceHook(); }

void Zavor_DashboardInputs::onFrame() {
    if (Zavor_Settings::Instance().uiType == Zavor_Settings::UIType::None) {
        // Hidden for the rest of the scene: nothing enables it again.
        gameObject().setActive(false);
        setEnabled(false);
        return;
    }
    GetValues();
}

void Zavor_DashboardInputs::GetVehicle(Zavor_CarControllerV3* car) {
    currentCarController.reset(car);
    for (Zavor_UIDashboardButton* button : gameObject().engine().findObjectsOfType<Zavor_UIDashboardButton>())
        button->Check();
}

void Zavor_DashboardInputs::GetValues() {
    const Zavor_CarControllerV3* car = currentCarController.get();
    if (!car || !car->canControl || car->AIController) return;

    const float rpm = car->engineRPM;
    RPM = rpm;
    KMH = car->speed;
    DriftPoints = car->DriftPoints;
    if (Combo != car->ComboText) Combo = car->ComboText;
    direction = car->direction;
    Gear = static_cast<float>(car->currentGear);
    Total = car->TotalPoints;
    WalltapQ = car->walltapQ;
    NGear = car->changingGear;

    if (eng::GameObject* needle = RPMNeedle.get()) {
        RPMNeedleRotation = rpm / kRpmPerNeedleDegree;
        eng::Transform& t = needle->transform();
        const eng::Vec3 e = t.eulerAngles();
        t.setEulerAngles({e.x, e.y, -RPMNeedleRotation});
    }
}
