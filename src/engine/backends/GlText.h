#pragma once
// Text for the UI: FreeType glyphs rasterised on demand into one atlas
// texture, from a font fontconfig finds with Chinese coverage (the game's
// labels are Chinese), and a Latin fallback for anything it lacks.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/backends/GlCommon.h"

namespace eng::gl {

// One glyph placed in a line of text: its box relative to the pen origin
// (px, y up from the baseline) and where it sits in the atlas (0..1).
struct PlacedGlyph {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;   // relative to the first line's baseline start
    std::vector<float> lineWidths;     // px, per line
    std::vector<int> lineGlyphEnd;     // glyph index one past each line's last
    float lineHeight = 0;              // px, baseline to baseline
    float ascender = 0;                // px above the baseline
    float descender = 0;               // px below the baseline (positive)
};

class GlText {
public:
    GlText();
    ~GlText();
    GlText(const GlText&) = delete;
    GlText& operator=(const GlText&) = delete;

    // Finds the fonts and makes the atlas; false with `error` when FreeType
    // or every font is missing.
    bool init(std::string& error);

    // Lays out UTF-8 `text` at `pixelSize` (lines split at '\n'); glyphs not
    // yet in the atlas are rasterised into it now.
    TextLayout layout(const std::string& text, int pixelSize, bool bold);

    GLuint atlasTexture() const { return atlas_; }
    // The atlas filled up this frame: it is emptied at the next beginFrame.
    void beginFrame();
    const std::string& fontFile() const { return fontFile_; }
    bool hasChineseFont() const { return hasCjk_; }

private:
    struct Glyph {
        float left, top, width, height, advance;  // px
        float u0, v0, u1, v1;
    };
    struct Face;
    const Glyph& glyph(std::uint32_t codepoint, int pixelSize, bool bold);
    bool place(int width, int height, int& x, int& y);
    void clearAtlas();

    std::vector<Face*> faces_;                        // preferred first
    void* library_ = nullptr;                         // FT_Library
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    GLuint atlas_ = 0;
    int atlasSize_ = 2048;
    int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
    bool full_ = false;
    bool hasCjk_ = false;
    std::string fontFile_;
};

// Decodes UTF-8; malformed bytes come out as U+FFFD one byte at a time.
std::vector<std::uint32_t> decodeUtf8(const std::string& text);

}  // namespace eng::gl
