// Buttons, sliders and scrollbars: what a press, drag or value change does.
#include <cmath>
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UIRect.h"

namespace eng {

// --- selectables ---------------------------------------------------------------------------

bool Selectable::isInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::interactableFor(gameObject());
}

void Button::press() {
    if (isInteractable()) onClick.invoke();
}

void Button::onPointerClick(PointerEvent& e) {
    if (!isInteractable()) return;
    e.used = true;
    onClick.invoke();
}

namespace {
// 0..1 position of the pointer along a widget's rectangle in its direction.
float along(const UIRect* r, Vec2 p, bool vertical, bool reversed) {
    if (!r) return 0;
    const Rect rect = r->screenRect();
    const float len = vertical ? rect.height : rect.width;
    float t = len > 0 ? ((vertical ? p.y - rect.y : p.x - rect.x) / len) : 0.0f;
    t = clamp01(t);
    return reversed ? 1.0f - t : t;
}
}  // namespace

// Whole-number sliders round halves to even, the house rule for values that
// end up stored.
float Slider::constrain(float v) const {
    v = clamp(v, min_, max_);
    return whole_ ? roundHalfEvenF(v) : v;
}

// A value that is no number has no place in the range: the slider stays
// where it is rather than hold NaN, which differs from itself (so every later
// set would notify again) and which a listener storing the rounded value
// would write as 0, a value the player never chose.
void Slider::set(float v, bool notify) {
    if (std::isnan(v)) return;
    const float nv = constrain(v);
    if (nv == value_) return;
    value_ = nv;
    if (notify) onValueChanged.invoke(nv);
}

void Slider::setMinValue(float v) { min_ = v; set(value_, true); }
void Slider::setMaxValue(float v) { max_ = v; set(value_, true); }
void Slider::setWholeNumbers(bool on) { whole_ = on; set(value_, true); }
void Slider::setValue(float v) { set(v, true); }
void Slider::setValueWithoutNotify(float v) { set(v, false); }

float Slider::normalizedValue() const { return min_ == max_ ? 0.0f : inverseLerp(min_, max_, value_); }
void Slider::setNormalizedValue(float t) { setValue(lerp(min_, max_, t)); }

void Slider::followPointer(PointerEvent& e) {
    if (!isInteractable()) return;
    const bool vertical = direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    const bool reversed = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    setNormalizedValue(along(getComponent<UIRect>(), e.position, vertical, reversed));
    e.used = true;
}

void Slider::onPointerDown(PointerEvent& e) { followPointer(e); }
void Slider::onDrag(PointerEvent& e) { followPointer(e); }

float Scrollbar::constrain(float v) const {
    v = clamp01(v);
    if (steps_ > 1) v = roundHalfEvenF(v * static_cast<float>(steps_ - 1)) / static_cast<float>(steps_ - 1);
    return v;
}

// As for the slider, a value that is no number leaves the bar where it is.
void Scrollbar::set(float v, bool notify) {
    if (std::isnan(v)) return;
    const float nv = constrain(v);
    if (nv == value_) return;
    value_ = nv;
    if (notify) onValueChanged.invoke(nv);
}

void Scrollbar::setNumberOfSteps(int n) { steps_ = n; set(value_, true); }
void Scrollbar::setValue(float v) { set(v, true); }
void Scrollbar::setValueWithoutNotify(float v) { set(v, false); }

// The handle's centre follows the pointer: with a handle `size` long the
// centre travels over 1 - size of the bar. A handle filling the whole bar
// (size 1 or more, or no number) cannot move, so the pointer says nothing
// about the value and the value stays.
void Scrollbar::followPointer(PointerEvent& e) {
    if (!isInteractable()) return;
    e.used = true;
    const float travel = 1.0f - clamp01(size);
    if (!(travel > 0)) return;
    const bool vertical = direction == ScrollbarDirection::BottomToTop || direction == ScrollbarDirection::TopToBottom;
    const bool reversed = direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
    const float t = along(getComponent<UIRect>(), e.position, vertical, reversed);
    setValue((t - clamp01(size) * 0.5f) / travel);
}

void Scrollbar::onPointerDown(PointerEvent& e) { followPointer(e); }
void Scrollbar::onDrag(PointerEvent& e) { followPointer(e); }

}  // namespace eng
