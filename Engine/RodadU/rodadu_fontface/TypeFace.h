// The GUI's font face: one FreeType face at a point size and resolution,
// whose glyphs are rendered once into alpha atlas textures and then measured
// and drawn from there. The drawing back ends make the textures, upload
// glyph bitmaps and draw glyph quads.
#pragma once

#include <d3d9.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "rodadu/core/Geometry.h"
#include "rodadu/core/Signal.h"
#include "rodadu/core/UTF8String.h"

namespace Rodad {
namespace Font {

// A cached glyph: its cell in the atlas and its metrics in pixels. An empty
// entry (no pixels, no advance) stands for a glyph that could not be made.
struct CacheEntry {
    int textureIndex_ = 0;
    float uMin = 0.0f, vMin = 0.0f, uMax = 0.0f, vMax = 0.0f;
    int width = 0, height = 0;
    float advanceX = 0.0f, advanceY = 0.0f;
    float bearingX = 0.0f, bearingY = 0.0f;
};

// An atlas texture, one alpha byte a texel; null when creation failed.
struct TextureInfo {
    IDirect3DTexture9* texture_ = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct TypeFaceData {
    int pointSize_ = 0;
    int resolution_ = 0;
    FT_Face face_ = nullptr;
    std::map<uint32_t, CacheEntry> glyphs_;
    int penX_ = 0;
    int penY_ = 0;
    std::vector<TextureInfo> textures_;
    bool hasKerning_ = false;
};

class TypeFace : public SlotHolder {
public:
    typedef std::pair<float, float> Vector;

    // Takes the FreeType library; the back end opens the face.
    TypeFace(int pointSize, int resolution);
    ~TypeFace() override;
    TypeFace(const TypeFace&) = delete;
    TypeFace& operator=(const TypeFace&) = delete;

    virtual uint32_t maxTextureSize() const = 0;
    virtual TextureInfo createTexture(int cellWidth, int cellHeight, int glyphsLeft) = 0;
    virtual void blitGlyphToTexture(const FT_Bitmap& bitmap, TextureInfo& target, int x, int y, int width,
                                    int rows) = 0;
    virtual void renderText(const Core::UTF8String& text, float x, float y, float depth, const float colour[4]) = 0;
    virtual void renderScrollingText(const Core::UTF8String& text, float x, float y, const Core::Rectangle& box,
                                     float depth, const float colour[4]) = 0;
    // Empties the cache and releases every atlas texture.
    virtual void releaseTextures();
    virtual void refreshEffect() = 0;
    virtual std::string describeMemory(int& totalA, int& totalB, int flags);
    virtual bool loadFace() = 0;
    virtual bool drawClippedGlyph(const CacheEntry& entry, float x, float y, float visibleWidth, bool cutSide) = 0;
    virtual Vector drawGlyph(uint32_t glyphIndex, float x, float y) = 0;
    virtual void bindGlyphTexture(const CacheEntry& entry) = 0;

    // The cached entry; load false gives the replacement glyph for one not
    // cached yet, load true renders it.
    const CacheEntry& glyphEntry(uint32_t glyphIndex, bool load);
    std::pair<uint32_t, uint32_t> textureSize(int cellWidth, int cellHeight, int glyphsLeft) const;
    // A new atlas's size for the cells still to place, its texture not made yet.
    TextureInfo atlasInfo(int cellWidth, int cellHeight, int glyphsLeft) const {
        TextureInfo info;
        std::tie(info.width, info.height) = textureSize(cellWidth, cellHeight, glyphsLeft);
        return info;
    }
    uint32_t textureWidth(int cellWidth, int glyphsLeft) const;
    static uint32_t nextPowerOfTwo(uint32_t n);
    std::pair<int, int> maxGlyphSize() const;
    // The cell every glyph is placed in: the face's glyph box, or, when that
    // box passes the texture limit, the largest bitmap among the important
    // glyphs and the replacement glyph.
    std::pair<int, int> glyphCell();
    Vector kerning(uint32_t previous, uint32_t glyphIndex) const;
    float ascender() const;
    float descender() const;
    float lineHeight() const;
    float textWidth(const Core::UTF8String& text);
    int characterIndexAt(const Core::UTF8String& text, float x);
    // Draws from the pen and returns where the pen ends.
    Vector renderGlyphs(const Core::UTF8String& text, float x = 0.0f, float y = 0.0f);
    void preCacheImportantGlyphs();
    bool preCached() const { return preCached_; }
    void setPointSize(int points);
    void setResolution(int dotsPerInch);
    uint32_t glyphIndex(uint32_t codePoint) const;
    uint32_t replacementGlyphIndex();
    // False once the glyph cell was found too large for any texture.
    bool hasText() const { return !textless_; }

    static void setImportantGlyphs(const std::set<uint32_t>& glyphs, bool addAscii);
    static void clearImportantGlyphs();
    static const std::set<uint32_t>& importantGlyphs();

    const TypeFaceData& data() const { return *data_; }

protected:
    TypeFaceData& mutableData() { return *data_; }
    // The atlas part of releaseTextures, which the destructor runs too.
    void releaseAtlas();

private:
    void loadGlyph(uint32_t glyphIndex);
    // False when no cell fits a texture: the face then has no text.
    bool makeRoom();
    void addTexture(int cellWidth, int cellHeight);
    void insertCacheEntry(uint32_t glyphIndex, const FT_BitmapGlyph glyph, int advanceX, int advanceY);
    std::pair<int, int> importantBitmapBox();

    std::unique_ptr<TypeFaceData> data_;
    bool preCached_ = false;
    bool textless_ = false;
    bool replacementKnown_ = false;
    uint32_t replacement_ = 0;
    bool cellKnown_ = false;
    std::pair<int, int> cell_{0, 0};
};

}  // namespace Font
}  // namespace Rodad
