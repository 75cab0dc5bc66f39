#include "vehicle/Zavor_UIController.h"

#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "vehicle_support/Zavor_Settings.h"

float Zavor_UIController::sensitivity() const { return Zavor_Settings::Instance().UIButtonSensitivity; }
float Zavor_UIController::gravity() const { return Zavor_Settings::Instance().UIButtonGravity; }

void Zavor_UIController::onPhysicsStep() {
    // Stepped with the physics so the ramp does not depend on the frame rate.
    const float dt = eng::Time::deltaTime();
    if (pressing)
        input += dt * sensitivity();
    else
        input -= dt * gravity();
    input = eng::clamp01(input);
}

void Zavor_UIController::onDisabled() {
    // A hidden button must not keep pushing the car.
    input = 0;
    pressing = false;
}
