// Block-compressed textures read back the texels their blocks decode to, on both devices, and on the GL device
// whether it keeps them as blocks or stores them decoded (PLATFORM_D3D9_EXPAND_BLOCKS), for whole and partial
// blocks and every block format.
#include <d3d9.h>
#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <d3dximage/BlockCompression.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DeviceKindTest.h"
#include "DeviceTestSupport.h"

namespace d3d = platform::d3d9;

namespace {

// Both texture sides used below divide 16 evenly, so each texel covers a whole square of pixels: 2
// by 2 for side 8, 8 by 8 for side 2.
constexpr UINT kBlockTextureTarget = 16;
constexpr const char* kBlockTextureSetting = "PLATFORM_D3D9_EXPAND_BLOCKS";

// Texels that differ in every channel from texel to texel, so that a block read in the wrong place, a swapped channel
// or a wrong row pitch shows.
std::vector<uint8_t> blockTextureTexels(UINT width, UINT height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            uint8_t* t = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Red rises from 0 to 255 across the row: at width 8, x = 1 gives 255 / 7 = 36 and x =
            // 7 gives 255. The guard keeps a one-texel side from dividing by zero.
            t[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            t[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            // Blue alternates like a chessboard, so a shift by one texel in either direction
            // changes it strongly.
            t[2] = static_cast<uint8_t>(((x + y) & 1) ? 40 : 220);
            t[3] = 255;
        }
    }
    return rgba;
}

// Lets a test open the device under different values of the block setting and puts the environment
// back afterwards. An empty saved_ means the variable was not set, which is restored by unsetting
// it and not by storing an empty string.
class BlockTextureTest : public DeviceKindTest {
protected:
    void SetUp() override {
        if (const char* was = std::getenv(kBlockTextureSetting)) saved_ = was;
    }
    void TearDown() override {
        closeKindDevice();
        if (saved_) {
            setenv(kBlockTextureSetting, saved_->c_str(), 1);
        } else {
            unsetenv(kBlockTextureSetting);
        }
    }
    // The setting goes in before the device is opened, so the device starts under it. A device
    // left from the last setting is closed first; otherwise its pointer would be overwritten and
    // the device leaked.
    void openWithSetting(const char* expand) {
        if (device_) closeKindDevice();
        setenv(kBlockTextureSetting, expand, 1);
        openKindDevice("BlockTextureTestClass", kBlockTextureTarget);
    }

    // The texture drawn over the whole target, point-sampled; the target's pixels as bytes R, G, B.
    std::vector<uint8_t> drawnTexels(IDirect3DTexture9* texture) {
        const float s = static_cast<float>(kBlockTextureTarget);
        // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift makes the
        // quad cover pixels 0 to 15 exactly. Pixel x then samples at (x + 0.5) / 16: for an
        // 8-texel texture, x = 1 lands at 0.75, inside texel 0, away from any texel edge.
        const TexturedScreenVertex quad[] = {{-0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 0.f},
                                             {s - 0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.f, 0.f},
                                             {-0.5f, s - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 1.f},
                                             {s - 0.5f, s - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.f, 1.f}};
        IDirect3DVertexBuffer9* vb = filledVertexBuffer(device_, quad, sizeof quad);
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device_->CreateVertexDeclaration(kTexturedScreenVertexElements, &decl), D3D_OK);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetTexture(0, texture);
        // Point sampling without mip levels returns unmixed texels, which the comparison with the
        // decoded blocks depends on.
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device_->BeginScene();
        device_->SetVertexDeclaration(decl);
        device_->SetStreamSource(0, vb, 0, sizeof(TexturedScreenVertex));
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        device_->EndScene();
        // Unbinding comes before the releases, so the device keeps no hold on the buffer, the
        // declaration or the caller's texture.
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetVertexDeclaration(nullptr);
        device_->SetTexture(0, nullptr);
        if (decl) decl->Release();
        if (vb) vb->Release();
        std::vector<uint8_t> out;
        for (UINT y = 0; y < kBlockTextureTarget; ++y) {
            for (UINT x = 0; x < kBlockTextureTarget; ++x) {
                // The pixel comes as A8R8G8B8 in one DWORD, so shifts of 16, 8 and 0 give red,
                // green and blue; alpha is left out.
                const DWORD p = d3d::surfacePixel(back_, x, y);
                out.push_back(static_cast<uint8_t>(p >> 16));
                out.push_back(static_cast<uint8_t>(p >> 8));
                out.push_back(static_cast<uint8_t>(p));
            }
        }
        return out;
    }

    std::optional<std::string> saved_;
};

TEST_P(BlockTextureTest, ATextureReadsTheTexelsItsBlocksDecodeToStoredAsBlocksOrDecoded) {
    struct Case {
        D3DFORMAT format;
        UINT side;  // 2: one partial block
    };
    const Case cases[] = {{D3DFMT_DXT1, 8}, {D3DFMT_DXT3, 8}, {D3DFMT_DXT5, 8}, {D3DFMT_DXT1, 2}, {D3DFMT_DXT5, 2}};
    for (const char* expand : {"0", "1"}) {
        openWithSetting(expand);
        // A failed assertion inside openWithSetting returns from that helper only, so the test has
        // to stop itself before using the device.
        if (HasFatalFailure()) return;
        // Decoded storage is expected from the GL device with the setting at 1; the reference
        // device must report false for both settings.
        const bool expands = GetParam() == d3d::DeviceKind::Gl && std::strcmp(expand, "1") == 0;
        EXPECT_EQ(d3d::expandsBlockTextures(device_), expands);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << ", side " << c.side << ", expand " << expand);
            // The cast relies on both enumerations giving a block format the same value.
            const auto blockFormat = static_cast<d3dximage::SurfaceFormat>(c.format);
            IDirect3DTexture9* texture = nullptr;
            // The device is an Ex one: no managed pool, so a dynamic texture.
            ASSERT_EQ(device_->CreateTexture(c.side, c.side, 1, D3DUSAGE_DYNAMIC, c.format, D3DPOOL_DEFAULT, &texture,
                                             nullptr),
                      D3D_OK);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            const std::vector<uint8_t> source = blockTextureTexels(c.side, c.side);
            ASSERT_TRUE(d3dximage::compressBlocks(source.data(), c.side * 4, c.side, c.side, blockFormat, locked.pBits,
                                                  static_cast<uint32_t>(locked.Pitch)));
            std::vector<uint8_t> decoded(static_cast<size_t>(c.side) * c.side * 4);
            // The expected texels come from the blocks themselves and not from the source picture,
            // so what the compression lost does not count as an error. This must happen before
            // UnlockRect, after which pBits may no longer be read.
            ASSERT_TRUE(d3dximage::decompressBlocks(locked.pBits, static_cast<uint32_t>(locked.Pitch), blockFormat,
                                                    c.side, c.side, decoded.data(), c.side * 4));
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
            const std::vector<uint8_t> drawn = drawnTexels(texture);
            texture->Release();
            // The driver's own decoder may round the blocks' in-between colours its own way; the device's decode
            // is the reference's.
            const int tolerance = expands || GetParam() == d3d::DeviceKind::Reference ? 0 : 3;
            const UINT scale = kBlockTextureTarget / c.side;
            int worst = 0;
            for (UINT y = 0; y < kBlockTextureTarget; ++y) {
                for (UINT x = 0; x < kBlockTextureTarget; ++x) {
                    // Maps a target pixel back to its texel: with side 8 the scale is 2, so pixel
                    // (5, 3) belongs to texel (2, 1), at byte (1 * 8 + 2) * 4 = 40.
                    const uint8_t* want = &decoded[((y / scale) * c.side + x / scale) * 4];
                    const uint8_t* got = &drawn[(static_cast<size_t>(y) * kBlockTextureTarget + x) * 3];
                    // Keeping the largest difference gives one failure for a case, with its size,
                    // instead of one for each pixel.
                    for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int(got[ch]) - int(want[ch])));
                }
            }
            EXPECT_LE(worst, tolerance);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothDevices, BlockTextureTest,
                         ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference), deviceKindName);

}  // namespace
