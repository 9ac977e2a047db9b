// Textures, surfaces and the D3DX texture functions of the software device,
// with ImageMagick's convert as an outside reader and writer of the files.
#include <gtest/gtest.h>

#include <d3d9.h>
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport/TempFolder.h"

#include "DeviceTestSupport.h"

namespace d3d = platform::d3d9;

namespace {
// Exercises texture creation, locking, copying, drawing and the D3DX load, save and fill
// functions, and checks the results texel by texel. The fixture counts live objects before it
// makes the device and again after it is gone, so a test that forgets one Release fails in
// TearDown. Tests get textures through a helper, write them through a lock and read them back
// through level surfaces. The later tests send images through DDS and PNG in memory, and through
// files shared with an outside converter. Adapter settings outlast a test, so SetUp puts the
// defaults back before it creates the device.
class D3D9TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the device exists, so the device and everything it owns must be gone again
        // for the count to match.
        baseline_ = d3d::liveObjectCount();
        // The memory budget test leaves a small adapter behind; this has to be undone before the
        // device reads the settings.
        d3d::setAdapterConfig(d3d::defaultAdapterConfig());
        d3d::clearFailures();
        target_.emplace("D3D9TextureTestClass", 64, 64);
        device_ = target_->device();
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        device_ = nullptr;
        // Destroying the target comes before the count, since its own objects are not part of the
        // baseline.
        target_.reset();
        d3d::clearFailures();
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }
    // Returns a reference that the caller must release, or null after a recorded failure that does
    // not stop the test. Passing 0 levels asks for the full chain down to 1 x 1.
    IDirect3DTexture9* texture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(device_->CreateTexture(w, h, levels, usage, format, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
        return t;
    }
    // Writes ARGB texels into level 0 of a dynamic A8R8G8B8 texture.
    void fill(IDirect3DTexture9* t, UINT w, UINT h, DWORD (*colour)(UINT, UINT)) {
        D3DLOCKED_RECT r{};
        ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y) {
            for (UINT x = 0; x < w; ++x) {
                const DWORD c = colour(x, y);
                // Rows are stepped by the pitch the lock reported and not by w * 4, as the two
                // need not be equal.
                std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + x * 4, &c, 4);
            }
        }
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    }
    // Reads through a level surface, so it also works for textures that cannot be locked.
    DWORD texel(IDirect3DTexture9* t, UINT level, UINT x, UINT y) {
        IDirect3DSurface9* s = nullptr;
        t->GetSurfaceLevel(level, &s);
        const DWORD v = d3d::surfacePixel(s, x, y);
        // The level's reference keeps the texture alive, so it is returned before leaving.
        s->Release();
        return v;
    }

    size_t baseline_ = 0;
    std::optional<TestDevice> target_;
    // Borrowed from target_, which owns the device; valid until that is reset.
    IDirect3DDevice9Ex* device_ = nullptr;
};

// Red depends on x alone and green on y alone, so a swapped or shifted texel shows up. Texel (3,
// 2) gives 0xFF302028.
DWORD gradient(UINT x, UINT y) { return D3DCOLOR_ARGB(0xFF, x * 16, y * 16, (x + y) * 8); }

TEST_F(D3D9TextureTest, LevelsPitchesAndBlockSizes) {
    struct Case {
        D3DFORMAT format;
        UINT width, height;
        // Bytes in one row of texels, or in one row of 4 x 4 blocks for compressed formats. DXT1
        // at 16 wide has 4 blocks of 8 bytes, so 32; DXT5 at 6 wide rounds up to 2 blocks of 16
        // bytes, also 32. L8 at 10 wide expects 10, with no padding.
        INT pitch0;
        UINT rows0;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 16, 8, 64, 8}, {D3DFMT_L8, 10, 3, 10, 3},  {D3DFMT_A16B16G16R16F, 4, 4, 32, 4},
        {D3DFMT_DXT1, 16, 16, 32, 4},    {D3DFMT_DXT5, 6, 6, 32, 2},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* t = texture(c.width, c.height, 0, D3DUSAGE_DYNAMIC, c.format);
        ASSERT_NE(t, nullptr);
        D3DLOCKED_RECT r{};
        ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        EXPECT_EQ(r.Pitch, c.pitch0) << c.format;
        // The refused second lock must not disturb the first, which the successful unlock
        // afterwards confirms.
        EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3DERR_INVALIDCALL) << "a level locks once";
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        D3DSURFACE_DESC desc{};
        // The last level of a full chain is 1 x 1 even for uneven sizes: 10 x 3 goes to 5 x 1, 2 x
        // 1 and 1 x 1.
        ASSERT_EQ(t->GetLevelDesc(t->GetLevelCount() - 1, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 1u);
        EXPECT_EQ(desc.Height, 1u);
        t->Release();
    }
    // Compressed levels lock whole blocks only.
    IDirect3DTexture9* t = texture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_DXT1);
    D3DLOCKED_RECT r{};
    // The rectangles are left, top, right, bottom. The first covers exactly one 4 x 4 block; the
    // second starts at x = 2, in the middle of one.
    const RECT inside{4, 4, 8, 8}, across{2, 0, 8, 4};
    EXPECT_EQ(t->LockRect(0, &r, &across, 0), D3DERR_INVALIDCALL);
    // Succeeds right after the refusal, so a refused lock does not leave the level locked.
    ASSERT_EQ(t->LockRect(0, &r, &inside, 0), D3D_OK);
    t->UnlockRect(0);
    t->Release();
    // A texture asking for more levels than its chain has is refused.
    IDirect3DTexture9* none = nullptr;
    // An 8 x 8 chain has four levels (8, 4, 2, 1), so five is one too many.
    EXPECT_EQ(device_->CreateTexture(8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &none, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(D3D9TextureTest, DefaultPoolTexturesLockOnlyWhenDynamic) {
    IDirect3DTexture9* plain = texture(8, 8, 1, 0, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* target = texture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8);
    D3DLOCKED_RECT r{};
    EXPECT_EQ(plain->LockRect(0, &r, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(target->LockRect(0, &r, nullptr, 0), D3DERR_INVALIDCALL);
    // The structure is still null after two refused locks, so a caller is not handed a pointer to
    // memory it may not write.
    EXPECT_EQ(r.pBits, nullptr);
    plain->Release();
    target->Release();
    IDirect3DTexture9* mem = nullptr;
    // System memory can be locked without the dynamic usage flag.
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &mem, nullptr), D3D_OK);
    EXPECT_EQ(mem->LockRect(0, &r, nullptr, 0), D3D_OK);
    mem->UnlockRect(0);
    mem->Release();
    // 9Ex devices have no managed pool.
    IDirect3DTexture9* managed = nullptr;
    EXPECT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(D3D9TextureTest, TextureMemoryIsABudget) {
    // The test works with the difference, so memory the device already uses for its own surfaces
    // does not matter.
    const UINT before = device_->GetAvailableTextureMem();
    IDirect3DTexture9* t = texture(64, 64, 0, 0, D3DFMT_A8R8G8B8);
    // 64x64 to 1x1 at 4 bytes a texel.
    EXPECT_EQ(before - device_->GetAvailableTextureMem(), 4u * (4096 + 1024 + 256 + 64 + 16 + 4 + 1));
    t->Release();
    // Releasing the texture has to give back the full amount.
    EXPECT_EQ(device_->GetAvailableTextureMem(), before);
    d3d::AdapterConfig small = d3d::defaultAdapterConfig();
    small.videoMemoryBytes = 1u << 20;
    d3d::setAdapterConfig(small);
    // The budget is the adapter's when the device is made; this one keeps its own.
    IDirect3DTexture9* big = nullptr;
    // 8192 x 8192 texels of 16 bytes come to 2^30 bytes for the single level, more than the budget
    // this device was made with.
    EXPECT_EQ(device_->CreateTexture(8192, 8192, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &big, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(big, nullptr);
}

TEST_F(D3D9TextureTest, CubeAndVolumeLevels) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(16, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    // An edge of 16 halves through 8, 4 and 2 to 1, which makes five levels.
    EXPECT_EQ(cube->GetLevelCount(), 5u);
    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &face), D3D_OK);
    D3DSURFACE_DESC desc{};
    face->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 8u);
    face->Release();
    D3DLOCKED_RECT r{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &r, nullptr, 0), D3D_OK);
    // 16 texels of 4 bytes each.
    EXPECT_EQ(r.Pitch, 64);
    cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0);
    cube->Release();

    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(
        device_->CreateVolumeTexture(8, 4, 2, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &volume, nullptr),
        D3D_OK);
    // The chain runs until the largest side is 1: 8 x 4 x 2, 4 x 2 x 1, 2 x 1 x 1 and 1 x 1 x 1.
    EXPECT_EQ(volume->GetLevelCount(), 4u);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    EXPECT_EQ(box.RowPitch, 32);
    // A slice is 4 rows of 32 bytes.
    EXPECT_EQ(box.SlicePitch, 128);
    volume->UnlockBox(0);
    // The fields are left, top, right, bottom, front, back, so this box is 2 x 2 texels in the
    // second slice alone.
    const D3DBOX part{2, 1, 4, 3, 1, 2};
    ASSERT_EQ(volume->LockBox(0, &box, &part, 0), D3D_OK);
    volume->UnlockBox(0);
    D3DVOLUME_DESC vdesc{};
    volume->GetLevelDesc(3, &vdesc);
    EXPECT_EQ(vdesc.Width, 1u);
    EXPECT_EQ(vdesc.Depth, 1u);
    volume->Release();
}

// Texel storage is not cleared by hand: a new surface or volume must still read zeros where one just freed held
// other bytes (a small block the heap hands straight back, a large one from fresh pages).
TEST_F(D3D9TextureTest, ANewSurfaceOrVolumeReadsZerosWhereAFreedOneWasWritten) {
    const auto allZero = [](const BYTE* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] != 0) return false;
        }
        return true;
    };
    // At 4 bytes a texel the surfaces take 4 KiB and 4 MiB, and the volumes below 1 KiB and 1 MiB.
    for (const UINT side : {32u, 1024u}) {
        SCOPED_TRACE(side);
        // The first round dirties its storage and frees it; the second is the one that could be
        // given those bytes again.
        for (int round = 0; round < 2; ++round) {
            IDirect3DSurface9* surface = nullptr;
            ASSERT_EQ(
                device_->CreateOffscreenPlainSurface(side, side, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr),
                D3D_OK);
            D3DLOCKED_RECT r{};
            ASSERT_EQ(surface->LockRect(&r, nullptr, 0), D3D_OK);
            // Counting by pitch covers all the locked memory, including any padding at the row
            // ends.
            const size_t bytes = static_cast<size_t>(r.Pitch) * side;
            EXPECT_TRUE(allZero(static_cast<const BYTE*>(r.pBits), bytes)) << "round " << round;
            // Written after the check, so that the next round finds non-zero bytes if the storage
            // is reused uncleared.
            std::memset(r.pBits, 0xAB, bytes);
            surface->UnlockRect();
            // The surface must be freed before the next round creates its own, or the storage
            // could not be handed on.
            surface->Release();
        }
        for (int round = 0; round < 2; ++round) {
            IDirect3DVolumeTexture9* volume = nullptr;
            ASSERT_EQ(device_->CreateVolumeTexture(side / 4, side / 4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_DEFAULT, &volume, nullptr),
                      D3D_OK);
            D3DLOCKED_BOX box{};
            ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
            // The volume is four slices deep, so this spans all of it.
            const size_t bytes = static_cast<size_t>(box.SlicePitch) * 4;
            EXPECT_TRUE(allZero(static_cast<const BYTE*>(box.pBits), bytes)) << "round " << round;
            std::memset(box.pBits, 0xCD, bytes);
            volume->UnlockBox(0);
            volume->Release();
        }
    }
}

TEST_F(D3D9TextureTest, LevelSurfacesShareTheTexturesCount) {
    IDirect3DTexture9* t = texture(8, 8, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(1, &level), D3D_OK);
    // The texture lives while its level is held.
    t->Release();
    D3DSURFACE_DESC desc{};
    // The texture's own reference is gone by now, so the description can be read just because the
    // level holds the shared count.
    EXPECT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    // The last reference to the pair: reaching 0 here frees the texture together with its level.
    EXPECT_EQ(level->Release(), 0u);
}

TEST_F(D3D9TextureTest, RenderTargetsClearStretchAndReadBack) {
    IDirect3DTexture9* a = texture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* b = texture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8);
    // Each of these three is filled by a getter that adds a reference, so all three are in the
    // release list at the end.
    IDirect3DSurface9 *sa = nullptr, *sb = nullptr, *back = nullptr;
    a->GetSurfaceLevel(0, &sa);
    b->GetSurfaceLevel(0, &sb);
    device_->GetRenderTarget(0, &back);
    // Two targets at once: one clear reaches both.
    ASSERT_EQ(device_->SetRenderTarget(0, sa), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(1, sb), D3D_OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.f, 0), D3D_OK);
    EXPECT_EQ(d3d::surfacePixel(sa, 15, 15), 0xFF102030u);
    EXPECT_EQ(d3d::surfacePixel(sb, 0, 0), 0xFF102030u);
    // Slot 1 is emptied so that later clears do not reach the second texture as well.
    device_->SetRenderTarget(1, nullptr);
    device_->SetRenderTarget(0, back);

    // A stretch into the back buffer doubles each texel.
    IDirect3DTexture9* src = texture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8);
    fill(src, 4, 4, gradient);
    IDirect3DSurface9* ss = nullptr;
    src->GetSurfaceLevel(0, &ss);
    const RECT dst{0, 0, 8, 8};
    ASSERT_EQ(device_->StretchRect(ss, nullptr, back, &dst, D3DTEXF_POINT), D3D_OK);
    // The 4 x 4 source fills 8 x 8 pixels, so pixel (7, 5) comes from texel (7 / 2, 5 / 2) = (3,
    // 2).
    EXPECT_EQ(d3d::surfacePixel(back, 7, 5), gradient(3, 2));
    EXPECT_EQ(d3d::surfacePixel(back, 0, 1), gradient(0, 0));
    // Into a format of another kind: converted.
    IDirect3DTexture9* half = texture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F);
    IDirect3DSurface9* sh = nullptr;
    half->GetSurfaceLevel(0, &sh);
    // The sizes are equal, so this copy changes the texel format and scales nothing.
    ASSERT_EQ(device_->StretchRect(ss, nullptr, sh, nullptr, D3DTEXF_NONE), D3D_OK);
    // Not into a texture that is no render target, nor from the system pool.
    EXPECT_EQ(device_->StretchRect(sh, nullptr, ss, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);

    // Read back: a system-memory surface of the same size and format only.
    IDirect3DSurface9* mem = nullptr;
    // Matches the 16 x 16 targets in size and format, as the read-back requires.
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &mem, nullptr), D3D_OK);
    ASSERT_EQ(device_->GetRenderTargetData(sa, mem), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(mem->LockRect(&r, nullptr, D3DLOCK_READONLY), D3D_OK);
    DWORD first = 0;
    std::memcpy(&first, r.pBits, 4);
    EXPECT_EQ(first, 0xFF102030u);
    mem->UnlockRect();
    // Refused because the destination is a 4 x 4 texture in the default pool and not a
    // system-memory surface.
    EXPECT_EQ(device_->GetRenderTargetData(sa, ss), D3DERR_INVALIDCALL);
    // Refused the other way round: the source is not a render target.
    EXPECT_EQ(device_->GetRenderTargetData(ss, mem), D3DERR_INVALIDCALL);

    // Multisampled targets resolve by StretchRect, one size to the same.
    IDirect3DSurface9* ms = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &ms, nullptr),
              D3D_OK);
    IDirect3DSurface9* lockable = nullptr;
    // A multisampled target cannot be lockable, so the same call with the lockable flag set has to
    // fail.
    EXPECT_EQ(
        device_->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, TRUE, &lockable, nullptr),
        D3DERR_INVALIDCALL);
    // The clear is the way to give the multisampled surface known content, since it cannot be
    // locked.
    device_->SetRenderTarget(0, ms);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFABCDEFu, 1.f, 0);
    device_->SetRenderTarget(0, back);
    ASSERT_EQ(device_->StretchRect(ms, nullptr, sb, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(d3d::surfacePixel(sb, 3, 3), 0xFFABCDEFu);
    // The destination rectangle is 8 x 8 for a 16 x 16 source, and a resolve may not scale.
    EXPECT_EQ(device_->StretchRect(ms, nullptr, sb, &dst, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    // Samples have to be resolved first; they cannot be read back directly.
    EXPECT_EQ(device_->GetRenderTargetData(ms, mem), D3DERR_INVALIDCALL);

    // Depth: whole surfaces of one size and format.
    IDirect3DSurface9 *d1 = nullptr, *d2 = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &d1, nullptr),
              D3D_OK);
    ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &d2, nullptr),
              D3D_OK);
    // A 16 x 16 target goes with the 16 x 16 depth surface, because a depth surface may not be
    // smaller than the colour target and the back buffer is 64 x 64.
    device_->SetRenderTarget(0, sa);
    device_->SetDepthStencilSurface(d1);
    device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0);
    device_->SetRenderTarget(0, back);
    // The depth surface is unbound before it becomes the source of a copy.
    device_->SetDepthStencilSurface(nullptr);
    ASSERT_EQ(device_->StretchRect(d1, nullptr, d2, nullptr, D3DTEXF_NONE), D3D_OK);
    // The comparison has a small tolerance, which allows for rounding in the 24-bit depth format.
    EXPECT_FLOAT_EQ(d3d::surfaceDepth(d2, 5, 5), 0.25f);
    // Depth cannot be copied in part, so a source rectangle is refused.
    EXPECT_EQ(device_->StretchRect(d1, &dst, d2, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);

    // Everything the test obtained is released once here, textures and their levels alike, so that
    // the live count returns to its baseline.
    for (IUnknown* o : std::initializer_list<IUnknown*>{sa, sb, back, a, b, ss, src, sh, half, mem, ms, d1, d2}) {
        o->Release();
    }
}

TEST_F(D3D9TextureTest, TrianglesAreRasterisedWithCullingDepthAndBlending) {
    // The layout is 12 bytes of position followed by a 4-byte colour, which the vertex elements
    // below repeat as offsets 0 and 12.
    struct V {
        float x, y, z;
        DWORD c;
    };
    // Clockwise on the screen: (-1, 1) top left, (1, 1) top right, (-1, -1) bottom left.
    const V clockwise[3] = {{-1, 1, 0.5f, 0x80FF0000u}, {1, 1, 0.5f, 0x80FF0000u}, {-1, -1, 0.5f, 0x80FF0000u}};
    // Exchanging the last two corners reverses the winding and keeps the same triangle.
    const V counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    IDirect3DVertexBuffer9* vb = nullptr;
    // Room for both triangles: vertices 0 to 2 are the clockwise one and 3 to 5 the other, which
    // is why the draws below start at 0 or 3.
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof(V) * 6, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, clockwise, sizeof clockwise);
    std::memcpy(static_cast<BYTE*>(p) + sizeof clockwise, counter, sizeof counter);
    vb->Unlock();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    device_->CreateVertexDeclaration(elements, &decl);
    IDirect3DSurface9* back = nullptr;
    device_->GetRenderTarget(0, &back);
    device_->BeginScene();
    device_->SetVertexDeclaration(decl);
    device_->SetStreamSource(0, vb, 0, sizeof(V));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.f, 0);
    // The default cull mode drops counter-clockwise triangles.
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1), D3D_OK);
    // Still the blue of the clear, although the triangle covers this pixel.
    EXPECT_EQ(d3d::surfacePixel(back, 2, 2), 0xFF0000FFu);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Blending is off here, so the source alpha of 0x80 is stored as it is.
    EXPECT_EQ(d3d::surfacePixel(back, 2, 2), 0x80FF0000u);
    EXPECT_EQ(d3d::surfacePixel(back, 60, 60), 0xFF0000FFu) << "outside the triangle";
    // Half alpha over blue, and a depth test the second layer fails.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    // The source alpha is 128 / 255. Red becomes 255 * 128 / 255 = 128, blue 255 * 127 / 255 =
    // 127, and alpha (128 * 128 + 255 * 127) / 255, about 191.
    EXPECT_EQ(d3d::surfacePixel(back, 2, 2), D3DCOLOR_ARGB(191, 128, 0, 127));
    // The second layer has the same depth of 0.5 that the first one stored, so LESS refuses it.
    // Had it passed, it would have blended again and changed the colour.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    EXPECT_EQ(d3d::surfacePixel(back, 2, 2), D3DCOLOR_ARGB(191, 128, 0, 127));
    device_->EndScene();
    decl->Release();
    vb->Release();
    back->Release();
}

// ---- D3DX ----

bool run(const std::string& command, const TempFolder& folder) {
    // Error output is appended to one log in the test's folder. Callers put their own quotes round
    // the paths in the command.
    const std::string line = command + " 2>>'" + (folder / "convert.log") + "'";
    const int status = std::system(line.c_str());
    // The exit code has meaning only for a normal exit, so a failed start and an end by signal are
    // ruled out first.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened gives an empty vector and no error, so the caller's own checks have
// to notice it.
std::vector<BYTE> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const void* data, size_t size) {
    // The stream is a temporary that closes at the end of the statement, so the data is written
    // out before a command reads the file.
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

TEST_F(D3D9TextureTest, SavedTexturesLoadBackWithTheirLevelsAndTexels) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 4, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    fill(t, 8, 4, gradient);
    ID3DXBuffer* dds = nullptr;
    ASSERT_EQ(D3DXSaveTextureToFileInMemory(&dds, D3DXIFF_DDS, t, nullptr), D3D_OK);
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(dds->GetBufferPointer(), dds->GetBufferSize(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.Height, 4u);
    // The chain of an 8 x 4 texture is 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(info.MipLevels, 4u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);

    IDirect3DTexture9* back = nullptr;
    // The size, level count and format are all taken from the file, without rounding the size to
    // powers of two, so the texels can be compared exactly.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, dds->GetBufferPointer(), dds->GetBufferSize(),
                                                  D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_FROM_FILE, 0,
                                                  D3DFMT_FROM_FILE, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &back),
              D3D_OK);
    EXPECT_EQ(back->GetLevelCount(), 4u);
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 8; ++x) EXPECT_EQ(texel(back, 0, x, y), gradient(x, y));
    }
    back->Release();

    // Skipping the top level of a DDS file; then a format of the caller's.
    IDirect3DTexture9* small = nullptr;
    // Skipping one level makes 4 x 2 the top and leaves three of the four. The image information
    // is expected to report the width after the skip, 4, and not the stored 8.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, dds->GetBufferPointer(), dds->GetBufferSize(),
                                                  D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_FROM_FILE, 0,
                                                  D3DFMT_DXT5, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_SKIP_DDS_MIP_LEVELS(1, D3DX_DEFAULT), 0, &info, nullptr, &small),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    small->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    EXPECT_EQ(small->GetLevelCount(), 3u);
    EXPECT_EQ(info.Width, 4u);
    small->Release();

    // Default sizes round up to powers of two and make a full chain.
    ID3DXBuffer* png = nullptr;
    // Neither side is a power of two: 6 must become 8 and 3 must become 4.
    IDirect3DTexture9* odd = texture(6, 3, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8);
    fill(odd, 6, 3, gradient);
    ASSERT_EQ(D3DXSaveTextureToFileInMemory(&png, D3DXIFF_PNG, odd, nullptr), D3D_OK);
    IDirect3DTexture9* pow2 = nullptr;
    // Zero for width, height and levels selects the default rounding and the full chain.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, png->GetBufferPointer(), png->GetBufferSize(), 0, 0, 0, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_POINT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &pow2),
              D3D_OK);
    pow2->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(pow2->GetLevelCount(), 4u);
    pow2->Release();

    // Not an image, and a cube wanted from a 2-D file.
    const BYTE junk[16] = {1, 2, 3};
    IDirect3DTexture9* none = nullptr;
    // The loader has to reject the bytes by their content, as nothing else tells it that they are
    // not an image.
    EXPECT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(device_, junk, sizeof junk, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                            D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &none),
        D3DXERR_INVALIDDATA);
    IDirect3DCubeTexture9* cube = nullptr;
    // The DDS data is valid here; the refusal comes from its holding a flat texture and no cube
    // faces.
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device_, dds->GetBufferPointer(), dds->GetBufferSize(), 0, 0, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      nullptr, nullptr, &cube),
              D3DXERR_INVALIDDATA);
    odd->Release();
    png->Release();
    dds->Release();
    t->Release();
}

// The bytes of one face and level of a dynamic cube texture.
std::vector<BYTE> faceBytes(IDirect3DCubeTexture9* cube, UINT face, UINT level, size_t count) {
    D3DLOCKED_RECT r{};
    // A failed lock gives an empty result, so a comparison with real bytes fails.
    if (FAILED(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &r, nullptr, D3DLOCK_READONLY))) return {};
    // Copies straight through without stepping by pitch, which relies on rows being packed at 4
    // bytes a texel.
    std::vector<BYTE> out(static_cast<BYTE*>(r.pBits), static_cast<BYTE*>(r.pBits) + count);
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
    return out;
}

TEST_F(D3D9TextureTest, SavedCubesLoadBackWithEveryFaceAndLevel) {
    struct Case {
        UINT storedLevels;
        UINT expectedLevels;
    } cases[] = {{0, 4}, {1, 4}};  // a whole chain as stored; one level, the chain made on load
    for (const Case& c : cases) {
        IDirect3DCubeTexture9* cube = nullptr;
        ASSERT_EQ(device_->CreateCubeTexture(8, c.storedLevels, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                             &cube, nullptr),
                  D3D_OK);
        for (UINT face = 0; face < 6; ++face) {
            for (UINT level = 0; level < cube->GetLevelCount(); ++level) {
                const UINT edge = 8u >> level;
                D3DLOCKED_RECT r{};
                ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &r, nullptr, 0), D3D_OK);
                for (UINT i = 0; i < edge * edge * 4; ++i) {
                    // Face, level and position all feed the value, so a swapped face or level does
                    // not compare equal. The first byte of face 5, level 3 is 200 + 27 = 227;
                    // larger sums wrap within the byte.
                    static_cast<BYTE*>(r.pBits)[i] = static_cast<BYTE>(face * 40 + level * 9 + i);
                }
                cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
            }
        }
        ID3DXBuffer* dds = nullptr;
        ASSERT_EQ(D3DXSaveTextureToFileInMemory(&dds, D3DXIFF_DDS, cube, nullptr), D3D_OK);
        D3DXIMAGE_INFO info{};
        IDirect3DCubeTexture9* back = nullptr;
        // Made dynamic so that faceBytes can lock it; the 0 for levels asks for a full chain even
        // when the file stores one level.
        ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(
                      device_, dds->GetBufferPointer(), dds->GetBufferSize(), D3DX_DEFAULT, 0, D3DUSAGE_DYNAMIC,
                      D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &back),
                  D3D_OK);
        EXPECT_EQ(info.Width, 8u);
        // This reports what the file holds, 1 or 4 levels, while the loaded cube has four in both
        // cases.
        EXPECT_EQ(info.MipLevels, cube->GetLevelCount());
        EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
        EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
        ASSERT_EQ(back->GetLevelCount(), c.expectedLevels);
        for (UINT face = 0; face < 6; ++face) {
            // Bounded by the source cube's levels, so levels made during the load are not compared
            // with anything.
            for (UINT level = 0; level < cube->GetLevelCount(); ++level) {
                const size_t bytes = (8u >> level) * (8u >> level) * 4;
                EXPECT_EQ(faceBytes(back, face, level, bytes), faceBytes(cube, face, level, bytes))
                    << "face " << face << " level " << level;
            }
        }
        back->Release();
        dds->Release();
        cube->Release();
    }
}

// The texel's centre goes into red and green, and the caller's float arrives through the data
// pointer as blue.
void radial(D3DXVECTOR4* out, const D3DXVECTOR2* coord, const D3DXVECTOR2*, void* data) {
    *out = D3DXVECTOR4{coord->x, coord->y, *static_cast<float*>(data), 1.f};
}

// Turns a component into full colour when it is almost 1, so each positive face gets its own
// primary: X red, Y green, Z blue.
void direction(D3DXVECTOR4* out, const D3DXVECTOR3* coord, const D3DXVECTOR3*, void*) {
    *out = D3DXVECTOR4{coord->x > 0.99f ? 1.f : 0.f, coord->y > 0.99f ? 1.f : 0.f, coord->z > 0.99f ? 1.f : 0.f, 1.f};
}

TEST_F(D3D9TextureTest, FillWritesEveryLevelOfLockableTextures) {
    IDirect3DTexture9* t = texture(4, 4, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8);
    float blue = 0.5f;
    ASSERT_EQ(D3DXFillTexture(t, radial, &blue), D3D_OK);
    // Texel (1, 2) of level 0 has its centre at (0.375, 0.625).
    EXPECT_EQ(texel(t, 0, 1, 2), D3DCOLOR_ARGB(255, 96, 159, 128));
    // Level 2 is a single texel with its centre at (0.5, 0.5), and 0.5 * 255 = 127.5 rounds up to
    // 128 in all three colours.
    EXPECT_EQ(texel(t, 2, 0, 0), D3DCOLOR_ARGB(255, 128, 128, 128));
    IDirect3DTexture9* target = texture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8);
    // The fill writes through a lock, which a render target in the default pool refuses.
    EXPECT_EQ(D3DXFillTexture(target, radial, &blue), D3DERR_INVALIDCALL);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(2, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    ASSERT_EQ(D3DXFillCubeTexture(cube, direction, nullptr), D3D_OK);
    IDirect3DSurface9* face = nullptr;
    cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &face);
    // Green requires the y passed in to exceed 0.99. The texel lies half a unit off the face's
    // centre both ways, so a normalised direction would have y of about 0.82 and give black; the
    // callback therefore gets the point on the cube's face.
    EXPECT_EQ(d3d::surfacePixel(face, 1, 1), 0xFF00FF00u);
    face->Release();
    cube->Release();
    target->Release();
    t->Release();
}

TEST_F(D3D9TextureTest, HalfFloatsComeFromOneConversion) {
    // The half-float texels of the device and the D3DX conversion agree.
    IDirect3DTexture9* t = texture(1, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R16F);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    IDirect3DSurface9* back = nullptr;
    device_->GetRenderTarget(0, &back);
    device_->SetRenderTarget(0, s);
    device_->SetDepthStencilSurface(nullptr);
    // A red of 51 is 51 / 255 = 0.2, the same number that is converted below.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 51, 0, 0), 1.f, 0);
    device_->SetRenderTarget(0, back);
    const float value = 0.2f;
    D3DXFLOAT16 half{};
    D3DXFloat32To16Array(&half, &value, 1);
    // The single 16-bit channel sits in the low half of the value. For 0.2, which is 1.6 * 2^-3,
    // both sides should hold 0x3266.
    EXPECT_EQ(d3d::surfacePixel(s, 0, 0) & 0xFFFFu, half.value);
    s->Release();
    back->Release();
    t->Release();
}

TEST_F(D3D9TextureTest, ImageMagickReadsTheDdsWrittenHereAndWritesWhatIsReadHere) {
    TempFolder folder("d3d9tex");
    // Stops at once when the converter is not there, before its absence shows up as confusing file
    // errors.
    ASSERT_TRUE(run("convert -version >/dev/null", folder)) << "ImageMagick's convert is needed (scripts/setup.sh)";
    // DDS written by D3DX, read by convert.
    IDirect3DTexture9* t = texture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8);
    fill(t, 8, 8, gradient);
    ASSERT_EQ(D3DXSaveTextureToFileA((folder / "ours.dds").c_str(), D3DXIFF_DDS, t, nullptr), D3D_OK);
    // The converter writes bare 8-bit RGBA with no header, which makes its reading of the DDS easy
    // to compare.
    ASSERT_TRUE(run("convert '" + (folder / "ours.dds") + "' -depth 8 'rgba:" + (folder / "ours.rgba") + "'", folder));
    const std::vector<BYTE> rgba = readFile(folder / "ours.rgba");
    // Fatal, because the loop below indexes into the buffer on the strength of this size.
    ASSERT_EQ(rgba.size(), 8u * 8u * 4u);
    for (UINT y = 0; y < 8; ++y) {
        for (UINT x = 0; x < 8; ++x) {
            const DWORD c = gradient(x, y);
            const BYTE* p = rgba.data() + (y * 8 + x) * 4;
            // The colour is a DWORD with alpha at the top, while the file has its bytes in the
            // order red, green, blue, alpha.
            EXPECT_EQ(p[0], (c >> 16) & 0xFF);
            EXPECT_EQ(p[1], (c >> 8) & 0xFF);
            EXPECT_EQ(p[2], c & 0xFF);
            EXPECT_EQ(p[3], 0xFF);
        }
    }
    // Files convert writes, read by D3DX with the same texels.
    std::vector<BYTE> raw;
    for (UINT y = 0; y < 5; ++y) {
        for (UINT x = 0; x < 7; ++x) {
            // The factors keep every channel within a byte: at x = 6, y = 4 the texel is 180, 200,
            // 144, 135. Alpha varies too, so a format that lost it would be noticed.
            raw.insert(raw.end(), {static_cast<BYTE>(x * 30), static_cast<BYTE>(y * 50), static_cast<BYTE>(x * y * 6),
                                   static_cast<BYTE>(255 - x * 20)});
        }
    }
    writeFile(folder / "theirs.rgba", raw.data(), raw.size());
    for (const char* type : {"png", "bmp", "tga", "dds"}) {
        const std::string out = (folder / (std::string("theirs.") + type));
        // ImageMagick 6 writes TGA rows top first but marks them bottom first unless told the orientation.
        const std::string extra = std::string(type) == "dds"   ? " -define dds:compression=none"
                                  : std::string(type) == "tga" ? " -orient TopLeft"
                                                               : "";
        // The raw input has no header, so its size and depth have to be given on the command line.
        ASSERT_TRUE(run("convert -size 7x5 -depth 8 'rgba:" + (folder / "theirs.rgba") + "'" + extra + " '" + out + "'",
                        folder))
            << type;
        const std::vector<BYTE> file = readFile(out);
        IDirect3DTexture9* loaded = nullptr;
        // One level, no filter and no rounding of the 7 x 5 size, so every texel must arrive
        // unchanged.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_, file.data(), static_cast<UINT>(file.size()),
                                                      D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_A8R8G8B8,
                                                      D3DPOOL_DEFAULT, D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr,
                                                      nullptr, &loaded),
                  D3D_OK)
            << type;
        for (UINT y = 0; y < 5; ++y) {
            for (UINT x = 0; x < 7; ++x) {
                const BYTE* p = raw.data() + (y * 7 + x) * 4;
                // The raw bytes are red, green, blue, alpha, so the fourth goes first in the
                // macro.
                EXPECT_EQ(texel(loaded, 0, x, y), D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]))
                    << type << " " << x << "," << y;
            }
        }
        loaded->Release();
    }
    t->Release();
}
}  // namespace
