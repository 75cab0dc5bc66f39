#pragma once
// Base of the widgets the player operates: buttons, sliders, scrollbars.
#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

namespace eng {

class Selectable : public Component, public PointerHandler {
public:
    bool interactable = true;
    // Its own flag, enabled, on an active object, and every canvas group above allowing it.
    bool isInteractable() const;
};

}  // namespace eng
