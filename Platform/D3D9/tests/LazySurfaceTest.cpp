// A surface's CPU copy is made the first time something needs it (a lock, a
// read-back, a software draw), not at creation, and then holds what a new
// surface holds: zeros for colour, far and stencil 0 for depth.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3D9Internal.h"
#include "DeviceKindTest.h"

namespace d3d = platform::d3d9;

namespace {

// Each check runs once on a GL device and once on a reference device. make() creates a surface of
// a named kind, and the tests ask hasCpuCopy() about it around a lock, a depth read or a clear.
// What has to be released goes into made_, so a test only borrows the surface it gets. TearDown
// binds the device's own surfaces again before it releases the ones the test made.
constexpr UINT kLazySide = 8;

// False also stands for a null pointer or a surface of another class, so the tests assert that the
// surface is not null before they expect false.
bool hasCpuCopy(IDirect3DSurface9* surface) {
    auto* impl = dynamic_cast<d3d::SurfaceImpl*>(surface);
    return impl && impl->hasCpuCopy();
}

class LazySurfaceTest : public DeviceKindTest {
protected:
    // An ASSERT inside openKindDevice leaves only that function; the wrapper stops SetUp as well.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openKindDevice("LazySurfaceTestClass", kLazySide)); }
    void TearDown() override {
        if (device_) {
            // A test may have left its own target or depth surface bound, so this comes before the
            // releases below.
            device_->SetRenderTarget(0, back_);
            // depth_ is null unless the test called keepDepthSurface(), and then this unbinds the
            // depth surface. A test that binds its own must therefore call it first.
            device_->SetDepthStencilSurface(depth_);
        }
        if (depth_) depth_->Release();
        depth_ = nullptr;
        for (IUnknown* object : made_) object->Release();
        made_.clear();
        closeKindDevice();
    }
    // The device's own depth surface, kept to bind again at the end.
    void keepDepthSurface() { ASSERT_EQ(device_->GetDepthStencilSurface(&depth_), D3D_OK); }
    // Returns a borrowed level: the texture in made_ keeps it alive until TearDown, and the caller
    // must not release it.
    IDirect3DSurface9* textureLevel(DWORD usage, D3DPOOL pool) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(kLazySide, kLazySide, 1, usage, D3DFMT_A8R8G8B8, pool, &texture, nullptr),
                  D3D_OK);
        if (!texture) return nullptr;
        made_.push_back(texture);
        IDirect3DSurface9* level = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
        // The level shares the texture's count: the texture's release frees it.
        if (level) level->Release();
        return level;
    }
    // An unknown kind falls through every branch and returns null, which the callers' ASSERT_NE
    // reports.
    IDirect3DSurface9* make(const std::string& kind) {
        IDirect3DSurface9* surface = nullptr;
        if (kind == "render target") {
            // The TRUE makes the target lockable, which the first-lock test needs.
            EXPECT_EQ(device_->CreateRenderTarget(kLazySide, kLazySide, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                  &surface, nullptr),
                      D3D_OK);
        } else if (kind == "offscreen plain") {
            EXPECT_EQ(device_->CreateOffscreenPlainSurface(kLazySide, kLazySide, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                           &surface, nullptr),
                      D3D_OK);
        } else if (kind == "depth stencil") {
            EXPECT_EQ(device_->CreateDepthStencilSurface(kLazySide, kLazySide, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                         FALSE, &surface, nullptr),
                      D3D_OK);
        } else if (kind == "system-memory texture level") {
            // Returns at once because textureLevel() has already recorded the texture; pushing the
            // level too would release it once too often.
            return textureLevel(0, D3DPOOL_SYSTEMMEM);
        } else if (kind == "render target texture level") {
            return textureLevel(D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
        }
        if (surface) made_.push_back(surface);
        return surface;
    }

    IDirect3DSurface9* depth_ = nullptr;
    // One owned reference per entry: the surface itself, or the texture when a level was handed
    // out.
    std::vector<IUnknown*> made_;
};

TEST_P(LazySurfaceTest, AColourSurfaceMakesItsCopyAtTheFirstLockAndItReadsZeros) {
    // Only kinds that can be locked are listed; a render target texture in the default pool cannot
    // be.
    for (const std::string kind : {"render target", "offscreen plain", "system-memory texture level"}) {
        SCOPED_TRACE(kind);
        IDirect3DSurface9* surface = make(kind);
        ASSERT_NE(surface, nullptr);
        EXPECT_FALSE(hasCpuCopy(surface)) << "no CPU bytes at creation";
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        ASSERT_NE(locked.pBits, nullptr);
        EXPECT_TRUE(hasCpuCopy(surface));
        size_t nonZero = 0;
        for (UINT y = 0; y < kLazySide; ++y) {
            // Rows are stepped by Pitch, which may be wider than the 8 * 4 = 32 bytes of texels
            // checked in each.
            const BYTE* row = static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            for (UINT x = 0; x < kLazySide * 4; ++x) nonZero += row[x] != 0;
        }
        EXPECT_EQ(nonZero, 0u);
        EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    }
}

TEST_P(LazySurfaceTest, ADepthSurfaceReadsFarWithoutACopyUntilWritten) {
    ASSERT_NO_FATAL_FAILURE(keepDepthSurface());
    IDirect3DSurface9* surface = make("depth stencil");
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(hasCpuCopy(surface));
    // Walks both diagonals, 16 different texels: for i = 2 it reads (2, 2) and (5, 2).
    for (UINT i = 0; i < kLazySide; ++i) {
        EXPECT_FLOAT_EQ(d3d::surfaceDepth(surface, i, i), 1.0f) << i;
        EXPECT_FLOAT_EQ(d3d::surfaceDepth(surface, kLazySide - 1 - i, i), 1.0f) << i;
    }
    EXPECT_FALSE(hasCpuCopy(surface)) << "reading the initial depth makes no copy";
    ASSERT_EQ(device_->SetDepthStencilSurface(surface), D3D_OK);
    // With no rectangle the whole surface is cleared, so two opposite corners are read. 0.25
    // differs from the initial 1.0, so an ignored clear would show.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
    EXPECT_FLOAT_EQ(d3d::surfaceDepth(surface, 0, 0), 0.25f);
    EXPECT_FLOAT_EQ(d3d::surfaceDepth(surface, kLazySide - 1, kLazySide - 1), 0.25f);
}

// A target first written by a draw or clear keeps zeros where nothing was
// written, whether the device cleared it on the CPU or the GPU.
TEST_P(LazySurfaceTest, ATargetClearedInPartReadsZerosElsewhere) {
    IDirect3DSurface9* target = make("render target texture level");
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(hasCpuCopy(target));
    ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
    // Right and bottom are exclusive: the clear covers x and y 0 to 1, so (1, 1) is the last texel
    // inside and (2, 1) the first one outside.
    const D3DRECT corner{0, 0, 2, 2};
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0), D3D_OK);
    // The GL device clears its GPU copy: the CPU one waits for a read.
    if (GetParam() == d3d::DeviceKind::Gl) {
        // Has to stand before the surfacePixel() calls, since those are the reads that need the
        // CPU bytes.
        EXPECT_FALSE(hasCpuCopy(target));
    }
    EXPECT_EQ(d3d::surfacePixel(target, 1, 1), 0xFF336699u);
    EXPECT_EQ(d3d::surfacePixel(target, 2, 1), 0u);
    EXPECT_EQ(d3d::surfacePixel(target, kLazySide - 1, kLazySide - 1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Devices, LazySurfaceTest, ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference),
                         deviceKindName);

}  // namespace
