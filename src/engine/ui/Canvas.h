#pragma once
// Root of a screen-space user interface: it covers the whole screen, and the
// UIRects below it lay out inside it. Canvases with a higher sortingOrder are
// drawn and hit-tested on top of lower ones.
#include "engine/core/Component.h"
#include "engine/math/Vec.h"
#include "engine/ui/Rect.h"

namespace eng {

// The whole screen, px (what a root canvas covers).
Rect fullScreen();

class Canvas : public Component {
public:
    std::string typeName() const override { return "Canvas"; }
    int sortingOrder = 0;
    // Pixels per layout unit below this canvas (1: layout in screen pixels).
    float scaleFactor = 1;
    // Layout units (width, height) the layout needs to lie clear of itself;
    // (0, 0): any. On a screen smaller than that at this scale, in either
    // direction, the whole layout shrinks evenly until it fits, so widgets
    // anchored to opposite corners never run into each other or off the
    // screen. Larger screens keep scaleFactor.
    Vec2 referenceSize{0, 0};

    // Pixels per layout unit in use on the current screen: scaleFactor,
    // shrunk for a screen smaller than referenceSize; always > 0.
    float pixelsPerUnit() const;

    // Makes sure the UI service runs, so fingers and the mouse reach the widgets.
    void onCreated() override;

    // The whole screen, px.
    Rect screenRect() const;
    // The outermost enabled canvas above (or on) `object`; nullptr when none.
    static Canvas* rootOf(const GameObject& object);
};

// Fades and locks a whole subtree of widgets. Nested groups multiply their
// alpha and all must allow interaction, unless a group ignores its parents.
class CanvasGroup : public Component {
public:
    std::string typeName() const override { return "CanvasGroup"; }
    float alpha = 1;              // 0..1
    bool interactable = true;     // widgets below accept input
    bool blocksRaycasts = true;   // widgets below can be hit by the pointer at all
    bool ignoreParentGroups = false;

    // Combined values for `object` over every enabled group on it and above.
    static float alphaFor(const GameObject& object);
    static bool interactableFor(const GameObject& object);
    static bool blocksRaycastsFor(const GameObject& object);
};

}  // namespace eng
