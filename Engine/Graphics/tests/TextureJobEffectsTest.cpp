// The GPU texture jobs on the GL device: block compression checked by
// decoding its blocks with libsquish against the source, mip chains drawn on
// the device checked texel for texel against box-filter averages computed
// here and against ImageMagick's box-filtered halves, the levels that are
// not drawn, and the failures that must leave a texture and the device alone.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>
#include <squish.h>

#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"

#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "Graphics/gfx/techniques/post/TextureCompressionEffect.h"
#include "Graphics/gfx/techniques/post/TextureMipMapEffect.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"
#include "d3dximage/PngPicture.h"

namespace {

// Side of the renderer's surface and of the compressed test image. A full chain from 64 has seven
// levels (64, 32, 16, 8, 4, 2, 1), the count the compression test asserts, so a change here must
// be carried there.
constexpr unsigned kEdge = 64;

// Rows of B, G, R, A.
struct Pixels {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> bgra;
    // No bounds check: the caller keeps x below width and y below height, as halve() does by
    // clamping.
    const uint8_t* at(unsigned x, unsigned y) const { return bgra.data() + (size_t(y) * width + x) * 4; }
};

// Smooth ramps in every channel, as a photographed texture has them.
Pixels gradient(unsigned w, unsigned h, bool opaque) {
    Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* t = p.bgra.data() + (size_t(y) * w + x) * 4;
            // Integer ramps that reach exactly 255 at the last texel. Both sides must be at least
            // 2, because w - 1 and h - 1 are divisors.
            t[0] = uint8_t(x * 255 / (w - 1));
            t[1] = uint8_t(y * 255 / (h - 1));
            t[2] = uint8_t((x + y) * 255 / (w + h - 2));
            // Alpha falls from 255 in the first column to 55 in the last.
            t[3] = opaque ? 255 : uint8_t(255 - x * 200 / (w - 1));
        }
    }
    return p;
}

// Colours on one line between two end colours, as a block-compressed texture
// holds them best; alpha ramps along the same line.
Pixels twoColourRamp(unsigned w, unsigned h, bool opaque) {
    // Channel order is B, G, R, so blue climbs from 20 to 240 while red falls from 230 to 30.
    const int from[3] = {20, 40, 230}, to[3] = {240, 200, 30};
    Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            // Constant along each anti-diagonal, from 0 in the first corner to 1 in the opposite
            // one. At 64 x 64 a 4 x 4 block spans 6 of the 126 steps, so blue changes by only
            // about 10 inside a block and four palette colours fit it closely.
            const double t = double(x + y) / double(w + h - 2);
            uint8_t* texel = p.bgra.data() + (size_t(y) * w + x) * 4;
            for (int c = 0; c < 3; ++c) texel[c] = uint8_t(std::lround(from[c] + (to[c] - from[c]) * t));
            texel[3] = opaque ? 255 : uint8_t(std::lround(255 - 200 * t));
        }
    }
    return p;
}

// What libsquish itself makes of an image: compressed whole and decoded.
Pixels squishRoundTrip(const Pixels& p, int flags) {
    // libsquish takes R, G, B, A, so red and blue change places on the way in and again on the way
    // out.
    std::vector<uint8_t> rgba(p.bgra.size());
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        rgba[i] = p.bgra[i + 2];
        rgba[i + 1] = p.bgra[i + 1];
        rgba[i + 2] = p.bgra[i];
        rgba[i + 3] = p.bgra[i + 3];
    }
    // Storage is counted in whole blocks: a 2 x 2 or 1 x 1 level still takes one block of 8 bytes
    // for DXT1 or 16 for DXT3 and DXT5.
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(int(p.width), int(p.height), flags)));
    // Cluster fit is a choice for the encoder alone; decoding needs just the format flag. The
    // decoded texels then overwrite rgba, which is no longer needed as input.
    squish::CompressImage(rgba.data(), int(p.width), int(p.height), blocks.data(), flags | squish::kColourClusterFit);
    squish::DecompressImage(rgba.data(), int(p.width), int(p.height), blocks.data(), flags);
    Pixels out = p;
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        out.bgra[i] = rgba[i + 2];
        out.bgra[i + 1] = rgba[i + 1];
        out.bgra[i + 2] = rgba[i];
        out.bgra[i + 3] = rgba[i + 3];
    }
    return out;
}

// The next level, each texel the rounded mean of the four above it.
Pixels halve(const Pixels& p) {
    // A side of 1 stays 1, as in a Direct3D mip chain, so halving a 1 x 1 level gives 1 x 1 again.
    Pixels out{std::max(1u, p.width / 2), std::max(1u, p.height / 2), {}};
    out.bgra.resize(size_t(out.width) * out.height * 4);
    for (unsigned y = 0; y < out.height; ++y) {
        for (unsigned x = 0; x < out.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Clamped for a side that is already 1: there x is 0 and x1 becomes 0 too, so the
                // single column counts twice and the divisor 4 stays right.
                const unsigned x1 = std::min(2 * x + 1, p.width - 1), y1 = std::min(2 * y + 1, p.height - 1);
                const unsigned sum = p.at(2 * x, 2 * y)[c] + p.at(x1, 2 * y)[c] + p.at(2 * x, y1)[c] + p.at(x1, y1)[c];
                // Adding 2 before the division rounds halves up: texels 1, 2, 3, 4 sum to 10 and
                // give 3, while 1, 1, 1, 2 sum to 5 and give 1. The drawn chain is compared byte
                // for byte with this, so the rounding has to match the device's.
                out.bgra[(size_t(y) * out.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return out;
}

// A level count of 0 asks for the full chain down to 1 x 1; other counts are taken as they are.
ref_ptr<Texture2XBox> texture(unsigned edge, Texture::EFormat format, int levels,
                              Texture::ETarget target = Texture::TARGET_2D) {
    return ref_ptr<Texture2XBox>(new Texture2XBox(edge, edge, format, levels, "job texture", target));
}

// The rows go in as four bytes a texel under the texture's own format, so t has to be an RGBA8
// texture of the same size as p.
void upload(Texture2XBox* t, const Pixels& p) {
    t->setImage(p.bgra.data(), int(p.bgra.size()), p.width, p.height, int(p.width * 4), t->getFormat(),
                Texture::DATA_TYPE_DEFAULT, 0);
}

// The stored bytes of a level: locked directly, or fetched from a render target by the device.
std::vector<uint8_t> storedBytes(Texture2XBox* t, int level) {
    const unsigned w = std::max(1u, t->getWidth() >> level), h = std::max(1u, t->getHeight() >> level);
    // Sizes come from the format, so for a block format a row here is a row of blocks and the
    // result is packed without gaps, which is the layout decoded() indexes.
    const unsigned rowBytes = Texture::getRowBytes(t->getFormat(), w), rows = Texture::getRowCount(t->getFormat(), h);
    std::vector<uint8_t> out(size_t(rowBytes) * rows);
    IDirect3DSurface9* surface = t->getSurfaceLevel(level);
    IDirect3DSurface9* plain = nullptr;
    // pBits stays null until a lock succeeds, and that is what later decides whether there is
    // anything to copy and unlock.
    D3DLOCKED_RECT r{0, nullptr};
    if (t->getTarget() == Texture::TARGET_RENDER_COLOR) {
        // GetRenderTargetData copies into a system-memory surface of the same size and format, so
        // this branch serves A8R8G8B8 render targets; any failure along the way leaves an empty
        // result.
        Texture2XBox::dx_dev_->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr);
        if (!plain || FAILED(Texture2XBox::dx_dev_->GetRenderTargetData(surface, plain)) ||
            FAILED(plain->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
            out.clear();
        }
    } else if (FAILED(surface->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
        out.clear();
    }
    if (r.pBits) {
        // The lock's pitch may be wider than the texels need, so rows are copied one at a time and
        // the padding is dropped. Two results can then be compared whole.
        for (unsigned row = 0; row < rows; ++row) {
            std::memcpy(out.data() + size_t(row) * rowBytes, static_cast<uint8_t*>(r.pBits) + size_t(row) * r.Pitch,
                        rowBytes);
        }
        // Unlocks whichever surface was locked: the system-memory copy for a render target,
        // otherwise the level itself.
        plain ? plain->UnlockRect() : surface->UnlockRect();
    }
    if (plain) plain->Release();
    // getSurfaceLevel() handed out a reference, which is given back here on success and failure
    // alike.
    surface->Release();
    return out;
}

// A block level decoded by libsquish itself.
Pixels decoded(Texture2XBox* t, int level, int squishFlags) {
    const unsigned w = std::max(1u, t->getWidth() >> level), h = std::max(1u, t->getHeight() >> level);
    const std::vector<uint8_t> blocks = storedBytes(t, level);
    Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    // Partial blocks count as whole ones: a level 2 wide has (2 + 3) / 4 = 1 block across, one 64
    // wide has 16.
    const unsigned blockBytes = (squishFlags & squish::kDxt1) ? 8 : 16, across = (w + 3) / 4;
    // Too few bytes, as after a failed lock, give an empty image. compare() turns that into an
    // error of 256, so the test fails instead of reading past the end.
    if (blocks.size() < size_t(across) * ((h + 3) / 4) * blockBytes) return Pixels{};
    for (unsigned by = 0; by < h; by += 4) {
        for (unsigned bx = 0; bx < w; bx += 4) {
            uint8_t rgba[64];
            // Blocks lie row by row. In a DXT1 level 64 wide, the block at texel (8, 4) is number
            // 1 * 16 + 2 = 18 and starts at byte 144.
            squish::Decompress(rgba, blocks.data() + (size_t(by / 4) * across + bx / 4) * blockBytes, squishFlags);
            // A block always decodes to 4 x 4 texels, but levels 2 and 1 texels wide keep only the
            // part inside the image; without the second condition the writes would leave the
            // buffer.
            for (unsigned y = 0; y < 4 && by + y < h; ++y) {
                for (unsigned x = 0; x < 4 && bx + x < w; ++x) {
                    uint8_t* o = p.bgra.data() + (size_t(by + y) * w + bx + x) * 4;
                    const uint8_t* s = rgba + (y * 4 + x) * 4;
                    o[0] = s[2];
                    o[1] = s[1];
                    o[2] = s[0];
                    o[3] = s[3];
                }
            }
        }
    }
    return p;
}

// Absolute differences per channel in the order B, G, R, A: the average over the image and the
// single worst texel.
struct Error {
    double mean[4] = {};
    int max[4] = {};
};

Error compare(const Pixels& a, const Pixels& b) {
    Error e;
    if (a.bgra.size() != b.bgra.size() || a.bgra.empty()) {
        // 256 is more than two bytes can differ by, so it marks images that are empty or of
        // different size. The means stay 0 in this case, so a caller has to check max as well as
        // mean.
        for (int c = 0; c < 4; ++c) e.max[c] = 256;
        return e;
    }
    const size_t n = a.bgra.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            const int d = std::abs(int(a.bgra[i * 4 + c]) - int(b.bgra[i * 4 + c]));
            e.mean[c] += d;
            e.max[c] = std::max(e.max[c], d);
        }
    }
    // Until here mean holds the sum of the differences; n is at least 1 because empty images have
    // returned above.
    for (double& m : e.mean) m /= double(n);
    return e;
}

// Every test gets a fresh file engine, renderer and pair of registered effects. The effect type,
// the effects' texture slots and the registry are static or global, so they are put back between
// tests, or one test's state would leak into the next.
class TextureJobEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Effect::setEffectType(Effect::TT_FORWARD);
        gfx::Shutdown();
        // The techniques load their passes from the game's effect files.
        IOEngine::createInstance();
        files_ = new DefaultIOInterface(nullptr, 3);
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", files_, 0));
        // The same file interface serves both mappings: the fallback for plain paths, and this
        // prefix, which is resolved against the media folder next to the test sources.
        IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc(
            "korvanemedia:/", std::string(TARVISK_TEST_SOURCE_DIR) + "/../../Korvane/media/", files_, 0));
        renderer_ = std::make_unique<RendererXBox>();
        // A failed assertion here skips the test body, yet TearDown() still runs, so the clean-up
        // cannot assume that the effects were registered.
        ASSERT_TRUE(renderer_->initialize(kEdge, kEdge, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH,
                                          false, false, false));
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        gfx::Register(new TextureCompressionEffect());
        gfx::Register(new TextureMipMapEffect());
        // Comes after both registrations and after the renderer is up, because the techniques load
        // their passes on its device.
        gfx::Init();
    }
    // Order matters: the static texture slots are emptied first, then the effects with their
    // passes go, then the renderer whose device they live on, and last the file engine.
    void TearDown() override {
        TextureCompressionEffect::setSourceTexture(nullptr);
        TextureCompressionEffect::setDestinationTexture(nullptr);
        TextureMipMapEffect::setSourceTexture(nullptr);
        TextureMipMapEffect::setDestinationTexture(nullptr);
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
        renderer_.reset();
        IOEngine::deleteInstance();
        files_ = nullptr;
    }
    // The tests assert this first, since their expectations are about the GL device;
    // glStartFailure() is printed when another kind of device came up.
    bool onGl() const { return platform::d3d9::deviceKind(renderer_->getDevice()) == platform::d3d9::DeviceKind::Gl; }
    // The destination must not be null, because its format is read for the request.
    void compressWithJob(ref_ptr<Texture2XBox> source, ref_ptr<Texture2XBox> destination) {
        TextureCompressionRenderJob job;
        job.source_texture_ = ref_ptr<Texture2>(source.get());
        job.destination_texture_ = ref_ptr<Texture2>(destination.get());
        job.requested_format_ = destination->getFormat();
        job.execute(renderer_.get());
    }
    // Inside a scene, as the frame runs its jobs.
    void updateWithJob(ref_ptr<Texture2XBox> source, ref_ptr<Texture2XBox> destination) {
        // Either texture may be null: the empty reference goes on to the job, which is how the
        // refused updates are tested.
        TextureMipMapUpdateRenderJob job;
        job.source_texture_ = ref_ptr<Texture2>(source.get());
        job.destination_texture_ = ref_ptr<Texture2>(destination.get());
        renderer_->beginScene();
        job.execute(renderer_.get());
        renderer_->endScene(false);
    }

    // Null when no such technique is registered or it is of another type, so callers assert the
    // result before using it.
    TextureMipMapTechnique* mipTechnique() const {
        return dynamic_cast<TextureMipMapTechnique*>(gfx::GetTechnique(TextureMipMapEffect::kTechniqueKey));
    }
    IDirect3DDevice9* device() const { return Texture2XBox::dx_dev_; }
    // Fills a level of a render-target texture with one colour on the device.
    void clearLevel(Texture2XBox* t, int level, D3DCOLOR argb) {
        IDirect3DSurface9* before = nullptr;
        // GetRenderTarget adds a reference to the surface it returns, which is why the old target
        // is released after it has been set again.
        device()->GetRenderTarget(0, &before);
        IDirect3DSurface9* surface = t->getSurfaceLevel(level);
        // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
        // test carries on.
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(device()->SetRenderTarget(0, surface), D3D_OK);
        // Setting a render target also resets the viewport to its full size, so a clear without
        // rectangles covers the whole level, whatever its size.
        device()->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0);
        device()->SetRenderTarget(0, before);
        surface->Release();
        if (before) before->Release();
    }

    ref_ptr<IODirectInterface> files_;
    std::unique_ptr<RendererXBox> renderer_;
};

// One format under test. The squish flag must name the same format as the texture, since the job
// writes blocks of the one and decoded() reads them as the other.
struct BlockCase {
    Texture::EFormat format;
    int squishFlags;
    // True for DXT1, which has at most one bit of alpha and could not hold the ramp from 255 to
    // 55.
    bool opaque;
    // The usual error of the format on the first level: 5:6:5 end points with
    // two interpolated colours, 4-bit (DXT3) or interpolated 8-bit (DXT5) alpha.
    double meanLimit;
    int maxColorLimit;
    int maxAlphaLimit;
};

class TextureCompressionCases : public TextureJobEffectsTest, public ::testing::WithParamInterface<BlockCase> {};

// Compresses a ramp with the job and judges every level on the decoded texels, so the encoder may
// choose other blocks than libsquish as long as the picture is as close.
TEST_P(TextureCompressionCases, EveryLevelDecodesWithinTheFormatsErrorOfTheBoxFilteredSource) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    const BlockCase c = GetParam();
    const Pixels source = twoColourRamp(kEdge, kEdge, c.opaque);
    ref_ptr<Texture2XBox> from = texture(kEdge, Texture::FORMAT_RGBA8, 1);
    upload(from.get(), source);
    ref_ptr<Texture2XBox> to = texture(kEdge, c.format, 0);
    ASSERT_EQ(to->getNumMipLevels(), 7);
    // Deliberately not the TT_FORWARD that SetUp() leaves, so a job that reset the type to that
    // value, in place of restoring it, would be caught.
    const Effect::TechniqueType drawing = Effect::TT_ENVIRONMENT;
    Effect::setEffectType(drawing);
    compressWithJob(from, to);
    EXPECT_EQ(Effect::getEffectType(), drawing) << "the job leaves the pass it found";
    EXPECT_EQ(TextureCompressionEffect::getSourceTexture().get(), nullptr) << "the shared textures are handed back";
    EXPECT_EQ(TextureCompressionEffect::getDestinationTexture().get(), nullptr);

    // The first level is held to the fixed limits of the case, the smaller ones to limits worked
    // out below.
    const Error first = compare(decoded(to.get(), 0, c.squishFlags), source);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_LE(first.mean[ch], c.meanLimit) << "channel " << ch;
        EXPECT_LE(first.max[ch], c.maxColorLimit) << "channel " << ch;
    }
    EXPECT_LE(first.max[3], c.maxAlphaLimit);
    // Smaller levels span more of the ramp per block, so the format's own
    // error grows: each must stay within what the format makes of the
    // box-filtered level when compressed alone.
    Pixels expected = source;
    for (int level = 1; level < to->getNumMipLevels(); ++level) {
        // Each reference comes from the exact averages, not from decoded blocks, so compression
        // error does not pile up from level to level. At 4 x 4 blue has seven steps about 28
        // apart, while one DXT1 block offers four colours.
        expected = halve(expected);
        const Error got = compare(decoded(to.get(), level, c.squishFlags), expected);
        const Error usual = compare(squishRoundTrip(expected, c.squishFlags), expected);
        for (int ch = 0; ch < 4; ++ch) {
            // The slack of 1 on the mean and 4 on the worst texel leaves room for end points or
            // rounding that differ from libsquish's.
            EXPECT_LE(got.mean[ch], usual.mean[ch] + 1.0) << "level " << level << " channel " << ch;
            EXPECT_LE(got.max[ch], usual.max[ch] + 4) << "level " << level << " channel " << ch;
        }
    }
}

// The alpha limits follow from the formats. Opaque DXT1 has to return exactly 255. DXT3 stores 16
// alpha values 17 apart, so rounding costs up to 8.5, hence 9. DXT5 spreads eight values over the
// block's own range, about 10 on this ramp, so 3 is ample.
INSTANTIATE_TEST_SUITE_P(Formats, TextureCompressionCases,
                         ::testing::Values(BlockCase{Texture::FORMAT_DXT1, squish::kDxt1, true, 2.0, 8, 0},
                                           BlockCase{Texture::FORMAT_DXT3, squish::kDxt3, false, 2.0, 8, 9},
                                           BlockCase{Texture::FORMAT_DXT5, squish::kDxt5, false, 2.0, 8, 3}));

TEST_F(TextureJobEffectsTest, TheCompressionTechniqueLoadsItsNinePassesInOrder) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    auto* technique =
        dynamic_cast<TextureCompressionTechnique*>(gfx::GetTechnique(TextureCompressionEffect::kTechniqueKey));
    ASSERT_NE(technique, nullptr);
    EXPECT_TRUE(technique->shadersLoaded());
    // The index ties each shader to its name in kShaderTechniques, so a pass loaded into the wrong
    // slot fails even when all of them load.
    for (int i = 0; i < TextureCompressionTechnique::kShaderCount; ++i) {
        ASSERT_TRUE(technique->getShader(i)) << i;
        EXPECT_EQ(technique->getShader(i)->getTechniqueName(), TextureCompressionTechnique::kShaderTechniques[i]);
        EXPECT_GT(technique->getShader(i)->getPassCount(), 0) << i;
    }
    EXPECT_EQ(technique->GetPriority(), 30);
    Effect* effect = gfx::GetEffect(TextureCompressionEffect::kName);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetEffectComponentMask(), 17u);
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_FORWARD), technique);
}

// Takes its source from a render target instead of an upload, and calls compress() directly
// without a job.
TEST_F(TextureJobEffectsTest, ARenderTargetIsCompressedFromWhatWasDrawnIntoIt) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    RenderTargetDesc desc("compression_source");
    desc.width = 16;
    desc.height = 16;
    desc.resolve = true;
    ref_ptr<AbstractRenderTarget> target = renderer_->createRenderTarget();
    ASSERT_TRUE(target && target->create(desc));
    renderer_->beginScene();
    target->bind(false);
    // As bytes this is red 204, green 102 and blue 51, the values expected after decoding.
    target->clear(0.8f, 0.4f, 0.2f, 1.0f);
    target->unbind(true);
    renderer_->endScene(false);

    ref_ptr<Texture2XBox> to = texture(16, Texture::FORMAT_DXT1, 1);
    ref_ptr<Texture2> source = target->getTexture(0);
    ASSERT_TRUE(source);
    ASSERT_TRUE(TextureCompressionEffect::compress(source.get(), to.get()));
    const Pixels got = decoded(to.get(), 0, squish::kDxt1);
    // decoded() returns an empty image on failure, so the size is asserted before the loop indexes
    // into it.
    ASSERT_EQ(got.bgra.size(), size_t(16 * 16 * 4));
    for (unsigned i = 0; i < 16 * 16; ++i) {
        // One flat colour still loses precision in 5:6:5: 204 is stored as 25 of 31 and comes back
        // as 206, 102 as 25 of 63 and comes back as 101, 51 as 6 of 31 and comes back as 49. A
        // tolerance of 4 covers this.
        EXPECT_NEAR(got.bgra[i * 4 + 2], 204, 4) << i;
        EXPECT_NEAR(got.bgra[i * 4 + 1], 102, 4) << i;
        EXPECT_NEAR(got.bgra[i * 4 + 0], 51, 4) << i;
    }
}

// Squares of 64 texels over ramps, with noise whose 2 x 2 means fall on
// every fraction; opaque, since ImageMagick weighs colour by alpha and the
// chain does not.
Pixels noisyChecker(unsigned w, unsigned h) {
    Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    // A fixed seed makes the noise the same on every run, so a failure can be repeated.
    uint32_t state = 12345;
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        const unsigned x = unsigned(i / 4 % w), y = unsigned(i / 4 / w);
        // A square of 64 texels is still 2 texels wide at level 5, the last one drawn from 1024,
        // so the pattern's edges stay on texel borders all the way down.
        const bool dark = ((x / 64) + (y / 64)) % 2 == 0;
        for (int c = 0; c < 3; ++c) {
            // A linear congruential generator that wraps modulo 2^32 by unsigned arithmetic. The
            // noise is taken from bits 16 to 19, as the lowest bits of such a generator repeat
            // after a few steps.
            state = state * 1103515245u + 12345u;
            const unsigned ramp = (c == 0 ? x : c == 1 ? y : (x + y) / 2) * 160 / std::max(w, h);
            // Cannot overflow a byte: the ramp stays below 160 and the noise at 15 or less, so the
            // brightest texel is at most 80 + 159 + 15 = 254.
            p.bgra[i + c] = uint8_t((dark ? 20 : 80) + ramp + ((state >> 16) & 15));
        }
        p.bgra[i + 3] = 255;
    }
    return p;
}

// Level n of a texture as "<prefix>_<n>.png" in $TARVISK_MIP_PNG_DIR, when set, to look at.
void writeLevelPng(const Pixels& p, const char* prefix, int level) {
    const char* dir = std::getenv("TARVISK_MIP_PNG_DIR");
    // An unset or empty variable means no pictures; the checks do not depend on them.
    if (!dir || !*dir) return;
    std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
        rgb[i * 3] = p.bgra[i * 4 + 2];
        rgb[i * 3 + 1] = p.bgra[i * 4 + 1];
        rgb[i * 3 + 2] = p.bgra[i * 4];
    }
    const std::string path = std::string(dir) + "/" + prefix + "_" + std::to_string(level) + ".png";
    // Once a folder has been asked for, failing to write into it fails the test.
    EXPECT_TRUE(stbi_write_png(path.c_str(), int(p.width), int(p.height), 3, rgb.data(), int(p.width * 3))) << path;
}

// ImageMagick's box-filtered half of an opaque level; empty when convert cannot be run.
Pixels imageMagickHalf(const Pixels& p, const TempFolder& folder) {
    std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i) {
        rgb[i * 3] = p.bgra[i * 4 + 2];
        rgb[i * 3 + 1] = p.bgra[i * 4 + 1];
        rgb[i * 3 + 2] = p.bgra[i * 4];
    }
    const std::string in = folder / "level.png", out = folder / "half.png";
    // An empty image on any failure is enough for the caller: compare() reports 256 for it, far
    // above the 1 allowed.
    if (!stbi_write_png(in.c_str(), int(p.width), int(p.height), 3, rgb.data(), int(p.width * 3))) return Pixels{};
    std::string said;
    if (runProgramWithErrors("convert '" + in + "' -filter Box -resize 50% '" + out + "'", said) != 0) {
        ADD_FAILURE() << said;
        return Pixels{};
    }
    const d3dximage::PngPicture png = d3dximage::readPng(out, 3);
    if (png.empty()) return Pixels{};
    const int w = png.width, h = png.height;
    const uint8_t* half = png.data();
    // The size is the one convert produced, not an assumed half, so an unexpected size shows up as
    // a mismatch in compare().
    Pixels q{unsigned(w), unsigned(h), std::vector<uint8_t>(size_t(w) * h * 4)};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        q.bgra[i * 4] = half[i * 3 + 2];
        q.bgra[i * 4 + 1] = half[i * 3 + 1];
        q.bgra[i * 4 + 2] = half[i * 3];
        q.bgra[i * 4 + 3] = 255;
    }
    return q;
}

// Takes the stored bytes as B, G, R, A, so it suits four-byte colour textures and not block
// formats.
Pixels storedLevel(Texture2XBox* t, int level) {
    const unsigned w = std::max(1u, t->getWidth() >> level), h = std::max(1u, t->getHeight() >> level);
    return Pixels{w, h, storedBytes(t, level)};
}

ref_ptr<Texture2XBox> renderTexture(unsigned w, unsigned h, int levels) {
    return ref_ptr<Texture2XBox>(
        new Texture2XBox(w, h, Texture::FORMAT_RGBA8, levels, "mip destination", Texture::TARGET_RENDER_COLOR));
}

TEST_F(TextureJobEffectsTest, TheTechniqueLoadsBothPassesOnceForEveryTechniqueType) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    TextureMipMapTechnique* technique = mipTechnique();
    ASSERT_NE(technique, nullptr);
    ASSERT_TRUE(technique->getDownsampleShader());
    ASSERT_TRUE(technique->getCopysampleShader());
    EXPECT_EQ(technique->getDownsampleShader()->getTechniqueName(), "Downsample");
    EXPECT_EQ(technique->getCopysampleShader()->getTechniqueName(), "Copysample");
    ASSERT_NE(technique->getDownsampleStage(), nullptr);
    EXPECT_TRUE(technique->getDownsampleStage()->isUsedByShader());
    EXPECT_EQ(technique->GetPriority(), 30);
    EXPECT_EQ(technique->getTechniqueStage(), 0);
    Effect* effect = gfx::GetEffect(TextureMipMapEffect::kName);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetEffectComponentMask(), 17u);
    // The same pointer for three types means that one technique, with one set of loaded passes,
    // serves them all.
    for (Effect::TechniqueType type : {Effect::TT_TERRAIN_CACHE_0, Effect::TT_FORWARD, Effect::TT_TERRAIN_CACHE_1}) {
        EXPECT_EQ(effect->getSupportedTechnique(type), technique) << type;
    }
    EXPECT_EQ(effect->getSupportedTechnique(Effect::TT_DEFERRED), nullptr);
}

// x and y are half a texel, z and w a whole one: 0.5 / 512, 0.5 / 256, 1 / 512 and 1 / 256. Width
// and height differ so that swapping them would be noticed, and powers of two keep the fractions
// exact.
TEST_F(TextureJobEffectsTest, ALevelsTexelSizeIsHalfAndWholeOfItsTexel) {
    const Point4D t = TextureMipMapTechnique::texelSize(512, 256);
    EXPECT_FLOAT_EQ(t.x, 0.0009765625f);
    EXPECT_FLOAT_EQ(t.y, 0.001953125f);
    EXPECT_FLOAT_EQ(t.z, 0.001953125f);
    EXPECT_FLOAT_EQ(t.w, 0.00390625f);
}

// 1024 x 1024 with 11 levels: 1024 down to 32 wide are drawn, each the
// box-filtered half of the one above (ImageMagick's within 1/255), and the
// five smallest keep what they held.
TEST_F(TextureJobEffectsTest, TheChainIsDrawnOnTheDeviceDownToThirtyTwoTexelsAndAgreesWithImageMagick) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    const Pixels source = noisyChecker(1024, 1024);
    ref_ptr<Texture2XBox> from = texture(1024, Texture::FORMAT_RGBA8, 1);
    upload(from.get(), source);
    ref_ptr<Texture2XBox> to = renderTexture(1024, 1024, 11);
    ASSERT_EQ(to->getNumMipLevels(), 11);
    // Each level gets its own red value, level * 20, so a level that is drawn by mistake, or
    // filled from another, no longer equals its saved bytes.
    for (int level = 0; level < 11; ++level) clearLevel(to.get(), level, D3DCOLOR_ARGB(255, level * 20, 7, 99));
    std::vector<std::vector<uint8_t>> kept;
    // Entry 0 holds level 6, which is why the comparison at the end subtracts 6.
    for (int level = 6; level < 11; ++level) kept.push_back(storedBytes(to.get(), level));

    IDirect3DSurface9* targetBefore = nullptr;
    device()->GetRenderTarget(0, &targetBefore);
    updateWithJob(from, to);
    IDirect3DSurface9* targetAfter = nullptr;
    device()->GetRenderTarget(0, &targetAfter);
    // The surfaces are compared by address while both references are still held, so a freed and
    // reused address cannot pass for the same target.
    EXPECT_EQ(targetAfter, targetBefore) << "the job gives the device its target back";
    if (targetBefore) targetBefore->Release();
    if (targetAfter) targetAfter->Release();
    EXPECT_EQ(TextureMipMapEffect::getSourceTexture().get(), nullptr) << "the slots are emptied";
    EXPECT_EQ(TextureMipMapEffect::getDestinationTexture().get(), nullptr);

    TextureMipMapTechnique* technique = mipTechnique();
    ASSERT_NE(technique, nullptr);
    // Levels 0 to 5, which are 1024, 512, 256, 128, 64 and 32 wide.
    EXPECT_EQ(technique->getLevelsDrawn(), 6);
    const Point4D last = technique->getLastTexelSize();
    EXPECT_FLOAT_EQ(last.x, 0.5f / 32.0f);
    EXPECT_FLOAT_EQ(last.w, 1.0f / 32.0f);
    // Level 6 was asked for (reading level 5) before it was found too narrow.
    EXPECT_FLOAT_EQ(technique->getLastMipLevel(), 5.0f);

    EXPECT_EQ(storedBytes(to.get(), 0), source.bgra) << "level 0 is the source";
    TempFolder folder("mip_chain");
    int status = 0;
    // The shell prints the program's path when it is found and nothing otherwise, so empty output
    // means that it is missing.
    const bool haveImageMagick = !runProgramOnce("command -v convert", status).empty();
    Pixels above = storedLevel(to.get(), 0);
    writeLevelPng(above, "mip_chain", 0);
    for (int level = 1; level <= 5; ++level) {
        const Pixels got = storedLevel(to.get(), level);
        writeLevelPng(got, "mip_chain", level);
        // The reference is built from the level the device actually stored above this one, so a
        // wrong level is reported where it arises. Exact equality is possible because both sides
        // round the same four bytes.
        EXPECT_EQ(got.bgra, halve(above).bgra) << "level " << level << " is the rounded 2 x 2 mean";
        if (haveImageMagick) {
            const Error e = compare(got, imageMagickHalf(above, folder));
            // ImageMagick may round a mean the other way, hence the tolerance of 1. Alpha is left
            // out, as imageMagickHalf() sets it to 255 itself.
            for (int c = 0; c < 3; ++c) EXPECT_LE(e.max[c], 1) << "level " << level << " channel " << c;
        }
        above = got;
    }
    for (int level = 6; level < 11; ++level) {
        EXPECT_EQ(storedBytes(to.get(), level), kept[size_t(level - 6)]) << "level " << level << " is not drawn";
    }
    // Placed last so that the other checks have already run; failures recorded before it still
    // count, and the skip only tells that the second opinion is missing.
    if (!haveImageMagick) GTEST_SKIP() << "ImageMagick's convert is not installed: checked against the mean only";
}

// The chain reads with point mip levels on unit 0; the effects after it find unit 0's mip filter as it was, the
// device's default of none on the game's pure device (which answers no state), so those that set none of their
// own do not sample point mip levels.
TEST_F(TextureJobEffectsTest, TheChainPutsBackUnitZerosMipFilter) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    ref_ptr<Texture2XBox> from = texture(128, Texture::FORMAT_RGBA8, 1);
    upload(from.get(), noisyChecker(128, 128));
    ref_ptr<Texture2XBox> to = renderTexture(128, 128, 3);
    DWORD probe = 0;
    // A pure device refuses to report its state, and the answer decides which filter is expected
    // back.
    const bool pure = FAILED(device()->GetSamplerState(0, D3DSAMP_MIPFILTER, &probe));
    // Two starting values, so that on a device which does answer, putting back a fixed default
    // would fail for the linear one.
    for (const DWORD before : {DWORD(D3DTEXF_NONE), DWORD(D3DTEXF_LINEAR)}) {
        device()->SetSamplerState(0, D3DSAMP_MIPFILTER, before);
        updateWithJob(from, to);
        ASSERT_NE(mipTechnique(), nullptr);
        // Without this the filter check could pass simply because nothing was drawn.
        EXPECT_GE(mipTechnique()->getLevelsDrawn(), 1) << "the chain was drawn";
        const DWORD after = platform::d3d9::samplerState(device(), 0, D3DSAMP_MIPFILTER);
        EXPECT_EQ(after, pure ? DWORD(D3DTEXF_NONE) : before) << before;
        EXPECT_NE(after, DWORD(D3DTEXF_POINT));
    }
}

// Every level is filled and saved first, so the test can show that a refused chain touches none of
// them, and that target, depth surface and texture unit are in order afterwards.
TEST_F(TextureJobEffectsTest, AFirstLevelTwoThousandAndFortyEightWideIsNotDrawnAndTheTargetComesBack) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    ref_ptr<Texture2XBox> from(new Texture2XBox(2048, 8, Texture::FORMAT_RGBA8, 1, "wide", Texture::TARGET_2D));
    upload(from.get(), gradient(2048, 8, true));
    ref_ptr<Texture2XBox> to = renderTexture(2048, 8, 0);
    ASSERT_GT(to->getNumMipLevels(), 6);
    for (int level = 0; level < to->getNumMipLevels(); ++level) clearLevel(to.get(), level, 0xFF102030u);
    std::vector<std::vector<uint8_t>> before;
    for (int level = 0; level < to->getNumMipLevels(); ++level) before.push_back(storedBytes(to.get(), level));
    IDirect3DSurface9* targetBefore = nullptr;
    IDirect3DSurface9* depthBefore = nullptr;
    device()->GetRenderTarget(0, &targetBefore);
    device()->GetDepthStencilSurface(&depthBefore);

    LogCapture log;
    updateWithJob(from, to);
    EXPECT_TRUE(log.has({"2048 texels wide", "not drawn"}));

    IDirect3DSurface9* targetAfter = nullptr;
    IDirect3DSurface9* depthAfter = nullptr;
    // Starts as a non-null marker, so the check for null below holds only if GetTexture() really
    // wrote null.
    IDirect3DBaseTexture9* unit0 = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device()->GetRenderTarget(0, &targetAfter);
    device()->GetDepthStencilSurface(&depthAfter);
    device()->GetTexture(0, &unit0);
    EXPECT_EQ(targetAfter, targetBefore);
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_EQ(unit0, nullptr) << "texture unit 0 is emptied";
    // Each Get call added its own reference, so a surface fetched both before and after is
    // released twice.
    for (IDirect3DSurface9* s : {targetBefore, depthBefore, targetAfter, depthAfter})
        if (s) s->Release();
    if (unit0) unit0->Release();
    ASSERT_NE(mipTechnique(), nullptr);
    EXPECT_EQ(mipTechnique()->getLevelsDrawn(), 0);
    for (int level = 0; level < to->getNumMipLevels(); ++level)
        EXPECT_EQ(storedBytes(to.get(), level), before[size_t(level)]) << "level " << level;
}

TEST_F(TextureJobEffectsTest, ATechniqueWithoutItsShaderDrawsNothing) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    ref_ptr<Texture2XBox> from = texture(64, Texture::FORMAT_RGBA8, 1);
    upload(from.get(), gradient(64, 64, true));
    ref_ptr<Texture2XBox> to = renderTexture(64, 64, 0);
    clearLevel(to.get(), 0, 0xFF405060u);
    const std::vector<uint8_t> before = storedBytes(to.get(), 0);
    // No job runs here, so the static slots are filled by hand; TearDown() empties them again.
    TextureMipMapEffect::setSourceTexture(ref_ptr<Texture2>(from.get()));
    TextureMipMapEffect::setDestinationTexture(ref_ptr<Texture2>(to.get()));
    // Built directly instead of through the registry, so it has valid textures in the slots but no
    // shader, and the missing shader is the one reason to draw nothing.
    TextureMipMapTechnique unloaded;  // never initialised
    unloaded.Begin();
    unloaded.FillBuffer(nullptr, EffectParams());
    unloaded.End();
    EXPECT_EQ(unloaded.getLevelsDrawn(), 0);
    EXPECT_EQ(storedBytes(to.get(), 0), before);
}

// Each case breaks one condition, and the logged text shows that it was refused for that reason.
// The render target is compared around every case.
TEST_F(TextureJobEffectsTest, RefusedMipUpdatesAreLoggedAndLeaveTheTextureAndTheDeviceAlone) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    ref_ptr<Texture2XBox> source = texture(64, Texture::FORMAT_RGBA8, 1);
    upload(source.get(), gradient(64, 64, true));
    ref_ptr<Texture2XBox> plain = texture(64, Texture::FORMAT_RGBA8, 0);
    // Gives the texture known contents, so that the comparison after the loop would show a stray
    // write.
    plain->fillMipLevel(0, 1, 2, 3, 4);
    ref_ptr<Texture2XBox> chain = renderTexture(64, 64, 0);
    ref_ptr<Texture2XBox> floatChain(
        new Texture2XBox(64, 64, Texture::FORMAT_R32F, 0, "floats", Texture::TARGET_RENDER_COLOR));
    const std::vector<uint8_t> plainBefore = storedBytes(plain.get(), 0);
    struct Case {
        const char* what;
        Texture2XBox* from;
        Texture2XBox* to;
        const char* logged;
    } cases[] = {
        {"without a source", nullptr, chain.get(), "without a source"},
        {"without a destination", source.get(), nullptr, "without a source"},
        {"into a texture that is no render target", source.get(), plain.get(), "no render target"},
        {"into a format it does not draw", source.get(), floatChain.get(), "not drawn into"},
    };
    for (const Case& c : cases) {
        IDirect3DSurface9* targetBefore = nullptr;
        device()->GetRenderTarget(0, &targetBefore);
        // Created inside the loop so that each case is judged on the messages of its own update.
        LogCapture log;
        updateWithJob(ref_ptr<Texture2XBox>(c.from), ref_ptr<Texture2XBox>(c.to));
        EXPECT_TRUE(log.has({c.logged})) << c.what;
        IDirect3DSurface9* targetAfter = nullptr;
        device()->GetRenderTarget(0, &targetAfter);
        EXPECT_EQ(targetAfter, targetBefore) << c.what;
        if (targetBefore) targetBefore->Release();
        if (targetAfter) targetAfter->Release();
        ASSERT_NE(mipTechnique(), nullptr);
        EXPECT_EQ(mipTechnique()->getLevelsDrawn(), 0) << c.what;
    }
    EXPECT_EQ(storedBytes(plain.get(), 0), plainBefore);
}

// Calls compress() itself, so each refusal shows both in the returned false and in the log. The
// two possible destinations are compared once, after all cases.
TEST_F(TextureJobEffectsTest, RefusedCompressionsAreLoggedAndLeaveTheTextureAlone) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    ref_ptr<Texture2XBox> source = texture(16, Texture::FORMAT_RGBA8, 1);
    upload(source.get(), gradient(16, 16, true));
    ref_ptr<Texture2XBox> smaller = texture(8, Texture::FORMAT_RGBA8, 1);
    ref_ptr<Texture2XBox> floats = texture(16, Texture::FORMAT_R32F, 1);
    ref_ptr<Texture2XBox> plain = texture(16, Texture::FORMAT_RGBA8, 1);
    ref_ptr<Texture2XBox> blocks = texture(16, Texture::FORMAT_DXT1, 1);
    plain->fillMipLevel(0, 1, 2, 3, 4);
    const std::vector<uint8_t> plainBefore = storedBytes(plain.get(), 0);
    const std::vector<uint8_t> blocksBefore = storedBytes(blocks.get(), 0);
    struct Case {
        const char* what;
        // Has the signature of TextureCompressionEffect::compress, which each case stores here and
        // the loop calls with that case's textures.
        bool (*run)(Texture2*, Texture2*);
        Texture2* from;
        Texture2* to;
        const char* logged;
    } cases[] = {
        {"compression into a plain colour texture", TextureCompressionEffect::compress, source.get(), plain.get(),
         "not a block format"},
        {"compression of another size", TextureCompressionEffect::compress, smaller.get(), blocks.get(), "8x8"},
        {"compression from floats", TextureCompressionEffect::compress, floats.get(), blocks.get(), "cannot be read"},
        {"compression without a source", TextureCompressionEffect::compress, nullptr, blocks.get(), "without"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(c.run(c.from, c.to)) << c.what;
        EXPECT_TRUE(log.has({c.logged})) << c.what;
    }
    EXPECT_EQ(storedBytes(plain.get(), 0), plainBefore);
    EXPECT_EQ(storedBytes(blocks.get(), 0), blocksBefore);
}

TEST_F(TextureJobEffectsTest, WithoutTheEffectsRegisteredTheJobsDrawNothing) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    ref_ptr<Texture2XBox> source = texture(16, Texture::FORMAT_RGBA8, 1);
    upload(source.get(), gradient(16, 16, true));
    ref_ptr<Texture2XBox> chain = texture(16, Texture::FORMAT_RGBA8, 0);
    // Fills all levels because the comparison below looks at level 1, the first one an update
    // would have to derive from level 0.
    for (int level = 0; level < chain->getNumMipLevels(); ++level) chain->fillMipLevel(level, 7, 7, 7, 7);
    ref_ptr<Texture2XBox> blocks = texture(16, Texture::FORMAT_DXT5, 1);
    const std::vector<uint8_t> chainBefore = storedBytes(chain.get(), 1);
    const std::vector<uint8_t> blocksBefore = storedBytes(blocks.get(), 0);
    // Takes the effects out of the registry while the renderer stays up, so the jobs find a
    // working device but no technique. TearDown() calls Shutdown() once more.
    gfx::Shutdown();
    LogCapture log;
    compressWithJob(source, blocks);
    updateWithJob(source, chain);
    EXPECT_TRUE(log.has({"TextureCompressionEffect", "not compressed"}));
    EXPECT_TRUE(log.has({"TextureMipMapEffect", "not updated"}));
    EXPECT_EQ(storedBytes(chain.get(), 1), chainBefore);
    EXPECT_EQ(storedBytes(blocks.get(), 0), blocksBefore);
}

// A texture's own requests reach the render-job engine and run as scene jobs,
// executed at once or recorded and played back as with the render thread.
TEST_F(TextureJobEffectsTest, ATexturesOwnRequestsRunAsSceneJobsWithTheRenderThreadOnAndOff) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    // The graphics engine brings its own renderer, the one textures then live on; the
    // effects load their passes on it again.
    gfx::Shutdown();
    renderer_.reset();
    GraphicsEngine graphics;
    auto* renderer = dynamic_cast<RendererXBox*>(graphics.getRenderer());
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->initialize(kEdge, kEdge, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false,
                                     false, false));
    // The effects go before the renderer their passes live on, whichever way the test ends.
    struct EffectsFirst {
        ~EffectsFirst() { gfx::Shutdown(); }
    } effectsFirst;
    gfx::Register(new TextureCompressionEffect());
    gfx::Register(new TextureMipMapEffect());
    gfx::Init();
    RenderjobEngine jobs(&graphics);
    ASSERT_TRUE(jobs.init());
    const Pixels source = twoColourRamp(16, 16, true);
    // Both ways start from new textures, so the result of the direct run cannot stand in for that
    // of the recorded one.
    for (const bool renderThread : {false, true}) {
        ref_ptr<Texture2XBox> from = texture(16, Texture::FORMAT_RGBA8, 1);
        upload(from.get(), source);
        ref_ptr<Texture2XBox> blocks = texture(16, Texture::FORMAT_DXT1, 1);
        ref_ptr<Texture2XBox> chain = renderTexture(16, 16, 0);
        from->compressToTexture(ref_ptr<Texture2>(blocks.get()));
        from->updateMipLevelsOnGpu(ref_ptr<Texture2>(chain.get()));
        Scene3D& scene = *graphics.getScene3D();
        // The two requests above have only been queued so far. In the second round the same count
        // also shows that the first round left nothing behind in the queue.
        ASSERT_EQ(scene.getQueuedJobCount(Scene3D::RJS_DEFAULT), 2u);
        renderer->beginScene();
        if (renderThread) {
            // Recording must come before playback, which runs what was recorded; both happen
            // inside the scene, like the direct execution.
            scene.recordRenderJobs();
            scene.playbackRenderJobs();
        } else {
            scene.executeRenderJobs();
        }
        renderer->endScene(false);
        const Error e = compare(decoded(blocks.get(), 0, squish::kDxt1), source);
        const Error usual = compare(squishRoundTrip(source, squish::kDxt1), source);
        // The same slack over libsquish's own result as in the format test. Alpha is left out,
        // since the source is opaque.
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_LE(e.mean[ch], usual.mean[ch] + 1.0) << renderThread << " channel " << ch;
            EXPECT_LE(e.max[ch], usual.max[ch] + 4) << renderThread << " channel " << ch;
        }
        // 16 texels wide: the first level alone is drawn.
        EXPECT_EQ(storedBytes(chain.get(), 0), source.bgra) << renderThread;
    }
}

}  // namespace
