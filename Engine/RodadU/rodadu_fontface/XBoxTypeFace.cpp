/*
 * Draws text with Direct3D 9 from alpha atlases, which it creates and fills for the base class.
 * drawGlyph and drawClippedGlyph bind a glyph's atlas and pass a quad to drawQuad, which either
 * adds its vertices to gathered_ or draws it at once. A Run object brackets a text: gathered quads
 * are drawn when the outermost Run ends, or earlier when the atlas or another part of the state
 * changes, so the drawing order is kept. Scrolling texts keep an offset per string, which a timer
 * moves and drops once the text is no longer drawn.
 */
#include "rodadu_fontface/XBoxTypeFace.h"

#include <algorithm>
#include <cstring>

#include "RendererDX9/D3DEngine.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu/fx/Effect.h"
#include "rodadu_fontface/D3D9FaceSupport.h"
#include "rodadu_fontface/FreeType.h"

namespace Rodad {
namespace Font {
namespace {

const char kXBoxTypeFaceUnit[] = "Engine/GUI/RodadU/libs/rodadu/services/fontface/XBoxtypeface";
// Separates the repeats of a scrolling text and counts as part of the period.
const char kPeriodTail[] = "   |   ";

// A new atlas starts transparent: its one level zeroed through a lock (a fill function would be called once per
// texel for the same zeros).
bool clearAtlas(IDirect3DTexture9* tex) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(tex->GetLevelDesc(0, &desc)) || FAILED(tex->LockRect(0, &locked, nullptr, 0))) return false;
    // Pitch is the length of a row in memory and may exceed the width, so Pitch times Height
    // covers the padding too.
    if (locked.pBits) std::memset(locked.pBits, 0, static_cast<size_t>(locked.Pitch) * desc.Height);
    // The unlock comes first in the expression, so the lock is undone even when no pointer was
    // given.
    return SUCCEEDED(tex->UnlockRect(0)) && locked.pBits;
}

}  // namespace

XBoxTypeFace::XBoxTypeFace(const std::string& fileName, int pointSize, int resolution)
    : TypeFace(pointSize, resolution), fInfo_(new FontInfo{fileName, pointSize, resolution, 0, 0}) {
    host_ = CD3DEngine::getInstance();
    d3d_ = main_d3d_dev_;
    // The overrides can be called here because the base is already built; its own constructor
    // could not reach them. When the face does not open, preCached stays false and face_ null, and
    // glyphs come out as empty entries.
    if (loadFace()) preCacheImportantGlyphs();
}

XBoxTypeFace::~XBoxTypeFace() {
    // The atlas goes while the device is still known; the base closes the
    // face and lets go of the library.
    releaseAtlas();
}

bool XBoxTypeFace::loadFace() {
    TypeFaceData& data = mutableData();
    data.pointSize_ = fInfo_->pointsize;
    data.resolution_ = fInfo_->resolution;
    if (!FreeType::openFace(fInfo_->fileName, &data.face_)) return false;
    checkFace(FT_IS_SCALABLE(data.face_), kXBoxTypeFaceUnit, "FT_IS_SCALABLE(data_->face_)", __LINE__);
    checkFace(FT_IS_SFNT(data.face_), kXBoxTypeFaceUnit, "FT_IS_SFNT(data_->face_)", __LINE__);
    // FreeType selects a Unicode charmap itself when the font has one. Without any charmap
    // selected every character would map to glyph 0, so the first one is taken.
    if (!data.face_->charmap && data.face_->num_charmaps > 0) FT_Set_Charmap(data.face_, data.face_->charmaps[0]);
    // A width of 0 means the same as the height. The shift makes 26.6 fixed point: 12 points
    // become 768, and at 96 dots per inch that is 16 pixels per em.
    checkFace(FT_Set_Char_Size(data.face_, 0L, static_cast<FT_F26Dot6>(fInfo_->pointsize << 6),
                               static_cast<FT_UInt>(fInfo_->resolution), static_cast<FT_UInt>(fInfo_->resolution)) == 0,
              kXBoxTypeFaceUnit,
              "FT_Set_Char_Size(data_->face_, 0L, static_cast<FT_F26Dot6>(fInfo_->pointsize << 6), "
              "fInfo_->resolution, fInfo_->resolution) == 0",
              __LINE__);
    data.hasKerning_ = FT_HAS_KERNING(data.face_);
    fInfo_->faceBytes = 0;
    fInfo_->textureBytes = 0;
    return true;
}

TextureInfo XBoxTypeFace::createTexture(int cellWidth, int cellHeight, int glyphsLeft) {
    // The size is returned even when no texture can be made, so the base class can go on placing
    // glyphs and computing their coordinates.
    TextureInfo info = atlasInfo(cellWidth, cellHeight, glyphsLeft);
    if (!d3d_) return info;
    IDirect3DTexture9* tex = nullptr;
    const DWORD texusage = D3DUSAGE_DYNAMIC;
    const D3DFORMAT texformat = D3DFMT_A8;
    // A texture in the default pool can be locked only when it is dynamic, and clearAtlas needs
    // that lock. There is one level because only level 0 is cleared.
    if (FAILED(D3DXCreateTexture(d3d_, info.width, info.height, 1, texusage, texformat, D3DPOOL_DEFAULT, &tex))) {
        reportFaceCheck(kXBoxTypeFaceUnit,
                        "SAFE_FAIL: D3DXCreateTexture(d3d_, info.size_.width(), info.size_.height(), 1, texusage, "
                        "texformat, D3DPOOL_DEFAULT, &tex)",
                        __LINE__);
        return info;
    }
    if (!clearAtlas(tex)) {
        reportFaceCheck(kXBoxTypeFaceUnit, "SAFE_FAIL: clearAtlas(tex)", __LINE__);
        // info does not hold the texture yet, so releaseAtlas would not find it; it has to be
        // released here.
        tex->Release();
        return info;
    }
    // One byte per texel: 512 x 256 adds 131072.
    fInfo_->textureBytes += static_cast<int>(info.width * info.height);
    info.texture_ = tex;
    return info;
}

void XBoxTypeFace::blitGlyphToTexture(const FT_Bitmap& bitmap, TextureInfo& target, int x, int y, int width, int rows) {
    uploadGlyph(host_, "Rodad::Font::XBoxTypeFace::blitGlyphToTexture", kXBoxTypeFaceUnit, bitmap, target.texture_, x,
                y, width, rows);
}

void XBoxTypeFace::refreshEffect() { fetchGuiEffect(dx_effect_, dx_effect_handle_); }

void XBoxTypeFace::renderText(const Core::UTF8String& text, float x, float y, float, const float colour[4]) {
    std::memcpy(currCol_, colour, sizeof currCol_);
    // Drawing does not render uncached glyphs but shows the replacement for them, so the important
    // ones have to be cached first.
    if (!preCached()) preCacheImportantGlyphs();
    depth_ = 0.0f;
    // Has to live until renderGlyphs returns: its destructor draws the quads gathered there.
    const Run run(*this);
    renderGlyphs(text, x, y);
}

void XBoxTypeFace::bindGlyphTexture(const CacheEntry& entry) {
    bindAtlasTexture(data(), entry, dx_effect_, dx_effect_handle_, kXBoxTypeFaceUnit, false);
}

// Compares floats exactly. A tiny difference only costs one more draw call, while a tolerance
// would give some quads the colour of others.
bool XBoxTypeFace::QuadState::operator==(const QuadState& o) const {
    return atlas == o.atlas && std::equal(colMul, colMul + 4, o.colMul) && std::equal(colAdd, colAdd + 4, o.colAdd) &&
           mode == o.mode && z == o.z;
}

XBoxTypeFace::Run::Run(XBoxTypeFace& face) : face_(face), was_(face.gathering_) {
    // A nested Run leaves gathering on as it found it; the outermost turns it on only when
    // batching_ is set.
    face_.gathering_ = was_ || face_.batching_;
}

XBoxTypeFace::Run::~Run() {
    face_.gathering_ = was_;
    // Only the outermost Run draws. Without batching nothing was gathered and the call returns at
    // once.
    if (!was_) face_.drawGathered();
}

void XBoxTypeFace::bindForQuad(const CacheEntry& entry) {
    // The effect holds one atlas: the quads gathered on the one bound now are drawn before another takes its place.
    if (!gathered_.empty() && entry.textureIndex_ != gatheredState_.atlas) drawGathered();
    bindGlyphTexture(entry);
}

bool XBoxTypeFace::drawQuad(const CacheEntry& entry, const D3DXMATRIX& texScale, float width, float x, float y,
                            float z) {
    if (!dx_effect_handle_ || !dx_effect_ || !d3d_) return false;
    FX::EffectParamsStack* stack = FX::EffectParamsStack::getInstance();
    FX::EffectParams scratch;
    // Without a stack, a default set of parameters stands in.
    const FX::EffectParams& effect = stack ? stack->top() : scratch;
    D3DXMATRIX primScale, primTrans, transformation;
    D3DXMatrixScaling(&primScale, width, static_cast<float>(entry.height), 1.0f);
    D3DXMatrixTranslation(&primTrans, x, y, 0.0f);
    std::memcpy(transformation.m, effect.matrix.m, sizeof transformation.m);
    // Direct3D multiplies row vectors from the left, so this scales the unit quad to the glyph's
    // size, moves it to the pen, then applies the GUI's transformation and the projection.
    const D3DXMATRIX wvp = primScale * primTrans * transformation * dx_effect_->proj_;
    // The atlas holds alpha only: the glyph takes the text's colour from the
    // addend and its opacity from coverage times the two alphas.
    QuadState state;
    state.atlas = entry.textureIndex_;
    // A text alpha of 0.8 under an effect alpha of 0.5 gives 0.4, so text fades with the effect.
    // The addend's alpha is 0, which keeps texels without coverage transparent.
    const float colMul[4] = {currCol_[0] * effect.red, currCol_[1] * effect.green, currCol_[2] * effect.blue,
                             currCol_[3] * effect.alpha};
    const float colAdd[4] = {currCol_[0], currCol_[1], currCol_[2], 0.0f};
    std::copy(colMul, colMul + 4, state.colMul);
    std::copy(colAdd, colAdd + 4, state.colAdd);
    state.mode = effect.mode;
    state.z = z;
    // The shader takes the position's w as one: a projective placement is drawn alone through its matrix.
    const bool affine = wvp.m[0][3] == 0.0f && wvp.m[1][3] == 0.0f && wvp.m[2][3] == 0.0f && wvp.m[3][3] == 1.0f;
    if (gathering_ && affine) {
        // The old quads have to be drawn before the next line replaces the state, because
        // drawGathered reads its colours and depth from there.
        if (!gathered_.empty() && !(state == gatheredState_)) drawGathered();
        gatheredState_ = state;
        // The unit quad's corners through both matrices, term by term as the shader sums them, so that the shader
        // multiplying by identities sees what it saw with the matrices; two triangles as the unit quad's fan makes.
        static const float kCorner[4][4] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}};
        QuadVertex c[4];
        for (int i = 0; i < 4; ++i) {
            // v is 1 where y is 0, so the texture matrix is applied to a v running against y.
            const float px = kCorner[i][0], py = kCorner[i][1], u = kCorner[i][2], v = kCorner[i][3];
            c[i].x = px * wvp.m[0][0] + py * wvp.m[1][0] + 0.0f * wvp.m[2][0] + 1.0f * wvp.m[3][0];
            c[i].y = px * wvp.m[0][1] + py * wvp.m[1][1] + 0.0f * wvp.m[2][1] + 1.0f * wvp.m[3][1];
            // The depth travels in the state and reaches the shader through hZ_.
            c[i].z = 0.0f;
            c[i].w = 1.0f;
            // (u, v) goes in as (u, v, 1, 0), so the offset of the texture matrix is read from its
            // third row.
            c[i].u = u * texScale.m[0][0] + v * texScale.m[1][0] + 1.0f * texScale.m[2][0] + 0.0f * texScale.m[3][0];
            c[i].v = u * texScale.m[0][1] + v * texScale.m[1][1] + 1.0f * texScale.m[2][1] + 0.0f * texScale.m[3][1];
        }
        // Triangles 0-1-2 and 0-2-3 share a diagonal. Six vertices a quad keep the count divisible
        // by three for drawGathered.
        for (int i : {0, 1, 2, 0, 2, 3}) gathered_.push_back(c[i]);
        return true;
    }
    // Whatever was gathered lies under this quad.
    if (!gathered_.empty()) drawGathered();
    FACE_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hTexTrans_, &texScale),
              "dx_effect_handle_->SetMatrix(dx_effect_->hTexTrans_, &texScale)", false);
    FACE_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &wvp),
              "dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, "
              "&(primScale*primTrans*D3DXMATRIX(effect.transformation_.data)*dx_effect_->proj_))",
              false);
    dx_effect_handle_->SetFloat(dx_effect_->hZ_, z);
    dx_effect_handle_->SetInt(dx_effect_->hMagFilter_, effect.mode);
    FACE_FAIL(dx_effect_handle_->SetFloatArray(dx_effect_->hColorMul_, colMul, 4),
              "dx_effect_handle_->SetValue(dx_effect_->hColorMul_, &colMul, sizeof(D3DXCOLOR))", false);
    FACE_FAIL(dx_effect_handle_->SetFloatArray(dx_effect_->hColorAdd_, colAdd, 4),
              "dx_effect_handle_->SetValue(dx_effect_->hColorAdd_, &colAdd, sizeof(D3DXCOLOR))", false);
    // Parameters changed inside an active effect pass reach the device only through CommitChanges,
    // so it has to stand between the setters and the draw.
    FACE_FAIL(dx_effect_handle_->CommitChanges(), "dx_effect_handle_->CommitChanges()", false);
    // Draws the four vertices of the unit quad from the stream already bound, which is why
    // drawGathered has to restore that stream.
    FACE_FAIL(d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), "d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)", false);
    return true;
}

bool XBoxTypeFace::drawGathered() {
    if (gathered_.empty()) return true;
    // Empties the list on every way out, the early returns of FACE_FAIL included, so quads that
    // failed are not drawn again with a later text.
    struct Clear {
        std::vector<QuadVertex>& quads;
        ~Clear() { quads.clear(); }
    } clear{gathered_};
    if (!dx_effect_handle_ || !dx_effect_ || !d3d_) return false;
    const QuadState& s = gatheredState_;
    // The vertices were already multiplied by both matrices in drawQuad; anything but identity
    // would transform them twice.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    FACE_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hTexTrans_, &identity),
              "dx_effect_handle_->SetMatrix(dx_effect_->hTexTrans_, &identity)", false);
    FACE_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &identity),
              "dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &identity)", false);
    dx_effect_handle_->SetFloat(dx_effect_->hZ_, s.z);
    dx_effect_handle_->SetInt(dx_effect_->hMagFilter_, s.mode);
    FACE_FAIL(dx_effect_handle_->SetFloatArray(dx_effect_->hColorMul_, s.colMul, 4),
              "dx_effect_handle_->SetValue(dx_effect_->hColorMul_, &colMul, sizeof(D3DXCOLOR))", false);
    FACE_FAIL(dx_effect_handle_->SetFloatArray(dx_effect_->hColorAdd_, s.colAdd, 4),
              "dx_effect_handle_->SetValue(dx_effect_->hColorAdd_, &colAdd, sizeof(D3DXCOLOR))", false);
    FACE_FAIL(dx_effect_handle_->CommitChanges(), "dx_effect_handle_->CommitChanges()", false);
    // The draw from memory leaves no stream bound: the renderer's unit quad is put back for its widgets.
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    d3d_->GetStreamSource(0, &stream, &offset, &stride);
    // Ten glyphs are 60 vertices and 20 triangles, drawn in one call.
    const HRESULT drawn = d3d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(gathered_.size() / 3),
                                                gathered_.data(), sizeof(QuadVertex));
    // The result is checked only after the stream is back, since FACE_FAIL may leave the function.
    d3d_->SetStreamSource(0, stream, offset, stride);
    // GetStreamSource added a reference, which is given back here.
    if (stream) stream->Release();
    FACE_FAIL(drawn, "d3d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, quads * 2, corners, sizeof(QuadVertex))", false);
    return true;
}

TypeFace::Vector XBoxTypeFace::drawGlyph(uint32_t index, float x, float y) {
    const CacheEntry& entry = glyphEntry(index, false);
    const Vector advance(entry.advanceX, entry.advanceY);
    // A glyph without pixels (the space, or one that could not be made) only moves the pen.
    if (entry.width * entry.height == 0 || data().textures_.empty()) return advance;
    // Comes before drawQuad, as it may first have to draw quads that use the previous atlas.
    bindForQuad(entry);
    drawQuad(entry, glyphTextureMatrix(entry), static_cast<float>(entry.width), x + entry.bearingX, y + entry.bearingY,
             0.0f);
    // The advance is returned whether or not the quad was drawn, so a failed draw does not shift
    // the rest of the text.
    return advance;
}

bool XBoxTypeFace::drawClippedGlyph(const CacheEntry& entry, float x, float y, float visibleWidth, bool cutLeft) {
    if (entry.width * entry.height == 0 || data().textures_.empty()) return true;
    bindForQuad(entry);
    const float full = static_cast<float>(entry.width);
    float scale = 1.0f, quadWidth = full;
    if (full > visibleWidth) {
        // A glyph 10 wide with 4 visible gets scale 0.4 and a quad 4 wide. Cut on the left, the
        // quad starts 6 further right, so the visible part stays where the whole glyph would have
        // shown it.
        scale = visibleWidth / full;
        quadWidth = visibleWidth;
    }
    const float left = x + entry.bearingX + (cutLeft ? full - quadWidth : 0.0f);
    return drawQuad(entry, glyphTextureMatrix(entry, scale, cutLeft), quadWidth, left, y + entry.bearingY, depth_);
}

void XBoxTypeFace::renderScrollingText(const Core::UTF8String& text, float x, float y, const Core::Rectangle& box,
                                       float depth, const float colour[4]) {
    if (!data().face_ || !hasText()) return;
    // Created with its default offset on first sight. The key is the text itself, so two places
    // showing the same string share one offset.
    ScrollState& state = scrollStates_[text.bytes()];
    state.used = true;
    if (!scrollTimer_.isRunning()) {
        scrollTimer_.setInterval(0.02f);
        // The timer stops and starts again as texts come and go. A second connection would move
        // every offset twice a tick.
        if (!tickConnected_) {
            scrollTimer_.timeout.connect(this, &XBoxTypeFace::scrollTick);
            tickConnected_ = true;
        }
        scrollTimer_.start();
    }
    depth_ = depth;
    std::memcpy(currCol_, colour, sizeof currCol_);
    const std::string period = text.bytes() + kPeriodTail;
    // Counts code points of one period: "Hi" with the seven of the tail gives 9, and the loop
    // below, counting from 1, ends the first copy at i = 9.
    const int n = Core::UTF8String(period).length();
    const std::string drawn = period + period;
    float penX = x + state.offset, penY = y;
    float run = 0.0f;
    uint32_t previous = 0;
    const Run gather(*this);
    const char* pos = drawn.data();
    const char* end = pos + drawn.size();
    for (int i = 1; pos < end; ++i) {
        const uint32_t index = glyphIndex(Core::utf8NextCodePoint(pos, end));
        const Vector k = kerning(previous, index);
        penX += k.first;
        penY += k.second;
        const CacheEntry& entry = glyphEntry(index, false);
        // With a box at 100, 50 wide, a pen at 95 and an advance of 10, fromLeft is 5 and toRight
        // 55: the glyph is cut on the left to 5 pixels. At 145 toRight is 5 and the cut is on the
        // right.
        const float fromLeft = penX + entry.advanceX - box.x();
        const float toRight = box.width() - (penX - box.x());
        if (fromLeft > 0.0f && toRight > 0.0f) {
            if (box.x() > penX) {
                drawClippedGlyph(entry, penX, penY, fromLeft, true);
            } else {
                drawClippedGlyph(entry, penX, penY, toRight, false);
            }
        }
        penX += entry.advanceX;
        penY += entry.advanceY;
        // Sums the horizontal steps of one period. With a period of 200 and x at the box's left
        // edge, an offset of -200 goes back to 0, where the next draw shows the same picture.
        run += k.first + entry.advanceX;
        // The whole first period has left the box: the second copy takes its place.
        if (i == n && box.x() >= penX) state.offset += run;
        previous = index;
    }
}

void XBoxTypeFace::scrollTick() {
    if (scrollStates_.empty()) {
        // renderScrollingText starts the timer again when a scrolling text is next drawn.
        scrollTimer_.stop();
        return;
    }
    for (auto it = scrollStates_.begin(); it != scrollStates_.end(); ++it) {
        if (!it->second.used) {
            // A text not drawn since the last tick is forgotten, one a tick.
            scrollStates_.erase(it);
            // The erase made the iterator invalid, so the pass ends here; entries behind this one
            // keep their offset and flag until the next tick.
            return;
        }
        // The next draw sets the flag again. A text still unmarked at the following tick counts as
        // gone.
        it->second.used = false;
        it->second.offset -= 1.0f;
    }
}

std::string XBoxTypeFace::describeMemory(int& totalA, int& totalB, int flags) {
    const auto line = [&](int& total) {
        std::string s = fInfo_->fileName + " " + std::to_string(fInfo_->pointsize) + "pt ";
        if (flags & 0x10) {
            s += std::to_string(fInfo_->faceBytes) + " B";
            total += fInfo_->faceBytes;
            // Flag 0x20 affects only the wording: under 0x10 the texture bytes enter the total
            // either way.
            if (flags & 0x20) s += " + cur " + std::to_string(fInfo_->textureBytes) + " B Tex";
            total += fInfo_->textureBytes;
            s += "\n";
        }
        return s;
    };
    std::string result;
    // Each of the two flags adds the same line but its own total, so with both set the line
    // appears twice.
    if (flags & 0x04) result += line(totalA);
    if (flags & 0x08) result += line(totalB);
    return result;
}

}  // namespace Font
}  // namespace Rodad
