#pragma once
// A push button: a click (pressed and released over it) runs its listeners,
// which the scene builder binds to component operations.
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace eng {

class Button : public Selectable {
public:
    std::string typeName() const override { return "Button"; }
    UIEvent<> onClick;

    // Runs the click listeners when interactable (what a click does).
    void press();
    void onPointerClick(PointerEvent& e) override;
};

}  // namespace eng
