/*
 * Checks Clear against a simple model kept in two arrays, one for colour and one for depth. The
 * fixture makes a small windowed device with a depth buffer and holds both surfaces so that the
 * test can read them. Each random round clears through the device, applies the same clear to the
 * arrays and compares every pixel. The arrays carry over between rounds, so a pixel wrongly
 * touched or wrongly left shows as well.
 */
#include <gtest/gtest.h>

#include <d3d9.h>
#include <d3d9_platform.h>

#include <algorithm>
#include <random>
#include <vector>

namespace d3d = platform::d3d9;

namespace {
LRESULT CALLBACK clearTestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

constexpr UINT kWidth = 96;
constexpr UINT kHeight = 64;

class D3D9ClearTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before anything is created, so TearDown can tell whether every object made since
        // has gone.
        baseline_ = d3d::liveObjectCount();
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        d3d::clearFailures();
        WNDCLASSA wc{};
        wc.lpfnWndProc = clearTestProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "D3D9ClearTestClass";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "D3D9ClearTestClass", "", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_), D3D_OK);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window_;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr,
                                       &device_),
                  D3D_OK);
        ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_), D3D_OK);
        ASSERT_EQ(device_->GetDepthStencilSurface(&depth_), D3D_OK);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, so each pointer may still be null.
        // The surfaces and the device go before the live-object count is compared.
        if (depth_) depth_->Release();
        if (back_) back_->Release();
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        DestroyWindow(window_);
        UnregisterClassA("D3D9ClearTestClass", GetModuleHandleA(nullptr));
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }

    size_t baseline_ = 0;
    HWND window_ = nullptr;
    IDirect3D9Ex* d3d_ = nullptr;
    IDirect3DDevice9Ex* device_ = nullptr;
    IDirect3DSurface9* back_ = nullptr;
    IDirect3DSurface9* depth_ = nullptr;
};
}  // namespace

// Random viewports, scissor rectangles and rectangle lists (some reaching
// past the target): after each clear every pixel holds what a pixel-by-pixel
// clear of the same area would have left.
TEST_F(D3D9ClearTest, RowClearsMatchAPixelByPixelModel) {
    // The fixed seed repeats the same rounds on each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(1280);
    std::vector<DWORD> color(kWidth * kHeight, 0);
    std::vector<float> depth(kWidth * kHeight, 1.0f);
    // Brings the surfaces to the values the two arrays start with; the viewport is still the whole
    // target here.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    // Both ends are included: pick(-10, 96) takes the remainder by 107 and gives -10 to 96. The
    // range must not be empty, so hi may not be below lo.
    auto pick = [&](LONG lo, LONG hi) { return lo + static_cast<LONG>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    for (int round = 0; round < 60; ++round) {
        D3DVIEWPORT9 vp{};
        vp.X = static_cast<DWORD>(pick(0, kWidth - 1));
        vp.Y = static_cast<DWORD>(pick(0, kHeight - 1));
        // The size is limited by what is left of the target, as SetViewport must accept it: with X
        // = 90 the width is 1 to 6.
        vp.Width = static_cast<DWORD>(pick(1, static_cast<LONG>(kWidth - vp.X)));
        vp.Height = static_cast<DWORD>(pick(1, static_cast<LONG>(kHeight - vp.Y)));
        vp.MaxZ = 1.0f;
        ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
        const bool scissor = rng() % 2 == 0;
        // The right and bottom edges may equal the left and top ones, which gives an empty scissor
        // rectangle and a clear that changes nothing.
        RECT sr{pick(0, kWidth), pick(0, kHeight), 0, 0};
        sr.right = pick(sr.left, kWidth);
        sr.bottom = pick(sr.top, kHeight);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, scissor ? TRUE : FALSE);
        // Set even when the scissor test is off, so a clear that wrongly obeyed the rectangle
        // would show.
        device_->SetScissorRect(&sr);
        // Zero to three rectangles. With none, Clear gets a null list and covers the whole
        // viewport.
        std::vector<D3DRECT> rects(rng() % 4);
        for (D3DRECT& r : rects) {
            r.x1 = pick(-10, kWidth);
            r.y1 = pick(-10, kHeight);
            r.x2 = pick(r.x1, kWidth + 10);
            r.y2 = pick(r.y1, kHeight + 10);
        }
        const DWORD c = 0xFF000000u | rng();
        const float z = static_cast<float>(rng() % 1000) / 1000.0f;
        // About one round in three clears colour alone, and the depth left by earlier rounds must
        // then survive.
        const DWORD flags = rng() % 3 == 0 ? D3DCLEAR_TARGET : (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        ASSERT_EQ(
            device_->Clear(static_cast<DWORD>(rects.size()), rects.empty() ? nullptr : rects.data(), flags, c, z, 0),
            D3D_OK);
        // The model: inside the viewport, the scissor rectangle when on, and
        // (when given) one of the rectangles.
        for (LONG y = 0; y < static_cast<LONG>(kHeight); ++y) {
            for (LONG x = 0; x < static_cast<LONG>(kWidth); ++x) {
                bool in = x >= static_cast<LONG>(vp.X) && x < static_cast<LONG>(vp.X + vp.Width) &&
                          y >= static_cast<LONG>(vp.Y) && y < static_cast<LONG>(vp.Y + vp.Height);
                if (scissor) in = in && x >= sr.left && x < sr.right && y >= sr.top && y < sr.bottom;
                if (!rects.empty()) {
                    bool inRect = false;
                    // Right and bottom edges are outside the area, and a pixel in several
                    // overlapping rectangles simply counts as inside.
                    for (const D3DRECT& r : rects) inRect = inRect || (x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2);
                    in = in && inRect;
                }
                if (!in) continue;
                color[static_cast<size_t>(y) * kWidth + x] = c;
                if (flags & D3DCLEAR_ZBUFFER) depth[static_cast<size_t>(y) * kWidth + x] = z;
            }
        }
        for (UINT y = 0; y < kHeight; ++y) {
            for (UINT x = 0; x < kWidth; ++x) {
                ASSERT_EQ(d3d::surfacePixel(back_, x, y), color[y * kWidth + x]) << round << " " << x << "," << y;
                // The comparison is exact, so surfaceDepth must give back the very float that
                // Clear was given, without rounding to the depth format's steps.
                ASSERT_EQ(d3d::surfaceDepth(depth_, x, y), depth[y * kWidth + x]) << round << " " << x << "," << y;
            }
        }
    }
}
