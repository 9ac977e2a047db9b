// A page of 60 lines of 80 characters at 12 pixels, measured and drawn into
// a memory page: through the text renderer (glyphs rendered once into the
// atlas, then copied from there) against FreeType loading, rendering and
// copying every glyph directly. The renderer must be at least twice as fast.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rodadu_fontface/FreeType.h"
#include "rodadu_fontface/GLTextRenderer.h"

namespace {

using Rodad::Font::CacheEntry;
using Rodad::Font::FreeType;
using Rodad::Font::TextureInfo;
using Rodad::Font::TypeFace;

// Times two ways of drawing one generated page into a one-byte-per-pixel buffer. In the first
// benchmark a maker has the GLTextRenderer draw through PageFace, which keeps its atlases in
// vectors and fills them while its constructor pre-caches glyphs. The second keeps its own pen and
// calls FreeType inside the timed loop. Both reach the page through blend, so they differ in how a
// glyph's coverage is obtained and the pen is moved, not in how pixels are written. The page is
// not cleared between iterations.
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLines = 60;
constexpr int kColumns = 80;
constexpr int kPixels = 12;
constexpr int kPageWidth = 1024;
// 60 * 16 + 32 = 992 rows. The direct run steps 12 pixels a line, 720 for the page, so its lines
// fit with room below.
constexpr int kPageHeight = kLines * 16 + 32;

std::vector<std::string> page() {
    std::vector<std::string> lines;
    for (int l = 0; l < kLines; ++l) {
        std::string line;
        for (int c = 0; c < kColumns; ++c) line += static_cast<char>(0x20 + (l * 7 + c * 13) % 95);
        lines.push_back(line);
    }
    return lines;
}

// Alpha blend of a coverage bitmap into the page, as the device would.
void blend(std::vector<uint8_t>& target, const uint8_t* src, int pitch, int width, int rows, int x, int y) {
    for (int r = 0; r < rows; ++r) {
        const int ty = y + r;
        // Clipping skips single rows and pixels instead of moving src, so a glyph partly off the
        // page keeps its remaining texels in place.
        if (ty < 0 || ty >= kPageHeight) continue;
        for (int c = 0; c < width; ++c) {
            const int tx = x + c;
            if (tx < 0 || tx >= kPageWidth) continue;
            uint8_t& d = target[static_cast<size_t>(ty) * kPageWidth + static_cast<size_t>(tx)];
            const int a = src[r * pitch + c];
            // The text is white, 255, weighted by the coverage: 0 leaves the pixel, 255 replaces
            // it, and 128 over 100 gives (32640 + 12700) / 255 = 177.
            d = static_cast<uint8_t>((a * 255 + (255 - a) * d) / 255);
        }
    }
}

// A face with its atlas in memory whose glyph quads are copies from there.
class PageFace : public TypeFace {
public:
    // The face and its size must be set before the pre-caching, which renders glyphs with them.
    // The virtual calls it makes reach this class's overrides, because the base and atlases_ are
    // already constructed when the body runs.
    explicit PageFace(std::vector<uint8_t>& target) : TypeFace(kPixels, 72), target_(target) {
        FT_New_Face(FreeType::library(), kFont, 0, &mutableData().face_);
        // Sizes are in 1/64 point and a width of 0 means the same as the height; at 72 dpi a point
        // is a pixel, so this gives 12 pixels.
        FT_Set_Char_Size(data().face_, 0, kPixels * 64, 72, 72);
        mutableData().hasKerning_ = FT_HAS_KERNING(data().face_);
        preCacheImportantGlyphs();
    }
    uint32_t maxTextureSize() const override { return 512; }
    TextureInfo createTexture(int w, int h, int left) override {
        TextureInfo info = atlasInfo(w, h, left);
        // Atlases are appended in the order they are made, because drawGlyph uses one
        // textureIndex_ for both this vector and the base's textures_.
        atlases_.emplace_back(static_cast<size_t>(info.width) * info.height, 0);
        return info;
    }
    void blitGlyphToTexture(const FT_Bitmap& b, TextureInfo& t, int x, int y, int width, int rows) override {
        // Glyphs go into the newest atlas, so a glyph must be copied before the next createTexture
        // call.
        std::vector<uint8_t>& atlas = atlases_.back();
        for (int r = 0; r < rows; ++r) {
            // Source rows are b.pitch bytes apart, atlas rows t.width; the caller must keep the
            // whole cell inside the atlas.
            std::copy_n(b.buffer + r * b.pitch, width, &atlas[static_cast<size_t>(y + r) * t.width + x]);
        }
    }
    void renderText(const Rodad::Core::UTF8String& text, float x, float y, float, const float*) override {
        renderGlyphs(text, x, y);
    }
    void renderScrollingText(const Rodad::Core::UTF8String&, float, float, const Rodad::Core::Rectangle&, float,
                             const float*) override {}
    void refreshEffect() override {}
    bool loadFace() override { return true; }
    bool drawClippedGlyph(const CacheEntry&, float, float, float, bool) override { return false; }
    Vector drawGlyph(uint32_t index, float x, float y) override {
        const CacheEntry& e = glyphEntry(index, false);
        // A glyph without pixels, such as the space, skips the copy but still returns its advance.
        if (e.width * e.height != 0) {
            const TextureInfo& t = data().textures_[static_cast<size_t>(e.textureIndex_)];
            const std::vector<uint8_t>& atlas = atlases_[static_cast<size_t>(e.textureIndex_)];
            // Turns the 0 to 1 coordinate back into a texel. The added half absorbs float error:
            // 16.9999 becomes 17, where plain truncation would give 16.
            const size_t ax = static_cast<size_t>(e.uMin * static_cast<float>(t.width) + 0.5f);
            const size_t ay = static_cast<size_t>(e.vMin * static_cast<float>(t.height) + 0.5f);
            blend(target_, &atlas[ay * t.width + ax], static_cast<int>(t.width), e.width, e.height,
                  static_cast<int>(x + e.bearingX), static_cast<int>(y + e.bearingY));
        }
        return {e.advanceX, e.advanceY};
    }
    void bindGlyphTexture(const CacheEntry&) override {}

private:
    std::vector<uint8_t>& target_;
    std::vector<std::vector<uint8_t>> atlases_;
};

void BM_PageThroughTextRenderer(benchmark::State& state) {
    const std::vector<std::string> lines = page();
    std::vector<Rodad::Core::UTF8String> texts(lines.begin(), lines.end());
    std::vector<uint8_t> target(static_cast<size_t>(kPageWidth) * kPageHeight);
    // The maker has to be set before acquireTextRenderer asks for a renderer. It holds target by
    // reference, so it is cleared again before target goes out of scope.
    Rodad::Font::setGLTextRendererMaker([&target](const std::string& file, int32_t size) {
        return new Rodad::Font::GLTextRenderer(file, size, std::make_unique<PageFace>(target));
    });
    // Acquired outside the timed loop, so pre-caching the atlas is not part of the measured time.
    Rodad::Font::GLTextRenderer* renderer = Rodad::Font::acquireTextRenderer(kFont, kPixels);
    const float white[4] = {1, 1, 1, 1};
    const float step = renderer->lineHeight();
    for (auto _ : state) {
        float widths = 0.0f;
        for (int l = 0; l < kLines; ++l) {
            widths += renderer->textWidth(texts[static_cast<size_t>(l)]);
            const float top = static_cast<float>(l) * step;
            renderer->drawText(texts[static_cast<size_t>(l)], Rodad::Core::Rectangle(0, top, kPageWidth, top + step),
                               false, false, 0, 0, 0.0f, white);
        }
        benchmark::DoNotOptimize(widths);
        benchmark::DoNotOptimize(target.data());
    }
    Rodad::Font::releaseTextRenderer(renderer);
    Rodad::Font::setGLTextRendererMaker(nullptr);
    TypeFace::clearImportantGlyphs();
    state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_PageThroughTextRenderer)->Unit(benchmark::kMillisecond);

// The same page with FreeType asked for every glyph: load, render, kerning
// and the copy into the page.
void BM_PageThroughFreeTypeDirectly(benchmark::State& state) {
    const std::vector<std::string> lines = page();
    std::vector<uint8_t> target(static_cast<size_t>(kPageWidth) * kPageHeight);
    // The library must be held before library() is used; both ways out of the function release it.
    FreeType::acquire();
    FT_Face face = nullptr;
    if (FT_New_Face(FreeType::library(), kFont, 0, &face) != 0) {
        state.SkipWithError("the font does not open");
        FreeType::release();
        return;
    }
    FT_Set_Char_Size(face, 0, kPixels * 64, 72, 72);
    const float step = static_cast<float>(face->size->metrics.y_ppem);
    // The descender is negative and in 1/64 pixel: with -192 the ascender is 12 - 3 = 9, the
    // baseline of the first line.
    const float ascender = step + static_cast<float>(face->size->metrics.descender) / 64.0f;
    for (auto _ : state) {
        float widths = 0.0f;
        for (int l = 0; l < kLines; ++l) {
            float pen = 0.0f;
            FT_UInt previous = 0;
            const float baseline = static_cast<float>(l) * step + ascender;
            for (const char ch : lines[static_cast<size_t>(l)]) {
                const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(ch));
                // Index 0 is the missing glyph and also marks the start of a line, so neither is
                // kerned.
                if (previous && index && FT_HAS_KERNING(face)) {
                    FT_Vector k{};
                    FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
                    pen += static_cast<float>(k.x) / 64.0f;
                }
                if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) == 0 &&
                    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                    const FT_Bitmap& b = face->glyph->bitmap;
                    // The glyph slot is overwritten by the next load, so its bitmap is copied to
                    // the page here. bitmap_top counts upwards from the baseline while page rows
                    // count downwards, hence the subtraction.
                    blend(target, b.buffer, b.pitch, static_cast<int>(b.width), static_cast<int>(b.rows),
                          static_cast<int>(pen + static_cast<float>(face->glyph->bitmap_left)),
                          static_cast<int>(baseline - static_cast<float>(face->glyph->bitmap_top)));
                    // The shift drops the 1/64 fraction, so the pen advances by whole pixels; a
                    // glyph that failed to load or render adds nothing.
                    pen += static_cast<float>(face->glyph->advance.x >> 6);
                }
                previous = index;
            }
            widths += pen;
        }
        benchmark::DoNotOptimize(widths);
        benchmark::DoNotOptimize(target.data());
    }
    // The face belongs to the library and is closed before the library is released.
    FT_Done_Face(face);
    FreeType::release();
    state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_PageThroughFreeTypeDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
