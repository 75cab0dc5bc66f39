#pragma once
// The UI over the scene: every active root Canvas by sortingOrder, its
// widgets in hierarchy order (later siblings on top), in one batched draw.
//
// No image files exist, so an Image's sprite name picks a procedural look
// (the rev counter's dial, the needle, the steering wheel, arrows, pedals, a
// captioned panel for anything else); an Image without a sprite is a plain
// tinted rectangle. Sliders and scrollbars draw their track, fill and handle
// from their value; a pressed widget sinks and darkens; a widget turns about
// its pivot by its transform's rotation (the rpm needle, the on-screen
// steering wheel), children with it.
#include <string>
#include <vector>

#include "engine/backends/GlCommon.h"
#include "engine/math/Color.h"
#include "engine/ui/Rect.h"

namespace eng {
class Engine;
class GameObject;
class Image;
class Text;
class Slider;
class Scrollbar;
enum class TextAlignment;
}  // namespace eng

namespace eng::gl {

class GlText;

// A 2D affine map of screen pixels: p' = (a x + c y + tx, b x + d y + ty).
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine2 then(const Affine2& inner) const;  // this after inner
    static Affine2 about(Vec2 centre, Vec2 xAxis, Vec2 yAxis);
};

class GlUi {
public:
    GlUi() = default;
    ~GlUi();
    GlUi(const GlUi&) = delete;
    GlUi& operator=(const GlUi&) = delete;

    bool init(GlText& text, std::string& error);
    // Draws every canvas over what is on screen (blending on, no depth test).
    void draw(Engine& engine, int widthPx, int heightPx);
    int lastQuadCount() const { return lastQuads_; }

    // --- primitives (screen px, before `m`) --------------------------------------------
    enum Kind { Glyph = 0, RoundRect = 1, Ring = 2, Triangle = 3 };
    // A shape of half size `half` centred at `centre`, turned by `degrees`
    // (counter-clockwise on screen), then mapped by `m`.
    void shape(const Affine2& m, Vec2 centre, Vec2 half, float degrees, Kind kind, float param, Color c);
    void rect(const Affine2& m, const Rect& r, float radius, Color c);
    void disc(const Affine2& m, Vec2 centre, float radius, float innerRadius, Color c);
    // A bar from `from` to `to`, `width` px across, round-ended.
    void bar(const Affine2& m, Vec2 from, Vec2 to, float width, Color c);
    void text(const Affine2& m, const Rect& r, const std::string& s, int pixelSize, bool bold, TextAlignment align,
              Color c, bool shadow);
    // Caption fitted to `r` (shrunk until it fits, at most `maxPixels`).
    void caption(const Affine2& m, const Rect& r, const std::string& s, int maxPixels, Color c);

private:
    struct Vertex {
        float x, y, lx, ly, r, g, b, a, kind, hw, hh, param;
    };
    void visit(GameObject& object, const Affine2& parent, int depth);
    void drawImage(const Image& image, const Affine2& m, const Rect& r, bool pressed, bool disabled);
    void drawSprite(const std::string& sprite, const Affine2& m, const Rect& r, Color tint, float fillAmount);
    void drawText(const Text& text, const Affine2& m, const Rect& r);
    void drawSlider(const Slider& slider, const Affine2& m, const Rect& r, float alpha);
    void drawScrollbar(const Scrollbar& bar, const Affine2& m, const Rect& r, float alpha);
    void drawDial(const Affine2& m, const Rect& r, Color tint);
    void drawWheel(const Affine2& m, const Rect& r, Color tint);
    void drawPanel(const Affine2& m, const Rect& r, Color tint, const std::string& label);
    void push(const Vertex& v) { vertices_.push_back(v); }

    GlText* text_ = nullptr;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
    GLint uScreen_ = -1, uAtlas_ = -1;
    std::vector<Vertex> vertices_;
    std::vector<GameObject*> pressed_;
    GLsizeiptr capacity_ = 0;
    int lastQuads_ = 0;
};

}  // namespace eng::gl
