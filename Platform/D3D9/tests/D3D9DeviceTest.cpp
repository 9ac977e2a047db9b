/*
 * Tests the Direct3D 9 device through its public interface, from adapter answers, creation and
 * reset to buffers, draws, clears, queries and state blocks. The fixture supplies a window and an
 * Ex factory, and tests make their device with createDevice or with parameters of their own. What
 * the interface cannot show is read through the d3d helpers: buffer bytes, pixels, call counts and
 * draw records, which are emptied when taken. Since TearDown compares the number of live objects
 * with the number at the start, a test has to release every object it obtains.
 */
#include <gtest/gtest.h>

#include <d3d9.h>
#include <d3d9_platform.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempFolder.h"

#include "DeviceTestSupport.h"
#include "d3dximage/PngPicture.h"

namespace d3d = platform::d3d9;

namespace {

// One triangle of bare float3 positions inside the view, drawn through positionDeclaration().
constexpr float kTriangle[] = {0, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0.5f};

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// This four-character depth format, which can be sampled as a texture, has no entry in the
// D3DFORMAT enumeration, so its value is built by a cast.
const D3DFORMAT kINTZ = static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z'));

// Gives each test a window, a factory and an empty device_. The adapter configuration, injected
// failures and query latency are set through calls that name no device, so they are put back to
// known values before the factory is made and cannot leak from one test into the next.
class D3D9Test : public ::testing::Test {
protected:
    void SetUp() override {
        baseline_ = d3d::liveObjectCount();
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        d3d::clearFailures();
        d3d::setQueryLatency(0);
        WNDCLASSA wc{};
        wc.lpfnWndProc = plainProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "D3D9TestClass";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "D3D9TestClass", "", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d_), D3D_OK);
    }
    void TearDown() override {
        // Releases whatever device_ still points to. A test that releases the device itself must
        // set the pointer to null, or it would be released twice here.
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        DestroyWindow(window_);
        UnregisterClassA("D3D9TestClass", GetModuleHandleA(nullptr));
        d3d::clearFailures();
        // A test that changed the adapter leaves the next one the default adapter.
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        // Must come last: before the releases above, the device and the factory would still be
        // counted.
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }
    D3DPRESENT_PARAMETERS windowed(UINT width = 320, UINT height = 240) {
        return windowedParameters(window_, width, height);
    }
    // A failed assertion in here ends only this helper and leaves device_ null. Tests that assert
    // device_ afterwards stop there instead of calling through a null pointer.
    void createDevice() {
        D3DPRESENT_PARAMETERS pp = windowed();
        ASSERT_EQ(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr,
                                       &device_),
                  D3D_OK);
    }
    // The caller owns the buffer and has to release it. A failure is reported without ending the
    // test, so null can be returned.
    IDirect3DVertexBuffer9* vertexBuffer(const void* data, UINT bytes) {
        IDirect3DVertexBuffer9* vb = filledVertexBuffer(device_, data, bytes);
        EXPECT_NE(vb, nullptr);
        return vb;
    }
    // Bare float3 positions, as kTriangle holds them.
    IDirect3DVertexDeclaration9* positionDeclaration() {
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
        return decl;
    }
    // Describes the Vertex struct: the position in bytes 0 to 11 and the colour in bytes 12 to 15,
    // both from stream 0. The caller releases the declaration.
    IDirect3DVertexDeclaration9* positionColorDeclaration() {
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END()};
        IDirect3DVertexDeclaration9* decl = nullptr;
        EXPECT_EQ(device_->CreateVertexDeclaration(elements, &decl), D3D_OK);
        return decl;
    }

    size_t baseline_ = 0;
    HWND window_ = nullptr;
    IDirect3D9Ex* d3d_ = nullptr;
    IDirect3DDevice9Ex* device_ = nullptr;
};

// Sixteen bytes without padding. Tests use its size as the stride and compare it byte for byte
// with draw records, so a change here has to be matched in positionColorDeclaration.
struct Vertex {
    float x, y, z;
    DWORD color;
};
}  // namespace

TEST_F(D3D9Test, AdapterAnswersFromItsConfiguration) {
    EXPECT_EQ(d3d_->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d_->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Software Direct3D 9 adapter");
    // The single adapter is number 0, so 1 is already out of range.
    EXPECT_EQ(d3d_->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, mode.Format, mode.Format, TRUE), D3D_OK);
    // A display format of R5G6B5 is refused in combination with the back buffer format that was
    // accepted just above.
    EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, mode.Format, TRUE), D3DERR_NOTAVAILABLE);
    // The answer depends on the format and the resource kind together: INTZ passes as a depth
    // texture, D32 does not, and D24S8 passes as a plain depth surface.
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, kINTZ),
              D3D_OK);
    EXPECT_EQ(
        d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D32),
        D3DERR_NOTAVAILABLE);
    EXPECT_EQ(
        d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8),
        D3D_OK);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);

    d3d::AdapterConfig config = d3d::defaultAdapterConfig();
    // Emptying the list and turning the flag off must reverse two answers given above, the INTZ
    // check and the transform capability, which shows that they come from the configuration. A
    // second factory is made after the change to ask again.
    config.depthTextureFormats.clear();
    config.hardwareTransform = false;
    d3d::setAdapterConfig(config);
    IDirect3D9Ex* other = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &other), D3D_OK);
    EXPECT_EQ(other->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, kINTZ),
              D3DERR_NOTAVAILABLE);
    other->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    other->Release();
    IDirect3D9Ex* none = nullptr;
    // The SDK version constant is 32, so 31 stands for a caller built against another version.
    EXPECT_EQ(Direct3DCreate9Ex(31, &none), D3DERR_NOTAVAILABLE);
}

TEST_F(D3D9Test, DeviceCreationChecksItsParameters) {
    // Each case spoils one thing in an otherwise valid request. The lambdas capture nothing, so
    // they convert to plain function pointers, and they take references so that they can change
    // the parameters, the creation flags or the focus window.
    struct Case {
        const char* what;
        void (*change)(D3DPRESENT_PARAMETERS&, DWORD&, HWND&);
        HRESULT expected;
    } cases[] = {
        {"no window", [](D3DPRESENT_PARAMETERS& pp, DWORD&, HWND& w) { pp.hDeviceWindow = w = nullptr; },
         D3DERR_INVALIDCALL},
        {"depth format", [](D3DPRESENT_PARAMETERS& pp, DWORD&, HWND&) { pp.AutoDepthStencilFormat = D3DFMT_A8; },
         D3DERR_INVALIDCALL},
        {"no processing flag", [](D3DPRESENT_PARAMETERS&, DWORD& f, HWND&) { f = D3DCREATE_FPU_PRESERVE; },
         D3DERR_INVALIDCALL},
        {"pure software",
         [](D3DPRESENT_PARAMETERS&, DWORD& f, HWND&) {
             // A pure device needs hardware vertex processing, so this pair of flags contradicts
             // itself.
             f = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
         },
         D3DERR_INVALIDCALL},
        {"windowed refresh", [](D3DPRESENT_PARAMETERS& pp, DWORD&, HWND&) { pp.FullScreen_RefreshRateInHz = 60; },
         D3DERR_INVALIDCALL},
        {"full screen without a mode", [](D3DPRESENT_PARAMETERS& pp, DWORD&, HWND&) { pp.Windowed = FALSE; },
         D3DERR_INVALIDCALL},
        {"interval", [](D3DPRESENT_PARAMETERS& pp, DWORD&, HWND&) { pp.PresentationInterval = 3; }, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        D3DPRESENT_PARAMETERS pp = windowed();
        DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        HWND focus = window_;
        c.change(pp, flags, focus);
        // Starts as a non-null value that is not a real object, so the null expected below proves
        // that a refused creation writes the pointer. It must not be used or released.
        IDirect3DDevice9Ex* device = reinterpret_cast<IDirect3DDevice9Ex*>(1);
        EXPECT_EQ(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, focus, flags, &pp, nullptr, &device), c.expected) << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
    // Windowed sizes of 0 take the window's client area.
    D3DPRESENT_PARAMETERS pp = windowed(0, 0);
    ASSERT_EQ(
        d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, nullptr, &device_),
        D3D_OK);
    // The sizes chosen are written back into the caller's structure: 320 by 240 is the window made
    // in SetUp, which has no border to take away from its client area.
    EXPECT_EQ(pp.BackBufferWidth, 320u);
    EXPECT_EQ(pp.BackBufferHeight, 240u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    back->Release();

    // The parameters that follow are valid, so the error can only be the injected one. TearDown
    // clears the injection for later tests.
    d3d::failCalls("CreateDeviceEx", D3DERR_NOTAVAILABLE);
    IDirect3DDevice9Ex* failed = nullptr;
    pp = windowed();
    EXPECT_EQ(
        d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr, &failed),
        D3DERR_NOTAVAILABLE);
}

TEST_F(D3D9Test, FullScreenNeedsAMatchingMode) {
    D3DPRESENT_PARAMETERS pp = windowed(1280, 720);
    pp.Windowed = FALSE;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.FullScreen_RefreshRateInHz = 60;
    // For full screen the mode repeats the size, refresh rate and format asked for in pp. The
    // window itself is 320 by 240, so the later answer of 1280 shows that the display mode comes
    // from the request and not from the window.
    D3DDISPLAYMODEEX mode{sizeof(D3DDISPLAYMODEEX), 1280, 720, 60, D3DFMT_X8R8G8B8, D3DSCANLINEORDERING_UNKNOWN};
    ASSERT_EQ(
        d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &mode, &device_),
        D3D_OK);
    D3DDISPLAYMODE current;
    device_->GetDisplayMode(0, &current);
    EXPECT_EQ(current.Width, 1280u);
    EXPECT_EQ(current.RefreshRate, 60u);
}

TEST_F(D3D9Test, BuffersHoldTheirBytesAndCheckLocks) {
    createDevice();
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* p = nullptr;
    // Locks bytes 16 to 23 of 64. The checks below look at both sides of each edge: 15 and 24 must
    // still be zero, 16 and 23 must hold the pattern.
    ASSERT_EQ(vb->Lock(16, 8, &p, 0), D3D_OK);
    std::memset(p, 0xAB, 8);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    // Each Unlock needs its own Lock; a second one is refused.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    // Bytes 60 to 67 would pass the end of the 64-byte buffer. In the next line the offset alone
    // is past the end, and the size of 0, which otherwise means the rest of the buffer, does not
    // excuse it.
    EXPECT_EQ(vb->Lock(60, 8, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(65, 0, &p, 0), D3DERR_INVALIDCALL);
    std::vector<BYTE> bytes = d3d::bufferBytes(vb);
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes[15], 0);
    EXPECT_EQ(bytes[16], 0xAB);
    EXPECT_EQ(bytes[23], 0xAB);
    EXPECT_EQ(bytes[24], 0);
    // One record, since refused locks leave no trace and reading through bufferBytes is not a
    // lock.
    auto locks = d3d::lockHistory(vb);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].offset, 16u);
    EXPECT_EQ(locks[0].size, 8u);

    // Locked every frame, a dynamic buffer keeps only its last 256 records, the newest last.
    for (UINT k = 0; k < 300; ++k) {
        ASSERT_EQ(vb->Lock(k % 8, 4, &p, D3DLOCK_DISCARD), D3D_OK);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    }
    locks = d3d::lockHistory(vb);
    ASSERT_EQ(locks.size(), 256u);
    // With the first lock there were 301 in all, so the oldest 45 are gone: that first one and k =
    // 0 to 43. The oldest kept is k = 44 at offset 4, the newest k = 299 at offset 3.
    EXPECT_EQ(locks.front().offset, 44u % 8);
    EXPECT_EQ(locks.back().offset, 299u % 8);

    vb->Release();
    IDirect3DIndexBuffer9* ib = nullptr;
    // An Ex device has no managed pool. The next two refusals are for a format that is not an
    // index format and for a length of zero.
    EXPECT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &ib, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateVertexBuffer(0, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3DERR_INVALIDCALL);
    // The pointer still held the released buffer before the refused call, so null shows that the
    // call overwrote it.
    EXPECT_EQ(vb, nullptr);
    // One accepted and one refused creation: refused calls are counted too.
    EXPECT_EQ(d3d::callCount(device_, "CreateVertexBuffer"), 2);
}

// A new buffer is not cleared when made; whatever may read it before a whole
// write defines it finds zeros. Each case writes half of a new buffer after the
// step named, so the other half shows whether that step cleared it. The heap
// is first filled with a pattern so that a missed clear likely shows as
// pattern bytes (a sanitized build fills new blocks with its own).
TEST_F(D3D9Test, ANewBufferReadsAsZerosWhereNothingWroteIt) {
    createDevice();
    enum class Before { PartialLock, ReadOnlyWholeLock, BoundForDraws };
    const struct {
        const char* name;
        Before before;
        bool index;
    } cases[] = {
        {"vertex, partial lock", Before::PartialLock, false},
        {"index, partial lock", Before::PartialLock, true},
        {"vertex, read-only whole lock", Before::ReadOnlyWholeLock, false},
        {"index, read-only whole lock", Before::ReadOnlyWholeLock, true},
        {"vertex, bound as a stream", Before::BoundForDraws, false},
        {"index, bound as the indices", Before::BoundForDraws, true},
    };
    constexpr UINT kBytes = 256;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::vector<BYTE> poison(kBytes, 0xCD);
            // The volatile read makes the pattern count as used, so the compiler cannot remove the
            // fill along with the vector.
            volatile BYTE sink = poison[kBytes - 1];
            (void)sink;
        }
        // Released on every way out of the case, a failed assertion's too.
        struct Buffers {
            IDirect3DVertexBuffer9* vb = nullptr;
            IDirect3DIndexBuffer9* ib = nullptr;
            ~Buffers() {
                if (vb) vb->Release();
                if (ib) ib->Release();
            }
        } b;
        if (c.index) {
            ASSERT_EQ(
                device_->CreateIndexBuffer(kBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b.ib, nullptr),
                D3D_OK);
        } else {
            ASSERT_EQ(device_->CreateVertexBuffer(kBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &b.vb, nullptr),
                      D3D_OK);
        }
        // These two lambdas send each step to whichever buffer the case made, so the sequence
        // below is written once for vertex and index buffers.
        auto lock = [&](UINT offset, UINT size, void** p, DWORD flags) {
            return c.index ? b.ib->Lock(offset, size, p, flags) : b.vb->Lock(offset, size, p, flags);
        };
        auto unlock = [&] { return c.index ? b.ib->Unlock() : b.vb->Unlock(); };
        // Index of the first byte that is not as expected, or kBytes.
        auto firstWrong = [&](const BYTE* bytes, UINT writtenUpTo) {
            // With writtenUpTo at 128, bytes 0 to 127 must be 0x5A and bytes 128 to 255 zero. With
            // 0, the whole buffer must be zero. A result equal to kBytes means that no byte was
            // wrong.
            UINT i = 0;
            while (i < kBytes && bytes[i] == (i < writtenUpTo ? 0x5A : 0)) ++i;
            return i;
        };
        void* p = nullptr;
        // Each branch must leave a write lock open with p at the start of the buffer, because the
        // fill and the unlock after the switch are shared.
        switch (c.before) {
        case Before::PartialLock: ASSERT_EQ(lock(0, kBytes / 2, &p, 0), D3D_OK); break;
        case Before::ReadOnlyWholeLock:
            // A size of 0 locks everything. Reading needs defined bytes, so the zeros must be
            // there already, before any write.
            ASSERT_EQ(lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(firstWrong(static_cast<const BYTE*>(p), 0), kBytes);
            ASSERT_EQ(unlock(), D3D_OK);
            ASSERT_EQ(lock(0, 0, &p, 0), D3D_OK);
            break;
        case Before::BoundForDraws:
            // Binding lets draws read the buffer, so it has to be cleared at this point. The whole
            // lock that follows does not promise that, as its locker is expected to write
            // everything, yet this test then writes only half.
            ASSERT_EQ(c.index ? device_->SetIndices(b.ib) : device_->SetStreamSource(0, b.vb, 0, 16), D3D_OK);
            ASSERT_EQ(c.index ? device_->SetIndices(nullptr) : device_->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
            ASSERT_EQ(lock(0, 0, &p, 0), D3D_OK);
            break;
        }
        std::memset(p, 0x5A, kBytes / 2);
        ASSERT_EQ(unlock(), D3D_OK);
        const std::vector<BYTE> bytes = c.index ? d3d::bufferBytes(b.ib) : d3d::bufferBytes(b.vb);
        ASSERT_EQ(bytes.size(), kBytes);
        EXPECT_EQ(firstWrong(bytes.data(), kBytes / 2), kBytes);
    }
}

// The whole write lock that defines a new buffer hands the locker its bytes;
// what it wrote is what every later reader sees.
TEST_F(D3D9Test, AWholeFirstLockDefinesEveryByteOfANewBuffer) {
    createDevice();
    std::vector<BYTE> pattern(4096);
    // Neighbouring bytes differ by 7 modulo 256, so a shift by a few bytes, or a part replaced by
    // zeros, cannot pass for the right content.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<BYTE>(i * 7 + 3);
    IDirect3DVertexBuffer9* vb = vertexBuffer(pattern.data(), static_cast<UINT>(pattern.size()));
    // Binding clears a buffer that is still undefined. This one was defined by the whole lock
    // inside vertexBuffer, so its content must survive the call.
    ASSERT_EQ(device_->SetStreamSource(0, vb, 0, 16), D3D_OK);
    EXPECT_EQ(d3d::bufferBytes(vb), pattern);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(16, 16, &p, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(p, pattern.data() + 16, 16), 0);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    vb->Release();
}

TEST_F(D3D9Test, TheDrawLogKeepsTheNewestRecordsUpToItsLimit) {
    // Set before the device is made and kept until the test ends, so that the log holds three
    // records at most.
    ScopedEnvironmentVariable limit("PLATFORM_D3D9_RECORD_LIMIT", "3");
    createDevice();
    ASSERT_NE(device_, nullptr);
    Vertex vertices[8];
    // The low byte of each colour is the vertex's own index, so a fetched vertex tells which one
    // it was.
    for (int i = 0; i < 8; ++i) vertices[i] = {static_cast<float>(i), 0.f, 0.5f, 0xFF000000u | static_cast<DWORD>(i)};
    IDirect3DVertexBuffer9* vb = vertexBuffer(vertices, sizeof vertices);
    IDirect3DVertexDeclaration9* decl = positionColorDeclaration();
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->SetVertexDeclaration(decl);
    device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    // Each record holds the vertex it started at, as it was when drawn.
    auto expectStarts = [&](const std::vector<UINT>& starts) {
        // Taking the records also empties the log, so each call of this lambda sees only the draws
        // made since the one before. The assertions here leave the lambda and not the whole test.
        const std::vector<d3d::DrawRecord> records = d3d::takeDrawRecords(device_);
        ASSERT_EQ(records.size(), starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(records[i].startVertex, starts[i]);
            EXPECT_EQ(records[i].vertexNumbers, (std::vector<UINT>{starts[i]}));
            ASSERT_EQ(records[i].vertices.size(), 1u);
            ASSERT_EQ(records[i].vertices[0].size(), sizeof(Vertex));
            Vertex fetched;
            std::memcpy(&fetched, records[i].vertices[0].data(), sizeof fetched);
            EXPECT_EQ(fetched.color & 0xFFu, starts[i]);
        }
    };
    // Six accepted draws with a limit of three leave starts 3, 4 and 5. Start 8 lies just past the
    // eight vertices, so that draw is refused each time.
    for (UINT start = 0; start < 6; ++start) {
        ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, start, 1), D3D_OK);
        // A refused draw neither counts nor pushes a record out.
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 8, 1), D3DERR_INVALIDCALL);
    }
    expectStarts({3, 4, 5});
    expectStarts({});
    // After a take the log fills again from its start, and a full log keeps wrapping.
    for (UINT start : {7u, 1u}) ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, start, 1), D3D_OK);
    expectStarts({7, 1});
    // Five draws into an empty log of three: 2 and 6 are pushed out, and the rest come back oldest
    // first although the log has wrapped.
    for (UINT start : {2u, 6u, 0u, 5u, 4u}) ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, start, 1), D3D_OK);
    expectStarts({0, 5, 4});
    // Six accepted and six refused calls in the first loop, then two and five more: 19.
    EXPECT_EQ(d3d::callCount(device_, "DrawPrimitive"), 19) << "refused calls count too";
    d3d::resetCallCounts(device_);
    EXPECT_EQ(d3d::callCount(device_, "DrawPrimitive"), 0);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3D_OK);
    EXPECT_EQ(d3d::callCount(device_, "DrawPrimitive"), 1);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetVertexDeclaration(nullptr);
    vb->Release();
    decl->Release();
}

TEST_F(D3D9Test, StripsFromUserMemoryDrawTheirVerticesAndUnsetStreamZero) {
    createDevice();
    ASSERT_NE(device_, nullptr);
    const Vertex strip[4] = {{0.f, 0.f, 0.5f, 0xFF000001u},
                             {1.f, 0.f, 0.5f, 0xFF000002u},
                             {0.f, 1.f, 0.5f, 0xFF000003u},
                             {1.f, 1.f, 0.5f, 0xFF000004u}};
    IDirect3DVertexBuffer9* vb = vertexBuffer(strip, sizeof strip);
    IDirect3DVertexDeclaration9* decl = positionColorDeclaration();
    device_->SetVertexDeclaration(decl);
    device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Empties the log, so the single record expected below can only come from the next draw.
    d3d::takeDrawRecords(device_);
    // A strip of two triangles reads 2 + 2 = 4 vertices, which is all of the array, so the record
    // must hold its 64 bytes unchanged.
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(Vertex)), D3D_OK);
    const std::vector<d3d::DrawRecord> records = d3d::takeDrawRecords(device_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].primitiveCount, 2u);
    ASSERT_EQ(records[0].vertices.size(), 1u);
    ASSERT_EQ(records[0].vertices[0].size(), sizeof strip);
    EXPECT_EQ(std::memcmp(records[0].vertices[0].data(), strip, sizeof strip), 0);
    // The variables start with values other than the expected ones, so the checks show that
    // GetStreamSource wrote them. A draw from user memory leaves stream 0 unset, so vb is no
    // longer bound although it was set before the draw.
    IDirect3DVertexBuffer9* bound = vb;
    UINT offset = 1, stride = 1;
    ASSERT_EQ(device_->GetStreamSource(0, &bound, &offset, &stride), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(stride, 0u);
    // No data, no stride or too few primitives for the kind: refused, nothing drawn.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, sizeof(Vertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, strip, sizeof(Vertex)), D3DERR_INVALIDCALL);
    EXPECT_TRUE(d3d::takeDrawRecords(device_).empty());
    device_->EndScene();
    device_->SetVertexDeclaration(nullptr);
    decl->Release();
    vb->Release();
}

TEST_F(D3D9Test, DefaultPoolIsBudgeted) {
    d3d::AdapterConfig config = d3d::defaultAdapterConfig();
    // The device still comes up with this tiny budget, and a 600-byte buffer leaves exactly 400,
    // so the back buffer and the depth buffer are not charged to it.
    config.videoMemoryBytes = 1000;
    d3d::setAdapterConfig(config);
    IDirect3D9Ex* small = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &small), D3D_OK);
    D3DPRESENT_PARAMETERS pp = windowed();
    ASSERT_EQ(
        small->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr, &device_),
        D3D_OK);
    // The device stays usable after the factory that made it is released by its owner.
    small->Release();
    IDirect3DVertexBuffer9* a = nullptr;
    IDirect3DVertexBuffer9* b = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(600, 0, 0, D3DPOOL_DEFAULT, &a, nullptr), D3D_OK);
    EXPECT_EQ(device_->GetAvailableTextureMem(), 400u);
    // A second 600 does not fit into the remaining 400. The same request in system memory
    // succeeds, because only the default pool is counted.
    EXPECT_EQ(device_->CreateVertexBuffer(600, 0, 0, D3DPOOL_DEFAULT, &b, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device_->CreateVertexBuffer(600, 0, 0, D3DPOOL_SYSTEMMEM, &b, nullptr), D3D_OK);
    b->Release();
    a->Release();
    // Releasing the default-pool buffer gives its 600 bytes back to the budget.
    EXPECT_EQ(device_->GetAvailableTextureMem(), 1000u);
}

TEST_F(D3D9Test, DrawsAreCheckedAgainstTheBoundBuffers) {
    createDevice();
    const Vertex vertices[4] = {
        {0, 0, 0, 0xFFFF0000u}, {1, 0, 0, 0xFF00FF00u}, {0, 1, 0, 0xFF0000FFu}, {1, 1, 0, 0xFFFFFFFFu}};
    IDirect3DVertexBuffer9* vb = vertexBuffer(vertices, sizeof vertices);
    IDirect3DVertexDeclaration9* decl = positionColorDeclaration();

    // The refusals go through the conditions of a draw one at a time: each step supplies what the
    // last one lacked, so the next refusal has a single new cause. The order of the calls
    // therefore matters.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // outside a scene
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no declaration
    device_->SetVertexDeclaration(decl);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no stream
    // A stride of 12 ends where the colour begins, at byte 12, so the declaration reads beyond
    // each vertex.
    device_->SetStreamSource(0, vb, 0, 12);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // colour beyond the stride
    device_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    // A triangle from vertex 2 needs vertices 2, 3 and 4, but the buffer ends with number 3.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), D3DERR_INVALIDCALL);  // past the end
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);

    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    uint16_t* idx = nullptr;
    ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
    // The first triangle is good. The second, 2, 1, 7, names a vertex that the four-vertex buffer
    // does not have, so drawing it has to fail.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 7};
    std::memcpy(idx, indices, sizeof indices);
    ib->Unlock();
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3DERR_INVALIDCALL);  // no indices
    device_->SetIndices(ib);
    // Base vertex 1 is added to the indices 0, 1, 2, so the draw reads vertices 1, 2 and 3.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 3, 0, 1), D3D_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);  // index 7
    // Two triangles from index 3 need indices 3 to 8, and the buffer holds six.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);  // past end
    ASSERT_EQ(device_->EndScene(), D3D_OK);

    auto records = d3d::takeDrawRecords(device_);
    // Of all the draws above just the strip and the first indexed triangle were accepted, and
    // refused ones leave no record.
    ASSERT_EQ(records.size(), 2u);
    const d3d::DrawRecord& strip = records[0];
    EXPECT_FALSE(strip.indexed);
    EXPECT_EQ(strip.primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(strip.primitiveCount, 2u);
    ASSERT_EQ(strip.vertices.size(), 1u);
    ASSERT_EQ(strip.vertices[0].size(), 4 * sizeof(Vertex));
    Vertex last;
    // The fourth vertex is the white one; finding it at offset 48 shows that the record kept the
    // vertices in order and with their full stride.
    std::memcpy(&last, strip.vertices[0].data() + 3 * sizeof(Vertex), sizeof last);
    EXPECT_EQ(last.color, 0xFFFFFFFFu);
    EXPECT_EQ(strip.renderStates[D3DRS_CULLMODE], D3DCULL_NONE);
    // The record keeps the position and the colour, without the end marker.
    ASSERT_EQ(strip.declaration.size(), 2u);
    EXPECT_EQ(strip.declaration[1].Usage, D3DDECLUSAGE_COLOR);

    const d3d::DrawRecord& indexed = records[1];
    EXPECT_TRUE(indexed.indexed);
    EXPECT_EQ(indexed.vertexNumbers, (std::vector<UINT>{1, 2, 3}));
    Vertex first;
    std::memcpy(&first, indexed.vertices[0].data(), sizeof first);
    // The first vertex fetched is number 1, the green one, which confirms that the base vertex was
    // applied to the data and not just to the numbers.
    EXPECT_EQ(first.color, 0xFF00FF00u);
    EXPECT_TRUE(d3d::takeDrawRecords(device_).empty());

    // Bound objects stay alive while bound, and go with the device.
    vb->Release();
    ib->Release();
    decl->Release();
}

TEST_F(D3D9Test, DeclarationsRejectRepeatedUsages) {
    createDevice();
    // Both elements are texture coordinate 0. Their different offsets do not help, because a usage
    // and its index may appear once in a declaration.
    const D3DVERTEXELEMENT9 repeated[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 8, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    EXPECT_EQ(device_->CreateVertexDeclaration(repeated, &decl), D3DERR_INVALIDCALL);
    // The same usage is accepted with indices 0 and 1, here taken from two streams.
    const D3DVERTEXELEMENT9 two[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                     {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                     D3DDECL_END()};
    ASSERT_EQ(device_->CreateVertexDeclaration(two, &decl), D3D_OK);
    UINT count = 0;
    // With a null array only the count is returned. It includes the end marker, so two elements
    // give 3, and the array below must have room for it.
    decl->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    D3DVERTEXELEMENT9 back[3];
    decl->GetDeclaration(back, &count);
    EXPECT_EQ(back[1].Stream, 1);
    // Stream 0xFF is what marks the end of a declaration.
    EXPECT_EQ(back[2].Stream, 0xFF);
    decl->Release();
}

TEST_F(D3D9Test, ClearWritesTheViewportOnly) {
    createDevice();
    // The viewport covers x from 10 to 39 and y from 20 to 59. The pixels checked are its two
    // opposite corners and the neighbours at x = 9 and x = 40, which must keep their first value
    // of 0.
    D3DVIEWPORT9 vp{10, 20, 30, 40, 0.f, 1.f};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 0.25f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* depth = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device_->GetDepthStencilSurface(&depth);
    EXPECT_EQ(d3d::surfacePixel(back, 10, 20), 0xFF336699u);
    EXPECT_EQ(d3d::surfacePixel(back, 39, 59), 0xFF336699u);
    EXPECT_EQ(d3d::surfacePixel(back, 40, 20), 0u);
    EXPECT_EQ(d3d::surfacePixel(back, 9, 20), 0u);
    EXPECT_FLOAT_EQ(d3d::surfaceDepth(depth, 10, 20), 0.25f);
    // Depth outside the viewport is still the 1 it had when the device was made.
    EXPECT_FLOAT_EQ(d3d::surfaceDepth(depth, 0, 0), 1.f);
    // Refused in turn: no buffer named, one rectangle announced without a list, and a depth
    // outside 0 to 1.
    EXPECT_EQ(device_->Clear(0, nullptr, 0, 0, 1.f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 2.f, 0), D3DERR_INVALIDCALL);
    // One pixel wider than the 320-pixel target.
    D3DVIEWPORT9 tooBig{0, 0, 321, 240, 0.f, 1.f};
    EXPECT_EQ(device_->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    // Without a depth buffer, depth clears are refused.
    device_->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0), D3DERR_INVALIDCALL);
    // Target 0 cannot be left empty, unlike the depth buffer taken away above.
    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    back->Release();
    depth->Release();
}

TEST_F(D3D9Test, LossAndResetFollowTheCooperativeLevel) {
    createDevice();
    // Set to a value other than the default, so the check after the reset can tell whether the
    // states went back to their defaults.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    d3d::loseDevice(device_);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = windowed();
    // While the device is lost even valid parameters are refused. Reset can work only once
    // restoreDevice has moved the device from lost to not reset.
    EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST);
    d3d::restoreDevice(device_);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS bad = windowed();
    bad.AutoDepthStencilFormat = D3DFMT_A8;
    // A reset that fails must leave the device waiting for another one, so it still reports not
    // reset and the good parameters can follow.
    EXPECT_EQ(device_->Reset(&bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    // Starts at 1 so that a call which wrote nothing would fail the check for 0.
    DWORD value = 1;
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The Present refused during the loss is not counted.
    EXPECT_EQ(d3d::presentCount(device_), 1u);
}

TEST_F(D3D9Test, PlainDeviceResetNeedsDefaultPoolReleased) {
    D3DPRESENT_PARAMETERS pp = windowed();
    IDirect3DDevice9* plain = nullptr;
    // Made by CreateDevice and not CreateDeviceEx: such a device cannot be reset while its user
    // still holds a default-pool resource. The first Reset fails because of vb, and the same call
    // works once vb is released.
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &plain), D3D_OK);
    IDirect3DVertexBuffer9* vb = nullptr;
    plain->CreateVertexBuffer(16, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr);
    EXPECT_EQ(plain->Reset(&pp), D3DERR_INVALIDCALL);
    vb->Release();
    EXPECT_EQ(plain->Reset(&pp), D3D_OK);
    plain->Release();
}

// Draws from user memory stream through one buffer of the device's, made again only for a draw larger than it
// (doubling), each draw's record holding its own vertices only; the buffer does not keep a plain device from its
// reset.
TEST_F(D3D9Test, DrawsFromUserMemoryShareOneBufferThatGrowsByDoubling) {
    D3DPRESENT_PARAMETERS pp = windowed();
    IDirect3DDevice9* plain = nullptr;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &plain), D3D_OK);
    d3d::keepDrawRecords(plain, true);
    IDirect3DVertexDeclaration9* decl = nullptr;
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(plain->CreateVertexDeclaration(elements, &decl), D3D_OK);
    plain->SetVertexDeclaration(decl);
    Vertex points[40];
    // Each point has its own position and a colour from 1 to 40, so no two stretches of the array
    // look alike.
    for (int i = 0; i < 40; ++i) points[i] = {static_cast<float>(i) / 40.f, 0.f, 0.5f, 0xFF000000u | (i + 1u)};
    struct Case {
        UINT points;
        int buffersMade;
    };
    // 4 points make the buffer; fewer or as many fit; 5 double it to 8, 9 to 16, 40 past the doubling to 40.
    const Case cases[] = {{4, 1}, {3, 1}, {4, 1}, {5, 2}, {1, 2}, {8, 2}, {9, 3}, {16, 3}, {40, 4}, {2, 4}};
    ASSERT_EQ(plain->BeginScene(), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        // Each draw starts at another point, so that a record with the last draw's vertices shows.
        const Vertex* first = points + (40 - c.points);
        ASSERT_EQ(plain->DrawPrimitiveUP(D3DPT_POINTLIST, c.points, first, sizeof(Vertex)), D3D_OK);
        const std::vector<d3d::DrawRecord> records = d3d::takeDrawRecords(plain);
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].vertices[0].size(), c.points * sizeof(Vertex));
        EXPECT_EQ(std::memcmp(records[0].vertices[0].data(), first, c.points * sizeof(Vertex)), 0);
        // The device's own buffer is created through the counted call, so the count shows when it
        // was replaced. Nothing else in this test creates a vertex buffer.
        EXPECT_EQ(d3d::callCount(plain, "CreateVertexBuffer"), c.buffersMade);
    }
    EXPECT_EQ(plain->EndScene(), D3D_OK);
    plain->SetVertexDeclaration(nullptr);
    // Succeeds although the shared buffer exists and this device refuses a reset while a user's
    // default-pool buffer is alive.
    EXPECT_EQ(plain->Reset(&pp), D3D_OK);
    // After the reset the buffer is made again.
    plain->SetVertexDeclaration(decl);
    EXPECT_EQ(plain->BeginScene(), D3D_OK);
    EXPECT_EQ(plain->DrawPrimitiveUP(D3DPT_POINTLIST, 2, points, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(plain->EndScene(), D3D_OK);
    // Four from the cases and one after the reset, which leaves the counts alone. Two points would
    // have fitted the old buffer, so the fifth creation shows that it was given up.
    EXPECT_EQ(d3d::callCount(plain, "CreateVertexBuffer"), 5);
    plain->SetVertexDeclaration(nullptr);
    decl->Release();
    // This device is not in device_, so the fixture does not release it.
    plain->Release();
}

TEST_F(D3D9Test, EventQueriesAnswerAfterTheirLatency) {
    createDevice();
    IDirect3DQuery9* query = nullptr;
    EXPECT_EQ(device_->CreateQuery(D3DQUERYTYPE_VCACHE, &query), D3DERR_NOTAVAILABLE);
    // A null pointer only asks whether the query type is supported; nothing is created.
    EXPECT_EQ(device_->CreateQuery(D3DQUERYTYPE_EVENT, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    // An event marks one moment and has no beginning.
    EXPECT_EQ(query->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL);
    // Set before the issue it applies to. Of the three polls that follow, the first two use up the
    // latency and the third brings the answer.
    d3d::setQueryLatency(2);
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    BOOL done = FALSE;
    EXPECT_EQ(query->GetData(&done, sizeof done, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(&done, sizeof done, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(&done, sizeof done, D3DGETDATA_FLUSH), S_OK);
    EXPECT_TRUE(done);
    d3d::loseDevice(device_);
    // Losing the device overrides a result that was already there, so a caller that polls in a
    // loop learns of the loss instead of waiting on.
    EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), D3DERR_DEVICELOST);
    query->Release();
}

// The picture is what the screen shows: opaque even where the back buffer's alpha was cleared to 0.
TEST_F(D3D9Test, PresentWritesTheBackBufferAsAnOpaquePng) {
    for (unsigned alpha : {255u, 0u}) {
        const TempFolder folder("d3d9frames");
        {
            // In force while the device is made and presents, and put back at the end of this
            // block. The folder outlives the block, so the picture can still be read below.
            const ScopedEnvironmentVariable saveFrames("PLATFORM_D3D9_FRAMES_DIR", folder.path());
            createDevice();
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(alpha, 200, 100, 50), 1.f, 0);
            ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        }
        // Numbers start at 1 for a new device. Each round has its own device and folder, so the
        // name is the same in both.
        const std::string file = folder / "frame_000001.png";
        // Asking for four channels gives red, green, blue and alpha for each pixel, so the first
        // four bytes are the top left pixel.
        const d3dximage::PngPicture png = d3dximage::readPng(file, 4);
        ASSERT_FALSE(png.empty()) << alpha;
        const int w = png.width, h = png.height;
        const unsigned char* pixels = png.data();
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        EXPECT_EQ(pixels[0], 200) << alpha;
        EXPECT_EQ(pixels[1], 100) << alpha;
        EXPECT_EQ(pixels[2], 50) << alpha;
        // In the second round the back buffer held alpha 0, yet the file must hold 255, with the
        // colours not changed by the alpha.
        EXPECT_EQ(pixels[3], 255) << alpha;
        device_->Release();
        // createDevice overwrites device_ in the next round, and TearDown releases it if it is not
        // null, so the pointer must not keep the released device.
        device_ = nullptr;
    }
}

TEST_F(D3D9Test, InjectedFailuresReturnTheirCode) {
    createDevice();
    // The last argument limits the injection to two calls; the third runs normally. All three are
    // counted, so a failed call can be seen in the counts as well.
    d3d::failCalls("SetStreamSource", D3DERR_DRIVERINTERNALERROR, 2);
    EXPECT_EQ(device_->SetStreamSource(0, nullptr, 0, 0), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device_->SetStreamSource(0, nullptr, 0, 0), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(device_->SetStreamSource(0, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(d3d::callCount(device_, "SetStreamSource"), 3);
    d3d::resetCallCounts(device_);
    EXPECT_EQ(d3d::callCount(device_, "SetStreamSource"), 0);
}

TEST_F(D3D9Test, CallsAreCountedByNameOnEachDeviceApart) {
    createDevice();
    IDirect3DDevice9Ex* other = nullptr;
    D3DPRESENT_PARAMETERS pp = windowed();
    ASSERT_EQ(
        d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr, &other),
        D3D_OK);
    // The devices get different numbers of the same call, 3 and 1, so a count shared between them
    // would give 4 and be noticed.
    for (int i = 0; i < 3; ++i) device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    other->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->GetAvailableTextureMem();
    DWORD value = 0;
    // Asked of the second device alone, so the first must show 0 for this name, as the second does
    // for GetAvailableTextureMem.
    other->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(d3d::callCount(device_, "SetRenderState"), 3);
    EXPECT_EQ(d3d::callCount(other, "SetRenderState"), 1);
    EXPECT_EQ(d3d::callCount(device_, "GetAvailableTextureMem"), 1);
    EXPECT_EQ(d3d::callCount(other, "GetAvailableTextureMem"), 0);
    EXPECT_EQ(d3d::callCount(device_, "GetRenderState"), 0);
    EXPECT_EQ(d3d::callCount(other, "GetRenderState"), 1);
    d3d::resetCallCounts(device_);
    EXPECT_EQ(d3d::callCount(device_, "SetRenderState"), 0);
    EXPECT_EQ(d3d::callCount(other, "SetRenderState"), 1) << "a reset leaves the other device's counts";
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    EXPECT_EQ(d3d::callCount(device_, "SetRenderState"), 1);
    other->Release();
}

TEST_F(D3D9Test, ThreadsCallingOneDeviceAtOnceEachHaveEveryCallCounted) {
    createDevice();
    const Vertex points[] = {{0.f, 0.f, 0.5f, 0xFFFFFFFFu}, {0.5f, 0.5f, 0.5f, 0xFF00FF00u}};
    IDirect3DVertexDeclaration9* decl = positionColorDeclaration();
    // The scene, the declaration and its cleanup belong to the main thread; the others only draw
    // in between and are joined before EndScene.
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->SetVertexDeclaration(decl);
    constexpr int kThreads = 4, kRounds = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, as the loop changes it while threads are already
        // running. The rest is captured by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                device_->SetRenderState(D3DRS_POINTSIZE, static_cast<DWORD>(t));
                DWORD value = 0;
                // The value is not checked, because another thread may set the state between the
                // two calls. Only the counts are certain.
                device_->GetRenderState(D3DRS_POINTSIZE, &value);
                // Fills the device's buffer and draws through the device's calls, taking the lock again inside.
                EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 2, points, sizeof(Vertex)), D3D_OK);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    // 4 threads with 50 rounds each: 200 calls of every kind. A count that lost updates between
    // threads would come out lower.
    constexpr int kCalls = kThreads * kRounds;
    EXPECT_EQ(d3d::callCount(device_, "SetRenderState"), kCalls);
    EXPECT_EQ(d3d::callCount(device_, "GetRenderState"), kCalls);
    EXPECT_EQ(d3d::callCount(device_, "DrawPrimitiveUP"), kCalls);
    // Each draw from user memory passes through DrawPrimitive inside the device, and that inner
    // call is counted under its own name.
    EXPECT_EQ(d3d::callCount(device_, "DrawPrimitive"), kCalls);
    // Their vertices all go through the device's one buffer.
    EXPECT_EQ(d3d::callCount(device_, "CreateVertexBuffer"), 1);
    EXPECT_EQ(d3d::drawCount(device_), static_cast<UINT>(kCalls));
    device_->SetVertexDeclaration(nullptr);
    decl->Release();
}

TEST_F(D3D9Test, AStateBlockPutsBackTheStatesItCaptured) {
    createDevice();
    ASSERT_NE(device_, nullptr);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    // Values unlike the defaults are set first, so that what Apply brings back cannot be mistaken
    // for a fresh device's states.
    const D3DVIEWPORT9 corner{8, 8, 64, 48, 0.0f, 1.0f};
    device_->SetViewport(&corner);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetTexture(0, texture);
    IDirect3DStateBlock9* block = nullptr;
    // Zero is not one of the state block types.
    EXPECT_EQ(device_->CreateStateBlock(static_cast<D3DSTATEBLOCKTYPE>(0), &block), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    // Changed after the capture, the texture held by the block alone.
    const D3DVIEWPORT9 whole{0, 0, 320, 240, 0.0f, 1.0f};
    device_->SetViewport(&whole);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetTexture(0, nullptr);
    texture->Release();
    // The texture was unbound and released above, so it exists here only through the block's own
    // reference. Binding it again shows that the capture kept the object alive.
    ASSERT_EQ(block->Apply(), D3D_OK);
    D3DVIEWPORT9 viewport{};
    DWORD cull = 0, z = 0, filter = 0;
    device_->GetViewport(&viewport);
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    device_->GetRenderState(D3DRS_ZENABLE, &z);
    device_->GetSamplerState(0, D3DSAMP_MAGFILTER, &filter);
    IDirect3DBaseTexture9* bound = nullptr;
    device_->GetTexture(0, &bound);
    EXPECT_EQ(viewport.X, 8u);
    EXPECT_EQ(viewport.Width, 64u);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(z, static_cast<DWORD>(D3DZB_TRUE));
    EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_NE(bound, nullptr);
    // GetTexture adds a reference, which has to be given back for the count of live objects to
    // come out even.
    if (bound) bound->Release();
    // A capture takes the states of now.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Replaces what the block held. Apply must now bring back CCW, the state at this moment, and
    // not the CW of the first capture.
    ASSERT_EQ(block->Capture(), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    block->Apply();
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
    device_->SetTexture(0, nullptr);
    block->Release();
}

TEST_F(D3D9Test, APureDeviceKeepsItsStatesInAStateBlockThoughItAnswersNoQuery) {
    D3DPRESENT_PARAMETERS pp = windowed();
    ASSERT_EQ(d3d_->CreateDeviceEx(0, D3DDEVTYPE_HAL, window_,
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, &pp, nullptr, &device_),
              D3D_OK);
    DWORD cull = 0;
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // A pure device refuses to report its states, so the test cannot read the cull mode back and
    // looks at a draw record instead.
    EXPECT_EQ(device_->GetRenderState(D3DRS_CULLMODE, &cull), D3DERR_INVALIDCALL);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The block has to work from the device's own states, as asking through the refused query
    // would give it nothing. Without this call the draw would be recorded with D3DCULL_NONE.
    ASSERT_EQ(block->Apply(), D3D_OK);
    // The draw shows the state the block put back.
    IDirect3DVertexDeclaration9* declaration = positionDeclaration();
    ASSERT_NE(declaration, nullptr);
    device_->SetVertexDeclaration(declaration);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    d3d::keepDrawRecords(device_, true);
    // Drops any earlier records, so the one expected below is this draw's.
    d3d::takeDrawRecords(device_);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, 3 * sizeof(float)), D3D_OK);
    const std::vector<d3d::DrawRecord> records = d3d::takeDrawRecords(device_);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    device_->SetVertexDeclaration(nullptr);
    declaration->Release();
    block->Release();
}

TEST_F(D3D9Test, DrawRecordsNameTheTargetTheyWriteAndTheTexturesTheyRead) {
    createDevice();
    ASSERT_NE(device_, nullptr);
    IDirect3DTexture9* first = nullptr;
    IDirect3DTexture9* second = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &first, nullptr),
        D3D_OK);
    ASSERT_EQ(
        device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &second, nullptr),
        D3D_OK);
    IDirect3DSurface9 *firstLevel = nullptr, *secondLevel = nullptr, *backBuffer = nullptr, *depth = nullptr;
    ASSERT_EQ(first->GetSurfaceLevel(0, &firstLevel), D3D_OK);
    ASSERT_EQ(second->GetSurfaceLevel(0, &secondLevel), D3D_OK);
    // Kept not only for its number: the third draw needs the back buffer and the depth surface
    // again after they have been replaced.
    ASSERT_EQ(device_->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);

    // Every object its own number; a texture's level answers with the texture's.
    const UINT firstId = d3d::resourceId(first), secondId = d3d::resourceId(second);
    const UINT backId = d3d::resourceId(backBuffer), depthId = d3d::resourceId(depth);
    EXPECT_NE(firstId, 0u);
    EXPECT_NE(firstId, secondId);
    EXPECT_NE(backId, 0u);
    EXPECT_NE(depthId, 0u);
    EXPECT_NE(backId, firstId);
    EXPECT_NE(backId, depthId);
    // Rendering goes to a surface and sampling reads a texture. Sharing one number lets a draw
    // that writes a texture be matched with a later draw that reads it.
    EXPECT_EQ(d3d::resourceId(firstLevel), firstId);
    EXPECT_EQ(d3d::resourceId(nullptr), 0u);

    IDirect3DVertexDeclaration9* declaration = positionDeclaration();
    ASSERT_NE(declaration, nullptr);
    device_->SetVertexDeclaration(declaration);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    d3d::keepDrawRecords(device_, true);
    d3d::takeDrawRecords(device_);
    // Into both textures at once (slots 0 and 1) with nothing bound; then into the second alone, reading the first
    // on stage 3, without depth; then into the back buffer, reading the second on stage 0.
    device_->SetRenderTarget(0, firstLevel);
    device_->SetRenderTarget(1, secondLevel);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, 3 * sizeof(float)), D3D_OK);
    // Slot 1 is emptied before its surface moves to slot 0, so the same surface is not bound to
    // both at once.
    device_->SetRenderTarget(1, nullptr);
    device_->SetRenderTarget(0, secondLevel);
    device_->SetDepthStencilSurface(nullptr);
    device_->SetTexture(3, first);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, 3 * sizeof(float)), D3D_OK);
    device_->SetRenderTarget(0, backBuffer);
    device_->SetDepthStencilSurface(depth);
    device_->SetTexture(3, nullptr);
    device_->SetTexture(0, second);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, 3 * sizeof(float)), D3D_OK);
    const std::vector<d3d::DrawRecord> records = d3d::takeDrawRecords(device_);
    d3d::keepDrawRecords(device_, false);
    ASSERT_EQ(device_->EndScene(), D3D_OK);

    struct Expected {
        UINT target, secondTarget, depth;
        int stage;  // the one stage with a texture, or -1
        UINT texture;
    };
    // One row for each draw, in order: both textures with depth and no input, the second texture
    // reading the first on stage 3, and the back buffer reading the second on stage 0.
    const Expected expected[] = {
        {firstId, secondId, depthId, -1, 0}, {secondId, 0, 0, 3, firstId}, {backId, 0, depthId, 0, secondId}};
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].renderTargets[0], expected[i].target);
        EXPECT_EQ(records[i].renderTargets[1], expected[i].secondTarget);
        EXPECT_EQ(records[i].renderTargets[2], 0u);
        EXPECT_EQ(records[i].renderTargets[3], 0u);
        EXPECT_EQ(records[i].depthStencil, expected[i].depth);
        // Goes through every stage and not just the expected one, so a texture left bound from an
        // earlier draw would show. With stage at -1 all of them must be 0.
        for (size_t stage = 0; stage < records[i].textures.size(); ++stage) {
            EXPECT_EQ(records[i].textures[stage],
                      static_cast<int>(stage) == expected[i].stage ? expected[i].texture : 0u)
                << "stage " << stage;
        }
    }

    // The second texture is still bound for the last draw; unbinding it lets the releases below
    // end its life. Each surface fetched above carries a reference of its own, so it is released
    // apart from its texture.
    device_->SetTexture(0, nullptr);
    device_->SetVertexDeclaration(nullptr);
    declaration->Release();
    depth->Release();
    backBuffer->Release();
    secondLevel->Release();
    firstLevel->Release();
    second->Release();
    first->Release();
}
