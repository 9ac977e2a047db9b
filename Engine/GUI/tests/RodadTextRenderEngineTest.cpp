// The batcher's fonts over the GUI toolkit's shared text renderers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "GUI/RodadTextRenderEngine.h"
#include "rodadu/Renderer.h"
#include "rodadu_fontface/FreeType.h"
#include "rodadu_fontface/GLTextRenderer.h"

using Rodad::Font::GLTextRenderer;
using Rodad::Font::TypeFace;

namespace {

// Tests fonts made by the text engine without drawing glyphs, then a batch on a real Direct3D
// device. The first fixture installs a maker that gives each shared text renderer a NoteFace,
// which measures with the real font but only notes the position of each text. Fonts made by the
// engine hold such a renderer in common through a registry, which has to be gone once the last
// font is released; TearDown checks this after each test. The second fixture draws into a back
// buffer and reads its pixels. The font file must exist at this path.
const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A face over the real font that writes down where each text is drawn.
class NoteFace : public TypeFace {
public:
    // What one call was given. The box is filled only for scrolling text, and the flag tells which
    // of the two calls it was.
    struct Note {
        std::string text;
        float x, y;
        bool scrolling;
        Rodad::Core::Rectangle box;
    };
    // The base gets size 12 at 100 dpi, the same values that are given to FreeType below; they
    // have to stay in step or the measured widths would not fit the face.
    explicit NoteFace(const std::string& file) : TypeFace(12, 100) {
        if (FT_New_Face(Rodad::Font::FreeType::library(), file.c_str(), 0, &mutableData().face_) != 0) {
            // On failure the handle is set to null and nothing more is done, because the sizing
            // and caching below need an open face.
            mutableData().face_ = nullptr;
            return;
        }
        // FreeType takes the size in 64ths of a point, hence 12 * 64. A width of 0 means the same
        // as the height.
        FT_Set_Char_Size(data().face_, 0, 12 * 64, 100, 100);
        // Comes after the size is set, since glyph measures depend on it.
        preCacheImportantGlyphs();
    }
    uint32_t maxTextureSize() const override { return 512; }
    // Computes the dimensions as a real face would but creates no texture, so the glyph cache can
    // work without a graphics context.
    Rodad::Font::TextureInfo createTexture(int w, int h, int left) override {
        Rodad::Font::TextureInfo info;
        std::tie(info.width, info.height) = textureSize(w, h, left);
        return info;
    }
    void blitGlyphToTexture(const FT_Bitmap&, Rodad::Font::TextureInfo&, int, int, int, int) override {}
    void renderText(const Rodad::Core::UTF8String& text, float x, float y, float, const float*) override {
        notes.push_back({text.bytes(), x, y, false, {}});
    }
    void renderScrollingText(const Rodad::Core::UTF8String& text, float x, float y, const Rodad::Core::Rectangle& box,
                             float, const float*) override {
        notes.push_back({text.bytes(), x, y, true, box});
    }
    void refreshEffect() override {}
    // The constructor has opened the face already, so there is nothing left to load.
    bool loadFace() override { return true; }
    bool drawClippedGlyph(const Rodad::Font::CacheEntry&, float, float, float, bool) override { return true; }
    Vector drawGlyph(uint32_t, float, float) override { return {0, 0}; }
    void bindGlyphTexture(const Rodad::Font::CacheEntry&) override {}

    std::vector<Note> notes;
};

class RodadTextEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // The maker captures this fixture and lists each file it is asked for, so the length of
        // files tells how many renderers were really made. It has to be removed before the fixture
        // dies.
        Rodad::Font::setGLTextRendererMaker([this](const std::string& file, int32_t size) {
            files.push_back(file);
            return new GLTextRenderer(file, size, std::make_unique<NoteFace>(file));
        });
    }
    void TearDown() override {
        Rodad::Font::setGLTextRendererMaker(nullptr);
        // The fonts are locals of the test bodies and are gone by now, so a registry that still
        // exists means a font did not give its renderer back.
        EXPECT_EQ(Rodad::Font::textRendererRegistry(), nullptr);
        TypeFace::clearImportantGlyphs();
    }
    // Goes through the concrete class, whose draw reports by its return value whether something
    // was drawn.
    static bool draw(const ref_ptr<FontRenderer>& font, const std::string& text, float x, float y, float w, float h,
                     int wrap, int single, int horizontal, int vertical, float depth, const RGBA_float& colour) {
        return static_cast<RodadFontRenderer*>(font.get())
            ->draw(text, x, y, w, h, wrap, single, horizontal, vertical, depth, colour);
    }
    // The cast to NoteFace holds only while this fixture's maker is installed; a renderer made by
    // another maker has another kind of face or none.
    static NoteFace& faceOf(const ref_ptr<FontRenderer>& font) {
        return *static_cast<NoteFace*>(static_cast<RodadFontRenderer*>(font.get())->textRenderer()->face());
    }
    RodadTextRenderEngine engine_{nullptr};
    std::vector<std::string> files;
};

TEST_F(RodadTextEngine, AlignmentCodesBecomeTheToolkits) {
    // One code set serves both directions, but a code can mean something in one of them only: 1
    // changes just the horizontal value, 3 just the vertical, 4 centres both. Codes outside the
    // range, such as -1 and 9, fall back to 0.
    const struct {
        int code, horizontal, vertical;
    } cases[] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}, {3, 0, 2}, {4, 1, 1}, {-1, 0, 0}, {9, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RodadFontRenderer::horizontalAlignment(c.code), c.horizontal) << c.code;
        EXPECT_EQ(RodadFontRenderer::verticalAlignment(c.code), c.vertical) << c.code;
    }
    ref_ptr<FontRenderer> font = engine_.createFontRenderer(kSans, 12);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getName(), "RodadFontRenderer");
    // Measured rather than written down, so the expected position below does not depend on the
    // version of the font.
    const float w = font->getTextWidth("abc");
    EXPECT_GT(w, 0.0f);
    // Right-aligned in a box from (10, 20) 100 wide: the text ends at 110.
    EXPECT_TRUE(draw(font, "abc", 10, 20, 100, 30, 0, 0, 1, 4, 0.0f, RGBA_float(1, 1, 1, 1)));
    ASSERT_EQ(faceOf(font).notes.size(), 1u);
    // The box ends at 10 + 100 = 110, and the text starts its own width to the left of that.
    EXPECT_FLOAT_EQ(faceOf(font).notes[0].x, 110.0f - w);
    // A single line scrolls through its own box.
    EXPECT_TRUE(draw(font, "abc", 10, 20, 100, 30, 1, 1, 0, 0, 0.0f, RGBA_float(1, 1, 1, 1)));
    ASSERT_EQ(faceOf(font).notes.size(), 2u);
    EXPECT_TRUE(faceOf(font).notes[1].scrolling);
    EXPECT_FLOAT_EQ(faceOf(font).notes[1].box.width(), 100.0f);
    EXPECT_FLOAT_EQ(faceOf(font).notes[1].box.x(), 10.0f);
}

TEST_F(RodadTextEngine, FontsShareOneTextRendererAndAReleasedOneDrawsNothing) {
    ref_ptr<FontRenderer> a = engine_.createFontRenderer(kSans, 12);
    ref_ptr<FontRenderer> b = engine_.createFontRenderer(kSans, 12);
    ASSERT_TRUE(a && b);
    // Two fonts of the same file and size asked the maker once.
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(static_cast<RodadFontRenderer*>(a.get())->textRenderer(),
              static_cast<RodadFontRenderer*>(b.get())->textRenderer());
    a->releaseFont();
    // The released font refuses to draw and measures 0 instead of touching the renderer it gave
    // up.
    EXPECT_FALSE(draw(a, "abc", 0, 0, 100, 20, 0, 0, 0, 0, 0.0f, RGBA_float(1, 1, 1, 1)));
    EXPECT_EQ(a->getTextWidth("abc"), 0.0f);
    // A second release must not give back a share again, or the renderer would go away under b,
    // which the next lines still use.
    a->releaseFont();  // once only
    EXPECT_GT(b->getTextWidth("abc"), 0.0f);
    EXPECT_TRUE(draw(b, "abc", 0, 0, 100, 20, 0, 0, 0, 0, 0.0f, RGBA_float(1, 1, 1, 1)));
    // The last font's end gives the renderer back.
    b = nullptr;
    a = nullptr;
}

// The file layer's paths come in the Windows form; the font file is found
// by them, and a renderer kind without faces makes no font.
TEST_F(RodadTextEngine, WindowsFormPathsReachTheFontFile) {
    // The name is in capitals and with backslashes, while the file on disk is not.
    ref_ptr<FontRenderer> font =
        engine_.createFontRenderer("\\usr\\share\\fonts\\truetype\\dejavu\\DEJAVUSANS.TTF", 12);
    ASSERT_TRUE(font);
    ASSERT_EQ(files.size(), 1u);
    // The maker receives the real spelling of the path, so fonts asked for under either form can
    // share a renderer.
    EXPECT_EQ(files[0], kSans);
    EXPECT_GT(font->getTextWidth("abc"), 0.0f);
    // Let go before the maker is changed. Otherwise the same file and size could be answered with
    // the renderer already there, and the new maker would not be asked.
    font = nullptr;
    Rodad::Font::setGLTextRendererMaker(
        [](const std::string& file, int32_t size) { return new GLTextRenderer(file, size, Rodad::Renderer::NONE); });
    EXPECT_FALSE(engine_.createFontRenderer(kSans, 12));
    // The failed making left an empty registry; a good font's end frees it.
    SetUp();
    // The result is not kept, so this font ends with the statement and takes the registry with it
    // before TearDown looks.
    engine_.createFontRenderer(kSans, 14);
}

}  // namespace

#include "RendererDX9/tests/BackBufferPictures.h"
#include "Renderer/ManagedTexture2.h"
#include "GUI/tests/GuiTextFixture.h"
#include "rodadu_simpleimage/ImageService.h"

namespace {

class RodadTextOnDevice : public GuiTextFixture {
protected:
    // A white texture of 4 x 4 texels.
    ref_ptr<Texture2> whiteTexture() {
        // Four bytes for each of 16 texels, all 255: opaque white whatever the order of the
        // channels.
        std::vector<uint8_t> texels(4 * 4 * 4, 255);
        TextureDesc::Level level;
        // Points into the local vector, which stays alive until createTexture has returned.
        level.data = texels.data();
        level.size = static_cast<int32_t>(texels.size());
        // The bytes from one row to the next: 4 texels of 4 bytes.
        level.row_pitch = 16;
        return renderer_->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT, Texture::TARGET_2D, 4, 4,
                                        &level, 1, "White", false);
    }
};

// The GUI renderer binds its own quad and declaration for a batch; whoever
// draws next (the menus' scene, the movies) finds its own again.
// Images land upright on their rectangle.
TEST_F(RodadTextOnDevice, ABatchLeavesTheDeviceAsItFoundItAndImagesFillTheirRectangle) {
    ASSERT_TRUE(startBatcher(320, 240));
    installText();
    IDirect3DDevice9Ex* d = device();
    // One position of three floats, 12 bytes, which is the stride used below; the buffer of 36
    // bytes has room for three such vertices. Neither is drawn with. They only serve as bindings
    // that can be recognised afterwards.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    ASSERT_EQ(d->CreateVertexBuffer(36, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    const ref_ptr<Texture2> white = whiteTexture();
    ASSERT_TRUE(white);
    const auto unchanged = [&](const char* after) {
        IDirect3DVertexDeclaration9* nowDeclaration = nullptr;
        IDirect3DVertexBuffer9* nowBuffer = nullptr;
        UINT offset = 0, stride = 0;
        d->GetVertexDeclaration(&nowDeclaration);
        d->GetStreamSource(0, &nowBuffer, &offset, &stride);
        EXPECT_EQ(nowDeclaration, declaration) << after;
        EXPECT_EQ(nowBuffer, buffer) << after;
        EXPECT_EQ(stride, 12u) << after;
        // The device's getters add a reference to what they return, so each call has to release it
        // again or the objects would never be freed.
        if (nowDeclaration) nowDeclaration->Release();
        if (nowBuffer) nowBuffer->Release();
    };
    // Black everywhere, so a white pixel can only come from the image.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    d->BeginScene();
    // The test's own bindings are set before the batch, as the state that has to be found again
    // after it.
    d->SetVertexDeclaration(declaration);
    d->SetStreamSource(0, buffer, 0, 12);
    // A batch without text is checked by itself, so a failure tells whether beginning and ending
    // or drawing an image loses the bindings.
    gui_text_->beginText();
    gui_text_->endText();
    unchanged("a text batch");
    // An image of the image service's over the texture, drawn by the GUI renderer inside a batch.
    Rodad::SimpleImage* image =
        Rodad::createSimpleImage("white", ref_ptr<ManagedTexture2>(new ManagedTexture2(ref_ptr<Texture>(white.get()))));
    ASSERT_NE(image, nullptr);
    // The service has a separate image for failures, so a pointer that is not null does not yet
    // prove that the image was made.
    ASSERT_NE(image, Rodad::SimpleImage::getErrorImage());
    gui_text_->beginText();
    // The four numbers are edges, not a size: the image covers x from 100 to 160 and y from 50 to
    // 90.
    Rodad::Renderer::current()->drawImage(image, Rodad::Core::Rectangle(100, 50, 160, 90), false, 0, 0, 1, 1);
    gui_text_->endText();
    unchanged("an image");
    d->EndScene();
    const std::vector<uint32_t> pixels = backBufferPixels(d, 320, 240);
    ASSERT_EQ(pixels.size(), 320u * 240u);
    // Rows follow each other, 320 pixels each, and the mask drops the top byte so that only the
    // colour is compared.
    const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 320 + x] & 0xffffffu; };
    // Two points just inside opposite corners and one in the middle must be white; one point two
    // pixels beyond each of the four edges must have stayed black. The margin keeps the check away
    // from the edge pixels themselves.
    const struct {
        int x, y;
        uint32_t colour;
    } cases[] = {{101, 51, 0xffffffu}, {158, 88, 0xffffffu}, {130, 70, 0xffffffu}, {98, 70, 0u},
                 {162, 70, 0u},        {130, 48, 0u},        {130, 92, 0u}};
    for (const auto& c : cases) EXPECT_EQ(at(c.x, c.y), c.colour) << c.x << ", " << c.y;
    // The image was registered under this name and holds the texture, so it is removed before the
    // device goes away.
    Rodad::removeSimpleImage("white");
    // Gives back the references that came with creating the two objects.
    buffer->Release();
    declaration->Release();
}

}  // namespace
