/*
 * Finds fonts through fontconfig, rasterises glyphs with FreeType as they are first asked for, and
 * lays text out as quads that point into one atlas texture. layout decodes the string and fetches
 * each character through a cache; a miss renders the glyph, finds it a spot on a shelf of the
 * atlas and uploads it at once. When the atlas runs out, a flag is raised and the next beginFrame
 * empties texture and cache together. Call init first, and beginFrame before the first layout of a
 * frame, since quads already laid out keep their old atlas coordinates.
 */
#include "engine/backends/GlText.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace eng::gl {

// One opened font. The path is kept so that init can tell whether the Chinese match is the face
// that ended up first.
struct GlText::Face {
    FT_Face face = nullptr;
    std::string file;
};

namespace {

// Characters every Chinese caption of the game needs ("飘移").
constexpr FcChar32 kChineseProbe[] = {0x98D8, 0x79FB};

// A fontconfig answer; an empty file means nothing was found. The index picks a face inside a
// collection file that holds several.
struct FontFile {
    std::string file;
    int index = 0;
    bool coversChinese = false;
};

// Asks fontconfig for the closest font to a pattern. The closest is not always a fit, so the
// charset of the match is checked for the probe characters instead of trusting the request.
FontFile matchFont(const char* patternText, bool wantChinese) {
    FontFile out;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(patternText));
    if (!pattern) return out;
    if (wantChinese) {
        FcCharSet* chars = FcCharSetCreate();
        for (FcChar32 c : kChineseProbe) FcCharSetAddChar(chars, c);
        FcPatternAddCharSet(pattern, FC_CHARSET, chars);
        FcCharSetDestroy(chars);
    }
    // FcFontMatch expects both substitutions to have been made on the pattern: the user's
    // configuration first, then defaults for what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        // The string belongs to the match pattern, so it is copied before that is destroyed below.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            out.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
        FcCharSet* coverage = nullptr;
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &coverage) == FcResultMatch && coverage) {
            out.coversChinese = true;
            for (FcChar32 c : kChineseProbe) out.coversChinese = out.coversChinese && FcCharSetHasChar(coverage, c);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return out;
}

// Packs what makes a rendered glyph distinct into separate bit ranges: codepoint in bits 0 to 21,
// size in 22 to 37, bold in 39, face from 40 up. Face 0, 'A', 16 px, not bold gives 0x4000041.
// Sizes come from layout clamped to 512, so the 16 bits lose nothing.
std::uint64_t glyphKey(int face, std::uint32_t codepoint, int pixelSize, bool bold) {
    return (static_cast<std::uint64_t>(face) << 40) | (static_cast<std::uint64_t>(bold) << 39) |
           (static_cast<std::uint64_t>(pixelSize & 0xFFFF) << 22) | (codepoint & 0x3FFFFF);
}

}  // namespace

std::vector<std::uint32_t> decodeUtf8(const std::string& text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        // The lead byte tells how many continuation bytes follow and carries the top bits; each of
        // the others adds six. E9 A3 98 starts with 9, then takes in 0x23 and 0x18, and ends as
        // 0x98D8.
        std::size_t extra = 0;
        std::uint32_t cp = c;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else if (c >= 0x80) {
            // Any count this large fails the bounds check below, which sends the byte down the
            // malformed path.
            extra = n;  // a stray continuation byte or an invalid lead
        }
        bool ok = i + extra < n;
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = s[i + k];
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Stepping one byte instead of the whole sequence lets a good character right after a
        // broken one survive: E9 A3 'A' gives two U+FFFD and then 'A'.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

GlText::GlText() = default;

GlText::~GlText() {
    // Faces go before the library, because FT_Done_FreeType also destroys the faces it still
    // holds.
    for (Face* f : faces_) {
        if (f->face) FT_Done_Face(f->face);
        delete f;
    }
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
    if (atlas_) glDeleteTextures(1, &atlas_);
}

bool GlText::init(std::string& error) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        error = "FreeType does not start (install libfreetype6)";
        return false;
    }
    library_ = lib;
    if (!FcInit()) log::error("fontconfig does not start; looking for fonts by name only");

    const FontFile chinese = matchFont("sans-serif:lang=zh-cn", true);
    const FontFile latin = matchFont("sans-serif:weight=bold", false);
    const bool chineseMatched = !chinese.file.empty() && chinese.coversChinese;
    std::vector<FontFile> files;
    // The order here is the order in which glyph searches: a font with the Chinese characters,
    // then the Latin one, then a match without them as a last resort.
    if (chineseMatched) files.push_back(chinese);
    if (!latin.file.empty()) files.push_back(latin);
    if (!chinese.file.empty() && !chinese.coversChinese) files.push_back(chinese);
    for (const FontFile& f : files) {
        FT_Face face = nullptr;
        if (FT_New_Face(lib, f.file.c_str(), f.index, &face) != 0) {
            // Fontconfig's cache still lists a file that is gone, truncated
            // or not readable by this user.
            log::error("font file " + f.file + " does not open in FreeType; skipped (fix: reinstall the package "
                       "that owns it, or make it readable, then run fc-cache -f)");
            continue;
        }
        faces_.push_back(new Face{face, f.file});
    }
    // The Chinese face is the first one when it opened; one that fontconfig
    // matched but FreeType could not open leaves the captions as boxes all
    // the same.
    hasCjk_ = chineseMatched && !faces_.empty() && faces_.front()->file == chinese.file;
    if (!hasCjk_)
        log::error(std::string(chineseMatched ? "the font with Chinese characters that fontconfig found does not open"
                                              : "no font with Chinese characters found through fontconfig") +
                   "; Chinese labels show as boxes (install fonts-wqy-microhei or fonts-noto-cjk: scripts/setup does)");
    // layout and glyph use the first face without checking, so init must not succeed with none.
    if (faces_.empty()) {
        error = "no usable font found through fontconfig (install fonts-wqy-microhei and fonts-dejavu-core)";
        return false;
    }
    fontFile_ = faces_.front()->file;
    log::info("UI font: " + fontFile_ + (faces_.size() > 1 ? " (fallback " + faces_[1]->file + ")" : ""));

    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // The atlas has no mipmaps, and the default minifying filter would leave such a texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    clearAtlas();
    return true;
}

// Allocates or wipes the atlas and resets the packing. The cache has to go with the texels, as its
// entries hold coordinates into them. Zeros matter because linear filtering reads the gaps between
// glyphs.
void GlText::clearAtlas() {
    std::vector<unsigned char> zeros(static_cast<std::size_t>(atlasSize_) * static_cast<std::size_t>(atlasSize_), 0);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlasSize_, atlasSize_, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
    glyphs_.clear();
    shelfX_ = shelfY_ = 1;
    shelfHeight_ = 0;
    full_ = false;
}

void GlText::beginFrame() {
    if (full_) clearAtlas();
}

// Packs glyphs left to right on shelves as tall as their tallest glyph, with a texel free between
// them. At shelfX_ 2030 a glyph 20 wide needs 2051 > 2048, so it opens a new shelf; after a shelf
// at y = 1 of height 30, that one starts at 32. On false, x and y are untouched.
bool GlText::place(int width, int height, int& x, int& y) {
    if (shelfX_ + width + 1 > atlasSize_) {
        shelfX_ = 1;
        shelfY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    if (shelfY_ + height + 1 > atlasSize_) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += width + 1;
    shelfHeight_ = std::max(shelfHeight_, height);
    return true;
}

// Returns the cached glyph or renders it now. The first face that has the character wins; if none
// does, index 0 of the first face draws its missing-glyph box. The reference survives later
// inserts but not clearAtlas.
const GlText::Glyph& GlText::glyph(std::uint32_t codepoint, int pixelSize, bool bold) {
    int faceIndex = 0;
    FT_UInt index = 0;
    for (std::size_t i = 0; i < faces_.size() && index == 0; ++i) {
        index = FT_Get_Char_Index(faces_[i]->face, codepoint);
        if (index != 0) faceIndex = static_cast<int>(i);
    }
    const std::uint64_t key = glyphKey(faceIndex, codepoint, pixelSize, bold);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

    Glyph g{};
    FT_Face face = faces_[static_cast<std::size_t>(faceIndex)]->face;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
        // Emboldening has to come before rendering, since it changes the outline, and before the
        // advance is read, since it widens that as well.
        if (bold) FT_GlyphSlot_Embolden(face->glyph);
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = face->glyph->bitmap;
            g.left = static_cast<float>(face->glyph->bitmap_left);
            g.top = static_cast<float>(face->glyph->bitmap_top);
            g.width = static_cast<float>(bm.width);
            g.height = static_cast<float>(bm.rows);
            g.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
            int x = 0, y = 0;
            // A space has no bitmap but still keeps its advance.
            if (bm.width > 0 && bm.rows > 0) {
                if (place(static_cast<int>(bm.width), static_cast<int>(bm.rows), x, y)) {
                    glBindTexture(GL_TEXTURE_2D, atlas_);
                    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                    // FreeType may pad its rows, so they are copied tightly packed to match the
                    // upload.
                    std::vector<unsigned char> rows(static_cast<std::size_t>(bm.width) * bm.rows);
                    for (unsigned r = 0; r < bm.rows; ++r)
                        std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch, bm.width,
                                    rows.begin() + static_cast<std::ptrdiff_t>(r) * bm.width);
                    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, static_cast<GLsizei>(bm.width),
                                    static_cast<GLsizei>(bm.rows), GL_RED, GL_UNSIGNED_BYTE, rows.data());
                    const float s = static_cast<float>(atlasSize_);
                    g.u0 = static_cast<float>(x) / s;
                    g.v0 = static_cast<float>(y) / s;
                    g.u1 = static_cast<float>(x + static_cast<int>(bm.width)) / s;
                    g.v1 = static_cast<float>(y + static_cast<int>(bm.rows)) / s;
                } else {
                    // Drawn blank this frame; the atlas starts over next frame.
                    full_ = true;
                    g.width = g.height = 0;
                }
            }
        }
    }
    // A glyph that failed to load or render is cached as all zeros, so it is not tried again until
    // the atlas is cleared.
    return glyphs_.emplace(key, g).first->second;
}

// Walks a pen along the text, y up, with the first baseline at 0. There is one more line than
// there are '\n', so an empty string gives one line of width 0. Line ends count quads, not
// characters: "A B" ends at 2.
TextLayout GlText::layout(const std::string& text, int pixelSize, bool bold) {
    TextLayout out;
    pixelSize = std::clamp(pixelSize, 4, 512);
    FT_Face metricsFace = faces_.front()->face;
    FT_Set_Pixel_Sizes(metricsFace, 0, static_cast<FT_UInt>(pixelSize));
    out.ascender = static_cast<float>(metricsFace->size->metrics.ascender) / 64.0f;
    // FreeType measures in 1/64 px and gives the descender as negative.
    out.descender = -static_cast<float>(metricsFace->size->metrics.descender) / 64.0f;
    out.lineHeight = std::max(static_cast<float>(metricsFace->size->metrics.height) / 64.0f,
                              out.ascender + out.descender);
    float penX = 0, penY = 0;
    for (std::uint32_t cp : decodeUtf8(text)) {
        if (cp == '\n') {
            out.lineWidths.push_back(penX);
            out.lineGlyphEnd.push_back(static_cast<int>(out.glyphs.size()));
            penX = 0;
            penY -= out.lineHeight;
            continue;
        }
        if (cp == '\r') continue;
        const Glyph& g = glyph(cp, pixelSize, bold);
        if (g.width > 0 && g.height > 0) {
            // Rounding the box and not the pen keeps texels on whole pixels without letting the
            // error add up along the line.
            const float x0 = std::round(penX + g.left), y1 = penY + g.top;
            // The bitmap's first row is its top, so the lower edge takes v1 and the upper edge v0.
            out.glyphs.push_back({x0, y1 - g.height, x0 + g.width, y1, g.u0, g.v1, g.u1, g.v0});
        }
        penX += g.advance;
    }
    out.lineWidths.push_back(penX);
    out.lineGlyphEnd.push_back(static_cast<int>(out.glyphs.size()));
    return out;
}

}  // namespace eng::gl
