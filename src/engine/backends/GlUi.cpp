/*
 * Draws the UI by walking the object tree under each root canvas and turning widgets into quads,
 * which then go out in a single draw call. visit carries a transform down the tree and hands
 * components to the drawing methods, which end in shape or text. Both write the same vertex
 * format, so shapes and glyphs mix in one buffer and the order of the walk is the order of
 * painting. The GlText given to init is borrowed and must outlive its use here.
 */
#include "engine/backends/GlUi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/backends/GlShaders.h"
#include "engine/backends/GlText.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UI.h"

namespace eng::gl {

// The argument acts first and this transform second, despite how the call reads. A scale by 2 with
// an inner shift of (3, 0) gives a shift of (6, 0).
Affine2 Affine2::then(const Affine2& in) const {
    return {a * in.a + c * in.b, b * in.a + d * in.b, a * in.c + c * in.d, b * in.c + d * in.d,
            a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

// Turns (x, y) onto the given axes about `centre`.
Affine2 Affine2::about(Vec2 centre, Vec2 xAxis, Vec2 yAxis) {
    Affine2 r{xAxis.x, xAxis.y, yAxis.x, yAxis.y, 0, 0};
    // Applies the bare axes to the centre, then shifts by what it moved, so the centre stays put.
    // With axes of length 0.93 and centre (100, 50) it lands on (93, 46.5), and the shift is (7,
    // 3.5).
    const Vec2 moved = r.apply(centre);
    r.tx = centre.x - moved.x;
    r.ty = centre.y - moved.y;
    return r;
}

GlUi::~GlUi() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

bool GlUi::init(GlText& text, std::string& error) {
    text_ = &text;
    program_ = buildProgram(uiShader(), GlslDialect::Desktop330, error);
    if (!program_) return false;
    uScreen_ = glGetUniformLocation(program_, "uScreen");
    uAtlas_ = glGetUniformLocation(program_, "uAtlas");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    // The vertex array records the buffer bound when each pointer is set, so both are bound before
    // the loop.
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    const std::size_t offsets[] = {offsetof(Vertex, x), offsetof(Vertex, lx), offsetof(Vertex, r),
                                   offsetof(Vertex, kind)};
    // Position, local position or atlas coordinate, colour, and last kind, half size and param as
    // one group of four: twelve floats, in the order of Vertex.
    const GLint sizes[] = {2, 2, 4, 4};
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsets[i]));
    }
    glBindVertexArray(0);
    return true;
}

// --- primitives ----------------------------------------------------------------------------

void GlUi::shape(const Affine2& m, Vec2 centre, Vec2 half, float degrees, Kind kind, float param, Color c) {
    // An alpha of 0.002 is about half a step of an 8-bit channel, too faint to see.
    if (c.a <= 0.002f || half.x <= 0 || half.y <= 0) return;
    // One pixel of margin around the shape, so its anti-aliased edge is not cut.
    const Vec2 ext{half.x + 1.0f, half.y + 1.0f};
    const float rad = degrees * 3.14159265f / 180.0f;
    const Vec2 ax{std::cos(rad), std::sin(rad)}, ay{-std::sin(rad), std::cos(rad)};
    const Vec2 corners[4] = {{-ext.x, -ext.y}, {ext.x, -ext.y}, {ext.x, ext.y}, {-ext.x, ext.y}};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 local = corners[i];
        const Vec2 p = m.apply(centre + ax * local.x + ay * local.y);
        // The local corner is sent unturned and untransformed, so the shape can be evaluated in
        // its own frame. The half size goes without the margin: for half (10, 5) the corners are
        // at 11 and 6, but 10 and 5 are sent.
        v[i] = {p.x, p.y, local.x, local.y, c.r, c.g, c.b, c.a, static_cast<float>(kind), half.x, half.y, param};
    }
    for (int i : {0, 1, 2, 0, 2, 3}) push(v[i]);
}

void GlUi::rect(const Affine2& m, const Rect& r, float radius, Color c) {
    const Vec2 half = r.size() * 0.5f;
    // A radius beyond the shorter half side would make the corners overlap, so a 40 x 20 rectangle
    // asking for 15 gets 10.
    shape(m, r.center(), half, 0, RoundRect, std::min({radius, half.x, half.y}), c);
}

void GlUi::disc(const Affine2& m, Vec2 centre, float radius, float innerRadius, Color c) {
    shape(m, centre, {radius, radius}, 0, Ring, innerRadius, c);
}

// A line with round ends centred on the two points, so it reaches half a width past each. From (0,
// 0) to (30, 0) at width 10 it covers x from -5 to 35. Equal points have no direction and draw
// nothing.
void GlUi::bar(const Affine2& m, Vec2 from, Vec2 to, float width, Color c) {
    const Vec2 d = to - from;
    const float len = length(d);
    if (len <= 0) return;
    const float degrees = std::atan2(d.y, d.x) * 180.0f / 3.14159265f;
    shape(m, (from + to) * 0.5f, {len * 0.5f + width * 0.5f, width * 0.5f}, degrees, RoundRect, width * 0.5f, c);
}

// Anchors the laid-out block in r by its alignment; r does not clip or wrap the text.
void GlUi::text(const Affine2& m, const Rect& r, const std::string& s, int pixelSize, bool bold,
                TextAlignment align, Color c, bool shadow) {
    if (s.empty() || c.a <= 0.002f) return;
    const TextLayout lay = text_->layout(s, pixelSize, bold);
    const int lines = static_cast<int>(lay.lineWidths.size());
    // The first baseline is placed so that the block, from ascender to last descender, touches the
    // top, centre or bottom. With ascender 15, descender 5 and one line centred at y = 50, the
    // baseline is 50 + 10 - 15 = 45, and the text spans 40 to 60.
    const float blockHeight = lay.ascender + lay.descender + static_cast<float>(lines - 1) * lay.lineHeight;
    const int a = static_cast<int>(align);
    const int column = a % 3, row = a / 3;  // UpperLeft .. LowerRight, row-major
    float baseline = row == 0   ? r.yMax() - lay.ascender
                     : row == 1 ? r.center().y + blockHeight * 0.5f - lay.ascender
                                : r.yMin() + lay.descender + static_cast<float>(lines - 1) * lay.lineHeight;
    baseline = std::round(baseline);
    const float shadowOffset = std::max(1.0f, static_cast<float>(pixelSize) / 18.0f);
    // The shadow is a full pass before the text, so no glyph's shadow falls on a neighbour. Its
    // offset is added before the transform and turns with the widget.
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const Vec2 offset = pass == 0 ? Vec2{shadowOffset, -shadowOffset} : Vec2{0, 0};
        const Color col = pass == 0 ? Color(0, 0, 0, c.a * 0.6f) : c;
        int begin = 0;
        for (int line = 0; line < lines; ++line) {
            const float w = lay.lineWidths[static_cast<std::size_t>(line)];
            const float x = std::round(column == 0 ? r.xMin() : column == 1 ? r.center().x - w * 0.5f : r.xMax() - w);
            const float y = baseline - static_cast<float>(line) * lay.lineHeight;
            const int end = lay.lineGlyphEnd[static_cast<std::size_t>(line)];
            for (int i = begin; i < end; ++i) {
                const PlacedGlyph& g = lay.glyphs[static_cast<std::size_t>(i)];
                const Vec2 p0 = m.apply(Vec2{x + g.x0, y + g.y0} + offset), p1 = m.apply(Vec2{x + g.x1, y + g.y0} + offset);
                const Vec2 p2 = m.apply(Vec2{x + g.x1, y + g.y1} + offset), p3 = m.apply(Vec2{x + g.x0, y + g.y1} + offset);
                // Kind 0 marks a glyph: the local position carries atlas coordinates, and the half
                // size and param go unused.
                const Vertex v[4] = {
                    {p0.x, p0.y, g.u0, g.v0, col.r, col.g, col.b, col.a, 0, 0, 0, 0},
                    {p1.x, p1.y, g.u1, g.v0, col.r, col.g, col.b, col.a, 0, 0, 0, 0},
                    {p2.x, p2.y, g.u1, g.v1, col.r, col.g, col.b, col.a, 0, 0, 0, 0},
                    {p3.x, p3.y, g.u0, g.v1, col.r, col.g, col.b, col.a, 0, 0, 0, 0},
                };
                for (int k : {0, 1, 2, 0, 2, 3}) push(v[k]);
            }
            begin = end;
        }
    }
}

void GlUi::caption(const Affine2& m, const Rect& r, const std::string& s, int maxPixels, Color c) {
    int px = std::max(8, std::min(maxPixels, static_cast<int>(r.height * 0.32f)));
    const TextLayout lay = text_->layout(s, px, true);
    float widest = 0;
    for (float w : lay.lineWidths) widest = std::max(widest, w);
    if (widest > r.width * 0.88f && widest > 0)
        px = std::max(8, static_cast<int>(static_cast<float>(px) * r.width * 0.88f / widest));
    text(m, r, s, px, true, TextAlignment::MiddleCenter, c, false);
}

// --- the walk ------------------------------------------------------------------------------

void GlUi::draw(Engine& engine, int widthPx, int heightPx) {
    vertices_.clear();
    // Has to come before the walk: clearing the atlas later would void quads already made.
    text_->beginFrame();
    pressed_.clear();
    // Whatever holds a press sinks, under the mouse or any finger.
    if (UISystem* ui = engine.system<UISystem>()) pressed_ = ui->pressedObjects();

    std::vector<Canvas*> roots;
    for (Canvas* c : engine.findObjectsOfType<Canvas>())
        if (c->isActiveAndEnabled() && Canvas::rootOf(c->gameObject()) == c) roots.push_back(c);
    // Lower orders are painted first. The stable sort leaves equal ones in the order they were
    // found, so they do not swap from frame to frame.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* x, const Canvas* y) { return x->sortingOrder < y->sortingOrder; });
    for (Canvas* c : roots) visit(c->gameObject(), Affine2{}, 0);

    lastQuads_ = static_cast<int>(vertices_.size() / 6);
    if (vertices_.empty()) return;

    uploadStreamBuffer(vbo_, capacity_, vertices_.data(), static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)));

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha gets its own factors so that a half-transparent quad over an opaque target leaves it
    // opaque: 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    // The layout's screen (what the widgets were placed in) onto the viewport.
    const Rect screen = fullScreen();
    glUniform2f(uScreen_, screen.width > 0 ? screen.width : static_cast<float>(widthPx),
                screen.height > 0 ? screen.height : static_cast<float>(heightPx));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, text_->atlasTexture());
    glUniform1i(uAtlas_, 0);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    // Depth test and culling are left off and blending on, so the next pass has to set what it
    // needs.
    glBindVertexArray(0);
}

// Draws an object's own components, then its children over them, later siblings on top. An object
// without a UIRect draws nothing itself, but its children are still visited.
void GlUi::visit(GameObject& object, const Affine2& parent, int depth) {
    if (depth > 64) return;  // a cycle would be a bug elsewhere; never hang the frame on it
    Affine2 m = parent;
    const UIRect* rt = object.getComponent<UIRect>();
    const bool isCanvas = object.getComponent<Canvas>() != nullptr;
    Rect r = rt ? rt->screenRect() : fullScreen();
    if (rt && !isCanvas) {
        const Quat q = object.transform().localRotation();
        const Vec3 xAxis = q * Vec3::right(), yAxis = q * Vec3::up();
        // The object's own turn acts before its parent's. Taking just x and y of the axes flattens
        // a tilt: 60 degrees about the y axis halves the width. Unturned objects skip this and
        // keep the parent's transform exactly.
        if (xAxis.x != 1 || yAxis.y != 1) m = parent.then(Affine2::about(rt->position(), {xAxis.x, xAxis.y}, {yAxis.x, yAxis.y}));
    }
    const bool pressed = std::find(pressed_.begin(), pressed_.end(), &object) != pressed_.end();
    const Selectable* selectable = object.getComponent<Selectable>();
    const bool disabled = selectable && selectable->enabled() && !selectable->isInteractable();
    // Children receive m too, so a button's label shrinks along with it: 100 px become 93.
    if (pressed && rt) m = m.then(Affine2::about(r.center(), {0.93f, 0}, {0, 0.93f}));

    if (rt) {
        for (const auto& owned : object.components()) {
            const Component* c = owned.get();
            if (c->destroyed() || !c->enabled()) continue;
            if (const auto* image = dynamic_cast<const Image*>(c)) {
                drawImage(*image, m, r, pressed, disabled);
            } else if (const auto* label = dynamic_cast<const Text*>(c)) {
                drawText(*label, m, r);
            } else if (const auto* slider = dynamic_cast<const Slider*>(c)) {
                // Group alpha and the disabled look multiply: 0.8 on a disabled slider gives 0.4.
                drawSlider(*slider, m, r, CanvasGroup::alphaFor(object) * (disabled ? 0.5f : 1.0f));
            } else if (const auto* scroll = dynamic_cast<const Scrollbar*>(c)) {
                drawScrollbar(*scroll, m, r, CanvasGroup::alphaFor(object) * (disabled ? 0.5f : 1.0f));
            }
        }
    }
    for (Transform* child : object.transform().children()) {
        GameObject& o = child->gameObject();
        // Skipping an inactive child skips everything beneath it.
        if (o.activeSelf() && !o.destroyed()) visit(o, m, depth + 1);
    }
}

void GlUi::drawText(const Text& label, const Affine2& m, const Rect& r) {
    const float scale = label.rect() ? label.rect()->scaleFactor() : 1.0f;
    // The font size is in layout units, so the canvas scale turns it into pixels: 18 at 1.5 gives
    // 27. Rasterising at that size avoids stretching glyphs.
    const int px = std::max(4, static_cast<int>(std::lround(static_cast<float>(label.fontSize) * scale)));
    text(m, r, label.text, px, label.bold, label.alignment, label.drawnColor(), true);
}

}  // namespace eng::gl
