/*
 * Runs the effect demonstration program twice with the same cache and frame folders and reads what
 * it prints: the first run must compile one effect from source, the second none. If the first run
 * reports the GL device, the test then opens the last PNG in the frames folder and samples one
 * pixel in each quad and one between them. It is built only where EFFECT_DEMO_PROGRAM is defined.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>

#include "TestSupport/TempFolder.h"
#include "TestSupport/RunProgram.h"
#include "d3dximage/PngPicture.h"

#ifdef EFFECT_DEMO_PROGRAM
namespace {

std::string runDemo(const std::string& cache, const std::string& frames, int& status) {
    // The quotes keep a path with spaces in one piece for the shell.
    const std::string command =
        std::string("'") + EFFECT_DEMO_PROGRAM + "' '" + cache + "' '" + frames + "' 2>/dev/null";
    return runProgram(command, status);
}

TEST(EffectDemo, TheSecondRunCompilesNothingAndBothQuadsAreDrawn) {
    const TempFolder cache("effect_demo_cache");
    const TempFolder frames("effect_demo_frames");
    int status = -1;
    const std::string first = runDemo(cache.path(), frames.path(), status);
    ASSERT_EQ(status, 0) << first;
    EXPECT_NE(first.find("selected technique: TintTechnique(QS_MEDIUM)"), std::string::npos) << first;
    EXPECT_NE(first.find("effects compiled from source: 1\n"), std::string::npos) << first;
    const std::string second = runDemo(cache.path(), frames.path(), status);
    ASSERT_EQ(status, 0) << second;
    EXPECT_NE(second.find("effects compiled from source: 0 (all from the cache)"), std::string::npos) << second;
    // The skip stands after the cache checks, so those count on other devices too.
    if (first.find("device: gl") == std::string::npos) GTEST_SKIP() << "effects shade only on the GL device";

    // The demonstration's frame is the last one the second run presented.
    std::string last;
    for (const auto& entry : std::filesystem::directory_iterator(frames.path())) {
        // A directory is listed in no fixed order, so the greatest path wins; file names must
        // therefore sort in the order of presentation.
        last = std::max(last, entry.path().string());
    }
    const d3dximage::PngPicture png = d3dximage::readPng(last, 4);
    ASSERT_FALSE(png.empty());
    const int w = png.width, h = png.height;
    const unsigned char* pixels = png.data();
    // Four bytes a pixel, matching the 4 asked of readPng.
    auto at = [&](int x, int y) { return pixels + 4 * (y * w + x); };
    // Left quad, drawn live at medium quality: full red. Right quad, played from the job: full blue.
    EXPECT_EQ(at(w / 4, h / 2)[0], 255);
    EXPECT_EQ(at(w / 4, h / 2)[2], 0);
    EXPECT_EQ(at(3 * w / 4, h / 2)[0], 0);
    EXPECT_EQ(at(3 * w / 4, h / 2)[2], 255);
    // Between them, the clear colour.
    EXPECT_EQ(at(w / 2, h / 2)[0], 0);
    EXPECT_EQ(at(w / 2, h / 2)[2], 0);
}

}  // namespace
#endif
