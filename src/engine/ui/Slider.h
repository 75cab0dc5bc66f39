#pragma once
// A slider over a range. Setting the value (from a drag or from code) clamps
// it to the range, rounds it with wholeNumbers, and runs the value-changed
// listeners only when the result differs from the current value.
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace eng {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
public:
    std::string typeName() const override { return "Slider"; }

    SliderDirection direction = SliderDirection::LeftToRight;
    UIEvent<float> onValueChanged;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return whole_; }
    // Range and rounding changes re-apply to the value (and may notify).
    void setMinValue(float v);
    void setMaxValue(float v);
    void setWholeNumbers(bool on);

    float value() const { return value_; }
    void setValue(float v);
    void setValueWithoutNotify(float v);
    // 0..1 position of the value in the range.
    float normalizedValue() const;
    void setNormalizedValue(float t);

    // A press or drag puts the value under the pointer (interactable only).
    void onPointerDown(PointerEvent& e) override;
    void onDrag(PointerEvent& e) override;
    bool dragsImmediately() const override { return true; }

private:
    float constrain(float v) const;
    void set(float v, bool notify);
    void followPointer(PointerEvent& e);
    float min_ = 0;
    float max_ = 1;
    bool whole_ = false;
    float value_ = 0;
};

}  // namespace eng
