// The GL device against the software device and against ImageMagick, and
// its behaviour across threads, lost contexts and broken programs.
#include <d3d9.h>
#include <d3d9_gl.h>
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport/RunProgram.h"
#include "DeviceTestSupport.h"
#include "d3dximage/PngPicture.h"

namespace d3d = platform::d3d9;

namespace {

// The window only has to exist for the device to present to, so every message gets the default
// handling.
LRESULT CALLBACK glDevicePlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Tests find pixel (x, y) of a back buffer image at index y * kGlDeviceWidth + x, so a device
// created with another size needs its own arithmetic.
constexpr UINT kGlDeviceWidth = 256;
constexpr UINT kGlDeviceHeight = 192;

// Its layout must agree with colorDeclaration(): three floats at offset 0 and the colour at offset
// 12, 16 bytes in all. Positions are in clip space, from -1 to 1, since the tests that use it set
// no transform.
struct GlDeviceColorVertex {
    float x, y, z;
    DWORD color;
};
using GlDeviceScreenVertex = TexturedScreenVertex;

// Returns the command's output and drops its exit status, so a caller judges success by what was
// printed; an empty string stands for a command that gave nothing.
std::string glDeviceRun(const std::string& command) {
    int status = 0;
    return runProgram(command, status);
}

// Owns the window, the Direct3D object, the devices made through createDevice() and a folder for
// files. Tests release the resources they create themselves but not those devices. TearDown
// compares the number of live objects with that at the start, so a single forgotten Release fails
// the test.
class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the Direct3D object is created, so that this object and everything made
        // from it counts against the baseline.
        baseline_ = d3d::liveObjectCount();
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        d3d::clearFailures();
        WNDCLASSA wc{};
        wc.lpfnWndProc = glDevicePlainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "GlDeviceTestClass";
        RegisterClassA(&wc);
        // A popup window has no border or caption, so its client area is the full 256 x 192 asked
        // for.
        window_ = CreateWindowExA(0, "GlDeviceTestClass", "", WS_POPUP, 0, 0, kGlDeviceWidth, kGlDeviceHeight, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_), D3D_OK);
        // The process id and the test's name keep apart the folders of tests that run at the same
        // time in different processes.
        folder_ =
            std::filesystem::temp_directory_path() / ("gl_device_" + std::to_string(GetCurrentProcessId()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // Devices go first, then the Direct3D object they came from, then the window they present
        // to. The count of live objects is taken last, once all of these are gone.
        for (IDirect3DDevice9Ex* device : devices_) device->Release();
        devices_.clear();
        if (d3d_) d3d_->Release();
        DestroyWindow(window_);
        UnregisterClassA("GlDeviceTestClass", GetModuleHandleA(nullptr));
        // The device kind and the injected failures are settings shared by the whole process; left
        // as a test set them, they would reach the next one.
        d3d::setDeviceKind(d3d::DeviceKind::Reference);
        d3d::clearFailures();
        std::filesystem::remove_all(folder_);
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }
    // The kind is a global setting read when a device is created, so it is set just before. The
    // device joins devices_ and is released by TearDown; a caller that released it too would drop
    // one reference too many. If GL could not start, the expectation on the kind prints why.
    // Returns null if no device came back.
    IDirect3DDevice9Ex* createDevice(d3d::DeviceKind kind, UINT width = kGlDeviceWidth, UINT height = kGlDeviceHeight) {
        d3d::setDeviceKind(kind);
        D3DPRESENT_PARAMETERS pp = windowedParameters(window_, width, height);
        IDirect3DDevice9Ex* device = nullptr;
        // A plain device, so that D3DX may load into the managed pool.
        IDirect3DDevice9* plain = nullptr;
        EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &plain),
                  D3D_OK);
        // The cast relies on the devices of this platform implementing the Ex interface even when
        // they are made through the plain CreateDevice.
        device = static_cast<IDirect3DDevice9Ex*>(plain);
        if (device) {
            devices_.push_back(device);
            EXPECT_EQ(d3d::deviceKind(device), kind) << d3d::glStartFailure();
        }
        return device;
    }
    // A 4x4 render-target texture of three levels and, in levels, the surface of each; null where any of them
    // cannot be had. The test releases all four.
    static IDirect3DTexture9* levelChain(IDirect3DDevice9* device, IDirect3DSurface9* (&levels)[3]) {
        IDirect3DTexture9* chain = nullptr;
        EXPECT_EQ(
            device->CreateTexture(4, 4, 3, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &chain, nullptr),
            D3D_OK);
        if (!chain) return nullptr;
        // The levels measure 4 x 4, 2 x 2 and 1 x 1. GetSurfaceLevel adds a reference to each,
        // which is why the surfaces are released apart from the texture.
        for (UINT i = 0; i < 3; ++i) {
            EXPECT_EQ(chain->GetSurfaceLevel(i, &levels[i]), D3D_OK);
            if (!levels[i]) return nullptr;
        }
        return chain;
    }
    // Reports a failed creation as a test failure but goes on with null, so callers that cannot
    // carry on need their own ASSERT. The caller releases the buffer.
    static IDirect3DVertexBuffer9* buffer(IDirect3DDevice9* device, const void* data, UINT bytes) {
        IDirect3DVertexBuffer9* vb = filledVertexBuffer(device, data, bytes);
        EXPECT_NE(vb, nullptr);
        return vb;
    }
    // Describes GlDeviceColorVertex on stream 0. The GLSL programs of these tests receive the
    // position at attribute location 0 and the colour at location 4.
    static IDirect3DVertexDeclaration9* colorDeclaration(IDirect3DDevice9* device) {
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
        return decl;
    }
    static IDirect3DVertexDeclaration9* screenDeclaration(IDirect3DDevice9* device) {
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(kTexturedScreenVertexElements, &decl), D3D_OK);
        return decl;
    }
    // Screen vertices drawn whole over the back buffer: no culling, depth or
    // blending, with these factors for when blending is turned on.
    static void plainScreenStates(IDirect3DDevice9* device, D3DBLEND destBlend) {
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // The factors are set although blending is off, so that a test can turn blending on alone
        // and know the result: with a destination factor of ONE the colours add up, with ZERO the
        // new colour replaces the old.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, destBlend);
        // Tests that repeat a run may have left a smaller viewport from the run before, so the
        // full one is set again.
        const D3DVIEWPORT9 whole{0, 0, kGlDeviceWidth, kGlDeviceHeight, 0.f, 1.f};
        device->SetViewport(&whole);
    }
    // The back buffer as D3DCOLOR values, row by row from the top.
    static std::vector<DWORD> backBufferPixels(IDirect3DDevice9* device) {
        // GetBackBuffer adds a reference, given back at the end once the pixels are copied out.
        IDirect3DSurface9* back = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        std::vector<DWORD> pixels;
        for (UINT y = 0; y < desc.Height; ++y) {
            for (UINT x = 0; x < desc.Width; ++x) pixels.push_back(d3d::surfacePixel(back, x, y));
        }
        back->Release();
        return pixels;
    }
    // A scene of overlapping coloured triangles with depth, blending and both
    // cull modes, drawn the same way on any device.
    static void drawScene(IDirect3DDevice9* device) {
        // Four triangles, three vertices each. The first three are drawn opaque from vertex 0 and
        // the last blended from vertex 9, so inserting a triangle means changing the numbers in
        // both draw calls.
        const GlDeviceColorVertex triangles[] = {
            // Clockwise on the screen: front faces.
            {-0.9f, -0.8f, 0.5f, 0xFFC04040u},
            {-0.6f, 0.9f, 0.5f, 0xFF80A040u},
            {0.3f, -0.7f, 0.5f, 0xFF6060C0u},
            // Nearer, in front of part of the first one.
            {-0.2f, -0.9f, 0.2f, 0xFFE0E040u},
            {0.1f, 0.6f, 0.2f, 0xFFC0E060u},
            {0.8f, -0.2f, 0.2f, 0xFFA0C0C0u},
            // Counter-clockwise: culled by the default mode.
            {-1.f, 0.f, 0.1f, 0xFFFFFFFFu},
            {0.f, 0.f, 0.1f, 0xFFFFFFFFu},
            {-0.5f, 1.f, 0.1f, 0xFFFFFFFFu},
            // Half-transparent, blended over everything.
            {-0.5f, 0.9f, 0.05f, 0x80FF00FFu},
            {0.9f, 0.9f, 0.05f, 0x80FF00FFu},
            {0.2f, -0.4f, 0.05f, 0x80C060A0u},
        };
        IDirect3DVertexBuffer9* vb = buffer(device, triangles, sizeof triangles);
        IDirect3DVertexDeclaration9* decl = colorDeclaration(device);
        // Depth is cleared to the farthest value, 1, so that the first triangle at 0.5 passes. The
        // one at 0.2 then covers it where they overlap, whatever order the pixels are made in.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
        // No cull mode is set: the scene relies on a new device's default, which culls
        // counter-clockwise triangles. Under D3DCULL_NONE the white third triangle, nearest of the
        // opaque ones, would show.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 3), D3D_OK);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // The blended triangle is still tested against depth but leaves the stored depth as it is.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 9, 1), D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        // The device keeps references to what is bound, so both are unbound before the releases
        // below; otherwise the objects would live on until the device goes.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetVertexDeclaration(nullptr);
        vb->Release();
        decl->Release();
    }
    void writeFile(const std::string& path, const std::vector<BYTE>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened gives an empty vector, which the caller must check for.
    static std::vector<BYTE> readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Draws the texture over a render target texel for texel and reads it back
    // as RGBA bytes.
    std::vector<BYTE> drawTextureAndReadBack(IDirect3DDevice9* device, IDirect3DTexture9* texture, UINT size) {
        IDirect3DSurface9* target = nullptr;
        EXPECT_EQ(
            device->CreateRenderTarget(size, size, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
            D3D_OK);
        // GetRenderTargetData copies only into a system memory surface of the same size and
        // format, so the readable copy is made to match the target.
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(size, size, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        // Direct3D 9 puts pixel centres at whole coordinates, hence the shift by half a pixel.
        // With size 64 the quad runs from -0.5 to 63.5, and pixel 0 gets u = 0.5 / 64, the centre
        // of texel 0, so each pixel shows exactly one texel.
        const float s = static_cast<float>(size);
        const GlDeviceScreenVertex quad[] = {{-0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 0.f},
                                             {s - 0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.f, 0.f},
                                             {-0.5f, s - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 1.f},
                                             {s - 0.5f, s - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.f, 1.f}};
        IDirect3DVertexBuffer9* vb = buffer(device, quad, sizeof quad);
        IDirect3DVertexDeclaration9* decl = screenDeclaration(device);
        // The target and the missing depth surface stay set on the device when this returns, as do
        // the cull and depth states; a caller that goes on drawing to the back buffer must set
        // them again.
        device->SetRenderTarget(0, target);
        device->SetDepthStencilSurface(nullptr);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetTexture(0, texture);
        device->BeginScene();
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, vb, 0, sizeof(GlDeviceScreenVertex));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        device->EndScene();
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        std::vector<BYTE> rgba;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < size; ++y) {
            // Rows are found by the pitch, which may be larger than size * 4.
            const BYTE* row = static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
            for (UINT x = 0; x < size; ++x) {
                // A8R8G8B8 lies in memory as blue, green, red, alpha, so bytes 2, 1, 0, 3 give the
                // RGBA order that ImageMagick's raw output has.
                rgba.insert(rgba.end(), {row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]});
            }
        }
        copy->UnlockRect();
        // The stage is cleared so that the device holds no reference to the caller's texture: a
        // Release by the caller can then be the last one.
        device->SetTexture(0, nullptr);
        copy->Release();
        target->Release();
        vb->Release();
        decl->Release();
        return rgba;
    }

    HWND window_ = nullptr;
    IDirect3D9Ex* d3d_ = nullptr;
    // Holds one reference to each device made by createDevice(); TearDown releases them in the
    // order they were made.
    std::vector<IDirect3DDevice9Ex*> devices_;
    std::filesystem::path folder_;
    size_t baseline_ = 0;
};

// Returned as int so that two channels can be subtracted without wrapping: channel 8 of 0xFF203040
// is 0x30, and 0x30 - 0x40 must come out as -16.
int glDeviceChannel(DWORD color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

// Splits the differences by where they lie. Inside the shapes a channel may be off by 1 from
// rounding and no pixel by more; at edges, where coverage itself may round the other way, up to
// one edge pixel in a hundred may differ.
TEST_F(GlDeviceTest, TheSameSceneMatchesTheReferenceDeviceAwayFromEdges) {
    IDirect3DDevice9Ex* reference = createDevice(d3d::DeviceKind::Reference);
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_TRUE(reference && gl);
    drawScene(reference);
    drawScene(gl);
    const std::vector<DWORD> expected = backBufferPixels(reference);
    const std::vector<DWORD> actual = backBufferPixels(gl);
    ASSERT_EQ(expected.size(), actual.size());
    // An edge pixel is one whose neighbourhood in the reference image jumps.
    auto isEdge = [&](int x, int y) {
        const DWORD centre = expected[static_cast<size_t>(y) * kGlDeviceWidth + x];
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                // Neighbours outside the image are skipped, so a corner pixel is judged by the
                // ones it has.
                if (nx < 0 || ny < 0 || nx >= static_cast<int>(kGlDeviceWidth) ||
                    ny >= static_cast<int>(kGlDeviceHeight))
                    continue;
                const DWORD other = expected[static_cast<size_t>(ny) * kGlDeviceWidth + nx];
                for (int shift = 0; shift < 32; shift += 8) {
                    // Shading inside a triangle changes by far less than 24 from one pixel to the
                    // next, so a larger jump in any channel, alpha included, marks a boundary
                    // between shapes.
                    if (std::abs(glDeviceChannel(centre, shift) - glDeviceChannel(other, shift)) > 24) return true;
                }
            }
        }
        return false;
    };
    int interiorDifferences = 0, edgeDifferences = 0, edgePixels = 0, drawnPixels = 0;
    for (int y = 0; y < static_cast<int>(kGlDeviceHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kGlDeviceWidth); ++x) {
            const DWORD e = expected[static_cast<size_t>(y) * kGlDeviceWidth + x];
            const DWORD a = actual[static_cast<size_t>(y) * kGlDeviceWidth + x];
            // 0xFF203040 is the colour drawScene() clears to, so this counts the pixels that some
            // triangle reached.
            if (e != 0xFF203040u) ++drawnPixels;
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                worst = std::max(worst, std::abs(glDeviceChannel(e, shift) - glDeviceChannel(a, shift)));
            }
            const bool edge = isEdge(x, y);
            edgePixels += edge ? 1 : 0;
            // A difference of 1 in a channel is put down to rounding and counts nowhere.
            if (worst > 1) {
                if (edge) {
                    ++edgeDifferences;
                } else {
                    ++interiorDifferences;
                    ADD_FAILURE_AT(__FILE__, __LINE__)
                        << "pixel " << x << "," << y << ": reference " << std::hex << e << ", GL " << a;
                    // Gives up at the eleventh interior difference: a scene that went wrong
                    // altogether would otherwise report tens of thousands of pixels.
                    if (interiorDifferences > 10) return;
                }
            }
        }
    }
    RecordProperty("edgePixels", edgePixels);
    RecordProperty("edgeDifferences", edgeDifferences);
    // Two empty frames would match perfectly. At least a quarter of the image, 12288 pixels, has
    // to be drawn before the match means something.
    EXPECT_GT(drawnPixels, static_cast<int>(kGlDeviceWidth * kGlDeviceHeight / 4))
        << "the scene covers a good part of the frame";
    EXPECT_EQ(interiorDifferences, 0);
    // Both devices share pixel centres and the top-left fill rule; an edge
    // pixel may still fall the other way by rounding, but hardly any.
    EXPECT_LE(edgeDifferences, edgePixels / 100) << edgeDifferences << " of " << edgePixels << " edge pixels differ";
}

TEST_F(GlDeviceTest, AColourOnAnUnboundSecondStreamReadsWhiteOnBothDevices) {
    // A baked mesh's colours come on a second stream that an unbaked copy of it leaves unbound.
    const float w = static_cast<float>(kGlDeviceWidth), h = static_cast<float>(kGlDeviceHeight);
    // Corners of a strip covering the whole target, already in screen pixels, with the half-pixel
    // shift that puts the edges between pixel centres. The fourth number is the reciprocal w that
    // a transformed position carries.
    const float corners[4][4] = {{-0.5f, -0.5f, 0.f, 1.f},
                                 {w - 0.5f, -0.5f, 0.f, 1.f},
                                 {-0.5f, h - 0.5f, 0.f, 1.f},
                                 {w - 0.5f, h - 0.5f, 0.f, 1.f}};
    const DWORD red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    const DWORD blue[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    for (d3d::DeviceKind kind : {d3d::DeviceKind::Reference, d3d::DeviceKind::Gl}) {
        SCOPED_TRACE(kind == d3d::DeviceKind::Gl ? "GL device" : "reference device");
        IDirect3DDevice9Ex* device = createDevice(kind);
        ASSERT_NE(device, nullptr);
        // The position comes from stream 0 and the colour alone from stream 1, so stream 1 can be
        // taken away without touching the geometry.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                              {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
        IDirect3DVertexBuffer9* positions = buffer(device, corners, sizeof corners);
        IDirect3DVertexBuffer9* reds = buffer(device, red, sizeof red);
        IDirect3DVertexBuffer9* blues = buffer(device, blue, sizeof blue);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, positions, 0, sizeof corners[0]);
        // Returns the colour at the centre of the target, or 0 if the draw failed. Zero has no
        // alpha, so it cannot pass for one of the opaque colours expected below; the clear colour
        // differs from them too and would show a draw that did nothing.
        auto drawWith = [&](IDirect3DVertexBuffer9* colours) {
            device->SetStreamSource(1, colours, 0, colours ? sizeof(DWORD) : 0);
            EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.f, 0), D3D_OK);
            EXPECT_EQ(device->BeginScene(), D3D_OK);
            const HRESULT drawn = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            EXPECT_EQ(device->EndScene(), D3D_OK);
            return drawn == D3D_OK
                       ? backBufferPixels(
                             device)[static_cast<size_t>(kGlDeviceHeight / 2) * kGlDeviceWidth + kGlDeviceWidth / 2]
                       : 0u;
        };
        // Bound, unbound, then bound again: a cached layout must follow each change.
        EXPECT_EQ(drawWith(reds), 0xFFFF0000u);
        EXPECT_EQ(drawWith(nullptr), 0xFFFFFFFFu);
        EXPECT_EQ(drawWith(blues), 0xFF0000FFu);
        // Both streams are unbound, while the declaration still asks for them, to set up the
        // refused draw below and to free the buffers for their release.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetStreamSource(1, nullptr, 0, 0);
        // Without the first stream there are no vertices to draw.
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        blues->Release();
        reds->Release();
        positions->Release();
        decl->Release();
    }
}

// Makes the pictures with ImageMagick, loads them through D3DX, draws them texel for texel and
// compares with ImageMagick's own decoding. This covers the loader, the upload to GL and the
// sampling in one go.
TEST_F(GlDeviceTest, PngAndDdsTexturesReadBackAsImageMagickDecodesThem) {
    // The shell's "command -v" prints the path of a program it finds and nothing otherwise, so
    // empty output means the tool is missing.
    if (glDeviceRun("command -v convert").empty()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    constexpr UINT kSize = 64;
    const std::string png = (folder_ / "plasma.png").string();
    const std::string dds = (folder_ / "plasma.dds").string();
    // The fixed seed gives the same plasma on each run, and with alpha off both files decode as
    // opaque.
    ASSERT_EQ(std::system(("convert -size 64x64 -seed 7 plasma:red-blue -alpha off '" + png + "'").c_str()), 0);
    ASSERT_EQ(
        std::system(("convert '" + png + "' -define dds:compression=dxt1 -define dds:mipmaps=0 '" + dds + "'").c_str()),
        0);
    struct Case {
        std::string file;
        int tolerance;
    };
    // Within 1/255 for the PNG; DXT1 decoders may round the interpolated
    // block colours differently.
    for (const Case& c : {Case{png, 1}, Case{dds, 4}}) {
        SCOPED_TRACE(c.file);
        const std::vector<BYTE> bytes = readFile(c.file);
        ASSERT_FALSE(bytes.empty());
        IDirect3DTexture9* texture = nullptr;
        // D3DX_DEFAULT_NONPOW2 keeps the file's own width and height. One level is asked for, so
        // the drawing reads the decoded picture itself and no smaller level made from it.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                      gl, bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1,
                      0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK);
        const std::vector<BYTE> drawn = drawTextureAndReadBack(gl, texture, kSize);
        texture->Release();
        // Raw output without a header: 64 x 64 pixels of four bytes, 16384 bytes, the same layout
        // drawTextureAndReadBack() returns.
        const std::string expected = glDeviceRun("convert '" + c.file + "' -depth 8 rgba:-");
        ASSERT_EQ(expected.size(), drawn.size());
        int worst = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            // The output is held in a string whose char may be signed, so it goes through BYTE
            // first: 0xFF would otherwise read as -1 and give a difference of 256.
            worst = std::max(worst, std::abs(static_cast<int>(drawn[i]) - static_cast<BYTE>(expected[i])));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// The context belongs to one thread at a time. The main thread takes it and a second thread has to
// fail; then the main thread gives it up and a third one takes it. The colour of the target shows
// whose clears reached GL.
TEST_F(GlDeviceTest, AnotherThreadIsRefusedWhileOneHoldsTheContext) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(d3d::acquireDeviceContext(gl));
    IDirect3DSurface9* back = nullptr;
    gl->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Black is the colour that must survive the refused thread's red clear.
    ASSERT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);

    std::atomic<bool> refused{false};
    std::thread other([&] {
        // Both answers are needed: the request is turned down, and the thread is not counted as
        // the holder afterwards. The flag is atomic as it is set on the other thread, though the
        // join already orders the read.
        refused = !d3d::acquireDeviceContext(gl) && !d3d::holdsDeviceContext(gl);
        // The clear is accepted but no GL call is made for it.
        gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.f, 0);
    });
    other.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(d3d::surfacePixel(back, 5, 5), 0xFF000000u);

    // Given up, the context moves to the thread that asks for it.
    d3d::releaseDeviceContext(gl);
    std::atomic<bool> taken{false};
    std::thread next([&] {
        taken = d3d::acquireDeviceContext(gl);
        gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.f, 0);
        // Given back before the thread ends, so that the main thread can get the context again for
        // the read of the pixel below.
        d3d::releaseDeviceContext(gl);
    });
    next.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(d3d::surfacePixel(back, 5, 5), 0xFF00FF00u);
    back->Release();
}

TEST_F(GlDeviceTest, ObjectsReleasedOffTheContextThreadAreDeletedOnIt) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(d3d::acquireDeviceContext(gl));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(gl->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Drawing with it gives it a GL texture.
    drawTextureAndReadBack(gl, texture, 8);
    // Sets the starting point: the drawing left nothing waiting, so what is counted next comes
    // from the release on the other thread.
    EXPECT_EQ(d3d::queuedGlDeletions(gl), 0u);
    // This is the last reference, as the drawing has cleared the stage, so the texture is
    // destroyed on a thread that has no GL context.
    std::thread other([&] { texture->Release(); });
    other.join();
    EXPECT_GE(d3d::queuedGlDeletions(gl), 1u) << "the releasing thread had no context, so the name waits";
    ASSERT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);
    EXPECT_EQ(d3d::queuedGlDeletions(gl), 0u) << "deleted by the next GL call on the holding thread";
    d3d::releaseDeviceContext(gl);
}

// Follows the life of programs step by step through the build counter: creating adds nothing, the
// first explicit build or first draw adds one, and a result, good or bad, is kept. The expected
// totals build on one another, so a new build put in the middle shifts those after it.
TEST_F(GlDeviceTest, ProgramsAreBuiltAtTheirFirstDrawAndBrokenOnesSkipTheirDrawsWithTheDriversText) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
    const char* fragment = R"(#version 330 core
uniform vec4 psConstF[256];
out vec4 colour;
void main() { colour = psConstF[3]; }
)";
    const char* brokenFragment = "#version 330 core\nout vec4 c;\nvoid main() { c = undefinedCall(); }\n";
    // Later checks are made relative to this number, since the device may have built programs of
    // its own.
    const int builtBefore = d3d::glslProgramBuilds(gl);
    // Starts with text in it so that the check below can tell a log that was cleared from one that
    // was left alone.
    std::string log = "stale";
    d3d::IDirect3DGlslProgram9* broken = nullptr;
    d3d::IDirect3DGlslProgram9* brokenDrawn = nullptr;
    d3d::IDirect3DGlslProgram9* program = nullptr;
    d3d::IDirect3DGlslProgram9* neverDrawn = nullptr;
    // Making programs compiles nothing, broken or not.
    ASSERT_EQ(d3d::createGlslProgram(gl, vertex, brokenFragment, &broken, &log, "the broken one"), D3D_OK);
    EXPECT_TRUE(log.empty()) << log;
    // A second program with the same broken text: a failure is remembered by the program object,
    // and the draw further down needs one whose failure has not been found yet.
    ASSERT_EQ(d3d::createGlslProgram(gl, vertex, brokenFragment, &brokenDrawn, &log, "the broken one drawn"), D3D_OK);
    ASSERT_EQ(d3d::createGlslProgram(gl, vertex, fragment, &program, &log), D3D_OK) << log;
    ASSERT_EQ(d3d::createGlslProgram(gl, vertex, fragment, &neverDrawn, &log), D3D_OK) << log;
    EXPECT_EQ(d3d::glslProgramBuilds(gl), builtBefore);
    EXPECT_FALSE(broken->BuildFailed());
    EXPECT_STREQ(broken->GetLog(), "");
    // A vertex stage without main is found at the build too, before the driver sees it.
    d3d::IDirect3DGlslProgram9* mainless = nullptr;
    ASSERT_EQ(d3d::createGlslProgram(gl, "#version 330 core\n", fragment, &mainless, &log), D3D_OK);
    EXPECT_EQ(d3d::buildGlslProgram(gl, mainless, &log), D3DERR_INVALIDCALL);
    EXPECT_EQ(log, "the vertex stage has no main");
    EXPECT_TRUE(mainless->BuildFailed());
    // The missing main is caught without compiling, so the counter has not moved.
    EXPECT_EQ(d3d::glslProgramBuilds(gl), builtBefore);
    mainless->Release();

    // Built when asked: refused, with the driver's text, whose line numbers are those of the text as given.
    EXPECT_EQ(d3d::buildGlslProgram(gl, broken, &log), D3DERR_INVALIDCALL);
    EXPECT_NE(log.find("undefinedCall"), std::string::npos) << log;
    EXPECT_NE(log.find("0:3("), std::string::npos) << log;
    EXPECT_TRUE(broken->BuildFailed());
    EXPECT_NE(std::string(broken->GetLog()).find("undefinedCall"), std::string::npos);
    // A failed attempt counts as a build as well.
    EXPECT_EQ(d3d::glslProgramBuilds(gl), builtBefore + 1);
    // Asked again, it answers as before and compiles nothing.
    EXPECT_EQ(d3d::buildGlslProgram(gl, broken, &log), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d::glslProgramBuilds(gl), builtBefore + 1);

    // A strip over the whole clip space, so every pixel of the target is drawn. The colours are 0
    // because neither fragment stage reads them.
    const GlDeviceColorVertex quad[] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
    IDirect3DVertexBuffer9* vb = buffer(gl, quad, sizeof quad);
    IDirect3DVertexDeclaration9* decl = colorDeclaration(gl);
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    auto drawWith = [&](d3d::IDirect3DGlslProgram9* with) {
        ASSERT_EQ(d3d::setGlslProgram(gl, with), D3D_OK);
        gl->BeginScene();
        gl->SetVertexDeclaration(decl);
        gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
        // D3D_OK is expected for the broken program too: the draw is skipped without an error, and
        // only the pixels, the program's log and BuildFailed() tell.
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        gl->EndScene();
    };
    // A broken program met first at a draw: the draw is skipped, the target keeps its clear colour.
    gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.f, 0);
    drawWith(brokenDrawn);
    // Any pixel would do for a quad that covers the target; this is column 10 of row 10.
    EXPECT_EQ(backBufferPixels(gl)[10 * kGlDeviceWidth + 10], 0xFF102030u);
    EXPECT_TRUE(brokenDrawn->BuildFailed());
    EXPECT_NE(std::string(brokenDrawn->GetLog()).find("undefinedCall"), std::string::npos);
    EXPECT_EQ(d3d::glslProgramBuilds(gl), builtBefore + 2);
    drawWith(brokenDrawn);
    EXPECT_EQ(d3d::glslProgramBuilds(gl), builtBefore + 2) << "a refused program is not compiled again";

    // A good one is built at its first draw and draws with its constants; later draws build nothing.
    gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0);
    ASSERT_EQ(d3d::setGlslProgram(gl, program), D3D_OK);
    const float colour[4] = {0.f, 1.f, 0.f, 1.f};
    // Register 3 of the pixel stage (the true argument) is the one the fragment text reads as
    // psConstF[3]; green shows that the value got there.
    ASSERT_EQ(d3d::setShaderConstantF(gl, true, 3, colour, 1), D3D_OK);
    // Registers end at 255, so two starting from 255 run one past the end and the call is refused.
    EXPECT_EQ(d3d::setShaderConstantF(gl, true, 255, colour, 2), D3DERR_INVALIDCALL);
    drawWith(program);
    EXPECT_EQ(backBufferPixels(gl)[10 * kGlDeviceWidth + 10], 0xFF00FF00u);
    EXPECT_FALSE(program->BuildFailed());
    drawWith(program);
    // The third build: the first broken program, the second one at its draw, and this one. Its
    // second draw added nothing.
    EXPECT_EQ(d3d::glslProgramBuilds(gl), builtBefore + 3);
    EXPECT_EQ(d3d::buildGlslProgram(gl, program, &log), D3D_OK);
    EXPECT_EQ(d3d::glslProgramBuilds(gl), builtBefore + 3);
    d3d::setGlslProgram(gl, nullptr);
    // neverDrawn goes without having been built, which also covers the release of a program that
    // was only created; the counter has stayed at three.
    for (d3d::IDirect3DGlslProgram9* made : {broken, brokenDrawn, program, neverDrawn}) made->Release();
    vb->Release();
    decl->Release();
}

// A stage set to no texture samples nothing, also when something between two draws (here a texture's unlock) has
// dropped the device's record of what each unit holds: the unit must not keep the texture of the draw before.
TEST_F(GlDeviceTest, AStageSetToNoTextureSamplesNothingAfterTheBindingsWereForgotten) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
    // sampler1 reads texture stage 1, so the tests below set and clear stage 1 and leave stage 0
    // alone.
    const char* fragment = R"(#version 330 core
uniform sampler2D sampler1;
out vec4 colour;
void main() { colour = texture(sampler1, vec2(0.5)); }
)";
    std::string log;
    d3d::IDirect3DGlslProgram9* program = nullptr;
    ASSERT_EQ(d3d::createGlslProgram(gl, vertex, fragment, &program, &log), D3D_OK) << log;
    // Makes a one-colour texture through a lock. Calling it between two draws also serves as the
    // disturbance this test needs, because the unlock makes the device forget its bindings.
    auto solid = [&](DWORD colour) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(gl->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 4; ++y) {
            auto* row =
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
            std::fill(row, row + 4, colour);
        }
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    };
    IDirect3DTexture9* red = solid(0xFFFF0000u);
    const GlDeviceColorVertex quad[] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
    IDirect3DVertexBuffer9* vb = buffer(gl, quad, sizeof quad);
    IDirect3DVertexDeclaration9* decl = colorDeclaration(gl);
    auto draw = [&] {
        // Grey is none of the colours expected below, so a skipped draw cannot be mistaken for one
        // that sampled black.
        gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.f, 0);
        gl->BeginScene();
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        gl->EndScene();
        return backBufferPixels(gl)[10 * kGlDeviceWidth + 10];
    };
    ASSERT_EQ(d3d::setGlslProgram(gl, program), D3D_OK);
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    gl->SetVertexDeclaration(decl);
    gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
    gl->SetTexture(1, red);
    EXPECT_EQ(draw(), 0xFFFF0000u);
    // Another texture written between the draws.
    IDirect3DTexture9* green = solid(0xFF00FF00u);
    gl->SetTexture(1, nullptr);
    // In GL a sampler with no usable texture returns 0, 0, 0, 1, which is opaque black. Red here
    // would mean that the unit still held the texture of the draw before.
    EXPECT_EQ(draw(), 0xFF000000u) << "an empty unit reads black";
    gl->SetTexture(1, green);
    EXPECT_EQ(draw(), 0xFF00FF00u);
    // The same step once more, this time after a different texture and without an unlock in
    // between.
    gl->SetTexture(1, nullptr);
    EXPECT_EQ(draw(), 0xFF000000u);
    gl->SetStreamSource(0, nullptr, 0, 0);
    gl->SetVertexDeclaration(nullptr);
    d3d::setGlslProgram(gl, nullptr);
    green->Release();
    red->Release();
    program->Release();
    vb->Release();
    decl->Release();
}

// A white quad over the whole target whose alpha runs from 0 at the left to
// 255 at the right, drawn with the alpha test states of the case; with a
// program on the GL device, with the built-in drawing on the other.
void drawAlphaRamp(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vb, IDirect3DVertexDeclaration9* decl, BOOL enable,
                   D3DCMPFUNC func, DWORD ref) {
    // As this is a plain function, a failing ASSERT leaves only drawAlphaRamp(); the calling test
    // carries on.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.f, 0), D3D_OK);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // All three states are set on each call, as the device keeps them from one case to the next.
    // With the test disabled, the function and reference are passed on but must have no effect.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, enable);
    device->SetRenderState(D3DRS_ALPHAFUNC, func);
    device->SetRenderState(D3DRS_ALPHAREF, ref);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetVertexDeclaration(decl);
    device->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    device->SetStreamSource(0, nullptr, 0, 0);
}

// Runs each fragment stage through the same list of alpha test settings on both devices and
// compares the images. The cases are in a deliberate order, so that a program switches between its
// version with the test and the one without several times.
TEST_F(GlDeviceTest, ProgramsDiscardWhatTheAlphaTestRejectsAsTheReferenceDeviceDoes) {
    IDirect3DDevice9Ex* reference = createDevice(d3d::DeviceKind::Reference);
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_TRUE(reference && gl);
    const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 4) in vec4 aColor;
out vec4 vColor;
void main() { gl_Position = vec4(aPosition, 1.0); vColor = aColor; }
)";
    // Colour output 0 found by its only declaration, and among several by its
    // location; the last reads a register, which each link of the program
    // (with the test and without) must be given.
    const char* const fragments[] = {R"(#version 330 core
in vec4 vColor;
out vec4 colour;
void main() { colour = vColor; }
)",
                                     R"(#version 330 core
uniform vec4 psConstF[256];
in vec4 vColor;
out vec4 colour;
void main() { colour = vColor * psConstF[2]; }
)",
                                     R"(#version 330 core
in vec4 vColor;
layout(location = 1) out vec4 second;
layout(location = 0) out vec4 first;
void main() { first = vColor; second = vec4(0.0); }
)"};
    struct Case {
        // leftDrawn and rightDrawn say whether the pixels near alpha 0 and near alpha 255 are
        // kept. GREATEREQUAL with 0x80, for example, drops the left side and keeps the right.
        BOOL enable;
        D3DCMPFUNC func;
        DWORD ref;
        bool leftDrawn, rightDrawn;
    } cases[] = {
        // Drawn without the test first, then with it, without and with it
        // again: the program moves between its two links and back.
        {FALSE, D3DCMP_NEVER, 0x80, true, true},
        {TRUE, D3DCMP_GREATEREQUAL, 0x80, false, true},
        {TRUE, D3DCMP_LESS, 0x80, true, false},
        {TRUE, D3DCMP_GREATER, 0x20, false, true},
        {TRUE, D3DCMP_NEVER, 0x00, false, false},
        {TRUE, D3DCMP_ALWAYS, 0x80, true, true},
        {FALSE, D3DCMP_NEVER, 0x80, true, true},
        {TRUE, D3DCMP_GREATEREQUAL, 0x80, false, true},
        {TRUE, static_cast<D3DCMPFUNC>(0), 0x80, true, true},
    };
    // Left corners have alpha 0 and right corners 255, all white, so alpha grows by about one per
    // column over the 256 columns.
    const GlDeviceColorVertex quad[] = {
        {-1, 1, 0.5f, 0x00FFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}, {-1, -1, 0.5f, 0x00FFFFFFu}, {1, -1, 0.5f, 0xFFFFFFFFu}};
    IDirect3DVertexBuffer9* referenceVb = buffer(reference, quad, sizeof quad);
    IDirect3DVertexDeclaration9* referenceDecl = colorDeclaration(reference);
    IDirect3DVertexBuffer9* glVb = buffer(gl, quad, sizeof quad);
    IDirect3DVertexDeclaration9* glDecl = colorDeclaration(gl);
    // The index of the first pixel of row 96, which is 96 * 256 = 24576.
    const size_t middleRow = static_cast<size_t>(kGlDeviceHeight / 2) * kGlDeviceWidth;
    for (const char* fragment : fragments) {
        d3d::IDirect3DGlslProgram9* program = nullptr;
        std::string log;
        ASSERT_EQ(d3d::createGlslProgram(gl, vertex, fragment, &program, &log), D3D_OK) << log;
        ASSERT_EQ(d3d::setGlslProgram(gl, program), D3D_OK);
        // Register 2 multiplies the colour in the second fragment stage. Ones leave it unchanged,
        // so all the fragment texts must give the same picture; a link that was not given the
        // register would not.
        const float one[4] = {1.f, 1.f, 1.f, 1.f};
        ASSERT_EQ(d3d::setShaderConstantF(gl, true, 2, one, 1), D3D_OK);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "func " << c.func << " ref " << c.ref << " enabled " << c.enable);
            drawAlphaRamp(reference, referenceVb, referenceDecl, c.enable, c.func, c.ref);
            drawAlphaRamp(gl, glVb, glDecl, c.enable, c.func, c.ref);
            const std::vector<DWORD> expected = backBufferPixels(reference);
            const std::vector<DWORD> actual = backBufferPixels(gl);
            ASSERT_EQ(expected.size(), actual.size());
            const DWORD background = 0xFF203040u;
            // Sampled one pixel in from the border. Alpha there is about 1 on the left and 254 on
            // the right, clear of both reference values, 0x20 and 0x80, so rounding cannot change
            // the answer.
            EXPECT_EQ(expected[middleRow + 1] != background, c.leftDrawn);
            EXPECT_EQ(expected[middleRow + kGlDeviceWidth - 2] != background, c.rightDrawn);
            EXPECT_EQ(actual[middleRow + 1] != background, c.leftDrawn);
            EXPECT_EQ(actual[middleRow + kGlDeviceWidth - 2] != background, c.rightDrawn);
            // Away from the column where alpha crosses the reference value both
            // devices keep and reject the same pixels, in the same colours.
            size_t differing = 0;
            // Pixels count as alike if every channel, alpha included, is within 1.
            for (size_t i = 0; i < expected.size(); ++i) {
                bool close = true;
                for (int shift : {0, 8, 16, 24}) {
                    close =
                        close && std::abs(glDeviceChannel(expected[i], shift) - glDeviceChannel(actual[i], shift)) <= 1;
                }
                if (!close) ++differing;
            }
            // The height is the number of pixels in one column, 192. Alpha varies only across the
            // image, so a rounding difference at the threshold can cost one whole column but no
            // more.
            EXPECT_LE(differing, static_cast<size_t>(kGlDeviceHeight)) << "more than one column differs";
        }
        d3d::setGlslProgram(gl, nullptr);
        program->Release();
    }
    referenceVb->Release();
    referenceDecl->Release();
    glVb->Release();
    glDecl->Release();
}

// Stages that read every register they declare, so that the driver keeps them all; the fragment stage has a
// colour output, so the program has a link with the alpha test too.
const char* const kRegisterVertex = R"(#version 330 core
uniform vec4 vsConstF[32];
layout(location = 0) in vec3 aPosition;
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 32; ++i) sum += vsConstF[i];
    gl_Position = vec4(aPosition, 1.0) + sum * 1e-30;
}
)";
// The registers are added up and scaled by 1e-30, so they count as used but are far too small to
// change 1.0 in a float. The output stays at alpha 1, which passes the alpha test set in the
// fixture.
const char* const kRegisterFragment = R"(#version 330 core
uniform vec4 psConstF[32];
uniform ivec4 psConstI[16];
uniform int psConstB[16];
out vec4 colour;
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 32; ++i) sum += psConstF[i];
    for (int i = 0; i < 16; ++i) sum += vec4(psConstI[i]) + vec4(float(psConstB[i]));
    colour = vec4(1.0) + sum * 1e-30;
}
)";

// What a program's registers hold as the device was told, or as its uniforms hold them after a draw.
struct Registers {
    // First index 0 is the vertex stage and 1 the pixel stage. The size 32 has to match the array
    // length declared in both shader texts; registers beyond it have no uniform to be compared
    // with.
    float f[2][32][4] = {};
    // Integer registers and switches exist here for the pixel stage only, as only the fragment
    // text declares them. Everything starts at 0, which is also what GL gives uniforms after a
    // link.
    int i[16][4] = {};
    int b[16] = {};
};

// The uniforms of the program the device drew with last, as GL holds them.
Registers drawnRegisters() {
    // Asks GL directly, so the device's context must be current on this thread and nothing may
    // have changed the program since the draw.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLuint name = static_cast<GLuint>(program);
    Registers r;
    for (int stage = 0; stage < 2; ++stage) {
        for (int reg = 0; reg < 32; ++reg) {
            // Each element of a uniform array has a location of its own under a name such as
            // "psConstF[7]", and one query returns the four floats of that element.
            const std::string uniform = std::string(stage ? "psConstF[" : "vsConstF[") + std::to_string(reg) + "]";
            glGetUniformfv(name, glGetUniformLocation(name, uniform.c_str()), r.f[stage][reg]);
        }
    }
    for (int reg = 0; reg < 16; ++reg) {
        glGetUniformiv(name, glGetUniformLocation(name, ("psConstI[" + std::to_string(reg) + "]").c_str()), r.i[reg]);
        glGetUniformiv(name, glGetUniformLocation(name, ("psConstB[" + std::to_string(reg) + "]").c_str()), &r.b[reg]);
    }
    return r;
}

// Names the first register that differs, or returns an empty string if all agree; the tests
// compare it with "" so that a failure prints the register. Floats are compared bit by bit, since
// an upload must not alter them at all.
std::string registerDifference(const Registers& expected, const Registers& actual) {
    for (int stage = 0; stage < 2; ++stage) {
        for (int reg = 0; reg < 32; ++reg) {
            if (std::memcmp(expected.f[stage][reg], actual.f[stage][reg], sizeof expected.f[stage][reg]) != 0)
                return std::string(stage ? "pixel" : "vertex") + " float register " + std::to_string(reg);
        }
    }
    for (int reg = 0; reg < 16; ++reg) {
        if (std::memcmp(expected.i[reg], actual.i[reg], sizeof expected.i[reg]) != 0)
            return "integer register " + std::to_string(reg);
        if (expected.b[reg] != actual.b[reg]) return "switch " + std::to_string(reg);
    }
    return std::string();
}

// Adds to the base fixture a GL device and two separate programs built from the same text. Since
// they share the text, what tells them apart is only the registers each was given.
class GlRegisterTest : public GlDeviceTest {
protected:
    void SetUp() override {
        // The base creates the window and the Direct3D object that createDevice() needs, so it
        // runs first.
        GlDeviceTest::SetUp();
        gl_ = createDevice(d3d::DeviceKind::Gl);
        ASSERT_NE(gl_, nullptr);
        std::string log;
        // Iterates by reference so that the members themselves are filled; they stay null if
        // creation fails, which TearDown allows for.
        for (d3d::IDirect3DGlslProgram9*& program : programs_) {
            ASSERT_EQ(d3d::createGlslProgram(gl_, kRegisterVertex, kRegisterFragment, &program, &log), D3D_OK) << log;
        }
        const GlDeviceColorVertex quad[] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
        vb_ = buffer(gl_, quad, sizeof quad);
        decl_ = colorDeclaration(gl_);
        gl_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        gl_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // The function and reference are fixed once here, so a test switches between a program's
        // two links by D3DRS_ALPHATESTENABLE alone.
        gl_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        gl_->SetRenderState(D3DRS_ALPHAREF, 0x10);
    }
    void TearDown() override {
        // gl_ is null when SetUp gave up early; the other members are checked in the same way.
        if (gl_) {
            d3d::setGlslProgram(gl_, nullptr);
            gl_->SetStreamSource(0, nullptr, 0, 0);
            gl_->SetVertexDeclaration(nullptr);
        }
        for (d3d::IDirect3DGlslProgram9* program : programs_) {
            if (program) program->Release();
        }
        if (vb_) vb_->Release();
        if (decl_) decl_->Release();
        // Comes last because the base releases the device and then counts live objects: programs,
        // buffer or declaration still held at that point would fail the count.
        GlDeviceTest::TearDown();
    }
    void draw() {
        gl_->BeginScene();
        gl_->SetVertexDeclaration(decl_);
        gl_->SetStreamSource(0, vb_, 0, sizeof(GlDeviceColorVertex));
        EXPECT_EQ(gl_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        gl_->EndScene();
    }
    IDirect3DDevice9Ex* gl_ = nullptr;
    d3d::IDirect3DGlslProgram9* programs_[2] = {};
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
};

// Registers written in runs anywhere (past what the stages declare too), programs set with and without carrying
// the registers over, the alpha test turned on and off (a link of its own): after every draw the uniforms of the
// link drawn with hold exactly what the device was given for its program.
TEST_F(GlRegisterTest, EveryDrawSeesExactlyTheRegistersItsProgramWasGiven) {
    // The test's own copy of what each program was told. It is updated next to every call to the
    // device, and the uniforms read from GL must equal the current program's copy after each draw.
    Registers given[2];
    int current = 0;
    ASSERT_EQ(d3d::setGlslProgram(gl_, programs_[0]), D3D_OK);
    // A fixed seed, so that the step number in a failure message leads back to the same sequence
    // of changes.
    std::mt19937 random(57);
    std::uniform_real_distribution<float> value(-4.f, 4.f);
    for (int step = 0; step < 300; ++step) {
        std::string change;
        // Seven outcomes: 0 and 1 both write float registers, making that the most frequent
        // change, and 6 falls to the default, the switch that carries registers over.
        switch (random() % 7) {
        case 0:
        case 1: {
            const bool pixel = random() % 2;
            // Starts go up to 39 and runs up to 8 registers, so some cross register 32 or lie
            // wholly beyond what the stages declare. The device must accept these as well.
            const UINT start = random() % 40, count = 1 + random() % 8;
            std::vector<float> values(count * 4);
            for (float& v : values) v = value(random);
            ASSERT_EQ(d3d::setShaderConstantF(gl_, pixel, start, values.data(), count), D3D_OK);
            // Only the part below 32 is mirrored. A run of 5 from register 30 copies 30 and 31 and
            // leaves out 32 to 34; one that starts at 35 copies nothing.
            for (UINT reg = start; reg < std::min<UINT>(start + count, 32); ++reg)
                std::memcpy(given[current].f[pixel][reg], &values[(reg - start) * 4], 4 * sizeof(float));
            change = "float registers " + std::to_string(start) + " to " + std::to_string(start + count - 1);
            break;
        }
        case 2: {
            // The count is limited to what is left after the start, so integer runs, and the
            // switches below, stay within the 16 registers.
            const UINT start = random() % 16, count = 1 + random() % (16 - start);
            std::vector<int> values(count * 4);
            for (int& v : values) v = static_cast<int>(random() % 200) - 100;
            ASSERT_EQ(d3d::setShaderConstantI(gl_, true, start, values.data(), count), D3D_OK);
            std::memcpy(given[current].i[start], values.data(), values.size() * sizeof(int));
            change = "integer registers from " + std::to_string(start);
            break;
        }
        case 3: {
            const UINT start = random() % 16, count = 1 + random() % (16 - start);
            std::vector<BOOL> values(count);
            // Uses values other than 1 for true on purpose: a BOOL of 4 must arrive in the shader
            // as 1, which is what the copy below records.
            for (BOOL& v : values) v = random() % 3 == 0 ? FALSE : static_cast<BOOL>(random() % 5);
            ASSERT_EQ(d3d::setShaderConstantB(gl_, true, start, values.data(), count), D3D_OK);
            for (UINT k = 0; k < count; ++k) given[current].b[start + k] = values[k] ? 1 : 0;
            change = "switches from " + std::to_string(start);
            break;
        }
        case 4: {
            // Read back and inverted, so the test needs no variable for it; the next draw uses the
            // program's other link.
            DWORD enabled = FALSE;
            gl_->GetRenderState(D3DRS_ALPHATESTENABLE, &enabled);
            gl_->SetRenderState(D3DRS_ALPHATESTENABLE, !enabled);
            change = "the alpha test";
            break;
        }
        case 5:
            // With setGlslProgram each program keeps the registers it was given before, so neither
            // copy changes here; only the one compared against does.
            current = 1 - current;
            ASSERT_EQ(d3d::setGlslProgram(gl_, programs_[current]), D3D_OK);
            change = "the program";
            break;
        default:
            // switchGlslProgram takes the current registers along, so the copy is made before the
            // index moves. What the other program held is lost.
            given[1 - current] = given[current];
            current = 1 - current;
            ASSERT_EQ(d3d::switchGlslProgram(gl_, programs_[current]), D3D_OK);
            change = "the program, registers carried";
            break;
        }
        draw();
        // Compared after each single change, and the ASSERT ends the run at the first difference,
        // because every later step would inherit it.
        const std::string differs = registerDifference(given[current], drawnRegisters());
        ASSERT_EQ(differs, "") << "step " << step << " changed " << change;
    }
}

// What a draw sends is only what was written since the program's last draw: a uniform changed behind the
// device's back keeps its value until its register is written, or until the program draws with its other link,
// which is sent everything.
TEST_F(GlRegisterTest, OnlyRegistersWrittenSinceTheLastDrawGoUpAndAnotherLinkGetsThemAll) {
    ASSERT_EQ(d3d::setGlslProgram(gl_, programs_[0]), D3D_OK);
    Registers given;
    for (int stage = 0; stage < 2; ++stage) {
        for (int reg = 0; reg < 32; ++reg) {
            // Each component gets a number of its own, for example stage 1, register 20, component
            // 2 gives 1000 + 80 + 2 = 1082, so a value that lands in the wrong register is
            // noticed.
            for (int k = 0; k < 4; ++k) given.f[stage][reg][k] = static_cast<float>(stage * 1000 + reg * 4 + k);
        }
        ASSERT_EQ(d3d::setShaderConstantF(gl_, stage == 1, 0, &given.f[stage][0][0], 32), D3D_OK);
    }
    draw();
    ASSERT_EQ(registerDifference(given, drawnRegisters()), "");
    // The GL name of the link without the alpha test, kept to show later that turning the test on
    // selects another GL program.
    GLint untested = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &untested);
    const GLuint name = static_cast<GLuint>(untested);
    const float aside[4] = {-7.f, -7.f, -7.f, -7.f};
    // glUniform writes to the program in use, which is still the one just drawn with. The device
    // knows nothing of these two values, so they reveal which registers it sends afterwards.
    glUniform4fv(glGetUniformLocation(name, "vsConstF[7]"), 1, aside);
    glUniform4fv(glGetUniformLocation(name, "psConstF[20]"), 1, aside);
    const float written[4] = {0.5f, 0.25f, 0.125f, 1.f};
    // Neither register written here is one of those changed behind the device's back, but 21 lies
    // right next to 20: sending more than the written register would wipe the value planted there.
    ASSERT_EQ(d3d::setShaderConstantF(gl_, false, 3, written, 1), D3D_OK);
    ASSERT_EQ(d3d::setShaderConstantF(gl_, true, 21, written, 1), D3D_OK);
    std::memcpy(given.f[0][3], written, sizeof written);
    std::memcpy(given.f[1][21], written, sizeof written);
    draw();
    // Registers 7 and 20 are expected to keep the planted -7, which proves they were not sent
    // again; the rest must match what the device was given.
    Registers expected = given;
    std::memcpy(expected.f[0][7], aside, sizeof aside);
    std::memcpy(expected.f[1][20], aside, sizeof aside);
    EXPECT_EQ(registerDifference(expected, drawnRegisters()), "");

    // The link with the alpha test has never been drawn with: it gets every register.
    gl_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    draw();
    GLint tested = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &tested);
    EXPECT_NE(tested, untested);
    // Compared with given, not expected: the planted values belonged to the other GL program and
    // must not appear in this one.
    EXPECT_EQ(registerDifference(given, drawnRegisters()), "");
    // Back to the first link: its uniforms were not kept up while the other drew, so they all go again.
    gl_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    draw();
    // The planted values are gone now, which shows that returning to the first link sent registers
    // 7 and 20 again, though nobody had written them.
    EXPECT_EQ(registerDifference(given, drawnRegisters()), "");
}

TEST_F(GlDeviceTest, BindingADepthSurfaceAgainTurnsTheDepthTestBackOn) {
    for (d3d::DeviceKind kind : {d3d::DeviceKind::Reference, d3d::DeviceKind::Gl}) {
        IDirect3DDevice9Ex* device = createDevice(kind);
        ASSERT_NE(device, nullptr);
        SCOPED_TRACE(kind == d3d::DeviceKind::Gl ? "GL device" : "reference device");
        // A full-target quad at depth 0.5 in one colour.
        auto quad = [&](DWORD color) {
            const GlDeviceColorVertex corners[] = {
                {-1, 1, 0.5f, color}, {1, 1, 0.5f, color}, {-1, -1, 0.5f, color}, {1, -1, 0.5f, color}};
            return buffer(device, corners, sizeof corners);
        };
        IDirect3DVertexBuffer9* red = quad(0xFFFF0000u);
        IDirect3DVertexBuffer9* green = quad(0xFF00FF00u);
        IDirect3DVertexDeclaration9* decl = colorDeclaration(device);
        IDirect3DSurface9* depth = nullptr;
        // Adds a reference, so the surface and its contents survive being unbound and can be bound
        // again later.
        ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
        // The nearest depth everywhere: with the test on, nothing at 0.5 passes LESS.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.f, 0), D3D_OK);
        // Unbound after the clear, so the surface holds depth 0 while it is away. The depth test
        // stays enabled in the render states throughout, and only the surface changes.
        ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        auto drawQuad = [&](IDirect3DVertexBuffer9* vb) {
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            device->SetVertexDeclaration(decl);
            device->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
            EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            EXPECT_EQ(device->EndScene(), D3D_OK);
        };
        // Without a depth surface nothing is tested, so the red quad is drawn;
        // bound again under the same states, the depth surface hides the green
        // one. (Read once at the end: reading back may reset what the device
        // remembers of its states.)
        drawQuad(red);
        ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
        drawQuad(green);
        // Red proves both halves: the first quad was drawn without a depth surface, and the second
        // was rejected once it was back. Green would mean the depth test had stayed off.
        EXPECT_EQ(backBufferPixels(device)[10 * kGlDeviceWidth + 10], 0xFFFF0000u);
        device->SetStreamSource(0, nullptr, 0, 0);
        depth->Release();
        red->Release();
        green->Release();
        decl->Release();
    }
}

TEST_F(GlDeviceTest, ALostContextSkipsDrawsUntilAResetBuildsANewOne) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    ASSERT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233u, 1.f, 0), D3D_OK);
    d3d::loseGlContext(gl);
    // With the context lost, clears and draws still return D3D_OK; Present is the call that
    // reports the loss. A caller therefore finds out at the end of its frame.
    EXPECT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.f, 0), D3D_OK);
    drawScene(gl);
    EXPECT_EQ(gl->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The same size and format as before, with an automatic depth surface, so the back buffer can
    // be compared through the usual width.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kGlDeviceWidth;
    pp.BackBufferHeight = kGlDeviceHeight;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window_;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(gl->Reset(&pp), D3D_OK);
    ASSERT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1.f, 0), D3D_OK);
    EXPECT_EQ(gl->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // A clear made after the reset is visible, so the new context and its back buffer work.
    EXPECT_EQ(backBufferPixels(gl)[0], 0xFF445566u);
}

TEST_F(GlDeviceTest, AFailingContextFallsBackToTheReferenceDevice) {
    // Makes the next creation of a GL context fail, once. createDevice() is not used here because
    // it expects to get the kind it asked for.
    d3d::failCalls("GlContext", E_FAIL, 1);
    d3d::setDeviceKind(d3d::DeviceKind::Gl);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window_;
    pp.Windowed = TRUE;
    IDirect3DDevice9Ex* device = nullptr;
    ASSERT_EQ(
        d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr, &device),
        D3D_OK);
    // Added by hand so that TearDown releases it like the others.
    devices_.push_back(device);
    EXPECT_EQ(d3d::deviceKind(device), d3d::DeviceKind::Reference);
    EXPECT_FALSE(d3d::glStartFailure().empty());
}

TEST_F(GlDeviceTest, PresentWritesFramesFromTheGpu) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    // The value is copied at once, since the pointer getenv returns may no longer be valid after
    // setenv.
    const char* previous = std::getenv("PLATFORM_D3D9_FRAMES_DIR");
    const std::string saved = previous ? previous : "";
    // Set after the device was created, so the test relies on the folder being looked up later
    // than that, at the latest by Present.
    setenv("PLATFORM_D3D9_FRAMES_DIR", folder_.c_str(), 1);
    drawScene(gl);
    const HRESULT presented = gl->Present(nullptr, nullptr, nullptr, nullptr);
    // Restored before the result is asserted: an ASSERT that failed first would leave the variable
    // set for the tests that follow.
    if (previous) {
        setenv("PLATFORM_D3D9_FRAMES_DIR", saved.c_str(), 1);
    } else {
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
    }
    ASSERT_EQ(presented, D3D_OK);
    const std::string path = (folder_ / "frame_000001.png").string();
    // Asks for four channels, so pixels lie four bytes apart and the offsets below are multiplied
    // by 4.
    const d3dximage::PngPicture png = d3dximage::readPng(path, 4);
    ASSERT_FALSE(png.empty()) << path;
    const int w = png.width, h = png.height;
    const unsigned char* pixels = png.data();
    EXPECT_EQ(w, static_cast<int>(kGlDeviceWidth));
    EXPECT_EQ(h, static_cast<int>(kGlDeviceHeight));
    // The top-left corner is the clear colour; the frame is not upside down:
    // the red corner of the first triangle lies at the bottom left.
    EXPECT_EQ(pixels[0], 0x20);
    EXPECT_EQ(pixels[1], 0x30);
    EXPECT_EQ(pixels[2], 0x40);
    // Column 25 of row 163 is about (-0.80, -0.70) in clip space, just inside the red corner of
    // the first triangle at (-0.9, -0.8).
    const unsigned char* bottomLeft = pixels + (static_cast<size_t>(163) * w + 25) * 4;
    EXPECT_GT(bottomLeft[0], 0xA0);
    EXPECT_GT(bottomLeft[0], bottomLeft[1] + 0x20);
    // Row 28 is row 163 mirrored (191 - 163). An image written upside down would swap the two
    // samples, so checking both settles the direction.
    const unsigned char* topLeft = pixels + (static_cast<size_t>(28) * w + 25) * 4;
    EXPECT_EQ(topLeft[0], 0x20) << "nothing is drawn at the top left";
}

}  // namespace

namespace {

// Asks until the result is there or ten seconds have gone by, and then returns S_FALSE, which
// callers see as a mismatch with D3D_OK. The size passed is that of T, so T has to fit the query:
// BOOL for an event, DWORD for occlusion, a 64-bit number for a timestamp.
template <class T>
HRESULT glDeviceWaitForQuery(IDirect3DQuery9* query, T* value) {
    // Bounded: llvmpipe finishes a small frame in far less.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    HRESULT hr = S_FALSE;
    while ((hr = query->GetData(value, sizeof(T), D3DGETDATA_FLUSH)) == S_FALSE &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return hr;
}

// Issues one query of each kind around a single draw and checks what they report. Events and
// timestamps mark a point and take only an end; an occlusion query counts between its begin and
// its end.
TEST_F(GlDeviceTest, QueriesCountSamplesStampTimesAndSignalEvents) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    IDirect3DQuery9 *occlusion = nullptr, *event = nullptr, *before = nullptr, *after = nullptr;
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3D_OK);
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &before), D3D_OK);
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &after), D3D_OK);
    EXPECT_EQ(event->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL) << "an event marks a point";
    EXPECT_EQ(occlusion->Issue(D3DISSUE_END), D3DERR_INVALIDCALL) << "an occlusion query needs its begin";

    // A 10 x 8 pixel rectangle in screen pixels covers 80 samples.
    const GlDeviceScreenVertex quad[] = {{9.5f, 19.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 0.f},
                                         {19.5f, 19.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 0.f},
                                         {9.5f, 27.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 0.f},
                                         {19.5f, 27.5f, 0.f, 1.f, 0xFFFFFFFFu, 0.f, 0.f}};
    // The quad spans x from 9.5 to 19.5 and y from 19.5 to 27.5. With pixel centres at whole
    // numbers it covers columns 10 to 19 and rows 20 to 27, and no centre lies on an edge, so the
    // count is exact.
    IDirect3DVertexBuffer9* vb = buffer(gl, quad, sizeof quad);
    IDirect3DVertexDeclaration9* decl = screenDeclaration(gl);
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    gl->BeginScene();
    gl->SetVertexDeclaration(decl);
    gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceScreenVertex));
    // The order matters: the first stamp before the draw, the second after it, and the event last,
    // so that its signal means the work before it is finished.
    EXPECT_EQ(before->Issue(D3DISSUE_END), D3D_OK);
    EXPECT_EQ(occlusion->Issue(D3DISSUE_BEGIN), D3D_OK);
    EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(occlusion->Issue(D3DISSUE_END), D3D_OK);
    EXPECT_EQ(after->Issue(D3DISSUE_END), D3D_OK);
    EXPECT_EQ(event->Issue(D3DISSUE_END), D3D_OK);
    gl->EndScene();

    BOOL done = FALSE;
    EXPECT_EQ(glDeviceWaitForQuery(event, &done), D3D_OK);
    EXPECT_TRUE(done);
    DWORD samples = 0;
    EXPECT_EQ(glDeviceWaitForQuery(occlusion, &samples), D3D_OK);
    EXPECT_EQ(samples, 80u);
    uint64_t start = 0, end = 0;
    EXPECT_EQ(glDeviceWaitForQuery(before, &start), D3D_OK);
    EXPECT_EQ(glDeviceWaitForQuery(after, &end), D3D_OK);
    EXPECT_GT(start, 0u);
    // Equal stamps are accepted, as a draw this small may fall within one tick of the clock.
    EXPECT_GE(end, start);

    gl->SetStreamSource(0, nullptr, 0, 0);
    for (IDirect3DQuery9* q : {occlusion, event, before, after}) q->Release();
    vb->Release();
    decl->Release();
}

// A stamp marks when the work issued before it is done: the span between the stamps around many blended
// full-screen quads holds most of the time the device took to draw them, not just the time to issue them.
TEST_F(GlDeviceTest, TheStampsAroundAPassSpanTheTimeItTakesToDraw) {
    constexpr UINT kSide = 512;
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl, kSide, kSide);
    ASSERT_NE(gl, nullptr);
    IDirect3DQuery9 *before = nullptr, *after = nullptr, *event = nullptr;
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &before), D3D_OK);
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &after), D3D_OK);
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    // 511.5, the far edge in screen pixels with the half-pixel shift, so the quads cover every
    // pixel of the 512 x 512 target.
    constexpr float kFar = static_cast<float>(kSide) - 0.5f;
    const GlDeviceScreenVertex quad[] = {{-0.5f, -0.5f, 0.f, 1.f, 0x10204080u, 0.f, 0.f},
                                         {kFar, -0.5f, 0.f, 1.f, 0x10204080u, 1.f, 0.f},
                                         {-0.5f, kFar, 0.f, 1.f, 0x10204080u, 0.f, 1.f},
                                         {kFar, kFar, 0.f, 1.f, 0x10204080u, 1.f, 1.f}};
    IDirect3DVertexBuffer9* vb = buffer(gl, quad, sizeof quad);
    IDirect3DVertexDeclaration9* decl = screenDeclaration(gl);
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    gl->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    gl->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    gl->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    gl->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const D3DVIEWPORT9 whole{0, 0, kSide, kSide, 0.f, 1.f};
    gl->SetViewport(&whole);
    gl->BeginScene();
    gl->SetVertexDeclaration(decl);
    gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceScreenVertex));
    // The GL clock as the work is issued, the clock the stamps read; the device's calls made its context current.
    glFinish();
    // Read after glFinish, so no earlier work is left that could delay the first stamp.
    GLint64 issued = 0;
    glGetInteger64v(GL_TIMESTAMP, &issued);
    EXPECT_EQ(before->Issue(D3DISSUE_END), D3D_OK);
    // 300 quads of 512 x 512 blend about 78 million pixels, enough for the drawing to outweigh the
    // cost of the calls around it.
    for (int n = 0; n < 300; ++n) EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(after->Issue(D3DISSUE_END), D3D_OK);
    EXPECT_EQ(event->Issue(D3DISSUE_END), D3D_OK);
    gl->EndScene();
    BOOL done = FALSE;
    EXPECT_EQ(glDeviceWaitForQuery(event, &done), D3D_OK);
    // The GL clock once the quads are drawn.
    glFinish();
    GLint64 drawn = 0;
    glGetInteger64v(GL_TIMESTAMP, &drawn);
    uint64_t start = 0, end = 0;
    EXPECT_EQ(glDeviceWaitForQuery(before, &start), D3D_OK);
    EXPECT_EQ(glDeviceWaitForQuery(after, &end), D3D_OK);
    const uint64_t at = static_cast<uint64_t>(issued), finished = static_cast<uint64_t>(drawn);
    // The four times must be in order: issue, first stamp, second stamp, drawn. The unsigned
    // subtractions below depend on this, hence the ASSERTs.
    ASSERT_GE(start, at);
    ASSERT_GT(end, start);
    ASSERT_GE(finished, end);
    // The first stamp comes as soon as it is issued; the quads fill the span up to the second.
    EXPECT_GT(end - start, 3 * (finished - at) / 4)
        << "issued at " << at << ", stamps " << start << ", " << end << ", drawn at " << finished;
    gl->SetStreamSource(0, nullptr, 0, 0);
    for (IDirect3DQuery9* q : {before, after, event}) q->Release();
    vb->Release();
    decl->Release();
}

}  // namespace

namespace {

// Draws into a target with four samples, resolves it with StretchRect into a plain one and copies
// that to system memory. Grey pixels along the triangle's slanted edge show that the samples were
// averaged and not just one of them taken.
TEST_F(GlDeviceTest, MultisampledTargetsResolveThroughStretchRectWithBlendedEdges) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    constexpr UINT kSize = 32;
    IDirect3DSurface9 *samples = nullptr, *resolved = nullptr, *copy = nullptr;
    ASSERT_EQ(
        gl->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &samples, nullptr),
        D3D_OK);
    // The intermediate target is needed because GetRenderTargetData does not accept a multisampled
    // surface.
    ASSERT_EQ(gl->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &resolved, nullptr),
              D3D_OK);
    ASSERT_EQ(gl->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    // A white triangle over black whose long edge runs diagonally across the target.
    const GlDeviceColorVertex triangle[] = {
        {-1, 1, 0.5f, 0xFFFFFFFFu}, {1, 1, 0.5f, 0xFFFFFFFFu}, {-1, -1, 0.5f, 0xFFFFFFFFu}};
    IDirect3DVertexBuffer9* vb = buffer(gl, triangle, sizeof triangle);
    IDirect3DVertexDeclaration9* decl = colorDeclaration(gl);
    gl->SetRenderTarget(0, samples);
    // The device's own depth surface has no multisampling and could not be used together with the
    // target, so it is taken off.
    gl->SetDepthStencilSurface(nullptr);
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    gl->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ASSERT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);
    gl->BeginScene();
    gl->SetVertexDeclaration(decl);
    gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
    EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    gl->EndScene();
    EXPECT_EQ(gl->StretchRect(samples, nullptr, resolved, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(gl->GetRenderTargetData(resolved, copy), D3D_OK);
    EXPECT_EQ(d3d::surfacePixel(copy, 2, 2), 0xFFFFFFFFu) << "inside the triangle";
    EXPECT_EQ(d3d::surfacePixel(copy, kSize - 3, kSize - 3), 0xFF000000u) << "outside it";
    // The edge runs through the centres of the pixels with x + y = 32: each is
    // partly covered, grey after the resolve.
    int partial = 0;
    for (UINT i = 1; i < kSize; ++i) {
        // Walks along the diagonal: i = 1 is pixel (31, 1) and i = 31 is pixel (1, 31). One
        // channel is enough, since the picture has only black, white and their mixtures.
        const DWORD red = (d3d::surfacePixel(copy, kSize - i, i) >> 16) & 0xFF;
        if (red > 0 && red < 0xFF) ++partial;
    }
    // More than 16 of the 31 pixels have to be grey; this leaves room for how a driver places its
    // samples.
    EXPECT_GT(partial, static_cast<int>(kSize / 2));
    gl->SetStreamSource(0, nullptr, 0, 0);
    IDirect3DSurface9* back = nullptr;
    gl->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Puts the back buffer in place of the multisampled target, so that the device no longer
    // refers to it when it is released.
    gl->SetRenderTarget(0, back);
    back->Release();
    for (IUnknown* object : std::initializer_list<IUnknown*>{vb, decl, samples, resolved, copy}) object->Release();
}

}  // namespace

namespace {

// Random plain and indexed draws with random states, the same on every device.
struct RandomDraws {
    std::vector<GlDeviceColorVertex> vertices;
    std::vector<uint16_t> indices;
    // first is a start index for an indexed draw and a start vertex for a plain one; either way a
    // draw reads primitives * 3 entries from there.
    struct Draw {
        bool indexed;
        UINT first;
        UINT primitives;
        DWORD cull;
    };
    std::vector<Draw> draws;
    // Everything derives from the seed, so the two devices can be given the same object and their
    // logs compared entry by entry.
    explicit RandomDraws(unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> at(-1.f, 1.f);
        for (int i = 0; i < 60; ++i)
            vertices.push_back({at(rng), at(rng), 0.5f, static_cast<DWORD>(0xFF000000u | (rng() & 0xFFFFFFu))});
        // Each index is below the number of vertices, 60, so indexed draws stay inside the buffer.
        for (int i = 0; i < 90; ++i) indices.push_back(static_cast<uint16_t>(rng() % vertices.size()));
        for (int i = 0; i < 40; ++i) {
            const bool indexed = rng() % 2 == 0;
            const UINT primitives = 1 + rng() % 5;
            const UINT room = indexed ? static_cast<UINT>(indices.size()) : static_cast<UINT>(vertices.size());
            // The last start that fits is room - primitives * 3: five triangles out of 60 vertices
            // can start at 0 to 45. A braced list is evaluated from left to right, so the random
            // numbers are used in a fixed order.
            draws.push_back({indexed, static_cast<UINT>(rng() % (room - primitives * 3 + 1)), primitives,
                             rng() % 2 ? static_cast<DWORD>(D3DCULL_NONE) : static_cast<DWORD>(D3DCULL_CCW)});
        }
    }
};

}  // namespace

// The GL device skips its draw log unless asked; asked, the log holds what
// the reference device, which always keeps it, records for the same draws.
TEST_F(GlDeviceTest, DrawRecordsWhenAskedMatchTheReferenceDevicesAndOtherwiseOnlyACount) {
    const RandomDraws scene(31);
    // Creates its buffers on the device it is given and unbinds and releases them before it
    // returns, so it can be run several times and on either device.
    auto drawAll = [&](IDirect3DDevice9* device) {
        IDirect3DVertexBuffer9* vb = buffer(device, scene.vertices.data(),
                                            static_cast<UINT>(scene.vertices.size() * sizeof(GlDeviceColorVertex)));
        IDirect3DIndexBuffer9* ib = nullptr;
        // The indices are 16 bits wide, so 90 of them take 180 bytes.
        const UINT indexBytes = static_cast<UINT>(scene.indices.size() * 2);
        ASSERT_EQ(device->CreateIndexBuffer(indexBytes, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
        void* p = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, scene.indices.data(), indexBytes);
        ib->Unlock();
        IDirect3DVertexDeclaration9* decl = colorDeclaration(device);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetVertexDeclaration(decl);
        device->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
        device->SetIndices(ib);
        for (const RandomDraws::Draw& d : scene.draws) {
            device->SetRenderState(D3DRS_CULLMODE, d.cull);
            if (d.indexed) {
                EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0,
                                                       static_cast<UINT>(scene.vertices.size()), d.first, d.primitives),
                          D3D_OK);
            } else {
                EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, d.first, d.primitives), D3D_OK);
            }
        }
        ASSERT_EQ(device->EndScene(), D3D_OK);
        device->SetIndices(nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetVertexDeclaration(nullptr);
        vb->Release();
        ib->Release();
        decl->Release();
    };
    IDirect3DDevice9Ex* reference = createDevice(d3d::DeviceKind::Reference);
    ASSERT_NE(reference, nullptr);
    drawAll(reference);
    const std::vector<d3d::DrawRecord> expected = d3d::takeDrawRecords(reference);
    ASSERT_EQ(expected.size(), scene.draws.size());

    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    // The counter runs on over the device's life, so only the increase is compared.
    const UINT before = d3d::drawCount(gl);
    drawAll(gl);
    // Without being asked, the GL device records no draws, yet the count below still goes up by
    // one for each.
    EXPECT_TRUE(d3d::takeDrawRecords(gl).empty());
    EXPECT_EQ(d3d::drawCount(gl) - before, scene.draws.size());

    d3d::keepDrawRecords(gl, true);
    drawAll(gl);
    // Taken after the second run, so the records are from that run alone; the first left none
    // behind.
    const std::vector<d3d::DrawRecord> got = d3d::takeDrawRecords(gl);
    ASSERT_EQ(got.size(), expected.size());
    // Compares where each draw started, the vertices it reached and their bytes, and the state it
    // was drawn under. The cull mode stands for the render states, as it is the one the scene
    // varies.
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].indexed, expected[i].indexed);
        EXPECT_EQ(got[i].startVertex, expected[i].startVertex);
        EXPECT_EQ(got[i].startIndex, expected[i].startIndex);
        EXPECT_EQ(got[i].primitiveCount, expected[i].primitiveCount);
        EXPECT_EQ(got[i].vertexNumbers, expected[i].vertexNumbers);
        EXPECT_EQ(got[i].vertices, expected[i].vertices);
        EXPECT_EQ(got[i].strides, expected[i].strides);
        EXPECT_EQ(got[i].renderStates[D3DRS_CULLMODE], expected[i].renderStates[D3DRS_CULLMODE]);
        EXPECT_EQ(got[i].declaration.size(), expected[i].declaration.size());
    }
    // They name the surfaces each draw wrote, as a frame's replay reads them.
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(gl->GetRenderTarget(0, &target), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    gl->GetDepthStencilSurface(&depth);
    // Records name surfaces by id and not by pointer, so the surfaces in use are turned into ids
    // for the comparison. All draws went to the same target and depth surface.
    const UINT targetId = d3d::resourceId(target), depthId = d3d::resourceId(depth);
    EXPECT_NE(targetId, 0u);
    for (const d3d::DrawRecord& record : got) {
        EXPECT_EQ(record.renderTargets[0], targetId);
        EXPECT_EQ(record.depthStencil, depthId);
    }
    target->Release();
    if (depth) depth->Release();
}

// An indexed draw is checked against the vertices it can reach: every index inside the range it names, every
// vertex (index plus base) inside every bound stream. The device checks the same whether it keeps the draws' log
// (which lists each vertex) or not (which looks only at the smallest and largest index).
TEST_F(GlDeviceTest, IndexedDrawsAreRefusedAlikeWithAndWithoutTheLog) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    struct Vertex {
        float x, y, z;
    };
    // Four vertices, numbers 0 to 3; the cases below push an index or the base just past either
    // end.
    const Vertex positions[4] = {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f}};
    // The second stream's colours reach the first three vertices only.
    const DWORD colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    IDirect3DVertexBuffer9* first = buffer(gl, positions, sizeof positions);
    IDirect3DVertexBuffer9* second = buffer(gl, colours, sizeof colours);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const D3DVERTEXELEMENT9 oneStream[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    const D3DVERTEXELEMENT9 twoStreams[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                            {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                            D3DDECL_END()};
    IDirect3DVertexDeclaration9* declarations[2] = {};
    ASSERT_EQ(gl->CreateVertexDeclaration(oneStream, &declarations[0]), D3D_OK);
    ASSERT_EQ(gl->CreateVertexDeclaration(twoStreams, &declarations[1]), D3D_OK);
    // A draw names the indices it will use as minIndex up to minIndex + numVertices - 1, before
    // the base is added. It may fail by an index outside that range, or by an index plus base that
    // lies outside a bound stream. For instance 0, 1, 2 with base 1 reach vertex 3 and pass, while
    // base 2 reaches vertex 4 and does not.
    const struct {
        const char* what;
        std::vector<uint32_t> indices;
        bool wide, bothStreams;
        INT base;
        UINT minIndex, numVertices;
        HRESULT expected;
    } cases[] = {
        {"inside", {0, 1, 2}, false, false, 0, 0, 3, D3D_OK},
        {"moved by the base", {0, 1, 2}, false, false, 1, 0, 3, D3D_OK},
        {"moved past the stream's end", {0, 1, 2}, false, false, 2, 0, 3, D3DERR_INVALIDCALL},
        {"moved back by the base", {1, 2, 3}, false, false, -1, 1, 3, D3D_OK},
        {"moved before the first vertex", {0, 1, 2}, false, false, -1, 0, 3, D3DERR_INVALIDCALL},
        {"an index past the range", {0, 3, 1}, false, false, 0, 0, 3, D3DERR_INVALIDCALL},
        {"an index before the range", {2, 1, 3}, false, false, 0, 2, 2, D3DERR_INVALIDCALL},
        {"wide, inside", {3, 0, 1}, true, false, 0, 0, 4, D3D_OK},
        {"wide, past the range", {0, 70000, 1}, true, false, 0, 0, 4, D3DERR_INVALIDCALL},
        {"two streams, inside the shorter", {2, 0, 1}, false, true, 0, 0, 4, D3D_OK},
        {"two streams, past the shorter", {0, 3, 1}, false, true, 0, 0, 4, D3DERR_INVALIDCALL},
    };
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes per index: 4 for the 32-bit format that the case with 70000 needs, 2 otherwise.
        const UINT size = c.wide ? 4 : 2;
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(gl->CreateIndexBuffer(static_cast<UINT>(c.indices.size()) * size, 0,
                                        c.wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr),
                  D3D_OK);
        BYTE* at = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&at), 0), D3D_OK);
        for (size_t i = 0; i < c.indices.size(); ++i) {
            // The 16-bit copy lets the next line take its bytes from a value of the right width
            // whichever format the case uses.
            const uint16_t narrow = static_cast<uint16_t>(c.indices[i]);
            std::memcpy(at + i * size, c.wide ? static_cast<const void*>(&c.indices[i]) : &narrow, size);
        }
        ib->Unlock();
        // The same draw is made in both modes and must give the same answer, so neither way of
        // checking can drift from the other.
        for (const bool logged : {false, true}) {
            SCOPED_TRACE(logged ? "with the log" : "without the log");
            d3d::keepDrawRecords(gl, logged);
            ASSERT_EQ(gl->BeginScene(), D3D_OK);
            gl->SetVertexDeclaration(declarations[c.bothStreams ? 1 : 0]);
            gl->SetStreamSource(0, first, 0, sizeof(Vertex));
            // The second stream is unbound for cases that do not use it. Left bound from an
            // earlier case, its three vertices could limit a draw meant to be checked against
            // four.
            gl->SetStreamSource(1, c.bothStreams ? second : nullptr, 0, c.bothStreams ? sizeof(DWORD) : 0);
            gl->SetIndices(ib);
            EXPECT_EQ(gl->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.base, c.minIndex, c.numVertices, 0, 1),
                      c.expected);
            ASSERT_EQ(gl->EndScene(), D3D_OK);
            // Empties the log, so that records do not pile up from case to case.
            d3d::takeDrawRecords(gl);
        }
        d3d::keepDrawRecords(gl, false);
        gl->SetIndices(nullptr);
        ib->Release();
    }
    gl->SetStreamSource(0, nullptr, 0, 0);
    gl->SetStreamSource(1, nullptr, 0, 0);
    gl->SetVertexDeclaration(nullptr);
    for (IDirect3DVertexDeclaration9* d : declarations) d->Release();
    second->Release();
    first->Release();
}

// A texture read while one of its levels is drawn into: the draw reads only
// its other levels (the nearest of them for a level it asks for and cannot
// have), never the level being written, and every level again afterwards.
TEST_F(GlDeviceTest, ATextureDrawnIntoReadsOnlyItsOtherLevels) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    IDirect3DSurface9* levels[3] = {};
    IDirect3DTexture9* chain = levelChain(gl, levels);
    ASSERT_NE(chain, nullptr);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(gl->GetRenderTarget(0, &back), D3D_OK);
    constexpr DWORD kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
    const DWORD fills[3] = {kRed, kGreen, kBlue};
    // Each level gets a colour of its own, by being cleared as a render target, so the colour a
    // draw returns tells which level it read.
    for (UINT i = 0; i < 3; ++i) {
        ASSERT_EQ(gl->SetRenderTarget(0, levels[i]), D3D_OK);
        ASSERT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, fills[i], 1.f, 0), D3D_OK);
    }

    const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
    // Reads the level psConstF[0].x asks for at the texture's centre.
    const char* fragment = R"(#version 330 core
uniform vec4 psConstF[256];
uniform sampler2D sampler0;
out vec4 colour;
void main() { colour = textureLod(sampler0, vec2(0.5), psConstF[0].x); }
)";
    std::string log;
    d3d::IDirect3DGlslProgram9* program = nullptr;
    ASSERT_EQ(d3d::createGlslProgram(gl, vertex, fragment, &program, &log), D3D_OK) << log;
    // Covers the whole of whatever target is set, since the coordinates are in clip space: the 2 x
    // 2 level just as well as the back buffer.
    const GlDeviceColorVertex quad[] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
    IDirect3DVertexBuffer9* vb = buffer(gl, quad, sizeof quad);
    IDirect3DVertexDeclaration9* decl = colorDeclaration(gl);
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    gl->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    gl->SetTexture(0, chain);
    // With point filtering throughout, a pixel shows one level and not a mix of two, which keeps
    // the expected colours exact.
    for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
        gl->SetSamplerState(0, filter, D3DTEXF_POINT);
    auto draw = [&](IDirect3DSurface9* target, float level) {
        gl->SetRenderTarget(0, target);
        // The level to read goes into register 0 of the pixel stage; the fragment text uses its
        // first component.
        const float constant[4] = {level, 0.f, 0.f, 0.f};
        d3d::setShaderConstantF(gl, true, 0, constant, 1);
        gl->BeginScene();
        gl->SetVertexDeclaration(decl);
        gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        gl->EndScene();
    };
    ASSERT_EQ(d3d::setGlslProgram(gl, program), D3D_OK);
    constexpr DWORD kYellow = 0xFFFFFF00u;
    struct Case {
        // drawn is the level used as target, asked the one the shader wants to read. Where they
        // are equal, the level is being written and the read has to move to a neighbour.
        int drawn;
        float asked;
        DWORD expected;
        const char* what;
    } cases[] = {
        {1, 0.f, kRed, "level 1 drawn from level 0"},
        {1, 1.f, kRed, "level 1 asks for itself and gets level 0"},
        {0, 0.f, kYellow, "level 0 asks for itself and gets level 1"},
    };
    for (const Case& c : cases) {
        // The first two leave level 1 red: it is given a colour of its own before level 0 reads it.
        if (c.drawn == 0) {
            // This clear changes only level 1. Level 0 is still red then, so yellow in the last
            // case can only have come from level 1.
            gl->SetRenderTarget(0, levels[1]);
            gl->Clear(0, nullptr, D3DCLEAR_TARGET, kYellow, 1.f, 0);
        }
        draw(levels[c.drawn], c.asked);
        // Pixel (0, 0) exists in each of the levels, however small, and the quad covers all of
        // them.
        EXPECT_EQ(d3d::surfacePixel(levels[c.drawn], 0, 0), c.expected) << c.what;
    }
    // Drawn elsewhere, the texture reads every level as it is again.
    draw(back, 1.f);
    EXPECT_EQ(backBufferPixels(gl)[0], kYellow) << "level 1 read again";
    draw(back, 2.f);
    // Level 2 was never a target in the cases, so it still has its blue from the start.
    EXPECT_EQ(backBufferPixels(gl)[0], kBlue) << "level 2 read again";

    d3d::setGlslProgram(gl, nullptr);
    gl->SetTexture(0, nullptr);
    // The last level drawn into must not stay the target while the surfaces are released.
    gl->SetRenderTarget(0, back);
    program->Release();
    vb->Release();
    decl->Release();
    back->Release();
    for (IDirect3DSurface9* level : levels) level->Release();
    chain->Release();
}

namespace {

// What the first two texture units hold as GL sees it: the texture, its
// readable levels, the sampler object and the sampler's settings.
struct UnitState {
    // baseLevel and maxLevel are the range of levels GL may read, which the device narrows while
    // one of them is drawn into.
    GLint texture = 0, baseLevel = 0, maxLevel = 0, sampler = 0;
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    GLfloat minLod = 0.f;
    // Compares every member, so a setting added to this struct is checked without further work.
    bool operator==(const UnitState&) const = default;
};

// Reading a unit's bindings means making it the active one, so the active unit is noted first and
// restored at the end. Otherwise the reading itself would upset what the device believes is
// selected.
std::array<UnitState, 2> boundUnits() {
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    std::array<UnitState, 2> units{};
    for (GLuint unit = 0; unit < units.size(); ++unit) {
        UnitState& u = units[unit];
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &u.texture);
        // With no texture bound the queries would describe GL's default texture, so the levels
        // stay 0 instead; the same goes for the sampler settings.
        if (u.texture) {
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &u.baseLevel);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &u.maxLevel);
        }
        glGetIntegerv(GL_SAMPLER_BINDING, &u.sampler);
        if (u.sampler) {
            const GLuint s = static_cast<GLuint>(u.sampler);
            glGetSamplerParameteriv(s, GL_TEXTURE_MIN_FILTER, &u.minFilter);
            glGetSamplerParameteriv(s, GL_TEXTURE_MAG_FILTER, &u.magFilter);
            glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_S, &u.wrapS);
            glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_T, &u.wrapT);
            glGetSamplerParameterfv(s, GL_TEXTURE_MIN_LOD, &u.minLod);
        }
    }
    glActiveTexture(static_cast<GLenum>(active));
    return units;
}

}  // namespace

// Draws mostly repeat the last one's textures and sampler states, which the
// device then leaves bound: on a random run of texture, sampler and target
// changes, every draw leaves the units as a draw that binds all afresh does.
TEST_F(GlDeviceTest, SamplersKeptFromTheLastDrawHoldWhatAFreshBindingDoes) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    IDirect3DSurface9* levels[3] = {};
    IDirect3DTexture9* chain = levelChain(gl, levels);
    ASSERT_NE(chain, nullptr);
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(gl->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(plain->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Level 0 has four rows and level 1 two, which is what 4 >> level gives; the whole pitch
        // of each row is filled.
        std::memset(locked.pBits, 0x80, static_cast<size_t>(locked.Pitch) * (4 >> level));
        plain->UnlockRect(level);
    }
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(gl->GetRenderTarget(0, &back), D3D_OK);

    const char* vertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
    const char* fragment = R"(#version 330 core
uniform sampler2D sampler0;
uniform sampler2D sampler1;
out vec4 colour;
void main() { colour = texture(sampler0, vec2(0.3)) + texture(sampler1, vec2(0.6)); }
)";
    std::string log;
    d3d::IDirect3DGlslProgram9* program = nullptr;
    ASSERT_EQ(d3d::createGlslProgram(gl, vertex, fragment, &program, &log), D3D_OK) << log;
    const GlDeviceColorVertex quad[] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, -1, 0.5f, 0}};
    IDirect3DVertexBuffer9* vb = buffer(gl, quad, sizeof quad);
    IDirect3DVertexDeclaration9* decl = colorDeclaration(gl);
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    gl->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    ASSERT_EQ(d3d::setGlslProgram(gl, program), D3D_OK);
    auto draw = [&] {
        gl->BeginScene();
        gl->SetVertexDeclaration(decl);
        gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceColorVertex));
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        gl->EndScene();
    };

    // Includes no texture at all, so units are emptied and filled again along the way.
    IDirect3DBaseTexture9* const textures[] = {chain, plain, nullptr};
    // Three of the targets are levels of chain, which may be bound as a texture at the same
    // moment. This covers the change of the readable levels when the target changes but the
    // texture does not.
    IDirect3DSurface9* const targets[] = {back, levels[0], levels[1], levels[2]};
    const DWORD filters[] = {D3DTEXF_POINT, D3DTEXF_LINEAR};
    const DWORD mipFilters[] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR};
    const DWORD addresses[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR};
    // The seed is fixed so that a failing step can be reached again.
    std::mt19937 random(31);
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    for (int step = 0; step < 200; ++step) {
        const DWORD stage = random() % 2;
        std::string change;
        // Makes one change per step, or none: repeating a draw with nothing changed is the case in
        // which the device keeps the most.
        switch (random() % 6) {
        case 0: gl->SetTexture(stage, pick(textures)), change = "texture"; break;
        case 1: gl->SetSamplerState(stage, D3DSAMP_MINFILTER, pick(filters)), change = "min filter"; break;
        case 2: gl->SetSamplerState(stage, D3DSAMP_MIPFILTER, pick(mipFilters)), change = "mip filter"; break;
        case 3: gl->SetSamplerState(stage, D3DSAMP_ADDRESSU, pick(addresses)), change = "address"; break;
        case 4: gl->SetRenderTarget(0, pick(targets)), change = "target"; break;
        default: change = "nothing"; break;
        }
        draw();
        // The first draw is free to reuse what is bound. After the bindings are forgotten, the
        // second sets everything anew under the same states, so the two snapshots have to agree.
        const std::array<UnitState, 2> kept = boundUnits();
        d3d::forgetGlBindings(gl);
        draw();
        const std::array<UnitState, 2> fresh = boundUnits();
        for (size_t unit = 0; unit < kept.size(); ++unit) {
            // Stops at the first mismatch and names the last change; the steps after it would
            // start from a state already wrong.
            ASSERT_EQ(kept[unit], fresh[unit]) << "step " << step << " changed the " << change << " on stage " << stage
                                               << "; unit " << unit << " differs";
        }
    }

    d3d::setGlslProgram(gl, nullptr);
    // Clears both stages so that the textures are no longer referred to when they are released.
    gl->SetTexture(0, nullptr);
    gl->SetTexture(1, nullptr);
    gl->SetRenderTarget(0, back);
    program->Release();
    vb->Release();
    decl->Release();
    back->Release();
    for (IDirect3DSurface9* level : levels) level->Release();
    plain->Release();
    chain->Release();
}

// A draw that follows another with no call on any device or resource between
// them goes straight to the driver with what the last one bound. A random run
// of draws of every primitive type at random places in the buffer, with
// changes now and then (single calls, and a DrawPrimitiveUP, whose own calls
// come inside its one), must leave the pixels the same run leaves when every
// draw binds everything afresh.
TEST_F(GlDeviceTest, DrawsRightAfterDrawsLeaveThePixelsOfFreshlyBoundDraws) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    std::mt19937 rng(31);
    constexpr UINT kVertices = 64;
    std::vector<GlDeviceScreenVertex> vertices(kVertices);
    for (GlDeviceScreenVertex& v : vertices) {
        // Random positions anywhere on the target with opaque random colours. The braces are
        // evaluated in order, so the seed gives the same vertices each time.
        v = {static_cast<float>(rng() % kGlDeviceWidth),
             static_cast<float>(rng() % kGlDeviceHeight),
             0.f,
             1.f,
             static_cast<DWORD>(0xFF000000u | (rng() & 0xFFFFFFu)),
             0.f,
             0.f};
    }
    IDirect3DVertexBuffer9* vb =
        buffer(gl, vertices.data(), static_cast<UINT>(vertices.size() * sizeof(GlDeviceScreenVertex)));
    IDirect3DVertexDeclaration9* decl = screenDeclaration(gl);
    enum Kind { kDraw, kBlend, kOffset, kBytes, kDrawUp, kViewport };
    // value is a spare random number that each kind of step reads in its own way: a flag, an
    // offset, a colour or a viewport's corner. Kinds that do not need it ignore it.
    struct Step {
        Kind kind;
        D3DPRIMITIVETYPE type;
        UINT first, count, value;
    };
    const D3DPRIMITIVETYPE types[] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
                                      D3DPT_LINELIST,     D3DPT_LINESTRIP,     D3DPT_POINTLIST};
    // The stream may be shifted by up to 7 vertices, and the plan leaves that much room at the end
    // of the buffer.
    constexpr UINT kMaxOffset = 8;
    std::vector<Step> plan;
    for (int i = 0; i < 400; ++i) {
        const UINT roll = rng() % 100;
        const D3DPRIMITIVETYPE type = types[rng() % std::size(types)];
        const UINT count = 1 + rng() % 4;
        UINT needed = count;
        if (type == D3DPT_TRIANGLELIST) needed = count * 3;
        if (type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN) needed = count + 2;
        if (type == D3DPT_LINELIST) needed = count * 2;
        if (type == D3DPT_LINESTRIP) needed = count + 1;
        // Keeps each draw in the buffer under the largest shift. Four listed triangles can start
        // at 44 at most; with a shift of 7 their last vertex is 44 + 11 + 7 = 62, below 64.
        const UINT first = rng() % (kVertices - kMaxOffset - needed + 1);
        // About four steps in five are draws, so that long stretches of draws follow one another
        // without a call between them.
        const Kind kind = roll < 80   ? kDraw
                          : roll < 84 ? kBlend
                          : roll < 88 ? kOffset
                          : roll < 92 ? kBytes
                          : roll < 96 ? kDrawUp
                                      : kViewport;
        plan.push_back({kind, type, first, count, static_cast<UINT>(rng())});
    }
    // Runs the whole plan and returns the pixels and the number of repeated draws. With forget
    // set, the bindings are dropped before each draw, which gives the run to compare with.
    auto glDeviceRun = [&](bool forget) {
        void* p = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        // The plan alters single vertices, so the original ones are put back for both runs to
        // start alike.
        std::memcpy(p, vertices.data(), vertices.size() * sizeof(GlDeviceScreenVertex));
        EXPECT_EQ(vb->Unlock(), D3D_OK);
        // A destination factor of ONE makes the colours add up while blending is on, so a draw
        // that went missing or ran twice shows in the sum.
        plainScreenStates(gl, D3DBLEND_ONE);
        gl->SetVertexDeclaration(decl);
        UINT offset = 0;
        gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceScreenVertex));
        EXPECT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);
        // The counter is not reset between runs, so each run measures its own increase.
        const size_t repeatsBefore = d3d::repeatedGlDraws(gl);
        EXPECT_EQ(gl->BeginScene(), D3D_OK);
        for (const Step& step : plan) {
            switch (step.kind) {
            case kDraw:
                if (forget) d3d::forgetGlBindings(gl);
                EXPECT_EQ(gl->DrawPrimitive(step.type, step.first, step.count), D3D_OK);
                break;
            case kBlend: gl->SetRenderState(D3DRS_ALPHABLENDENABLE, step.value & 1); break;
            case kOffset:
                // Remembered because the step that draws from memory has to bind the stream again
                // with the same offset.
                offset = step.value % kMaxOffset;
                gl->SetStreamSource(0, vb, offset * sizeof(GlDeviceScreenVertex), sizeof(GlDeviceScreenVertex));
                break;
            case kBytes: {
                // Locks a single vertex in the middle of the run; the draws after it must show the
                // new colour although nothing was bound anew.
                EXPECT_EQ(vb->Lock(sizeof(GlDeviceScreenVertex) * step.first, sizeof(GlDeviceScreenVertex), &p, 0),
                          D3D_OK);
                static_cast<GlDeviceScreenVertex*>(p)->colour = 0xFF000000u | (step.value & 0xFFFFFFu);
                EXPECT_EQ(vb->Unlock(), D3D_OK);
                break;
            }
            case kDrawUp: {
                // A triangle of its own; the call leaves stream 0 unbound, as Direct3D does.
                const GlDeviceScreenVertex up[3] = {vertices[step.first], vertices[step.first + 1],
                                                    vertices[step.first + 2]};
                if (forget) d3d::forgetGlBindings(gl);
                EXPECT_EQ(gl->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, up, sizeof(GlDeviceScreenVertex)), D3D_OK);
                gl->SetStreamSource(0, vb, offset * sizeof(GlDeviceScreenVertex), sizeof(GlDeviceScreenVertex));
                break;
            }
            case kViewport: {
                // The corner lies in the upper left quarter and the size is half the target, so
                // the viewport fits: x is at most 127, and 127 + 128 is less than 256.
                const DWORD x = step.value % (kGlDeviceWidth / 2), y = (step.value >> 8) % (kGlDeviceHeight / 2);
                const D3DVIEWPORT9 part{x, y, kGlDeviceWidth / 2, kGlDeviceHeight / 2, 0.f, 1.f};
                gl->SetViewport(&part);
                break;
            }
            }
        }
        EXPECT_EQ(gl->EndScene(), D3D_OK);
        const size_t repeats = d3d::repeatedGlDraws(gl) - repeatsBefore;
        return std::make_pair(backBufferPixels(gl), repeats);
    };
    const auto [kept, repeated] = glDeviceRun(false);
    const auto [fresh, freshRepeated] = glDeviceRun(true);
    // With everything forgotten before each draw, no draw may take the short way; this shows the
    // second run really is the slow one.
    EXPECT_EQ(freshRepeated, 0u);
    // Most draws follow a draw.
    EXPECT_GT(repeated, plan.size() / 2);
    // The pixels must be equal without any tolerance, as both runs come from the same device and
    // driver.
    EXPECT_EQ(kept, fresh);
    gl->SetStreamSource(0, nullptr, 0, 0);
    gl->SetVertexDeclaration(nullptr);
    vb->Release();
    decl->Release();
}

// Draws on unchanged states skip what the last draw already set; each change
// of the table, made between two draws on the same targets (with no clear or
// read between them, which would drop what is kept), must reach the second
// draw's pixels exactly as a draw that binds everything afresh.
TEST_F(GlDeviceTest, AChangeBetweenTwoDrawsShowsInTheSecondAsInAFreshlyBoundDraw) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    // Four texels in a checker of distinct colours, magnified over the quad: point and linear filtering differ.
    auto checker = [&](DWORD a, DWORD b) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(gl->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 2; ++y) {
            auto* row =
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
            // Rows are a, b and then b, a, so neighbours differ both across and down.
            row[0] = y ? b : a;
            row[1] = y ? a : b;
        }
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    };
    IDirect3DTexture9* first = checker(0xFFC04020u, 0xFF2040C0u);
    IDirect3DTexture9* second = checker(0xFF20C040u, 0xFFC0C020u);
    const float w = static_cast<float>(kGlDeviceWidth), h = static_cast<float>(kGlDeviceHeight);
    // Two quads in one buffer, the second darker, so that a new offset or start vertex shows.
    const GlDeviceScreenVertex quads[] = {
        {-0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, -0.5f, -0.5f},   {w - 0.5f, -0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.5f, -0.5f},
        {-0.5f, h - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, -0.5f, 1.5f}, {w - 0.5f, h - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, 1.5f, 1.5f},
        {-0.5f, -0.5f, 0.f, 1.f, 0xFF806040u, 0.f, 0.f},       {w - 0.5f, -0.5f, 0.f, 1.f, 0xFF806040u, 1.f, 0.f},
        {-0.5f, h - 0.5f, 0.f, 1.f, 0xFF806040u, 0.f, 1.f},    {w - 0.5f, h - 0.5f, 0.f, 1.f, 0xFF806040u, 1.f, 1.f}};
    IDirect3DVertexBuffer9* vb = buffer(gl, quads, sizeof quads);
    IDirect3DVertexDeclaration9* decl = screenDeclaration(gl);
    // Captured by reference in draw() and in the case that changes it, so setting it affects the
    // next draw.
    UINT startVertex = 0;
    auto draw = [&] {
        EXPECT_EQ(gl->BeginScene(), D3D_OK);
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, startVertex, 2), D3D_OK);
        EXPECT_EQ(gl->EndScene(), D3D_OK);
    };
    struct Case {
        // apply makes the change through the device or the variables above. The functions refer to
        // locals of this test and are called only while it runs.
        const char* change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"magnification filter", [&] { gl->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR); }},
        {"address mode", [&] { gl->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); }},
        {"texture", [&] { gl->SetTexture(0, second); }},
        {"no texture", [&] { gl->SetTexture(0, nullptr); }},
        {"additive blending",
         [&] {
             gl->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             gl->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             gl->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
         }},
        {"blend factors",
         [&] {
             gl->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             // The base states have a destination factor of ZERO, so with the source at ZERO too
             // the second draw turns the target black.
             gl->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
         }},
        {"viewport",
         [&] {
             // Screen vertices land where they are; blended, only the part inside the viewport changes.
             gl->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             gl->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             gl->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
             // The middle half of the target in each direction: from (64, 48), 128 x 96 pixels.
             const D3DVIEWPORT9 half{
                 kGlDeviceWidth / 4, kGlDeviceHeight / 4, kGlDeviceWidth / 2, kGlDeviceHeight / 2, 0.f, 1.f};
             gl->SetViewport(&half);
         }},
        {"scissor rectangle",
         [&] {
             // Blended over the first draw, so that only the rectangle changes.
             gl->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             gl->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             gl->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
             gl->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
             // Covers columns 10 to 59 and rows 20 to 89, since the right and bottom edges are
             // exclusive. The first draw filled the target, so what lies outside keeps its pixels.
             const RECT area{10, 20, 60, 90};
             gl->SetScissorRect(&area);
         }},
        {"start vertex", [&] { startVertex = 4; }},
        {"stream offset",
         [&] { gl->SetStreamSource(0, vb, 4 * sizeof(GlDeviceScreenVertex), sizeof(GlDeviceScreenVertex)); }},
        {"buffer bytes",
         [&] {
             void* p = nullptr;
             // Only the first four vertices, those of the quad in use, are locked and recoloured;
             // twoDraws() puts the original bytes back for the next case.
             ASSERT_EQ(vb->Lock(0, 4 * sizeof(GlDeviceScreenVertex), &p, 0), D3D_OK);
             auto* vertices = static_cast<GlDeviceScreenVertex*>(p);
             for (int i = 0; i < 4; ++i) vertices[i].colour = 0xFF4080C0u;
             ASSERT_EQ(vb->Unlock(), D3D_OK);
         }},
    };
    // One draw on the default states, then the change (if any), then, with the bindings kept or forgotten, the
    // second draw; the pixels after both.
    auto twoDraws = [&](const Case* c, bool forget) {
        // Each call first undoes everything a case can have changed: the bytes, the blending, the
        // viewport, the scissor, the stream, the texture, the sampler and the start vertex. A new
        // case that touches something else needs it reset here as well.
        void* p = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, quads, sizeof quads);
        EXPECT_EQ(vb->Unlock(), D3D_OK);
        plainScreenStates(gl, D3DBLEND_ZERO);
        gl->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        const RECT all{0, 0, static_cast<LONG>(kGlDeviceWidth), static_cast<LONG>(kGlDeviceHeight)};
        gl->SetScissorRect(&all);
        gl->SetVertexDeclaration(decl);
        gl->SetStreamSource(0, vb, 0, sizeof(GlDeviceScreenVertex));
        gl->SetTexture(0, first);
        gl->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        gl->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        gl->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        gl->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        startVertex = 0;
        EXPECT_EQ(gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0), D3D_OK);
        draw();
        if (c) c->apply();
        // Forgotten after the change and before the second draw, so that both ways differ only in
        // how that draw binds its state.
        if (forget) d3d::forgetGlBindings(gl);
        draw();
        return backBufferPixels(gl);
    };
    const std::vector<DWORD> unchanged = twoDraws(nullptr, false);
    // With no change, keeping and forgetting must agree already; if not, the cases below would say
    // nothing.
    EXPECT_EQ(twoDraws(nullptr, true), unchanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const std::vector<DWORD> kept = twoDraws(&c, false);
        // A change that left no trace in the pixels would pass the comparison below even if the
        // device had ignored it, so it has to be visible first.
        EXPECT_NE(kept, unchanged) << "the change shows";
        EXPECT_EQ(kept, twoDraws(&c, true));
    }
    gl->SetTexture(0, nullptr);
    gl->SetStreamSource(0, nullptr, 0, 0);
    gl->SetVertexDeclaration(nullptr);
    vb->Release();
    decl->Release();
    second->Release();
    first->Release();
}

namespace {

// The driver's objects of each kind with a name among the first few thousand: every one the device makes is bound
// once, which is what makes a name an object of its kind.
struct GlObjects {
    int buffers = 0, textures = 0, framebuffers = 0, queries = 0;
    bool operator==(const GlObjects& other) const {
        return buffers == other.buffers && textures == other.textures && framebuffers == other.framebuffers &&
               queries == other.queries;
    }
};

// Walks through the names 1 to 4096 and asks GL about each. Drivers hand out small numbers first,
// so a count that grows from frame to frame shows within that range. The context must be current
// on the calling thread.
GlObjects countGlObjects() {
    GlObjects counted;
    for (GLuint name = 1; name <= 4096; ++name) {
        counted.buffers += glIsBuffer(name) ? 1 : 0;
        counted.textures += glIsTexture(name) ? 1 : 0;
        counted.framebuffers += glIsFramebuffer(name) ? 1 : 0;
        counted.queries += glIsQuery(name) ? 1 : 0;
    }
    return counted;
}

// GoogleTest finds this by the type's namespace and uses it to print the counts when two of them
// differ, so it must stay in the same namespace as GlObjects.
void PrintTo(const GlObjects& o, std::ostream* out) {
    *out << o.buffers << " buffers, " << o.textures << " textures, " << o.framebuffers << " framebuffers, " << o.queries
         << " queries";
}

}  // namespace

// A frame as the game draws one, again and again: a streaming buffer refilled with discard and appended to, a
// buffer made and released, a texture rewritten, a pass into a target texture read by the next, a copy, an event
// and an occlusion query. After the first frames the driver holds no more objects than it did.
TEST_F(GlDeviceTest, RepeatedFramesLeaveTheDriversObjectCountFlat) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    constexpr UINT kQuads = 8;
    IDirect3DVertexBuffer9* stream = nullptr;
    // Room for eight quads of four vertices. The buffer is dynamic, as the discard and
    // no-overwrite locks below require.
    ASSERT_EQ(gl->CreateVertexBuffer(kQuads * 4 * sizeof(GlDeviceScreenVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                     0, D3DPOOL_DEFAULT, &stream, nullptr),
              D3D_OK);
    IDirect3DTexture9 *pass = nullptr, *updated = nullptr;
    ASSERT_EQ(gl->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pass, nullptr),
              D3D_OK);
    ASSERT_EQ(gl->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &updated, nullptr), D3D_OK);
    IDirect3DSurface9 *passSurface = nullptr, *back = nullptr, *copy = nullptr;
    pass->GetSurfaceLevel(0, &passSurface);
    gl->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(gl->CreateRenderTarget(kGlDeviceWidth, kGlDeviceHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                     &copy, nullptr),
              D3D_OK);
    IDirect3DQuery9 *event = nullptr, *occlusion = nullptr;
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    ASSERT_EQ(gl->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3D_OK);
    IDirect3DVertexDeclaration9* decl = screenDeclaration(gl);
    plainScreenStates(gl, D3DBLEND_ZERO);

    auto quad = [](int i, float size, GlDeviceScreenVertex* out) {
        // Places quad i in a grid of four columns, 8 pixels apart: i = 5 is column 1 of row 1, at
        // (7.5, 7.5). The half pixel puts its edges between pixel centres.
        const float x = static_cast<float>(i % 4) * 8.f - 0.5f, y = static_cast<float>(i / 4) * 8.f - 0.5f;
        // For i from 7 up the product runs past 24 bits, but only into the alpha byte, which is
        // already 0xFF, so the colour stays opaque.
        const DWORD color = 0xFF000000u | (0x203040u * static_cast<DWORD>(i + 1));
        out[0] = {x, y, 0.f, 1.f, color, 0.f, 0.f};
        out[1] = {x + size, y, 0.f, 1.f, color, 1.f, 0.f};
        out[2] = {x, y + size, 0.f, 1.f, color, 0.f, 1.f};
        out[3] = {x + size, y + size, 0.f, 1.f, color, 1.f, 1.f};
    };
    // One full frame. Whatever it creates it also releases, so any growth in the driver's objects
    // comes from what the device keeps behind the calls.
    auto frame = [&](int number) {
        gl->SetRenderTarget(0, passSurface);
        gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.f, 0);
        gl->BeginScene();
        gl->SetVertexDeclaration(decl);
        // The first half of the stream with discard, the rest appended without overwriting.
        for (UINT i = 0; i < kQuads; ++i) {
            void* bytes = nullptr;
            const UINT offset = i * 4 * sizeof(GlDeviceScreenVertex);
            ASSERT_EQ(stream->Lock(offset, 4 * sizeof(GlDeviceScreenVertex), &bytes,
                                   i == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE),
                      D3D_OK);
            // The frame's number moves the quads, so that the bytes in the stream change from one
            // frame to the next.
            quad(static_cast<int>(i) + number % 3, 8.f, static_cast<GlDeviceScreenVertex*>(bytes));
            stream->Unlock();
            gl->SetStreamSource(0, stream, 0, sizeof(GlDeviceScreenVertex));
            EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, i * 4, 2), D3D_OK);
        }
        gl->EndScene();
        // The pass read by the frame, over a texture rewritten this frame, with a buffer that lives for one draw.
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(updated->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 16; ++y) {
            // Row by row, as the pitch may be wider than the 64 bytes of 16 pixels. memset keeps
            // just the low byte of the value, so large frame numbers do no harm.
            std::memset(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, number * 7 + y,
                        16 * 4);
        }
        updated->UnlockRect(0);
        gl->SetRenderTarget(0, back);
        gl->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0);
        gl->BeginScene();
        GlDeviceScreenVertex once[4];
        quad(number % 8, 64.f, once);
        // Created and released in every frame: a GL buffer left behind by its release would add
        // one to the count each time.
        IDirect3DVertexBuffer9* temporary = buffer(gl, once, sizeof once);
        gl->SetStreamSource(0, temporary, 0, sizeof(GlDeviceScreenVertex));
        EXPECT_EQ(occlusion->Issue(D3DISSUE_BEGIN), D3D_OK);
        gl->SetTexture(0, pass);
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        gl->SetTexture(0, updated);
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(occlusion->Issue(D3DISSUE_END), D3D_OK);
        gl->SetTexture(0, nullptr);
        gl->SetStreamSource(0, nullptr, 0, 0);
        // Released only after the stream was cleared, but still within the scene, as a game may
        // do.
        temporary->Release();
        gl->EndScene();
        EXPECT_EQ(gl->StretchRect(back, nullptr, copy, nullptr, D3DTEXF_NONE), D3D_OK);
        EXPECT_EQ(event->Issue(D3DISSUE_END), D3D_OK);
        // Read as the game reads them: the event every frame, the samples only now and then.
        BOOL done = FALSE;
        // Asked once without waiting and the answer is not used; the event may still be pending
        // when the next frame issues it again.
        event->GetData(&done, sizeof done, D3DGETDATA_FLUSH);
        // In the other four frames of five the occlusion result is never fetched, so a query begun
        // again with its last result unread must not cost a new object.
        if (number % 5 == 0) {
            DWORD samples = 0;
            EXPECT_EQ(glDeviceWaitForQuery(occlusion, &samples), D3D_OK);
        }
        EXPECT_EQ(gl->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };

    // Gives the device time to create what it keeps for reuse; the count is flat only after that.
    for (int number = 0; number < 5; ++number) frame(number);
    const GlObjects settled = countGlObjects();
    // Each kind must be present at all, otherwise comparing the counts later could be zero against
    // zero.
    EXPECT_GT(settled.buffers, 0);
    EXPECT_GT(settled.textures, 0);
    EXPECT_GT(settled.framebuffers, 0);
    EXPECT_GT(settled.queries, 0);
    // Sixty more frames, so even one object lost per frame would show as sixty.
    for (int number = 5; number < 65; ++number) frame(number);
    EXPECT_EQ(countGlObjects(), settled);

    gl->SetVertexDeclaration(nullptr);
    for (IUnknown* object :
         std::initializer_list<IUnknown*>{event, occlusion, decl, copy, back, passSurface, pass, updated, stream}) {
        object->Release();
    }
}

namespace {

// The driver's entries that lay out the vertex arrays, counted while a test puts these in their place.
struct LayoutCalls {
    // arrayBinds counts buffers bound for vertices, defaults the constant values given to
    // attributes, and samplerParams the settings sent to sampler objects through any of the three
    // entries replaced below.
    int arrayBinds = 0, enables = 0, disables = 0, defaults = 0, programs = 0, framebuffers = 0, samplerParams = 0;
};
// Global because the replacement functions are plain functions with nowhere else to keep a count.
// It is cleared when a CountedLayoutCalls is made and left as it is when that ends, so a test can
// read it afterwards.
LayoutCalls layoutCalls;
// The real entries, filled while a CountedLayoutCalls exists. The counting functions pass each
// call on through them, so the drawing still takes place.
decltype(epoxy_glBindBuffer) realBindBuffer = nullptr;
decltype(epoxy_glEnableVertexAttribArray) realEnableAttribute = nullptr;
decltype(epoxy_glDisableVertexAttribArray) realDisableAttribute = nullptr;
decltype(epoxy_glVertexAttrib4f) realAttribute4f = nullptr;
decltype(epoxy_glUseProgram) realUseProgram = nullptr;
decltype(epoxy_glBindFramebuffer) realBindFramebuffer = nullptr;
decltype(epoxy_glSamplerParameteri) realSamplerParameteri = nullptr;
decltype(epoxy_glSamplerParameterf) realSamplerParameterf = nullptr;
decltype(epoxy_glSamplerParameterfv) realSamplerParameterfv = nullptr;
void countedBindBuffer(GLenum target, GLuint name) {
    // Bindings to other targets, such as the index buffer's, are passed on without being counted.
    if (target == GL_ARRAY_BUFFER) ++layoutCalls.arrayBinds;
    realBindBuffer(target, name);
}
void countedEnableAttribute(GLuint index) {
    ++layoutCalls.enables;
    realEnableAttribute(index);
}
void countedDisableAttribute(GLuint index) {
    ++layoutCalls.disables;
    realDisableAttribute(index);
}
void countedAttribute4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    ++layoutCalls.defaults;
    realAttribute4f(index, x, y, z, w);
}
void countedUseProgram(GLuint program) {
    ++layoutCalls.programs;
    realUseProgram(program);
}
void countedBindFramebuffer(GLenum target, GLuint framebuffer) {
    ++layoutCalls.framebuffers;
    realBindFramebuffer(target, framebuffer);
}
void countedSamplerParameteri(GLuint sampler, GLenum name, GLint value) {
    ++layoutCalls.samplerParams;
    realSamplerParameteri(sampler, name, value);
}
// The float forms add to the same counter as the integer one, so a test sees whether anything was
// sent without caring in which form.
void countedSamplerParameterf(GLuint sampler, GLenum name, GLfloat value) {
    ++layoutCalls.samplerParams;
    realSamplerParameterf(sampler, name, value);
}
void countedSamplerParameterfv(GLuint sampler, GLenum name, const GLfloat* values) {
    ++layoutCalls.samplerParams;
    realSamplerParameterfv(sampler, name, values);
}

// Counts the layout calls from its making to its end; the entries must have been called once before (the loader
// puts the driver's own in their place at the first call).
class CountedLayoutCalls {
public:
    // epoxy's GL functions are global pointers, so exchanging a pointer redirects every caller in
    // the program. Only one object of this class may exist at a time: a second would save the
    // counting functions as the real ones, and they would then call themselves.
    CountedLayoutCalls() {
        layoutCalls = LayoutCalls{};
        realBindBuffer = std::exchange(epoxy_glBindBuffer, countedBindBuffer);
        realEnableAttribute = std::exchange(epoxy_glEnableVertexAttribArray, countedEnableAttribute);
        realDisableAttribute = std::exchange(epoxy_glDisableVertexAttribArray, countedDisableAttribute);
        realAttribute4f = std::exchange(epoxy_glVertexAttrib4f, countedAttribute4f);
        realUseProgram = std::exchange(epoxy_glUseProgram, countedUseProgram);
        realBindFramebuffer = std::exchange(epoxy_glBindFramebuffer, countedBindFramebuffer);
        realSamplerParameteri = std::exchange(epoxy_glSamplerParameteri, countedSamplerParameteri);
        realSamplerParameterf = std::exchange(epoxy_glSamplerParameterf, countedSamplerParameterf);
        realSamplerParameterfv = std::exchange(epoxy_glSamplerParameterfv, countedSamplerParameterfv);
    }
    // Puts the pointers back but keeps the counts, which the tests read after this scope has
    // closed.
    ~CountedLayoutCalls() {
        epoxy_glBindBuffer = realBindBuffer;
        epoxy_glEnableVertexAttribArray = realEnableAttribute;
        epoxy_glDisableVertexAttribArray = realDisableAttribute;
        epoxy_glVertexAttrib4f = realAttribute4f;
        epoxy_glUseProgram = realUseProgram;
        epoxy_glBindFramebuffer = realBindFramebuffer;
        epoxy_glSamplerParameteri = realSamplerParameteri;
        epoxy_glSamplerParameterf = realSamplerParameterf;
        epoxy_glSamplerParameterfv = realSamplerParameterfv;
    }
    // Not copyable, as a copy's end would put the entries back while the original was still
    // counting.
    CountedLayoutCalls(const CountedLayoutCalls&) = delete;
    CountedLayoutCalls& operator=(const CountedLayoutCalls&) = delete;
};

}  // namespace

TEST_F(GlDeviceTest, ADrawBindsEachStreamOnceAndLeavesAttributesOffThatWereOff) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    const float w = static_cast<float>(kGlDeviceWidth), h = static_cast<float>(kGlDeviceHeight);
    // Fills a strip over the whole target in one colour, so that the pixel at the centre tells
    // which buffer was drawn from.
    auto quad = [&](DWORD colour, std::array<GlDeviceScreenVertex, 4>& out) {
        out = {GlDeviceScreenVertex{-0.5f, -0.5f, 0.f, 1.f, colour, 0.f, 0.f},
               GlDeviceScreenVertex{w - 0.5f, -0.5f, 0.f, 1.f, colour, 1.f, 0.f},
               GlDeviceScreenVertex{-0.5f, h - 0.5f, 0.f, 1.f, colour, 0.f, 1.f},
               GlDeviceScreenVertex{w - 0.5f, h - 0.5f, 0.f, 1.f, colour, 1.f, 1.f}};
    };
    std::array<GlDeviceScreenVertex, 4> red{}, blue{};
    quad(0xFFFF0000u, red);
    quad(0xFF0000FFu, blue);
    IDirect3DVertexBuffer9* reds = buffer(gl, red.data(), sizeof red);
    IDirect3DVertexBuffer9* blues = buffer(gl, blue.data(), sizeof blue);
    ASSERT_NE(reds, nullptr);
    ASSERT_NE(blues, nullptr);
    // Position and colour only: the texture coordinate's element is left out, and its attribute with it.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(gl->CreateVertexDeclaration(elements, &decl), D3D_OK);
    // Describes the same vertices with the texture coordinate included, so drawing with it needs
    // one attribute more than decl.
    IDirect3DVertexDeclaration9* textured = screenDeclaration(gl);
    plainScreenStates(gl, D3DBLEND_ZERO);
    // The scene is begun and ended by the caller, outside the counted part, so that the counts
    // belong to the draw alone.
    auto draw = [&](IDirect3DVertexDeclaration9* declaration, IDirect3DVertexBuffer9* stream) {
        gl->SetVertexDeclaration(declaration);
        gl->SetStreamSource(0, stream, 0, sizeof(GlDeviceScreenVertex));
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    };
    struct Case {
        const char* what;
        IDirect3DVertexDeclaration9* declaration;
        IDirect3DVertexBuffer9* stream;
        // The exact number of GL calls the counted draw may make. A change of buffer costs one
        // binding although two elements read from it, and an attribute that was off already is not
        // turned off again.
        int arrayBinds, enables, disables, defaults;
        DWORD centre;
    };
    // After a draw of the same two elements from the other buffer; the textured declaration turns one on.
    const Case cases[] = {
        {"the other buffer, the same elements", decl, blues, 1, 0, 0, 0, 0xFF0000FFu},
        {"a third element turned on", textured, reds, 1, 1, 0, 0, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gl->BeginScene(), D3D_OK);
        // Every entry goes through the driver once, and the layout of the first draw is what the next one finds.
        draw(decl, reds);
        // Turns the third attribute on and, with the draw after it, off again. The counted draw
        // thus starts with two attributes on and the red buffer bound.
        draw(textured, blues);
        draw(decl, reds);
        {
            CountedLayoutCalls counted;
            draw(c.declaration, c.stream);
        }
        EXPECT_EQ(gl->EndScene(), D3D_OK);
        EXPECT_EQ(layoutCalls.arrayBinds, c.arrayBinds);
        EXPECT_EQ(layoutCalls.enables, c.enables);
        EXPECT_EQ(layoutCalls.disables, c.disables);
        EXPECT_EQ(layoutCalls.defaults, c.defaults);
        const std::vector<DWORD> pixels = backBufferPixels(gl);
        // The centre pixel confirms that the draw with so few calls did read from the right
        // buffer.
        EXPECT_EQ(pixels[static_cast<size_t>(kGlDeviceHeight / 2) * kGlDeviceWidth + kGlDeviceWidth / 2], c.centre);
    }
    for (IUnknown* object : std::initializer_list<IUnknown*>{textured, decl, blues, reds}) object->Release();
}

// The smallest and largest index of a long range is read once while its buffer stays unlocked: a write through a
// pointer kept past the unlock (which Direct3D leaves undefined) is not seen, one under a new lock is, and a short
// range is read at every draw.
TEST_F(GlDeviceTest, ALongIndexRangeIsCheckedOnceUntilItsBufferIsLockedAgain) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    // The stream has 600 vertices while the draws name only 0 to 299, so an index can be outside
    // the named range and still inside the stream.
    constexpr UINT kVertices = 600, kChecked = 300;
    // All vertices are at the same point, so the triangles are empty; the test looks at the result
    // of the call and not at pixels.
    std::vector<float> positions(static_cast<size_t>(kVertices) * 3, 0.5f);
    IDirect3DVertexBuffer9* stream = buffer(gl, positions.data(), static_cast<UINT>(positions.size() * sizeof(float)));
    ASSERT_NE(stream, nullptr);
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(gl->CreateVertexDeclaration(elements, &decl), D3D_OK);
    const struct {
        // count is the length of the index range: 300 is long enough for its smallest and largest
        // index to be remembered, 30 is read afresh. second is the result expected after an index
        // has been changed.
        const char* what;
        UINT count;
        bool relocked;
        HRESULT second;
    } cases[] = {
        {"long, written past the unlock", 300, false, D3D_OK},
        {"long, written under a new lock", 300, true, D3DERR_INVALIDCALL},
        {"short, written past the unlock", 30, false, D3DERR_INVALIDCALL},
    };
    // With the log on, each vertex would be listed and the remembered range not relied on, so it
    // is turned off.
    d3d::keepDrawRecords(gl, false);
    gl->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    gl->SetVertexDeclaration(decl);
    gl->SetStreamSource(0, stream, 0, 3 * sizeof(float));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(gl->CreateIndexBuffer(c.count * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
        uint16_t* at = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&at), 0), D3D_OK);
        // Every index is below 300, so the first draw is accepted, both with 300 indices and with
        // 30.
        for (UINT i = 0; i < c.count; ++i) at[i] = static_cast<uint16_t>(i % kChecked);
        ib->Unlock();
        gl->SetIndices(ib);
        auto draw = [&] {
            EXPECT_EQ(gl->BeginScene(), D3D_OK);
            const HRESULT hr = gl->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kChecked, 0, c.count / 3);
            EXPECT_EQ(gl->EndScene(), D3D_OK);
            return hr;
        };
        EXPECT_EQ(draw(), D3D_OK);
        // An index inside the stream but outside the range the draw names.
        const uint16_t outside = static_cast<uint16_t>(kVertices - 1);
        if (c.relocked) {
            ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&at), 0), D3D_OK);
            // The middle of the range, index 150 or 15, so it is found only by reading the range
            // and not by a look at its ends.
            at[c.count / 2] = outside;
            ib->Unlock();
        } else {
            at[c.count / 2] = outside;
        }
        EXPECT_EQ(draw(), c.second);
        // Unbound before its release, so the next case's buffer starts with nothing remembered
        // from this one.
        gl->SetIndices(nullptr);
        ib->Release();
    }
    gl->SetStreamSource(0, nullptr, 0, 0);
    gl->SetVertexDeclaration(nullptr);
    decl->Release();
    stream->Release();
}

// A buffer that lives for one draw, as DrawPrimitiveUP's, takes only its own binding with it when it goes: the
// next draw keeps the program and the targets the draw before left bound.
TEST_F(GlDeviceTest, ABufferThatGoesLeavesTheRestOfWhatTheDrawsBoundInPlace) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    const float w = static_cast<float>(kGlDeviceWidth), h = static_cast<float>(kGlDeviceHeight);
    std::array<GlDeviceScreenVertex, 4> quad{};
    for (size_t i = 0; i < quad.size(); ++i) {
        // The low bit of i picks left or right and the high bit top or bottom, so 0 to 3 are top
        // left, top right, bottom left and bottom right, the order a strip needs.
        quad[i] =
            GlDeviceScreenVertex{i % 2 ? w - 0.5f : -0.5f, i / 2 ? h - 0.5f : -0.5f, 0.f, 1.f, 0xFF00FF00u, 0.f, 0.f};
    }
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(gl->CreateVertexDeclaration(elements, &decl), D3D_OK);
    IDirect3DVertexBuffer9* kept = buffer(gl, quad.data(), sizeof quad);
    ASSERT_NE(kept, nullptr);
    plainScreenStates(gl, D3DBLEND_ZERO);
    gl->SetVertexDeclaration(decl);
    struct Case {
        const char* what;
        // buffered chooses the draw in between: from a buffer that is made, drawn from and
        // released, or straight from memory. Both leave the stream without a buffer.
        bool buffered;
        DWORD colour;
    };
    // The draw between is one of vertices from memory, or one from a buffer made and released around it.
    const Case cases[] = {{"vertices from memory", false, 0xFF0000FFu}, {"a buffer released", true, 0xFFFFFF00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The draw in between gets the case's colour, while kept stays green as it was filled
        // earlier.
        for (GlDeviceScreenVertex& v : quad) v.colour = c.colour;
        EXPECT_EQ(gl->BeginScene(), D3D_OK);
        gl->SetStreamSource(0, kept, 0, sizeof(GlDeviceScreenVertex));
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        if (c.buffered) {
            IDirect3DVertexBuffer9* once = buffer(gl, quad.data(), sizeof quad);
            ASSERT_NE(once, nullptr);
            gl->SetStreamSource(0, once, 0, sizeof(GlDeviceScreenVertex));
            EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            // The device must let go of the buffer first, so that the Release below really
            // destroys it, which is the event this test is about.
            gl->SetStreamSource(0, nullptr, 0, 0);
            once->Release();
        } else {
            EXPECT_EQ(gl->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(GlDeviceScreenVertex)), D3D_OK);
        }
        {
            CountedLayoutCalls counted;
            // The pixels the released buffer drew stay: this draw's colour is blended away.
            gl->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            // Source ZERO and destination ONE leave the target as it is, so the centre pixel must
            // still show the colour of the draw in between.
            gl->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            gl->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            gl->SetStreamSource(0, kept, 0, sizeof(GlDeviceScreenVertex));
            EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        }
        EXPECT_EQ(gl->EndScene(), D3D_OK);
        // The program and the framebuffer were left bound by the earlier draws, so neither may be
        // set again. One array binding is expected, because the stream has gone back to the kept
        // buffer.
        EXPECT_EQ(layoutCalls.programs, 0);
        EXPECT_EQ(layoutCalls.framebuffers, 0);
        EXPECT_EQ(layoutCalls.arrayBinds, 1);
        const std::vector<DWORD> pixels = backBufferPixels(gl);
        EXPECT_EQ(pixels[static_cast<size_t>(kGlDeviceHeight / 2) * kGlDeviceWidth + kGlDeviceWidth / 2], c.colour);
        // Turns blending off again for the next case, whose first draws have to replace the
        // pixels.
        plainScreenStates(gl, D3DBLEND_ZERO);
    }
    gl->SetStreamSource(0, nullptr, 0, 0);
    gl->SetVertexDeclaration(nullptr);
    kept->Release();
    decl->Release();
}

// A unit's sampler keeps the states it was given: another texture under the same states sends none of them again,
// whatever dropped the cache between (a read of the back buffer does), and changed states go.
TEST_F(GlDeviceTest, AnotherTextureUnderTheSameSamplerStatesSendsNoneOfThem) {
    IDirect3DDevice9Ex* gl = createDevice(d3d::DeviceKind::Gl);
    ASSERT_NE(gl, nullptr);
    auto solid = [&](DWORD colour) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(gl->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        if (texture && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
            for (UINT y = 0; y < 4; ++y) {
                auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
                std::fill(row, row + 4, colour);
            }
            texture->UnlockRect(0);
        }
        return texture;
    };
    IDirect3DTexture9* red = solid(0xFFFF0000u);
    IDirect3DTexture9* blue = solid(0xFF0000FFu);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    const float w = static_cast<float>(kGlDeviceWidth), h = static_cast<float>(kGlDeviceHeight);
    std::array<GlDeviceScreenVertex, 4> quad{};
    for (size_t i = 0; i < quad.size(); ++i) {
        const float u = i % 2 ? 1.f : 0.f, v = i / 2 ? 1.f : 0.f;
        // u and v are 0 or 1, so each corner's texture coordinate doubles as its place on the
        // target, shifted by half a pixel.
        quad[i] = GlDeviceScreenVertex{u * w - 0.5f, v * h - 0.5f, 0.f, 1.f, 0xFFFFFFFFu, u, v};
    }
    IDirect3DVertexBuffer9* stream = buffer(gl, quad.data(), sizeof quad);
    ASSERT_NE(stream, nullptr);
    IDirect3DVertexDeclaration9* decl = screenDeclaration(gl);
    plainScreenStates(gl, D3DBLEND_ZERO);
    gl->SetVertexDeclaration(decl);
    gl->SetStreamSource(0, stream, 0, sizeof(GlDeviceScreenVertex));
    // Both filters are set explicitly, so the state the sampler starts from does not depend on the
    // device's defaults.
    gl->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    gl->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    auto draw = [&](IDirect3DTexture9* texture) {
        gl->SetTexture(0, texture);
        EXPECT_EQ(gl->BeginScene(), D3D_OK);
        EXPECT_EQ(gl->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        EXPECT_EQ(gl->EndScene(), D3D_OK);
    };
    const struct {
        const char* what;
        // readBack puts a read of the back buffer between the two draws, which drops what the
        // device remembers of its bindings; the sampler's own settings must be known even then.
        // sent says whether any setting may go to GL.
        bool readBack;
        D3DTEXTUREFILTERTYPE magnify;
        bool sent;
    } cases[] = {
        {"the same states", false, D3DTEXF_POINT, false},
        {"the same states after a read", true, D3DTEXF_POINT, false},
        {"another filter", false, D3DTEXF_LINEAR, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Draws with the first texture under the point filters, so that the unit's sampler already
        // has these settings when counting starts.
        draw(red);
        if (c.readBack) backBufferPixels(gl);
        gl->SetSamplerState(0, D3DSAMP_MAGFILTER, c.magnify);
        {
            CountedLayoutCalls counted;
            draw(blue);
        }
        // Only whether something was sent is compared, not how many calls it took, as that depends
        // on how the device splits up its settings.
        EXPECT_EQ(layoutCalls.samplerParams > 0, c.sent);
        const std::vector<DWORD> pixels = backBufferPixels(gl);
        // The texture has a single colour, so the centre is blue under either filter; this shows
        // that the new texture was bound even when no sampler setting was sent.
        EXPECT_EQ(pixels[static_cast<size_t>(kGlDeviceHeight / 2) * kGlDeviceWidth + kGlDeviceWidth / 2], 0xFF0000FFu);
        // Back to the point filter for the next case, which begins by drawing the red texture with
        // it.
        gl->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }
    gl->SetTexture(0, nullptr);
    gl->SetStreamSource(0, nullptr, 0, 0);
    gl->SetVertexDeclaration(nullptr);
    for (IUnknown* object : std::initializer_list<IUnknown*>{decl, stream, blue, red}) object->Release();
}
