// Rasterisation of the software device, by Direct3D 9's rules. Each vertex runs a vertex routine (an effect pass's
// reference shading, or the built-in one) and each pixel a pixel routine; see d3d9_shading.h. The built-in routines
// take a POSITION (FLOAT3 or FLOAT4) as already projected, in clip space, and a POSITIONT as screen pixels; COLOR 0
// (white without one) is interpolated and modulated by stage 0's texture when the declaration has TEXCOORD 0.
// Clip-space primitives are clipped to 0 <= z <= w (and to a guard band around the viewport), so a triangle that
// reaches behind the eye keeps the part in front of it. Pixel centres lie on whole coordinates. Triangles: a centre
// on an edge is drawn only for a top or left edge, so two triangles that share an edge never both draw a pixel on
// it. Lines are one pixel wide under the diamond-exit rule: a pixel is drawn when the line leaves the diamond
// |x - px| + |y - py| < 1/2 around its centre, so a line's last pixel (where it ends inside a diamond) is left to the
// next segment, and D3DRS_LASTPIXEL (on by default) draws it at the end of a list's segment or a strip. A line
// running exactly through diamond corners takes the pixel above or to the left. Points cover the pixel whose centre
// lies in the 1 x 1 square around them, top-left rule included. Pixels go into render target 0 through the
// viewport and the scissor rectangle, with culling, the alpha test, the stencil test with its operations (two-sided
// included), the depth test and write, blending (separate alpha and the blend factor included; the colour is brought
// to eight bits a channel first, except under sRGB writes, where it stays linear until the encode), sRGB writes and
// the colour write mask of the current render states. Pixels that pass every test are counted for occlusion queries.
#pragma once

#include <d3d9_shading.h>

#include <array>
#include <cstdint>
#include <vector>

#include "D3D9Internal.h"
#include "D3D9Sampler.h"

namespace platform {
namespace d3d9 {

constexpr int kRasterSamplerStages = 16;

// A vertex in clip space (x, y, z, w) or, once projected, on the screen (x, y in pixels, z the depth, w holding
// 1 / w for perspective-correct varyings).
struct RasterVertex {
    float x, y, z, w;
    float v[kShadingVaryings][4];
};

// Where the pixel being shaded lies in its primitive, so that a varying can be evaluated one pixel to the right
// and one below: barycentric weights of a and b (c's is what is left; lines have no c) and their steps.
struct PixelSite {
    const RasterVertex* a = nullptr;
    const RasterVertex* b = nullptr;
    const RasterVertex* c = nullptr;
    float la = 0.f, lb = 0.f;
    float dlaX = 0.f, dlbX = 0.f, dlaY = 0.f, dlbY = 0.f;

    void valueAt(int k, float wa, float wb, float out[2]) const;
};

// What the routines of one draw read: a register bank, the parameter slots and the prepared samplers.
class DrawInputs final : public ShadingInputs {
public:
    DrawInputs() = default;
    DrawInputs(const float (*bank)[4], const std::vector<int32_t>* registers, const std::vector<int32_t>* stages,
               const StageSampler* samplers, int varyings)
        : bank_(bank), registers_(registers), stages_(stages), samplers_(samplers), varyings_(varyings) {}
    const PixelSite* site = nullptr;

    const float* parameter(int slot) const override;
    void sample(int slot, int varying, float u, float v, float out[4]) const override;

private:
    const float (*bank_)[4] = nullptr;
    const std::vector<int32_t>* registers_ = nullptr;
    const std::vector<int32_t>* stages_ = nullptr;
    const StageSampler* samplers_ = nullptr;
    int varyings_ = 0;
};

// A screen position on the sub-pixel grid.
struct SnappedPoint {
    int64_t x, y;
};

// A screen triangle ready to walk: its vertices wound clockwise, their snapped positions, which edges own the
// pixel centres on them, the pixel bounds and how the edge functions and weights step per pixel.
struct TriangleSetup {
    const RasterVertex* va;
    const RasterVertex* vb;
    const RasterVertex* vc;
    SnappedPoint a, b, c;
    bool topLeftA, topLeftB, topLeftC;
    LONG x0, x1, y0, y1;
    double inverseArea;
    int64_t stepA, stepB, stepC;
};

// A screen segment ready to walk along its major axis: positions and extents on the major (a) and minor (b) axes,
// the slope, and the weights' step per pixel.
struct SegmentSetup {
    const RasterVertex* p;
    const RasterVertex* q;
    bool xMajor;
    float pa, pb, da, db, m;
    float stepX, stepY;
};

// One draw record's rasterisation into render target 0 under the device's current states; made, run and dropped
// within DeviceImpl::rasterize.
class Rasterizer {
public:
    Rasterizer(DeviceImpl& device, const DrawRecord& record);
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;
    // Draws the record's points, lines or triangles; nothing for another primitive type, no target, a built-in
    // draw without a usable position or a viewport that the scissor rectangle leaves empty.
    void draw();

private:
    // Set-up of the draw's state.
    bool findTarget();
    void findElements();
    bool bindRoutines();
    bool findPixelArea();
    void readPixelStates();
    void readStencilStates();

    // Vertex fetch and transform.
    void fetchAttributes(size_t vertex, float (*attributes)[4]) const;
    void shadeVertices();

    // Primitive assembly, clipping and projection.
    void drawPrimitives();
    void drawPoint(size_t i);
    void drawLine(size_t i0, size_t i1, bool lastPixel);
    void drawTriangle(size_t i0, size_t i1, size_t i2, bool flip);
    void project(RasterVertex& v) const;
    bool cullsTriangle(double area) const;

    // Triangle set-up and edge walk.
    bool setUpTriangle(const RasterVertex& va, const RasterVertex& vb, const RasterVertex& vc,
                       TriangleSetup& setup) const;
    void fillTriangle(const RasterVertex& va, const RasterVertex& vb, const RasterVertex& vc);
    void walkTriangleRow(const TriangleSetup& setup, LONG y, PixelSite& site);
    void shadeTrianglePixel(const TriangleSetup& setup, LONG x, LONG y, int64_t ea, int64_t eb, PixelSite& site);

    // Line set-up and the diamond-exit walk.
    void walkSegment(const RasterVertex& p, const RasterVertex& q, bool lastPixel);
    bool segmentColumns(const SegmentSetup& setup, LONG& first, LONG& last) const;
    void segmentColumn(const SegmentSetup& setup, LONG col, bool lastPixel, PixelSite& site);
    void shadeSegmentPixel(const SegmentSetup& setup, LONG col, LONG row, float t, PixelSite& site);

    // Per-pixel shading, the tests, blending and the write.
    void shadePixel(LONG x, LONG y, float z, const PixelSite& site);
    bool depthPasses(LONG x, LONG y, float z) const;
    bool stencilAndDepthPass(LONG x, LONG y, float z);
    void toBlenderPrecision(float src[4]) const;
    void readTarget(const BYTE* texel, float dst[4]) const;
    void blendColour(const float src[4], const float dst[4], const float stored[4], float out[4]) const;
    void writeTarget(BYTE* texel, const float out[4]) const;

    struct StencilSide {
        DWORD func, fail, zfail, pass;
    };

    DeviceImpl& device_;
    const DrawRecord& record_;
    const std::array<DWORD, 256>& rs_;
    const D3DVIEWPORT9& vp_;
    SurfaceImpl* target_ = nullptr;

    // The declaration's elements by attribute location, the first of each.
    const D3DVERTEXELEMENT9* byLocation_[kShadingAttributes] = {};
    const D3DVERTEXELEMENT9* position_ = nullptr;
    bool pretransformed_ = false;

    // The routines: the pass's, or the built-in ones.
    const ShadingBinding* binding_ = nullptr;
    ShadingVertexRoutine vertexRoutine_ = nullptr;
    ShadingPixelRoutine pixelRoutine_ = nullptr;
    int varyings_ = 2;
    StageSampler samplers_[kRasterSamplerStages];
    DrawInputs vertexInputs_;
    DrawInputs pixelInputs_;

    std::vector<RasterVertex> vertices_;
    bool screenSpace_ = false;

    // The pixels drawn: the viewport within the target, cut by the scissor rectangle.
    LONG left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    SurfaceImpl* depth_ = nullptr;
    bool depthTest_ = false;
    bool depthWrite_ = false;
    bool blend_ = false;
    bool separateAlpha_ = false;
    // Source alpha over the target, the blend nearly every pass asks for, without the general factors.
    bool usualBlend_ = false;
    DWORD mask_ = 0;
    float blendFactor_[4] = {};
    UINT bpp_ = 0;
    size_t pitch_ = 0;
    // The usual targets are read and written directly.
    bool bgra8_ = false;
    bool withAlpha_ = false;
    float minZ_ = 0.f, maxZ_ = 1.f;
    bool alphaTest_ = false;
    float alphaRef_ = 0.f;
    bool srgbWrite_ = false;

    // The stencil test of the depth surface, when it has stencil bits: clockwise triangles, lines and points use the
    // plain states, counter-clockwise triangles the CCW ones in two-sided mode.
    bool stencilTest_ = false;
    StencilSide clockwiseSide_{};
    StencilSide counterClockwiseSide_{};
    unsigned stencilMax_ = 0xFFu;
    unsigned stencilRef_ = 0;
    unsigned stencilReadMask_ = 0;
    unsigned stencilWriteMask_ = 0;
    // Set by each primitive before it is filled.
    bool counterClockwise_ = false;

    // The varyings of the pixel being shaded.
    float interpolated_[kShadingVaryings][4];
    // A triangle's clipped polygon, kept from one triangle to the next.
    std::vector<RasterVertex> polygon_, scratch_;
};

}  // namespace d3d9
}  // namespace platform
