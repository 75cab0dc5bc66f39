// The looks of the widgets: procedural shapes named by sprite, sliders and
// scrollbars from their values.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "engine/backends/GlUi.h"
#include "engine/ui/UI.h"

namespace eng::gl {

namespace {

constexpr float kPi = 3.14159265f;

// The HUD's palette: dark smoked glass with light edges, and one warm accent
// (the same orange as the rev counter's needle) for values.
constexpr Color kPanelFill{0.06f, 0.07f, 0.09f, 0.72f};
constexpr Color kPanelEdge{0.82f, 0.86f, 0.94f, 0.85f};
constexpr Color kInk{0.96f, 0.97f, 1.0f, 1.0f};
constexpr Color kAccent{1.0f, 0.45f, 0.08f, 1.0f};
constexpr Color kRedline{0.95f, 0.12f, 0.08f, 1.0f};

Color tinted(Color base, Color tint) { return base * tint; }

std::string lower(std::string s) {
    // The cast to unsigned char comes first because tolower is undefined for negative values,
    // which plain char can hold for bytes above 127.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// "UI/Gear Up" -> "Gear Up".
std::string baseName(const std::string& sprite) {
    // Only the last slash counts, so "A/B/Gas" gives "Gas"; a name without a slash comes back
    // whole, and one ending in a slash gives an empty string.
    const auto slash = sprite.find_last_of('/');
    return slash == std::string::npos ? sprite : sprite.substr(slash + 1);
}

// Width and height stop at zero, so a small rectangle collapses instead of turning inside out; its
// corner still moves by the full px.
Rect inset(const Rect& r, float px) {
    return {r.x + px, r.y + px, std::max(0.0f, r.width - 2 * px), std::max(0.0f, r.height - 2 * px)};
}

// Point on a dial at `degrees` clockwise from straight up.
Vec2 onDial(Vec2 centre, float radius, float degrees) {
    // Sine goes to x and cosine to y because the angle starts at the top and y grows upwards: 0
    // gives a point straight above the centre, 90 one to its right.
    const float a = degrees * kPi / 180.0f;
    return {centre.x + std::sin(a) * radius, centre.y + std::cos(a) * radius};
}

}  // namespace

void GlUi::drawImage(const Image& image, const Affine2& m, const Rect& r, bool pressed, bool disabled) {
    Color tint = image.drawnColor();
    // Pressed and disabled stack: with both set, the colour is scaled by 0.72 * 0.6 = 0.432 and
    // the alpha is halved.
    if (pressed) tint = Color(tint.r * 0.72f, tint.g * 0.72f, tint.b * 0.72f, tint.a);
    if (disabled) tint = Color(tint.r * 0.6f, tint.g * 0.6f, tint.b * 0.6f, tint.a * 0.5f);
    Rect shown = r;
    // The aspect kept is always a square, whatever the sprite: a 200 x 80 rectangle draws as 80 x
    // 80, starting 60 px in from the left. Empty rectangles skip this step.
    if (image.preserveAspect && r.width > 0 && r.height > 0) {
        const float side = std::min(r.width, r.height);
        shown = {r.center().x - side / 2, r.center().y - side / 2, side, side};
    }
    // fillAmount counts only for the Filled type; other types draw at full width even if the field
    // holds something else.
    const float fill = image.type == ImageType::Filled ? clamp01(image.fillAmount) : 1.0f;
    if (image.sprite.empty()) {
        Rect part = shown;
        part.width *= fill;
        rect(m, part, 0, tint);
        return;
    }
    drawSprite(image.sprite, m, shown, tint, fill);
}

void GlUi::drawPanel(const Affine2& m, const Rect& r, Color tint, const std::string& label) {
    // The corner radius follows the shorter side, and each inner layer gives up as much radius as
    // it is inset, so the corners stay concentric. A 100 x 40 panel has radii 7.2, 5.2 and 4.2.
    const float radius = std::min(r.width, r.height) * 0.18f;
    rect(m, r, radius, tinted(kPanelEdge, tint));
    // The fill takes only the tint's alpha, so a coloured tint shows in the edge and the caption
    // while the glass keeps its own dark hue. It must follow the edge, which it covers except for
    // a 2 px border.
    rect(m, inset(r, 2), std::max(0.0f, radius - 2), tinted(kPanelFill, Color(1, 1, 1, tint.a)));
    // A lighter upper half: the glass catches the light from above.
    Rect top = inset(r, 3);
    top.height *= 0.45f;
    // y grows upwards, so the shortened strip is moved to hang 3 px below the panel's top edge;
    // without this it would light the lower part.
    top.y = r.yMax() - 3 - top.height;
    rect(m, top, std::max(0.0f, radius - 3), Color(1, 1, 1, 0.06f * tint.a));
    if (!label.empty()) caption(m, inset(r, 4), label, 22, tinted(kInk, tint));
}

// Picks the look from the last part of the sprite path, ignoring case. Most names must match
// exactly, but any name containing "needle" draws a pointer. Only the final fallback uses
// fillAmount; the named looks ignore it.
void GlUi::drawSprite(const std::string& sprite, const Affine2& m, const Rect& r, Color tint, float fillAmount) {
    const std::string name = baseName(sprite);
    const std::string key = lower(name);
    const Vec2 c = r.center();
    const float side = std::min(r.width, r.height);
    if (key == "rev counter") {
        drawDial(m, r, tint);
    } else if (key.find("needle") != std::string::npos) {
        // A tapered pointer from the pivot end to the tip, and its hub.
        const float w = r.width;
        // The hub sits 5% up from the bottom edge. The tip stops 0.3 w short of the top, a little
        // more than half the bar's 0.55 w width, which leaves room for its round end.
        const Vec2 base{c.x, r.yMin() + r.height * 0.05f}, tip{c.x, r.yMax() - w * 0.3f};
        bar(m, base, tip, w * 0.55f, tinted(kAccent, tint));
        bar(m, {c.x, tip.y - r.height * 0.35f}, tip, w * 0.28f, tinted(Color(1, 0.85f, 0.6f, 1), tint));
        disc(m, base, w * 1.1f, 0, tinted(Color(0.12f, 0.12f, 0.14f, 1), tint));
        disc(m, base, w * 1.1f, w * 0.8f, tinted(kPanelEdge, tint));
    } else if (key == "steering wheel area") {
        disc(m, c, side * 0.5f, side * 0.5f - 3, tinted(Color(1, 1, 1, 0.18f), tint));
    } else if (key == "steering wheel") {
        drawWheel(m, r, tint);
    } else if (key == "left" || key == "right" || key == "gear up" || key == "gear down") {
        // The empty label suppresses the panel's own caption, since the arrow takes its place.
        drawPanel(m, r, tint, "");
        // The triangle points up when unturned and angles run counter-clockwise, so 90 points left
        // and -90 right.
        const float deg = key == "left" ? 90.0f : key == "right" ? -90.0f : key == "gear up" ? 0.0f : 180.0f;
        shape(m, c, {side * 0.22f, side * 0.2f}, deg, Triangle, 0, tinted(kInk, tint));
    } else if (key == "gas" || key == "brake") {
        // Pedals: ribbed plates under the right thumb.
        drawPanel(m, r, tint, "");
        const Rect plate = inset(r, side * 0.12f);
        for (int i = 0; i < 5; ++i) {
            // The five ribs lie at 15, 29, 43, 57 and 71% of the plate's height, which keeps them
            // below the caption in the top fifth.
            const float y = plate.yMin() + plate.height * (0.15f + 0.14f * static_cast<float>(i));
            bar(m, {plate.xMin() + 6, y}, {plate.xMax() - 6, y}, std::max(3.0f, side * 0.035f),
                tinted(Color(0.7f, 0.72f, 0.78f, 0.55f), tint));
        }
        Rect label = plate;
        label.y = plate.yMin() + plate.height * 0.8f;
        label.height = plate.height * 0.2f;
        caption(m, label, name, 24, tinted(kInk, tint));
    } else if (key == "gear lever frame") {
        rect(m, r, side * 0.2f, tinted(kPanelEdge, tint));
        rect(m, inset(r, 3), side * 0.2f - 3, tinted(Color(0.04f, 0.04f, 0.05f, 0.8f), Color(1, 1, 1, tint.a)));
    } else if (key == "gear slider") {
        const Rect track{c.x - r.width * 0.12f, r.y + 6, r.width * 0.24f, r.height - 12};
        rect(m, track, track.width * 0.5f, tinted(Color(0.0f, 0.0f, 0.0f, 0.7f), tint));
    } else {
        // The panel is built from the narrowed rectangle, so a partial fill also reduces the space
        // for the caption and can reduce the corner radius.
        Rect part = r;
        part.width *= fillAmount;
        drawPanel(m, part, tint, name);
    }
}

// The rev counter: 0 at the top, sweeping clockwise with the needle at 50
// rpm per degree, so 9000 rpm sits at the bottom; red from 7000.
void GlUi::drawDial(const Affine2& m, const Rect& r, Color tint) {
    const Vec2 c = r.center();
    const float radius = std::min(r.width, r.height) * 0.5f;
    disc(m, c, radius, 0, tinted(Color(0.03f, 0.035f, 0.045f, 0.82f), tint));
    disc(m, c, radius, radius - 3, tinted(kPanelEdge, tint));
    constexpr float kDegreesPerThousand = 1000.0f / 50.0f;
    // The red band is a row of short overlapping bars every 2 degrees. At 20 degrees per thousand
    // it runs from 140 to 180 degrees.
    for (float deg = 7 * kDegreesPerThousand; deg <= 9 * kDegreesPerThousand; deg += 2.0f)
        bar(m, onDial(c, radius * 0.86f, deg), onDial(c, radius * 0.93f, deg), radius * 0.05f,
            tinted(Color(kRedline.r, kRedline.g, kRedline.b, 0.85f), tint));
    // One tick per 500 rpm, 10 degrees apart; even steps are major and get a number. Step 14 is
    // 7000 rpm at 140 degrees, where the ink turns red to match the band.
    for (int half = 0; half <= 18; ++half) {
        const float deg = static_cast<float>(half) * kDegreesPerThousand * 0.5f;
        const bool major = half % 2 == 0;
        const Color ink = half >= 14 ? kRedline : kInk;
        bar(m, onDial(c, radius * (major ? 0.76f : 0.83f), deg), onDial(c, radius * 0.93f, deg),
            radius * (major ? 0.035f : 0.02f), tinted(ink, tint));
        if (major) {
            const Vec2 at = onDial(c, radius * 0.6f, deg);
            const float box = radius * 0.2f;
            text(m, {at.x - box, at.y - box, 2 * box, 2 * box}, std::to_string(half / 2),
                 std::max(8, static_cast<int>(radius * 0.15f)), true, TextAlignment::MiddleCenter, tinted(ink, tint),
                 false);
        }
    }
    // The scale takes up only the right half of the dial, so the unit label goes at the lower
    // left, clear of ticks and numbers.
    const Vec2 unitAt{c.x - radius * 0.42f, c.y - radius * 0.45f};
    text(m, {unitAt.x - radius * 0.3f, unitAt.y - radius * 0.1f, radius * 0.6f, radius * 0.2f}, "x1000 rpm",
         std::max(8, static_cast<int>(radius * 0.1f)), false, TextAlignment::MiddleCenter,
         tinted(Color(0.75f, 0.78f, 0.85f, 1), tint), false);
}

// The on-screen steering wheel: rim, three spokes, hub and a top marker, so
// its turn reads at a glance.
void GlUi::drawWheel(const Affine2& m, const Rect& r, Color tint) {
    const Vec2 c = r.center();
    const float radius = std::min(r.width, r.height) * 0.5f;
    const Color rim = tinted(Color(0.1f, 0.1f, 0.12f, 0.85f), tint);
    const Color edge = tinted(Color(0.75f, 0.78f, 0.85f, 0.8f), tint);
    disc(m, c, radius, radius * 0.8f, rim);
    disc(m, c, radius, radius - 2, edge);
    disc(m, c, radius * 0.8f + 1.5f, radius * 0.8f - 1.5f, edge);
    // Spokes point right, down and left; the top is left to the accent marker. They run from 0.2
    // to 0.82 of the radius, overlapping the hub (0.24) and the rim (from 0.8) so that no gap
    // shows.
    for (float deg : {90.0f, 180.0f, 270.0f})
        bar(m, onDial(c, radius * 0.2f, deg), onDial(c, radius * 0.82f, deg), radius * 0.12f, rim);
    disc(m, c, radius * 0.24f, 0, rim);
    disc(m, c, radius * 0.24f, radius * 0.24f - 2, edge);
    bar(m, onDial(c, radius * 0.82f, 0), onDial(c, radius * 0.98f, 0), radius * 0.07f, tinted(kAccent, tint));
}

namespace {
// Fraction along a widget's travel and whether the travel is vertical.
struct Travel {
    bool vertical;
    bool reversed;
};
Travel travelOf(SliderDirection d) {
    return {d == SliderDirection::BottomToTop || d == SliderDirection::TopToBottom,
            d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom};
}
Travel travelOf(ScrollbarDirection d) {
    return {d == ScrollbarDirection::BottomToTop || d == ScrollbarDirection::TopToBottom,
            d == ScrollbarDirection::RightToLeft || d == ScrollbarDirection::TopToBottom};
}
// The sub-rectangle of `r` from fraction t0 to t1 along the travel.
Rect span(const Rect& r, Travel t, float t0, float t1) {
    // A reversed travel mirrors the range and keeps t0 below t1: 0 to 0.3 becomes 0.7 to 1, so a
    // right-to-left fill grows from the right edge.
    if (t.reversed) {
        const float a = 1 - t1, b = 1 - t0;
        t0 = a;
        t1 = b;
    }
    if (t.vertical) return {r.x, r.y + r.height * t0, r.width, r.height * (t1 - t0)};
    return {r.x + r.width * t0, r.y, r.width * (t1 - t0), r.height};
}
}  // namespace

void GlUi::drawSlider(const Slider& slider, const Affine2& m, const Rect& r, float alpha) {
    const Travel t = travelOf(slider.direction);
    const float across = t.vertical ? r.width : r.height;
    const float thick = std::max(4.0f, across * 0.28f);
    Rect track = r;
    // The track is cut by half the widget's thickness at each end, so the knob, with radius 0.42
    // of that thickness, stays inside r at both extremes. For a 200 x 20 slider the track is 180
    // long, and at value 0.25 the knob sits 55 px from the left.
    if (t.vertical) {
        track = {r.center().x - thick / 2, r.y + across / 2, thick, std::max(0.0f, r.height - across)};
    } else {
        track = {r.x + across / 2, r.center().y - thick / 2, std::max(0.0f, r.width - across), thick};
    }
    const float v = clamp01(slider.normalizedValue());
    rect(m, track, thick / 2, Color(0, 0, 0, 0.6f * alpha));
    rect(m, span(track, t, 0, v), thick / 2, Color(kAccent.r, kAccent.g, kAccent.b, alpha));
    // An empty span from v to v gives the knob's position with the direction already taken into
    // account.
    const Rect end = span(track, t, v, v);
    const Vec2 knob = t.vertical ? Vec2{track.center().x, end.y} : Vec2{end.x, track.center().y};
    disc(m, knob, across * 0.42f, 0, Color(0.95f, 0.96f, 1.0f, alpha));
    disc(m, knob, across * 0.42f, across * 0.42f - 2, Color(0.2f, 0.2f, 0.25f, 0.8f * alpha));
}

void GlUi::drawScrollbar(const Scrollbar& bar, const Affine2& m, const Rect& r, float alpha) {
    const Travel t = travelOf(bar.direction);
    const float size = clamp01(bar.size);
    // The value moves the handle only over the room its size leaves: size 0.2 and value 0.5 cover
    // 0.4 to 0.6, and value 1 ends exactly at 1. A size of 1 fills the travel and pins the start
    // at 0.
    const float start = clamp01(bar.value()) * (1 - size);
    const Rect handle = inset(span(r, t, start, start + size), 5);
    const float radius = std::min(handle.width, handle.height) * 0.25f;
    rect(m, handle, radius, Color(0.85f, 0.87f, 0.92f, 0.95f * alpha));
    rect(m, inset(handle, 2), std::max(0.0f, radius - 2), Color(0.32f, 0.34f, 0.4f, 0.95f * alpha));
    // Grip lines across the handle.
    const Vec2 c = handle.center();
    // Three lines, 6 px apart along the travel, each drawn across it. The calls need this->
    // because the parameter bar hides the method of the same name.
    for (int i = -1; i <= 1; ++i) {
        const float o = static_cast<float>(i) * 6.0f;
        if (t.vertical)
            this->bar(m, {handle.xMin() + 8, c.y + o}, {handle.xMax() - 8, c.y + o}, 2.5f, Color(0.9f, 0.9f, 0.95f, 0.8f * alpha));
        else
            this->bar(m, {c.x + o, handle.yMin() + 8}, {c.x + o, handle.yMax() - 8}, 2.5f, Color(0.9f, 0.9f, 0.95f, 0.8f * alpha));
    }
}

}  // namespace eng::gl
