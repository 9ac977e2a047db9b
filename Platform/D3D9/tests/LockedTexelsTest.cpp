// Texels written through LockRect read back exactly on the GL device, every
// texel of every level: each texel holds its own value in every channel, so a
// wrong row pitch, a sub-rectangle uploaded to the wrong place, a swapped
// channel, a level mixed with another or a decode left on shows as a wrong
// value. Reads go through a point-sampled draw of the built-in program and,
// for formats kept as they are, through a texelFetch program, into a float
// target that keeps every bit.
#include <d3d9.h>
#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"

namespace d3d = platform::d3d9;

namespace {

// Where one output channel of a format comes from: a normalised integer of
// `bits` at bit `offset` of the texel, a half or a float there, or a constant.
enum class Source { Unorm, Snorm, Half, Float, One, Zero };
struct Channel {
    Source source = Source::One;
    int offset = 0, bits = 0;
};
constexpr Channel u(int offset, int bits) { return {Source::Unorm, offset, bits}; }
constexpr Channel s(int offset, int bits) { return {Source::Snorm, offset, bits}; }
constexpr Channel h(int offset) { return {Source::Half, offset, 16}; }
constexpr Channel f(int offset) { return {Source::Float, offset, 32}; }
constexpr Channel kOne{Source::One, 0, 0};
constexpr Channel kZero{Source::Zero, 0, 0};

// How a shader reads each lockable format the GL device samples, as red,
// green, blue and alpha.
struct Layout {
    D3DFORMAT format;
    const char* name;
    UINT bytes;
    Channel rgba[4];
};
const Layout kLayouts[] = {
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 4, {u(16, 8), u(8, 8), u(0, 8), u(24, 8)}},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 4, {u(16, 8), u(8, 8), u(0, 8), kOne}},
    {D3DFMT_A8B8G8R8, "A8B8G8R8", 4, {u(0, 8), u(8, 8), u(16, 8), u(24, 8)}},
    {D3DFMT_X8B8G8R8, "X8B8G8R8", 4, {u(0, 8), u(8, 8), u(16, 8), kOne}},
    {D3DFMT_R5G6B5, "R5G6B5", 2, {u(11, 5), u(5, 6), u(0, 5), kOne}},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 2, {u(10, 5), u(5, 5), u(0, 5), kOne}},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 2, {u(10, 5), u(5, 5), u(0, 5), u(15, 1)}},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 2, {u(8, 4), u(4, 4), u(0, 4), u(12, 4)}},
    {D3DFMT_A8, "A8", 1, {kZero, kZero, kZero, u(0, 8)}},
    {D3DFMT_L8, "L8", 1, {u(0, 8), u(0, 8), u(0, 8), kOne}},
    {D3DFMT_A8L8, "A8L8", 2, {u(0, 8), u(0, 8), u(0, 8), u(8, 8)}},
    {D3DFMT_L16, "L16", 2, {u(0, 16), u(0, 16), u(0, 16), kOne}},
    {D3DFMT_G16R16, "G16R16", 4, {u(0, 16), u(16, 16), kOne, kOne}},
    {D3DFMT_A16B16G16R16, "A16B16G16R16", 8, {u(0, 16), u(16, 16), u(32, 16), u(48, 16)}},
    {D3DFMT_A2R10G10B10, "A2R10G10B10", 4, {u(20, 10), u(10, 10), u(0, 10), u(30, 2)}},
    {D3DFMT_A2B10G10R10, "A2B10G10R10", 4, {u(0, 10), u(10, 10), u(20, 10), u(30, 2)}},
    {D3DFMT_V8U8, "V8U8", 2, {s(0, 8), s(8, 8), kOne, kOne}},
    {D3DFMT_Q8W8V8U8, "Q8W8V8U8", 4, {s(0, 8), s(8, 8), s(16, 8), s(24, 8)}},
    {D3DFMT_R16F, "R16F", 2, {h(0), kOne, kOne, kOne}},
    {D3DFMT_G16R16F, "G16R16F", 4, {h(0), h(16), kOne, kOne}},
    {D3DFMT_A16B16G16R16F, "A16B16G16R16F", 8, {h(0), h(16), h(32), h(48)}},
    {D3DFMT_R32F, "R32F", 4, {f(0), kOne, kOne, kOne}},
    {D3DFMT_G32R32F, "G32R32F", 8, {f(0), f(32), kOne, kOne}},
    {D3DFMT_A32B32G32R32F, "A32B32G32R32F", 16, {f(0), f(32), f(64), f(96)}},
};
// The device keeps these as sRGB textures, so that sRGB reads and writes can decode and encode them; the driver
// decodes a texelFetch of such a texture whatever the stage's state says. No translated shader fetches, so they
// are read by sampling only.
bool storedAsSrgb(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8B8G8R8 ||
           format == D3DFMT_X8B8G8R8;
}
const Layout& layoutOf(D3DFORMAT format) {
    for (const Layout& l : kLayouts) {
        if (l.format == format) return l;
    }
    return kLayouts[0];
}

uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}
uint32_t hashOf(UINT x, UINT y, UINT level, uint32_t generation, uint32_t word) {
    return mix(x * 0x9E3779B1u ^ mix(y * 0x85EBCA77u ^ mix(level * 0xC2B2AE3Du ^ generation * 0x27D4EB2Fu ^ word)));
}

uint64_t bitsAt(const BYTE* texel, int offset, int bits) {
    uint64_t v = 0;
    for (int i = 0; i < bits; ++i) {
        const int bit = offset + i;
        v |= static_cast<uint64_t>((texel[bit / 8] >> (bit % 8)) & 1) << i;
    }
    return v;
}
void setBits(BYTE* texel, int offset, int bits, uint64_t v) {
    for (int i = 0; i < bits; ++i) {
        const int bit = offset + i;
        texel[bit / 8] = static_cast<BYTE>((texel[bit / 8] & ~(1 << (bit % 8))) | (((v >> i) & 1) << (bit % 8)));
    }
}

// The texel of generation `generation` at (x, y) of a level: hashed bits,
// with the float channels kept to finite, normal values so that they read
// back bit for bit.
void texelBytes(const Layout& layout, UINT x, UINT y, UINT level, uint32_t generation, BYTE* out) {
    for (UINT i = 0; i < layout.bytes; i += 4) {
        const uint32_t v = hashOf(x, y, level, generation, i);
        std::memcpy(out + i, &v, std::min<UINT>(4, layout.bytes - i));
    }
    for (const Channel& c : layout.rgba) {
        const uint32_t v = static_cast<uint32_t>(bitsAt(out, c.offset, c.bits));
        if (c.source == Source::Half) {
            // Exponent 1 to 30: no subnormals, infinities or NaNs.
            const uint32_t exponent = 1 + (v >> 10) % 30;
            setBits(out, c.offset, 16, (v & 0x83FFu) | (exponent << 10));
        } else if (c.source == Source::Float) {
            const uint32_t exponent = 100 + (v >> 23) % 56;
            setBits(out, c.offset, 32, (v & 0x807FFFFFu) | (exponent << 23));
        }
    }
}

float halfToFloat(uint32_t half) {
    const float magnitude =
        std::ldexp(static_cast<float>((half & 0x3FFu) | 0x400u), static_cast<int>((half >> 10) & 0x1F) - 25);
    return (half & 0x8000u) ? -magnitude : magnitude;
}

// What a shader should read for one channel, and how far off still rounds to
// the same stored value: half a step for normalised integers, nothing for floats.
struct Expected {
    float value;
    float slack;
};
Expected expectedChannel(const Channel& c, const BYTE* texel) {
    switch (c.source) {
    case Source::One: return {1.f, 0.f};
    case Source::Zero: return {0.f, 0.f};
    case Source::Half: return {halfToFloat(static_cast<uint32_t>(bitsAt(texel, c.offset, 16))), 0.f};
    case Source::Float: {
        const uint32_t bits = static_cast<uint32_t>(bitsAt(texel, c.offset, 32));
        float v = 0.f;
        std::memcpy(&v, &bits, 4);
        return {v, 0.f};
    }
    case Source::Snorm: {
        // Sign-extended; the lowest value reads as -1 like the one above it.
        const int64_t raw = static_cast<int64_t>(bitsAt(texel, c.offset, c.bits));
        const int64_t value = raw >= (int64_t{1} << (c.bits - 1)) ? raw - (int64_t{1} << c.bits) : raw;
        const double top = static_cast<double>((int64_t{1} << (c.bits - 1)) - 1);
        return {static_cast<float>(std::max(static_cast<double>(value) / top, -1.0)), static_cast<float>(0.49 / top)};
    }
    case Source::Unorm:
    default: {
        const double top = static_cast<double>((uint64_t{1} << c.bits) - 1);
        return {static_cast<float>(static_cast<double>(bitsAt(texel, c.offset, c.bits)) / top),
                static_cast<float>(0.49 / top)};
    }
    }
}

// The sRGB curve from an encoded value to linear light.
float decodedLight(float c) {
    return c <= 0.04045f ? c / 12.92f : static_cast<float>(std::pow((c + 0.055) / 1.055, 2.4));
}

UINT levelSize(UINT size, UINT level) { return std::max(1u, size >> level); }

// How a case writes each level: once whole, or in four locks of unequal
// sub-rectangles; and then again over an inner sub-rectangle after the
// texture has been drawn from.
enum class Writes { Whole, Quarters };

struct Case {
    D3DFORMAT format;
    bool dynamic;
    UINT width, height, levels;
    Writes writes;
    DWORD firstFlags, rewriteFlags;
};

std::string caseName(const Case& c) {
    return std::string(layoutOf(c.format).name) + (c.dynamic ? " dynamic " : " managed ") + std::to_string(c.width) +
           "x" + std::to_string(c.height) + " levels " + std::to_string(c.levels) +
           (c.writes == Writes::Whole ? " whole" : " quarters") + " flags " + std::to_string(c.firstFlags) + "/" +
           std::to_string(c.rewriteFlags);
}

const char* const kFetchVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
// Level psConstF[0].x of stage 0, texel for pixel.
const char* const kFetchFragment = R"(#version 330 core
uniform vec4 psConstF[256];
uniform sampler2D sampler0;
out vec4 colour;
void main() { colour = texelFetch(sampler0, ivec2(gl_FragCoord.xy), int(psConstF[0].x)); }
)";

struct PositionVertex {
    float x, y, z;
};

class LockedTexelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline_ = d3d::liveObjectCount();
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        d3d::clearFailures();
        d3d::setDeviceKind(d3d::DeviceKind::Gl);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LockedTexelsTestClass";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "LockedTexelsTestClass", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_), D3D_OK);
        D3DPRESENT_PARAMETERS pp = windowedParameters(window_, 64, 64);
        // A plain device, so that textures may be managed.
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
                  D3D_OK);
        ASSERT_EQ(d3d::deviceKind(device_), d3d::DeviceKind::Gl) << d3d::glStartFailure();
        ASSERT_EQ(device_->GetRenderTarget(0, &back_), D3D_OK);
        const D3DVERTEXELEMENT9 position[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        ASSERT_EQ(device_->CreateVertexDeclaration(position, &positionDeclaration_), D3D_OK);
        ASSERT_EQ(device_->CreateVertexDeclaration(kTexturedScreenVertexElements, &screenDeclaration_), D3D_OK);
        std::string log;
        ASSERT_EQ(d3d::createGlslProgram(device_, kFetchVertex, kFetchFragment, &fetch_, &log), D3D_OK) << log;
        // Past the clip rectangle on every side: the half-pixel shift leaves no edge column out.
        const PositionVertex quad[] = {{-3, 3, 0.5f}, {3, 3, 0.5f}, {-3, -3, 0.5f}, {3, -3, 0.5f}};
        positions_ = vertexBuffer(quad, sizeof quad);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    void TearDown() override {
        if (device_) {
            d3d::setGlslProgram(device_, nullptr);
            device_->SetTexture(0, nullptr);
            device_->SetStreamSource(0, nullptr, 0, 0);
            device_->SetVertexDeclaration(nullptr);
            if (back_) device_->SetRenderTarget(0, back_);
        }
        for (IUnknown* object :
             {static_cast<IUnknown*>(fetch_), static_cast<IUnknown*>(positions_),
              static_cast<IUnknown*>(positionDeclaration_), static_cast<IUnknown*>(screenDeclaration_),
              static_cast<IUnknown*>(back_), static_cast<IUnknown*>(device_), static_cast<IUnknown*>(d3d_)}) {
            if (object) object->Release();
        }
        if (window_) DestroyWindow(window_);
        UnregisterClassA("LockedTexelsTestClass", GetModuleHandleA(nullptr));
        d3d::setDeviceKind(d3d::DeviceKind::Reference);
        d3d::clearFailures();
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }

    IDirect3DVertexBuffer9* vertexBuffer(const void* data, UINT bytes) {
        IDirect3DVertexBuffer9* vb = filledVertexBuffer(device_, data, bytes);
        EXPECT_NE(vb, nullptr);
        return vb;
    }

    // Writes generation `generation` into `rect` of a level (null: all of it) by one lock.
    static void write(IDirect3DTexture9* texture, const Layout& layout, UINT level, const RECT* rect,
                      uint32_t generation, DWORD flags) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        const RECT whole{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        const RECT r = rect ? *rect : whole;
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(level, &locked, rect, flags), D3D_OK);
        ASSERT_GE(locked.Pitch, static_cast<INT>(layout.bytes * desc.Width));
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* row = static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y - r.top) * locked.Pitch;
            for (LONG x = r.left; x < r.right; ++x) {
                texelBytes(layout, static_cast<UINT>(x), static_cast<UINT>(y), level, generation,
                           row + static_cast<size_t>(x - r.left) * layout.bytes);
            }
        }
        ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
    }

    // Draws level `level` over a float target of its size, by texelFetch or
    // point-sampled, and returns the target's texels as RGBA floats.
    std::vector<float> readLevel(IDirect3DTexture9* texture, UINT level, bool fetched) {
        D3DSURFACE_DESC desc{};
        EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        const UINT w = desc.Width, h = desc.Height;
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(
            device_->CreateRenderTarget(w, h, D3DFMT_A32B32G32R32F, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(w, h, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        std::vector<float> texels;
        if (!target || !copy) {
            if (target) target->Release();
            if (copy) copy->Release();
            return texels;
        }
        device_->SetRenderTarget(0, target);
        device_->SetDepthStencilSurface(nullptr);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.f, 0);
        device_->SetTexture(0, texture);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, level);
        IDirect3DVertexBuffer9* screen = nullptr;
        device_->BeginScene();
        if (fetched) {
            d3d::setGlslProgram(device_, fetch_);
            const float constant[4] = {static_cast<float>(level), 0.f, 0.f, 0.f};
            d3d::setShaderConstantF(device_, true, 0, constant, 1);
            device_->SetVertexDeclaration(positionDeclaration_);
            device_->SetStreamSource(0, positions_, 0, sizeof(PositionVertex));
        } else {
            // Texel centres at pixel centres: the level's size on screen picks the level by its footprint.
            const float sw = static_cast<float>(w), sh = static_cast<float>(h);
            const TexturedScreenVertex quad[] = {{-0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 0.f},
                                                 {sw - 0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.f, 0.f},
                                                 {-0.5f, sh - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 1.f},
                                                 {sw - 0.5f, sh - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.f, 1.f}};
            screen = vertexBuffer(quad, sizeof quad);
            device_->SetVertexDeclaration(screenDeclaration_);
            device_->SetStreamSource(0, screen, 0, sizeof(TexturedScreenVertex));
        }
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        device_->EndScene();
        d3d::setGlslProgram(device_, nullptr);
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetTexture(0, nullptr);
        device_->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
        device_->SetRenderTarget(0, back_);
        EXPECT_EQ(device_->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            texels.resize(static_cast<size_t>(w) * h * 4);
            for (UINT y = 0; y < h; ++y) {
                std::memcpy(texels.data() + static_cast<size_t>(y) * w * 4,
                            static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                            static_cast<size_t>(w) * 16);
            }
            copy->UnlockRect();
        }
        if (screen) screen->Release();
        copy->Release();
        target->Release();
        return texels;
    }

    // Every texel of the level against the generations `generationAt` says it
    // holds; returns how many differ, reporting the first few.
    template <typename GenerationAt>
    int checkLevel(IDirect3DTexture9* texture, const Layout& layout, UINT level, bool fetched,
                   GenerationAt generationAt) {
        D3DSURFACE_DESC desc{};
        EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        const std::vector<float> read = readLevel(texture, level, fetched);
        if (read.size() != static_cast<size_t>(desc.Width) * desc.Height * 4) {
            ADD_FAILURE() << "level " << level << " was not read back";
            return 1;
        }
        int wrong = 0;
        for (UINT y = 0; y < desc.Height; ++y) {
            for (UINT x = 0; x < desc.Width; ++x) {
                BYTE texel[16] = {};
                texelBytes(layout, x, y, level, generationAt(x, y), texel);
                const float* got = &read[(static_cast<size_t>(y) * desc.Width + x) * 4];
                bool same = true;
                for (int c = 0; c < 4; ++c) {
                    const Expected e = expectedChannel(layout.rgba[c], texel);
                    same = same && std::fabs(got[c] - e.value) <= e.slack;
                }
                if (same) continue;
                if (++wrong <= 4) {
                    std::string bytes;
                    for (UINT i = layout.bytes; i-- > 0;) {
                        static const char digits[] = "0123456789ABCDEF";
                        bytes += digits[texel[i] >> 4];
                        bytes += digits[texel[i] & 15];
                    }
                    ADD_FAILURE() << (fetched ? "fetched" : "sampled") << " level " << level << " texel (" << x << ", "
                                  << y << ") of bytes 0x" << bytes << " read as (" << got[0] << ", " << got[1] << ", "
                                  << got[2] << ", " << got[3] << "), wanted ("
                                  << expectedChannel(layout.rgba[0], texel).value << ", "
                                  << expectedChannel(layout.rgba[1], texel).value << ", "
                                  << expectedChannel(layout.rgba[2], texel).value << ", "
                                  << expectedChannel(layout.rgba[3], texel).value << ")";
                }
            }
        }
        return wrong;
    }

    size_t baseline_ = 0;
    HWND window_ = nullptr;
    IDirect3D9Ex* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* back_ = nullptr;
    IDirect3DVertexDeclaration9* positionDeclaration_ = nullptr;
    IDirect3DVertexDeclaration9* screenDeclaration_ = nullptr;
    IDirect3DVertexBuffer9* positions_ = nullptr;
    d3d::IDirect3DGlslProgram9* fetch_ = nullptr;
};

// The inner sub-rectangle a case writes again once the texture has been drawn from.
RECT innerRect(UINT w, UINT h) {
    return RECT{static_cast<LONG>(w / 4), static_cast<LONG>(h / 3), static_cast<LONG>(std::max(w / 4 + 1, w - w / 3)),
                static_cast<LONG>(std::max(h / 3 + 1, h - h / 4))};
}
bool inside(const RECT& r, UINT x, UINT y) {
    return static_cast<LONG>(x) >= r.left && static_cast<LONG>(x) < r.right && static_cast<LONG>(y) >= r.top &&
           static_cast<LONG>(y) < r.bottom;
}

// Each case writes its texture, reads every level both ways, writes an inner
// sub-rectangle of every level again and reads them all once more.
TEST_F(LockedTexelsTest, EveryTexelOfEveryLevelReadsBackAsWritten) {
    constexpr DWORD kDiscard = D3DLOCK_DISCARD, kNoOverwrite = D3DLOCK_NOOVERWRITE;
    std::vector<Case> cases = {
        // The case first seen wrong: large and dynamic, then large, odd and in pieces.
        {D3DFMT_A8R8G8B8, true, 2048, 64, 1, Writes::Whole, kDiscard, kDiscard},
        {D3DFMT_A8R8G8B8, true, 4096, 16, 3, Writes::Whole, kDiscard, kNoOverwrite},
        {D3DFMT_A8R8G8B8, true, 2048, 2048, 2, Writes::Quarters, 0, 0},
        {D3DFMT_A8R8G8B8, false, 4096, 32, 0, Writes::Quarters, 0, 0},
        {D3DFMT_A8R8G8B8, true, 257, 129, 0, Writes::Quarters, kDiscard, 0},
        {D3DFMT_A8R8G8B8, false, 257, 129, 0, Writes::Whole, 0, 0},
        {D3DFMT_A8R8G8B8, true, 1, 1, 1, Writes::Whole, kDiscard, kDiscard},
    };
    // Every other format, dynamic and managed, odd-sized with its whole chain and wide with a few levels.
    for (const Layout& layout : kLayouts) {
        if (layout.format == D3DFMT_A8R8G8B8) continue;
        cases.push_back({layout.format, true, 257, 129, 0, Writes::Quarters, kDiscard, 0});
        cases.push_back({layout.format, false, 4096, 8, 3, Writes::Whole, 0, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(caseName(c));
        const Layout& layout = layoutOf(c.format);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(c.width, c.height, c.levels, c.dynamic ? D3DUSAGE_DYNAMIC : 0, c.format,
                                         c.dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        const UINT levels = texture->GetLevelCount();
        for (UINT level = 0; level < levels; ++level) {
            const UINT w = levelSize(c.width, level), h = levelSize(c.height, level);
            if (c.writes == Writes::Whole || w < 2 || h < 2) {
                write(texture, layout, level, nullptr, 1, c.firstFlags);
                continue;
            }
            // Cut a third of the way across and half way down.
            const LONG cx = static_cast<LONG>(std::max(1u, w / 3)), cy = static_cast<LONG>(h / 2);
            const LONG rw = static_cast<LONG>(w), rh = static_cast<LONG>(h);
            const RECT quarters[] = {{cx, cy, rw, rh}, {0, 0, cx, cy}, {cx, 0, rw, cy}, {0, cy, cx, rh}};
            for (const RECT& r : quarters) write(texture, layout, level, &r, 1, c.firstFlags);
        }
        int wrong = 0;
        for (bool fetched : {true, false}) {
            if (fetched && storedAsSrgb(c.format)) continue;
            for (UINT level = 0; level < levels; ++level) {
                wrong += checkLevel(texture, layout, level, fetched, [](UINT, UINT) { return 1u; });
            }
        }
        // Again over a part of each level, now that the GL copy exists.
        for (UINT level = 0; level < levels; ++level) {
            const RECT r = innerRect(levelSize(c.width, level), levelSize(c.height, level));
            write(texture, layout, level, &r, 2, c.rewriteFlags);
        }
        for (bool fetched : {true, false}) {
            if (fetched && storedAsSrgb(c.format)) continue;
            for (UINT level = 0; level < levels; ++level) {
                const RECT r = innerRect(levelSize(c.width, level), levelSize(c.height, level));
                wrong += checkLevel(texture, layout, level, fetched,
                                    [&](UINT x, UINT y) { return inside(r, x, y) ? 2u : 1u; });
            }
        }
        EXPECT_EQ(wrong, 0);
        texture->Release();
    }
}

// The sRGB read state a draw leaves on a stage is only that draw's: a later
// draw samples raw or decoded as its own state says.
TEST_F(LockedTexelsTest, AnEarlierDrawsSrgbReadLeavesTheNextDrawsTexelsAlone) {
    const Layout& layout = layoutOf(D3DFMT_A8R8G8B8);
    IDirect3DTexture9* earlier = nullptr;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &earlier, nullptr),
              D3D_OK);
    ASSERT_EQ(
        device_->CreateTexture(2048, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
        D3D_OK);
    write(earlier, layout, 0, nullptr, 3, D3DLOCK_DISCARD);
    write(texture, layout, 0, nullptr, 1, D3DLOCK_DISCARD);
    struct SrgbCase {
        BOOL earlierState, state;
        bool decodes;
    } cases[] = {{TRUE, FALSE, false}, {TRUE, TRUE, true}, {FALSE, TRUE, true}, {FALSE, FALSE, false}};
    for (const SrgbCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "earlier draw sRGB " << c.earlierState << ", this draw's " << c.state);
        device_->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, c.earlierState);
        readLevel(earlier, 0, false);
        device_->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, c.state);
        const std::vector<float> read = readLevel(texture, 0, false);
        ASSERT_EQ(read.size(), 2048u * 16u * 4u);
        int wrong = 0;
        for (UINT y = 0; y < 16; ++y) {
            for (UINT x = 0; x < 2048; ++x) {
                BYTE texel[4] = {};
                texelBytes(layout, x, y, 0, 1, texel);
                const float* got = &read[(static_cast<size_t>(y) * 2048 + x) * 4];
                for (int channel = 0; channel < 4; ++channel) {
                    const Expected e = expectedChannel(layout.rgba[channel], texel);
                    // Alpha is never decoded; the driver's curve is held to a step of the stored values.
                    const bool decoded = c.decodes && channel < 3;
                    const float wanted = decoded ? decodedLight(e.value) : e.value;
                    if (std::fabs(got[channel] - wanted) > (decoded ? 1.f / 255.f : e.slack) && ++wrong <= 4) {
                        ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << channel << " read as "
                                      << got[channel] << ", wanted " << wanted;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    device_->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, FALSE);
    texture->Release();
    earlier->Release();
}

}  // namespace
