// The movies drawn on the GL device: a movie's text lands in the picture,
// on its plate, and the device states the draw changes are put back.
#include <ovr_platform.h>

#include <string>
#include <vector>

#include "RendererDX9/tests/BackBufferPictures.h"
#include "GUI/tests/GuiTextFixture.h"
#include "Graphics/gfx/VRManager.h"
#include "GUI/ScaleformDeviceCanvas.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "rodadu/Image.h"
#include "Scene/FrameClock.h"

namespace {
int brightness(uint32_t pixel) { return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF); }

class ScaleformDeviceDrawTest : public GuiTextFixture {
protected:
    void TearDown() override {
        movie_ = nullptr;
        module_.reset();
        VRManager::destroy();
        platform::ovr::reset();
        GuiTextFixture::TearDown();
    }
    // A 320 x 240 batcher with the toolkit's text, and a module that draws through the device back end; false
    // where the batcher does not start or the text cannot be installed.
    bool startDeviceModule() {
        if (!startBatcher(320, 240)) return false;
        installText();
        module_ = std::make_unique<ScaleformModule>();
        module_->setRenderBackend(createDeviceRenderBackend());
        return !HasFatalFailure();
    }
    ref_ptr<ScaleformMovieInstance> countdownMovie() {
        swf::MovieFile file;
        EXPECT_TRUE(file.parse(std::string{'F', 'W', 'S', 10, 8, 0, 0, 0}));
        ref_ptr<ScaleformMovieInstance> movie = (new ScaleformMovieBase(file))->createInstance();
        // A number a quarter of the picture high over its middle, as the race countdown.
        movie->addTextField(swf::TextField{.source = "root.countdown",
                                           .x = 0.25f,
                                           .y = 0.375f,
                                           .width = 0.5f,
                                           .height = 0.25f,
                                           .size = 0.25f,
                                           .align = swf::TextStyle::CENTRE});
        movie->setNumber("root.countdown", 3);
        return movie;
    }

    // The playing movies drawn over a white 320 x 240 frame, read back.
    std::vector<uint32_t> renderOnWhite() {
        IDirect3DDevice9Ex* d = device();
        renderer_->beginScene();
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
        module_->Render();
        std::vector<uint32_t> pixels = backBufferPixels(d, 320, 240);
        renderer_->endScene(false);
        return pixels;
    }

    std::unique_ptr<ScaleformModule> module_;
    ref_ptr<ScaleformMovieInstance> movie_;
};
}  // namespace

TEST_F(ScaleformDeviceDrawTest, AListedMoviesTextIsInTheFrameAndTheDeviceStateComesBack) {
    ASSERT_TRUE(startDeviceModule());
    movie_ = countdownMovie();
    module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);

    IDirect3DDevice9Ex* d = device();
    renderer_->beginScene();
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    // States a scene pass may leave behind, all of which the movies' draw changes.
    const D3DVIEWPORT9 corner{8, 8, 64, 48, 0.0f, 1.0f};
    d->SetViewport(&corner);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    platform::d3d9::keepDrawRecords(d, true);
    platform::d3d9::takeDrawRecords(d);
    module_->Render();
    const std::vector<platform::d3d9::DrawRecord> hud = platform::d3d9::takeDrawRecords(d);
    // A draw after the movies' (the device answers no state query, so its draws tell the states).
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    d->SetVertexDeclaration(declaration);
    const float triangle[] = {0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f};
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 3 * sizeof(float));
    const std::vector<platform::d3d9::DrawRecord> after = platform::d3d9::takeDrawRecords(d);
    platform::d3d9::keepDrawRecords(d, false);
    d->SetVertexDeclaration(nullptr);
    declaration->Release();
    ASSERT_FALSE(hud.empty());
    EXPECT_EQ(hud[0].renderStates[D3DRS_ZENABLE], static_cast<DWORD>(D3DZB_FALSE));
    EXPECT_EQ(hud[0].renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(hud[0].viewport.Width, 320u) << "the movies draw over the whole target";
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].renderStates[D3DRS_ZENABLE], static_cast<DWORD>(D3DZB_TRUE));
    EXPECT_EQ(after[0].renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));
    EXPECT_EQ(after[0].renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(after[0].renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(after[0].viewport.X, 8u);
    EXPECT_EQ(after[0].viewport.Y, 8u);
    EXPECT_EQ(after[0].viewport.Width, 64u);
    EXPECT_EQ(after[0].viewport.Height, 48u);
    const std::vector<uint32_t> pixels = backBufferPixels(d, 320, 240);
    renderer_->endScene(false);
    ASSERT_EQ(pixels.size(), 320u * 240u);

    // Inside the number's line (rows 90 to 150, columns 80 to 240): the dark plate and the white glyph on it;
    // outside it the picture is as it was.
    int dark = 0, bright = 0;
    for (int y = 90; y < 150; ++y) {
        for (int x = 80; x < 240; ++x) {
            const int b = brightness(pixels[static_cast<size_t>(y) * 320 + x]);
            dark += b < 150;
            bright += b > 600;
        }
    }
    EXPECT_GT(dark, 200) << "the plate under the number";
    EXPECT_GT(bright, 100) << "the number's strokes";
    for (int x = 0; x < 320; x += 7) {
        EXPECT_EQ(pixels[static_cast<size_t>(20) * 320 + x] & 0xFFFFFFu, 0xFFFFFFu) << "column " << x;
        EXPECT_EQ(pixels[static_cast<size_t>(220) * 320 + x] & 0xFFFFFFu, 0xFFFFFFu) << "column " << x;
    }
}

TEST_F(ScaleformDeviceDrawTest, AMovieOfAnotherViewportLeavesThePictureAlone) {
    ASSERT_TRUE(startDeviceModule());
    movie_ = countdownMovie();
    module_->playMovie(movie_, 1, ScaleformModule::STAGE_HUD);
    const std::vector<uint32_t> pixels = renderOnWhite();
    ASSERT_EQ(pixels.size(), 320u * 240u);
    size_t changed = 0;
    for (uint32_t pixel : pixels) changed += (pixel & 0xFFFFFFu) != 0xFFFFFFu;
    EXPECT_EQ(changed, 0u);
}

TEST_F(ScaleformDeviceDrawTest, EveryEntryGetsTheCursorInScreenPixelsUnclampedOutsideTheWindow) {
    ASSERT_TRUE(startBatcher(320, 240));
    module_ = std::make_unique<ScaleformModule>();
    module_->setRenderBackend(createDeviceRenderBackend());
    movie_ = countdownMovie();
    ref_ptr<ScaleformMovieInstance> hidden = countdownMovie();
    hidden->setHidden(true);
    module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
    module_->playMovie(hidden, 2, ScaleformModule::STAGE_TOP);
    HWND window = renderer_->getWindowHandle();
    RECT client{0, 0, 0, 0};
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_GT(client.right, 0);
    ASSERT_GT(client.bottom, 0);
    // A point inside the client area, and one left of and above it.
    const POINT inside{client.right / 4, client.bottom / 2}, outside{-20, -10};
    for (POINT point : {inside, outside}) {
        POINT screen = point;
        ASSERT_TRUE(ClientToScreen(window, &screen));
        ASSERT_TRUE(SetCursorPos(screen.x, screen.y));
        module_->FrameMoveNoPhysic(FrameClock::frame());
        const float x =
            static_cast<float>(static_cast<int>(static_cast<float>(renderer_->getScreenWidth()) *
                                                static_cast<float>(point.x) / static_cast<float>(client.right)));
        const float y =
            static_cast<float>(static_cast<int>(static_cast<float>(renderer_->getScreenHeight()) *
                                                static_cast<float>(point.y) / static_cast<float>(client.bottom)));
        const swf::MovieState::Mouse expected{x, y, 0};
        EXPECT_EQ(movie_->getMouse(), expected) << point.x << "," << point.y;
        EXPECT_EQ(hidden->getMouse(), expected) << "hidden movies too";
    }
    EXPECT_LT(movie_->getMouse().x, 0.0f);
}

// Pixels of the dark plate the movies' lines stand on.
size_t platePixels(const std::vector<uint32_t>& pixels) {
    size_t plates = 0;
    for (uint32_t pixel : pixels) plates += (pixel & 0xFFFFFFu) == 0x18202Au;
    return plates;
}

TEST_F(ScaleformDeviceDrawTest, WithAHeadsetTheMoviesDrawIntoTheirOwnTargetShownInFrontOfTheEye) {
    ASSERT_TRUE(startBatcher(320, 240));
    installText();
    platform::ovr::reset();
    platform::ovr::connectScriptedHmd(platform::ovr::ScriptedHmd());
    VRManager::create();
    VRManager::setActive(true);
    ASSERT_TRUE(VRManager::isActive());
    module_ = std::make_unique<ScaleformModule>();
    module_->setRenderBackend(createDeviceRenderBackend());
    movie_ = countdownMovie();
    module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
    IDirect3DDevice9Ex* d = device();
    auto frame = [&] {
        renderer_->beginScene();
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
        IDirect3DSurface9* scene = nullptr;
        IDirect3DSurface9* after = nullptr;
        EXPECT_EQ(d->GetRenderTarget(0, &scene), D3D_OK);
        module_->Render();
        EXPECT_EQ(d->GetRenderTarget(0, &after), D3D_OK);
        EXPECT_EQ(after, scene) << "the scene's target is bound again";
        const std::vector<uint32_t> pixels = backBufferPixels(d, 320, 240);
        renderer_->endScene(false);
        if (after) after->Release();
        if (scene) scene->Release();
        return pixels;
    };
    const size_t shown = platePixels(frame());
    frame();
    // The target is made once, and the headset recentred then.
    EXPECT_EQ(platform::ovr::record().recenters, 1);
    VRManager::setActive(false);
    const size_t direct = platePixels(frame());
    ASSERT_GT(direct, 0u);
    // The display's screen in front of the eye shows the movies' whole target
    // larger than the scene's own picture would.
    EXPECT_GT(shown, 4 * direct);
    EXPECT_EQ(movie_->getDisplayCount(), 3u);
}

// A movie's image drawn with the texture that replaces it, upright, in the
// bottom right-hand corner, and a mark on it at the point it names.
TEST_F(ScaleformDeviceDrawTest, AReplacedImageIsDrawnInTheCornerWithItsMarkOnIt) {
    ASSERT_TRUE(startDeviceModule());
    swf::MovieFile file;
    std::string bytes = std::string{'F', 'W', 'S', 10, 8, 0, 0, 0} +
                        swf::MovieFile::encodeResource({"minimap", swf::MovieFile::Resource::IMAGE, 2, 2});
    bytes[4] = static_cast<char>(bytes.size());
    ASSERT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    // Blue, green over yellow, magenta (the texels are blue, green, red, alpha).
    const std::vector<uint8_t> texels = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF};
    ref_ptr<Texture2> picture = renderer_->createTexture(Texture::FORMAT_RGBA8, Texture::DATA_TYPE_DEFAULT,
                                                         Texture::TARGET_2D, 2, 2, nullptr, 1, "minimap", false);
    ASSERT_TRUE(picture);
    picture->setImage(texels.data(), static_cast<int>(texels.size()), 2, 2, 8, Texture::FORMAT_RGBA8,
                      Texture::DATA_TYPE_DEFAULT, 0);
    ASSERT_TRUE(definition->overrideImageFromTexture("minimap", picture.get()));
    movie_ = definition->createInstance();
    // A car at the middle of the picture's top left quarter.
    ASSERT_TRUE(movie_->setImageMarks("minimap", {{0.25f, 0.25f, 0xFF00FFFFu}}));
    module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);

    const std::vector<uint32_t> pixels = renderOnWhite();
    ASSERT_EQ(pixels.size(), 320u * 240u);
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 320 + x] & 0xFFFFFFu; };
    // The picture is 48 pixels square (a fifth of 240), 4.8 from the right and bottom edges: 267.2 to 315.2
    // across, 187.2 to 235.2 down. Each quarter's middle shows its texel's colour.
    struct Quarter {
        int x, y;
        uint32_t colour;
    };
    for (const Quarter& q : {Quarter{303, 199, 0x00FF00u}, Quarter{279, 223, 0xFFFF00u}, Quarter{303, 223, 0xFF00FFu},
                             Quarter{275, 195, 0x0000FFu}}) {
        const uint32_t p = at(q.x, q.y);
        for (int shift : {16, 8, 0}) {
            const int want = static_cast<int>((q.colour >> shift) & 0xFF), got = static_cast<int>((p >> shift) & 0xFF);
            EXPECT_NEAR(got, want, 40) << q.x << "," << q.y << " shows " << std::hex << p;
        }
    }
    // The mark, 3 pixels square round (279.2, 199.2), in its own colour.
    EXPECT_EQ(at(279, 199), 0x00FFFFu);
    EXPECT_EQ(at(278, 198), 0x00FFFFu);
    EXPECT_NE(at(283, 199), 0x00FFFFu);
    // Outside the picture the frame is as it was.
    for (const auto& [x, y] : {std::pair{265, 200}, std::pair{318, 200}, std::pair{290, 185}, std::pair{290, 237}})
        EXPECT_EQ(at(x, y), 0xFFFFFFu) << x << "," << y;
    // The GUI renderer drew it as the image service's image over the texture, kept while a movie draws it.
    const auto over = [&] {
        size_t n = 0;
        for (Rodad::SimpleImage* image : Rodad::registeredSimpleImages())
            n += reinterpret_cast<uintptr_t>(image->handle()) == picture->getID();
        return n;
    };
    EXPECT_EQ(over(), 1u);
    renderOnWhite();
    EXPECT_EQ(over(), 1u) << "one image a texture, frame after frame";
    module_->removeMovie(movie_);
    ref_ptr<ScaleformMovieInstance> countdown = countdownMovie();
    module_->playMovie(countdown, 0, ScaleformModule::STAGE_HUD);
    renderOnWhite();
    EXPECT_EQ(over(), 0u) << "gone once no movie draws the texture";
    module_->removeMovie(countdown);
    movie_ = nullptr;
}

TEST_F(ScaleformDeviceDrawTest, BackgroundMoviesAreDrawnOnlyWhenTheBackgroundEffectAsks) {
    ASSERT_TRUE(startDeviceModule());
    movie_ = countdownMovie();
    EXPECT_FALSE(module_->hasBackgroundMovies());
    module_->playMovie(movie_, 0, ScaleformModule::STAGE_BACKGROUND);
    EXPECT_TRUE(module_->hasBackgroundMovies());
    const auto changedPixels = [](const std::vector<uint32_t>& pixels) {
        size_t changed = 0;
        for (uint32_t pixel : pixels) changed += (pixel & 0xFFFFFFu) != 0xFFFFFFu;
        return changed;
    };
    // The frame's own draw leaves the background list out.
    EXPECT_EQ(changedPixels(renderOnWhite()), 0u);
    IDirect3DDevice9Ex* d = device();
    renderer_->beginScene();
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    module_->drawBackgroundMovies();
    const std::vector<uint32_t> pixels = backBufferPixels(d, 320, 240);
    renderer_->endScene(false);
    EXPECT_GT(changedPixels(pixels), 100u) << "the countdown's digit, drawn into the bound target";
    module_->enableRendering(false);
    EXPECT_FALSE(module_->hasBackgroundMovies());
}

// The movie's shapes reach the picture as the batcher's quads, drawn and blended, not as cleared boxes: a
// half-clear red rectangle over white comes out pink, and a framed plate and a slanted line show their colours.
TEST_F(ScaleformDeviceDrawTest, ShapesAreTheBatchersBlendedQuads) {
    ASSERT_TRUE(startDeviceModule());
    std::string records = swf::MovieFile::encodeShape(
        swf::Shape{.x = 0.0f, .y = 0.0f, .width = 0.25f, .height = 0.25f, .fill = 0x80FF0000u});
    // A plate over the right half, 24 pixels thick in its green frame, blue inside.
    records += swf::MovieFile::encodeShape(swf::Shape{.kind = swf::Shape::PLATE,
                                                      .x = 0.5f,
                                                      .y = 0.5f,
                                                      .width = 0.5f,
                                                      .height = 0.5f,
                                                      .fill = 0xFF0000FFu,
                                                      .border = 0xFF00FF00u,
                                                      .thickness = 0.1f});
    records += swf::MovieFile::encodeShape(swf::Shape{.kind = swf::Shape::LINE,
                                                      .x = 0.0f,
                                                      .y = 0.5f,
                                                      .width = 0.4f,
                                                      .height = 0.4f,
                                                      .border = 0xFF000000u,
                                                      .thickness = 0.05f});
    std::string bytes = std::string{'F', 'W', 'S', 10, 0, 0, 0, 0} + records + std::string(2, '\0');
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((bytes.size() >> (8 * i)) & 0xFF);
    swf::MovieFile file;
    ASSERT_TRUE(file.parse(bytes)) << file.error();
    movie_ = (new ScaleformMovieBase(file))->createInstance();
    module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);

    IDirect3DDevice9Ex* d = device();
    platform::d3d9::keepDrawRecords(d, true);
    platform::d3d9::takeDrawRecords(d);
    const std::vector<uint32_t> pixels = renderOnWhite();
    const std::vector<platform::d3d9::DrawRecord> draws = platform::d3d9::takeDrawRecords(d);
    platform::d3d9::keepDrawRecords(d, false);
    ASSERT_EQ(pixels.size(), 320u * 240u);
    EXPECT_GE(draws.size(), 3u) << "one quad at least for each shape";
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 320 + x] & 0xFFFFFFu; };
    const uint32_t pink = at(40, 30);
    EXPECT_EQ((pink >> 16) & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>((pink >> 8) & 0xFF), 127, 3) << std::hex << pink;
    EXPECT_NEAR(static_cast<int>(pink & 0xFF), 127, 3) << std::hex << pink;
    EXPECT_EQ(at(81, 30), 0xFFFFFFu) << "right of the rectangle, which ends at pixel 80";
    EXPECT_EQ(at(240, 180), 0x0000FFu) << "inside the plate";
    EXPECT_EQ(at(165, 180), 0x00FF00u) << "on the plate's frame";
    EXPECT_EQ(at(64, 168), 0x000000u) << "on the line";
    EXPECT_EQ(at(100, 150), 0xFFFFFFu) << "beside the line";
    movie_ = nullptr;
}

namespace {
size_t nonWhitePixels(const std::vector<uint32_t>& pixels) {
    size_t changed = 0;
    for (uint32_t pixel : pixels) changed += (pixel & 0xFFFFFFu) != 0xFFFFFFu;
    return changed;
}
}  // namespace

// The movies draw into whatever target the scene has bound when they draw, frame by frame: not into the one
// bound on their first frame.
TEST_F(ScaleformDeviceDrawTest, TheMoviesFollowTheTargetBoundAtEachDraw) {
    ASSERT_TRUE(startDeviceModule());
    movie_ = countdownMovie();
    module_->playMovie(movie_, 0, ScaleformModule::STAGE_HUD);
    IDirect3DDevice9Ex* d = device();
    ASSERT_GT(nonWhitePixels(renderOnWhite()), 100u) << "the first frame draws into the back buffer";

    IDirect3DSurface9* offscreen = nullptr;
    ASSERT_EQ(d->CreateRenderTarget(320, 240, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &offscreen, nullptr),
              D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(d->GetRenderTarget(0, &back), D3D_OK);
    renderer_->beginScene();
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d->SetRenderTarget(0, offscreen), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    module_->Render();
    IDirect3DSurface9* after = nullptr;
    EXPECT_EQ(d->GetRenderTarget(0, &after), D3D_OK);
    EXPECT_EQ(after, offscreen) << "the target bound before the movies stays bound";
    if (after) after->Release();
    const size_t intoOffscreen = nonWhitePixels(surfacePixels(d, offscreen, 320, 240));
    const size_t intoBack = nonWhitePixels(surfacePixels(d, back, 320, 240));
    ASSERT_EQ(d->SetRenderTarget(0, back), D3D_OK);
    renderer_->endScene(false);
    back->Release();
    offscreen->Release();
    EXPECT_GT(intoOffscreen, 100u) << "the second frame's movies are in the target bound then";
    EXPECT_EQ(intoBack, 0u) << "and not in the first frame's";
    EXPECT_GT(nonWhitePixels(renderOnWhite()), 100u) << "back on the back buffer the frame after";
}
