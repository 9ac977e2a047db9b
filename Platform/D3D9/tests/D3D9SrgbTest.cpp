// sRGB writes (D3DRS_SRGBWRITEENABLE) on both devices and sRGB reads
// (D3DSAMP_SRGBTEXTURE) on the device that samples textures, against the sRGB
// transfer curve of IEC 61966-2-1 worked out here on its own.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DeviceKindTest.h"
#include "DeviceTestSupport.h"

namespace d3d = platform::d3d9;

namespace {

// Width and height of the target. centre() and drawTexture() both read pixel (8, 8), well inside
// every quad drawn here.
constexpr UINT kD3D9SrgbSize = 16;

// Sixteen bytes with no padding: fill() declares the position at offset 0 and the colour at offset
// 12, so a change of layout here must be made there too.
struct D3D9SrgbColorVertex {
    float x, y, z;
    DWORD color;
};
using D3D9SrgbScreenVertex = TexturedScreenVertex;

// The curve: linear light from 0 to 1 to an 8-bit value, and back.
int encodedLight(double l) {
    // Near black the curve is a straight line, above 0.0031308 a power. For l = 0.251 (0x40 / 255)
    // the power part gives 0.538, which is returned as 137.
    const double c = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(c * 255.0));
}
// Takes an 8-bit linear value. Only 0 lands on the straight part, since 1 / 255 = 0.0039 is
// already above the threshold; 2 becomes 22, so dark channels move a long way.
int encoded(int linear) { return encodedLight(linear / 255.0); }
// The inverse, left as a double so that callers can go on computing before they round. Values up
// to 10 take the straight part (10 / 255 = 0.039); 0x80 gives about 0.216.
double decoded(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Shifts for the A8R8G8B8 layout: 24 is alpha, 16 red, 8 green and 0 blue.
int d3d9SrgbChannel(DWORD color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

// Fixture for both the write and the read tests. It owns the D3D objects a test hands to keep(),
// so a test that stops early at a failed ASSERT still has them released.
class SrgbTest : public DeviceKindTest {
protected:
    void SetUp() override { openKindDevice("SrgbTestClass", kD3D9SrgbSize); }
    // The kept objects go first, while the device that made them is still open. Clearing the list
    // leaves no released pointers behind.
    void TearDown() override {
        for (IUnknown* object : objects_) object->Release();
        objects_.clear();
        closeKindDevice();
    }
    // Takes over the caller's reference: whatever is passed in must not be released elsewhere. A
    // null is passed through without being stored, so the result of a failed creation can be
    // handed in directly.
    template <class T>
    T* keep(T* object) {
        if (object) objects_.push_back(object);
        return object;
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and so only work in void
    // functions; after a failure the null goes back to the caller.
    IDirect3DVertexBuffer9* buffer(const void* data, UINT bytes) {
        IDirect3DVertexBuffer9* vb = filledVertexBuffer(device_, data, bytes);
        EXPECT_NE(vb, nullptr);
        return keep(vb);
    }
    IDirect3DVertexDeclaration9* declaration(const D3DVERTEXELEMENT9* elements) {
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
        return keep(decl);
    }
    // A quad of one colour over the whole of render target 0.
    void fill(DWORD color) {
        // Strip order: top left, top right, bottom left, bottom right. The corners at -1 and 1
        // reach the edges of clip space, and z = 0.5 lies inside the depth range.
        const D3D9SrgbColorVertex quad[] = {
            {-1, 1, 0.5f, color}, {1, 1, 0.5f, color}, {-1, -1, 0.5f, color}, {1, -1, 0.5f, color}};
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END()};
        // Each call makes a new buffer and declaration, which stay alive until TearDown.
        IDirect3DVertexBuffer9* vb = buffer(quad, sizeof quad);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // A failed ASSERT here leaves only fill(); the calling test carries on and reads whatever
        // the target holds.
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        device_->SetVertexDeclaration(declaration(elements));
        device_->SetStreamSource(0, vb, 0, sizeof(D3D9SrgbColorVertex));
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        // Unbinds both, so that the device no longer has this call's buffer and declaration set
        // when the next draw or the teardown begins.
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetVertexDeclaration(nullptr);
    }
    DWORD centre(IDirect3DSurface9* surface) const {
        return d3d::surfacePixel(surface, kD3D9SrgbSize / 2, kD3D9SrgbSize / 2);
    }

    std::vector<IUnknown*> objects_;
};

using SrgbWriteTest = SrgbTest;
using SrgbReadTest = SrgbTest;

// Within one step of 1/255 per channel.
void d3d9SrgbExpectNear(DWORD actual, int a, int r, int g, int b) {
    // The difference is taken on ints, so it may be negative before abs. An expected 137 accepts
    // 136 to 138.
    EXPECT_LE(std::abs(d3d9SrgbChannel(actual, 24) - a), 1) << std::hex << actual;
    EXPECT_LE(std::abs(d3d9SrgbChannel(actual, 16) - r), 1) << std::hex << actual;
    EXPECT_LE(std::abs(d3d9SrgbChannel(actual, 8) - g), 1) << std::hex << actual;
    EXPECT_LE(std::abs(d3d9SrgbChannel(actual, 0) - b), 1) << std::hex << actual;
}

// In 0x40406080 alpha and red are both 0x40, which tells the two rules apart: with sRGB on, red
// must come out near 137 while alpha stays at 64.
TEST_P(SrgbWriteTest, DrawsEncodeTheirColourButNotTheirAlpha) {
    struct Case {
        BOOL srgb;
        DWORD color;
    } cases[] = {
        {FALSE, 0x40406080u}, {TRUE, 0x40406080u}, {TRUE, 0xFF000000u}, {TRUE, 0xFFFFFFFFu}, {TRUE, 0x80020305u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sRGB " << c.srgb << " colour " << std::hex << c.color);
        // Back to opaque black before each case, so that a draw that writes nothing can't pass on
        // the colour of the case before.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);
        device_->SetRenderState(D3DRS_SRGBWRITEENABLE, c.srgb);
        fill(c.color);
        auto expected = [&](int shift) {
            const int v = d3d9SrgbChannel(c.color, shift);
            return c.srgb ? encoded(v) : v;
        };
        d3d9SrgbExpectNear(centre(back_), d3d9SrgbChannel(c.color, 24), expected(16), expected(8), expected(0));
    }
}

// A blend with sRGB on has to decode the stored pixel, mix, and encode the result. The third case
// repeats this with red masked out.
TEST_P(SrgbWriteTest, BlendingRunsOnLinearLightAndTheWriteMaskKeepsStoredBits) {
    struct Case {
        BOOL srgb;
        DWORD mask;
    } cases[] = {{FALSE, 0xF}, {TRUE, 0xF}, {TRUE, 0xE}};
    // Half-transparent black over a grey of 0x80.
    const int stored = 0x80;
    // The share of the target that remains, 1 - 128 / 255 = 0.498. The source is black, so it adds
    // nothing to the colour channels.
    const double keep = 1.0 - 0x80 / 255.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sRGB " << c.srgb << " mask " << c.mask);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.f, 0), D3D_OK);
        device_->SetRenderState(D3DRS_SRGBWRITEENABLE, c.srgb);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device_->SetRenderState(D3DRS_COLORWRITEENABLE, c.mask);
        fill(0x80000000u);
        // With sRGB: 0x80 decodes to 0.216, times 0.498 is 0.1075, which encodes to 92. Without:
        // 128 * 0.498 rounds to 64. The check below asks for more than 64 + 20 = 84, so only the
        // linear blend passes.
        const int blended =
            c.srgb ? encodedLight(decoded(stored) * keep) : static_cast<int>(std::lround(stored * keep));
        const DWORD pixel = centre(back_);
        if (c.srgb) {
            // Well clear of what blending the encoded values would give.
            EXPECT_GT(d3d9SrgbChannel(pixel, 8), static_cast<int>(std::lround(stored * keep)) + 20)
                << std::hex << pixel;
        }
        // Bit 0 of the write mask is red, so mask 0xE leaves red at the stored 0x80 and writes the
        // other three.
        const int red = (c.mask & 1) ? blended : stored;
        // Alpha goes through the same blend factors but never through the curve: 128 * 128 / 255 +
        // 255 * 0.498 = 64.25 + 127, rounded to 191.
        const int alpha = static_cast<int>(std::lround(0x80 * 0x80 / 255.0 + 0xFF * keep));
        d3d9SrgbExpectNear(pixel, alpha, red, blended, blended);
        if (!(c.mask & 1)) {
            // Exact, unlike the check within one step above: a masked channel must not shift by
            // even one step through a decode and encode.
            EXPECT_EQ(d3d9SrgbChannel(pixel, 16), stored) << "a masked channel keeps its bits exactly";
        }
    }
}

TEST_P(SrgbWriteTest, TargetsWithoutAnSrgbFormWriteTheirColourAsItIs) {
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(kD3D9SrgbSize, kD3D9SrgbSize, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, TRUE,
                                          &target, nullptr),
              D3D_OK);
    keep(target);
    ASSERT_EQ(device_->SetRenderTarget(0, target), D3D_OK);
    // Index 0 holds the pixel drawn with the state off, index 1 the one with it on. An encode
    // would lift red from 8 of 31 to about 17.
    DWORD written[2] = {};
    for (BOOL srgb : {FALSE, TRUE}) {
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);
        device_->SetRenderState(D3DRS_SRGBWRITEENABLE, srgb);
        fill(0xFF406080u);
        written[srgb ? 1 : 0] = centre(target);
    }
    EXPECT_EQ(written[0], written[1]);
    // The pixel in the target's own 5:6:5 layout: red 0x40 is 8 of 31.
    EXPECT_NEAR(static_cast<int>((written[0] >> 11) & 0x1F), 0x40 >> 3, 1) << std::hex << written[0];
    // Puts the back buffer in place again before TearDown releases the kept target.
    ASSERT_EQ(device_->SetRenderTarget(0, back_), D3D_OK);
}

// A 4x4 texture of one colour drawn texel for texel, point-sampled.
DWORD drawTexture(IDirect3DDevice9* device, IDirect3DTexture9* texture, BOOL srgb) {
    const float s = static_cast<float>(kD3D9SrgbSize);
    // Pixel centres lie on whole coordinates, so the quad is moved by half a pixel. Pixel 8 then
    // samples at 8.5 / 16 = 0.53, inside the third of four texels and away from any texel border.
    const D3D9SrgbScreenVertex quad[] = {{-0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 0.f},
                                         {s - 0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.f, 0.f},
                                         {-0.5f, s - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 1.f},
                                         {s - 0.5f, s - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.f, 1.f}};
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(sizeof quad, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof quad);
    vb->Unlock();
    IDirect3DVertexDeclaration9* decl = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(kTexturedScreenVertexElements, &decl), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetTexture(0, texture);
    // Set on every call, because sampler states stay on the device: a raw read after a decoded one
    // would otherwise decode as well.
    device->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, srgb);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->BeginScene();
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, sizeof(D3D9SrgbScreenVertex));
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device->EndScene();
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexDeclaration(nullptr);
    device->SetTexture(0, nullptr);
    // GetBackBuffer adds a reference, which is given back below. This is a free function without
    // keep(), so it releases its own buffer and declaration too.
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    const DWORD pixel = d3d::surfacePixel(back, kD3D9SrgbSize / 2, kD3D9SrgbSize / 2);
    back->Release();
    decl->Release();
    vb->Release();
    return pixel;
}

TEST_P(SrgbReadTest, SamplersDecodeTheFormatsWithAnSrgbForm) {
    // A DXT1 block of one 5:6:5 colour (about 0x808080).
    const uint16_t grey565 = static_cast<uint16_t>((16 << 11) | (32 << 5) | 16);
    struct Case {
        D3DFORMAT format;
        bool decodes;
    } cases[] = {{D3DFMT_A8R8G8B8, true}, {D3DFMT_X8R8G8B8, true}, {D3DFMT_DXT1, true}, {D3DFMT_L8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        IDirect3DTexture9* texture = nullptr;
        // The device is an Ex one: no managed pool, so a dynamic texture.
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, c.format, D3DPOOL_DEFAULT, &texture, nullptr),
                  D3D_OK);
        keep(texture);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT row = 0; row < 4; ++row) {
            // Rows are stepped by Pitch, as the driver may make them longer than the texels need.
            BYTE* at = static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch;
            // A 4x4 DXT1 texture is a single block of 8 bytes, so only row 0 is written. Both end
            // colours are the same grey, and the zero index bits choose the first of them for all
            // 16 texels.
            if (c.format == D3DFMT_DXT1) {
                if (row > 0) break;
                const uint16_t block[4] = {grey565, grey565, 0, 0};
                std::memcpy(at, block, sizeof block);
            } else if (c.format == D3DFMT_L8) {
                std::memset(at, 0x80, 4);
            } else {
                for (UINT x = 0; x < 4; ++x) std::memcpy(at + x * 4, "\x80\x80\x80\xFF", 4);
            }
        }
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        const DWORD raw = drawTexture(device_, texture, FALSE);
        const DWORD read = drawTexture(device_, texture, TRUE);
        // The width of 4 is for DXT1: 16 of 31 expands to about 132, not 128.
        EXPECT_NEAR(d3d9SrgbChannel(raw, 16), 0x80, 4) << std::hex << raw;
        for (int shift : {0, 8, 16}) {
            // Worked out from the raw read rather than from 0x80, so that the DXT1 expansion
            // doesn't count as an error: a raw 128 should read as 55, a raw 132 as 59. L8 must
            // read the same both times.
            const int expected = c.decodes ? static_cast<int>(std::lround(decoded(d3d9SrgbChannel(raw, shift)) * 255.0))
                                           : d3d9SrgbChannel(raw, shift);
            EXPECT_LE(std::abs(d3d9SrgbChannel(read, shift) - expected), 1) << std::hex << read << " from " << raw;
        }
        EXPECT_EQ(d3d9SrgbChannel(read, 24), d3d9SrgbChannel(raw, 24)) << "alpha is never decoded";
    }
}

// A texel read with decode and written with encode comes back as it was: the decoded value stays linear in float
// until the encode, so the darkest steps survive.
TEST_P(SrgbReadTest, DecodedTexelsWrittenWithEncodeComeBackUnchanged) {
    // 1 to 8 lie on the straight part of the curve, the rest on the power part. Decoded, 1 is only
    // 0.08 of an 8-bit step, so rounding to 8 bits between read and write would turn it into 0.
    const int values[] = {1, 2, 5, 8, 13, 20, 40, 0x80, 0xC0, 0xFE, 0xFF};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    keep(texture);
    for (int value : values) {
        SCOPED_TRACE(value);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT row = 0; row < 4; ++row) {
            BYTE* at = static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch;
            for (UINT x = 0; x < 4; ++x) {
                const BYTE texel[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value), static_cast<BYTE>(value),
                                       0xFF};
                std::memcpy(at + x * 4, texel, 4);
            }
        }
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        device_->SetRenderState(D3DRS_SRGBWRITEENABLE, TRUE);
        const DWORD written = drawTexture(device_, texture, TRUE);
        device_->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
        // No tolerance here: each value must return exactly.
        for (int shift : {0, 8, 16}) EXPECT_EQ(d3d9SrgbChannel(written, shift), value) << std::hex << written;
    }
}

INSTANTIATE_TEST_SUITE_P(BothDevices, SrgbWriteTest, ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference),
                         deviceKindName);
// The two suite names are aliases of one fixture class, yet gtest instantiates by suite name, so
// each needs its own line for its tests to run.
INSTANTIATE_TEST_SUITE_P(SamplingDevices, SrgbReadTest,
                         ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference), deviceKindName);

}  // namespace
