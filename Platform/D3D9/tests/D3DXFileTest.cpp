// D3DX loads from native files, volume loads and TIFF images.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "DeviceTestSupport.h"
#include "TestSupport/TempFolder.h"

namespace d3d = platform::d3d9;

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends, and the file is
// complete before a caller opens it by path. Binary mode stops line-end translation from altering
// image bytes.
void writeBuffer(const std::string& path, ID3DXBuffer* buffer) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(buffer->GetBufferPointer()),
               static_cast<std::streamsize>(buffer->GetBufferSize()));
}

// D3DXFillVolumeTexture calls this for each texel with its position scaled to 0..1, so red, green
// and blue rise along x, y and z and the slices differ from one another.
void rampFill3D(D3DXVECTOR4* out, const D3DXVECTOR3* at, const D3DXVECTOR3*, void*) {
    *out = D3DXVECTOR4(at->x, at->y, at->z, 1.0f);
}

class D3DXFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the device exists, so that TearDown can demand the same number once the
        // device is gone. An interface a test forgets to release shows up there.
        baseline_ = d3d::liveObjectCount();
        target_.emplace("D3DXFileTestClass", 32, 32);
        device_ = target_->device();
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        // device_ is borrowed from target_ and is not released here. The target has to be
        // destroyed before the count is compared, since its own objects are in it.
        device_ = nullptr;
        target_.reset();
        EXPECT_EQ(d3d::liveObjectCount(), baseline_);
    }
    // An 8 by 4 A8R8G8B8 image saved in the given file format.
    ID3DXBuffer* flatFile(D3DXIMAGE_FILEFORMAT format) {
        // The caller owns the returned buffer and must release it; the texture is only needed
        // until the save is done.
        IDirect3DTexture9* t = nullptr;
        // Dynamic usage is what lets a texture in the default pool be locked.
        EXPECT_EQ(device_->CreateTexture(8, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT r{};
        EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
        // Pitch is in bytes and may exceed 8 * 4, so the row is found through a BYTE pointer
        // before texels are indexed as DWORDs. No two texels share a colour, and the products stay
        // within a byte: texel (7, 3) has red 210 and green 180.
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 8; ++x)
                reinterpret_cast<DWORD*>(static_cast<BYTE*>(r.pBits) + y * r.Pitch)[x] =
                    D3DCOLOR_ARGB(0xFF, x * 30, y * 60, 0x40);
        t->UnlockRect(0);
        ID3DXBuffer* file = nullptr;
        EXPECT_EQ(D3DXSaveTextureToFileInMemory(&file, format, t, nullptr), D3D_OK);
        t->Release();
        return file;
    }

    size_t baseline_ = 0;
    std::optional<TestDevice> target_;
    IDirect3DDevice9Ex* device_ = nullptr;
    TempFolder folder_{"d3dx_files"};
};

TEST_F(D3DXFileTest, NativeFilesLoadAsTheirBytesDo) {
    ID3DXBuffer* png = flatFile(D3DXIFF_PNG);
    const std::string path = folder_ / "flat.png";
    writeBuffer(path, png);
    png->Release();
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.Height, 4u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    IDirect3DTexture9* t = nullptr;
    // The explicit 32 by 32 overrides the file's 8 by 4, and a level count of 0 asks for the whole
    // chain: 32, 16, 8, 4, 2, 1, hence the six levels below.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, path.c_str(), 32, 32, 0, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    EXPECT_EQ(t->GetLevelCount(), 6u);
    t->Release();

    const std::string missing = folder_ / "missing.png";
    EXPECT_NE(D3DXGetImageInfoFromFileA(missing.c_str(), &info), D3D_OK);
    // A non-null value that is never dereferenced: the null check after the call can then pass
    // only if the failed load cleared the pointer.
    t = reinterpret_cast<IDirect3DTexture9*>(&info);
    EXPECT_NE(D3DXCreateTextureFromFileExA(device_, missing.c_str(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_SYSTEMMEM,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(t, nullptr);
}

TEST_F(D3DXFileTest, VolumeFilesKeepTheirDepthAndFlatImagesBecomeOneSlice) {
    IDirect3DVolumeTexture9* v = nullptr;
    ASSERT_EQ(device_->CreateVolumeTexture(8, 8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &v, nullptr), D3D_OK);
    ASSERT_EQ(D3DXFillVolumeTexture(v, rampFill3D, nullptr), D3D_OK);
    ID3DXBuffer* dds = nullptr;
    ASSERT_EQ(D3DXSaveTextureToFileInMemory(&dds, D3DXIFF_DDS, v, nullptr), D3D_OK);
    v->Release();

    IDirect3DVolumeTexture9* back = nullptr;
    D3DXIMAGE_INFO info{};
    // The D3DX_DEFAULT sizes are taken from the file, and 0 levels gives the full chain: 8x8x4,
    // 4x4x2, 2x2x1 and 1x1x1. Depth stops at 1 while the other sides go on halving, so there are
    // four levels.
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemoryEx(
                  device_, dds->GetBufferPointer(), dds->GetBufferSize(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                  0, D3DFMT_DXT5, D3DPOOL_SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &back),
              D3D_OK);
    EXPECT_EQ(info.Depth, 4u);
    D3DVOLUME_DESC desc{};
    back->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Depth, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    EXPECT_EQ(back->GetLevelCount(), 4u);
    back->Release();
    dds->Release();

    ID3DXBuffer* png = flatFile(D3DXIFF_PNG);
    // The NONPOW2 sizes keep the file's width and height without rounding to a power of two. A PNG
    // has no depth of its own, so the result is a single slice. The earlier volume was released
    // above, which leaves back free to be reused.
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemoryEx(device_, png->GetBufferPointer(), png->GetBufferSize(),
                                                        D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, 1, 0,
                                                        D3DFMT_UNKNOWN, D3DPOOL_SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT,
                                                        0, nullptr, nullptr, &back),
              D3D_OK);
    back->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(desc.Depth, 1u);
    back->Release();
    const char junk[] = "not an image";
    // Size 13 includes the terminating zero. Any result other than D3D_OK is accepted, so the test
    // doesn't pin the error code.
    EXPECT_NE(D3DXCreateVolumeTextureFromFileInMemoryEx(device_, junk, sizeof junk, 0, 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                        D3DPOOL_SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                        nullptr, &back),
              D3D_OK);
    png->Release();
}

TEST_F(D3DXFileTest, TiffImagesLoadThroughD3DX) {
    ID3DXBuffer* png = flatFile(D3DXIFF_PNG);
    const std::string source = folder_ / "flat.png", tif = folder_ / "flat.tif";
    writeBuffer(source, png);
    png->Release();
    // Turning alpha off leaves three colour channels, which is why the format is later expected to
    // be X8R8G8B8. LZW is lossless, so texels can be compared exactly. The quotes keep a path with
    // spaces in one piece.
    const std::string command = "convert '" + source + "' -alpha off -compress LZW '" + tif + "' 2>/dev/null";
    // A non-zero status, as when the shell can't find the tool, ends the test here instead of
    // failing later on an absent file.
    ASSERT_EQ(std::system(command.c_str()), 0) << "ImageMagick's convert is needed (scripts/setup.sh)";
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(tif.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    IDirect3DTexture9* t = nullptr;
    // Asking for A8R8G8B8 makes the loader supply the alpha that the file lacks; it has to come
    // out as 0xFF.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, tif.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                           D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                           nullptr, &t),
              D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(t->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    // This repeats the ramp in flatFile, so the two formulas must change together.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
            EXPECT_EQ(reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(r.pBits) + y * r.Pitch)[x],
                      D3DCOLOR_ARGB(0xFF, x * 30, y * 60, 0x40));
    t->UnlockRect(0);
    t->Release();
}

}  // namespace
