/*
 * Finds a graphic's layout rectangle and its drawn colour.
 */
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIRect.h"

namespace eng {

// --- graphics ------------------------------------------------------------------------------

UIRect* Graphic::rect() const { return getComponent<UIRect>(); }

Color Graphic::drawnColor() const {
    Color c = color;
    // Tint alpha 0.8 under two groups of 0.5 gives 0.2.
    c.a *= CanvasGroup::alphaFor(gameObject());
    return c;
}

}  // namespace eng
