// The batcher on the Direct3D 9 device: its internal shaders, meshes and 2-D
// projections, anti-aliased 2-D lines, rectangles and full-screen quads.
#pragma once

#include <d3dx9.h>

#include "Renderer/AbstractPrimitives.h"
#include "Renderer/ViewportDesc.h"

class RendererXBox;

class PrimitivesXBox : public AbstractPrimitives {
public:
    static const char* const kBackEndEffect;

    PrimitivesXBox() = default;
    ~PrimitivesXBox() override;

    void drawRawRect() override;
    // Loads the effects and builds the meshes; without the effect files the
    // batcher stays empty and draws nothing.
    void initResources(RendererXBox* renderer);
    void destroyResources();
    void initInternalShader();

    bool begin2D(bool start) override;
    void end2D() override;
    void drawRectangle2D(int a, int b, int c, int d, float z, bool place) override;
    using AbstractPrimitives::drawRectangle2D;
    void drawScreenRect(int x, int y, int w, int h, int n) override;
    void drawScreenRect(int x, int y, int w, int h) override { drawScreenRect(x, y, w, h, 0); }
    void drawLine2DAA(const Point2D& from, const Point2D& to, float z, float thickness, const RGBA_float& colour,
                      float feather) override;
    void drawLine(const LineInfo2DAA& line) override;
    using AbstractPrimitives::drawLine;
    void blitRectangleSize(const ImageInfo& image) override;
    using AbstractPrimitives::blitRectangleSize;

    void drawTexturedFullScreenQuad(ref_ptr<Texture2> texture, bool linear, bool masked) override;
    void drawTexturedViewPortFullScreenQuad(ref_ptr<Texture2> texture, const ViewportDesc& viewport, bool linear,
                                            bool masked);
    void drawTexturedScreenAlignedQuad(ref_ptr<Texture2> texture, float x, float y, float w, float h, bool linear,
                                       bool masked);
    void drawDepthTexturedFullScreenQuad(ref_ptr<Texture2> texture) override;
    void drawDepthTexturedFullScreenQuad(ref_ptr<Texture2> texture, const Point4D& region) override;
    void drawTextured3DQuad(ref_ptr<Texture2> texture, const Point3D& centre, float width, float height,
                            const matrix_t& transform);

    const matrix_t& getBackEnd2DProjection() const { return back_end_projection_; }
    ID3DXEffect* getBackEndEffect() const { return effect_; }
    // Length of d from its squared length with one Newton step each for the
    // inverse square root and the reciprocal.
    static float fastLength(float squared);

private:
    ShaderRole blitRole(bool linear, bool masked) const;
    bool beginBlit(ShaderRole role, ref_ptr<Texture2>& texture);

    IDirect3DDevice9* device_ = nullptr;
    ID3DXEffect* effect_ = nullptr;
    D3DXHANDLE tech_aa_ = nullptr;
    D3DXHANDLE tech_blit_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    RendererXBox* renderer_xbox_ = nullptr;
    matrix_t back_end_projection_;
    // Screen pixels with y down to clip space, exactly: the rectangles' placement.
    matrix_t screen_pixels_;
    bool in_2d_ = false;
};
