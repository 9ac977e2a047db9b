/*
 * Checks how text renderers are shared, counted and reported, and how drawText places, wraps and
 * scrolls text, without producing a pixel. The fixture installs a maker that puts a RecordingFace,
 * measuring with a real font, inside each GLTextRenderer. acquireTextRenderer reaches that maker
 * only when the registry has no renderer for the file and size. drawText then works out pens and
 * line breaks and hands them to the face, which stores them in `lines` for comparison. Acquires
 * must be balanced by releases, since TearDown expects the registry to be gone and FreeType to
 * have no users.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rodadu/Renderer.h"
#include "rodadu/core/StandardException.h"
#include "rodadu_fontface/FreeType.h"
#include "rodadu_fontface/GLTextRenderer.h"

using Rodad::Core::Rectangle;
using Rodad::Core::UTF8String;
using Rodad::Font::CacheEntry;
using Rodad::Font::FreeType;
using Rodad::Font::GLTextRenderer;
using Rodad::Font::TextureInfo;
using Rodad::Font::TypeFace;

namespace {

const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const float kWhite[4] = {1, 1, 1, 1};

// A face over a real font whose atlas is nowhere and whose output is a list
// of (text, pen) pairs.
class RecordingFace : public TypeFace {
public:
    struct Line {
        std::string text;
        float x, y;
        bool scrolling;
    };
    // A font that does not open leaves face_ null and skips sizing and caching, since both need an
    // open face. The tests reach this state by asking for the file "missing".
    RecordingFace(const std::string& file, int points) : TypeFace(points, 100) {
        if (FT_New_Face(FreeType::library(), file.c_str(), 0, &mutableData().face_) != 0) {
            mutableData().face_ = nullptr;
            return;
        }
        // FreeType takes sizes in 64ths of a point, so 12 points is passed as 768. A width of 0
        // means the same as the height.
        FT_Set_Char_Size(data().face_, 0, points * 64, 100, 100);
        mutableData().hasKerning_ = FT_HAS_KERNING(data().face_);
        preCacheImportantGlyphs();
    }
    uint32_t maxTextureSize() const override { return 512; }
    // Only the size of the atlas is worked out. No texels exist, which is why blitGlyphToTexture
    // can drop its bitmaps while widths and line heights stay real.
    TextureInfo createTexture(int w, int h, int left) override {
        TextureInfo info = atlasInfo(w, h, left);
        return info;
    }
    void blitGlyphToTexture(const FT_Bitmap&, TextureInfo&, int, int, int, int) override {}
    void renderText(const UTF8String& text, float x, float y, float, const float*) override {
        lines.push_back({text.bytes(), x, y, false});
    }
    void renderScrollingText(const UTF8String& text, float x, float y, const Rectangle&, float, const float*) override {
        lines.push_back({text.bytes(), x, y, true});
    }
    void refreshEffect() override { ++refreshes; }
    // Answers only when bit 4 of the flags is set, so both 4 and 12 reach it. Each face adds a
    // fixed 10 to the counter, which makes the totals in the report predictable.
    std::string describeMemory(int& a, int&, int flags) override {
        if (!(flags & 4)) return "";
        a += 10;
        return std::to_string(data().pointSize_) + "\n";
    }
    bool loadFace() override { return true; }
    bool drawClippedGlyph(const CacheEntry&, float, float, float, bool) override { return true; }
    Vector drawGlyph(uint32_t, float, float) override { return {0, 0}; }
    void bindGlyphTexture(const CacheEntry&) override {}

    std::vector<Line> lines;
    int refreshes = 0;
};

class RodaduGLTextRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda keeps a pointer to this fixture, so TearDown has to remove the maker before
        // the fixture is destroyed.
        Rodad::Font::setGLTextRendererMaker([this](const std::string& file, int32_t size) {
            // Every name except "missing" opens the same font. Names in the tests therefore matter
            // only as registry keys and need no file behind them.
            auto face = std::make_unique<RecordingFace>(file == "missing" ? "missing" : kMono, size);
            ++made;
            return new GLTextRenderer(file, size, std::move(face));
        });
    }
    void TearDown() override {
        Rodad::Font::setGLTextRendererMaker(nullptr);
        // A renderer still held at the end of a test fails here, because the registry goes away
        // only with its last renderer.
        EXPECT_EQ(Rodad::Font::textRendererRegistry(), nullptr);
        TypeFace::clearImportantGlyphs();
        EXPECT_EQ(FreeType::userCount(), 0);
    }
    // The cast is unchecked and holds only for renderers built by the maker in SetUp, whose face
    // is a RecordingFace.
    static RecordingFace& faceOf(GLTextRenderer* r) { return *static_cast<RecordingFace*>(r->face()); }
    int made = 0;
};

TEST_F(RodaduGLTextRenderer, OneRendererPerFileAndSizeWithCountedUses) {
    GLTextRenderer* a = Rodad::Font::acquireTextRenderer("font.ttf", 12);
    EXPECT_EQ(Rodad::Font::acquireTextRenderer("font.ttf", 12), a);
    GLTextRenderer* bigger = Rodad::Font::acquireTextRenderer("font.ttf", 14);
    GLTextRenderer* upper = Rodad::Font::acquireTextRenderer("Font.ttf", 12);
    EXPECT_NE(bigger, a);
    EXPECT_NE(upper, a);
    // Four acquires make three renderers: the repeated file and size is shared, while another size
    // or another letter case in the name counts as a different one.
    EXPECT_EQ(made, 3);
    // The first renderer was acquired twice, so this release leaves it in the registry with three
    // entries, and the next one drops it to two.
    Rodad::Font::releaseTextRenderer(a);
    EXPECT_EQ(Rodad::Font::textRendererRegistry()->renderers.size(), 3u);
    Rodad::Font::releaseTextRenderer(a);
    EXPECT_EQ(Rodad::Font::textRendererRegistry()->renderers.size(), 2u);
    Rodad::Font::releaseTextRenderer(a);  // already gone: ignored
    Rodad::Font::releaseTextRenderer(nullptr);
    Rodad::Font::refreshTypeFaceEffects();
    EXPECT_EQ(faceOf(bigger).refreshes, 1);
    // The report goes by size, then name; faces add to the counter.
    int32_t loaded = 5, notLoaded = 0;
    // Two renderers are left, sizes 12 and 14, and each face adds 10. The text gives the 20 bytes
    // of this call alone, while the counter that began at 5 ends at 25.
    EXPECT_EQ(Rodad::Font::fontReport(loaded, notLoaded, 4),
              "---------------\nFONTS LOADED\n----------------\n\n12\n14\n--------------------\n"
              "Fonts currently loaded: 20 Bytes\n\n");
    EXPECT_EQ(loaded, 25);
    Rodad::Font::releaseTextRenderer(bigger);
    Rodad::Font::releaseTextRenderer(upper);
    EXPECT_EQ(Rodad::Font::textRendererRegistry(), nullptr);
    int32_t x = 0, y = 0;
    // With no registry left, the report still prints its headings with zero totals. Flags of 12
    // ask for the second section as well as the first.
    EXPECT_EQ(Rodad::Font::fontReport(x, y, 12),
              "---------------\nFONTS LOADED\n----------------\n\n--------------------\nFonts currently loaded: 0 "
              "Bytes\n\n---------------\nFONTS NOT LOADED\n----------------\n\n--------------------\nFonts currently "
              "not loaded: 0 Bytes\n\n");
    GLTextRenderer* again = Rodad::Font::acquireTextRenderer("font.ttf", 12);
    EXPECT_EQ(made, 4);
    Rodad::Font::releaseTextRenderer(again);
}

TEST_F(RodaduGLTextRenderer, RenderTypeNoneThrowsAndRegistersNothing) {
    // Replaces the fixture's maker with one that passes Renderer::NONE, so the constructor throws
    // while acquireTextRenderer is still running.
    Rodad::Font::setGLTextRendererMaker(
        [](const std::string& file, int32_t size) { return new GLTextRenderer(file, size, Rodad::Renderer::NONE); });
    try {
        Rodad::Font::acquireTextRenderer("font.ttf", 12);
        ADD_FAILURE() << "no face without a GUI renderer";
    } catch (const Rodad::Core::StandardException& e) {
        // A search limited to position 0 returns 0 only when the message starts with this text.
        // The line number that follows is left out of the comparison.
        EXPECT_EQ(std::string(e.what()).rfind("Assertion <Renderer::renderType != Renderer::NONE> failedfilename: "
                                              "Engine/GUI/RodadU/libs/rodadu/services/fontface/GLTextRenderer   line: ",
                                              0),
                  0u)
            << e.what();
    }
    // The registry was created before the maker threw and holds no half-made renderer. Nothing can
    // be released to remove it, so one more acquire and release is needed before TearDown.
    ASSERT_NE(Rodad::Font::textRendererRegistry(), nullptr);
    EXPECT_TRUE(Rodad::Font::textRendererRegistry()->renderers.empty());
    // An empty registry goes with the next renderer's last use.
    SetUp();
    Rodad::Font::releaseTextRenderer(Rodad::Font::acquireTextRenderer("font.ttf", 12));
    // Another kind gives a renderer without a face, which answers nothing.
    GLTextRenderer plain("font.ttf", 12, 2);
    EXPECT_EQ(plain.face(), nullptr);
    EXPECT_EQ(plain.textWidth("abc"), 0.0f);
    EXPECT_EQ(plain.fitCount("abc", 5.0f), -1);
    plain.drawText("abc", Rectangle(0, 0, 100, 20), false, false, 0, 0, 0.0f, kWhite);
    // The count starts at zero for a renderer built directly, so one add and one remove bring it
    // back to zero, and removing once more throws.
    plain.addReference();
    EXPECT_EQ(plain.removeReference(), 0);
    EXPECT_THROW(plain.removeReference(), Rodad::Core::StandardException);
}

TEST_F(RodaduGLTextRenderer, AlignmentsPlaceTheTextInTheRectangle) {
    GLTextRenderer* r = Rodad::Font::acquireTextRenderer("font.ttf", 12);
    RecordingFace& face = faceOf(r);
    const float w = r->textWidth("abc");  // monospaced: whole pixels
    // The edges are left 10, top 20, right 111 and bottom 60. The odd width of 101 puts the middle
    // at 50.5, so the rounding of centred text is exercised.
    const Rectangle box(10, 20, 10 + 101, 20 + 40);
    // Centred pens are rounded down to whole pixels: for a text 30 wide, 10 - 15 + 50.5 is 45.5,
    // which gives 45. Top alignment adds the ascender because the pen sits on the baseline.
    // Alignment values outside 0 to 2 leave the pen at 0, 0.
    const struct {
        int h, v;
        float x, y;
    } cases[] = {
        {0, 0, 10.0f, 20.0f + face.ascender()},
        {1, 1, std::floor(10.0f - w * 0.5f + 50.5f),
         20.0f + face.ascender() + std::floor((40 - face.lineHeight()) / 2)},
        {2, 2, 111.0f - w, 60.0f - face.descender()},
        {7, 9, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        face.lines.clear();
        r->drawText("abc", box, false, false, c.h, c.v, 0.0f, kWhite);
        ASSERT_EQ(face.lines.size(), 1u);
        EXPECT_FLOAT_EQ(face.lines[0].x, c.x) << c.h;
        EXPECT_FLOAT_EQ(face.lines[0].y, c.y) << c.v;
    }
    // Right-aligned text ends exactly at the right edge.
    EXPECT_FLOAT_EQ(111.0f - w + r->textWidth("abc"), box.right());
    // Scrolling wins over wrapping.
    face.lines.clear();
    r->drawText("abc", box, true, true, 0, 0, 0.0f, kWhite);
    ASSERT_EQ(face.lines.size(), 1u);
    EXPECT_TRUE(face.lines[0].scrolling);
    Rodad::Font::releaseTextRenderer(r);
}

TEST_F(RodaduGLTextRenderer, WrappingBreaksAtSpacesOrWhereAWordStopsFitting) {
    GLTextRenderer* r = Rodad::Font::acquireTextRenderer("font.ttf", 12);
    RecordingFace& face = faceOf(r);
    const float cell = r->textWidth("a");
    // Clears earlier recordings first, so each result holds only its own lines. The rectangle
    // passed on is 4 units wider than the width a case names.
    const auto wrap = [&](const std::string& text, float width) {
        face.lines.clear();
        r->drawText(text, Rectangle(0, 0, width + 4.0f, 200), true, false, 0, 0, 0.0f, kWhite);
        std::vector<std::string> out;
        for (const auto& l : face.lines) out.push_back(l.text);
        return out;
    };
    typedef std::vector<std::string> Lines;
    // The whole text needs eight cells and six are available, so it breaks at the space. The extra
    // half unit keeps an exact multiple of the cell from failing on float rounding.
    EXPECT_EQ(wrap("aaa bbbb", cell * 6 + 0.5f), (Lines{"aaa", "bbbb"}));
    // The space left at the front of the rest takes a cell of the next line.
    EXPECT_EQ(wrap("aaa bbbb", cell * 4 + 0.5f), (Lines{"aaa", "bbb", "b"}));
    // With three cells the second line is filled by the space and two letters, which leaves the
    // last two letters for a third line.
    EXPECT_EQ(wrap("aaa bbbb", cell * 3 + 0.5f), (Lines{"aaa", "bb", "bb"}));
    EXPECT_EQ(wrap("I", cell * 3), (Lines{"I"}));
    // When not even one character fits, nothing is drawn and the wrapping still ends.
    EXPECT_EQ(wrap("abc", cell * 0.5f), Lines{});
    // Lines go one line height apart.
    wrap("aaa bbbb", cell * 6 + 0.5f);
    ASSERT_EQ(face.lines.size(), 2u);
    EXPECT_FLOAT_EQ(face.lines[1].y - face.lines[0].y, r->lineHeight());
    Rodad::Font::releaseTextRenderer(r);
}

TEST_F(RodaduGLTextRenderer, AFontThatDoesNotOpenAnswersNothing) {
    // The maker's face fails to open, so measuring and drawing must cope with a face object whose
    // face_ is null, unlike the renderer above that has no face object at all.
    GLTextRenderer* r = Rodad::Font::acquireTextRenderer("missing", 12);
    EXPECT_EQ(r->lineHeight(), 0.0f);
    EXPECT_EQ(r->textWidth("abc"), 0.0f);
    EXPECT_EQ(r->fitCount("abc", 100.0f), -1);
    r->drawText("abc", Rectangle(0, 0, 100, 20), false, false, 0, 0, 0.0f, kWhite);
    EXPECT_TRUE(faceOf(r).lines.empty());
    Rodad::Font::releaseTextRenderer(r);
}

}  // namespace
