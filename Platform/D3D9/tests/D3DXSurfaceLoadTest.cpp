// Images in memory loaded into part of a surface: the font atlases upload
// each glyph this way into a dynamic alpha texture.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <d3dximage/PixelConverter.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DeviceKindTest.h"

namespace d3d = platform::d3d9;

namespace {

class D3DXSurfaceLoadTest : public DeviceKindTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openKindDevice("D3DXSurfaceLoadTestClass", 16)); }
    void TearDown() override {
        d3d::clearFailures();
        if (surface_) surface_->Release();
        if (texture_) texture_->Release();
        closeKindDevice();
    }
    void makeAlphaTexture(UINT width, UINT height) {
        ASSERT_EQ(D3DXCreateTexture(device_, width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8, D3DPOOL_DEFAULT, &texture_),
                  D3D_OK);
        ASSERT_EQ(texture_->GetSurfaceLevel(0, &surface_), D3D_OK);
        D3DSURFACE_DESC desc{};
        surface_->GetDesc(&desc);
        ASSERT_EQ(desc.Format, D3DFMT_A8);
        ASSERT_EQ(desc.Width, width);
    }
    std::vector<BYTE> texels(UINT width, UINT height) {
        std::vector<BYTE> out(static_cast<size_t>(width) * height);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        if (!locked.pBits) return out;
        for (UINT y = 0; y < height; ++y) {
            std::memcpy(&out[y * width], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, width);
        }
        texture_->UnlockRect(0);
        return out;
    }

    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DSurface9* surface_ = nullptr;
};

// A 3 x 2 glyph kept in rows of 5 bytes lands at (4, 1) and leaves the rest.
TEST_P(D3DXSurfaceLoadTest, AnAlphaSubRectangleTakesItsRowsByThePitch) {
    ASSERT_NO_FATAL_FAILURE(makeAlphaTexture(8, 4));
    const BYTE glyph[10] = {10, 20, 30, 99, 99, 40, 50, 60, 99, 99};
    const RECT dest{4, 1, 7, 3}, src{0, 0, 3, 2};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface_, nullptr, &dest, glyph, D3DFMT_A8, 5, nullptr, &src, D3DX_DEFAULT, 0),
              D3D_OK);
    const std::vector<BYTE> got = texels(8, 4);
    const std::vector<BYTE> want = {0, 0, 0, 0, 0,  0,  0,  0, 0, 0, 0, 0, 10, 20, 30, 0,
                                    0, 0, 0, 0, 40, 50, 60, 0, 0, 0, 0, 0, 0,  0,  0,  0};
    // A dynamic texture starts as the device made it: cleared here, so the
    // untouched texels read 0.
    EXPECT_EQ(got, want);
}

// A source rectangle of another size is stretched by taking the nearest texel toward the source's origin:
// 2 x 1 texels into 4 x 2 repeat each one twice along and the row twice down.
TEST_P(D3DXSurfaceLoadTest, AStretchedRectangleRepeatsItsTexels) {
    ASSERT_NO_FATAL_FAILURE(makeAlphaTexture(8, 4));
    const BYTE glyph[6] = {99, 7, 9, 99, 99, 99};
    const RECT dest{2, 1, 6, 3}, src{1, 0, 3, 1};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface_, nullptr, &dest, glyph, D3DFMT_A8, 6, nullptr, &src, D3DX_DEFAULT, 0),
              D3D_OK);
    const std::vector<BYTE> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 9, 9, 0, 0,
                                    0, 0, 7, 7, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(texels(8, 4), want);
}

TEST_P(D3DXSurfaceLoadTest, RectanglesOutsideTheSurfaceOrThePitchAreRefused) {
    ASSERT_NO_FATAL_FAILURE(makeAlphaTexture(8, 4));
    const BYTE glyph[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const RECT src{0, 0, 4, 4};
    const struct {
        RECT dest;
        UINT pitch;
        const RECT* source;
    } cases[] = {{{6, 0, 10, 4}, 4, &src},
                 {{0, 0, 4, 5}, 4, &src},
                 {{2, 2, 2, 3}, 4, &src},
                 {{0, 0, 4, 4}, 3, &src},
                 {{0, 0, 4, 4}, 4, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface_, nullptr, &c.dest, glyph, D3DFMT_A8, c.pitch, nullptr, c.source,
                                            D3DX_DEFAULT, 0),
                  D3DERR_INVALIDCALL)
            << c.dest.left << " " << c.dest.right << " pitch " << c.pitch;
    }
    EXPECT_EQ(texels(8, 4), std::vector<BYTE>(32, 0));
    d3d::failCalls("D3DXLoadSurfaceFromMemory", E_OUTOFMEMORY);
    const RECT dest{0, 0, 4, 4};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface_, nullptr, &dest, glyph, D3DFMT_A8, 4, nullptr, &src, D3DX_DEFAULT, 0),
              E_OUTOFMEMORY);
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface_, nullptr, &dest, glyph, D3DFMT_A8, 4, nullptr, &src, D3DX_DEFAULT, 0),
              D3D_OK);
}

// Other formats are converted; an alpha source into colour keeps its alpha
// and reads black, as Direct3D reads A8.
TEST_P(D3DXSurfaceLoadTest, AlphaIntoColourIsBlackWithTheAlpha) {
    ASSERT_EQ(D3DXCreateTexture(device_, 4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture_),
              D3D_OK);
    ASSERT_EQ(texture_->GetSurfaceLevel(0, &surface_), D3D_OK);
    const BYTE alpha[4] = {0, 85, 170, 255};
    const RECT dest{0, 0, 4, 1}, src{0, 0, 4, 1};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface_, nullptr, &dest, alpha, D3DFMT_A8, 4, nullptr, &src, D3DX_DEFAULT, 0),
              D3D_OK);
    for (UINT x = 0; x < 4; ++x) EXPECT_EQ(d3d::surfacePixel(surface_, x, 0), static_cast<DWORD>(alpha[x]) << 24);
}

// Same format and size: every byte lands as it stands, for the formats whose texels convert to themselves exactly.
TEST_P(D3DXSurfaceLoadTest, AnImageOfTheSurfacesOwnFormatKeepsEveryByte) {
    const struct {
        D3DFORMAT format;
        UINT bytes;
    } formats[] = {{D3DFMT_A8, 1}, {D3DFMT_L8, 1}, {D3DFMT_A8L8, 2}, {D3DFMT_A8R8G8B8, 4}, {D3DFMT_A8B8G8R8, 4}};
    for (const auto& f : formats) {
        SCOPED_TRACE(static_cast<int>(f.format));
        // Every byte value in every channel: 256 texels of a 16 x 16 image, each channel offset by its index.
        const UINT side = 16, pitch = side * f.bytes + 3;
        std::vector<BYTE> image(static_cast<size_t>(pitch) * side, 0xEE);
        for (UINT y = 0; y < side; ++y)
            for (UINT x = 0; x < side; ++x)
                for (UINT c = 0; c < f.bytes; ++c)
                    image[y * pitch + x * f.bytes + c] = static_cast<BYTE>(y * side + x + 61 * c);
        // Reading the texels and writing them back in their own format gives the same bytes.
        const auto format = static_cast<d3dximage::SurfaceFormat>(f.format);
        std::vector<d3dximage::Color> row(side);
        std::vector<BYTE> again(static_cast<size_t>(side) * f.bytes);
        for (UINT y = 0; y < side; ++y) {
            ASSERT_TRUE(d3dximage::decodeRow(format, &image[y * pitch], side, row.data()));
            ASSERT_TRUE(d3dximage::encodeRow(format, row.data(), side, again.data()));
            EXPECT_TRUE(std::equal(again.begin(), again.end(), image.begin() + y * pitch)) << "row " << y;
        }
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(device_, 32, 32, 1, D3DUSAGE_DYNAMIC, f.format, D3DPOOL_DEFAULT, &texture), D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        // The image's top left 15 x 14 texels, from (1, 2) on, into the surface at (9, 5).
        const RECT dest{9, 5, 24, 19}, src{1, 2, 16, 16};
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, &dest, image.data(), f.format, pitch, nullptr, &src,
                                            D3DX_DEFAULT, 0),
                  D3D_OK);
        surface->Release();
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < 32; ++y) {
            for (UINT x = 0; x < 32; ++x) {
                const bool inside = x >= 9 && x < 24 && y >= 5 && y < 19;
                for (UINT c = 0; c < f.bytes; ++c) {
                    const BYTE got = static_cast<const BYTE*>(locked.pBits)[y * locked.Pitch + x * f.bytes + c];
                    const BYTE want = inside ? image[(y - 5 + 2) * pitch + (x - 9 + 1) * f.bytes + c] : 0;
                    ASSERT_EQ(got, want) << "texel " << x << ", " << y << " byte " << c;
                }
            }
        }
        texture->UnlockRect(0);
        texture->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, D3DXSurfaceLoadTest,
                         ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference), deviceKindName);

}  // namespace
