/*
 * Opens a font through FreeType, keeps its glyphs in A8 atlas textures and draws each glyph as one
 * textured quad through the GUI effect. The constructor opens and sizes the face before it caches
 * glyphs, and throws if a check fails. renderText stores the current effect and colour in members,
 * which drawGlyph and bindGlyphTexture then read, so they rely on it having run first. Failed
 * device calls while drawing are reported and cost only the glyph, not the text.
 */
#include "rodadu_fontface/DXTypeFace.h"

#include <algorithm>
#include <cstring>

#include "RendererDX9/D3DEngine.h"
#include "rodadu_d3d9/XBoxRenderer.h"
#include "rodadu_fontface/D3D9FaceSupport.h"
#include "rodadu_fontface/FreeType.h"

namespace Rodad {
namespace Font {
namespace {

const char kUnit[] = "Engine/GUI/RodadU/libs/rodadu/services/fontface/DXtypeface";

}  // namespace

DXTypeFace::DXTypeFace(const std::string& fileName, int pointSize, int resolution) : TypeFace(pointSize, resolution) {
    host_ = CD3DEngine::getInstance();
    d3d_ = main_d3d_dev_;
    // A throw below leaves through the base's destructor, which closes the
    // face and gives the library back.
    TypeFaceData& data = mutableData();
    const bool opened = FreeType::openFace(fileName, &data.face_);
    checkFace(opened, kUnit, "FT_New_Face(FreeType::library(), aFaceName.c_str(), 0, &data_->face_) == 0", __LINE__);
    checkFace(FT_IS_SCALABLE(data.face_), kUnit, "FT_IS_SCALABLE(data_->face_)", __LINE__);
    checkFace(FT_IS_SFNT(data.face_), kUnit, "FT_IS_SFNT(data_->face_)", __LINE__);
    // FreeType selects a Unicode charmap by itself when the font has one. Symbol fonts may have
    // none, and without a charmap character lookups find no glyphs, so the first table is taken.
    if (!data.face_->charmap && data.face_->num_charmaps > 0) FT_Set_Charmap(data.face_, data.face_->charmaps[0]);
    // Sizes are 26.6 fixed point, hence the shift: 12 points become 768. The width of 0 means the
    // same as the height. At a resolution of 100, 12 points make 12 * 100 / 72, about 16.7 pixels.
    checkFace(FT_Set_Char_Size(data.face_, 0L, static_cast<FT_F26Dot6>(pointSize << 6),
                               static_cast<FT_UInt>(resolution), static_cast<FT_UInt>(resolution)) == 0,
              kUnit,
              "FT_Set_Char_Size(data_->face_, 0L, static_cast<FT_F26Dot6>(aPointSize << 6), aResolution, "
              "aResolution) == 0",
              __LINE__);
    data.hasKerning_ = FT_HAS_KERNING(data.face_);
    // Stays last: the face must be open and sized, and d3d_ set. Virtual calls made from here
    // reach this class's overrides, as its construction has already begun.
    preCacheImportantGlyphs();
}

DXTypeFace::~DXTypeFace() { releaseAtlas(); }

uint32_t DXTypeFace::maxTextureSize() const {
    const uint32_t device = host_ ? static_cast<uint32_t>(host_->getCaps().MaxTextureHeight) : 0;
    // A limit of 0, also used when there is no host, counts as unknown and gives 512; a limit of
    // 256 gives 256 and one of 4096 gives 512.
    return device == 0 ? 512u : std::min<uint32_t>(512u, device);
}

TextureInfo DXTypeFace::createTexture(int cellWidth, int cellHeight, int glyphsLeft) {
    TextureInfo info = atlasInfo(cellWidth, cellHeight, glyphsLeft);
    if (!d3d_) return info;
    IDirect3DTexture9* tex = nullptr;
    // One mip level of coverage bytes. Textures in the default pool must be released before the
    // device can be reset. On failure info goes back as atlasInfo made it, and bindAtlasTexture
    // reports a null texture when a glyph needs it.
    if (FAILED(d3d_->CreateTexture(info.width, info.height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_DEFAULT, &tex,
                                   nullptr))) {
        reportFaceCheck(kUnit,
                        "SAFE_FAIL: d3d_->CreateTexture(info.size_.width(),info.size_.height(), 1, D3DUSAGE_DYNAMIC, "
                        "D3DFMT_A8, D3DPOOL_DEFAULT, &tex, NULL)",
                        __LINE__);
        return info;
    }
    if (!tex) {
        reportFaceCheck(kUnit, "SAFE_FAIL: NOT_NULL(tex)", __LINE__);
        return info;
    }
    info.texture_ = tex;
    return info;
}

void DXTypeFace::blitGlyphToTexture(const FT_Bitmap& bitmap, TextureInfo& target, int x, int y, int width, int rows) {
    // Unbinds stage 0 first, so the atlas about to be written is not still set there as the
    // device's texture.
    if (d3d_) d3d_->SetTexture(0, nullptr);
    uploadGlyph(host_, "Rodad::Font::DXTypeFace::blitGlyphToTexture", kUnit, bitmap, target.texture_, x, y, width,
                rows);
}

void DXTypeFace::renderText(const Core::UTF8String& text, float x, float y, float, const float colour[4]) {
    // Fetched anew for each text, so a changed GUI effect is picked up here and refreshEffect has
    // nothing to do.
    fetchGuiEffect(dx_effect_, dx_effect_handle_);
    std::memcpy(currCol_, colour, sizeof currCol_);
    renderGlyphs(text, x, y);
}

void DXTypeFace::bindGlyphTexture(const CacheEntry& entry) {
    bindAtlasTexture(data(), entry, dx_effect_, dx_effect_handle_, kUnit, true);
}

TypeFace::Vector DXTypeFace::drawGlyph(uint32_t index, float x, float y) {
    const CacheEntry& entry = glyphEntry(index, false);
    // Taken before any drawing and returned on every path, so the pen moves on past blank glyphs
    // and failed calls alike.
    const Vector advance(entry.advanceX, entry.advanceY);
    if (entry.width * entry.height == 0 || data().textures_.empty() || !dx_effect_handle_ || !d3d_) return advance;
    bindGlyphTexture(entry);
    const D3DXMATRIX texScale = glyphTextureMatrix(entry);
    FACE_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hTexTrans_, &texScale),
              "dx_effect_handle_->SetMatrix(dx_effect_->hTexTrans_, &texScale)", advance);
    D3DXMATRIX primScale, primTrans;
    D3DXMatrixScaling(&primScale, static_cast<float>(entry.width), static_cast<float>(entry.height), 1.0f);
    D3DXMatrixTranslation(&primTrans, x + entry.bearingX, y + entry.bearingY, 0.0f);
    // Direct3D multiplies row vectors from the left, so the unit quad is scaled, then moved, then
    // projected. With x 100, bearingX 2 and width 10 it spans 102 to 112; swapping the first two
    // would scale the position as well.
    const D3DXMATRIX wvp = primScale * primTrans * dx_effect_->proj_;
    FACE_FAIL(dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &wvp),
              "dx_effect_handle_->SetMatrix(dx_effect_->hWVP_, &(primScale*primTrans*dx_effect_->proj_))", advance);
    dx_effect_handle_->SetFloat(dx_effect_->hZ_, 0.0f);
    // An A8 texel samples with RGB 0, which no factor can tint, so the colour is also handed over
    // as an addend. Its alpha is 0 to leave the coverage alone.
    const float colAdd[4] = {currCol_[0], currCol_[1], currCol_[2], 0.0f};
    FACE_FAIL(dx_effect_handle_->SetFloatArray(dx_effect_->hColorMul_, currCol_, 4),
              "dx_effect_handle_->SetValue(dx_effect_->hColorMul_, &currCol_, sizeof(D3DXCOLOR))", advance);
    FACE_FAIL(dx_effect_handle_->SetFloatArray(dx_effect_->hColorAdd_, colAdd, 4),
              "dx_effect_handle_->SetValue(dx_effect_->hColorAdd_, &colAdd, sizeof(D3DXCOLOR))", advance);
    // Parameters changed inside an active effect pass reach the device only through this call, so
    // it must follow all the sets above, the texture included, and precede the draw.
    FACE_FAIL(dx_effect_handle_->CommitChanges(), "dx_effect_handle_->CommitChanges()", advance);
    FACE_FAIL(d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), "d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)", advance);
    return advance;
}

}  // namespace Font
}  // namespace Rodad
