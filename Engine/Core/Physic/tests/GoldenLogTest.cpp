/*
 * Checks the comparison of a log text with a golden file, which answers 0 for a match, 1 for a
 * difference and 2 when the golden file cannot be read. The fixture gives each test a temporary
 * path. Its compare() writes the golden text there, runs compareWithGolden with the error output
 * captured, and hands back the result for the test to check.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Physic/demo/GoldenLog.h"

namespace {

class GoldenLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the file name, so tests of this fixture do not write over one
        // another's file.
        path_ = std::filesystem::temp_directory_path() /
                ("golden_log_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".golden");
    }
    // The missing-file test never writes path_; remove() then just returns false.
    void TearDown() override { std::filesystem::remove(path_); }
    int compare(const std::string& golden, const std::string& got, double tolerance,
                const std::function<double(const std::vector<std::string>&)>& toleranceFor = {}) {
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before it is read.
        std::ofstream(path_) << golden;
        testing::internal::CaptureStderr();
        const int result = golden_log::compareWithGolden(got, path_.string(), tolerance, toleranceFor);
        testing::internal::GetCapturedStderr();
        return result;
    }
    std::filesystem::path path_;
};

TEST_F(GoldenLogTest, PointsCompareTheirCoordinatesAsNumbersAndTheirShapeExactly) {
    struct Case {
        const char* golden;
        const char* got;
        int result;
    };
    const Case cases[] = {
        {"eye (-164.0000, 2.5000, 7)\n", "eye (-164.00004, 2.50003, 7)\n", 0},  // within the tolerance
        {"eye (-164.0000, 2.5000, 7)\n", "eye (-164.0002, 2.5000, 7)\n", 1},    // beyond it
        {"eye (-164.0000, 2.5000, 7)\n", "eye (-164.0000, 2.5000)\n", 1},       // a coordinate less
        {"eye (1, 2)\n", "eye 1, 2\n", 1},                                      // no longer a point
        {"eye (1, 2)\n", "sun (1, 2)\n", 1},                                    // other words exactly
        {"a 1\nb 2\n", "a 1\n", 1},                                             // a line missing
        {"a 1\n", "a 1\nb 2\n", 1},                                             // a line more
    };
    // With 1e-4, -164.00004 is off by 0.00004 and passes, while -164.0002 is off by 0.0002 and
    // fails.
    for (const Case& c : cases) EXPECT_EQ(compare(c.golden, c.got, 1e-4), c.result) << c.golden << " / " << c.got;
}

TEST_F(GoldenLogTest, ALineCanHaveAToleranceOfItsOwn) {
    // The first word of a line picks its tolerance. 1.005 against 1.000 passes under box's 0.01,
    // but the same 0.005 on the h line is over 1e-4.
    const auto boxes = [](const std::vector<std::string>& words) {
        return !words.empty() && words[0] == "box" ? 0.01 : 1e-4;
    };
    EXPECT_EQ(compare("box (1.000, 2.000)\nh 3.0000\n", "box (1.005, 2.000)\nh 3.0000\n", 1e-4, boxes), 0);
    EXPECT_EQ(compare("box (1.000, 2.000)\nh 3.0000\n", "box (1.005, 2.000)\nh 3.0050\n", 1e-4, boxes), 1);
}

TEST_F(GoldenLogTest, AMissingGoldenFileIsToldApart) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(golden_log::compareWithGolden("a 1\n", (path_.string() + ".absent"), 1e-4), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read the golden file"), std::string::npos);
}

}  // namespace
