#pragma once
// Layout rectangle of a widget, relative to its parent UIRect (or the canvas,
// or the whole screen when there is neither).
//
// Anchors are fractions of the parent's rectangle; sizeDelta is what the
// widget adds to the anchored span; anchoredPosition places the pivot
// relative to the anchors' pivot-weighted point. With both anchors at the same
// point sizeDelta is simply the size. Lengths are layout units, each the
// root canvas's pixelsPerUnit() pixels: its scaleFactor, less on a screen
// smaller than its reference size, so a length in pixels read on one screen
// size does not hold on another.
//
// Rotation is the object's transform (the rpm needle and the on-screen
// steering wheel turn their transform about z); hit testing uses the
// unrotated rectangle, scaled about the pivot by the object's local x/y scale.
#include "engine/core/Component.h"
#include "engine/math/Vec.h"
#include "engine/ui/Rect.h"

namespace eng {

class UIRect : public Component {
public:
    std::string typeName() const override { return "UIRect"; }

    Vec2 anchorMin{0.5f, 0.5f};   // 0..1 of the parent rectangle
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};       // 0..1 of this rectangle
    Vec2 sizeDelta{100, 100};     // layout units
    Vec2 anchoredPosition{0, 0};  // layout units

    // This widget's rectangle on screen, px.
    Rect screenRect() const;
    // The rectangle it lays out in: the parent UIRect's, or the canvas / screen.
    Rect parentRect() const;
    // Screen position of the pivot, px.
    Vec2 position() const;
    // Moves the widget so its pivot lands on `screenPx` (changes anchoredPosition).
    void setPosition(Vec2 screenPx);
    // Size on screen, px.
    Vec2 size() const { return screenRect().size(); }
    // Fill the parent: anchors 0..1, no size delta, no offset.
    void stretchToParent();

    // World Euler angles of the object, degrees.
    Vec3 eulerAngles() const;
    void setEulerAngles(Vec3 degrees);

    float scaleFactor() const;   // px per layout unit (the canvas's)

private:
    Rect unscaledRect() const;
};

}  // namespace eng
