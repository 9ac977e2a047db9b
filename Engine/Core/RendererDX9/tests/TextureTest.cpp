// Textures of the Direct3D 9 back end on the software device: formats and
// their fall-backs, sizes, uploads, copies, fills, files, and the DDS loader.
#include <d3dx9.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <iterator>
#include <set>

#include "RendererDX9/tests/DdsImage.h"
#include "RendererFixture.h"

#include "FileIO/ResourceEngine.h"
#include "RendererDX9/Texture2XBox.h"
#include "RendererDX9/Texture3DXBox.h"
#include "RendererDX9/TextureCubeXBox.h"
#include "RendererDX9/TextureDDS.h"
#include "TestSupport/TempFolder.h"

namespace {
// A texture whose supported formats a test chooses, to walk the fall-backs.
class ProbeTexture : public Texture2XBox {
public:
    // Only a target is passed to the base, no size, so the format walk can be tested without
    // starting a device.
    explicit ProbeTexture(std::set<int> supported) : Texture2XBox(TARGET_2D), supported_(std::move(supported)) {}
    // findCompatibleFormat is steered through this override: a format counts as supported exactly
    // when its number is in the set.
    bool isSupportedFormat(const EFormat& f) const override { return supported_.count(static_cast<int>(f)) != 0; }
    EFormat compatible(EFormat f) const { return findCompatibleFormat(f); }

private:
    std::set<int> supported_;
};

// Makes the cube's findCompatibleFormat callable while keeping the class's own rule for supported
// formats, unlike ProbeTexture.
class CubeProbe : public TextureCubeXBox {
public:
    CubeProbe() : TextureCubeXBox(TARGET_CUBE) {}
    EFormat compatible(EFormat f) const { return findCompatibleFormat(f); }
};

class PlainProbe : public Texture2XBox {
public:
    PlainProbe() : Texture2XBox(TARGET_2D) {}
    EFormat compatible(EFormat f) const { return findCompatibleFormat(f); }
};

// Reads count bytes in one run from the start of the level, without stepping by the row pitch. It
// therefore suits levels whose rows lie back to back, and count must not exceed the level. A
// refused lock gives an empty vector, which fails a comparison with the expected bytes.
std::vector<BYTE> lockedBytes(Texture2XBox* t, int level, size_t count) {
    if (!t->lock(level, false)) return {};
    const Texture2Data d = t->getLockedData(level);
    std::vector<BYTE> out(d.data, d.data + count);
    t->unlock(level);
    return out;
}

// A file that cannot be opened gives an empty vector, so callers check the size before looking at
// the content.
std::vector<BYTE> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using TextureTest = DeviceFixture;
INSTANTIATE_ON_BOTH_DEVICES(TextureTest);
}  // namespace

TEST(TextureFormats, FallbacksWalkToASupportedFormatOrNone) {
    // The numbers are those listed beside the checks: 0 is RGB8, 1 is RGBA8 and 3 is DEPTH16. A
    // walk stops at the first number found in this set, so DXT5 passes 19, 18, 17 and 14 before it
    // ends at 1.
    ProbeTexture probe({0, 1, 3});
    EXPECT_EQ(probe.compatible(Texture::FORMAT_DXT5), Texture::FORMAT_RGBA8);       // 19 18 17 14 1
    EXPECT_EQ(probe.compatible(Texture::FORMAT_DXT5_B), Texture::FORMAT_RGB8);      // 20 16 13 0
    EXPECT_EQ(probe.compatible(Texture::FORMAT_DEPTH32), Texture::FORMAT_DEPTH16);  // 8 12 3
    EXPECT_EQ(probe.compatible(Texture::FORMAT_DXT3_SET2), Texture::FORMAT_RGBA8);
    // Neither 5 nor 9 is in the set and the chain ends there, so the answer is FORMAT_NONE and not
    // some unrelated format.
    EXPECT_EQ(probe.compatible(Texture::FORMAT_RGBA32F), Texture::FORMAT_NONE);  // 5 9
    EXPECT_EQ(probe.compatible(Texture::FORMAT_NONE), Texture::FORMAT_NONE);
    // Despite the variable's name only format 19, DXT5 itself, is supported: a supported format is
    // returned as it is, with no walk.
    ProbeTexture everything({19});
    EXPECT_EQ(everything.compatible(Texture::FORMAT_DXT5), Texture::FORMAT_DXT5);
    PlainProbe plain;
    EXPECT_EQ(plain.compatible(Texture::FORMAT_RGBA32F), Texture::FORMAT_NONE);
    EXPECT_EQ(plain.compatible(Texture::FORMAT_COMPRESSED_RGBA), Texture::FORMAT_RGBA8);
    CubeProbe cube;
    // The cube answers DXT1 here, where the 2-D probe above went from DXT5_B to RGB8.
    EXPECT_EQ(cube.compatible(Texture::FORMAT_DXT5_B), Texture::FORMAT_DXT1);
    EXPECT_EQ(cube.compatible(Texture::FORMAT_DXT5), Texture::FORMAT_DXT5);
}

TEST(TextureFormats, ByteTableCoversEveryFormat) {
    for (int f = 0; f < Texture::kFormatCount; ++f) {
        // Sizes are fractional because a block-compressed texel can take less than a byte: DXT1
        // stores 16 texels in 8 bytes, half a byte each. A zero entry would make every size
        // computed from it zero.
        EXPECT_GT(Texture::getBytesPerTexel(static_cast<Texture::EFormat>(f)), 0.f) << f;
        EXPECT_NE(Texture2XBox::getD3DFormat(static_cast<Texture::EFormat>(f)), D3DFMT_UNKNOWN) << f;
    }
    // The packed 16-bit formats live in 32-bit texels.
    EXPECT_EQ(Texture::getBytesPerTexel(Texture::FORMAT_PACKED16_A), 4.f);
    EXPECT_EQ(Texture::getBytesPerTexel(Texture::FORMAT_L16), 2.f);
    // Block formats round up to whole 4 x 4 blocks: 6 texels need (6 + 3) / 4 = 2 blocks, so a
    // DXT1 row is 2 * 8 = 16 bytes, and 6 texel rows are 2 block rows.
    EXPECT_EQ(Texture::getRowBytes(Texture::FORMAT_DXT1, 6), 16u);
    EXPECT_EQ(Texture::getRowCount(Texture::FORMAT_DXT5, 6), 2u);
    EXPECT_EQ(Texture2XBox::getFormatOf(D3DFMT_A8R8G8B8), Texture::FORMAT_RGBA8);
    // The reverse lookup has no entry for the 24-bit format, although FORMAT_RGB8 exists; RGB8
    // textures hold four bytes per texel, as the upload test shows.
    EXPECT_EQ(Texture2XBox::getFormatOf(D3DFMT_R8G8B8), Texture::FORMAT_NONE);
}

TEST(TextureFormats, DefaultDescription) {
    // Declared without an initialiser, so every value checked below has to be set by the type
    // itself. Code that fills in only some fields depends on the null pointers and zero sizes.
    TextureDesc d;
    EXPECT_STREQ(d.name, "unkown");
    EXPECT_EQ(d.format, Texture::FORMAT_RGBA8_DEFAULT);
    EXPECT_EQ(d.data_type, 0u);
    EXPECT_EQ(d.target, 0x0DE1u);
    EXPECT_EQ(d.width, 0u);
    EXPECT_EQ(d.height, 0u);
    EXPECT_EQ(d.num_levels, 1);
    for (const TextureDesc::Level& l : d.levels) {
        EXPECT_EQ(l.data, nullptr);
        EXPECT_EQ(l.size, 0);
        EXPECT_EQ(l.row_pitch, 0);
    }
    EXPECT_EQ(d.volume_data, nullptr);
}

TEST_P(TextureTest, CreationSizesAndStatistics) {
    ASSERT_TRUE(start());
    RendererMemoryStats& stats = AbstractRenderer::getMemStats();
    // The counters are shared by the process, so the checks compare with the values at the start
    // and not with zero.
    const int32_t created = stats.created_tex_, rt = stats.num_rt_tex_, kib = stats.used_tex_vmem_;
    {
        // A level count of 0 asks for the full chain: 256 halves down to 1 in 9 levels.
        ref_ptr<Texture2> dxt1(new Texture2XBox(256, 256, Texture::FORMAT_DXT1, 0, "a", Texture::TARGET_2D));
        ref_ptr<Texture2> dxt5(new Texture2XBox(256, 256, Texture::FORMAT_DXT5, 0, "b", Texture::TARGET_2D));
        ref_ptr<Texture2> packed(new Texture2XBox(64, 64, Texture::FORMAT_PACKED16_A, 1, "c", Texture::TARGET_2D));
        // The size is the top level plus a third for its mip levels, rounded down: DXT1 has 65536
        // * 0.5 = 32768 bytes, times 4/3 is 43690. The packed texture gets the third too, although
        // it asked for one level: 64 * 64 * 4 = 16384 becomes 21845.
        EXPECT_EQ(dxt1->getByteSize(), 43690u);
        EXPECT_EQ(dxt5->getByteSize(), 87381u);
        EXPECT_EQ(packed->getByteSize(), 21845u);
        EXPECT_EQ(dxt1->getNumMipLevels(), 9);
        EXPECT_EQ(stats.created_tex_, created + 3);
        // Each texture is cut to whole KiB before it is added: 42 + 85 + 21 = 148. Summing the
        // bytes first would give 149, so creation and destruction must both round per texture or
        // the counter drifts.
        EXPECT_EQ(stats.used_tex_vmem_, kib + (43690 >> 10) + (87381 >> 10) + (21845 >> 10));
        ref_ptr<Texture2> depth(
            new Texture2XBox(64, 64, Texture::FORMAT_DEPTH32, 4, "d", Texture::TARGET_RENDER_DEPTH));
        EXPECT_TRUE(depth->isValid());
        // Four levels were asked for, but a depth target has just one.
        EXPECT_EQ(depth->getNumMipLevels(), 1);
        EXPECT_EQ(stats.num_rt_tex_, rt + 1);
        // A format the device will not make leaves an invalid texture.
        ref_ptr<Texture2> bad(new Texture2XBox(16, 16, Texture::FORMAT_DEPTH16, 1, "e", Texture::TARGET_2D));
        EXPECT_FALSE(bad->isValid());
        EXPECT_EQ(bad->getID(), 0u);
        EXPECT_EQ(bad->getByteSize(), 0u);
        EXPECT_FALSE(bad->lock(0, true));
    }
    // The block has ended and released its textures, the invalid one included. Its destruction
    // must not take away more than its creation added, or the counters would end below their
    // start.
    EXPECT_EQ(stats.created_tex_, created);
    EXPECT_EQ(stats.used_tex_vmem_, kib);
    EXPECT_EQ(stats.num_rt_tex_, rt);
    // The filter and clamp settings are the shaders' business.
    Texture2XBox t(Texture::TARGET_2D);
    t.setFilter(Texture::MIN_FILTER_DEFAULT, Texture::MAG_FILTER_DEFAULT);
    t.setMipMapping(true);
    // Both setters leave the state as it was: the filter stays at the back end's value and mip
    // mapping stays off.
    EXPECT_EQ(t.getMinFilter(), Texture::MIN_FILTER_BACKEND);
    EXPECT_FALSE(t.getMipMapping());
}

TEST_P(TextureTest, UploadsCopyRowsOfTheFormatAndRefuseWhatDoesNotFit) {
    ASSERT_TRUE(start());
    // RGB bytes become B, G, R, 255.
    const BYTE rgb[4 * 2 * 3] = {10, 20, 30, 40, 50, 60};
    // The second level keeps its null data and both levels keep a row pitch of 0; createTexture
    // has to accept such a description.
    TextureDesc::Level levels[2];
    levels[0].data = rgb;
    levels[0].size = sizeof rgb;
    ref_ptr<Texture2> t = renderer_->createTexture(Texture::FORMAT_RGB8, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D,
                                                   4, 2, levels, 2, "rgb", false);
    auto* x = static_cast<Texture2XBox*>(t.get());
    EXPECT_EQ(lockedBytes(x, 0, 8), (std::vector<BYTE>{30, 20, 10, 255, 60, 50, 40, 255}));

    // A luminance texture copies its one byte per texel, every row.
    std::vector<BYTE> grey(8 * 4);
    // The values run from 0 to 93 without wrapping, so all 32 bytes differ and a skipped or
    // repeated row would show.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<BYTE>(i * 3);
    ref_ptr<Texture2> l8(new Texture2XBox(8, 4, Texture::FORMAT_L8, 1, "l8", Texture::TARGET_2D));
    l8->setImage(grey.data(), static_cast<int>(grey.size()), 8, 4, 8, Texture::FORMAT_L8, Texture::DATA_TYPE_DEFAULT,
                 0);
    unsigned char* copy = l8->getDataCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::vector<BYTE>(copy, copy + grey.size()), grey);
    // getDataCopy hands over an array that belongs to the caller and must be freed with delete[].
    delete[] copy;

    // Uncompressed 32-bit formats other than RGBA copy all their rows.
    std::vector<BYTE> ten(8 * 8 * 4, 0x5A);
    ref_ptr<Texture2> rgb10(new Texture2XBox(8, 8, Texture::FORMAT_RGB10A2, 1, "10", Texture::TARGET_2D));
    rgb10->setImage(ten.data(), static_cast<int>(ten.size()), 8, 8, 32, Texture::FORMAT_RGB10A2,
                    Texture::DATA_TYPE_DEFAULT, 0);
    EXPECT_EQ(lockedBytes(static_cast<Texture2XBox*>(rgb10.get()), 0, ten.size()), ten);

    // DXT1 8x8: two rows of two blocks.
    std::vector<BYTE> blocks(32);
    // Four blocks of 8 bytes, numbered 1 to 32. The pitch passed is that of a block row, 2 * 8 =
    // 16, not that of a texel row.
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<BYTE>(i + 1);
    ref_ptr<Texture2> dxt(new Texture2XBox(8, 8, Texture::FORMAT_DXT1, 1, "dxt", Texture::TARGET_2D));
    dxt->setImage(blocks.data(), 32, 8, 8, 16, Texture::FORMAT_DXT1, Texture::DATA_TYPE_DEFAULT, 0);
    EXPECT_EQ(lockedBytes(static_cast<Texture2XBox*>(dxt.get()), 0, 32), blocks);

    // Too little data, a size that is not the level's, or another format: nothing is written.
    std::vector<BYTE> zeros(32, 0);
    ref_ptr<Texture2> refuse(new Texture2XBox(8, 8, Texture::FORMAT_DXT1, 1, "r", Texture::TARGET_2D));
    // All four bad uploads go to the same texture, so one comparison with zeros covers them: one
    // byte short, wrong size, wrong format, and level 3 of a texture that has only level 0.
    refuse->setImage(blocks.data(), 31, 8, 8, 16, Texture::FORMAT_DXT1, Texture::DATA_TYPE_DEFAULT, 0);
    refuse->setImage(blocks.data(), 32, 4, 4, 16, Texture::FORMAT_DXT1, Texture::DATA_TYPE_DEFAULT, 0);
    refuse->setImage(blocks.data(), 32, 8, 8, 16, Texture::FORMAT_L8, Texture::DATA_TYPE_DEFAULT, 0);
    refuse->setImage(blocks.data(), 32, 8, 8, 16, Texture::FORMAT_DXT1, Texture::DATA_TYPE_DEFAULT, 3);
    EXPECT_EQ(lockedBytes(static_cast<Texture2XBox*>(refuse.get()), 0, 32), zeros);
    // A refused upload must not leave the level locked, or later locks and uploads would meet a
    // lock nobody is going to release.
    EXPECT_FALSE(refuse->isLocked(0));
}

TEST_P(TextureTest, FillWritesOneLevelOfColourTextures) {
    ASSERT_TRUE(start());
    ref_ptr<Texture2> t(new Texture2XBox(64, 64, Texture::FORMAT_RGBA8, 0, "fill", Texture::TARGET_2D));
    ASSERT_TRUE(t->fillMipLevel(2, 1, 2, 3, 4));
    auto* x = static_cast<Texture2XBox*>(t.get());
    // Level 2 of a 64 x 64 texture is 64 >> 2 = 16 texels wide and high, so the whole level is
    // 1024 bytes. The fill takes red, green, blue, alpha, while memory holds blue first: 1, 2, 3,
    // 4 is read back as 3, 2, 1, 4.
    const std::vector<BYTE> level2 = lockedBytes(x, 2, 16 * 16 * 4);
    for (size_t i = 0; i < level2.size(); i += 4) {
        ASSERT_EQ((std::vector<BYTE>(level2.begin() + i, level2.begin() + i + 4)), (std::vector<BYTE>{3, 2, 1, 4}));
    }
    // The level above and the one below are left alone.
    EXPECT_EQ(lockedBytes(x, 1, 4), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(lockedBytes(x, 3, 4), (std::vector<BYTE>{0, 0, 0, 0}));
    // The full chain of 64 has levels 0 to 6, so 7 is the first index past the end.
    EXPECT_FALSE(t->fillMipLevel(7, 1, 2, 3, 4));
    EXPECT_FALSE(t->fillMipLevel(-1, 1, 2, 3, 4));
    ref_ptr<Texture2> grey(new Texture2XBox(8, 8, Texture::FORMAT_L8, 1, "grey", Texture::TARGET_2D));
    EXPECT_FALSE(grey->fillMipLevel(0, 1, 2, 3, 4));
    ref_ptr<Texture2> target(new Texture2XBox(8, 8, Texture::FORMAT_RGBA8, 1, "rt", Texture::TARGET_RENDER_COLOR));
    EXPECT_FALSE(target->fillMipLevel(0, 1, 2, 3, 4)) << "render targets cannot be locked";
}

TEST_P(TextureTest, AWholeLevelWriteRefusesALevelLockedAsARectangle) {
    ASSERT_TRUE(start());
    // The pointer of a rectangle lock starts inside the level: writing the
    // whole level from there would run past its end.
    ref_ptr<Texture2> t(new Texture2XBox(8, 8, Texture::FORMAT_RGBA8, 1, "part", Texture::TARGET_2D));
    // With rows of 32 bytes the rectangle starts at 4 * 32 + 4 * 4 = 144. Writing all 256 bytes
    // from there would end at 400, far beyond the level.
    ASSERT_TRUE(t->lockRect(0, true, 4, 4, 4, 4));
    EXPECT_FALSE(t->fillMipLevel(0, 1, 2, 3, 4));
    std::vector<BYTE> texels(8 * 8 * 4, 0x77);
    t->setImage(texels.data(), static_cast<int>(texels.size()), 8, 8, 32, Texture::FORMAT_RGBA8,
                Texture::DATA_TYPE_DEFAULT, 0);
    // The refused calls must leave the caller's rectangle lock in place, because the caller still
    // has to unlock it.
    EXPECT_TRUE(t->isLocked(0));
    t->unlock(0);
    EXPECT_EQ(lockedBytes(static_cast<Texture2XBox*>(t.get()), 0, texels.size()), std::vector<BYTE>(texels.size(), 0));
    // A level locked whole for writing is written through that lock.
    ASSERT_TRUE(t->lock(0, true));
    EXPECT_TRUE(t->fillMipLevel(0, 1, 2, 3, 4));
    // The fill borrowed a lock it did not take, so it must not release it; the unlock below
    // belongs to the test.
    EXPECT_TRUE(t->isLocked(0));
    t->unlock(0);
    EXPECT_EQ(lockedBytes(static_cast<Texture2XBox*>(t.get()), 0, 4), (std::vector<BYTE>{3, 2, 1, 4}));
}

TEST_P(TextureTest, CopiesAndSubTextures) {
    ASSERT_TRUE(start());
    // A render target cannot be locked, so its content is drawn with Clear and read back through
    // surfaces.
    ref_ptr<Texture2> source(new Texture2XBox(256, 128, Texture::FORMAT_RGBA8, 1, "s", Texture::TARGET_RENDER_COLOR));
    IDirect3DSurface9* level = static_cast<Texture2XBox*>(source.get())->getSurfaceLevel(0);
    IDirect3DSurface9* back = nullptr;
    // GetRenderTarget adds a reference to the surface it returns. The old target is kept so it can
    // be bound again after the clears, and then released.
    device()->GetRenderTarget(0, &back);
    device()->SetRenderTarget(0, level);
    // The corners are left, top, right, bottom, so this is the right half. The first clear paints
    // everything blue and the second paints this half red; in the other order the red would be
    // lost.
    const D3DRECT right{128, 0, 256, 128};
    device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.f, 0);
    device()->Clear(1, &right, D3DCLEAR_TARGET, 0xFFFF0000u, 1.f, 0);
    device()->SetRenderTarget(0, back);
    back->Release();
    level->Release();

    // Passing 0 for both sizes gives a copy with the source's own size.
    ref_ptr<Texture2> copy = source->createCopy(0, 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getWidth(), 256u);
    EXPECT_EQ(copy->getHeight(), 128u);
    IDirect3DSurface9* c = static_cast<Texture2XBox*>(copy.get())->getSurfaceLevel(0);
    EXPECT_EQ(platform::d3d9::surfacePixel(c, 10, 10), 0xFF0000FFu);
    EXPECT_EQ(platform::d3d9::surfacePixel(c, 200, 10), 0xFFFF0000u);
    c->Release();

    // The region covers x 120 to 135 and the colours meet at 128, which is column 8 of the result.
    // Column 2 is source column 122, still blue, and column 12 is source column 132, already red.
    ref_ptr<Texture2> sub = source->getSubTexture(120, 0, 16, 16);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->getWidth(), 16u);
    EXPECT_EQ(sub->getNumMipLevels(), 1);
    EXPECT_EQ(sub->getFileName(), "Texture2XBox::createCopy");
    IDirect3DSurface9* s = static_cast<Texture2XBox*>(sub.get())->getSurfaceLevel(0);
    EXPECT_EQ(platform::d3d9::surfacePixel(s, 2, 2), 0xFF0000FFu);
    EXPECT_EQ(platform::d3d9::surfacePixel(s, 12, 2), 0xFFFF0000u);
    s->Release();
    // With no device texture behind it there is nothing to copy, and the result is a null pointer
    // rather than an empty texture.
    EXPECT_FALSE(Texture2XBox(Texture::TARGET_2D).createCopy(0, 0));
}

TEST_P(TextureTest, FilesInMemoryAndSaved) {
    ASSERT_TRUE(start());
    ref_ptr<Texture2> t(new Texture2XBox(8, 8, Texture::FORMAT_RGBA8, 1, "f", Texture::TARGET_2D));
    ASSERT_TRUE(t->fillMipLevel(0, 200, 100, 50, 255));
    unsigned size = 0;
    // Asking for FILE_TGA yields JPEG data: FF D8 is the marker that opens every JPEG stream. size
    // is set by the call and the array belongs to the caller.
    unsigned char* jpeg = t->getFileInMemory(Texture::FILE_TGA, size);
    ASSERT_NE(jpeg, nullptr);
    ASSERT_GT(size, 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    delete[] jpeg;
    unsigned char* png = t->getFileInMemory(Texture::FILE_PNG, size);
    ASSERT_NE(png, nullptr);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the P is the second
    // byte.
    EXPECT_EQ(png[1], 'P');
    // A PNG made from the texture decodes back to it.
    ref_ptr<Texture2> loaded = renderer_->createTexture(png, size, 0, 0, false, false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getWidth(), 8u);
    EXPECT_EQ(loaded->getNumMipLevels(), 1);
    EXPECT_EQ(loaded->getFormat(), Texture::FORMAT_RGBA8);
    // Freed only after createTexture has decoded it, since the call reads straight from this
    // array.
    delete[] png;

    const TempFolder folder("texsave");
    // Both FILE_DDS and the value 7 must produce a DDS file. The number is part of the file name,
    // so the second save cannot pass by reading the first one's file.
    for (Texture::EFileFormat format : {Texture::FILE_DDS, static_cast<Texture::EFileFormat>(7)}) {
        const std::string path = folder / ("t" + std::to_string(format));
        ASSERT_TRUE(t->saveTexture(path, format));
        const std::vector<BYTE> bytes = readFile(path);
        ASSERT_GT(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "DDS ");
    }
    EXPECT_FALSE(Texture2XBox(Texture::TARGET_2D).saveTexture(folder / "none", Texture::FILE_PNG));
}

TEST_P(TextureTest, CubeAndVolumeTextures) {
    ASSERT_TRUE(start());
    // The cube reports the one level the device made, not the five asked for.
    ref_ptr<TextureCube> cube(new TextureCubeXBox(32, 32, Texture::FORMAT_RGBA8, 5, Texture::TARGET_CUBE));
    EXPECT_TRUE(cube->isValid());
    EXPECT_EQ(cube->getNumMipLevels(), 1);
    // Six faces of 4 bytes per texel make 24 bytes, and there is no extra third for mip levels as
    // in the 2-D textures.
    EXPECT_EQ(cube->getByteSize(), 32u * 32u * 24u);
    EXPECT_FALSE(cube->lockFace(0, 0, true)) << "a render-target cube is not lockable";
    // After a refused lock the cube must not count as locked.
    EXPECT_FALSE(cube->isLocked());
    EXPECT_FALSE(cube->getFaceTexture());

    // Faces from a render target's six textures; face 0 is +Y.
    ref_ptr<AbstractRenderTarget> target = renderer_->createRenderTarget();
    RenderTargetDesc desc("cube faces");
    desc.num_textures = 6;
    desc.width = desc.height = 32;
    ASSERT_TRUE(target->create(desc));
    target->bind(false);
    target->clear(0.f, 1.f, 0.f, 1.f);
    target->unbind(false);
    cube->copyFacesFromRenderTarget(target);
    // A borrowed pointer, which the test does not release. GetCubeMapSurface below does add a
    // reference to the face, so that one is released.
    auto* native = static_cast<TextureCubeXBox*>(cube.get())->getD3DTexture();
    IDirect3DSurface9* face = nullptr;
    native->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &face);
    EXPECT_EQ(platform::d3d9::surfacePixel(face, 3, 3), 0xFF00FF00u);
    face->Release();

    // Volume bytes: source ordered by x, then y, then z fastest.
    ref_ptr<Texture3> volume(new Texture3DXBox(2, 1, 2, 1, Texture::FORMAT_L8, Texture::TARGET_3D));
    ASSERT_TRUE(volume->isValid());
    // For a size of 2 x 1 x 2 the source index is (x * 1 + y) * 2 + z: a is x 0 z 0, b is x 0 z 1,
    // c is x 1 z 0 and d is x 1 z 1. In the locked box x is the fastest, so b lies one slice
    // further on and c is the very next byte.
    const char texels[4] = {'a', 'b', 'c', 'd'};
    volume->setVolumeData(0, 2, 1, 2, texels);
    ASSERT_TRUE(volume->lock(0, false));
    const Texture3Data box = volume->getLockedData(0);
    EXPECT_EQ(box.data[0], 'a');
    EXPECT_EQ(box.data[box.slice_pitch], 'b');
    EXPECT_EQ(box.data[1], 'c');
    EXPECT_EQ(box.data[box.slice_pitch + 1], 'd');
    volume->unlock(0);
    EXPECT_FALSE(volume->isLocked(0));
    // Too large for the level: refused.
    volume->setVolumeData(0, 3, 1, 2, texels);
    EXPECT_EQ(volume->getByteSize(), 4u);
}

TEST_P(TextureTest, DdsLoaderSkipsTopLevelsAndKeepsAtLeastOne) {
    ASSERT_TRUE(start());
    // 1024 halves down to 1 in 11 levels. Each level is filled with its number counted from 1, so
    // the first byte of a loaded texture tells which level it came from.
    const std::vector<BYTE> big = levelNumberedDds(device(), 1024, 1024, 11);
    // A separate copy to compare with afterwards: the loader skips levels but must do so without
    // editing the caller's bytes.
    const std::vector<BYTE> original = big;
    ref_ptr<Texture2> low =
        renderer_->createTexture(big.data(), static_cast<unsigned>(big.size()), AbstractRenderer::TEXTURE_QUALITY_LOW);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->getWidth(), 256u);
    EXPECT_EQ(low->getHeight(), 256u);
    // Low quality drops two levels: 1024 becomes 256 and 11 levels become 9. Medium drops one and
    // high drops none.
    EXPECT_EQ(low->getNumMipLevels(), 9);
    EXPECT_EQ(low->getFormat(), Texture::FORMAT_RGBA8);
    EXPECT_EQ(big, original) << "the caller's image is never written";
    // Its first level is the image's third.
    EXPECT_EQ(lockedBytes(static_cast<Texture2XBox*>(low.get()), 0, 4), (std::vector<BYTE>{3, 3, 3, 3}));
    ref_ptr<Texture2> medium = renderer_->createTexture(big.data(), static_cast<unsigned>(big.size()),
                                                        AbstractRenderer::TEXTURE_QUALITY_MEDIUM);
    EXPECT_EQ(medium->getWidth(), 512u);
    ref_ptr<Texture2> high =
        renderer_->createTexture(big.data(), static_cast<unsigned>(big.size()), AbstractRenderer::TEXTURE_QUALITY_HIGH);
    EXPECT_EQ(high->getWidth(), 1024u);
    EXPECT_EQ(high->getNumMipLevels(), 11);

    // One level: loaded whole at every quality. Two: the smallest survives.
    const std::vector<BYTE> single = levelNumberedDds(device(), 64, 32, 1);
    ref_ptr<Texture2> whole = renderer_->createTexture(single.data(), static_cast<unsigned>(single.size()),
                                                       AbstractRenderer::TEXTURE_QUALITY_LOW);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getWidth(), 64u);
    EXPECT_EQ(whole->getHeight(), 32u);
    // Low quality would drop two levels here as well, but that would leave nothing, so it drops
    // one and keeps the 4 x 4 level.
    const std::vector<BYTE> two = levelNumberedDds(device(), 8, 8, 2);
    ref_ptr<Texture2> last =
        renderer_->createTexture(two.data(), static_cast<unsigned>(two.size()), AbstractRenderer::TEXTURE_QUALITY_LOW);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getWidth(), 4u);
    EXPECT_EQ(last->getNumMipLevels(), 1);
}

TEST_P(TextureTest, DdsLoaderKeepsEveryCompressedLevelAsStored) {
    ASSERT_TRUE(start());
    // 20 x 12 has levels whose edges are not whole blocks (5 x 3, 2 x 1, 1 x 1).
    struct Case {
        D3DFORMAT format;
        UINT blockBytes;
        Texture::EFormat expected;
    } cases[] = {{D3DFMT_DXT5, 16, Texture::FORMAT_COMPRESSED_RGBA}, {D3DFMT_DXT1, 8, Texture::FORMAT_COMPRESSED_RGB}};
    for (const Case& c : cases) {
        IDirect3DTexture9* source = nullptr;
        // A level count of 0 gives the full chain of 20 x 12, which is 5 levels. The dynamic usage
        // is needed because Direct3D 9 does not let ordinary default-pool textures be locked.
        ASSERT_EQ(device()->CreateTexture(20, 12, 0, D3DUSAGE_DYNAMIC, c.format, D3DPOOL_DEFAULT, &source, nullptr),
                  D3D_OK);
        std::vector<std::vector<BYTE>> stored;
        for (UINT level = 0; level < source->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc{};
            source->GetLevelDesc(level, &desc);
            // Edges are rounded up to whole blocks: 5 x 3 needs 2 * 1 blocks, which is 32 bytes in
            // DXT5 and 16 in DXT1. Without the rounding the small levels would come out as zero
            // bytes.
            const size_t bytes = ((desc.Width + 3) / 4) * ((desc.Height + 3) / 4) * c.blockBytes;
            std::vector<BYTE> texels(bytes);
            // The level number shifts the pattern by 31, so bytes taken from a neighbouring level
            // or from a shifted offset do not match.
            for (size_t i = 0; i < bytes; ++i) texels[i] = static_cast<BYTE>(i * 7 + level * 31 + 1);
            D3DLOCKED_RECT r{};
            source->LockRect(level, &r, nullptr, 0);
            // One copy for the whole level relies on the block rows lying back to back in the
            // locked memory.
            std::memcpy(r.pBits, texels.data(), bytes);
            source->UnlockRect(level);
            stored.push_back(texels);
        }
        ID3DXBuffer* buffer = nullptr;
        ASSERT_EQ(D3DXSaveTextureToFileInMemory(&buffer, D3DXIFF_DDS, source, nullptr), D3D_OK);
        source->Release();
        // The bytes are copied out first, as the pointer is no longer usable once the buffer is
        // released.
        const std::vector<BYTE> file(static_cast<BYTE*>(buffer->GetBufferPointer()),
                                     static_cast<BYTE*>(buffer->GetBufferPointer()) + buffer->GetBufferSize());
        buffer->Release();
        // Medium quality drops the top level: the texture starts at 10 x 6.
        ref_ptr<Texture2> t = renderer_->createTexture(file.data(), static_cast<unsigned>(file.size()),
                                                       AbstractRenderer::TEXTURE_QUALITY_MEDIUM);
        ASSERT_TRUE(t);
        // DXT5 and DXT1 files come back as the COMPRESSED_RGBA and COMPRESSED_RGB formats, not as
        // FORMAT_DXT5 and FORMAT_DXT1.
        EXPECT_EQ(t->getFormat(), c.expected);
        EXPECT_EQ(t->getWidth(), 10u);
        EXPECT_EQ(t->getHeight(), 6u);
        ASSERT_EQ(t->getNumMipLevels(), static_cast<int>(stored.size()) - 1);
        for (int level = 0; level < t->getNumMipLevels(); ++level) {
            // The top level was dropped, so level 0 of the texture is stored level 1, and 4 of the
            // 5 stored levels remain.
            const std::vector<BYTE>& expected = stored[static_cast<size_t>(level) + 1];
            EXPECT_EQ(lockedBytes(static_cast<Texture2XBox*>(t.get()), level, expected.size()), expected)
                << "level " << level;
        }
    }
}

TEST_P(TextureTest, DdsLoaderChecksTheImageBeforeUsingIt) {
    ASSERT_TRUE(start());
    const std::vector<BYTE> good = levelNumberedDds(device(), 16, 16, 5);
    // A case either cuts bytes off the end, when cut is not zero, or overwrites the four bytes at
    // offset. The offsets count from the start of the file, where a 4-byte magic is followed by a
    // 124-byte header.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        size_t cut;
    } cases[] = {
        {"magic", 0, 0x11223344, 0},
        {"header size", 4, 120, 0},
        {"pixel format size", 76, 16, 0},
        {"more levels than the chain", 28, 9, 0},
        {"unknown pixel format", 80, 0, 0},
        {"last level cut short", 0, 0, 1},
        {"header only", 0, 0, good.size() - 128},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bad = good;
        if (c.cut) {
            bad.resize(bad.size() - c.cut);
        } else {
            // For example, offset 28 holds the level count: 9 is written there, while 16 x 16 has
            // a chain of only 5. The size fields at 4 and 76 should hold 124 and 32.
            std::memcpy(bad.data() + c.offset, &c.value, 4);
        }
        // Taken after the damage, so the comparison shows that a rejected image is left as it was
        // passed in.
        const std::vector<BYTE> before = bad;
        EXPECT_FALSE(renderer_->createTexture(bad.data(), static_cast<unsigned>(bad.size()),
                                              AbstractRenderer::TEXTURE_QUALITY_HIGH))
            << c.what;
        EXPECT_EQ(bad, before) << c.what;
    }
    // 100 bytes end inside the 128 bytes of magic and header, so the length must be checked before
    // the fields are read.
    EXPECT_FALSE(renderer_->createTexture(good.data(), 100, AbstractRenderer::TEXTURE_QUALITY_HIGH));
    size_t total = 0, row = 0, rows = 0;
    // 256 texels are 64 blocks: a row takes 64 * 8 = 512 bytes and 64 rows make 32768. In the
    // uncompressed case that follows, 3 texels of 3 bytes give a row of 9, with no rounding up to
    // a multiple of 4.
    ddsLevelSize(256, 256, D3DFMT_DXT1, total, row, rows);
    EXPECT_EQ(total, 32768u);
    ddsLevelSize(3, 5, D3DFMT_R8G8B8, total, row, rows);
    EXPECT_EQ(row, 9u);
    EXPECT_EQ(rows, 5u);
}

TEST_P(TextureTest, FactoriesMakeEmptyTexturesForEmptyDescriptions) {
    ASSERT_TRUE(start());
    // A size of zero gives an object that exists but is not valid, and it still knows its target.
    // Callers therefore need isValid and not just a null check.
    ref_ptr<Texture2> empty = renderer_->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT,
                                                       Texture::TARGET_RENDER_COLOR, 0, 0, nullptr, 1, "e", false);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isValid());
    EXPECT_EQ(empty->getTarget(), Texture::TARGET_RENDER_COLOR);
    ref_ptr<Texture3> volume = renderer_->createTexture3D(Texture::FORMAT_L8, 0, 0, 0, nullptr, "v", false);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->getTarget(), Texture::TARGET_3D);
    EXPECT_FALSE(volume->isValid());
    TextureDesc cubeDesc;
    cubeDesc.target = Texture::TARGET_CUBE;
    ref_ptr<TextureCube> cube = renderer_->createCubeTexture(cubeDesc);
    ASSERT_TRUE(cube);
    EXPECT_FALSE(cube->isValid());
    cubeDesc.width = cubeDesc.height = 16;
    cubeDesc.format = Texture::FORMAT_RGBA8;
    // The same description works once it has a size and a format. The assignment also lets go of
    // the empty cube made before.
    cube = renderer_->createCubeTexture(cubeDesc);
    EXPECT_TRUE(cube->isValid());
    EXPECT_EQ(cube->getWidth(), 16u);
    // Volume texels from the description's data.
    const char texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ref_ptr<Texture3> filled = renderer_->createTexture3D(Texture::FORMAT_L8, 2, 2, 2, texels, "f", false);
    ASSERT_TRUE(filled->lock(0, false));
    // Depth runs fastest in the source, so the second slice starts with the second value, 2.
    EXPECT_EQ(filled->getLockedData(0).data[filled->getLockedData(0).slice_pitch], 2);
    filled->unlock(0);
    // Files that are no images give no texture.
    const char junk[32] = "not an image at all";
    // Unlike an empty description, data that cannot be decoded gives a null pointer, so there is
    // no object to ask about validity.
    EXPECT_FALSE(renderer_->createTexture(junk, sizeof junk, 0, 0, true, false));
    EXPECT_FALSE(renderer_->createCubeTexture(junk, sizeof junk, 0, false));
}

TEST_P(TextureTest, CubeMapsFromFilesAndFaceCopies) {
    ASSERT_TRUE(start());
    IDirect3DCubeTexture9* source = nullptr;
    ASSERT_EQ(device()->CreateCubeTexture(8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &source, nullptr),
              D3D_OK);
    for (UINT face = 0; face < 6; ++face) {
        D3DLOCKED_RECT r{};
        source->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &r, nullptr, 0);
        // The pitch times the 8 rows covers the whole face, including any padding at the row ends.
        std::memset(r.pBits, static_cast<int>(0x10 * (face + 1)), static_cast<size_t>(r.Pitch) * 8);
        source->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    ID3DXBuffer* file = nullptr;
    ASSERT_EQ(D3DXSaveTextureToFileInMemory(&file, D3DXIFF_DDS, source, nullptr), D3D_OK);
    source->Release();
    ref_ptr<TextureCube> cube = renderer_->createCubeTexture(file->GetBufferPointer(), file->GetBufferSize(), 0, false);
    // The file buffer is needed only during the load; the cube is used after its release.
    file->Release();
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->getWidth(), 8u);
    EXPECT_EQ(cube->getNumMipLevels(), 1);
    EXPECT_EQ(cube->getFormat(), Texture::FORMAT_RGBA8);
    unsigned size = 0;
    unsigned char* dds = cube->getFileInMemory(Texture::FILE_DDS, size);
    ASSERT_NE(dds, nullptr);
    EXPECT_EQ(std::string(dds, dds + 4), "DDS ");
    delete[] dds;

    // Faces of a render-target cube from 2-D textures: whole, and a square region.
    ref_ptr<TextureCube> target(new TextureCubeXBox(8, 8, Texture::FORMAT_RGBA8, 1, Texture::TARGET_CUBE));
    ref_ptr<Texture2> plain(new Texture2XBox(8, 8, Texture::FORMAT_RGBA8, 1, "p", Texture::TARGET_2D));
    ASSERT_TRUE(plain->fillMipLevel(0, 255, 0, 0, 255));
    // The class numbers faces in its own order: 3 is negative X and 4 is positive Z, as the checks
    // below show. In Direct3D's enumeration 3 is negative Y, so these indices must not be cast to
    // D3DCUBEMAP_FACES.
    target->copyFaceFromTexture(plain, 3);
    ref_ptr<Texture2> big(new Texture2XBox(16, 16, Texture::FORMAT_RGBA8, 1, "b", Texture::TARGET_2D));
    ASSERT_TRUE(big->fillMipLevel(0, 0, 0, 255, 255));
    // Takes the square of 8 texels starting at 4, 4 of the 16 x 16 texture, which is exactly the
    // size of the face.
    target->copyFaceFromRegion(4, big, 4, 4, 8);
    auto* native = static_cast<TextureCubeXBox*>(target.get())->getD3DTexture();
    IDirect3DSurface9* face = nullptr;
    native->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_X, 0, &face);
    EXPECT_EQ(platform::d3d9::surfacePixel(face, 4, 4), 0xFFFF0000u);
    // Released before the pointer is used again for the next face, otherwise the first reference
    // would be lost.
    face->Release();
    native->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Z, 0, &face);
    EXPECT_EQ(platform::d3d9::surfacePixel(face, 7, 7), 0xFF0000FFu);
    face->Release();
}

namespace {
// Makes a fresh texture for any name that ends in tex and never opens a file, so the cache can be
// tested without files on disk.
class TextureFileLoader : public ResourceLoader {
public:
    int getPriority() const override { return 1; }
    bool isExtensionSupported(const std::string& extension) const override { return extension == "tex"; }
    bool doAddDefaultPath() const override { return false; }
    Resource* load(const std::string&, const ResourceLoaderParams*) override {
        return new Texture2XBox(8, 8, Texture::FORMAT_RGBA8, 1, "cached", Texture::TARGET_2D);
    }
};
}  // namespace

TEST_P(TextureTest, DeviceResetDropsResourcesOnlyTheCacheHolds) {
    ASSERT_TRUE(start());
    ResourceEngine resources;
    resources.addLoader(new TextureFileLoader());
    ref_ptr<Texture2> kept = resources.loadAs<Texture2>("kept.tex", true);
    ASSERT_TRUE(kept);
    // The returned reference is a temporary that dies with this statement, which leaves the cache
    // as the only holder. kept has a second holder, and that difference decides what survives the
    // reset.
    ASSERT_TRUE(resources.loadAs<Texture2>("dropped.tex", true));
    ASSERT_EQ(resources.getAllResources().size(), 2u);
    // Counted after both loads, so the drop of exactly one below is the texture held by the cache
    // alone.
    const int live = Texture2XBox::getLiveCount();
    // The device is first lost and then made ready to be reset. Direct3D 9 refuses a reset while
    // default-pool resources are still held, so textures must be let go before it and made again
    // after it.
    platform::d3d9::loseDevice(device());
    platform::d3d9::restoreDevice(device());
    ASSERT_TRUE(renderer_->resetDevice());
    EXPECT_EQ(resources.getAllResources().size(), 1u);
    EXPECT_EQ(resources.getAllResources().count("kept.tex"), 1u);
    EXPECT_EQ(Texture2XBox::getLiveCount(), live - 1);
    // The object in use outside the cache is the same one as before the reset and must be usable
    // again without being reloaded.
    EXPECT_TRUE(kept->isValid());
}

TEST_P(TextureTest, TexturesLoadOnAnotherThreadWhileFramesRender) {
    ASSERT_TRUE(start());
    const std::vector<BYTE> image = levelNumberedDds(device(), 64, 64, 7);
    // Atomic because the loader thread counts while the test thread runs its frames.
    std::atomic<int> loaded{0};
    // The packaged task provides a future, whose wait can have a time limit; joining a std::thread
    // cannot. The lambda captures by reference, so image and loaded must outlive the thread.
    std::packaged_task<void()> work([&] {
        for (int i = 0; i < 20; ++i) {
            ref_ptr<Texture2> t = renderer_->createTexture(image.data(), static_cast<unsigned>(image.size()),
                                                           AbstractRenderer::TEXTURE_QUALITY_MEDIUM);
            // Medium quality drops the top level of the 64 x 64 image, so a correct load is 32
            // wide. Null is tested first because a failed load has no width to read.
            if (t && t->getWidth() == 32u) ++loaded;
        }
    });
    // The future is fetched before the task is moved into the thread, as the moved-from task no
    // longer has one to give.
    std::future<void> done = work.get_future();
    std::thread loader(std::move(work));
    ref_ptr<AbstractRenderTarget> target = renderer_->createRenderTarget();
    RenderTargetDesc desc("frames");
    desc.width = desc.height = 16;
    ASSERT_TRUE(target->create(desc));
    for (int frame = 0; frame < 20; ++frame) {
        renderer_->beginScene();
        target->bind(false);
        target->clear(0.f, 0.f, 1.f, 1.f);
        target->unbind(false);
        renderer_->endScene(true);
        // Run in every frame while the other thread creates and drops its textures, so deferred
        // deletes overlap with loading.
        renderer_->processDeferredDeletes();
    }
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    loader.join();
    // Compared after the join, when the count can no longer change: 20 loads, each of the right
    // size.
    EXPECT_EQ(loaded.load(), 20);
    EXPECT_TRUE(checkReports().empty());
}
