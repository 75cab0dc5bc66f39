/*
 * Works out a widget's pixel rectangle on demand, climbing through the parents; nothing is cached.
 * screenRect() scales the result of unscaledRect() about the pivot, and children lay out in that
 * scaled rectangle. position() can use the unscaled one, since this scaling leaves the pivot in
 * place.
 */
#include <cmath>
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIRect.h"

namespace eng {

// --- layout --------------------------------------------------------------------------------

float UIRect::scaleFactor() const {
    const Canvas* c = Canvas::rootOf(gameObject());
    return c ? c->pixelsPerUnit() : 1.0f;
}

Rect UIRect::parentRect() const {
    const Transform* parent = transform().parent();
    if (!parent) return fullScreen();
    const GameObject& p = parent->gameObject();
    if (const Canvas* c = p.getComponent<Canvas>()) return c->screenRect();
    if (const UIRect* r = p.getComponent<UIRect>()) return r->screenRect();
    // A parent with neither component ends the climb, even if a UIRect sits higher up.
    return fullScreen();
}

Rect UIRect::unscaledRect() const {
    if (const Canvas* c = gameObject().getComponent<Canvas>()) return c->screenRect();
    const Rect p = parentRect();
    const float s = scaleFactor();
    const Vec2 aMin = p.min() + scale(anchorMin, p.size());
    const Vec2 aMax = p.min() + scale(anchorMax, p.size());
    // Parent 800 px wide at x 0, anchors 0 and 1, sizeDelta -20, s 2: width 760, and with a
    // centred pivot and no offset it spans 20 to 780.
    const Vec2 size = (aMax - aMin) + sizeDelta * s;
    const Vec2 pivotPos = aMin + scale(aMax - aMin, pivot) + anchoredPosition * s;
    return Rect::fromMinMax(pivotPos - scale(size, pivot), pivotPos - scale(size, pivot) + size);
}

Rect UIRect::screenRect() const {
    const Rect r = unscaledRect();
    const Vec3 ls = transform().localScale();
    if (ls.x == 1 && ls.y == 1) return r;
    const Vec2 pivotPos = r.min() + scale(r.size(), pivot);
    const Vec2 size{r.width * std::fabs(ls.x), r.height * std::fabs(ls.y)};
    const Vec2 lo = pivotPos - scale(size, pivot);
    return Rect::fromMinMax(lo, lo + size);
}

Vec2 UIRect::position() const {
    const Rect r = unscaledRect();
    return r.min() + scale(r.size(), pivot);
}

// The offset is in layout units, so the pixel distance is divided by the scale: 30 px at scale 2
// adds 15.
void UIRect::setPosition(Vec2 screenPx) { anchoredPosition += (screenPx - position()) / scaleFactor(); }

void UIRect::stretchToParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

Vec3 UIRect::eulerAngles() const { return transform().eulerAngles(); }
void UIRect::setEulerAngles(Vec3 degrees) { transform().setEulerAngles(degrees); }

}  // namespace eng
