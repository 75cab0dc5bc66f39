#pragma once
// A light on a scene object (headlights, brake lights, the sun).
#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace eng {

enum class LightType { Directional, Point, Spot };

class Light : public Component {
public:
    std::string typeName() const override { return "Light"; }
    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1;   // >= 0
    float range = 10;      // m, point and spot lights
    float spotAngle = 30;  // degrees, full cone, spot lights
};

}  // namespace eng
