#pragma once
// One on-screen pedal, arrow or handbrake button: an analogue value that
// rises while the button is held and falls back when it is let go, so a tap
// gives a short, soft input instead of a full-on jolt.
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

class Zavor_UIController : public eng::Component, public eng::PointerHandler {
public:
    std::string typeName() const override { return "Zavor_UIController"; }

    float input = 0;        // 0..1, read by Zavor_MobileButtons
    bool pressing = false;  // the button is held

    // Rise and fall rates, 1/s, from the vehicle settings.
    float sensitivity() const;
    float gravity() const;

    void onPhysicsStep() override;
    void onDisabled() override;
    void onPointerDown(eng::PointerEvent&) override { pressing = true; }
    void onPointerUp(eng::PointerEvent&) override { pressing = false; }

    void OnPress(bool isPressed) { pressing = isPressed; }
};
