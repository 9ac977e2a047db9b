/*
 * Starts the engine on each device kind, draws one GUI frame at a time through the renderer under
 * test, and checks what comes out. Three things are compared: the draw records that frame()
 * returns, the pixels read back from the render target, and the texts of failed checks that reach
 * the collect hook. The texts and the path they must come under live in function statics shared by
 * both fixtures, so SetUp resets them before the renderers start. The second fixture reuses the
 * first one's start and stop and puts the renderer of render type 1 in its place, which adds
 * textures kept by the class and not by the object.
 */
#include <gtest/gtest.h>

#include <d3d9_platform.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/RenderCheck.h"
#include "RendererDX9/RendererXBox.h"
#include "rodadu/Image.h"
#include "rodadu/core/StandardException.h"
#include "rodadu_d3d9/DXRenderer.h"
#include "rodadu/fx/Effect.h"
#include "rodadu_d3d9/tests/GuiDeviceFixture.h"
#include "TestSupport/TempFolder.h"

using Rodad::Core::Point;
using Rodad::Core::Rectangle;

namespace {

// The texts of failed checks, in the order they came. The list outlives a test, so SetUp empties
// it, and a test that provokes several failures one by one empties it before each.
std::vector<std::string>& reports() {
    static std::vector<std::string> texts;
    return texts;
}

// The source path that collect expects with every report. It differs between the two renderers, so
// the second fixture changes it once its own renderer is in place.
std::string& reportedFile() {
    static std::string file;
    return file;
}

// The hook is a plain function with no object to reach, which is why it writes to the statics
// above. The path is compared as text, since one side is a std::string, and not as a pointer.
void collect(const char* text, const char* file, int, const char*) {
    reports().push_back(text);
    EXPECT_EQ(file, reportedFile());
}

// Factors for drawRectangle, as red, green, blue and alpha; the pixel shows the current colour
// multiplied by them.
const float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The engine's renderer on the GL and on the reference device, with the
// game's media, and the GUI renderer over it.
class RodaduXBoxRenderer : public GuiDeviceFixture {
protected:
    // The list and the path are set before startGui installs the hook, so a check that fails
    // during the start is already collected and compared. The asserts inside startGui leave only
    // startGui, so the wrapper is needed to stop here as well. Draws kept during the start are
    // dropped at the end.
    void SetUp() override {
        reports().clear();
        reportedFile() = "Engine/GUI/RodadU/libs/rodadu/xboxrenderer";
        ASSERT_NO_FATAL_FAILURE(startGui(collect, folder_.path()));
        platform::d3d9::takeDrawRecords(device());
    }
    void TearDown() override { stopGui(); }
    // Reads back one pixel of the current target as 0xRRGGBB, after frame() has returned. The mask
    // drops alpha, so 0xffff0000 is compared as 0xff0000. GetRenderTarget hands out a reference of
    // its own, which is why the surface is released before returning.
    DWORD pixel(UINT x, UINT y) {
        IDirect3DSurface9* target = nullptr;
        EXPECT_EQ(device()->GetRenderTarget(0, &target), D3D_OK);
        const DWORD value = platform::d3d9::surfacePixel(target, x, y) & 0xffffffu;
        target->Release();
        return value;
    }

    // Serves as "pmedia:/" too, since SetUp passes its path to startGui; as a member it exists
    // before SetUp runs and until after TearDown.
    TempFolder folder_{"rodadu_d3d9"};
};

TEST_P(RodaduXBoxRenderer, AFilledRectangleCoversItsPixelsOnly) {
    // The whole rectangle is one draw of the unit quad: a fan of two triangles.
    const auto draws = frame([&] { gui_->drawRectangle(Point(10, 20), Point(110, 70), true, kRed); });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draws[0].primitiveCount, 2u);
    ASSERT_EQ(draws[0].strides.size(), 1u);
    // A vertex is six floats, x, y, z, w, u and v, of 4 bytes each.
    EXPECT_EQ(draws[0].strides[0], 24u);
    // Samples lie at least one pixel inside or two outside the edges, such as x = 11 and x = 8
    // around the left edge at 10. The edge pixels themselves are left out, so the test does not
    // fix which side they fall on.
    const struct {
        UINT x, y;
        DWORD colour;
    } cases[] = {{11, 21, 0xff0000}, {60, 45, 0xff0000}, {108, 68, 0xff0000}, {8, 45, 0},
                 {60, 18, 0},        {112, 45, 0},       {60, 72, 0}};
    for (const auto& c : cases) EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.x << ", " << c.y;
    EXPECT_TRUE(reports().empty());
}

// Quads are drawn in the current colour times their factor, so the
// descriptions' colours reach the screen.
TEST_P(RodaduXBoxRenderer, RectanglesTakeTheCurrentColourTimesTheFactor) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float halfBlue[4] = {1.0f, 1.0f, 0.5f, 1.0f};
    // Each colour is the product channel by channel: blue 1.0 times 0.5 is 0.5, near 0x80, while a
    // green current colour times the red factor leaves nothing and gives black.
    const struct {
        Rodad::GColor current;
        const float* factor;
        DWORD colour;
    } cases[] = {{{0.0f, 1.0f, 0.0f, 1.0f}, white, 0x00ff00},
                 {{1.0f, 1.0f, 1.0f, 1.0f}, kRed, 0xff0000},
                 {{0.0f, 0.0f, 1.0f, 1.0f}, halfBlue, 0x000080},
                 {{0.0f, 1.0f, 0.0f, 1.0f}, kRed, 0x000000},
                 // Out of range channels are held at 0 and 1.
                 {{2.0f, -1.0f, 0.0f, 1.0f}, white, 0xff0000}};
    for (const auto& c : cases) {
        frame([&] {
            gui_->setColor(c.current);
            gui_->drawRectangle(Point(10, 20), Point(110, 70), true, c.factor);
        });
        const DWORD got = pixel(60, 45);
        // Channels are compared one at a time, so that the tolerance of one step for rounding
        // 127.5 up or down applies to each channel and cannot hide a carry into the next.
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xff), static_cast<int>((c.colour >> shift) & 0xff), 1)
                << std::hex << c.colour;
        }
    }
    // The dropped and raised styles fill in their first colour.
    frame([&] {
        // The loop's last case leaves red as the current colour. Red times blue would be black, so
        // the blue pixel also shows that this fill is not multiplied by the colour left behind.
        gui_->drawDroppedRectangle(Point(10, 20), Point(110, 70), Rodad::GColor(0.0f, 0.0f, 1.0f, 1.0f),
                                   Rodad::GColor(1.0f, 0.0f, 0.0f, 1.0f));
    });
    EXPECT_EQ(pixel(60, 45), 0x0000ffu);
    EXPECT_TRUE(reports().empty());
}

TEST_P(RodaduXBoxRenderer, AnOutlineIsALineStripAndItsCornerPoints) {
    // Four primitives in a line strip take five points, so the strip returns to its first corner.
    // The corners then come as a second draw of four points, and the centre stays black.
    const auto draws = frame([&] { gui_->drawRectangle(Point(10, 20), Point(110, 70), false, kRed); });
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_LINESTRIP);
    EXPECT_EQ(draws[0].primitiveCount, 4u);
    EXPECT_EQ(draws[1].primitiveType, D3DPT_POINTLIST);
    EXPECT_EQ(draws[1].primitiveCount, 4u);
    EXPECT_EQ(pixel(60, 45), 0u);
}

// The arrows of scroll bars and spin boxes are filled triangles in the current colour, not boxes.
TEST_P(RodaduXBoxRenderer, AFilledTriangleCoversItsOwnPixelsOnly) {
    const auto draws = frame([&] {
        gui_->setColor(Rodad::GColor(1.0f, 0.0f, 0.0f, 1.0f));
        gui_->drawTriangle(Point(10, 70), Point(60, 20), Point(110, 70), true);
    });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draws[0].primitiveCount, 1u);
    // The left edge runs along y = 80 - x and the right one along y = x - 40. At x = 15 the
    // triangle starts only at y = 65, so (15, 25) is black although it lies within the bounding
    // box; at x = 20 it starts at 60, so (20, 67) is red. A box drawn in place of the triangle
    // would fail on such corner samples.
    const struct {
        UINT x, y;
        DWORD colour;
    } cases[] = {{60, 25, 0xff0000}, {70, 60, 0xff0000}, {20, 67, 0xff0000}, {100, 67, 0xff0000},
                 {10, 45, 0},        {15, 25, 0},        {105, 25, 0},       {60, 74, 0}};
    for (const auto& c : cases) EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.x << ", " << c.y;
    EXPECT_TRUE(reports().empty());
}

// The family of shapes draws white squares and rectangles.
TEST_P(RodaduXBoxRenderer, ArcsAndCirclesAreWhiteSquaresAroundTheCentre) {
    // The radius is the whole side of the square, not half of it: 10 around 50 reaches from 45 to
    // 55, so 47 and 53 are white while 43 and 57 are black. The circle's size works alike: 20
    // around 100 covers 92 but not 88.
    frame([&] { gui_->drawArc(Point(50, 50), 10, 0, 3, 12, true); });
    EXPECT_EQ(pixel(47, 47), 0xffffffu);
    EXPECT_EQ(pixel(53, 53), 0xffffffu);
    EXPECT_EQ(pixel(43, 50), 0u);
    EXPECT_EQ(pixel(57, 50), 0u);
    frame([&] { gui_->drawCircle(Point(100, 100), 20, 12, true); });
    EXPECT_EQ(pixel(92, 92), 0xffffffu);
    EXPECT_EQ(pixel(88, 100), 0u);
}

TEST_P(RodaduXBoxRenderer, LineColourWidthAndTheFixedAnswers) {
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and becomes 0x7f, 0.25
    // gives 63.75 and becomes 0x3f. Alpha is packed in the top byte.
    gui_->setColor(Rodad::GColor(1.0f, 0.5f, 0.25f, 1.0f));
    EXPECT_EQ(gui_->currentLineColor(), 0xffff7f3fu);
    gui_->setColor(Rodad::GColor(0.0f, 1.0f, 0.0f, 0.5f));
    EXPECT_EQ(gui_->currentLineColor(), 0x7f00ff00u);
    // Out of range channels are held at 0 and 255.
    gui_->setColor(Rodad::GColor(1.5f, -0.2f, 0.25f, 2.0f));
    EXPECT_EQ(gui_->currentLineColor(), 0xffff003fu);
    gui_->setColor(Rodad::GColor(0.0f, 1.0f, 0.0f, 0.5f));
    gui_->setLineWidth(3.0f);
    // Zero and negative widths are ignored, and the last good width stays in force.
    for (float ignored : {0.0f, -1.0f}) {
        gui_->setLineWidth(ignored);
        EXPECT_EQ(gui_->lineWidth(), 3.0f);
    }
    // Lines go through the engine's line object in the line colour.
    ID3DXLine* line = engine_->getD3DEngine()->getLine();
    // Taking the records first empties them, so the single record counted below belongs to this
    // one line.
    platform::d3d9::takeLineRecords(line);
    gui_->drawLine(Point(10, 220), Point(310, 200));
    const auto lines = platform::d3d9::takeLineRecords(line);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 2u);
    EXPECT_EQ(lines[0].points[0].x, 10.0f);
    EXPECT_EQ(lines[0].points[1].y, 200.0f);
    EXPECT_EQ(lines[0].color, 0x7f00ff00u);
    EXPECT_EQ(lines[0].width, 3.0f);
    EXPECT_EQ(gui_->scaleFactor(), 1.0f);
    EXPECT_EQ(gui_->describeTextures(), "\nNOT IMPLEMENTED FOR XBOXRENDERER!\n");
}

// A line is a quad of its width centred on it, blended in the line colour;
// the quads drawn after it still take the effect's path.
TEST_P(RodaduXBoxRenderer, LinesAreDrawnTheirWidthWideAndTheQuadsAfterThemStillDraw) {
    // Set before the frame begins, so the width has to survive beginRender for the rows below to
    // come out right.
    gui_->setLineWidth(3.0f);
    const auto draws = frame([&] {
        gui_->setColor(Rodad::GColor(1.0f, 0.0f, 0.0f, 1.0f));
        gui_->drawLine(Point(20, 40), Point(220, 40));
        gui_->setColor(Rodad::GColor(0.0f, 0.0f, 1.0f, 0.5f));
        gui_->drawLine(Point(100, 100), Point(100, 200));
        gui_->setColor(Rodad::GColor(0.0f, 1.0f, 0.0f, 1.0f));
        gui_->drawRectangle(Point(250, 150), Point(300, 200), true, kWhite);
    });
    // One draw for each line and one for the rectangle.
    EXPECT_EQ(draws.size(), 3u);
    // With width 3 the red line at y = 40 covers rows 39, 40 and 41. Beyond its ends, at x = 17
    // and x = 223, nothing is drawn. The blue line blends 0.5 of 255 over black, about 0x7f.
    const struct {
        UINT x, y;
        DWORD colour;
    } cases[] = {// The red line's three rows and the rows beside them.
                 {120, 39, 0xff0000},
                 {120, 40, 0xff0000},
                 {120, 41, 0xff0000},
                 {120, 37, 0},
                 {120, 43, 0},
                 {21, 40, 0xff0000},
                 {17, 40, 0},
                 {223, 40, 0},
                 // The blue line at half its alpha over black.
                 {100, 150, 0x00007f},
                 {103, 150, 0},
                 {100, 97, 0},
                 // The rectangle after the lines.
                 {275, 175, 0x00ff00},
                 {245, 175, 0}};
    for (const auto& c : cases) {
        const DWORD got = pixel(c.x, c.y);
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xff), static_cast<int>((c.colour >> shift) & 0xff), 1)
                << c.x << ", " << c.y << ": " << std::hex << got;
        }
    }
    EXPECT_TRUE(reports().empty());
}

TEST_P(RodaduXBoxRenderer, FailedCallsStopWithTheirTexts) {
    // The texts are matched whole, including the expression inside the check, so rewording a check
    // in the renderer means changing it here too. The last number is the draws the device still
    // records: a DrawPrimitive made to fail leaves none.
    const struct {
        const char* method;
        const char* text;
        size_t draws;
    } cases[] = {
        {"SetVertexDeclaration", "SAFE_FAIL: d3d_->SetVertexDeclaration(d3dEng_->pos4tex0_vtx_decl_)", 1},
        {"SetStreamSource",
         "SAFE_FAIL: d3d_->SetStreamSource(0, d3dEng_->rodad_fx_vb_, 0, sizeof (CD3DEngine::VERTEX))", 1},
        {"DrawPrimitive", "SAFE_FAIL: d3d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)", 0},
    };
    // A good frame leaves the declaration and the stream set on the device.
    frame([&] { gui_->drawRectangle(Point(0, 0), Point(20, 20), true, kRed); });
    for (const auto& c : cases) {
        // Emptied for each case, so that exactly one report can be demanded of it.
        reports().clear();
        platform::d3d9::failCalls(c.method, E_FAIL);
        // The frame stops at the failed call; what the good frame set still
        // serves the draw.
        const auto draws = frame([&] { gui_->drawRectangle(Point(0, 0), Point(20, 20), true, kRed); });
        platform::d3d9::clearFailures();
        ASSERT_EQ(reports().size(), 1u) << c.method;
        EXPECT_EQ(reports()[0], c.text);
        EXPECT_EQ(draws.size(), c.draws) << c.method;
    }
}

// A 2 x 2 24-bit bitmap: red above, blue below, as a file in memory.
std::vector<uint8_t> twoByTwoBitmap() {
    // 54 bytes are the file header of 14 and the info header of 40. A row is two pixels of 3
    // bytes, 6 in all, padded to 8, so two rows take 16 and the file is 70 bytes long.
    std::vector<uint8_t> b(54 + 16, 0);
    // Writes a 32-bit value lowest byte first, as bitmap headers store it: 70 becomes 0x46, 0, 0,
    // 0.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    b[26] = 1;
    b[28] = 24;
    put32(34, 16);
    // Rows bottom-up, pixels blue, green, red, each row padded to 4 bytes.
    const uint8_t rows[16] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    // The first eight bytes are the lower row, the blue one, because a positive height means the
    // rows are stored from the bottom up.
    std::copy(rows, rows + 16, b.begin() + 54);
    return b;
}

TEST_P(RodaduXBoxRenderer, ImagesComeFromFileDataAndDrawUprightTintedByTheEffect) {
    // A file that does not exist is no failed check: the handle stays null and nothing is
    // reported.
    Rodad::Image missing(folder_.path() + "/none.png", 8, 8);
    gui_->createTextureFromFile(&missing);
    EXPECT_EQ(missing.handle(), nullptr);
    EXPECT_TRUE(reports().empty());
    // Bytes that are no image, and a device that cannot make the texture:
    // nothing is made and the render context is given back each time.
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    Rodad::Image refused("garbage", 2, 2);
    gui_->createTextureFromResourceData(&refused, garbage, sizeof garbage);
    EXPECT_EQ(refused.handle(), nullptr);
    EXPECT_EQ(engine_->getRenderContextDepth(), 0);
    // From here the bytes are a good image, so a null handle can come only from the device's
    // refusal and not from the decoding. Both ways in, memory and file, are tried.
    platform::d3d9::failCalls("CreateTexture", E_OUTOFMEMORY, 2);
    const std::vector<uint8_t> good = twoByTwoBitmap();
    gui_->createTextureFromResourceData(&refused, good.data(), static_cast<uint32_t>(good.size()));
    folder_.write("good.bmp", std::string(good.begin(), good.end()));
    Rodad::Image unmade(folder_ / "good.bmp", 2, 2);
    gui_->createTextureFromFile(&unmade);
    platform::d3d9::clearFailures();
    EXPECT_EQ(refused.handle(), nullptr);
    EXPECT_EQ(unmade.handle(), nullptr);
    EXPECT_EQ(engine_->getRenderContextDepth(), 0);

    Rodad::Image image("memory", 2, 2);
    const std::vector<uint8_t> file = twoByTwoBitmap();
    gui_->createTextureFromResourceData(&image, file.data(), static_cast<uint32_t>(file.size()));
    ASSERT_NE(image.handle(), nullptr);
    EXPECT_EQ(engine_->getRenderContextDepth(), 0);
    // The stack supplies the tint for drawImage; its untouched top leaves the colours as they are,
    // and the second frame changes its red.
    Rodad::FX::EffectParamsStack::create();
    const auto draws =
        frame([&] { gui_->drawImage(&image, Rectangle(Point(0, 0), Point(64, 32)), false, 0, 0, 1, 1); });
    ASSERT_EQ(draws.size(), 1u);
    // Each of the bitmap's two rows is stretched over 16 of the 32 pixels. The samples at y = 4
    // and y = 28 stay well away from the seam at 16, where filtering may mix red and blue.
    EXPECT_EQ(pixel(32, 4), 0xff0000u);
    EXPECT_EQ(pixel(32, 28), 0x0000ffu);
    EXPECT_EQ(pixel(70, 16), 0u);
    // Half the colour from the effect's parameters.
    Rodad::FX::EffectParamsStack::getInstance()->top().red = 0.5f;
    frame([&] { gui_->drawImage(&image, Rectangle(Point(0, 0), Point(64, 32)), false, 0, 0, 1, 1); });
    // Half of 255 is 127.5, hence 128 give or take one. The shift leaves red alone because pixel()
    // has already removed alpha.
    EXPECT_NEAR(static_cast<int>(pixel(32, 4) >> 16), 128, 1);
    Rodad::FX::EffectParamsStack::destroy();
    gui_->releaseTexture(image.handle());
    image.setHandle(nullptr);

    // From a file: the texture is compressed as the renderer asks.
    folder_.write("two.bmp", std::string(file.begin(), file.end()));
    Rodad::Image fromFile(folder_ / "two.bmp", 2, 2);
    gui_->createTextureFromFile(&fromFile);
    ASSERT_NE(fromFile.handle(), nullptr);
    // Zeroed first, so if GetLevelDesc failed the format would not match by chance. The cast
    // relies on the renderer keeping an IDirect3DTexture9 in the image's untyped handle.
    D3DSURFACE_DESC desc{};
    static_cast<IDirect3DTexture9*>(fromFile.handle())->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT4);
    gui_->releaseTexture(fromFile.handle());

    // Without a texture the check is reported and the quad still drawn.
    const auto untextured = frame([&] { gui_->drawImage(&missing, Rectangle(0, 0, 10, 10), false, 0, 0, 1, 1); });
    // The effect parameters were destroyed above, so this draw also shows that an image can be
    // drawn without the stack.
    EXPECT_EQ(untextured.size(), 1u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], "SAFE_FAIL: CHECK_BOOL(handle > 0)");
}

TEST_P(RodaduXBoxRenderer, TheFactoryMakesRenderTypeThree) {
    // The fixture's renderer goes first because the GUI effect is one record in the process. The
    // null pointer lets stopGui delete gui_ again without harm.
    delete gui_;
    gui_ = nullptr;
    // The kind has to be registered before createGuiRenderer can make it, and it is taken out
    // again below so that the registration does not reach into other tests.
    Rodad::registerXBoxRenderer();
    ASSERT_TRUE(Rodad::createGuiRenderer(Rodad::Renderer::XBOX));
    // DXRenderer can stand in for an XBoxRenderer pointer, so this cast alone does not tell the
    // two apart; the kind checked next does.
    EXPECT_NE(dynamic_cast<Rodad::XBoxRenderer*>(Rodad::Renderer::current()), nullptr);
    // The kind the bitmap descriptions read, and the toolkit's unit of one pixel.
    EXPECT_EQ(Rodad::Renderer::rendererKind(), Rodad::Renderer::XBOX);
    EXPECT_EQ(Rodad::Renderer::current()->unitValue(), 1.0f);
    EXPECT_NE(Rodad::GuiEffect::current(), nullptr);
    Rodad::destroyGuiRenderer();
    Rodad::Renderer::unregisterKind(Rodad::Renderer::XBOX);
    EXPECT_EQ(Rodad::GuiEffect::current(), nullptr);
}

// An image with pixels in memory: rows one after the other, blue, green,
// red (and alpha) a pixel.
class PixelImage : public Rodad::Image {
public:
    // Takes the pixels over by value and keeps them for its own lifetime. Nothing compares their
    // number with the size and bits given, so the caller must pass width times height times bits /
    // 8 bytes.
    PixelImage(uint32_t width, uint32_t height, uint32_t bits, std::vector<uint8_t> pixels)
        : Rodad::Image("pixels", width, height), bits_(bits), pixels_(std::move(pixels)) {}
    // An empty vector's data() need not be null, so null is returned explicitly; the test of an
    // image without pixels depends on it.
    const uint8_t* data() const override { return pixels_.empty() ? nullptr : pixels_.data(); }
    uint32_t numberOfBitsPerPixel() const override { return bits_; }

private:
    uint32_t bits_;
    std::vector<uint8_t> pixels_;
};

// The renderer of render type 1 in place of the fixture's.
class RodaduDXRenderer : public RodaduXBoxRenderer {
protected:
    // A fatal failure in the base SetUp only returns from that function, so it is asked for here
    // before gui_ is used. The old renderer is deleted before the new one is built, because both
    // use the one effect record of the process and a later delete could disturb the new one's.
    void SetUp() override {
        RodaduXBoxRenderer::SetUp();
        if (HasFatalFailure()) return;
        delete gui_;
        gui_ = new Rodad::DXRenderer();
        reportedFile() = "Engine/GUI/RodadU/libs/rodadu/DXrenderer";
        ASSERT_TRUE(gui_->guiEffect()->loaded);
    }
    // The textures are held by the class, so deleting the renderer is not relied on to free them;
    // they are released while the engine and its device still exist. This also runs after tests
    // that have already released them or destroyed the renderer.
    void TearDown() override {
        Rodad::DXRenderer::releaseAllTextures();
        RodaduXBoxRenderer::TearDown();
    }
};

TEST_P(RodaduDXRenderer, ImagesMadeFromTheirPixelsOnceAndDrawnUntinted) {
    // Row 0 red, row 1 blue, as 32-bit and as 24-bit pixels.
    PixelImage wide(2, 2, 32, {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255});
    // Three bytes a pixel with no padding, so a row is 6 bytes here, not the 8 of the bitmap file
    // above.
    PixelImage narrow(2, 2, 24, {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0});
    Rodad::FX::EffectParamsStack::create();
    // Red is taken out of the tint altogether: if the parameters were applied, the red row would
    // turn black.
    Rodad::FX::EffectParamsStack::getInstance()->top().red = 0.0f;
    for (PixelImage* image : {&wide, &narrow}) {
        // Counted before each image, since the count runs on over both; the second pass must leave
        // it at one more.
        const size_t made = Rodad::DXRenderer::texturesMade();
        for (int pass = 0; pass < 2; ++pass) {
            const auto draws =
                frame([&] { gui_->drawImage(image, Rectangle(Point(0, 0), Point(64, 32)), false, 0, 0, 1, 1); });
            EXPECT_EQ(draws.size(), 1u);
            EXPECT_EQ(Rodad::DXRenderer::texturesMade(), made + 1) << "made once, then reused";
            // Not mirrored: v = 1, the last row, lies at the top; the
            // effect's parameters tint nothing.
            EXPECT_EQ(pixel(32, 4), 0x0000ffu) << image->numberOfBitsPerPixel();
            // Row 0, the red one, lies at the bottom.
            EXPECT_EQ(pixel(32, 28), 0xff0000u) << image->numberOfBitsPerPixel();
        }
    }
    Rodad::FX::EffectParamsStack::destroy();
    EXPECT_TRUE(reports().empty());
    // One for each image; releasing them resets both counts and unloads the effect of the live
    // renderer too.
    EXPECT_EQ(Rodad::DXRenderer::texturesKnown(), 2u);
    Rodad::DXRenderer::releaseAllTextures();
    EXPECT_EQ(Rodad::DXRenderer::texturesKnown(), 0u);
    EXPECT_EQ(Rodad::DXRenderer::texturesMade(), 0u);
    EXPECT_FALSE(gui_->guiEffect()->loaded);
}

TEST_P(RodaduDXRenderer, ImagesItCannotMakeATextureOf) {
    // Two by two pixels of 2 bytes each: the data is there, and only the bit depth is refused.
    PixelImage sixteen(2, 2, 16, std::vector<uint8_t>(8, 0));
    gui_->prepareImage(&sixteen);
    EXPECT_EQ(sixteen.handle(), nullptr);
    gui_->bindImage(&sixteen);
    // Over the two calls the check of the bits is reported twice, and the null handle last. A
    // refused depth is reported and the call returns; it does not throw.
    EXPECT_EQ(reports(), (std::vector<std::string>{"SAFE_FAIL: CHECK_BOOL((anImage.numberOfBitsPerPixel() == 24) || "
                                                   "(anImage.numberOfBitsPerPixel() == 32))",
                                                   "SAFE_FAIL: CHECK_BOOL((anImage.numberOfBitsPerPixel() == 24) || "
                                                   "(anImage.numberOfBitsPerPixel() == 32))",
                                                   "SAFE_FAIL: CHECK_BOOL(anImage.handle() != 0)"}));
    // 32 bits pass the depth check, so the missing data is what stops this image, and it does so
    // with an exception and not a report.
    PixelImage empty(2, 2, 32, {});
    try {
        gui_->prepareImage(&empty);
        ADD_FAILURE() << "no throw";
    } catch (const Rodad::Core::StandardException& e) {
        // rfind with position 0 matches only at the start of the text, so the line number that
        // follows the prefix is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Assertion <anImage.data()> failedfilename: "
                                              "Engine/GUI/RodadU/libs/rodadu/DXrenderer   line: ",
                                              0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(gui_->describeTextures(), "");
}

// Colour add goes to the effect as 0 to 1, as the effect takes colours.
TEST_P(RodaduDXRenderer, RectanglesKeepTheirColour) {
    const float half[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    frame([&] { gui_->drawRectangle(Point(10, 20), Point(110, 70), true, half); });
    // The half channel is the telling one: a colour handed over as 0 to 255 would be held at full,
    // and green would read 0xff in place of about 128.
    EXPECT_NEAR(static_cast<int>((pixel(60, 45) >> 8) & 0xff), 128, 1);
    EXPECT_EQ(pixel(60, 45) >> 16, 0xffu);
}

TEST_P(RodaduDXRenderer, TheFactoryMakesRenderTypeOne) {
    // As with render type 3, the fixture's renderer makes way first; TearDown then finds gui_ null
    // and releases the class's textures with no renderer left.
    delete gui_;
    gui_ = nullptr;
    Rodad::registerDXRenderer();
    ASSERT_TRUE(Rodad::createGuiRenderer(Rodad::Renderer::DIRECT3D));
    EXPECT_NE(dynamic_cast<Rodad::DXRenderer*>(Rodad::Renderer::current()), nullptr);
    Rodad::destroyGuiRenderer();
    Rodad::Renderer::unregisterKind(Rodad::Renderer::DIRECT3D);
}

// Runs each test once on each device kind, which startGui reads through GetParam. The lambda names
// them, and names must be unique within a suite, so a third kind needs a name of its own here.
INSTANTIATE_TEST_SUITE_P(Devices, RodaduXBoxRenderer,
                         ::testing::Values(platform::d3d9::DeviceKind::Gl, platform::d3d9::DeviceKind::Reference),
                         [](const ::testing::TestParamInfo<platform::d3d9::DeviceKind>& info) {
                             return info.param == platform::d3d9::DeviceKind::Gl ? "Gl" : "Reference";
                         });
// Deriving the fixture does not bring the base suite's tests along: only those written for
// RodaduDXRenderer run here, and they need this instantiation to run at all.
INSTANTIATE_TEST_SUITE_P(Devices, RodaduDXRenderer,
                         ::testing::Values(platform::d3d9::DeviceKind::Gl, platform::d3d9::DeviceKind::Reference),
                         [](const ::testing::TestParamInfo<platform::d3d9::DeviceKind>& info) {
                             return info.param == platform::d3d9::DeviceKind::Gl ? "Gl" : "Reference";
                         });

}  // namespace
