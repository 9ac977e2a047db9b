// A frame begun and cleared in one step leaves the same back buffer as
// beginScene followed by clearColor, with one device clear instead of two.
#include "RendererFixture.h"

namespace d3d = platform::d3d9;

namespace {
std::vector<DWORD> backBufferPixels(IDirect3DDevice9Ex* device, UINT width, UINT height) {
    IDirect3DSurface9* back = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return {};
    std::vector<DWORD> pixels;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) pixels.push_back(d3d::surfacePixel(back, x, y));
    back->Release();
    return pixels;
}
}  // namespace

TEST_F(RendererFixture, BeginSceneAndClearIsOneClear) {
    ASSERT_TRUE(start(64, 48));
    const struct { float r, g, b, a; } colours[] = {{0, 0, 0, 0}, {0.2f, 0.4f, 0.6f, 1.0f}, {1, 0.5f, 0, 0.25f}};
    for (const auto& c : colours) {
        d3d::resetCallCounts(device());
        renderer_->beginScene();
        renderer_->clearColor(c.r, c.g, c.b, c.a);
        renderer_->endScene(false);
        EXPECT_EQ(d3d::callCount(device(), "Clear"), 2);
        const std::vector<DWORD> twoClears = backBufferPixels(device(), 64, 48);

        // Something else in the buffer first, so that the clear must overwrite it.
        renderer_->beginScene();
        renderer_->clearColor(0.9f, 0.1f, 0.3f, 0.7f);
        renderer_->endScene(false);

        d3d::resetCallCounts(device());
        const unsigned frameBefore = renderer_->getFrameNumber();
        renderer_->beginSceneAndClear(c.r, c.g, c.b, c.a);
        renderer_->endScene(false);
        EXPECT_EQ(d3d::callCount(device(), "Clear"), 1);
        EXPECT_EQ(d3d::callCount(device(), "BeginScene"), 1);
        EXPECT_EQ(renderer_->getFrameNumber(), frameBefore + 1);
        const std::vector<DWORD> oneClear = backBufferPixels(device(), 64, 48);
        ASSERT_EQ(oneClear.size(), 64u * 48u);
        EXPECT_EQ(oneClear, twoClears);
    }
}
