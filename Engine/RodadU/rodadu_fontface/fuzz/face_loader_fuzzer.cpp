// Font files from outside: any bytes are opened as a face, pre-cached into a
// memory atlas, measured and hit-tested; nothing may crash or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rodadu_fontface/FreeType.h"
#include "rodadu_fontface/TypeFace.h"

namespace {

// Runs arbitrary bytes through the text code without a device. The constructor copies the input
// and opens it with loadFace; the entry point then stops if no face was stored, or pre-caches,
// lays out and measures a fixed text. Drawing only fetches the glyph entry and returns its
// advance, so the atlas is written but not read back.
class FuzzFace : public Rodad::Font::TypeFace {
public:
    FuzzFace(const uint8_t* data, size_t size) : TypeFace(12, 100), bytes_(data, data + size) { loadFace(); }
    uint32_t maxTextureSize() const override { return 512; }
    Rodad::Font::TextureInfo createTexture(int cellWidth, int cellHeight, int glyphsLeft) override {
        const auto size = textureSize(cellWidth, cellHeight, glyphsLeft);
        // One buffer serves for all atlases: a new one replaces the last and starts at zero.
        atlas_.assign(static_cast<size_t>(size.first) * size.second, 0);
        Rodad::Font::TextureInfo info;
        info.width = size.first;
        info.height = size.second;
        return info;
    }
    void blitGlyphToTexture(const FT_Bitmap& bitmap, Rodad::Font::TextureInfo& target, int x, int y, int width,
                            int rows) override {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < width; ++c) {
                const size_t tx = static_cast<size_t>(x + c), ty = static_cast<size_t>(y + r);
                // A negative sum becomes a huge size_t, so this one comparison rejects texels on
                // either side of the atlas.
                if (tx < target.width && ty < target.height) {
                    atlas_[ty * target.width + tx] = bitmap.buffer[r * bitmap.pitch + c];
                }
            }
        }
    }
    void renderText(const Rodad::Core::UTF8String& text, float x, float y, float, const float*) override {
        renderGlyphs(text, x, y);
    }
    void renderScrollingText(const Rodad::Core::UTF8String&, float, float, const Rodad::Core::Rectangle&, float,
                             const float*) override {}
    void refreshEffect() override {}
    bool loadFace() override {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(Rodad::Font::FreeType::library(), bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0,
                               &face) != 0) {
            return false;
        }
        // Stored before the size is set: a font that opens but cannot be scaled returns false yet
        // leaves face_ set, and the entry point still runs it.
        mutableData().face_ = face;
        if (FT_Set_Char_Size(face, 12 * 64, 12 * 64, 100, 100) != 0) return false;
        mutableData().hasKerning_ = FT_HAS_KERNING(face);
        return true;
    }
    bool drawClippedGlyph(const Rodad::Font::CacheEntry&, float, float, float, bool) override { return true; }
    Vector drawGlyph(uint32_t index, float, float) override {
        const Rodad::Font::CacheEntry& e = glyphEntry(index, false);
        return {e.advanceX, e.advanceY};
    }
    void bindGlyphTexture(const Rodad::Font::CacheEntry&) override {}

private:
    std::vector<FT_Byte> bytes_;
    std::vector<uint8_t> atlas_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFace face(data, size);
    if (!face.data().face_) return 0;
    face.preCacheImportantGlyphs();
    // The two escaped bytes are one UTF-8 character beyond ASCII. The space after them also ends
    // the hex escape, which would otherwise take in the following A.
    const Rodad::Core::UTF8String text("Race \xc3\xa9 AVA 123");
    face.renderGlyphs(text, 0, 0);
    // Half the measured width aims the hit test at the middle of the text.
    face.characterIndexAt(text, face.textWidth(text) / 2);
    face.lineHeight();
    return 0;
}
