/*
 * Draws descriptions into a renderer that writes down its calls and compares those lines with the
 * expected shapes, colours and image coordinates. Other tests load and save small looks through
 * the temporary folder and check what a partial, repeated or refused read leaves in the
 * description. Text is checked one level deeper, through the fixed-metric renderer that a TextDesc
 * acquires and that keeps a call list of its own. Images are registered by name within a test, and
 * the fixture clears them afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rodadu/Image.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/TextRenderer.h"
#include "RodaduTestSupport.h"
#include "TestSupport/LogCapture.h"

using Rodad::GColor;
using Rodad::Core::Point;
using Rodad::Core::Rectangle;

namespace {

class RodaduRenderDesc : public RodaduTest::GuiTest {
protected:
    // Clears the record first, so the result holds this one draw and nothing from set-up or an
    // earlier case. It is a copy and stays valid when the next draw clears the list.
    std::vector<std::string> drawn(Rodad::RenderDesc& desc, const Rectangle& area) {
        renderer_->calls.clear();
        desc.draw(area);
        return renderer_->calls;
    }
    std::string look(const std::string& content) {
        folder_.write("look.xml", content);
        return folder_ / "look.xml";
    }
};

// The last call of every sequence listed below, since a draw hands the renderer back with white
// and a line width of 1.
const std::string kWhite = "setColor (1,1,1,1)";

TEST_F(RodaduRenderDesc, EachDescriptionDrawsItsShapeAndResetsColourAndWidth) {
    Rodad::SolidSurfaceDesc solid(GColor(0.5f, 0, 0, 1));
    Rodad::RectangleDesc dropped(Rodad::RectangleDesc::DROPPED);
    Rodad::RectangleDesc normal(Rodad::RectangleDesc::NORMAL);
    // The box takes its side from the height: an area of 100 by 16 at (10, 20) gives a square up
    // to (26, 36). The cross is inset by 3 on every side, from (13, 23) to (23, 33).
    Rodad::DefaultCheckDesc check(GColor(0, 1, 0, 1));
    // An edge fills its area and then draws its line through the middle, at y 5 for a height of
    // 10.
    Rodad::DefaultFrameDesc top(Rodad::DefaultFrameDesc::TOP);
    // A corner draws a quarter circle, 0 to 1.5708 radians, around the area's lower left point (0,
    // 12). The filled arc has the full radius of 12 and the line half of it, 6.
    Rodad::DefaultFrameDesc topRight(Rodad::DefaultFrameDesc::TOP_RIGHT);
    struct Case {
        Rodad::RenderDesc* desc;
        Rectangle area;
        std::vector<std::string> calls;
    } cases[] = {
        {&solid,
         Rectangle(0, 0, 10, 5),
         {"setColor (0.5,0,0,1)", "drawRectangle (0, 0) (10, 5) filled", "setLineWidth 1", kWhite}},
        {&dropped,
         Rectangle(0, 0, 10, 5),
         {"setLineWidth 1", "drawDroppedRectangle (0, 0) (10, 5)", "setLineWidth 1", kWhite}},
        {&normal,
         Rectangle(0, 0, 10, 5),
         {"setLineWidth 1", "setColor (1,1,1,0.5)", "drawRectangle (0, 0) (10, 5) outline", "setLineWidth 1", kWhite}},
        {&check,
         Rectangle::fromPositionAndSize(10, 20, 100, 16),
         {"setColor (0,1,0,1)", "drawRectangle (10, 20) (26, 36) outline", "drawLine (13, 23) (23, 33)",
          "drawLine (23, 23) (13, 33)", "setLineWidth 1", kWhite}},
        {&top,
         Rectangle::fromPositionAndSize(0, 0, 40, 10),
         {"setLineWidth 5", "setColor (0.35,0.35,0.35,0.5)", "drawRectangle (0, 10) (40, 0) filled",
          "setColor (1,1,1,0.75)", "drawLine (0, 5) (40, 5)", "setLineWidth 1", kWhite}},
        {&topRight,
         Rectangle::fromPositionAndSize(0, 0, 12, 12),
         {"setLineWidth 5", "setColor (0.35,0.35,0.35,0.5)", "drawArc (0, 12) 12 0 1.5708 7 filled",
          "setColor (1,1,1,0.75)", "drawArc (0, 12) 6 0 1.5708 7 outline", "setLineWidth 1", kWhite}},
    };
    for (Case& c : cases) EXPECT_EQ(drawn(*c.desc, c.area), c.calls);
    // Checks the state that is left behind as well as the calls, since whatever is drawn next
    // starts from it.
    EXPECT_EQ(renderer_->color, GColor(1, 1, 1, 1));
    EXPECT_EQ(renderer_->width, 1.0f);
}

TEST_F(RodaduRenderDesc, BitmapCoordinatesPullEveryEdgeInwards) {
    Rodad::registerSimpleImage("pic.png", 64, 32);
    // An edge given as -1 stands for the far side of the image. The coordinates are then pulled in
    // by 0.001, so the full image runs from 0.001 to 0.999.
    Rodad::BitmapDesc full("pic.png", Rodad::BitmapDesc::STRETCHED, 0, -1, 0, -1);
    Rodad::BitmapDesc half("pic.png", Rodad::BitmapDesc::TILED, 0, -1, 0, 32);
    full.draw(Rectangle(0, 0, 64, 32));
    EXPECT_NEAR(renderer_->lastU0, 0.001f, 1e-6f);
    EXPECT_NEAR(renderer_->lastU1, 0.999f, 1e-6f);
    EXPECT_NEAR(renderer_->lastV0, 0.001f, 1e-6f);
    EXPECT_NEAR(renderer_->lastV1, 0.999f, 1e-6f);
    half.draw(Rectangle(0, 0, 64, 32));
    // The right edge of 32 in an image 64 wide is 0.5, less 0.001.
    EXPECT_NEAR(renderer_->lastU1, 0.499f, 1e-6f);
    // The (file, mapping) form spans the whole image.
    Rodad::BitmapDesc whole("pic.png", Rodad::BitmapDesc::STRETCHED);
    EXPECT_EQ(whole.right(), 64);
    EXPECT_EQ(whole.bottom(), 32);
}

TEST_F(RodaduRenderDesc, ThreePartBitmapKeepsTheOuterWidths) {
    Rodad::registerSimpleImage("bar.png", 60, 20);
    // Outer parts of 10 pixels in an image 60 wide put the cuts at 10/60 = 0.166667 and 50/60 =
    // 0.833333. On screen the outer parts stay 10 wide and the middle takes 200 - 20 = 180. The
    // 0.001 inset applies to the two outer edges and not to the cuts, where neighbouring parts
    // must meet.
    Rodad::Bitmap1x3Desc bar("bar.png", Rodad::BitmapDesc::STRETCHED, 0, 0, 0, 60, 10, 10);
    const std::vector<std::string> calls = drawn(bar, Rectangle::fromPositionAndSize(5, 0, 200, 20));
    std::vector<std::string> images;
    for (const std::string& c : calls) {
        // Keeps the image calls and cuts each before its v coordinates, as this test is about the
        // horizontal split.
        if (c.rfind("drawImage", 0) == 0) images.push_back(c.substr(0, c.find(" v ")));
    }
    EXPECT_EQ(images, (std::vector<std::string>{"drawImage bar.png 5,0,10,20 stretched u 0.001-0.166667",
                                                "drawImage bar.png 15,0,180,20 stretched u 0.166667-0.833333",
                                                "drawImage bar.png 195,0,10,20 stretched u 0.833333-0.999"}));
}

TEST_F(RodaduRenderDesc, DeletedImageGivesWayToTheErrorImage) {
    Rodad::registerSimpleImage("gone.png", 8, 8);
    Rodad::BitmapDesc desc("gone.png", Rodad::BitmapDesc::STRETCHED);
    // The image goes while the description still refers to it, so the description has to notice
    // the removal and not return a dead pointer.
    Rodad::removeSimpleImage("gone.png");
    EXPECT_EQ(desc.image(), Rodad::SimpleImage::getErrorImage());
    EXPECT_EQ(Rodad::findSimpleImage(""), nullptr);
    // The error image it took is watched: when that goes too, the description holds none rather than a dead one.
    Rodad::SimpleImage::destroyErrorImage();
    EXPECT_EQ(desc.image(), nullptr);
}

TEST_F(RodaduRenderDesc, TextDrawsItsShadowThenItself) {
    // The padding of 3 leaves a width of 100 - 6 = 94, and the offset of 1 moves x from 3 to 4.
    // The shadow is the same area shifted by (2, 2), from 4,3 to 6,5, and is drawn first so that
    // the text covers it.
    Rodad::TextDesc text("fonts/a.ttf", 14, 1.0f, 0.0f, 3.0f, GColor(1, 1, 0, 1));
    text.setShadow(true, 2.0f, 2.0f);
    text.setText("hello");
    auto* fixed = dynamic_cast<Rodad::FixedMetricTextRenderer*>(text.textRenderer());
    ASSERT_NE(fixed, nullptr);
    // Drops whatever setting the text may have recorded, so that the two calls counted below
    // belong to the draw.
    fixed->calls.clear();
    const std::vector<std::string> calls = drawn(text, Rectangle::fromPositionAndSize(0, 0, 100, 20));
    ASSERT_EQ(fixed->calls.size(), 2u);
    EXPECT_EQ(RodaduTest::text(fixed->calls[0].area), "6,5,94,14");
    EXPECT_EQ(RodaduTest::text(fixed->calls[1].area), "4,3,94,14");
    EXPECT_EQ(calls, (std::vector<std::string>{"setColor (0,0,0,1)", "setColor (1,1,0,1)", "setLineWidth 1", kWhite}));
    // After drawing, the text renderer holds the whole area again, not the padded or shifted one.
    EXPECT_EQ(RodaduTest::text(fixed->area()), "0,0,100,20");
}

TEST_F(RodaduRenderDesc, TextAsWideAsItsAreaWrapsAndEmptyTextDrawsNothing) {
    Rodad::TextDesc text;
    auto* fixed = static_cast<Rodad::FixedMetricTextRenderer*>(text.textRenderer());
    text.setWordWrapping(true);
    text.setText("abcd");  // 28 pixels
    fixed->calls.clear();
    // Characters are 7 pixels wide here. A text exactly as wide as the area already wraps; one
    // spare pixel is enough to keep it on one line.
    text.draw(Rectangle::fromPositionAndSize(0, 0, 28, 20));
    text.draw(Rectangle::fromPositionAndSize(0, 0, 29, 20));
    ASSERT_EQ(fixed->calls.size(), 2u);
    EXPECT_TRUE(fixed->calls[0].wrap);
    EXPECT_FALSE(fixed->calls[1].wrap);
    text.setText("");
    // Returns before touching the renderer, so not even the reset of colour and width is recorded.
    EXPECT_TRUE(drawn(text, Rectangle(0, 0, 5, 5)).empty());
    // 8 / 7 falls in the second character, index 1. "abc" ends at 21, and that end is already
    // outside, as is a negative position.
    EXPECT_EQ(text.characterIndexAt("abc", 8.0f), 1);
    EXPECT_EQ(text.characterIndexAt("abc", 21.0f), -1);
    EXPECT_EQ(text.characterIndexAt("abc", -1.0f), -1);
}

// The font name stays as written; only the renderer sees it under the media folder.
TEST_F(RodaduRenderDesc, FontNameIsResolvedOnceWhenTheRendererIsAcquired) {
    Rodad::TextDesc text;
    ASSERT_TRUE(Rodad::loadLook(look("<t><fileName>fonts/a.ttf</fileName></t>"), "t", text));
    EXPECT_EQ(text.fontFile(), "fonts/a.ttf");
    EXPECT_EQ(text.textRenderer()->fontFile(), "../media/fonts/a.ttf");
    // Saving must write the name without the media folder. Otherwise each save and load would put
    // the folder in front once more.
    ASSERT_TRUE(Rodad::saveLook(folder_ / "out.xml", "t", text));
    EXPECT_NE(folder_.read("out.xml").find("<fileName>fonts/a.ttf</fileName>"), std::string::npos);
    EXPECT_EQ(text.textRenderer()->fontFile(), "../media/fonts/a.ttf");
    ASSERT_TRUE(Rodad::loadLook(folder_ / "out.xml", "t", text));
    EXPECT_EQ(text.textRenderer()->fontFile(), "../media/fonts/a.ttf");
    // Two descriptions of one font and height share one renderer.
    Rodad::TextDesc other("fonts/a.ttf", 14, 0, 0, 3, GColor());
    // Sharing goes by font and height: the two descriptions differ in offset, padding or colour
    // and still get the same pointer.
    EXPECT_EQ(other.textRenderer(), text.textRenderer());
}

TEST_F(RodaduRenderDesc, EnumerationsAndColoursReadWhatIsThere) {
    Rodad::BitmapDesc bitmap;
    // An element without a value is not an error and leaves the mapping as it was.
    ASSERT_TRUE(Rodad::loadLook(look("<b><mapping/></b>"), "b", bitmap));
    EXPECT_EQ(bitmap.mapping(), Rodad::BitmapDesc::STRETCHED);
    ASSERT_TRUE(Rodad::loadLook(look("<b><mapping><enum>tiled</enum></mapping></b>"), "b", bitmap, true));
    EXPECT_EQ(bitmap.mapping(), Rodad::BitmapDesc::TILED);
    LogCapture log;
    // Enumeration names are case-sensitive: "tiled" was accepted, "Stretched" is refused. The
    // mapping is TILED at this point, so a silent fall back to the default would show.
    EXPECT_FALSE(Rodad::loadLook(look("<b><mapping><enum>Stretched</enum></mapping></b>"), "b", bitmap, true));
    EXPECT_EQ(bitmap.mapping(), Rodad::BitmapDesc::TILED);
    Rodad::SolidSurfaceDesc solid(GColor(0.35f, 0.35f, 0.35f, 0.5f));
    // Just alpha is in the file; red, green and blue must keep the values they had.
    ASSERT_TRUE(Rodad::loadLook(look("<s><color><alpha>0.25</alpha></color></s>"), "s", solid, true));
    EXPECT_EQ(solid.color(), GColor(0.35f, 0.35f, 0.35f, 0.25f));
    EXPECT_EQ(GColor(), GColor(0, 0, 0, 1));
    EXPECT_NE(GColor(0, 0, 0, 1), GColor(0, 0, 0, 0.5f));
}

TEST_F(RodaduRenderDesc, ABitmapLookReloadsItsImageOnlyForANewName) {
    // Registered under the media path, because that is the name the description looks up for
    // "gui/a.png".
    Rodad::registerSimpleImage("../media/gui/a.png", 4, 4);
    Rodad::BitmapDesc bitmap;
    ASSERT_TRUE(Rodad::loadLook(look("<b><fileName>gui/a.png</fileName></b>"), "b", bitmap));
    EXPECT_EQ(bitmap.image()->name(), "../media/gui/a.png");
    EXPECT_EQ(bitmap.fileName(), "gui/a.png");
    const uint64_t lookUps = bitmap.imageLookUps();
    ASSERT_TRUE(Rodad::loadLook(look("<b><fileName>gui/a.png</fileName></b>"), "b", bitmap, true));
    // The name is unchanged, so the second load must not look the image up again.
    EXPECT_EQ(bitmap.imageLookUps(), lookUps);
}

TEST_F(RodaduRenderDesc, DrawingWithoutARendererDoesNothing) {
    // The fixture's TearDown checks for a current renderer, so destroying it here does not lead to
    // a second destruction.
    Rodad::destroyGuiRenderer();
    Rodad::registerSimpleImage("pic.png", 4, 4);
    Rodad::SolidSurfaceDesc solid{GColor()};
    Rodad::BitmapDesc bitmap("pic.png", Rodad::BitmapDesc::TILED);
    Rodad::TextDesc text;
    text.setText("x");
    LogCapture log;
    solid.draw(Rectangle(0, 0, 1, 1));
    bitmap.draw(Rectangle(0, 0, 1, 1));
    text.draw(Rectangle(0, 0, 1, 1));
    EXPECT_EQ(log.count(), 0u);
    Rodad::DefaultFrameDesc bad(42);
    // The bad style is rejected even without a renderer, so that check comes before the early
    // return the other draws take.
    EXPECT_THROW(bad.draw(Rectangle(0, 0, 1, 1)), Rodad::Core::StandardException);
}

}  // namespace
