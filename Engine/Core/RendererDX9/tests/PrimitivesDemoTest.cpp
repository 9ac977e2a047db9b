// The demonstration frame on the GPU device, decoded by ImageMagick: the
// grid, the box, the progress bar and the texts lie where they must.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "PrimitivesFixture.h"

namespace {

// Pixels are stored row by row, each packed as 0xRRGGBBAA, so 0x191926FF gives r 25, g 25 and b
// 38. The accessors do no range check: a caller must keep x and y inside width and height.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;
    uint32_t at(int x, int y) const { return rgba[static_cast<size_t>(y) * width + x]; }
    int r(int x, int y) const { return static_cast<int>(at(x, y) >> 24); }
    int g(int x, int y) const { return static_cast<int>((at(x, y) >> 16) & 0xFF); }
    int b(int x, int y) const { return static_cast<int>((at(x, y) >> 8) & 0xFF); }
};

// Every pixel as ImageMagick's text dump gives it.
bool decodeWithImageMagick(const std::string& path, Image& image) {
    // With alpha forced on, each colour carries four channels and the low byte of the value is the
    // alpha. Error output is dropped; a command that cannot run gives no text and ends at the
    // header check below.
    FILE* pipe = popen(("convert '" + path + "' -alpha on txt:- 2>/dev/null").c_str(), "r");
    if (!pipe) return false;
    char line[256];
    // The header line comes first and gives the size, which the pixel buffer needs before any
    // pixel can be stored.
    if (!std::fgets(line, sizeof line, pipe) ||
        std::sscanf(line, "# ImageMagick pixel enumeration: %d,%d", &image.width, &image.height) != 2) {
        pclose(pipe);
        return false;
    }
    image.rgba.assign(static_cast<size_t>(image.width) * image.height, 0);
    size_t filled = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        int x = 0, y = 0;
        unsigned value = 0;
        const char* hash = std::strchr(line, '#');
        // A pixel line starts like "12,7:" and has its colour in hex after the first '#'. Lines
        // without both parts are passed over and do not count as filled.
        if (!hash || std::sscanf(line, "%d,%d:", &x, &y) != 2 || std::sscanf(hash + 1, "%8x", &value) != 1) continue;
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
        image.rgba[static_cast<size_t>(y) * image.width + x] = value;
        ++filled;
    }
    pclose(pipe);
    // A dump that stops early has stored fewer pixels than the header promised, and the decode
    // fails.
    return filled == image.rgba.size();
}

}  // namespace

class PrimitivesDemoTest : public PrimitivesFixture {
protected:
    // Runs the whole demonstration once per test and keeps only its last frame, decoded. The text
    // engine has to be installed before the frames are drawn, or the texts would not be recorded.
    void SetUp() override {
        PrimitivesFixture::SetUp();
        ASSERT_TRUE(startBatcher(demo::kWidth, demo::kHeight));
        installText();
        std::filesystem::create_directories(scratch_ / "frames");
        // The variable is set only while the demonstration frames run, so that other frames in the
        // process are not meant to be written.
        setenv("PLATFORM_D3D9_FRAMES_DIR", (scratch_ / "frames").c_str(), 1);
        // The batcher draws in one frame what was queued in the one before, so the last frame is
        // read and not the first.
        for (int i = 0; i < demo::kFrames; ++i) demo::frame(renderer_, batcher());
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
        const auto last = scratch_ / "frames" / demo::frameFileName(platform::d3d9::presentCount(device()));
        png_ = (scratch_ / "frame.png").string();
        // This overload throws when the source is missing, which fails the test here and not later
        // in the decoder.
        std::filesystem::copy_file(last, png_);
        ASSERT_TRUE(decodeWithImageMagick(png_, image_));
        // The corner pixel stands for the background in each later comparison, so the scene must
        // leave (0, 0) clear.
        background_ = image_.at(0, 0);
    }
    // Unsetting again covers a SetUp that ended early, between setting the variable and clearing
    // it.
    void TearDown() override {
        unsetenv("PLATFORM_D3D9_FRAMES_DIR");
        PrimitivesFixture::TearDown();
    }
    // A pixel within one of (x, y) that is not the background.
    bool litNear(float x, float y) const {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                // The range test stands before at(), so positions at the border or off the frame
                // count as unlit and are never read.
                if (px >= 0 && py >= 0 && px < image_.width && py < image_.height && image_.at(px, py) != background_)
                    return true;
            }
        }
        return false;
    }

    std::string png_;
    Image image_;
    uint32_t background_ = 0;
};

TEST_F(PrimitivesDemoTest, TheFrameShowsEveryPrimitiveWhereItBelongs) {
    // The sizes are asserted first because the fixed positions below index the image without range
    // checks.
    ASSERT_EQ(image_.width, demo::kWidth);
    ASSERT_EQ(image_.height, demo::kHeight);
    EXPECT_EQ(background_, 0x191926FFu) << "the clear colour";

    // Grid lines at their projected positions, away from the other shapes; the space between them is clear.
    for (float z : {-4.5f, -3.5f, 3.5f, 4.5f}) {
        // The z values lie halfway between crossing lines, so only the line x = 4 can light the
        // spot.
        const Point2D onLine = demo::project(renderer_, Point3D(4.0f, 0.0f, z));
        EXPECT_TRUE(litNear(onLine.x, onLine.y)) << "grid line x = 4 at z = " << z;
        const Point2D between = demo::project(renderer_, Point3D(4.5f, 0.0f, z));
        EXPECT_FALSE(litNear(between.x, between.y)) << "between grid lines at z = " << z;
    }
    for (float x : {-4.5f, 4.5f}) {
        const Point2D onLine = demo::project(renderer_, Point3D(x, 0.0f, -4.0f));
        EXPECT_TRUE(litNear(onLine.x, onLine.y)) << "grid line z = -4 at x = " << x;
    }

    // The box's vertical edges in its colour.
    for (const Point3D& corner : {Point3D(1, 1, -1), Point3D(3, 1, -1), Point3D(3, 1, 1)}) {
        const Point2D p = demo::project(renderer_, corner);
        bool yellow = false;
        // The search goes sideways only: for an edge running up the screen, a rounding error shows
        // as a shift to the left or right.
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y);
            yellow |= image_.r(x, y) > 150 && image_.g(x, y) > 150 && image_.b(x, y) < 120;
        }
        EXPECT_TRUE(yellow) << "box edge through " << corner.x << ", " << corner.z;
    }

    // The bar's fill ends at 42 % of its width (the fast square root allows a couple of pixels).
    const int row = static_cast<int>(demo::kBarY + demo::kBarHeight * 0.5f) + 6;
    auto green = [&](int x) { return image_.g(x, row) > 150 && image_.r(x, row) < 120; };
    int end = 0;
    // Keeps the rightmost green pixel even if there are gaps before it; the loop after the
    // comparison finds the gaps.
    for (int x = static_cast<int>(demo::kBarX); x < static_cast<int>(demo::kBarX + demo::kBarWidth); ++x) {
        if (green(x)) end = x;
    }
    // The fill starts 3 pixels inside the bar, yet its length is taken from the full width: a 200
    // pixel bar at 42 % would end 87 pixels from its left.
    const float expected = demo::kBarX + 3 + demo::kBarWidth * demo::kBarPercent / 100.0f;
    EXPECT_NEAR(static_cast<float>(end), expected, 4.0f);
    for (int x = static_cast<int>(demo::kBarX) + 5; x < static_cast<int>(expected) - 5; ++x) {
        EXPECT_TRUE(green(x)) << x;
    }

    // No ink in or around the text boxes.
    AbstractPrimitives* p = batcher();
    struct Box {
        float x, y, w;
    };
    const Box boxes[] = {{demo::kText1X, demo::kText1Y, p->getTextWidth2D(10, demo::kText1)},
                         {demo::kText2X, demo::kText2Y, p->getTextWidth2D(10, demo::kText2)}};
    const float lineHeight = 15.0f;
    auto inBox = [&](int x, int y) {
        for (const Box& b : boxes) {
            if (x >= b.x - 1 && x <= b.x + b.w + 1 && y >= b.y && y <= b.y + lineHeight) return true;
        }
        return false;
    };
    int inkInside[2] = {0, 0};
    int inkOutside = 0;
    // The window is fixed, so text moved outside it would no longer be checked.
    for (int y = 80; y < 170; ++y) {
        for (int x = 80; x < 500; ++x) {
            if (image_.at(x, y) == background_) continue;
            if (!inBox(x, y)) {
                ++inkOutside;
                continue;
            }
            // Rows above the second text's top belong to the first box, which holds while the
            // second text lies below the first.
            ++inkInside[y < demo::kText2Y ? 0 : 1];
        }
    }
    // The texts reach the installed engine at their places; the glyphs are the
    // GUI fonts' to draw, so the batcher leaves the boxes empty.
    EXPECT_EQ(inkInside[0], 0);
    EXPECT_EQ(inkInside[1], 0);
    EXPECT_EQ(inkOutside, 0);
    std::vector<std::string> texts;
    // The texts are collected over all frames and fonts, so the test asks only that each occurs,
    // not how often.
    for (const auto& font : text_->fonts) {
        for (const auto& d : font->draws) texts.push_back(d.text);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), demo::kText1), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), demo::kText2), texts.end());
}
