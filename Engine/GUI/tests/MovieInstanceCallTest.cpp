// A movie instance's calls that read a function's result, and where render
// puts a movie in its viewport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/src/ScaleformModule.h"
#include "GUI/src/ScaleformMovieBase.h"
#include "GUI/src/ScaleformMovieInstance.h"

namespace {
// A movie whose one shape fills it, so a draw shows where the movie lies.
ref_ptr<ScaleformMovieInstance> filledMovie() {
    const std::string shape = swf::MovieFile::encodeShape(swf::Shape{.width = 1.0f, .height = 1.0f});
    std::string bytes{'F', 'W', 'S', 10};
    const uint32_t length = static_cast<uint32_t>(8 + shape.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(bytes + shape)) << file.error();
    return (new ScaleformMovieBase(file))->createInstance();
}

struct Boxes : swf::Canvas {
    void drawText(float, float, float, float, const std::string&, const swf::TextStyle&) override {}
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}
    void drawRectangle(float x, float y, float w, float h, uint32_t) override { boxes.push_back({x, y, w, h}); }
    std::vector<std::vector<float>> boxes;
};
}  // namespace

TEST(MovieInstanceCall, AnIntResultIsTruncatedTowardZeroAndOtherResultsLeaveTheInt) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = filledMovie();
    struct Case {
        const char* what;
        swf::Value result;
        int expected;
    };
    const Case cases[] = {
        {"2.9", swf::Value::ofNumber(2.9), 2},
        {"-2.9", swf::Value::ofNumber(-2.9), -2},
        {"an integer", swf::Value::ofInteger(-7), -7},
        {"a text", swf::Value::ofText("3"), 41},
        {"nothing", swf::Value(), 41},
        {"a number beyond an int", swf::Value::ofNumber(1e12), 41},
    };
    for (const Case& c : cases) {
        movie->setScriptReturn("root.getCount", c.result);
        int value = 41;
        EXPECT_TRUE(movie->invokeForInt("root.getCount", value)) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
    }
    int value = 41;
    EXPECT_FALSE(movie->invokeForInt("", value));
    EXPECT_EQ(value, 41);
}

TEST(MovieInstanceCall, RenderPlacesTheRectangleInItsViewportOrOnTheWholeTarget) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = filledMovie();
    struct Case {
        const char* what;
        ScaleformMovieInstance::Placement placement;
        ViewportDesc viewport;
        std::vector<float> box;
    };
    const Case cases[] = {
        // The left adds unscaled to the viewport's, the width scales the viewport's: 600, 250 wide.
        {"in the right half",
         {0.1f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, false},
         {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f},
         {600.0f, 0.0f, 250.0f, 500.0f}},
        {"the whole viewport",
         {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, false},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f},
         {500.0f, 250.0f, 500.0f, 250.0f}},
        {"on the screen, the viewport ignored",
         {0.1f, 0.2f, 0.5f, 0.5f, 0.0f, 1.0f, true},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f},
         {100.0f, 100.0f, 500.0f, 250.0f}},
        {"cut to whole pixels",
         {0.1234f, 0.0f, 0.3333f, 1.0f, 0.0f, 1.0f, true},
         {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f},
         {123.0f, 0.0f, 333.0f, 500.0f}},
    };
    for (const Case& c : cases) {
        movie->setPlacement(c.placement);
        Boxes canvas;
        movie->render(&canvas, c.viewport, 1000, 500, {}, {});
        ASSERT_EQ(canvas.boxes.size(), 1u) << c.what;
        EXPECT_EQ(canvas.boxes[0], c.box) << c.what;
    }
}
