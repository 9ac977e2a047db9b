// What a movie draws: its text fields, each showing what its source holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "SwfPlayer.h"

namespace {
// One drawText call as it arrived, in canvas pixels. The text is copied, so the record stays valid
// after the call has returned.
struct DrawnLine {
    float x, y, width, height;
    std::string text;
    swf::TextStyle style;
};

// Stands in for a screen: each draw call is appended to the list of its kind. Order is kept within
// a list, but not between texts, images and marks.
class RecordingCanvas : public swf::Canvas {
public:
    void drawText(float x, float y, float width, float height, const std::string& text,
                  const swf::TextStyle& style) override {
        lines.push_back(DrawnLine{x, y, width, height, text, style});
    }
    // Only the images named in `pictures` have a picture.
    bool drawImage(const std::string& name, float x, float y, float width, float height) override {
        // False tells the movie that nothing was drawn under this name, and the image is then not
        // recorded either.
        if (!pictures.count(name)) return false;
        images.push_back(DrawnImage{name, x, y, width, height});
        return true;
    }
    void drawMark(float x, float y, float side, uint32_t colour) override {
        marks.push_back(DrawnMark{x, y, side, colour});
    }
    struct DrawnImage {
        std::string name;
        float x, y, width, height;
    };
    struct DrawnMark {
        float x, y, side;
        uint32_t colour;
    };
    std::set<std::string> pictures;
    std::vector<DrawnImage> images;
    std::vector<DrawnMark> marks;
    // Reduces the recorded lines to their texts in draw order, so a test can compare content
    // without positions or styles.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const DrawnLine& line : lines) out.push_back(line.text);
        return out;
    }
    std::vector<DrawnLine> lines;
};

using swf::Value;
}  // namespace

// Each case runs on a fresh movie with two fields on the same source, one with a label and one
// with a suffix, so one value is checked in both forms.
TEST(SwfDisplay, AFieldShowsTheCurrentValueOfItsSource) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas of the table convert to it only while they capture
        // nothing.
        void (*set)(swf::MovieState&);
        std::vector<std::string> shown;
    };
    // Whole numbers show no decimals and others show two. 2.125 is exact in binary and lies midway
    // between 2.12 and 2.13; the expected text is the even one, 2.12. With nothing set, or only
    // another path set, the label is not drawn either.
    const Case cases[] = {
        {"nothing set", [](swf::MovieState&) {}, {}},
        {"a text", [](swf::MovieState& m) { m.setText("root.v", "Lap 1/2"); }, {"> Lap 1/2"}},
        {"a whole number", [](swf::MovieState& m) { m.setNumber("root.v", 3.0); }, {"> 3"}},
        {"a negative whole number", [](swf::MovieState& m) { m.setNumber("root.v", -1.0); }, {"> -1"}},
        {"a fraction", [](swf::MovieState& m) { m.setNumber("root.v", 2.125); }, {"> 2.12"}},
        {"the last call",
         [](swf::MovieState& m) {
             // Two calls of the same path: the 9 of the first must not show. The arguments of the
             // second are joined by two spaces, with the flag as "yes" and 0.5 as "0.50".
             const Value first[] = {Value::ofInteger(9)};
             const Value second[] = {Value::ofText("ready"), Value::ofFlag(true), Value::ofNumber(0.5)};
             m.invoke("root.v", first, 1);
             m.invoke("root.v", second, 3);
         },
         {"> ready  yes  0.50"}},
        {"an array on one line",
         [](swf::MovieState& m) {
             // The nested array is flattened into the same line, its elements set apart by the
             // same two spaces as the outer ones.
             m.setArray("root.v", {Value::ofText("a"), Value::ofArray({Value::ofInteger(1), Value::ofText("b")})}, 0);
         },
         {"> a  1  b"}},
        {"a text before a number of the same path",
         [](swf::MovieState& m) {
             m.setNumber("root.v", 1.0);
             m.setText("root.v", "t");
         },
         {"> t"}},
        {"another path", [](swf::MovieState& m) { m.setText("root.w", "x"); }, {}},
    };
    for (const Case& c : cases) {
        swf::MovieState movie;
        movie.addTextField(swf::TextField{.source = "root.v", .label = "> "});
        // The suffix follows the value and shows only with one.
        movie.addTextField(swf::TextField{.source = "root.v", .suffix = " %", .y = 0.5f});
        // The value is set after the fields were added, so a field has to look its source up later
        // than addTextField.
        c.set(movie);
        RecordingCanvas canvas;
        movie.display(&canvas, 0.0f, 0.0f, 200.0f, 100.0f);
        std::vector<std::string> shown = c.shown;
        // Derives the second field's line from the first's: substr(2) cuts off "> ", so "> 3"
        // becomes "3 %". Appending these after the label lines matches the order in which the
        // fields were added.
        for (const std::string& line : c.shown) shown.push_back(line.substr(2) + " %");
        EXPECT_EQ(canvas.texts(), shown) << c.what;
        // The draw counts once, even in the cases where no line is drawn.
        EXPECT_EQ(movie.getDisplayCount(), 1u) << c.what;
    }
}

TEST(SwfDisplay, RowsShowEachElementOrTheLatestCallByFirstArgumentInOrder) {
    swf::MovieState movie;
    // Size is a fraction of the area's height: 0.1 of 100 pixels gives rows of 10, so a box of
    // full height has room for all the rows here.
    movie.addTextField(swf::TextField{.source = "root.slots", .height = 1.0f, .size = 0.1f, .rows = true});
    movie.addTextField(swf::TextField{.source = "root.names", .height = 1.0f, .size = 0.1f, .rows = true});
    // The first argument, the slot, is the key of a row; the whole call is shown, as in "2
    // Vesper".
    auto call = [&](int slot, const char* name) {
        const Value arguments[] = {Value::ofInteger(slot), Value::ofText(name)};
        movie.invoke("root.slots", arguments, 2);
    };
    // The calls come in neither number nor text order, and slot 2 is called twice. Sorted as text,
    // "10" would come before "2"; by value it comes last.
    call(10, "Quill");
    call(2, "Sable");
    call(0, "Player");
    call(2, "Vesper");
    // An array has no keys: its elements become rows in their own order, after those of the field
    // added earlier.
    movie.setArray("root.names", {Value::ofText("A"), Value::ofText("B")}, 0);
    RecordingCanvas canvas;
    movie.display(&canvas, 0.0f, 0.0f, 100.0f, 100.0f);
    // Numbers order by value (10 after 2), and a later call of a slot replaces the earlier one.
    const std::vector<std::string> expected = {"0  Player", "2  Vesper", "10  Quill", "A", "B"};
    EXPECT_EQ(canvas.texts(), expected);
    ASSERT_EQ(canvas.lines.size(), 5u);
    EXPECT_FLOAT_EQ(canvas.lines[1].y - canvas.lines[0].y, 10.0f) << "one line height apart";
}

TEST(SwfDisplay, FieldsArePlacedInTheAreaAndKeepToTheirBox) {
    swf::MovieState movie;
    // The box is given in fractions of the area, the size as a fraction of its height. Designated
    // initialisers must follow the order in which the members are declared; those left out keep
    // their defaults.
    movie.addTextField(swf::TextField{.source = "root.list",
                                      .x = 0.5f,
                                      .y = 0.25f,
                                      .width = 0.5f,
                                      .height = 0.25f,
                                      .size = 0.1f,
                                      .align = swf::TextStyle::RIGHT,
                                      .colour = 0xFF102030u,
                                      .rows = true});
    // Without a source the label is drawn by itself, unlike a field whose source holds nothing.
    movie.addTextField(swf::TextField{.label = "TITLE", .x = 0.0f, .y = 0.0f, .width = 1.0f, .size = 0.05f});
    movie.setArray("root.list", {Value::ofText("1"), Value::ofText("2"), Value::ofText("3")}, 0);
    RecordingCanvas canvas;
    // An area of 400 x 200 pixels at (100, 50).
    movie.display(&canvas, 100.0f, 50.0f, 400.0f, 200.0f);
    // The box is 50 pixels high and a line 20: two of the three rows fit.
    ASSERT_EQ(canvas.texts(), (std::vector<std::string>{"1", "2", "TITLE"}));
    // On the area of 400 x 200 at (100, 50), x is 100 + 0.5 * 400 = 300, y is 50 + 0.25 * 200 =
    // 100, the width 0.5 * 400 = 200 and the line height 0.1 * 200 = 20. The reference holds as
    // long as nothing more is drawn on this canvas.
    const DrawnLine& first = canvas.lines[0];
    EXPECT_FLOAT_EQ(first.x, 300.0f);
    EXPECT_FLOAT_EQ(first.y, 100.0f);
    EXPECT_FLOAT_EQ(first.width, 200.0f);
    EXPECT_FLOAT_EQ(first.height, 20.0f);
    EXPECT_FLOAT_EQ(canvas.lines[1].y, 120.0f);
    // Alignment is only handed on to the canvas: x above is still the left edge of the box, not
    // its right.
    EXPECT_EQ(first.style.align, swf::TextStyle::RIGHT);
    EXPECT_EQ(first.style.colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(first.style.size, 20.0f);
    EXPECT_FLOAT_EQ(canvas.lines[2].x, 100.0f);
    EXPECT_FLOAT_EQ(canvas.lines[2].height, 10.0f);
}

TEST(SwfDisplay, WithoutACanvasOrAnAreaOnlyTheDrawIsCounted) {
    swf::MovieState movie;
    movie.addTextField(swf::TextField{.label = "shown"});
    RecordingCanvas canvas;
    // Neither draw has anywhere to go, the first for want of a canvas, the second because its area
    // has a width of 0, yet both are counted.
    movie.display();
    movie.display(&canvas, 0.0f, 0.0f, 0.0f, 100.0f);
    EXPECT_TRUE(canvas.lines.empty());
    EXPECT_EQ(movie.getDisplayCount(), 2u);
}

TEST(SwfDisplay, ReplacingAnArrayDropsTheElementsBeyondTheNewOnes) {
    swf::MovieState movie;
    movie.setArray("root.lines", {Value::ofText("a"), Value::ofText("b")}, 0);
    // Two elements are replaced by one; reading back exactly one shows that the old second element
    // is gone.
    EXPECT_TRUE(movie.replaceArray("root.lines", {Value::ofText("c")}));
    EXPECT_EQ(movie.getArray("root.lines"), (std::vector<Value>{Value::ofText("c")}));
    // An empty path is refused, even with an empty array.
    EXPECT_FALSE(movie.replaceArray("", {}));
}

TEST(SwfDisplay, ImagesSitInTheBottomRightCornerUnderTheTextsWithTheirMarks) {
    swf::MovieState movie;
    movie.addTextField(swf::TextField{.label = "over"});
    // The number is the picture's width divided by its height: at a height of 100, "wide" with 2.0
    // becomes 200 across.
    ASSERT_TRUE(movie.addImage("minimap", 1.0f));
    ASSERT_TRUE(movie.addImage("wide", 2.0f));
    ASSERT_TRUE(movie.addImage("missing", 1.0f));
    EXPECT_FALSE(movie.addImage("minimap", 1.0f)) << "an image shown already";
    // The name is a new one, so only the ratio can be the reason for the refusal: it has to be
    // finite and above zero.
    for (float refused : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
        EXPECT_FALSE(movie.addImage("other", refused));
    EXPECT_FALSE(movie.addImage("", 1.0f));
    // Refused images leave no trace, and the names keep the order in which they were added.
    EXPECT_EQ(movie.getImageNames(), (std::vector<std::string>{"minimap", "wide", "missing"}));

    // Positions are fractions of the picture. The first two lie on it, edges 0 and 1 included; the
    // third is off to the right (1.5), the fourth above the top (-0.1).
    const std::vector<swf::ImageMark> marks = {
        {0.5f, 0.25f, 0xFFFF0000u}, {0.0f, 1.0f, 0xFF00FF00u}, {1.5f, 0.5f, 0xFF0000FFu}, {0.5f, -0.1f, 0u}};
    EXPECT_TRUE(movie.setImageMarks("minimap", marks));
    // All four marks are stored as given; those off the picture are dropped only when drawing.
    EXPECT_EQ(movie.getImageMarks("minimap"), marks);
    EXPECT_FALSE(movie.setImageMarks("nothing", marks));
    EXPECT_TRUE(movie.getImageMarks("nothing").empty());
    // Gives the image without a picture marks of its own, so that the count of drawn marks below
    // would rise if they were drawn.
    EXPECT_TRUE(movie.setImageMarks("missing", marks));

    RecordingCanvas canvas;
    canvas.pictures = {"minimap", "wide"};
    // An area of 800 x 500 pixels at (100, 50): images 100 high, 10 from the edges and from each other.
    movie.display(&canvas, 100.0f, 50.0f, 800.0f, 500.0f);
    ASSERT_EQ(canvas.images.size(), 2u);
    const auto& map = canvas.images[0];
    EXPECT_EQ(map.name, "minimap");
    // The first image sits in the corner: x is 100 + 800 - 10 - 100 = 790, y is 50 + 500 - 10 -
    // 100 = 440.
    EXPECT_FLOAT_EQ(map.x, 790.0f);
    EXPECT_FLOAT_EQ(map.y, 440.0f);
    EXPECT_FLOAT_EQ(map.width, 100.0f);
    EXPECT_FLOAT_EQ(map.height, 100.0f);
    // Later images go to the left of earlier ones: 790 - 10 - 200 = 580.
    EXPECT_FLOAT_EQ(canvas.images[1].x, 580.0f);
    EXPECT_FLOAT_EQ(canvas.images[1].width, 200.0f);
    // Marks off the picture are left out; the missing picture's marks with it.
    ASSERT_EQ(canvas.marks.size(), 2u);
    // The fractions are applied to the drawn picture: 790 + 0.5 * 100 = 840 and 440 + 0.25 * 100 =
    // 465. The second mark, at (0, 1), lands on the lower left corner, since y grows downwards.
    EXPECT_FLOAT_EQ(canvas.marks[0].x, 840.0f);
    EXPECT_FLOAT_EQ(canvas.marks[0].y, 465.0f);
    EXPECT_FLOAT_EQ(canvas.marks[0].side, 5.0f);
    EXPECT_EQ(canvas.marks[0].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(canvas.marks[1].x, 790.0f);
    EXPECT_FLOAT_EQ(canvas.marks[1].y, 540.0f);
    EXPECT_EQ(canvas.texts(), std::vector<std::string>{"over"});

    // A small area keeps its marks visible.
    RecordingCanvas small;
    small.pictures = {"minimap"};
    // A fifth of the former height: a side of 5 pixels would shrink in proportion to 1, so the
    // lower limit applies instead.
    movie.display(&small, 0.0f, 0.0f, 160.0f, 100.0f);
    ASSERT_FALSE(small.marks.empty());
    EXPECT_FLOAT_EQ(small.marks[0].side, swf::MovieState::kMinMarkSide);
}
