// Clears of parts of a texture target (colour, depth and stencil together or
// apart) on both devices, against a pixel-by-pixel model; and the draw right
// after such a clear, which must find its own states again.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "DeviceKindTest.h"

namespace d3d = platform::d3d9;

namespace {

constexpr UINT kD3D9RectClearSize = 32;
constexpr DWORD kMarker = 0xFF10E020u;

using D3D9RectClearScreenVertex = ColouredScreenVertex;

class RectClearTest : public DeviceKindTest {
protected:
    void SetUp() override {
        openKindDevice("RectClearTestClass", kD3D9RectClearSize);
        if (HasFatalFailure()) return;
        ASSERT_EQ(device_->CreateTexture(kD3D9RectClearSize, kD3D9RectClearSize, 1, D3DUSAGE_RENDERTARGET,
                                         D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture_, nullptr),
                  D3D_OK);
        ASSERT_EQ(texture_->GetSurfaceLevel(0, &color_), D3D_OK);
        ASSERT_EQ(device_->CreateDepthStencilSurface(kD3D9RectClearSize, kD3D9RectClearSize, D3DFMT_D24S8,
                                                     D3DMULTISAMPLE_NONE, 0, FALSE, &depth_, nullptr),
                  D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(0, color_), D3D_OK);
        ASSERT_EQ(device_->SetDepthStencilSurface(depth_), D3D_OK);
        openScreenVertices();
        if (HasFatalFailure()) return;
        // Set once here: a draw right after a clear must have no set call between them.
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void TearDown() override {
        if (device_) {
            device_->SetRenderTarget(0, back_);
            device_->SetDepthStencilSurface(nullptr);
        }
        for (IUnknown** held : {reinterpret_cast<IUnknown**>(&depth_), reinterpret_cast<IUnknown**>(&color_),
                                reinterpret_cast<IUnknown**>(&texture_)}) {
            if (*held) (*held)->Release();
            *held = nullptr;
        }
        closeKindDevice();
    }

    // The whole target in one colour at depth z, through the depth and stencil tests as they are set.
    void fill(DWORD color, float z) {
        const float e = static_cast<float>(kD3D9RectClearSize) - 0.5f;
        const D3D9RectClearScreenVertex strip[4] = {
            {-0.5f, -0.5f, z, 1.f, color}, {e, -0.5f, z, 1.f, color}, {-0.5f, e, z, 1.f, color}, {e, e, z, 1.f, color}};
        drawScreenStrip(strip);
    }
    void wholeViewport() {
        const D3DVIEWPORT9 vp{0, 0, kD3D9RectClearSize, kD3D9RectClearSize, 0.f, 1.f};
        ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    }
    DWORD pixel(UINT x, UINT y) const { return d3d::surfacePixel(color_, x, y); }

    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DSurface9* color_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
};

// Random viewports and rectangles with each mix of flags, depths exact and not: after every clear each pixel's
// colour and depth are what the model says, and at the end a probe per stored stencil value finds exactly the
// pixels the model holds it in.
TEST_P(RectClearTest, PartClearsMatchAPixelByPixelModel) {
    const DWORD kFlags[] = {D3DCLEAR_TARGET, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                            D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCLEAR_STENCIL};
    const float kDepths[] = {0.f, 1.f, 0.25f};
    const DWORD kStencils[] = {0u, 7u, 200u};
    std::mt19937 rng(8831);
    std::vector<DWORD> color(kD3D9RectClearSize * kD3D9RectClearSize, 0xFF000000u);
    std::vector<float> depth(kD3D9RectClearSize * kD3D9RectClearSize, 1.f);
    std::vector<DWORD> stencil(kD3D9RectClearSize * kD3D9RectClearSize, 0u);
    wholeViewport();
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.f, 0),
              D3D_OK);
    auto pick = [&](LONG lo, LONG hi) { return lo + static_cast<LONG>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    for (int round = 0; round < 40; ++round) {
        D3DVIEWPORT9 vp{};
        vp.X = static_cast<DWORD>(pick(0, kD3D9RectClearSize - 1));
        vp.Y = static_cast<DWORD>(pick(0, kD3D9RectClearSize - 1));
        vp.Width = static_cast<DWORD>(pick(1, static_cast<LONG>(kD3D9RectClearSize - vp.X)));
        vp.Height = static_cast<DWORD>(pick(1, static_cast<LONG>(kD3D9RectClearSize - vp.Y)));
        vp.MaxZ = 1.f;
        ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
        std::vector<D3DRECT> rects(rng() % 3);
        for (D3DRECT& r : rects) {
            r.x1 = pick(-4, kD3D9RectClearSize);
            r.y1 = pick(-4, kD3D9RectClearSize);
            r.x2 = pick(r.x1, kD3D9RectClearSize + 4);
            r.y2 = pick(r.y1, kD3D9RectClearSize + 4);
        }
        const DWORD flags = kFlags[round % std::size(kFlags)];
        const DWORD c = 0xFF000000u | rng();
        const float z = kDepths[rng() % std::size(kDepths)];
        const DWORD s = kStencils[rng() % std::size(kStencils)];
        SCOPED_TRACE(testing::Message() << "round " << round << " flags " << flags << " z " << z << " s " << s);
        ASSERT_EQ(
            device_->Clear(static_cast<DWORD>(rects.size()), rects.empty() ? nullptr : rects.data(), flags, c, z, s),
            D3D_OK);
        for (LONG y = 0; y < static_cast<LONG>(kD3D9RectClearSize); ++y) {
            for (LONG x = 0; x < static_cast<LONG>(kD3D9RectClearSize); ++x) {
                bool in = x >= static_cast<LONG>(vp.X) && x < static_cast<LONG>(vp.X + vp.Width) &&
                          y >= static_cast<LONG>(vp.Y) && y < static_cast<LONG>(vp.Y + vp.Height);
                if (!rects.empty()) {
                    bool inRect = false;
                    for (const D3DRECT& r : rects) inRect = inRect || (x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2);
                    in = in && inRect;
                }
                if (!in) continue;
                const size_t i = static_cast<size_t>(y) * kD3D9RectClearSize + static_cast<size_t>(x);
                if (flags & D3DCLEAR_TARGET) color[i] = c;
                if (flags & D3DCLEAR_ZBUFFER) depth[i] = z;
                if (flags & D3DCLEAR_STENCIL) stencil[i] = s;
            }
        }
        for (UINT y = 0; y < kD3D9RectClearSize; ++y) {
            for (UINT x = 0; x < kD3D9RectClearSize; ++x) {
                ASSERT_EQ(pixel(x, y), color[y * kD3D9RectClearSize + x]) << x << "," << y;
                // 24 bits of depth hold a cleared value within one step.
                ASSERT_NEAR(d3d::surfaceDepth(depth_, x, y), depth[y * kD3D9RectClearSize + x], 1e-6f) << x << "," << y;
            }
        }
    }
    wholeViewport();
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    for (DWORD value : std::set<DWORD>(stencil.begin(), stencil.end())) {
        SCOPED_TRACE(testing::Message() << "stencil " << value);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);
        device_->SetRenderState(D3DRS_STENCILREF, value);
        fill(kMarker, 0.5f);
        for (UINT y = 0; y < kD3D9RectClearSize; ++y) {
            for (UINT x = 0; x < kD3D9RectClearSize; ++x) {
                ASSERT_EQ(pixel(x, y) == kMarker, stencil[y * kD3D9RectClearSize + x] == value) << x << "," << y;
            }
        }
    }
    device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

// A clear writes every channel inside the scissor box; the draw that follows it with no call between still
// writes only what its own masks, scissor box and depth test let through. With the stencil kept, and cleared.
TEST_P(RectClearTest, ADrawRightAfterAPartClearKeepsItsMasksScissorAndDepthTest) {
    for (DWORD stencilFlag : {DWORD{0}, DWORD{D3DCLEAR_STENCIL}}) {
        SCOPED_TRACE(testing::Message() << "stencil flag " << stencilFlag);
        wholeViewport();
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        ASSERT_EQ(
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.f, 0),
            D3D_OK);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        const RECT box{0, 0, 16, kD3D9RectClearSize};
        ASSERT_EQ(device_->SetScissorRect(&box), D3D_OK);
        fill(0xFF0000FFu, 0.5f);
        ASSERT_EQ(pixel(4, 4), 0xFF0000FFu);
        ASSERT_EQ(pixel(20, 4), 0xFF000000u);
        // Red only; the clear's rectangle reaches past the scissor box, which bounds it, and its depth of 0 in
        // the lower left holds the next draw back there.
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x1);  // red, the lowest bit
        // A draw under these states first (its red of 0 changes nothing), so that none is set after it.
        fill(0xFF000000u, 0.5f);
        const D3DRECT lower{0, 16, static_cast<LONG>(kD3D9RectClearSize), static_cast<LONG>(kD3D9RectClearSize)};
        ASSERT_EQ(device_->Clear(1, &lower, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | stencilFlag, 0xFF406080u, 0.f, 0),
                  D3D_OK);
        fill(0xFFFFFFFFu, 0.5f);
        struct Expected {
            UINT x, y;
            DWORD color;
        } expected[] = {
            {4, 4, 0xFFFF00FFu},    // in the box, above the clear: red written, the rest kept
            {20, 4, 0xFF000000u},   // outside the box
            {4, 20, 0xFF406080u},   // cleared, and its depth of 0 holds the draw back
            {24, 20, 0xFF000000u},  // outside the box: neither cleared nor drawn
        };
        for (const Expected& e : expected) EXPECT_EQ(pixel(e.x, e.y), e.color) << e.x << "," << e.y;
    }
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

INSTANTIATE_TEST_SUITE_P(BothDevices, RectClearTest, ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference),
                         deviceKindName);

}  // namespace
