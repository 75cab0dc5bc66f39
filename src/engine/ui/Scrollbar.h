#pragma once
// A scrollbar: value 0..1, optionally in steps (the gear selector is a
// two-step scrollbar). Value-changed listeners run only on a change.
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace eng {

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Scrollbar : public Selectable {
public:
    std::string typeName() const override { return "Scrollbar"; }

    ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
    float size = 0.2f;           // 0..1: handle length as a fraction of the bar
    UIEvent<float> onValueChanged;

    // 0 or 1: continuous; n > 1: the value snaps to n evenly spaced steps.
    int numberOfSteps() const { return steps_; }
    void setNumberOfSteps(int n);

    float value() const { return value_; }
    void setValue(float v);      // clamped to 0..1, snapped to the steps
    void setValueWithoutNotify(float v);

    void onPointerDown(PointerEvent& e) override;
    void onDrag(PointerEvent& e) override;
    bool dragsImmediately() const override { return true; }

private:
    float constrain(float v) const;
    void set(float v, bool notify);
    void followPointer(PointerEvent& e);
    int steps_ = 0;
    float value_ = 0;
};

}  // namespace eng
