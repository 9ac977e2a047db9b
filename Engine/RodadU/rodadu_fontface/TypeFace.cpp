/*
 * Renders FreeType glyphs on demand into atlas textures and measures and draws text from the
 * cached entries. A lookup goes through glyphEntry, and a miss runs loadGlyph: makeRoom finds a
 * place or adds a texture, the back end uploads the bitmap, and insertCacheEntry records where it
 * went. The pen belongs to the last texture, so earlier ones are not filled further. The glyph
 * cell and the replacement index are worked out once and kept; releaseAtlas drops the cell
 * together with the glyphs. The set of important glyphs is shared by every face.
 */
#include "rodadu_fontface/TypeFace.h"

#include FT_GLYPH_H

#include <algorithm>
#include <string>

#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "rodadu/core/StandardException.h"
#include "rodadu_fontface/FreeType.h"

namespace Rodad {
namespace Font {
namespace {

const char kTypeFaceUnit[] = "Engine/GUI/RodadU/libs/rodadu/services/fontface/TypeFace";

// Built on first use, so code running during static initialisation can already fill it.
std::set<uint32_t>& sharedGlyphs() {
    static std::set<uint32_t> glyphs;
    return glyphs;
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

// face_ stays null until the back end opens it; until then glyphIndex gives 0 and loadGlyph leaves
// empty entries.
TypeFace::TypeFace(int pointSize, int resolution) : data_(new TypeFaceData()) {
    data_->pointSize_ = pointSize;
    data_->resolution_ = resolution;
    FreeType::acquire();
}

TypeFace::~TypeFace() {
    // A virtual call from here would no longer reach the back end, so the non-virtual part is
    // called. The face is closed before the library is let go, because it belongs to that library.
    releaseAtlas();
    if (data_->face_) FT_Done_Face(data_->face_);
    data_->face_ = nullptr;
    try {
        FreeType::release();
    } catch (const Core::StandardException& e) {
        // A destructor throws nothing; the failure is kept in the log.
        LOG_ERROR(Log::NO_NAME, e.what());
    }
}

void TypeFace::releaseTextures() { releaseAtlas(); }

void TypeFace::releaseAtlas() {
    // A new size or resolution brings a new cell.
    cellKnown_ = false;
    // Entries refer to textures by index, so both containers are emptied together. The pen needs
    // no reset: without textures makeRoom goes to addTexture, which sets it.
    data_->glyphs_.clear();
    for (TextureInfo& t : data_->textures_) {
        if (t.texture_) t.texture_->Release();
    }
    data_->textures_.clear();
}

std::string TypeFace::describeMemory(int&, int&, int) { return std::string(); }

void TypeFace::setImportantGlyphs(const std::set<uint32_t>& glyphs, bool addAscii) {
    if (&glyphs != &sharedGlyphs()) sharedGlyphs() = glyphs;
    if (addAscii) {
        for (uint32_t c = 0x20; c <= 0x7E; ++c) sharedGlyphs().insert(c);
    }
    // Added whatever the arguments, so the set is not empty after this call. An empty set
    // therefore means that nothing was chosen, and the users of the set then fall back to ASCII.
    sharedGlyphs().insert(kReplacement);
}

void TypeFace::clearImportantGlyphs() { sharedGlyphs().clear(); }

const std::set<uint32_t>& TypeFace::importantGlyphs() { return sharedGlyphs(); }

// Index 0 is FreeType's missing glyph; a face not opened yet gives the same answer.
uint32_t TypeFace::glyphIndex(uint32_t codePoint) const {
    return data_->face_ ? FT_Get_Char_Index(data_->face_, codePoint) : 0;
}

uint32_t TypeFace::replacementGlyphIndex() {
    // A flag is needed because 0 is a valid result for a font without this character. The first
    // answer is kept, so the face has to be open by then.
    if (!replacementKnown_) {
        replacement_ = glyphIndex(kReplacement);
        replacementKnown_ = true;
    }
    return replacement_;
}

// The reference stays valid while more glyphs are cached, since std::map does not move its nodes;
// releaseAtlas ends it.
const CacheEntry& TypeFace::glyphEntry(uint32_t index, bool load) {
    auto found = data_->glyphs_.find(index);
    if (found != data_->glyphs_.end()) return found->second;
    // Without load a missing glyph is not rendered: the replacement stands in for it, and only the
    // replacement itself may still be rendered here.
    if (!load) {
        index = replacementGlyphIndex();
        found = data_->glyphs_.find(index);
        if (found != data_->glyphs_.end()) return found->second;
    }
    loadGlyph(index);
    // loadGlyph stores an entry on every path, an empty one when it failed.
    return data_->glyphs_[index];
}

// Copies the highest set bit of n - 1 into every lower bit, then adds one: 300 becomes 299, then
// 511, then 512. Subtracting first keeps 256 at 256. Zero wraps round and gives 0.
uint32_t TypeFace::nextPowerOfTwo(uint32_t n) {
    --n;
    n |= n >> 16;
    n |= n >> 8;
    n |= n >> 4;
    n |= n >> 2;
    n |= n >> 1;
    return n + 1;
}

uint32_t TypeFace::textureWidth(int cellWidth, int glyphsLeft) const {
    // One texel of gap per glyph and one at the start, in 64 bits so that the product cannot
    // overflow. A cell 20 wide with 10 glyphs wants 211 and gets 256.
    const uint64_t wanted = (static_cast<uint64_t>(cellWidth) + 1) * static_cast<uint64_t>(glyphsLeft) + 1;
    const uint32_t limit = maxTextureSize();
    return wanted >= limit ? limit : std::min(nextPowerOfTwo(static_cast<uint32_t>(wanted)), limit);
}

std::pair<uint32_t, uint32_t> TypeFace::textureSize(int cellWidth, int cellHeight, int glyphsLeft) const {
    glyphsLeft = std::max(glyphsLeft, 1);
    const uint32_t width = textureWidth(cellWidth, glyphsLeft);
    // For 200 glyphs of 20 x 24 and a limit of 2048, the width is 2048, a row holds 2046 / 20 =
    // 102, two rows want 48 texels, and the height becomes 64.
    const uint32_t perRow = std::max<uint32_t>((width - 2) / static_cast<uint32_t>(cellWidth), 1);
    const uint64_t rows = static_cast<uint64_t>(glyphsLeft) / perRow + 1;
    const uint64_t wanted = rows * static_cast<uint64_t>(cellHeight);
    const uint32_t limit = maxTextureSize();
    const uint32_t height = wanted >= limit ? limit : std::min(nextPowerOfTwo(static_cast<uint32_t>(wanted)), limit);
    return {width, height};
}

std::pair<int, int> TypeFace::maxGlyphSize() const {
    const FT_Face face = data_->face_;
    // units_per_EM is a divisor below. The zero size returned here is raised to 1 x 1 by
    // glyphCell.
    if (!face || !face->size || face->units_per_EM == 0) return {0, 0};
    // Converts font units to pixels: at 32 pixels per em and 2048 units per em, a box 4096 units
    // wide is 64 pixels.
    const float xScale = static_cast<float>(face->size->metrics.x_ppem) / static_cast<float>(face->units_per_EM);
    const float yScale = static_cast<float>(face->size->metrics.y_ppem) / static_cast<float>(face->units_per_EM);
    const float width = xScale * static_cast<float>(face->bbox.xMax - face->bbox.xMin);
    const float height = static_cast<float>(face->bbox.yMax - face->bbox.yMin) * yScale;
    // Truncated towards zero; a box past any texture is caught by makeRoom.
    const auto truncate = [](float v) { return v >= 1.0e9f ? 1000000000 : v <= 0.0f ? 0 : static_cast<int>(v); };
    return {truncate(width), truncate(height)};
}

std::pair<int, int> TypeFace::importantBitmapBox() {
    if (sharedGlyphs().empty()) setImportantGlyphs(std::set<uint32_t>(), true);
    // Several code points can share a glyph, index 0 above all, so collecting indices first
    // renders each glyph once.
    std::set<uint32_t> indices;
    for (uint32_t codePoint : sharedGlyphs()) indices.insert(glyphIndex(codePoint));
    indices.insert(replacementGlyphIndex());
    std::pair<int, int> box{0, 0};
    for (uint32_t index : indices) {
        // The same loading and rendering as the atlas's, so the sizes are the bitmaps' own.
        if (FT_Load_Glyph(data_->face_, index, FT_LOAD_NO_HINTING) != 0) continue;
        if (FT_Render_Glyph(data_->face_->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bitmap = data_->face_->glyph->bitmap;
        box.first = std::max(box.first, static_cast<int>(bitmap.width));
        box.second = std::max(box.second, static_cast<int>(bitmap.rows));
    }
    return box;
}

std::pair<int, int> TypeFace::glyphCell() {
    if (cellKnown_) return cell_;
    std::pair<int, int> cell = maxGlyphSize();
    const int limit = static_cast<int>(maxTextureSize());
    // The 2 leaves a texel free on either side of the cell. The face is tested because
    // importantBitmapBox loads glyphs from it unchecked.
    if (data_->face_ && (cell.first > limit - 2 || cell.second > limit - 2)) {
        // The face's box holds every glyph it could ever draw, some of them
        // several em wide; a large size passes any texture with it while the
        // glyphs actually shown fit.
        const std::pair<int, int> box = importantBitmapBox();
        std::string text = "The GUI font face's glyph box ";
        text += std::to_string(cell.first);
        text += " x ";
        text += std::to_string(cell.second);
        text += " passes a texture of ";
        text += std::to_string(limit);
        text += ": its cells are sized by its glyphs, ";
        text += std::to_string(box.first);
        text += " x ";
        text += std::to_string(box.second);
        LOG_INFO(Log::NO_NAME, text);
        cell = box;
    }
    // At least 1, since textureSize divides by the cell width.
    cell_ = {std::max(cell.first, 1), std::max(cell.second, 1)};
    cellKnown_ = true;
    return cell_;
}

bool TypeFace::makeRoom() {
    // Set once the cell proved too large, so the error is logged a single time and later loads
    // stop here.
    if (textless_) return false;
    const std::pair<int, int> cell = glyphCell();
    const int limit = static_cast<int>(maxTextureSize());
    if (cell.first > limit - 2 || cell.second > limit - 2) {
        // Not even the glyphs themselves fit a texture: the face draws and measures nothing.
        textless_ = true;
        std::string text = "The GUI font face's glyph cell ";
        text += std::to_string(cell.first);
        text += " x ";
        text += std::to_string(cell.second);
        text += " does not fit a texture of ";
        text += std::to_string(limit);
        text += ": the face shows no text";
        LOG_ERROR(Log::NO_NAME, text);
        return false;
    }
    TypeFaceData& d = *data_;
    if (!d.textures_.empty()) {
        const TextureInfo& last = d.textures_.back();
        // Room is judged by the full cell, before the bitmap's size is known. In a texture 256
        // wide with a cell of 20 the pen may stand at 235 at most.
        if (d.penX_ <= static_cast<int>(last.width) - cell.first - 1) return true;
        // The row is full: the pen drops by a whole cell height. If that passes the bottom,
        // addTexture puts the pen back to the start of a new texture.
        d.penX_ = 1;
        d.penY_ += cell.second;
        if (d.penY_ <= static_cast<int>(last.height) - cell.second - 1) return true;
    }
    addTexture(cell.first, cell.second);
    return true;
}

void TypeFace::addTexture(int cellWidth, int cellHeight) {
    TypeFaceData& d = *data_;
    // loadGlyph has already entered the glyph being placed, so a face's last glyph leaves 0 here,
    // which textureSize raises to 1.
    const int glyphsLeft = static_cast<int>(d.face_ ? d.face_->num_glyphs : 0) - static_cast<int>(d.glyphs_.size());
    d.textures_.push_back(createTexture(cellWidth, cellHeight, glyphsLeft));
    d.penX_ = 1;
    d.penY_ = 1;
}

void TypeFace::insertCacheEntry(uint32_t index, const FT_BitmapGlyph glyph, int advanceX, int advanceY) {
    TypeFaceData& d = *data_;
    const TextureInfo& last = d.textures_.back();
    const float tw = static_cast<float>(std::max<uint32_t>(last.width, 1));
    const float th = static_cast<float>(std::max<uint32_t>(last.height, 1));
    const int width = static_cast<int>(glyph->bitmap.width);
    const int rows = static_cast<int>(glyph->bitmap.rows);
    CacheEntry& e = d.glyphs_[index];
    e.textureIndex_ = static_cast<int>(d.textures_.size()) - 1;
    // Must run before loadGlyph moves the pen. With the pen at 22 in a texture 256 wide, a glyph
    // 10 wide spans u from 22/256 to 32/256.
    e.uMin = static_cast<float>(d.penX_) / tw;
    e.vMin = static_cast<float>(d.penY_) / th;
    e.uMax = static_cast<float>(d.penX_ + width) / tw;
    e.vMax = static_cast<float>(d.penY_ + rows) / th;
    e.width = width;
    e.height = rows;
    e.advanceX = static_cast<float>(advanceX);
    e.advanceY = static_cast<float>(advanceY);
    e.bearingX = static_cast<float>(glyph->left);
    // FreeType counts top upwards from the baseline while y grows downwards here: a top of 12
    // becomes -12.
    e.bearingY = -static_cast<float>(glyph->top);
}

void TypeFace::loadGlyph(uint32_t index) {
    TypeFaceData& d = *data_;
    // Every failure leaves an empty entry: no pixels, no advance.
    d.glyphs_[index];
    // makeRoom has to come before the glyph is loaded: it may measure the important glyphs, which
    // overwrites the face's single glyph slot.
    if (!d.face_ || !makeRoom()) return;
    if (FT_Load_Glyph(d.face_, index, FT_LOAD_NO_HINTING) != 0) return;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(d.face_->glyph, &glyph) != 0) return;
    // On success the outline glyph is destroyed and replaced by the bitmap; on failure the old one
    // stays. Either way one FT_Done_Glyph frees what glyph points to.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0 || glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Done_Glyph(glyph);
        return;
    }
    auto bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    // A space has no pixels to upload but still gets its entry below, for the advance.
    if (bitmap.width * bitmap.rows != 0) {
        blitGlyphToTexture(bitmap, d.textures_.back(), d.penX_, d.penY_, static_cast<int>(bitmap.width),
                           static_cast<int>(bitmap.rows));
    }
    // 16.16 advances: the whole pixels are the upper 16 bits, signed.
    const auto whole = [](FT_Pos v) { return static_cast<int>(static_cast<int32_t>(v) >> 16); };
    insertCacheEntry(index, bitmapGlyph, whole(glyph->advance.x), whole(glyph->advance.y));
    // Moves by the bitmap's own width, so narrow glyphs pack closer than the cell; the extra texel
    // separates neighbours when sampling is filtered.
    d.penX_ += static_cast<int>(bitmap.width) + 1;
    FT_Done_Glyph(glyph);
}

TypeFace::Vector TypeFace::kerning(uint32_t previous, uint32_t index) const {
    // Index 0 marks the start of a text as well as a missing glyph; neither is kerned.
    if (!data_->hasKerning_ || previous == 0 || index == 0 || !data_->face_) return {0.0f, 0.0f};
    FT_Vector v{};
    if (FT_Get_Kerning(data_->face_, previous, index, FT_KERNING_DEFAULT, &v) != 0) return {0.0f, 0.0f};
    // FreeType gives 26.6 fixed point, 64 units to a pixel: -64 is one pixel closer.
    return {static_cast<float>(v.x) / 64.0f, static_cast<float>(v.y) / 64.0f};
}

float TypeFace::descender() const {
    const FT_Face face = data_->face_;
    return face && face->size ? -static_cast<float>(face->size->metrics.descender) / 64.0f : 0.0f;
}

float TypeFace::ascender() const {
    const FT_Face face = data_->face_;
    // Taken from the em height rather than the font's own ascender, so lineHeight equals y_ppem:
    // 20 pixels per em with a descender of 5 gives 15 and a line of 20.
    return face && face->size ? static_cast<float>(face->size->metrics.y_ppem) - descender() : 0.0f;
}

float TypeFace::lineHeight() const { return ascender() + descender(); }

float TypeFace::textWidth(const Core::UTF8String& text) {
    float width = 0.0f;
    uint32_t previous = 0;
    const char* pos = text.bytes().data();
    const char* end = pos + text.bytes().size();
    while (pos < end) {
        const uint32_t index = glyphIndex(Core::utf8NextCodePoint(pos, end));
        // An uncached glyph counts with the replacement's advance, while kerning still uses the
        // real index.
        width += kerning(previous, index).first + glyphEntry(index, false).advanceX;
        previous = index;
    }
    return width;
}

int TypeFace::characterIndexAt(const Core::UTF8String& text, float x) {
    if (x < 0.0f) return -1;
    float left = 0.0f;
    uint32_t previous = 0;
    const char* pos = text.bytes().data();
    const char* end = pos + text.bytes().size();
    for (int i = 0; pos < end; ++i) {
        const uint32_t index = glyphIndex(Core::utf8NextCodePoint(pos, end));
        const float right = left + kerning(previous, index).first + glyphEntry(index, false).advanceX;
        // Both edges count, so an x on a shared edge picks the left character: with two advances
        // of 10, x = 10 gives 0. The result counts code points, not bytes; past the end it is -1.
        if (left <= x && x <= right) return i;
        left = right;
        previous = index;
    }
    return -1;
}

TypeFace::Vector TypeFace::renderGlyphs(const Core::UTF8String& text, float x, float y) {
    uint32_t previous = 0;
    const char* pos = text.bytes().data();
    const char* end = pos + text.bytes().size();
    while (pos < end) {
        const uint32_t index = glyphIndex(Core::utf8NextCodePoint(pos, end));
        const Vector k = kerning(previous, index);
        x += k.first;
        y += k.second;
        const Vector advance = drawGlyph(index, x, y);
        x += advance.first;
        y += advance.second;
        previous = index;
    }
    return {x, y};
}

void TypeFace::preCacheImportantGlyphs() {
    if (sharedGlyphs().empty()) setImportantGlyphs(std::set<uint32_t>(), true);
    {
        StopWatch watch("TypeFace__preCacheImportantGlyphs", __FILE__, __LINE__);
        // The set is not empty here, so importantBitmapBox, which may run inside this loop, does
        // not refill it during the iteration.
        for (uint32_t codePoint : sharedGlyphs()) glyphEntry(glyphIndex(codePoint), true);
    }
    preCached_ = true;
}

void TypeFace::setPointSize(int points) {
    if (points == data_->pointSize_) return;
    data_->pointSize_ = points;
    const FT_F26Dot6 sz = static_cast<FT_F26Dot6>(points) * 64;
    RODAD_ASSERT_IN(kTypeFaceUnit, FT_Set_Char_Size(data_->face_, sz, sz, data_->resolution_, data_->resolution_) == 0);
    // Cached bitmaps, metrics and the cell belong to the old size.
    releaseTextures();
}

void TypeFace::setResolution(int dotsPerInch) {
    if (dotsPerInch == data_->resolution_) return;
    data_->resolution_ = dotsPerInch;
    releaseTextures();
}

}  // namespace Font
}  // namespace Rodad
