// The GPU texture jobs on the GL device: block compression checked by
// decoding its blocks with libsquish against the source, mip chains checked
// texel for texel against box-filter averages computed here, render-target
// sources and destinations, and the failures that must leave a texture alone.
#include <d3d9.h>
#include <d3d9_platform.h>
#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Core/Renderer/AbstractRenderTarget.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/RendererDX9/src/RendererXBox.h"
#include "Core/Renderer/RendererDX9/src/Texture2XBox.h"
#include "Engine/GraphicsEngine.h"
#include "Engine/Scene3D.h"
#include "Engine/gfx/RenderjobEngine.h"
#include "Engine/gfx/techniques/post/TextureCompressionEffect.h"
#include "Engine/gfx/techniques/post/TextureMipMapEffect.h"
#include "TestSupport/LogCapture.h"

namespace {

// An edge of 64 is 2 to the 6th, so a full chain has seven levels: 64, 32, 16, 8, 4, 2 and 1. The
// last two are smaller than one 4x4 block.
constexpr unsigned kEdge = 64;

// Rows of B, G, R, A.
struct Pixels {
    unsigned width = 0, height = 0;
    // Rows are tight, width * 4 bytes each with no padding, so the array can be compared directly
    // with what storedBytes returns for a four-byte format.
    std::vector<uint8_t> bgra;
    const uint8_t* at(unsigned x, unsigned y) const { return bgra.data() + (size_t(y) * width + x) * 4; }
};

// Smooth ramps in every channel, as a photographed texture has them.
Pixels gradient(unsigned w, unsigned h, bool opaque) {
    Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* t = p.bgra.data() + (size_t(y) * w + x) * 4;
            // Dividing by w - 1 makes the ramp reach exactly 255 in the last column, so w and h
            // must be at least 2. The division truncates: with w = 64, x = 32 gives 8160 / 63 =
            // 129.
            t[0] = uint8_t(x * 255 / (w - 1));
            t[1] = uint8_t(y * 255 / (h - 1));
            t[2] = uint8_t((x + y) * 255 / (w + h - 2));
            // Alpha falls from 255 to 55 and never gets to zero, so a lost or constant alpha
            // channel shows up in the comparison.
            t[3] = opaque ? 255 : uint8_t(255 - x * 200 / (w - 1));
        }
    }
    return p;
}

// Colours on one line between two end colours, as a block-compressed texture
// holds them best; alpha ramps along the same line.
Pixels twoColourRamp(unsigned w, unsigned h, bool opaque) {
    const int from[3] = {20, 40, 230}, to[3] = {240, 200, 30};
    Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            // The value depends only on x + y, so it is constant along each anti-diagonal and a
            // 4x4 block holds seven neighbouring steps. At 64x64, x + y = 63 gives t = 0.5 and the
            // B, G, R values 130, 120, 130.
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
    // libsquish reads and writes R, G, B, A while Pixels holds B, G, R, A, so red and blue change
    // places on the way in and again on the way out.
    std::vector<uint8_t> rgba(p.bgra.size());
    for (size_t i = 0; i < p.bgra.size(); i += 4) {
        rgba[i] = p.bgra[i + 2];
        rgba[i + 1] = p.bgra[i + 1];
        rgba[i + 2] = p.bgra[i];
        rgba[i + 3] = p.bgra[i + 3];
    }
    // Storage is counted in whole 4x4 blocks, so a 2x2 or 1x1 level still takes a full block.
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(int(p.width), int(p.height), flags)));
    squish::CompressImage(rgba.data(), int(p.width), int(p.height), blocks.data(), flags | squish::kColourClusterFit);
    // The decoder writes over the input copy; the compressor has finished reading it by then.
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
    // Each edge stops at 1 on its own, so a 16x4 image goes through 8x2, 4x1 and 2x1 to 1x1.
    Pixels out{std::max(1u, p.width / 2), std::max(1u, p.height / 2), {}};
    out.bgra.resize(size_t(out.width) * out.height * 4);
    for (unsigned y = 0; y < out.height; ++y) {
        for (unsigned x = 0; x < out.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                // When an edge is already 1, the second column or row is clamped onto the first.
                // Its texels then count twice, and the result is the mean of the two that really
                // exist.
                const unsigned x1 = std::min(2 * x + 1, p.width - 1), y1 = std::min(2 * y + 1, p.height - 1);
                const unsigned sum = p.at(2 * x, 2 * y)[c] + p.at(x1, 2 * y)[c] + p.at(2 * x, y1)[c] + p.at(x1, y1)[c];
                // Adding 2 before the division rounds halves up: a sum of 10 gives 3, a sum of 9
                // gives 2. The largest sum, 1020, gives 255, so the byte cannot overflow.
                out.bgra[(size_t(y) * out.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return out;
}

// A level count of 0 asks for the whole chain down to one texel, and 1 for a single level. The
// tests assert the resulting counts where they depend on them.
ref_ptr<Texture2XBox> texture(unsigned edge, Texture::EFormat format, int levels,
                              Texture::ETarget target = Texture::TARGET_2D) {
    return ref_ptr<Texture2XBox>(new Texture2XBox(edge, edge, format, levels, "job texture", target));
}

// The pixels are declared to be in the texture's own format with a pitch of width * 4, so the
// texture must be a four-byte colour format of the same size. The tests here pass FORMAT_RGBA8
// textures only.
void upload(Texture2XBox* t, const Pixels& p) {
    t->setImage(p.bgra.data(), int(p.bgra.size()), p.width, p.height, int(p.width * 4), t->getFormat(),
                Texture::DATA_TYPE_DEFAULT, 0);
}

// The stored bytes of a level: locked directly, or fetched from a render target by the device.
std::vector<uint8_t> storedBytes(Texture2XBox* t, int level) {
    const unsigned w = std::max(1u, t->getWidth() >> level), h = std::max(1u, t->getHeight() >> level);
    // Bytes and rows are asked of the format, because a block format stores rows of blocks instead
    // of rows of texels. A 16x16 DXT1 level is 4 rows of 32 bytes.
    const unsigned rowBytes = Texture::getRowBytes(t->getFormat(), w), rows = Texture::getRowCount(t->getFormat(), h);
    std::vector<uint8_t> out(size_t(rowBytes) * rows);
    IDirect3DSurface9* surface = t->getSurfaceLevel(level);
    IDirect3DSurface9* plain = nullptr;
    D3DLOCKED_RECT r{0, nullptr};
    // Direct3D 9 does not lock an ordinary render target, so its content is first copied into a
    // system-memory surface. GetRenderTargetData wants the same size and format on both sides, so
    // the target has to be A8R8G8B8, which lies in memory as B, G, R, A.
    if (t->getTarget() == Texture::TARGET_RENDER_COLOR) {
        Texture2XBox::dx_dev_->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr);
        if (!plain || FAILED(Texture2XBox::dx_dev_->GetRenderTargetData(surface, plain)) ||
            FAILED(plain->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
            // An empty result stands for a failed read. decoded() turns it into empty Pixels,
            // which compare() reports as a difference of 256.
            out.clear();
        }
    } else if (FAILED(surface->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
        out.clear();
    }
    // The pointer starts out null and is set by a successful lock, so after a failure both the
    // copy and the unlock are skipped.
    if (r.pBits) {
        for (unsigned row = 0; row < rows; ++row) {
            // The surface's pitch may be larger than the row itself, so rows are copied one at a
            // time and the padding is left out.
            std::memcpy(out.data() + size_t(row) * rowBytes, static_cast<uint8_t*>(r.pBits) + size_t(row) * r.Pitch,
                        rowBytes);
        }
        // The surface to unlock is the one that was locked: the system-memory copy if there is
        // one, otherwise the level itself.
        plain ? plain->UnlockRect() : surface->UnlockRect();
    }
    if (plain) plain->Release();
    // The caller owns the reference that getSurfaceLevel hands out. A kept reference would hold
    // the texture's memory on the device after the test.
    surface->Release();
    return out;
}

// A block level decoded by libsquish itself.
Pixels decoded(Texture2XBox* t, int level, int squishFlags) {
    const unsigned w = std::max(1u, t->getWidth() >> level), h = std::max(1u, t->getHeight() >> level);
    const std::vector<uint8_t> blocks = storedBytes(t, level);
    Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    // A DXT1 block takes 8 bytes, a DXT3 or DXT5 block 16. The block count is rounded up, so a
    // level 1 or 2 texels wide still has one block across.
    const unsigned blockBytes = (squishFlags & squish::kDxt1) ? 8 : 16, across = (w + 3) / 4;
    if (blocks.size() < size_t(across) * ((h + 3) / 4) * blockBytes) return Pixels{};
    for (unsigned by = 0; by < h; by += 4) {
        for (unsigned bx = 0; bx < w; bx += 4) {
            uint8_t rgba[64];
            // Blocks are stored row by row. In a 16x16 DXT1 level the block at texel (4, 8) is
            // number 2 * 4 + 1 = 9 and starts at byte 72.
            squish::Decompress(rgba, blocks.data() + (size_t(by / 4) * across + bx / 4) * blockBytes, squishFlags);
            // A block always decodes to 16 texels, but a level smaller than the block uses only
            // those inside its edges: 4 of them at 2x2 and 1 at 1x1.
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

// Absolute differences for each channel, in the B, G, R, A order of Pixels, so index 3 is alpha.
struct Error {
    double mean[4] = {};
    int max[4] = {};
};

// Images of different size, or empty ones, get a maximum of 256, which no pair of bytes can reach.
// The mean stays 0 in that case, so a caller has to check the maximum as well as the mean.
Error compare(const Pixels& a, const Pixels& b) {
    Error e;
    if (a.bgra.size() != b.bgra.size() || a.bgra.empty()) {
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
    for (double& m : e.mean) m /= double(n);
    return e;
}

// Each test gets a renderer of its own with the two texture effects registered. The effect type,
// the registry and the effects' texture slots are global, so setup and teardown both bring them
// back to a known state.
class TextureJobEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Effect::setEffectType(Effect::TT_FORWARD);
        // Empties the registry first, so that effects left over from another test are not found
        // beside the ones registered below.
        gfx::Shutdown();
        renderer_ = std::make_unique<RendererXBox>();
        // A failure here skips the test body, but googletest still calls TearDown, which therefore
        // has to cope with a renderer that never started.
        ASSERT_TRUE(renderer_->initialize(kEdge, kEdge, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH,
                                          false, false, false));
        gfx::SetEffectTechniqueQualityType(QS_MEDIUM);
        gfx::Register(new TextureCompressionEffect());
        gfx::Register(new TextureMipMapEffect());
        gfx::Init();
    }
    void TearDown() override {
        // The texture slots are static and outlive the test. They are cleared while the device
        // that made the textures still exists.
        TextureCompressionEffect::setTextures(nullptr, nullptr);
        TextureMipMapEffect::setSourceTexture(nullptr);
        TextureMipMapEffect::setDestinationTexture(nullptr);
        gfx::Shutdown();
        Effect::setEffectType(Effect::TT_FORWARD);
        // The renderer goes last, after the effects that drew with its device have been shut down.
        renderer_.reset();
    }
    // Asks which device was really created. The tests assert on it, so a machine without GL fails
    // them with the start error as the message instead of skipping them.
    bool onGl() const { return platform::d3d9::deviceKind(renderer_->getDevice()) == platform::d3d9::DeviceKind::Gl; }
    // Runs the job directly on the calling thread, without an engine or a queue. The requested
    // format is taken from the destination, so the two agree.
    void compressWithJob(ref_ptr<Texture2XBox> source, ref_ptr<Texture2XBox> destination) {
        TextureCompressionRenderJob job;
        job.source_texture_ = ref_ptr<Texture2>(source.get());
        job.destination_texture_ = ref_ptr<Texture2>(destination.get());
        job.requested_format_ = destination->getFormat();
        job.execute(renderer_.get());
    }
    void updateWithJob(ref_ptr<Texture2XBox> source, ref_ptr<Texture2XBox> destination) {
        TextureMipMapUpdateRenderJob job;
        job.source_texture_ = ref_ptr<Texture2>(source.get());
        job.destination_texture_ = ref_ptr<Texture2>(destination.get());
        job.execute(renderer_.get());
    }

    // Empty during the render-job engine test, which releases it early; the reset in TearDown then
    // has nothing to do.
    std::unique_ptr<RendererXBox> renderer_;
};

struct BlockCase {
    Texture::EFormat format;
    int squishFlags;
    // DXT1 has at most one bit of alpha, so its case uses an opaque source. The others use the
    // alpha ramp from 255 to 55.
    bool opaque;
    // The usual error of the format on the first level: 5:6:5 end points with
    // two interpolated colours, 4-bit (DXT3) or interpolated 8-bit (DXT5) alpha.
    double meanLimit;
    int maxColorLimit;
    // For DXT3 this follows from the format: 4-bit alpha has steps of 255 / 15 = 17, so rounding
    // to the nearest is off by at most 8.5, and the limit is 9. An opaque DXT1 image must keep its
    // alpha exactly, hence 0.
    int maxAlphaLimit;
};

class TextureCompressionCases : public TextureJobEffectsTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(TextureCompressionCases, EveryLevelDecodesWithinTheFormatsErrorOfTheBoxFilteredSource) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    const BlockCase c = GetParam();
    const Pixels source = twoColourRamp(kEdge, kEdge, c.opaque);
    ref_ptr<Texture2XBox> from = texture(kEdge, Texture::FORMAT_RGBA8, 1);
    upload(from.get(), source);
    ref_ptr<Texture2XBox> to = texture(kEdge, c.format, 0);
    ASSERT_EQ(to->getNumMipLevels(), 7);
    // Differs from the forward type set in SetUp, so a job that merely reset the type to forward
    // would be caught.
    const Effect::TechniqueType drawing = Effect::TT_ENVIRONMENT;
    Effect::setEffectType(drawing);
    compressWithJob(from, to);
    EXPECT_EQ(Effect::getEffectType(), drawing) << "the job leaves the pass it found";
    EXPECT_EQ(TextureCompressionEffect::getSourceTexture().get(), nullptr) << "the shared textures are handed back";
    EXPECT_EQ(TextureCompressionEffect::getDestinationTexture().get(), nullptr);

    // The first level is held to the fixed limits of the case. Alpha is checked apart from the
    // colours because the formats store it in quite different ways.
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
        // Halved from the uncompressed pixels, not from the decoded level above. The job must
        // therefore filter the source as well; averaging its own blocks would add up their errors
        // from level to level.
        expected = halve(expected);
        const Error got = compare(decoded(to.get(), level, c.squishFlags), expected);
        const Error usual = compare(squishRoundTrip(expected, c.squishFlags), expected);
        for (int ch = 0; ch < 4; ++ch) {
            // The slack of 1 in the mean and 4 in the maximum allows for end points other than
            // those libsquish's cluster fit would pick.
            EXPECT_LE(got.mean[ch], usual.mean[ch] + 1.0) << "level " << level << " channel " << ch;
            EXPECT_LE(got.max[ch], usual.max[ch] + 4) << "level " << level << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureCompressionCases,
                         ::testing::Values(BlockCase{Texture::FORMAT_DXT1, squish::kDxt1, true, 2.0, 8, 0},
                                           BlockCase{Texture::FORMAT_DXT3, squish::kDxt3, false, 2.0, 8, 9},
                                           BlockCase{Texture::FORMAT_DXT5, squish::kDxt5, false, 2.0, 8, 3}));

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
    // As bytes the clear colour is 0.8 * 255 = 204 red, 102 green and 51 blue, the values expected
    // below.
    target->clear(0.8f, 0.4f, 0.2f, 1.0f);
    target->unbind(true);
    renderer_->endScene(false);

    ref_ptr<Texture2XBox> to = texture(16, Texture::FORMAT_DXT1, 1);
    ref_ptr<Texture2> source = target->getTexture(0);
    ASSERT_TRUE(source);
    ASSERT_TRUE(TextureCompressionEffect::compress(source.get(), to.get()));
    const Pixels got = decoded(to.get(), 0, squish::kDxt1);
    ASSERT_EQ(got.bgra.size(), size_t(16 * 16 * 4));
    for (unsigned i = 0; i < 16 * 16; ++i) {
        // One flat colour still has to fit 5:6:5 end points. The nearest ones decode to about 206,
        // 101 and 49, so the tolerance of 4 covers the rounding of the format.
        EXPECT_NEAR(got.bgra[i * 4 + 2], 204, 4) << i;
        EXPECT_NEAR(got.bgra[i * 4 + 1], 102, 4) << i;
        EXPECT_NEAR(got.bgra[i * 4 + 0], 51, 4) << i;
    }
}

TEST_F(TextureJobEffectsTest, EveryMipLevelIsTheBoxFilterAverageOfTheOneAbove) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    const Pixels source = gradient(kEdge, kEdge, false);
    ref_ptr<Texture2XBox> from = texture(kEdge, Texture::FORMAT_RGBA8, 1);
    upload(from.get(), source);
    ref_ptr<Texture2XBox> to = texture(kEdge, Texture::FORMAT_RGBA8, 0);
    // Every level starts with a known filler, so one that the job fails to write shows up as nines
    // instead of undefined content.
    for (int level = 0; level < to->getNumMipLevels(); ++level) to->fillMipLevel(level, 9, 9, 9, 9);
    updateWithJob(from, to);
    EXPECT_EQ(TextureMipMapEffect::getSourceTexture().get(), nullptr);
    EXPECT_EQ(TextureMipMapEffect::getDestinationTexture().get(), nullptr);
    Pixels expected = source;
    for (int level = 0; level < to->getNumMipLevels(); ++level) {
        if (level > 0) expected = halve(expected);
        // The comparison is exact, level 0 included: the job must copy the source unchanged and
        // round its averages just as halve() does. Each level is averaged from the already rounded
        // one above, so a filter taken straight from level 0 could differ by one.
        EXPECT_EQ(storedBytes(to.get(), level), expected.bgra) << "level " << level;
    }
}

TEST_F(TextureJobEffectsTest, AMipChainOfANonSquareTextureEndsInOneTexel) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    const Pixels source = gradient(16, 4, false);
    ref_ptr<Texture2XBox> from(new Texture2XBox(16, 4, Texture::FORMAT_RGBA8, 1, "wide", Texture::TARGET_2D));
    upload(from.get(), source);
    ref_ptr<Texture2XBox> to(new Texture2XBox(16, 4, Texture::FORMAT_RGBA8, 0, "wide chain", Texture::TARGET_2D));
    // The levels are 16x4, 8x2, 4x1, 2x1 and 1x1. From 4x1 on only the width is left to halve, so
    // each texel is the mean of two instead of four.
    ASSERT_EQ(to->getNumMipLevels(), 5);
    ASSERT_TRUE(TextureMipMapEffect::update(from.get(), to.get()));
    Pixels expected = source;
    for (int level = 0; level < to->getNumMipLevels(); ++level) {
        if (level > 0) expected = halve(expected);
        EXPECT_EQ(storedBytes(to.get(), level), expected.bgra) << "level " << level;
    }
}

TEST_F(TextureJobEffectsTest, ARenderTargetDestinationGetsItsLevelsThroughTheDevice) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    const Pixels source = gradient(16, 16, true);
    ref_ptr<Texture2XBox> from = texture(16, Texture::FORMAT_RGBA8, 1);
    upload(from.get(), source);
    // With this target type storedBytes reads through GetRenderTargetData instead of a direct
    // lock.
    ref_ptr<Texture2XBox> to = texture(16, Texture::FORMAT_RGBA8, 0, Texture::TARGET_RENDER_COLOR);
    // Without this check a texture created with a single level would pass the loop below and test
    // nothing but the copy.
    ASSERT_GT(to->getNumMipLevels(), 1);
    ASSERT_TRUE(TextureMipMapEffect::update(from.get(), to.get()));
    Pixels expected = source;
    for (int level = 0; level < to->getNumMipLevels(); ++level) {
        if (level > 0) expected = halve(expected);
        EXPECT_EQ(storedBytes(to.get(), level), expected.bgra) << "level " << level;
    }
}

TEST_F(TextureJobEffectsTest, RefusedTexturesAreLoggedAndLeftAlone) {
    ASSERT_TRUE(onGl()) << platform::d3d9::glStartFailure();
    ref_ptr<Texture2XBox> source = texture(16, Texture::FORMAT_RGBA8, 1);
    upload(source.get(), gradient(16, 16, true));
    ref_ptr<Texture2XBox> smaller = texture(8, Texture::FORMAT_RGBA8, 1);
    ref_ptr<Texture2XBox> floats = texture(16, Texture::FORMAT_R32F, 1);
    ref_ptr<Texture2XBox> plain = texture(16, Texture::FORMAT_RGBA8, 1);
    ref_ptr<Texture2XBox> blocks = texture(16, Texture::FORMAT_DXT1, 1);
    // Four different values, so a write that only swaps channels would also be noticed.
    plain->fillMipLevel(0, 1, 2, 3, 4);
    const std::vector<uint8_t> plainBefore = storedBytes(plain.get(), 0);
    const std::vector<uint8_t> blocksBefore = storedBytes(blocks.get(), 0);
    struct Case {
        const char* what;
        // Both effects' entry points have the same signature, so one table can drive them. A
        // refusal must return false and log a message that contains the given text.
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
        {"mip update of another size", TextureMipMapEffect::update, smaller.get(), plain.get(), "8x8"},
        {"mip update from floats", TextureMipMapEffect::update, floats.get(), plain.get(), "cannot be read"},
        {"mip update without a destination", TextureMipMapEffect::update, source.get(), nullptr, "without"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message from an earlier refusal cannot satisfy a later
        // one.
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
    for (int level = 0; level < chain->getNumMipLevels(); ++level) chain->fillMipLevel(level, 7, 7, 7, 7);
    ref_ptr<Texture2XBox> blocks = texture(16, Texture::FORMAT_DXT5, 1);
    // Level 1 is the one to watch, because an update would replace the sevens with averages of the
    // gradient.
    const std::vector<uint8_t> chainBefore = storedBytes(chain.get(), 1);
    const std::vector<uint8_t> blocksBefore = storedBytes(blocks.get(), 0);
    // Unregisters the effects while the renderer and the textures stay alive, so the jobs still
    // run but find no effect to draw with.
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
    // The graphics engine brings its own renderer, the one textures then live on.
    renderer_.reset();
    // This has to come after the fixture's renderer is gone and after the GL check, which still
    // asked that renderer. The job engine below is declared later and so is destroyed before the
    // graphics engine it points to.
    GraphicsEngine graphics;
    auto* renderer = dynamic_cast<RendererXBox*>(graphics.getRenderer());
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->initialize(kEdge, kEdge, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_HIGH, false,
                                     false, false));
    RenderjobEngine jobs(&graphics);
    ASSERT_TRUE(jobs.init());
    const Pixels source = twoColourRamp(16, 16, true);
    for (const bool renderThread : {false, true}) {
        ref_ptr<Texture2XBox> from = texture(16, Texture::FORMAT_RGBA8, 1);
        upload(from.get(), source);
        ref_ptr<Texture2XBox> blocks = texture(16, Texture::FORMAT_DXT1, 1);
        ref_ptr<Texture2XBox> chain = texture(16, Texture::FORMAT_RGBA8, 0);
        // The two requests only queue jobs; the textures are written when the scene runs them
        // below.
        from->compressToTexture(ref_ptr<Texture2>(blocks.get()));
        from->updateMipLevelsOnGpu(ref_ptr<Texture2>(chain.get()));
        Scene3D& scene = *graphics.getScene3D();
        // Exactly two in the second round as well, which shows that the first round left nothing
        // in the queue.
        ASSERT_EQ(scene.getQueuedJobCount(Scene3D::RJS_DEFAULT), 2u);
        if (renderThread) {
            scene.recordRenderJobs();
            scene.playbackRenderJobs();
        } else {
            scene.executeRenderJobs();
        }
        const Error e = compare(decoded(blocks.get(), 0, squish::kDxt1), source);
        const Error usual = compare(squishRoundTrip(source, squish::kDxt1), source);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_LE(e.mean[ch], usual.mean[ch] + 1.0) << renderThread << " channel " << ch;
            EXPECT_LE(e.max[ch], usual.max[ch] + 4) << renderThread << " channel " << ch;
        }
        Pixels expected = source;
        for (int level = 0; level < chain->getNumMipLevels(); ++level) {
            if (level > 0) expected = halve(expected);
            EXPECT_EQ(storedBytes(chain.get(), level), expected.bgra) << renderThread << " level " << level;
        }
    }
}

}  // namespace
