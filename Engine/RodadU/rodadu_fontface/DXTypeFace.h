// The font face of the plain Direct3D GUI renderer: the same atlases and
// glyph quads as the other face, without the effect system's colour and
// transform, without scrolling and without a memory report. A font file
// that does not open throws.
#pragma once

#include <d3dx9.h>

#include <string>

#include "rodadu_fontface/TypeFace.h"

class CD3DEngine;

namespace Rodad {

struct GuiEffect;

namespace Font {

class DXTypeFace : public TypeFace {
public:
    DXTypeFace(const std::string& fileName, int pointSize, int resolution);
    ~DXTypeFace() override;

    // 512, or the device's smaller limit.
    uint32_t maxTextureSize() const override;
    TextureInfo createTexture(int cellWidth, int cellHeight, int glyphsLeft) override;
    void blitGlyphToTexture(const FT_Bitmap& bitmap, TextureInfo& target, int x, int y, int width, int rows) override;
    void renderText(const Core::UTF8String& text, float x, float y, float depth, const float colour[4]) override;
    void renderScrollingText(const Core::UTF8String&, float, float, const Core::Rectangle&, float,
                             const float*) override {}
    void refreshEffect() override {}
    bool loadFace() override { return true; }
    bool drawClippedGlyph(const CacheEntry&, float, float, float, bool) override { return false; }
    Vector drawGlyph(uint32_t glyphIndex, float x, float y) override;
    void bindGlyphTexture(const CacheEntry& entry) override;

private:
    CD3DEngine* host_ = nullptr;
    ID3DXEffect* dx_effect_handle_ = nullptr;
    IDirect3DDevice9* d3d_ = nullptr;
    GuiEffect* dx_effect_ = nullptr;
    float currCol_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace Font
}  // namespace Rodad
