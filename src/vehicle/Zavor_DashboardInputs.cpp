#include "vehicle/Zavor_DashboardInputs.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "vehicle/Zavor_CarControllerV3.h"
#include "vehicle/Zavor_UIDashboardButton.h"
#include "vehicle_support/Zavor_Settings.h"

namespace {
constexpr float kRpmPerNeedleDegree = 50;  // rev/min per degree of needle: 7000 rev/min reads 140 degrees
}

// Quat::fromEuler's half-angle sine and cosine of `degrees`, worked out only
// when the angle's bits differ from the kept one's.
const Zavor_DashboardInputs::HalfSines& Zavor_DashboardInputs::halfSines(HalfSines& kept, float degrees) {
    if (!kept.valid || !eng::sameBits(kept.degrees, degrees)) {
        const float h = degrees * eng::kDeg2Rad * 0.5f;
        kept = {degrees, std::sin(h), std::cos(h), true};
    }
    return kept;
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
        // t.setEulerAngles({e.x, e.y, -RPMNeedleRotation}) with e = t.eulerAngles(),
        // term for term: the roll read back is replaced, so it is not worked out.
        const eng::Vec2 e = t.rotation().eulerXY();
        const HalfSines& x = halfSines(needlePitch_, e.x);
        const HalfSines& y = halfSines(needleYaw_, e.y);
        const float hz = -RPMNeedleRotation * eng::kDeg2Rad * 0.5f;
        t.setRotation(eng::Quat::fromEulerHalfSines(x.s, x.c, y.s, y.c, std::sin(hz), std::cos(hz)));
    }
}
