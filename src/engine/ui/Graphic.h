#pragma once
// Something drawn in a UIRect: the base of text labels and images. A graphic
// with raycastTarget set is what the pointer hits; the hit goes to the
// nearest pointer handler on it or above it.
#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace eng {

class UIRect;

class Graphic : public Component {
public:
    Color color = Color::white();  // tint, alpha multiplied by the canvas groups above
    bool raycastTarget = true;

    UIRect* rect() const;
    // Colour as drawn: tint with the alpha of the canvas groups above.
    Color drawnColor() const;
};

enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// A text label; UTF-8, so the game's Chinese captions are stored as written.
class Text : public Graphic {
public:
    std::string typeName() const override { return "Text"; }
    std::string text;
    int fontSize = 14;        // px at canvas scale 1
    std::string font;         // font asset name; empty: the default font
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool bold = false;
};

enum class ImageType { Simple, Sliced, Filled };

class Image : public Graphic {
public:
    std::string typeName() const override { return "Image"; }
    std::string sprite;       // sprite asset name; empty: a plain tinted rectangle
    ImageType type = ImageType::Simple;
    float fillAmount = 1;     // 0..1, Filled images only
    bool preserveAspect = false;
};

}  // namespace eng
