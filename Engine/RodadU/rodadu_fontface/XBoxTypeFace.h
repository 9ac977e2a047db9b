// The font face of the GUI renderer over the engine's Direct3D 9 device:
// atlases are dynamic alpha textures, glyphs are the renderer's unit quad
// drawn through the GUI effect under the effect system's colour and
// transform. Text can also scroll through a box as a marquee, one pixel to
// the left per tick of a 0.02 s timer.
#pragma once

#include <d3dx9.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rodadu/Timer.h"
#include "rodadu_fontface/TypeFace.h"

class CD3DEngine;

namespace Rodad {

struct GuiEffect;

namespace Font {

struct FontInfo {
    std::string fileName;
    int pointsize = 0;
    int resolution = 0;
    int faceBytes = 0;
    // Texels of every atlas made since loading, one byte each; never lowered.
    int textureBytes = 0;
};

struct ScrollState {
    float offset = 0.0f;
    bool used = false;
};

class XBoxTypeFace : public TypeFace {
public:
    // A file that does not open leaves a face without glyphs; one that is
    // not a scalable SFNT font throws.
    XBoxTypeFace(const std::string& fileName, int pointSize, int resolution);
    ~XBoxTypeFace() override;

    uint32_t maxTextureSize() const override { return 512; }
    TextureInfo createTexture(int cellWidth, int cellHeight, int glyphsLeft) override;
    void blitGlyphToTexture(const FT_Bitmap& bitmap, TextureInfo& target, int x, int y, int width, int rows) override;
    void renderText(const Core::UTF8String& text, float x, float y, float depth, const float colour[4]) override;
    void renderScrollingText(const Core::UTF8String& text, float x, float y, const Core::Rectangle& box, float depth,
                             const float colour[4]) override;
    void refreshEffect() override;
    std::string describeMemory(int& totalA, int& totalB, int flags) override;
    bool loadFace() override;
    bool drawClippedGlyph(const CacheEntry& entry, float x, float y, float visibleWidth, bool cutLeft) override;
    Vector drawGlyph(uint32_t glyphIndex, float x, float y) override;
    void bindGlyphTexture(const CacheEntry& entry) override;

    void scrollTick();

    // On (the default), the glyphs of one text run that share an atlas and the effect's state go to the device as one
    // draw; off, every glyph is its own draw of the unit quad, as the renderer draws its widgets.
    void setGlyphBatching(bool on) { batching_ = on; }
    bool glyphBatching() const { return batching_; }

    const FontInfo& fontInfo() const { return *fInfo_; }
    const std::map<std::string, ScrollState>& scrollStates() const { return scrollStates_; }
    Timer& scrollTimer() { return scrollTimer_; }

private:
    // The corners of the quads gathered for one draw: clip-space position and atlas coordinates, the quads' own
    // matrices already applied.
    struct QuadVertex {
        float x, y, z, w, u, v;
    };
    // What the gathered quads share: a change of any of it draws them first.
    struct QuadState {
        int atlas = -1;
        float colMul[4] = {0, 0, 0, 0};
        float colAdd[4] = {0, 0, 0, 0};
        int mode = 0;
        float z = 0.0f;
        bool operator==(const QuadState& o) const;
    };
    // Gathers the glyphs drawn while it lives into shared draws and draws what is left when it ends.
    class Run {
    public:
        explicit Run(XBoxTypeFace& face);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        XBoxTypeFace& face_;
        bool was_;
    };

    // The effect's texture matrix, placement, colours and the draw, or the quad gathered for the run's shared draw;
    // false after a failed step, which is reported.
    bool drawQuad(const CacheEntry& entry, const D3DXMATRIX& texScale, float width, float x, float y, float z);
    // The atlas is bound for the entry; gathered quads on another atlas are drawn first.
    void bindForQuad(const CacheEntry& entry);
    // Draws the gathered quads with identity matrices (their corners hold what the matrices gave) and the stream
    // the renderer set put back; false after a failed step, which is reported.
    bool drawGathered();

    CD3DEngine* host_ = nullptr;
    ID3DXEffect* dx_effect_handle_ = nullptr;
    IDirect3DDevice9* d3d_ = nullptr;
    GuiEffect* dx_effect_ = nullptr;
    float currCol_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float depth_ = 0.0f;
    std::unique_ptr<FontInfo> fInfo_;
    std::map<std::string, ScrollState> scrollStates_;
    Timer scrollTimer_{1.0f};
    bool tickConnected_ = false;
    bool batching_ = true;
    bool gathering_ = false;
    QuadState gatheredState_;
    std::vector<QuadVertex> gathered_;
};

}  // namespace Font
}  // namespace Rodad
