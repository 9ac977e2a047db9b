// A movie instance's calls that read a function's result, and where render
// puts a movie in its viewport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"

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

TEST(MovieInstanceCall, AnInvokeIntoAnObjectAlwaysPassesTheFirstArgumentAndKeepsTheResult) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = filledMovie();
    using V = swf::Value;
    struct Case {
        const char* what;
        ScaleformArgument a1, a2, a3;
        std::vector<V> passed;
    };
    const Case cases[] = {
        {"nothing given", {}, {}, {}, {V()}},
        {"a kind-none first goes undefined", {}, ScaleformArgument(4), {}, {V(), V::ofInteger(4)}},
        {"two given", ScaleformArgument("ace"), ScaleformArgument(2.5), {}, {V::ofText("ace"), V::ofNumber(2.5)}},
        {"cut at a kind-none", ScaleformArgument(1), {}, ScaleformArgument(3), {V::ofInteger(1)}},
    };
    for (const Case& c : cases) {
        movie->setScriptReturn("root.create_label", V::ofInteger(7));
        ref_ptr<ScaleformActionscriptObject> result = new ScaleformActionscriptObject(nullptr, "");
        EXPECT_TRUE(movie->invokeIntoObject("root.create_label", result, c.a1, c.a2, c.a3)) << c.what;
        ASSERT_FALSE(movie->getInvocations().empty());
        EXPECT_EQ(movie->getInvocations().back().arguments, c.passed) << c.what;
        EXPECT_EQ(result->getMovieValue(), V::ofInteger(7)) << c.what;
        EXPECT_FALSE(result->getMovieInstance()) << c.what << ": a number names nothing of the movie";
    }
    const size_t made = movie->getInvocations().size();
    EXPECT_FALSE(movie->invokeIntoObject("root.create_label", nullptr, ScaleformArgument(1)));
    EXPECT_FALSE(movie->invokeIntoObject("", new ScaleformActionscriptObject(nullptr, "")));
    EXPECT_EQ(movie->getInvocations().size(), made) << "refused calls reach nothing";
}

// A function returning one of the movie's objects hands it over: the kept
// object's calls go to it from then on.
TEST(MovieInstanceCall, AResultNamingAnObjectOfTheMovieBindsTheKeptObjectToIt) {
    ScaleformModule module;
    const std::string shape = swf::MovieFile::encodeShape(swf::Shape{.width = 1.0f, .height = 1.0f});
    std::string bytes{'F', 'W', 'S', 10, static_cast<char>(8 + shape.size()), 0, 0, 0};
    swf::MovieFile file;
    ASSERT_TRUE(file.parse(bytes + shape)) << file.error();
    ref_ptr<ScaleformMovieBase> base = new ScaleformMovieBase(file);
    base->declareObject("root.labels.label_3");
    ref_ptr<ScaleformMovieInstance> movie = base->createInstance();
    movie->setScriptReturn("root.create_label", swf::Value::ofText("root.labels.label_3"));
    ref_ptr<ScaleformActionscriptObject> label = new ScaleformActionscriptObject(nullptr, "");
    ASSERT_TRUE(movie->invokeIntoObject("root.create_label", label, ScaleformArgument("Vel")));
    EXPECT_EQ(label->getMovieInstance(), movie);
    EXPECT_EQ(label->getPath(), "root.labels.label_3");
    label->setMemberNumber("health", 0.5);
    double health = 0.0;
    EXPECT_TRUE(movie->getNumber("root.labels.label_3.health", health));
    EXPECT_DOUBLE_EQ(health, 0.5);

    movie->setScriptReturn("root.create_label", swf::Value::ofText("root.labels.label_9"));
    ref_ptr<ScaleformActionscriptObject> missing = new ScaleformActionscriptObject(nullptr, "");
    ASSERT_TRUE(movie->invokeIntoObject("root.create_label", missing));
    EXPECT_FALSE(missing->getMovieInstance()) << "a text naming nothing of the movie stays a plain value";
    EXPECT_EQ(missing->getMovieValue(), swf::Value::ofText("root.labels.label_9"));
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
