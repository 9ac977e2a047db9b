/*
 * Renders the glyphs of a font file into one atlas texture and draws texts and pictures as
 * pixel-space quads through a single Direct3D effect. A font made by createFontRenderer fills its
 * atlas at once; measuring, wrapping and drawing then work from the stored glyph metrics, with
 * FreeType asked only for kerning. drawText gathers a whole text into one vertex list and passes
 * it to the engine's drawQuads, which drawImage uses as well. Engine and fonts hold plain pointers
 * to each other, so whichever goes first must tell the other. The kept widths are shared between
 * threads under a mutex.
 */
#include "Core/Renderer/RendererDX9/src/FreeTypeTextEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "win32/win32_file.h"

#include "Core/FileIO/IOEngine.h"
#include "Core/Kernel/Log.h"
#include "Core/Renderer/AbstractPrimitives.h"
#include "Core/Renderer/RendererDX9/src/PrimitivesXBox.h"
#include "Core/Renderer/RendererDX9/src/RendererXBox.h"
#include "Core/Renderer/RendererDX9/src/ShaderAccessXBox.h"
#include "Core/Renderer/RendererDX9/src/Texture2XBox.h"

namespace {

// The atlas covers code points 32 to 255 only. Whatever lies outside, a line feed or the euro sign
// for example, is looked up in vain and shown as the replacement glyph.
constexpr uint32_t kFirstGlyph = 32;
constexpr uint32_t kLastGlyph = 255;
constexpr int kAtlasWidth = 512;
constexpr int kGlyphPadding = 1;
// What a wrapped line keeps free of the box width.
constexpr float kWrapMargin = 4.0f;
// Position x, y, z and then u, v. drawQuads copies the floats into the vertex buffer as they are,
// so this count has to agree with the buffer's position-texcoord layout.
constexpr int kFloatsPerVertex = 5;
constexpr uint32_t kReplacement = '?';
constexpr float kHalfPixel = 0.5f;

// One set of codes serves both axes. drawText tests only for right, bottom and centre, so any
// other value falls back to the left or the top edge.
enum AlignCode { ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_TOP = 2, ALIGN_BOTTOM = 3, ALIGN_CENTRE = 4 };

// Code points of UTF-8 text; a broken sequence yields one replacement each byte.
std::vector<uint32_t> decodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow: 0xC3 >> 5 is 6, so one more. A
        // stray continuation byte or an invalid lead gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the text is refused here, before the loop below could
        // read past it.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        // The mask strips the length bits of the lead byte. For C3 A9 it leaves 3, and the loop
        // makes (3 << 6) | 0x29 = 233, the code point of é.
        uint32_t cp = extra <= 0 ? c : (c & (0x3Fu >> extra));
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            ok = (n & 0xC0) == 0x80;
            cp = (cp << 6) | (n & 0x3Fu);
        }
        if (!ok) {
            out.push_back(kReplacement);
            // Stepping a single byte lets decoding pick up again at the next valid lead byte, even
            // when the broken sequence claimed to be longer.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

FreeTypeFont::FreeTypeFont(FreeTypeTextEngine* engine, const std::string& path, int size)
    : engine_(engine), name_(path), size_(size) {
    // Leaving early keeps face_ null, which isValid reports and createFontRenderer turns into an
    // empty reference.
    if (!engine || !engine->library() || size <= 0) return;
    FT_Face face = nullptr;
    // The path is a native one as the file layer gives it, separators and case as Windows takes them.
    const std::string file = platform::resolveFilePath(path);
    if (FT_New_Face(engine->library(), file.c_str(), 0, &face) != 0) {
        LOG_ERROR(Log::GFX, "the font " + path + " cannot be read");
        return;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
        LOG_ERROR(Log::GFX, "the font " + path + " has no size " + std::to_string(size));
        // face_ is not set yet, so the destructor would not free this face.
        FT_Done_Face(face);
        return;
    }
    face_ = face;
    // FreeType gives these metrics in 1/64 pixel; adding 63 before the shift rounds up, so 14.5
    // pixels, stored as 928, become 991 >> 6 = 15.
    ascender_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    line_height_ = static_cast<int>((face->size->metrics.height + 63) >> 6);
    kerning_ = FT_HAS_KERNING(face);
    buildAtlas();
}

// After detach the engine pointer is null and forget is skipped, so a font may outlive its engine.
FreeTypeFont::~FreeTypeFont() {
    releaseFont();
    if (engine_) engine_->forget(this);
}

// May run twice, first from the engine's destructor and again from the font's own: the face
// pointer is cleared, so it is freed once. Without a face getTextWidth gives 0 and drawText
// returns at once.
void FreeTypeFont::releaseFont() {
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
    glyphs_.clear();
    {
        std::lock_guard<std::mutex> lock(widths_mutex_);
        widths_.clear();
    }
    atlas_ = nullptr;
}

// Places glyphs left to right on shelves, each as tall as its tallest glyph, and starts a new
// shelf when the 512-pixel row is full. The height is known only after the last glyph, so the
// bitmaps wait in a list until the texel array can be sized.
void FreeTypeFont::buildAtlas() {
    // First pass: metrics and shelf placement; second: the bitmaps.
    struct Pending {
        uint32_t cp;
        std::vector<unsigned char> bitmap;
        int pitch;
    };
    std::vector<Pending> pending;
    int x = kGlyphPadding, y = kGlyphPadding, shelf = 0;
    for (uint32_t cp = kFirstGlyph; cp <= kLastGlyph; ++cp) {
        const FT_UInt index = FT_Get_Char_Index(face_, cp);
        // Index 0 is the font's missing-glyph shape. Such code points are left out so that glyph()
        // falls back to the question mark, which itself is kept even if the font lacks it.
        if (index == 0 && cp != kReplacement) continue;
        if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) continue;
        if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        // This refers to FreeType's one glyph slot, which the next FT_Load_Glyph overwrites; hence
        // the copy of the pixels below.
        const FT_Bitmap& bm = face_->glyph->bitmap;
        Glyph g;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.left = face_->glyph->bitmap_left;
        g.top = face_->glyph->bitmap_top;
        g.advance = face_->glyph->advance.x;
        g.index = index;
        if (x + g.width + kGlyphPadding > kAtlasWidth) {
            x = kGlyphPadding;
            y += shelf + kGlyphPadding;
            shelf = 0;
        }
        g.atlasX = x;
        g.atlasY = y;
        x += g.width + kGlyphPadding;
        shelf = std::max(shelf, g.height);
        Pending p{cp, {}, static_cast<int>(bm.width)};
        for (unsigned r = 0; r < bm.rows; ++r) {
            // Rows in FreeType's buffer lie pitch bytes apart, which can be more than the width.
            // The copy is packed tight, so its own pitch is the width.
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
            p.bitmap.insert(p.bitmap.end(), row, row + bm.width);
        }
        glyphs_[cp] = g;
        pending.push_back(std::move(p));
    }
    // Doubles up to the first power of two that holds the last shelf and its padding: a need of
    // 141 rows gives 256.
    int height = 1;
    while (height < y + shelf + kGlyphPadding) height *= 2;
    atlas_width_ = kAtlasWidth;
    atlas_height_ = height;
    // White texels whose alpha is the glyph coverage.
    std::vector<unsigned char> texels(static_cast<size_t>(kAtlasWidth) * height * 4, 0);
    for (size_t i = 0; i < texels.size(); i += 4) texels[i] = texels[i + 1] = texels[i + 2] = 255;
    for (const Pending& p : pending) {
        const Glyph& g = glyphs_[p.cp];
        for (int r = 0; r < g.height; ++r) {
            for (int c = 0; c < g.width; ++c) {
                texels[(static_cast<size_t>(g.atlasY + r) * kAtlasWidth + (g.atlasX + c)) * 4 + 3] =
                    p.bitmap[static_cast<size_t>(r) * p.pitch + c];
            }
        }
    }
    // Without a renderer the font still measures and wraps, since its metrics are stored by now;
    // only drawText finds no atlas and gives up.
    if (!engine_ || !engine_->renderer()) return;
    TextureDesc::Level level;
    level.data = texels.data();
    level.size = static_cast<int32_t>(texels.size());
    level.row_pitch = kAtlasWidth * 4;
    atlas_ =
        engine_->renderer()->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D,
                                           kAtlasWidth, static_cast<unsigned>(height), &level, 1, "FontAtlas", false);
}

// Null comes back only when neither the code point nor the question mark could be rendered, so
// callers still have to test it.
const FreeTypeFont::Glyph* FreeTypeFont::glyph(uint32_t cp) const {
    auto it = glyphs_.find(cp);
    if (it == glyphs_.end()) it = glyphs_.find(kReplacement);
    return it == glyphs_.end() ? nullptr : &it->second;
}

int FreeTypeFont::getDescent(const std::string& text) const {
    int descent = 0;
    for (uint32_t cp : decodeUtf8(text)) {
        // top counts the rows from the baseline up to the bitmap's first row, so a glyph 10 rows
        // high with top 7 reaches 3 below. Glyphs that end above the baseline give a negative
        // number and lose to 0.
        if (const Glyph* g = glyph(cp)) descent = std::max(descent, g->height - g->top);
    }
    return descent;
}

namespace {
// The text up to the font's bound, cut before a UTF-8 continuation byte so no character is split.
std::string bounded(const std::string& text) {
    if (text.size() <= FreeTypeFont::kMaxTextBytes) return text;
    // The text is longer than the bound, so text[end] exists. If a two-byte character begins at
    // byte 1023, byte 1024 is its continuation and the cut moves back to 1023.
    size_t end = FreeTypeFont::kMaxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}
}  // namespace

float FreeTypeFont::getTextWidth(const std::string& text) {
    if (!face_) return 0.0f;
    // This call has to come before the lock: the mutex is not recursive, and the inner call takes
    // it itself. The shortened text fits the bound, so the recursion goes one level deep.
    if (text.size() > kMaxTextBytes) return getTextWidth(bounded(text));
    // The game thread measures while the render thread draws and wraps with the same font.
    std::lock_guard<std::mutex> lock(widths_mutex_);
    auto kept = widths_.find(text);
    if (kept != widths_.end()) return kept->second;
    const float width = measure(text);
    // The whole store is dropped when full instead of tracking ages; texts still on screen are
    // simply measured once more.
    if (widths_.size() >= kMaxKeptWidths) widths_.clear();
    widths_.emplace(text, width);
    return width;
}

// Runs with the widths mutex held by getTextWidth, which also guards the counter. Advances and
// kerning are summed in 1/64 pixel and divided once at the end, so 650 units give 10.15625 pixels
// and no rounding piles up.
float FreeTypeFont::measure(const std::string& text) {
    ++measured_count_;
    long width = 0;
    unsigned previous = 0;
    for (uint32_t cp : decodeUtf8(text)) {
        const Glyph* g = glyph(cp);
        if (!g) continue;
        // previous is 0 before the first glyph and after the missing-glyph shape, and no pair is
        // kerned then.
        if (kerning_ && previous) {
            FT_Vector delta{0, 0};
            FT_Get_Kerning(face_, previous, g->index, FT_KERNING_DEFAULT, &delta);
            width += delta.x;
        }
        width += g->advance;
        previous = g->index;
    }
    return static_cast<float>(width) / 64.0f;
}

// Each turn takes one line and the space after it off the front, so the loop always ends. An empty
// text gives no lines, and a box of 100 pixels allows lines up to 96.
std::vector<std::string> FreeTypeFont::wrapLines(const std::string& text, float boxWidth) {
    std::vector<std::string> lines;
    const float limit = boxWidth - kWrapMargin;
    std::string rest = text;
    while (!rest.empty()) {
        if (getTextWidth(rest) <= limit) {
            lines.push_back(rest);
            break;
        }
        // The longest prefix ending before a space that fits.
        size_t cut = std::string::npos;
        for (size_t pos = rest.find(' '); pos != std::string::npos; pos = rest.find(' ', pos + 1)) {
            // Prefixes are tried from short to long, and the search stops at the first that is too
            // wide, keeping the cut before it.
            if (getTextWidth(rest.substr(0, pos)) > limit) break;
            cut = pos;
        }
        if (cut == std::string::npos) {
            // A first word too wide for the box stands on its own line.
            cut = rest.find(' ');
            if (cut == std::string::npos) {
                lines.push_back(rest);
                break;
            }
        }
        lines.push_back(rest.substr(0, cut));
        rest = rest.substr(cut + 1);
    }
    return lines;
}

// Nothing is clipped to the box: it serves only for wrapping and alignment. The unnamed depth
// parameter is not used, and all quads get z = 0.
void FreeTypeFont::drawText(const std::string& text, float x, float y, float boxWidth, float boxHeight, int wrap,
                            int singleLine, int horizontalAlign, int verticalAlign, float, const RGBA_float& colour) {
    if (!face_ || !engine_ || !atlas_ || text.empty()) return;
    if (text.size() > kMaxTextBytes) {
        drawText(bounded(text), x, y, boxWidth, boxHeight, wrap, singleLine, horizontalAlign, verticalAlign, 0.0f,
                 colour);
        return;
    }
    const std::vector<std::string> lines =
        (wrap && !singleLine) ? wrapLines(text, boxWidth) : std::vector<std::string>{text};
    const float blockHeight = static_cast<float>(line_height_) * static_cast<float>(lines.size());
    float top = y;
    if (verticalAlign == ALIGN_BOTTOM) top = y + boxHeight - blockHeight;
    // For a box 20 high and one line of 14 the offset is 3. Two such lines make 28, and the block
    // starts 4 pixels above the box. The floor keeps the offset whole.
    if (verticalAlign == ALIGN_CENTRE) top = y + std::floor((boxHeight - blockHeight) * 0.5f);
    std::vector<float> v;
    const float aw = static_cast<float>(atlas_width_), ah = static_cast<float>(atlas_height_);
    for (size_t n = 0; n < lines.size(); ++n) {
        const float width = getTextWidth(lines[n]);
        float pen = x;
        if (horizontalAlign == ALIGN_RIGHT) pen = x + boxWidth - width;
        if (horizontalAlign == ALIGN_CENTRE) pen = x + std::floor(boxWidth * 0.5f - width * 0.5f);
        const float baseline = std::round(top) + static_cast<float>(ascender_) + static_cast<float>(line_height_) * n;
        // The pen stays in 1/64 pixel along the line and is rounded separately for each glyph, so
        // fractions of advances carry over instead of being lost. The kerning steps must match
        // those in measure, or aligned text would miss its edge.
        long penFixed = static_cast<long>(std::lround(pen * 64.0f));
        unsigned previous = 0;
        for (uint32_t cp : decodeUtf8(lines[n])) {
            const Glyph* g = glyph(cp);
            if (!g) continue;
            if (kerning_ && previous) {
                FT_Vector delta{0, 0};
                FT_Get_Kerning(face_, previous, g->index, FT_KERNING_DEFAULT, &delta);
                penFixed += delta.x;
            }
            // A space has no bitmap: it adds no quad but still moves the pen.
            if (g->width > 0 && g->height > 0) {
                // Pixel centres lie on whole coordinates: the quad starts half a pixel before the glyph's first
                // pixel, so that each pixel reads its texel's centre rather than the edge between two texels.
                const float x0 =
                    std::round(static_cast<float>(penFixed) / 64.0f) + static_cast<float>(g->left) - kHalfPixel;
                const float y0 = baseline - static_cast<float>(g->top) - kHalfPixel;
                const float x1 = x0 + static_cast<float>(g->width), y1 = y0 + static_cast<float>(g->height);
                const float u0 = static_cast<float>(g->atlasX) / aw, v0 = static_cast<float>(g->atlasY) / ah;
                const float u1 = static_cast<float>(g->atlasX + g->width) / aw;
                const float v1 = static_cast<float>(g->atlasY + g->height) / ah;
                const float quad[6][kFloatsPerVertex] = {{x0, y0, 0, u0, v0}, {x1, y0, 0, u1, v0}, {x0, y1, 0, u0, v1},
                                                         {x1, y0, 0, u1, v0}, {x1, y1, 0, u1, v1}, {x0, y1, 0, u0, v1}};
                for (const auto& q : quad) v.insert(v.end(), q, q + kFloatsPerVertex);
            }
            penFixed += g->advance;
            previous = g->index;
        }
    }
    engine_->drawQuads(v, atlas_.get(), colour);
}

// ---------------------------------------------------------------------------

FreeTypeTextEngine::FreeTypeTextEngine(RendererXBox* renderer) : renderer_(renderer) {
    if (FT_Init_FreeType(&library_) != 0) {
        LOG_ERROR(Log::GFX, "FreeType cannot start; texts draw nothing");
        library_ = nullptr;
    }
    auto* access = renderer ? dynamic_cast<ShaderAccessXBox*>(renderer->getShaderAccess()) : nullptr;
    IOEngine* io = IOEngine::getInstance();
    if (access && io && io->doesFileExist(PrimitivesXBox::kBackEndEffect)) {
        // If the effect or its technique is missing the engine still works for measuring;
        // drawQuads then returns false.
        effect_ = access->compileEffect(PrimitivesXBox::kBackEndEffect, {});
        // The cache keeps its own reference.
        if (effect_) effect_->AddRef();
    }
    if (effect_) technique_ = effect_->GetTechniqueByName("blitTech");
    if (renderer) {
        quads_ =
            ref_ptr<VertexBuffer>(renderer->createVertexBuffer(VertexBuffer::USAGE_DYNAMIC, "TextQuads", false, 2));
        quads_->setVertexDescription(AbstractPrimitives::positionTexcoordLayout());
        quads_->SetPrimitive(VertexBuffer::PRIMITIVE_TRIANGLES);
    }
}

// Faces belong to the library, so every font lets go of its face before FT_Done_FreeType.
// Detaching keeps fonts that others still hold from calling back into a dead engine.
FreeTypeTextEngine::~FreeTypeTextEngine() {
    for (FreeTypeFont* font : fonts_) {
        font->releaseFont();
        font->detach();
    }
    fonts_.clear();
    if (effect_) effect_->Release();
    effect_ = nullptr;
    quads_ = nullptr;
    if (library_) FT_Done_FreeType(library_);
    library_ = nullptr;
}

ref_ptr<FontRenderer> FreeTypeTextEngine::createFontRenderer(std::string fileName, int size) {
    if (!library_) return ref_ptr<FontRenderer>();
    ref_ptr<FreeTypeFont> font(new FreeTypeFont(this, fileName, size));
    if (!font->isValid()) return ref_ptr<FontRenderer>();
    // The set does not keep the font alive; the font's destructor takes itself out again through
    // forget.
    fonts_.insert(font.get());
    return ref_ptr<FontRenderer>(font.get());
}

bool FreeTypeTextEngine::drawImage(Texture2* texture, float x, float y, float width, float height) {
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones.
    if (!(width > 0.0f && height > 0.0f)) return false;
    const float x1 = x + width, y1 = y + height;
    const std::vector<float> quad = {x,  y, 0, 0, 0, x1, y,  0, 1, 0, x, y1, 0, 0, 1,
                                     x1, y, 0, 1, 0, x1, y1, 0, 1, 1, x, y1, 0, 0, 1};
    return drawQuads(quad, texture, RGBA_float(1, 1, 1, 1), true);
}

bool FreeTypeTextEngine::drawQuads(const std::vector<float>& vertices, Texture2* atlas, const RGBA_float& colour,
                                   bool smooth) {
    if (vertices.empty() || !effect_ || !technique_ || !quads_ || !renderer_) return false;
    auto* native = dynamic_cast<Texture2XBox*>(atlas);
    if (!native || !native->getD3DTexture()) return false;
    const unsigned count = static_cast<unsigned>(vertices.size() / kFloatsPerVertex);
    // The buffer only grows here: a shorter text reuses it, and drawRange limits the draw to the
    // vertices just written.
    if (static_cast<unsigned>(quads_->GetNumVertices()) < count && !quads_->Allocate(count)) return false;
    void* p = quads_->LockVertices(0, count);
    if (!p) return false;
    std::memcpy(p, vertices.data(), vertices.size() * sizeof(float));
    quads_->UnlockVertices();
    quads_->Subload(0, count);
    // Pixels to clip space exactly, so glyph texels land on screen pixels.
    const float w = static_cast<float>(renderer_->getScreenWidth()),
                h = static_cast<float>(renderer_->getScreenHeight());
    // Row vectors are used, so the last row moves the origin. On a screen 800 wide x = 200 becomes
    // 200 * 2 / 800 - 1 = -0.5; y is negated, so row 0 lands at the top, +1.
    D3DXMATRIX m(2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1);
    effect_->SetTechnique(technique_);
    effect_->SetMatrix(effect_->GetParameterByName(nullptr, "ModelViewProjectionMatrix"), &m);
    const D3DXVECTOR4 mul{colour.r, colour.g, colour.b, colour.a}, add{0, 0, 0, 0};
    effect_->SetVector(effect_->GetParameterByName(nullptr, "gColorMul"), &mul);
    effect_->SetVector(effect_->GetParameterByName(nullptr, "gColorAdd"), &add);
    effect_->SetFloat(effect_->GetParameterByName(nullptr, "gMagFilter"), smooth ? 1.0f : 0.0f);
    effect_->SetTexture(effect_->GetParameterByName(nullptr, "gTex0"), native->getD3DTexture());
    UINT passes = 0;
    if (FAILED(effect_->Begin(&passes, 0)) || passes == 0) return false;
    effect_->BeginPass(0);
    quads_->drawRange(0, count);
    effect_->EndPass();
    effect_->End();
    // The effect holds a reference to a texture set on it, so clearing the parameter keeps a
    // font's atlas from living on after its release.
    effect_->SetTexture(effect_->GetParameterByName(nullptr, "gTex0"), nullptr);
    return true;
}
