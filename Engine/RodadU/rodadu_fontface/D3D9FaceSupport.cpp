/*
 * Moves FreeType glyph bitmaps into Direct3D 9 atlas textures, binds those textures to the GUI
 * effect and builds the matrix that picks one glyph's cell. At draw time a face takes the effect
 * from fetchGuiEffect, then passes the same cache entry to bindAtlasTexture and
 * glyphTextureMatrix, so texture and cell agree. Two kinds of failure are kept apart: checkFace
 * throws, while a failed device call goes to reportFaceCheck and the function returns normally.
 */
#include "rodadu_fontface/D3D9FaceSupport.h"

#include <vector>

#include "Renderer/RenderCheck.h"
#include "RendererDX9/D3DEngine.h"
#include "RendererDX9/RendererXBox.h"
#include "rodadu/core/StandardException.h"
#include "rodadu_d3d9/XBoxRenderer.h"

namespace Rodad {
namespace Font {

void reportFaceCheck(const char* unit, const char* text, int line) {
    reportRenderCheck(text, unit, line, RENDER_BUILD_STAMP);
}

void checkFace(bool ok, const char* unit, const char* expression, int line) {
    if (!ok) throw Core::StandardException(Core::assertionText(expression, unit, line));
}

void uploadGlyph(CD3DEngine* host, const char* label, const char* unit, const FT_Bitmap& bitmap, IDirect3DTexture9* tex,
                 int x, int y, int width, int rows) {
    if (width <= 0 || rows <= 0) return;
    // The bitmap's rows may be padded or run bottom-up; the staging copy is tight.
    std::vector<BYTE> data(static_cast<size_t>(width) * static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        // FreeType's pitch is signed, so the row offset is computed as ptrdiff_t; an unsigned
        // product would turn a negative pitch into a huge offset.
        const unsigned char* from = bitmap.buffer + static_cast<ptrdiff_t>(i) * bitmap.pitch;
        std::copy(from, from + width, data.begin() + static_cast<ptrdiff_t>(i) * width);
    }
    AbstractRenderer* renderer = host ? host->getRenderer() : nullptr;
    if (renderer) renderer->getRenderContext(label);
    // Declared once the context is taken, so every return below undoes both steps in order: the
    // surface reference from GetSurfaceLevel goes first, while the context is still held, then the
    // context.
    struct Release {
        AbstractRenderer* renderer;
        IDirect3DSurface9* surface = nullptr;
        ~Release() {
            if (surface) surface->Release();
            if (renderer) renderer->releaseRenderContext();
        }
    } scope{renderer};
    if (!tex) return;
    if (FAILED(tex->GetSurfaceLevel(0, &scope.surface))) {
        reportFaceCheck(unit, "SAFE_VOID: tex->GetSurfaceLevel(0, &surface)", __LINE__);
        return;
    }
    if (!scope.surface) {
        reportFaceCheck(unit, "SAFE_VOID: NOT_NULL(surface)", __LINE__);
        return;
    }
    const RECT destRect{x, y, x + width, y + rows};
    const RECT srcRect{0, 0, width, rows};
    // A8 is one byte a pixel and the staging rows are unpadded, so the pitch in bytes equals the
    // width.
    const UINT pitch = static_cast<UINT>(width);
    if (FAILED(D3DXLoadSurfaceFromMemory(scope.surface, nullptr, &destRect, data.data(), D3DFMT_A8, pitch, nullptr,
                                         &srcRect, D3DX_DEFAULT, 0))) {
        reportFaceCheck(unit,
                        "SAFE_VOID: D3DXLoadSurfaceFromMemory(surface, NULL, &destRect, data, D3DFMT_A8, pitch, NULL, "
                        "&srcRect, D3DX_DEFAULT, 0)",
                        __LINE__);
    }
}

void fetchGuiEffect(GuiEffect*& effect, ID3DXEffect*& handle) {
    effect = GuiEffect::current();
    handle = effect ? effect->dx_effect_handle_ : nullptr;
}

void bindAtlasTexture(const TypeFaceData& data, const CacheEntry& entry, GuiEffect* effect, ID3DXEffect* handle,
                      const char* unit, bool checkSet) {
    checkFace(entry.textureIndex_ >= 0 && static_cast<size_t>(entry.textureIndex_) < data.textures_.size(), unit,
              "aCacheEntry.textureIndex_ < data_->textures_.size()", __LINE__);
    IDirect3DTexture9* tex = data.textures_[static_cast<size_t>(entry.textureIndex_)].texture_;
    if (!tex) {
        reportFaceCheck(unit, "SAFE_FAIL: NOT_NULL(tex)", __LINE__);
        return;
    }
    if (!handle || !effect) return;
    if (FAILED(handle->SetTexture(effect->hTex0_, tex)) && checkSet) {
        reportFaceCheck(unit, "SAFE_FAIL: dx_effect_handle_->SetTexture(dx_effect_->hTex0_, tex)", __LINE__);
    }
}

D3DXMATRIX glyphTextureMatrix(const CacheEntry& e, float scale, bool cutLeft) {
    const float du = e.uMax - e.uMin;
    // With uMin 0.25, uMax 0.5, scale 0.5 and cutLeft, u0 is 0.375 and the quad covers 0.375 to
    // 0.5; without cutLeft it covers 0.25 to 0.375. V runs from vMax down to vMin, which flips the
    // cell vertically.
    const float u0 = cutLeft ? (1.0f - scale) * du + e.uMin : e.uMin;
    return D3DXMATRIX(du * scale, 0, 0, 0, 0, e.vMin - e.vMax, 0, 0, u0, e.vMax, 1, 0, 0, 0, 0, 1);
}

}  // namespace Font
}  // namespace Rodad
