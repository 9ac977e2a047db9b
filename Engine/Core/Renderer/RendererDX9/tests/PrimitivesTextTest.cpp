// Texts through the FreeType engine: loading on first use, the font cache,
// widths against ImageMagick's, word wrap and 3-D text.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "PrimitivesFixture.h"

namespace {

const RGBA_float kWhite(1, 1, 1, 1);

// ImageMagick's width of a label at 72 dpi, or -1 when it cannot say.
int imageMagickWidth(const std::string& font, int pointSize, const std::string& text) {
    const std::string command = "convert -density 72 -pointsize " + std::to_string(pointSize) + " -font '" + font +
                                "' label:'" + text + "' -format %w info: 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    int width = -1;
    if (std::fscanf(pipe, "%d", &width) != 1) width = -1;
    pclose(pipe);
    return width;
}

// The rows ImageMagick inks for a label at 72 dpi, or -1 when it cannot say.
int imageMagickInkHeight(const std::string& font, int pointSize, const std::string& text) {
    const std::string command = "convert -density 72 -pointsize " + std::to_string(pointSize) + " -font '" + font +
                                "' -background black -fill white label:'" + text +
                                "' -trim -format %h info: 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    int height = -1;
    if (std::fscanf(pipe, "%d", &height) != 1) height = -1;
    pclose(pipe);
    return height;
}

class FixedProjector : public ScreenProjector {
public:
    explicit FixedProjector(Point3D p) : p_(p) {}
    Point3D projectToScreen(const Point3D&) const override { return p_; }

private:
    Point3D p_;
};

}  // namespace

using PrimitivesTextTest = PrimitivesFixture;

TEST_F(PrimitivesTextTest, TheFirstCallWithAFontOnlyLoadsItAndTheNextQueues) {
    ASSERT_TRUE(startBatcher());
    installText();
    PrimitivesXBox* p = batcher();
    // The engine's arrival loads the default font at size 10 under its own name.
    EXPECT_EQ(p->getLoadedFontCount(), 1u);
    p->drawText2D(10, 10, 10, kWhite, "first", "");
    EXPECT_TRUE(p->recordingBatch().texts_.empty()) << "the empty name is a cache entry of its own";
    EXPECT_EQ(p->getLoadedFontCount(), 2u);
    p->drawText2D(10, 10, 10, kWhite, "second", "");
    ASSERT_EQ(p->recordingBatch().texts_.size(), 1u);
    EXPECT_EQ(p->recordingBatch().texts_[0].text, "second");
    EXPECT_EQ(p->recordingBatch().texts_[0].depth, 0.0f);
    p->drawText2D(10, 10, 10, kWhite, "mono", "skin/data/courbd.ttf");
    p->drawText2D(10, 10, 10, kWhite, "mono", "skin/data/courbd.ttf");
    ASSERT_EQ(p->recordingBatch().texts_.size(), 2u);
    EXPECT_NE(p->recordingBatch().texts_[1].font.get(), p->recordingBatch().texts_[0].font.get());
    // A font that is not there queues nothing, ever.
    p->drawText2D(10, 10, 10, kWhite, "none", "skin/data/missing.ttf");
    p->drawText2D(10, 10, 10, kWhite, "none", "skin/data/missing.ttf");
    EXPECT_EQ(p->recordingBatch().texts_.size(), 2u);

    // The queued texts are drawn as textured triangles in the next frame.
    p->onFrameEnd();
    const auto records = flush();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.primitiveType, D3DPT_TRIANGLELIST);
        EXPECT_GT(r.primitiveCount, 2u);
    }
}

TEST_F(PrimitivesTextTest, WidthsMatchImageMagicksForTheSameFontAndSize) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    EXPECT_EQ(p->getTextWidth2D(10, "loading"), 0.0f) << "no engine, no width";
    installText();
    const std::string font = root_ + "/Tarvisk/media/skin/data/arial.ttf";
    const char* const labels[] = {"loading", "Tarvisk primitives", "AVAWAY To", "0123456789"};
    for (const char* label : labels) {
        const int reference = imageMagickWidth(font, 10, label);
        ASSERT_GT(reference, 0) << "ImageMagick could not measure " << label;
        EXPECT_NEAR(p->getTextWidth2D(10, label), static_cast<float>(reference), 2.0f) << label;
    }
    // Other sizes are known only once text of the default font's name was drawn at them.
    EXPECT_EQ(p->getTextWidth2D(14, "loading"), 0.0f);
    p->drawText2D(0, 0, 14, kWhite, "x", AbstractPrimitives::kDefaultFont);
    const int reference14 = imageMagickWidth(font, 14, "loading");
    EXPECT_NEAR(p->getTextWidth2D(14, "loading"), static_cast<float>(reference14), 2.0f);
}

// A text of a megabyte (a settings value shown on a HUD line) is measured and drawn up to the font's bound, never
// cutting a character in half, and a text drawn again each frame is measured once.
TEST_F(PrimitivesTextTest, AHugeTextIsBoundedAndAnUnchangedTextIsMeasuredOnce) {
    ASSERT_TRUE(startBatcher());
    installText();
    ref_ptr<FontRenderer> renderer = text_->createFontRenderer(root_ + "/Tarvisk/media/skin/data/arial.ttf", 10);
    auto* font = dynamic_cast<FreeTypeFont*>(renderer.get());
    ASSERT_NE(font, nullptr);
    const std::string huge(size_t{1} << 20, 'a');
    const float bound = font->getTextWidth(std::string(FreeTypeFont::kMaxTextBytes, 'a'));
    EXPECT_GT(bound, 0.0f);
    EXPECT_FLOAT_EQ(font->getTextWidth(huge), bound);
    const size_t measured = font->getMeasuredCount();
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_FLOAT_EQ(font->getTextWidth(huge), bound);
        font->drawText(huge, 0, 0, 200, 20, 0, 1, 0, 1, 0.0f, RGBA_float(1, 1, 1, 1));
    }
    EXPECT_EQ(font->getMeasuredCount(), measured) << "nothing changed, nothing measured again";
    font->getTextWidth("changed");
    EXPECT_EQ(font->getMeasuredCount(), measured + 1);
    std::string accents = "a";
    while (accents.size() <= FreeTypeFont::kMaxTextBytes) accents += "\xc3\xa9";
    EXPECT_FLOAT_EQ(font->getTextWidth(accents), font->getTextWidth(accents.substr(0, FreeTypeFont::kMaxTextBytes - 1)))
        << "the cut falls before the character it would split";
}

TEST_F(PrimitivesTextTest, WithoutTheDefaultFontAWidthQueryLoadsItUnderTheEmptyName) {
    ASSERT_TRUE(startBatcher());
    PrimitivesXBox* p = batcher();
    text_ = new FreeTypeTextEngine(renderer_);
    // Installed with no media mapping: nothing is loaded up front.
    IOEngine::instance_ = nullptr;
    p->setTextRenderEngine(text_);
    IOEngine::instance_ = &io_;
    EXPECT_EQ(p->getLoadedFontCount(), 0u);
    EXPECT_EQ(p->getTextWidth2D(10, "abc"), 0.0f);
    EXPECT_EQ(p->getLoadedFontCount(), 1u);
    // The next query queues the invisible "a" and still has no width under the default name.
    EXPECT_EQ(p->getTextWidth2D(10, "abc"), 0.0f);
    ASSERT_EQ(p->recordingBatch().texts_.size(), 1u);
    EXPECT_EQ(p->recordingBatch().texts_[0].text, "a");
    EXPECT_EQ(p->recordingBatch().texts_[0].colour, RGBA_float(0, 0, 0, 0));
}

// The file layer hands native paths in the Windows form: backslashes and any case reach the font file.
TEST_F(PrimitivesTextTest, AFontPathInTheWindowsFormIsRead) {
    ASSERT_TRUE(startBatcher());
    installText();
    std::string path = root_ + "/Tarvisk/media\\Skin\\data\\ARIAL.ttf";
    ref_ptr<FontRenderer> font = batcher()->loadFont(10, path);
    ASSERT_TRUE(font);
    EXPECT_GT(static_cast<FreeTypeFont*>(font.get())->getTextWidth("abc"), 0.0f);
}

TEST_F(PrimitivesTextTest, LinesWrapAtTheLastSpaceWithinTheBox) {
    ASSERT_TRUE(startBatcher());
    installText();
    std::string path = root_ + "/Tarvisk/media/skin/data/arial.ttf";
    ref_ptr<FontRenderer> font = batcher()->loadFont(10, path);
    ASSERT_TRUE(font);
    auto* ft = static_cast<FreeTypeFont*>(font.get());
    const std::string text = "one two three four five six";
    const float box = ft->getTextWidth("one two three") + 4.0f;
    const auto lines = ft->wrapLines(text, box);
    EXPECT_EQ(lines, (std::vector<std::string>{"one two three", "four five six"}));
    for (const auto& line : lines) EXPECT_LE(ft->getTextWidth(line), box - 4.0f);
    // A word wider than the box stands alone.
    EXPECT_EQ(ft->wrapLines("unbreakable x", 10.0f), (std::vector<std::string>{"unbreakable", "x"}));
    EXPECT_EQ(ft->wrapLines("", 100.0f), std::vector<std::string>{});
    // A released font draws nothing and measures 0.
    ft->releaseFont();
    EXPECT_EQ(ft->getTextWidth("abc"), 0.0f);
}

TEST_F(PrimitivesTextTest, ThreeDimensionalTextAtDepthOneOrMoreQueuesNothing) {
    ASSERT_TRUE(startBatcher(320, 240));
    installText();
    PrimitivesXBox* p = batcher();
    const FixedProjector behind(Point3D(0.5f, 0.5f, 1.0f)), inFront(Point3D(0.25f, 0.5f, 0.5f));
    for (int i = 0; i < 2; ++i) p->drawText3D(Point3D(), &behind, 10, kWhite, "far", 0, 0);
    EXPECT_TRUE(p->recordingBatch().texts_.empty());
    for (int i = 0; i < 2; ++i) p->drawText3D(Point3D(), &inFront, 30, kWhite, "near", 3, 4);
    ASSERT_EQ(p->recordingBatch().texts_.size(), 1u);
    const auto& t = p->recordingBatch().texts_[0];
    EXPECT_FLOAT_EQ(t.x, 0.25f * 320 + 3);
    EXPECT_FLOAT_EQ(t.y, 0.5f * 240 + 4);
}

class PrimitivesThreadTest : public PrimitivesFixture {
protected:
    PrimitivesThreadTest() { kind_ = platform::d3d9::DeviceKind::Reference; }
};

TEST_F(PrimitivesThreadTest, QueuingFromSeveralThreadsDuringFlushesLosesNothing) {
    ASSERT_TRUE(startBatcher());
    installText();
    PrimitivesXBox* p = batcher();
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const float f = static_cast<float>(i);
                p->drawLine(Point3D(f, 0, 1), Point3D(f, 1, 1), kWhite, 1, true);
                p->drawLinePermanent(Point3D(f, 0, 1), Point3D(f, 1, 1), kWhite, 1);
                p->drawLine2D(Point2D(f, 0), Point2D(f, 10), kWhite, 1);
                p->drawLine2DAA(Point2D(f, 0), Point2D(f, 10), 0.5f, 2, kWhite, 1);
                p->drawBoxSolid(matrix_t(), Point3D(1, 1, 1), kWhite);
                p->drawAABB(AABB(Point3D(0, 0, 0), Point3D(1, 1, 1)), kWhite, false);
                p->drawText2D(f, 0, 10 + static_cast<unsigned>(t), kWhite, "t", "");
                p->getTextWidth2D(10, "abc");
            }
            running.fetch_sub(1);
        });
    }
    int frames = 0;
    while (running.load() > 0 || frames < 3) {
        renderer_->beginScene();
        p->drawPrimitives();
        renderer_->endScene(false);
        p->onFrameEnd();
        ++frames;
    }
    for (auto& th : threads) th.join();
    p->onFrameEnd();
    // Every permanent line arrived and stays past the frame ends.
    EXPECT_EQ(p->recordingBatch().permanentLines_.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_GE(frames, 3);
    // Each thread's text size got its own font once.
    EXPECT_EQ(p->getLoadedFontCount(), 1u + kThreads);
}

TEST_F(PrimitivesTextTest, DescendersAreDrawnBelowTheBaseline) {
    constexpr int kWidth = 200, kHeight = 80;
    constexpr float kX = 10, kY = 10;
    const char* const kText = "gjpqy";
    ASSERT_TRUE(startBatcher(kWidth, kHeight));
    installText();
    PrimitivesXBox* p = batcher();
    const std::string path = root_ + "/Tarvisk/media/skin/data/arial.ttf";
    for (int size : {10, 14, 20, 36}) {
        std::string fontPath = path;
        ref_ptr<FontRenderer> font = p->loadFont(size, fontPath);
        ASSERT_TRUE(font);
        auto* ft = static_cast<FreeTypeFont*>(font.get());
        const int baseline = static_cast<int>(kY) + ft->getAscender();
        // One past the lowest row of the glyphs' own bitmaps.
        const int deepest = baseline + ft->getDescent(kText);
        ASSERT_GE(deepest - baseline, 2) << size;
        for (int i = 0; i < 2; ++i) p->drawText2D(kX, kY, static_cast<unsigned>(size), kWhite, kText, "");
        p->onFrameEnd();
        flush();
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        const DWORD background = platform::d3d9::surfacePixel(back, 0, 0) & 0xFFFFFFu;
        int highestInk = -1, lowestInk = -1, inkBelowBaseline = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if ((platform::d3d9::surfacePixel(back, x, y) & 0xFFFFFFu) == background) continue;
                if (highestInk < 0) highestInk = y;
                lowestInk = y;
                if (y >= baseline) ++inkBelowBaseline;
            }
        }
        back->Release();
        EXPECT_GT(inkBelowBaseline, 0) << size;
        EXPECT_EQ(lowestInk, deepest - 1) << size << ": the baseline is row " << baseline;
        // ImageMagick's rendering of the same label is as tall, descenders included.
        const int reference = imageMagickInkHeight(path, size, kText);
        ASSERT_GT(reference, 0) << "ImageMagick could not measure the label at " << size;
        EXPECT_NEAR(lowestInk - highestInk + 1, reference, 1) << size;
    }
}
