// The GUI renderer on the engine's Direct3D 9 device (render type 3): every
// widget quad and image is one unit quad scaled and moved into screen pixels
// through the GUI effect, lines go through the engine's line object, and
// image textures are made by D3DX from files or file data in memory.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <string>

#include "rodadu/Renderer.h"

class CD3DEngine;

namespace Rodad {

// The GUI effect with its handles and the projection of screen pixels; one
// record in the process, made by the renderer and read by the font faces.
struct GuiEffect {
    bool loaded = false;
    ID3DXEffect* dx_effect_handle_ = nullptr;
    D3DXHANDLE hTech_ = nullptr;
    D3DXHANDLE hWVP_ = nullptr;
    D3DXHANDLE hZ_ = nullptr;
    D3DXHANDLE hTex0_ = nullptr;
    D3DXHANDLE hTexTrans_ = nullptr;
    D3DXHANDLE hColorMul_ = nullptr;
    D3DXHANDLE hColorAdd_ = nullptr;
    D3DXHANDLE hMagFilter_ = nullptr;
    D3DXMATRIX proj_;

    GuiEffect();
    // Compiles "media:/shader/rodadu.fx" through the engine's effect cache
    // and takes the handles; E_UNEXPECTED when there is no effect.
    HRESULT load(CD3DEngine* engine);
    void unload();

    // The record of the live renderer; null without one.
    static GuiEffect* current();
    static void setCurrent(GuiEffect* effect);
};

// Four floats, red, green, blue and alpha, as the effect takes colours.
struct GuiColour {
    float c[4];
};

// The five vertices of the GUI unit quad: position x, y, z, w, then u, v.
struct GuiVertex {
    float x, y, z, w, u, v;
};

class XBoxRenderer : public Renderer {
public:
    XBoxRenderer() : XBoxRenderer("Engine/GUI/RodadU/libs/rodadu/xboxrenderer") {}
    ~XBoxRenderer() override;
    XBoxRenderer(const XBoxRenderer&) = delete;
    XBoxRenderer& operator=(const XBoxRenderer&) = delete;

    void drawLine(const Core::Point& from, const Core::Point& to) override;
    void drawRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, bool filled,
                       const float colour[4]) override;
    void drawGradientRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor& first,
                               const GColor& second, bool horizontal) override;
    void drawArc(const Core::Point& centre, float radius, float startAngle, float endAngle, int32_t segments,
                 bool filled) override;
    void drawCircle(const Core::Point& centre, float size, int32_t segments, bool filled) override;
    void drawRoundedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, float cornerRadius,
                              bool filled) override;
    void drawDroppedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor& first,
                              const GColor& second) override;
    void drawRaisedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor& first,
                             const GColor& second) override;
    void setClipRectangle(const Core::Rectangle&) override {}
    void clearClipRectangle() override {}
    void setColor(const GColor& color) override;
    void setLineWidth(float width) override;
    float scaleFactor() override { return 1.0f; }
    float lineWidth() override;
    void drawTriangle(const Core::Point& a, const Core::Point& b, const Core::Point& c, bool filled) override;
    void drawImage(Image* image, const Core::Rectangle& area, bool tiled, float ua, float va, float ub,
                   float vb) override;
    void bindImage(Image* image) override;
    void unbindTexture() override;
    void prepareImage(Image*) override {}
    void releaseTexture(void* handle) override;
    void createTextureFromFile(Image* image) override;
    void createTextureFromResourceData(Image* image, const void* data, uint32_t size) override;
    void beginRender() override;
    void endRender() override;
    std::string describeTextures() override { return "\nNOT IMPLEMENTED FOR XBOXRENDERER!\n"; }

    // The colour of lines, as the device packs it.
    D3DCOLOR currentLineColor() const { return mCurrColor_; }
    const GuiEffect* guiEffect() const { return dx_effect_; }
    IDirect3DVertexBuffer9* quadBuffer() const { return quad_; }

protected:
    // source: the path failed checks are reported under.
    explicit XBoxRenderer(const char* source);
    void report(const char* text, int line) const;
    // The effect's world-view-projection and colours for the quad, committed.
    bool setQuad(const D3DXMATRIX& wvp, const GuiColour& colAdd, const GuiColour& colMul);
    // The placed image quad drawn with its texture transform and colours; the effect must be there.
    void drawImageQuad(const D3DXMATRIX& texScale, const GuiColour& colMul, const GuiColour& colAdd);
    // The projection of screen pixels: left and bottom are 1, not 0.
    void computeProjection();
    // The matrices a quad is placed with.
    static D3DXMATRIX scaling(float x, float y, float z);
    static D3DXMATRIX translation(float x, float y, float z);

    CD3DEngine* d3dEng_ = nullptr;
    ID3DXEffect* dx_effect_handle_ = nullptr;
    IDirect3DDevice9* d3d_ = nullptr;
    GuiEffect* dx_effect_ = nullptr;
    // The unit quad and its declaration; the device's default pool outlives a reset of an Ex device.
    IDirect3DVertexBuffer9* quad_ = nullptr;
    IDirect3DVertexDeclaration9* pos4tex0_vtx_decl_ = nullptr;
    D3DCOLOR mCurrColor_ = 0xffffffff;
    // The current colour as floats, each held within 0 to 1: quads take it times their factor.
    GuiColour currentColour_{{1.0f, 1.0f, 1.0f, 1.0f}};
    const char* source_;
};

// Makes render type 3 an XBoxRenderer.
void registerXBoxRenderer();

}  // namespace Rodad
