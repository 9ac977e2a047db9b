// Where the batcher's sprites, image rectangles and full-screen quads land,
// read back from the frame on both devices.
#include <cmath>
#include <cstdint>
#include <vector>

#include "PrimitivesFixture.h"

namespace d3d = platform::d3d9;

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr DWORD kBackground = 0xFF0000FFu;  // opaque blue

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom inclusive
    int count = 0;
};

class PrimitivesPlacementTest : public PrimitivesFixture, public ::testing::WithParamInterface<d3d::DeviceKind> {
protected:
    void SetUp() override {
        kind_ = GetParam();
        PrimitivesFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(startBatcher(kWidth, kHeight));
        ASSERT_EQ(d3d::deviceKind(device()), GetParam()) << d3d::glStartFailure();
    }
    ref_ptr<Texture2> texture(int width, int height, const std::vector<uint8_t>& bgra) {
        ref_ptr<Texture2> t = renderer_->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT,
                                                       Texture::TARGET_2D, width, height, nullptr, 1, "texels", false);
        if (t)
            t->setImage(bgra.data(), static_cast<int>(bgra.size()), width, height, width * 4, Texture::FORMAT_RGBA8,
                        Texture::DATA_TYPE_DEFAULT, 0);
        return t;
    }
    ref_ptr<Texture2> white(int width, int height) {
        return texture(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0xFF));
    }
    // The queued batch drawn over the background; frame N draws the batch of N-1.
    void drawQueued() {
        batcher()->onFrameEnd();
        renderer_->beginScene();
        ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.f, 0), D3D_OK);
        batcher()->drawPrimitives();
        renderer_->endScene(false);
    }
    std::vector<DWORD> frame() {
        IDirect3DSurface9* back = nullptr;
        std::vector<DWORD> pixels;
        if (device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(d3d::surfacePixel(back, x, y) & 0xFFFFFFu);
        back->Release();
        return pixels;
    }
    // The pixels that are not the background.
    static Box drawn(const std::vector<DWORD>& pixels) {
        Box b;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (pixels[static_cast<size_t>(y) * kWidth + x] == (kBackground & 0xFFFFFFu)) continue;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
        }
        return b;
    }
    static DWORD at(const std::vector<DWORD>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y) * kWidth + x];
    }
};

// A sprite's corners land on pixels as a rectangle's do: from its left and top edges up to, not including, its
// right and bottom ones, wherever it lies on the screen.
TEST_P(PrimitivesPlacementTest, ASpriteIsCentredOnItsPositionInPixelsWithYDown) {
    struct Case {
        Point2D centre, size;
        Box want;  // right and bottom inclusive
    };
    const Case cases[] = {
        {Point2D(40, 30), Point2D(20, 10), Box{30, 25, 49, 34, 0}},
        {Point2D(5, 5), Point2D(10, 10), Box{0, 0, 9, 9, 0}},
        {Point2D(kWidth - 8, kHeight - 4), Point2D(16, 8), Box{kWidth - 16, kHeight - 8, kWidth - 1, kHeight - 1, 0}},
        {Point2D(160.5f, 120.5f), Point2D(3, 5), Box{159, 118, 161, 122, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.centre.x << ", " << c.centre.y);
        batcher()->drawSprite2D(c.centre, c.size, 0.f, 0.f, RGBA_float(1, 1, 1, 1), white(4, 4), false);
        drawQueued();
        const std::vector<DWORD> pixels = frame();
        const Box b = drawn(pixels);
        EXPECT_EQ(b.left, c.want.left);
        EXPECT_EQ(b.right, c.want.right);
        EXPECT_EQ(b.top, c.want.top);
        EXPECT_EQ(b.bottom, c.want.bottom);
        EXPECT_EQ(b.count, static_cast<int>(c.size.x * c.size.y));
        EXPECT_EQ(at(pixels, static_cast<int>(c.centre.x), static_cast<int>(c.centre.y)), 0xFFFFFFu)
            << "the white sprite covers its centre";
    }
}

TEST_P(PrimitivesPlacementTest, ARotatedSpriteTurnsAboutItsCentre) {
    const float quarter = 3.14159265f / 4.f;
    batcher()->drawSprite2D(Point2D(100, 80), Point2D(20, 10), 0.f, quarter, RGBA_float(1, 1, 1, 1), white(4, 4),
                            false);
    drawQueued();
    const std::vector<DWORD> pixels = frame();
    const Box b = drawn(pixels);
    // The unit square turned an eighth and stretched: a rhombus reaching
    // 20 / sqrt(2) across and 10 / sqrt(2) up and down from the centre.
    EXPECT_NEAR((b.left + b.right) / 2.f, 100.f, 1.5f);
    EXPECT_NEAR((b.top + b.bottom) / 2.f, 80.f, 1.5f);
    EXPECT_NEAR(b.right - b.left + 1, 2 * 14.1f, 2.f);
    EXPECT_NEAR(b.bottom - b.top + 1, 2 * 7.07f, 2.f);
    EXPECT_NEAR(b.count, 200, 20);
    EXPECT_EQ(at(pixels, 100, 80), 0xFFFFFFu);
    // The corners of the unturned box stay empty.
    EXPECT_EQ(at(pixels, 91, 76), kBackground & 0xFFFFFFu);
    EXPECT_EQ(at(pixels, 109, 84), kBackground & 0xFFFFFFu);
}

TEST_P(PrimitivesPlacementTest, AThickLineCoversItsLengthAndThicknessInPixelsWithYDown) {
    struct Case {
        Point2D from, to;
        float thickness;
        Box want;  // right and bottom inclusive
    };
    const Case cases[] = {
        {Point2D(50, 120), Point2D(150, 120), 2.f, Box{50, 119, 149, 120, 0}},
        {Point2D(200, 20), Point2D(200, 100), 4.f, Box{198, 20, 201, 99, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y) + " thickness " +
                     std::to_string(c.thickness));
        batcher()->drawThickLine2D(c.from, c.to, 1.f, c.thickness, RGBA_float(1, 1, 1, 1), 1.f);
        drawQueued();
        const std::vector<DWORD> pixels = frame();
        const Box b = drawn(pixels);
        EXPECT_NEAR(b.left, c.want.left, 1);
        EXPECT_NEAR(b.right, c.want.right, 1);
        EXPECT_NEAR(b.top, c.want.top, 1);
        EXPECT_NEAR(b.bottom, c.want.bottom, 1);
        const int area = (c.want.right - c.want.left + 1) * (c.want.bottom - c.want.top + 1);
        EXPECT_NEAR(b.count, area, area / 5);
        const int cx = (c.want.left + c.want.right) / 2, cy = (c.want.top + c.want.bottom) / 2;
        EXPECT_NE(at(pixels, cx, cy), kBackground & 0xFFFFFFu) << "the line covers its middle";
    }
}

// A 2-D line lights the pixels whose diamonds it leaves and, at its end, the one whose diamond holds the end: an
// end between diamonds, as (100.62, 20.41) is, lights nothing past the line on either device.
TEST_P(PrimitivesPlacementTest, AThinLineEndingBetweenDiamondsStopsAtItsLastCrossedPixel) {
    batcher()->drawLine2D(Point2D(60.62f, 20.41f), Point2D(100.62f, 20.41f), RGBA_float(1, 1, 1, 1), 1.f);
    drawQueued();
    const std::vector<DWORD> pixels = frame();
    const Box b = drawn(pixels);
    EXPECT_EQ(b.left, 61);
    EXPECT_EQ(b.right, 100);
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.bottom, 20);
    EXPECT_EQ(b.count, 40);
    EXPECT_EQ(at(pixels, 101, 20), kBackground & 0xFFFFFFu);
}

TEST_P(PrimitivesPlacementTest, AnImageRectangleCoversExactlyItsPixels) {
    struct Rect {
        int a, b, c, d;  // x from a to b, y from d to c
    };
    const Rect rects[] = {{10, 30, 25, 5}, {0, kWidth, kHeight, 0}, {0, 1, 1, 0}, {kWidth - 3, kWidth, kHeight, 100}};
    for (const Rect& r : rects) {
        SCOPED_TRACE(std::to_string(r.a) + ".." + std::to_string(r.b) + " x " + std::to_string(r.d) + ".." +
                     std::to_string(r.c));
        batcher()->blitRectangleSize(white(8, 8), r.a, r.b, r.c, r.d, 0.5f);
        drawQueued();
        const std::vector<DWORD> pixels = frame();
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= r.a && x < r.b && y >= r.d && y < r.c;
                const DWORD want = inside ? 0xFFFFFFu : (kBackground & 0xFFFFFFu);
                if (at(pixels, x, y) != want && wrong++ < 4) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << at(pixels, x, y) << ", not "
                                  << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_P(PrimitivesPlacementTest, AnImageRectangleShowsItsTextureUpright) {
    // Top half red, bottom half green (bytes blue, green, red, alpha).
    std::vector<uint8_t> texels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool top = y < 4;
            texels.insert(texels.end(),
                          {0, static_cast<uint8_t>(top ? 0 : 0xFF), static_cast<uint8_t>(top ? 0xFF : 0), 0xFF});
        }
    // Without the multiplier of the 2-D pass the texels show through as they are.
    batcher()->blitRectangleSize(texture(8, 8, texels), 40, 80, 80, 40, 0.5f);
    drawQueued();
    const std::vector<DWORD> pixels = frame();
    // The pass adds red; the upper half's texels are red already, the lower half's green ones turn yellow.
    EXPECT_EQ(at(pixels, 60, 45) & 0x00FF00u, 0u) << "the texture's first rows are at the top";
    EXPECT_EQ(at(pixels, 60, 75) & 0x00FF00u, 0x00FF00u) << "its last rows at the bottom";
}

TEST_P(PrimitivesPlacementTest, APointFilteredFullScreenBlitShowsEachTexelOnItsPixel) {
    std::vector<uint8_t> texels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto v = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            texels.insert(texels.end(), {v, v, v, 0xFF});
        }
    ref_ptr<Texture2> image = texture(kWidth, kHeight, texels);
    for (bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear" : "point");
        renderer_->beginScene();
        ASSERT_EQ(device()->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.f, 0), D3D_OK);
        batcher()->drawTexturedFullScreenQuad(image, linear, false);
        renderer_->endScene(false);
        const std::vector<DWORD> pixels = frame();
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const DWORD v = (x * 7 + y * 13) & 0xFF;
                const DWORD want = v << 16 | v << 8 | v;
                // Linear filtering at a texel's centre reads that texel, within a step.
                const DWORD got = at(pixels, x, y) & 0xFF;
                const bool ok =
                    linear ? std::abs(static_cast<int>(got) - static_cast<int>(v)) <= 1 : at(pixels, x, y) == want;
                if (!ok && wrong++ < 4) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << at(pixels, x, y) << ", not "
                                  << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PrimitivesPlacementTest,
                         ::testing::Values(d3d::DeviceKind::Gl, d3d::DeviceKind::Reference), deviceKindName);

}  // namespace
