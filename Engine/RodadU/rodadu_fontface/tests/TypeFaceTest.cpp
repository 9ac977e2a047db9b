/*
 * Checks glyph caching, atlas layout, text measuring and font opening against FreeType itself.
 * MemoryFace supplies the drawing side of TypeFace with byte vectors in place of textures, so the
 * shared code chooses cells and hands over bitmaps that can be read back. Many tests open a second
 * FT_Face on the same file at the same size and compare bitmaps, advances and kerning with the
 * cached entries. Texture coordinates are multiplied by the atlas size to get back to texels. The
 * FreeType library is counted and shared, so a reference face must be closed while something still
 * holds the library.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rodadu/core/StandardException.h"
#include "rodadu_fontface/FreeType.h"
#include "rodadu_fontface/TypeFace.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

using Rodad::Font::CacheEntry;
using Rodad::Font::FreeType;
using Rodad::Font::TextureInfo;
using Rodad::Font::TypeFace;

namespace {

// The sans font has varying widths and kerning pairs. The mono font gives every letter one
// advance, which keeps the hit positions simple.
const std::string kTypeFaceSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kTypeFaceMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A face whose atlas lives in memory and whose drawing writes down each
// glyph's pen, so the shared algorithms can be checked texel by texel.
class MemoryFace : public TypeFace {
public:
    // The virtual call runs MemoryFace's own loadFace even during construction, and file_ and
    // limit_ are already set by then. Its result is dropped, so a failed open shows only as a null
    // face_.
    MemoryFace(const std::string& file, int points, uint32_t limit = 512)
        : TypeFace(points, 100), file_(file), limit_(limit) {
        loadFace();
    }
    uint32_t maxTextureSize() const override { return limit_; }
    // Appends one zeroed atlas per call, so an atlas has the same index here as its TextureInfo
    // has in textures_. Tests rely on that when they look up texels by textureIndex_.
    TextureInfo createTexture(int cellWidth, int cellHeight, int glyphsLeft) override {
        const auto size = textureSize(cellWidth, cellHeight, glyphsLeft);
        atlases.emplace_back(static_cast<size_t>(size.first) * size.second, 0);
        TextureInfo info;
        info.width = size.first;
        info.height = size.second;
        return info;
    }
    // Writes into the newest atlas, so the glyphs of one atlas have to be uploaded before the next
    // is created. Texels outside the target are skipped instead of written past the vector.
    void blitGlyphToTexture(const FT_Bitmap& bitmap, TextureInfo& target, int x, int y, int width, int rows) override {
        std::vector<uint8_t>& atlas = atlases.back();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < width; ++c) {
                const size_t tx = static_cast<size_t>(x + c), ty = static_cast<size_t>(y + r);
                if (tx >= target.width || ty >= target.height) continue;
                // Source rows are pitch bytes apart, which need not equal the bitmap's width,
                // while atlas rows are packed at exactly the texture's width.
                atlas[ty * target.width + tx] = bitmap.buffer[r * bitmap.pitch + c];
            }
        }
        // Counts calls, not texels, which lets a test show that a glyph without pixels is never
        // uploaded.
        ++uploads;
    }
    void renderText(const Rodad::Core::UTF8String& text, float x, float y, float, const float*) override {
        renderGlyphs(text, x, y);
    }
    void renderScrollingText(const Rodad::Core::UTF8String&, float, float, const Rodad::Core::Rectangle&, float,
                             const float*) override {}
    void refreshEffect() override {}
    bool loadFace() override {
        if (FT_New_Face(FreeType::library(), file_.c_str(), 0, &mutableData().face_) != 0) {
            mutableData().face_ = nullptr;
            return false;
        }
        // The size is in 64ths of a point, with the same value for width and height at 100 dots
        // per inch. Reference faces must use these same numbers or their bitmaps will differ.
        const FT_F26Dot6 sz = static_cast<FT_F26Dot6>(data().pointSize_) * 64;
        FT_Set_Char_Size(data().face_, sz, sz, 100, 100);
        mutableData().hasKerning_ = FT_HAS_KERNING(data().face_);
        return true;
    }
    bool drawClippedGlyph(const CacheEntry&, float, float, float, bool) override { return true; }
    // Records the entry's address and the pen before the move, then returns the advance that
    // renderGlyphs uses to move on. The stored pointers are good only while the glyph cache is not
    // cleared.
    Vector drawGlyph(uint32_t index, float x, float) override {
        const CacheEntry& e = glyphEntry(index, false);
        drawn.push_back(&e);
        pens.push_back(x);
        return {e.advanceX, e.advanceY};
    }
    void bindGlyphTexture(const CacheEntry&) override {}

    std::vector<std::vector<uint8_t>> atlases;
    std::vector<const CacheEntry*> drawn;
    std::vector<float> pens;
    int uploads = 0;

private:
    std::string file_;
    uint32_t limit_;
};

class RodaduTypeFace : public ::testing::Test {
protected:
    void TearDown() override {
        // The list of important glyphs is static and shared by all faces, so it is emptied to keep
        // one test from affecting the next. Faces local to the test body are destroyed by now,
        // hence the zero user count.
        TypeFace::clearImportantGlyphs();
        EXPECT_EQ(FreeType::userCount(), 0);
    }
};

TEST_F(RodaduTypeFace, AtlasSizesArePowersOfTwoUpToTheLimit) {
    MemoryFace face(kTypeFaceSans, 12);
    // Cells of 16 texels for 96 glyphs would need 1536 in one row, so the width stops at the limit
    // of 512 and rows are stacked. Ten cells of 5 by 7 need 50 texels and fit 64 by 8. With 2000
    // glyphs both sides stop at the limit, and the rest must go to further textures.
    const struct {
        int w, h, left;
        uint32_t width, height;
    } cases[] = {{16, 20, 96, 512, 128}, {16, 20, 1, 32, 64}, {16, 20, 2000, 512, 512}, {5, 7, 10, 64, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(face.textureSize(c.w, c.h, c.left), std::make_pair(c.width, c.height)) << c.w << " " << c.left;
    }
    // A value that is already a power of two is kept, and one more goes to the next power.
    EXPECT_EQ(TypeFace::nextPowerOfTwo(2048), 2048u);
    EXPECT_EQ(TypeFace::nextPowerOfTwo(2049), 4096u);
}

// 96 glyphs in code-point order, the space first at (1, 1) with no pixels,
// every cell one column after the last bitmap, rows one cell apart, and each
// cell byte for byte FreeType's own rendering of the glyph.
TEST_F(RodaduTypeFace, PreCachingFillsTheAtlasInCodePointOrderWithFreeTypesBitmaps) {
    MemoryFace face(kTypeFaceSans, 12);
    face.preCacheImportantGlyphs();
    EXPECT_TRUE(face.preCached());
    EXPECT_EQ(TypeFace::importantGlyphs().size(), 96u);
    EXPECT_EQ(face.data().glyphs_.size(), 96u);
    ASSERT_EQ(face.data().textures_.size(), 1u);
    const TextureInfo& atlas = face.data().textures_[0];
    const CacheEntry& space = face.glyphEntry(face.glyphIndex(' '), false);
    EXPECT_EQ(space.width, 0);
    EXPECT_FLOAT_EQ(space.uMin * atlas.width, 1.0f);
    EXPECT_FLOAT_EQ(space.vMin * atlas.height, 1.0f);
    EXPECT_GT(space.advanceX, 0.0f);
    const CacheEntry& bang = face.glyphEntry(face.glyphIndex('!'), false);
    // The space starts at column 1 with no width, and one empty column follows each bitmap: 1 + 0
    // + 1 puts the next glyph at column 2.
    EXPECT_FLOAT_EQ(bang.uMin * atlas.width, 2.0f);
    EXPECT_EQ(face.uploads, 95);  // the 94 printables but the space, and U+FFFD

    // A separate face is needed because FreeType renders into the one glyph slot of a face, and
    // using the tested face would disturb its state.
    FT_Face reference = nullptr;
    ASSERT_EQ(FT_New_Face(FreeType::library(), kTypeFaceSans.c_str(), 0, &reference), 0);
    FT_Set_Char_Size(reference, 12 * 64, 12 * 64, 100, 100);
    const int cellHeight = face.maxGlyphSize().second;
    float lastV = 0.0f;
    int rowsSeen = 1;
    for (uint32_t c = 0x21; c <= 0x7E; ++c) {
        const CacheEntry& e = face.glyphEntry(face.glyphIndex(c), false);
        // A larger vMin than the previous glyph's means a new row has begun. The first glyph is
        // left out because lastV starts at 0 while the first row starts at texel 1, which would
        // look like a row change.
        if (e.vMin > lastV && c > 0x21) {
            EXPECT_FLOAT_EQ((e.vMin - lastV) * atlas.height, static_cast<float>(cellHeight));
            EXPECT_FLOAT_EQ(e.uMin * atlas.width, 1.0f);
            ++rowsSeen;
        }
        lastV = e.vMin;
        // Hinting changes outlines and therefore pixels, so the reference has to be loaded without
        // it for the bytes to match the cached glyphs.
        ASSERT_EQ(FT_Load_Glyph(reference, FT_Get_Char_Index(reference, c), FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(FT_Render_Glyph(reference->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& b = reference->glyph->bitmap;
        ASSERT_EQ(e.width, static_cast<int>(b.width)) << c;
        ASSERT_EQ(e.height, static_cast<int>(b.rows)) << c;
        EXPECT_EQ(e.bearingX, static_cast<float>(reference->glyph->bitmap_left)) << c;
        // FreeType measures bitmap_top upwards from the baseline, while the pen's y grows
        // downwards. A glyph reaching 9 pixels above the baseline is stored as -9.
        EXPECT_EQ(e.bearingY, -static_cast<float>(reference->glyph->bitmap_top)) << c;
        // Adding a half before the cut rounds to the nearest texel. Without it a product of 2.9999
        // would become column 2 instead of 3.
        const size_t x0 = static_cast<size_t>(e.uMin * atlas.width + 0.5f);
        const size_t y0 = static_cast<size_t>(e.vMin * atlas.height + 0.5f);
        for (unsigned r = 0; r < b.rows; ++r) {
            for (unsigned col = 0; col < b.width; ++col) {
                ASSERT_EQ(face.atlases[0][(y0 + r) * atlas.width + x0 + col], b.buffer[r * b.pitch + col])
                    << "glyph " << c << " at " << col << ", " << r;
            }
        }
    }
    // Makes sure the row checks in the loop ran at all, since a single-row atlas would pass them
    // untested.
    EXPECT_GT(rowsSeen, 1);
    // Closed before the tested face leaves scope, because that face is what keeps the FreeType
    // library alive here.
    FT_Done_Face(reference);
}

// Advances and kerning of every printable pair, against FreeType asked
// directly, at two sizes.
TEST_F(RodaduTypeFace, PairWidthsAreFreeTypesAdvancesAndKerning) {
    for (int points : {12, 24}) {
        MemoryFace face(kTypeFaceSans, points);
        face.preCacheImportantGlyphs();
        FT_Face reference = nullptr;
        ASSERT_EQ(FT_New_Face(FreeType::library(), kTypeFaceSans.c_str(), 0, &reference), 0);
        FT_Set_Char_Size(reference, points * 64, points * 64, 100, 100);
        ASSERT_TRUE(FT_HAS_KERNING(reference));
        int kerned = 0;
        // The printable range has 95 characters, so both loops together compare 9025 pairs for
        // each size.
        for (uint32_t a = 0x20; a <= 0x7E; ++a) {
            for (uint32_t b = 0x20; b <= 0x7E; ++b) {
                const FT_UInt ia = FT_Get_Char_Index(reference, a), ib = FT_Get_Char_Index(reference, b);
                FT_Fixed advA = 0, advB = 0;
                // Advances come in 16.16 fixed point and are cut to whole pixels by the shift, so
                // 11.6 becomes 11. Kerning comes in 64ths of a pixel and keeps its fraction: -96
                // is -1.5. Cutting the sum instead of each advance would give other widths.
                FT_Get_Advance(reference, ia, FT_LOAD_NO_HINTING, &advA);
                FT_Get_Advance(reference, ib, FT_LOAD_NO_HINTING, &advB);
                FT_Vector k{};
                FT_Get_Kerning(reference, ia, ib, FT_KERNING_DEFAULT, &k);
                // Counts the pairs that really have kerning, so the test cannot pass with a font
                // whose kerning is zero throughout.
                kerned += k.x != 0;
                const std::string text{static_cast<char>(a), static_cast<char>(b)};
                const float expected =
                    static_cast<float>(advA >> 16) + static_cast<float>(k.x) / 64.0f + static_cast<float>(advB >> 16);
                ASSERT_FLOAT_EQ(face.textWidth(text), expected) << text << " at " << points;
            }
        }
        EXPECT_GT(kerned, 0);
        FT_Done_Face(reference);
    }
}

TEST_F(RodaduTypeFace, TextWidthIsThePenTravelAndOtherCharactersAreTheReplacement) {
    MemoryFace face(kTypeFaceSans, 12);
    face.preCacheImportantGlyphs();
    // The capitals bring kerning into the sum, and the last character takes two bytes in UTF-8, so
    // measuring and drawing must both decode it as one.
    const Rodad::Core::UTF8String text("AVAWAY To, caf\xc3\xa9");
    const TypeFace::Vector end = face.renderGlyphs(text, 10.0f, 20.0f);
    EXPECT_FLOAT_EQ(end.first - 10.0f, face.textWidth(text));
    EXPECT_FLOAT_EQ(end.second, 20.0f);
    // The e with acute, not cached, comes out as U+FFFD.
    const CacheEntry& replacement = face.glyphEntry(face.replacementGlyphIndex(), false);
    // Addresses are compared, not values: the glyph drawn last must be the very cache entry of the
    // replacement.
    EXPECT_EQ(face.drawn.back(), &replacement);
    EXPECT_FLOAT_EQ(face.textWidth("\xc3\xa9"), replacement.advanceX);
    // Measuring and drawing an uncached character must not add it to the cache, so the 96 entries
    // are unchanged.
    EXPECT_EQ(face.data().glyphs_.size(), 96u);
    EXPECT_FLOAT_EQ(face.textWidth(""), 0.0f);
    // Another font has its own index for U+FFFD.
    MemoryFace mono(kTypeFaceMono, 12);
    // This face has cached nothing, so its replacement index comes from the font. An index kept
    // from one face would select a wrong glyph in another.
    EXPECT_NE(mono.replacementGlyphIndex(), 0u);
    EXPECT_NE(mono.replacementGlyphIndex(), face.replacementGlyphIndex());
    // Kerning needs two real glyphs.
    EXPECT_EQ(face.kerning(0, face.glyphIndex('V')), TypeFace::Vector(0.0f, 0.0f));
    EXPECT_EQ(face.kerning(face.glyphIndex('A'), 0), TypeFace::Vector(0.0f, 0.0f));
    // The descender is a positive distance below the baseline, so the line height is a sum and not
    // a difference.
    EXPECT_FLOAT_EQ(face.lineHeight(), face.ascender() + face.descender());
    EXPECT_GT(face.descender(), 0.0f);
}

TEST_F(RodaduTypeFace, CharacterHitsCountCodePointsAndBoundariesBelongToTheEarlier) {
    MemoryFace face(kTypeFaceMono, 12);
    face.preCacheImportantGlyphs();
    const float w = face.textWidth("a");
    // Four characters in five bytes. Were bytes counted, the z would have index 4 instead of 3.
    const Rodad::Core::UTF8String text("ab\xc3\xa9z");
    const struct {
        float x;
        int index;
    } cases[] = {{-1.0f, -1}, {0.0f, 0}, {w, 0}, {w + 0.5f, 1}, {2 * w + 0.5f, 2}, {3 * w + 0.5f, 3}, {4 * w + 1, -1}};
    // A position exactly one width in still belongs to the first character, and half a pixel
    // further belongs to the second. Positions before the text or past its end give -1.
    for (const auto& c : cases) EXPECT_EQ(face.characterIndexAt(text, c.x), c.index) << c.x;
}

// A glyph FreeType cannot load is cached as an empty entry; a cell wider
// than any texture leaves the face without text, said once.
TEST_F(RodaduTypeFace, GlyphsAndCellsThatCannotBeMade) {
    MemoryFace face(kTypeFaceSans, 12);
    // The index lies far beyond the font's glyphs, so loading fails. The blank entry still enters
    // the cache under that index, with no size and no advance.
    const CacheEntry& bad = face.glyphEntry(0x7fffffu, true);
    EXPECT_EQ(bad.width, 0);
    EXPECT_EQ(bad.advanceX, 0.0f);
    EXPECT_EQ(face.data().glyphs_.count(0x7fffffu), 1u);
    // The capture has to exist before the face caches its glyphs, as that is when the message is
    // written.
    LogCapture log;
    // With a limit of 8 texels no cell of this size fits, so caching ends without an atlas and the
    // face measures every text as zero.
    MemoryFace tiny(kTypeFaceSans, 12, 8);
    tiny.preCacheImportantGlyphs();
    EXPECT_FALSE(tiny.hasText());
    EXPECT_EQ(tiny.textWidth("abc"), 0.0f);
    EXPECT_TRUE(tiny.data().textures_.empty());
    EXPECT_EQ(log.count("does not fit a texture of 8"), 1u);
}

// At a large size the face's box (several em wide in DejaVu Sans) passes the
// texture limit while every glyph shown fits: the cells then come from the
// glyphs' own bitmaps, each cached byte for byte as FreeType renders it, no
// two overlapping. Only glyphs larger than a texture leave the face textless.
TEST_F(RodaduTypeFace, ALargeSizeSizesItsCellsByItsGlyphs) {
    // At 100 dots per inch an em is about 222 pixels at 160 points and about 556 at 400. The first
    // leaves room for single glyphs in 512 texels, the second does not.
    const struct {
        int points;
        bool text;
        const char* said;
    } cases[] = {{160, true, "its cells are sized by its glyphs"}, {400, false, "does not fit a texture of 512"}};
    for (const auto& c : cases) {
        LogCapture log;
        MemoryFace face(kTypeFaceSans, c.points);
        ASSERT_GT(face.maxGlyphSize().first, 510) << c.points << ": the box alone would not fit";
        face.preCacheImportantGlyphs();
        EXPECT_EQ(face.hasText(), c.text) << c.points;
        EXPECT_EQ(log.count(c.said), 1u) << c.points;
        // The textless face has no cells to compare. Leaving here comes before the reference face
        // is opened, so nothing stays open.
        if (!c.text) {
            EXPECT_EQ(face.textWidth("3"), 0.0f);
            continue;
        }
        EXPECT_GT(face.textWidth("3"), 100.0f);
        FT_Face reference = nullptr;
        ASSERT_EQ(FT_New_Face(FreeType::library(), kTypeFaceSans.c_str(), 0, &reference), 0);
        FT_Set_Char_Size(reference, c.points * 64, c.points * 64, 100, 100);
        struct Cell {
            int texture, x, y, w, h;
        };
        std::vector<Cell> cells;
        // Goes through the same list that filled the cache, so the entries looked up here are
        // cached ones. They may be spread over several atlases, and each lookup has to go through
        // the entry's own textureIndex_.
        for (uint32_t code : TypeFace::importantGlyphs()) {
            const uint32_t index = face.glyphIndex(code);
            const CacheEntry& e = face.glyphEntry(index, false);
            ASSERT_LT(static_cast<size_t>(e.textureIndex_), face.data().textures_.size());
            const TextureInfo& atlas = face.data().textures_[static_cast<size_t>(e.textureIndex_)];
            EXPECT_LE(atlas.width, 512u);
            EXPECT_LE(atlas.height, 512u);
            const int x0 = static_cast<int>(e.uMin * static_cast<float>(atlas.width) + 0.5f);
            const int y0 = static_cast<int>(e.vMin * static_cast<float>(atlas.height) + 0.5f);
            // These stop the test at once, because the texel loop below would otherwise read past
            // a row or past the end of the atlas.
            ASSERT_LE(x0 + e.width, static_cast<int>(atlas.width)) << code;
            ASSERT_LE(y0 + e.height, static_cast<int>(atlas.height)) << code;
            ASSERT_EQ(FT_Load_Glyph(reference, index, FT_LOAD_NO_HINTING), 0);
            ASSERT_EQ(FT_Render_Glyph(reference->glyph, FT_RENDER_MODE_NORMAL), 0);
            const FT_Bitmap& b = reference->glyph->bitmap;
            ASSERT_EQ(e.width, static_cast<int>(b.width)) << code;
            ASSERT_EQ(e.height, static_cast<int>(b.rows)) << code;
            const std::vector<uint8_t>& texels = face.atlases[static_cast<size_t>(e.textureIndex_)];
            for (unsigned r = 0; r < b.rows; ++r) {
                for (unsigned col = 0; col < b.width; ++col) {
                    ASSERT_EQ(texels[(static_cast<size_t>(y0) + r) * atlas.width + static_cast<size_t>(x0) + col],
                              b.buffer[r * b.pitch + col])
                        << "glyph " << code << " at " << col << ", " << r;
                }
            }
            // Glyphs without pixels, such as the space, cover no texels and cannot overlap
            // anything, so they are left out.
            if (e.width * e.height > 0) cells.push_back({e.textureIndex_, x0, y0, e.width, e.height});
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            for (size_t j = i + 1; j < cells.size(); ++j) {
                const Cell &a = cells[i], &b = cells[j];
                // Two cells are apart when they lie in different atlases or when one ends at or
                // before the other begins on either axis. Touching is allowed: a cell at x 1 with
                // width 10 ends at 11, where the next may start.
                const bool apart = a.texture != b.texture || a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y ||
                                   b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << "cells " << i << " and " << j << " overlap";
            }
        }
        FT_Done_Face(reference);
    }
}

TEST_F(RodaduTypeFace, TheLibraryLivesWhileItHasUsers) {
    EXPECT_EQ(FreeType::userCount(), 0);
    // The first acquire creates the library and the second shares the same handle. One release
    // leaves it in place, and only the release that brings the count to zero makes the handle
    // null.
    FreeType::acquire();
    FT_Library first = FreeType::library();
    FreeType::acquire();
    EXPECT_EQ(FreeType::library(), first);
    EXPECT_EQ(FreeType::userCount(), 2);
    FreeType::release();
    EXPECT_NE(FreeType::library(), nullptr);
    FreeType::release();
    EXPECT_EQ(FreeType::library(), nullptr);
    {
        // Being constructed and destroyed is enough for a face to take and return one use, so no
        // face needs explicit calls.
        MemoryFace face(kTypeFaceSans, 12);
        EXPECT_EQ(FreeType::userCount(), 1);
    }
    EXPECT_EQ(FreeType::userCount(), 0);
}

TEST_F(RodaduTypeFace, ResizingRebuildsTheAtlasOnDemand) {
    MemoryFace face(kTypeFaceSans, 12);
    face.preCacheImportantGlyphs();
    const float before = face.textWidth("M");
    // Setting the size it already has keeps the cache, so the expensive rendering is not repeated.
    face.setPointSize(12);
    EXPECT_EQ(face.data().glyphs_.size(), 96u);
    // A new size makes cached bitmaps and advances wrong, so glyphs and textures are dropped
    // together. They come back only when preCacheImportantGlyphs is called again.
    face.setPointSize(24);
    EXPECT_TRUE(face.data().glyphs_.empty());
    EXPECT_TRUE(face.data().textures_.empty());
    face.preCacheImportantGlyphs();
    // The factor is 1.5 and not 2 because advances are cut to whole pixels, so doubling the size
    // need not double the width exactly.
    EXPECT_GT(face.textWidth("M"), before * 1.5f);
    // Resolution sets the pixel size just as points do, so changing it empties the cache too.
    face.setResolution(72);
    EXPECT_TRUE(face.data().glyphs_.empty());
}

}  // namespace

// Font files that are missing, empty, cut, lie about their tables or pass
// 16 MiB are refused before or by FreeType, each said once; a good one opens.
TEST_F(RodaduTypeFace, BadFontFilesAreRefusedAndSaid) {
    TempFolder folder("rodadu_fonts");
    std::ifstream in(kTypeFaceSans, std::ios::binary);
    const std::string sans((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(sans.size(), 1000u);
    folder.write("empty.ttf", "");
    // The first 200 bytes hold the 12-byte header and 11 whole 16-byte table records, with no room
    // for the tables they point to.
    folder.write("cut.ttf", sans.substr(0, 200));
    // A table directory of 40 entries whose every offset points past the end.
    std::string lying = sans.substr(0, 12 + 16 * 40);
    // Each record keeps its offset in bytes 8 to 11, so the first one is at 12 + 8 = 20. The
    // length 4 is given to the string because its last byte is zero and would otherwise end it
    // early.
    for (size_t entry = 0; entry < 40; ++entry)
        lying.replace(12 + 16 * entry + 8, 4, std::string("\x7f\xff\xff\x00", 4));
    folder.write("lying.ttf", lying);
    folder.write("text.ttf", "this is not a font at all");
    folder.write("huge.ttf", "");
    // One byte over the limit is the smallest size that must be refused. Resizing the empty file
    // reaches it without writing 16 MiB from memory.
    std::filesystem::resize_file(folder / "huge.ttf", Rodad::Font::kMaxFontFileBytes + 1);
    const struct {
        const char* file;
        const char* said;
    } cases[] = {{"none.ttf", "none.ttf is refused: it cannot be read"},
                 {"empty.ttf", "empty.ttf is refused: it is empty"},
                 {"cut.ttf", "cut.ttf is refused: FreeType cannot read it"},
                 {"lying.ttf", "lying.ttf is refused: FreeType cannot read it"},
                 {"text.ttf", "text.ttf is refused: FreeType cannot read it"},
                 {"huge.ttf", "huge.ttf is refused: it passes 16777216 bytes"}};
    // No MemoryFace exists in this test to hold the library, so this object takes a use for the
    // whole body. Its destructor gives the use back even when an ASSERT leaves early, which keeps
    // the count in TearDown at zero.
    struct Library {
        Library() { FreeType::acquire(); }
        ~Library() { FreeType::release(); }
    } library;
    for (const auto& c : cases) {
        LogCapture log;
        // Starts as a non-null pointer that is never followed, so the null check below proves that
        // openFace clears it on failure.
        FT_Face face = reinterpret_cast<FT_Face>(&folder);
        EXPECT_FALSE(FreeType::openFace(folder / c.file, &face)) << c.file;
        EXPECT_EQ(face, nullptr) << c.file;
        EXPECT_EQ(log.count(c.said), 1u) << c.file;
        // The total is checked as well as the expected text, so a second message with other words
        // would also fail.
        EXPECT_EQ(log.count(), 1u) << c.file;
    }
    LogCapture log;
    FT_Face good = nullptr;
    EXPECT_TRUE(FreeType::openFace(kTypeFaceSans, &good));
    ASSERT_NE(good, nullptr);
    EXPECT_GT(good->num_glyphs, 0);
    FT_Done_Face(good);
    // Opening a good font must succeed without logging anything.
    EXPECT_EQ(log.count(), 0u);
}

// The face loader's whole-font seed is a real face of our own (make_seed_font.py): it opens, its letters and
// digits go into the atlas with ink, a character it lacks is its missing-glyph box, and its one kerning pair
// narrows "AV" by what FreeType reads from the kern table.
TEST_F(RodaduTypeFace, TheFaceLoadersSeedFontIsAWholeFace) {
    const std::string seed = std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/face_loader_fuzzer/seed_face.ttf";
    ASSERT_TRUE(std::filesystem::exists(seed)) << seed;
    MemoryFace face(seed, 24);
    // The constructor does not report a failed open, so the test stops here before anything uses
    // the face.
    ASSERT_NE(face.data().face_, nullptr);
    EXPECT_TRUE(face.data().hasKerning_);
    face.preCacheImportantGlyphs();
    for (char c : std::string("RaceAV123")) {
        const CacheEntry& e = face.glyphEntry(face.glyphIndex(static_cast<uint32_t>(c)), false);
        // Index 0 is the font's missing-glyph entry, so a nonzero index shows that the font really
        // maps the character.
        EXPECT_NE(face.glyphIndex(static_cast<uint32_t>(c)), 0u) << c;
        EXPECT_GT(e.advanceX, 0.0f) << c;
    }
    EXPECT_EQ(face.glyphIndex('x'), 0u) << "not in the face";
    ASSERT_FALSE(face.atlases.empty());
    size_t inked = 0;
    // Counts texels that are more than half covered. Outlines that loaded but rendered empty would
    // leave this at zero even though the advances look right.
    for (uint8_t texel : face.atlases.front()) inked += texel > 128;
    EXPECT_GT(inked, 500u);
    FT_Face reference = nullptr;
    ASSERT_EQ(FT_New_Face(FreeType::library(), seed.c_str(), 0, &reference), 0);
    FT_Set_Char_Size(reference, 24 * 64, 24 * 64, 100, 100);
    const FT_UInt a = FT_Get_Char_Index(reference, 'A'), v = FT_Get_Char_Index(reference, 'V');
    FT_Vector k{};
    ASSERT_EQ(FT_Get_Kerning(reference, a, v, FT_KERNING_DEFAULT, &k), 0);
    // Negative kerning pulls the V towards the A. This also shows that the pair is found at all,
    // as FreeType reports zero for a pair without kerning.
    EXPECT_LT(k.x, 0);
    FT_Fixed advA = 0, advV = 0;
    FT_Get_Advance(reference, a, FT_LOAD_NO_HINTING, &advA);
    FT_Get_Advance(reference, v, FT_LOAD_NO_HINTING, &advV);
    EXPECT_FLOAT_EQ(face.textWidth("AV"),
                    static_cast<float>(advA >> 16) + static_cast<float>(k.x) / 64.0f + static_cast<float>(advV >> 16));
    // The single letters have no neighbour to kern with, so their sum is the width without
    // kerning, and the pair must be narrower.
    EXPECT_LT(face.textWidth("AV"), face.textWidth("A") + face.textWidth("V"));
    FT_Done_Face(reference);
}
