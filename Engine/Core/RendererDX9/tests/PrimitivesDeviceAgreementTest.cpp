// The batcher's demonstration frame drawn by the smoke program on the reference device agrees with the GPU
// device's frame within 1/255 away from edges; the edge pixels that differ are counted and bounded.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "d3dximage/PngPicture.h"

// The smoke program is built beside the full test build only (not the thread-checking one).
#ifdef PRIMITIVES_SMOKE_PROGRAM

namespace {

struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    int at(int x, int y, int c) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + c]; }
};

class PrimitivesDeviceAgreementTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/primitives_agreement_XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        folder_ = made;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Runs the smoke program on the device kind and decodes the frame it writes.
    bool render(const char* device, Frame& frame) {
        const std::filesystem::path out = folder_ / device;
        std::filesystem::create_directories(out);
        const std::string command = std::string("PLATFORM_D3D9_DEVICE=") + device + " '" + PRIMITIVES_SMOKE_PROGRAM +
                                    "' '" + out.string() + "' > '" + (out / "log.txt").string() + "' 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        d3dximage::PngPicture png = d3dximage::readPng(out / "frame.png", 4);
        if (png.empty()) return false;
        frame.width = png.width;
        frame.height = png.height;
        frame.rgba = std::move(png.pixels);
        return true;
    }

    std::filesystem::path folder_;
};

}  // namespace

TEST_F(PrimitivesDeviceAgreementTest, TheReferenceFrameMatchesTheGpuFrameAwayFromEdges) {
    Frame reference, gpu;
    ASSERT_TRUE(render("reference", reference));
    ASSERT_TRUE(render("gl", gpu));
    ASSERT_EQ(reference.width, gpu.width);
    ASSERT_EQ(reference.height, gpu.height);
    const int w = reference.width, h = reference.height;
    // An edge pixel is one whose neighbourhood jumps in either frame: a line, a glyph, a shape's border. The
    // frame's faintest lines stand only 12 to 19 levels above the background, and the frames are opaque, so a
    // jump of more than 10 in a colour marks them.
    constexpr int kEdgeJump = 10;
    auto jumpsAround = [&](const Frame& f, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                for (int c = 0; c < 4; ++c) {
                    if (std::abs(f.at(x, y, c) - f.at(nx, ny, c)) > kEdgeJump) return true;
                }
            }
        }
        return false;
    };
    int interior = 0, edgePixels = 0, edgeDifferences = 0, drawn = 0;
    const int background[4] = {reference.at(0, 0, 0), reference.at(0, 0, 1), reference.at(0, 0, 2),
                               reference.at(0, 0, 3)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int worst = 0;
            bool isBackground = true;
            for (int c = 0; c < 4; ++c) {
                worst = std::max(worst, std::abs(reference.at(x, y, c) - gpu.at(x, y, c)));
                isBackground &= reference.at(x, y, c) == background[c];
            }
            drawn += isBackground ? 0 : 1;
            const bool edge = jumpsAround(reference, x, y) || jumpsAround(gpu, x, y);
            edgePixels += edge ? 1 : 0;
            if (worst <= 1) continue;
            if (edge) {
                ++edgeDifferences;
            } else if (++interior <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " differs by " << worst;
            }
        }
    }
    RecordProperty("edgePixels", edgePixels);
    RecordProperty("edgeDifferences", edgeDifferences);
    RecordProperty("drawnPixels", drawn);
    EXPECT_GT(drawn, 5000) << "the frame shows the demonstration's shapes";
    EXPECT_EQ(interior, 0);
    EXPECT_LE(edgeDifferences, edgePixels / 100) << edgeDifferences << " of " << edgePixels << " edge pixels differ";
}

#endif  // PRIMITIVES_SMOKE_PROGRAM
