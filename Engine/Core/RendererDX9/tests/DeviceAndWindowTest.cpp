/*
 * Starts a renderer on a software Direct3D 9 device and checks its window, presentation settings,
 * lost-device handling, message pump and conversion between points and pixels. Failures, query
 * delays and adapter abilities are injected through platform::d3d9, either before start or between
 * calls on a running renderer. Log output, quit requests and typed characters arrive through
 * static handlers that write to variables at namespace scope. Those variables outlive a test, so
 * each user clears them first and removes its handler at the end. A test that deletes the renderer
 * itself sets renderer_ to null and can then compare the live object count with baseline_.
 */
#include <atomic>

#include "RendererFixture.h"

#include "Kernel/Log.h"

namespace {
std::atomic<int> g_quits{0};
void countQuit() { ++g_quits; }
std::vector<std::pair<char, LPARAM>> g_chars;
void collectChar(char c, LPARAM l) { g_chars.push_back({c, l}); }
// INTZ is a four-character code and not a named D3DFORMAT value, hence the cast.
const D3DFORMAT kINTZ = static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z'));
}  // namespace

TEST_F(RendererFixture, WindowedDeviceGetsItsClientAreaAndDepthFormats) {
    ASSERT_TRUE(start(1280, 720));
    HWND window = renderer_->getWindowHandle();
    RECT client, frame;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 720);
    GetWindowRect(window, &frame);
    // The requested size is that of the client area, so the borders and caption make the frame
    // larger.
    EXPECT_GT(frame.right - frame.left, 1280);
    // The frame, not the client area, is centred on a 1920 by 1080 desktop. The halves are taken
    // separately, as integers: a frame 1296 wide would start at 960 - 648 = 312.
    EXPECT_EQ(frame.left, 1920 / 2 - (frame.right - frame.left) / 2);
    EXPECT_EQ(frame.top, 1080 / 2 - (frame.bottom - frame.top) / 2);
    // The visible bit is masked out because the window is already shown, which the next check
    // tests by itself.
    EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE),
              static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(renderer_->isWindowFocused());

    const CD3DEngine* engine = renderer_->getD3DEngine();
    const D3DPRESENT_PARAMETERS& pp = engine->getPresentParameters();
    EXPECT_EQ(pp.BackBufferWidth, 1280u);
    EXPECT_EQ(pp.BackBufferHeight, 720u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_TRUE(pp.Windowed);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    // Direct3D 9 requires a refresh rate of 0 for a windowed device.
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
    // No 'DF32', 'DF24' or D32 depth textures: the automatic buffer is D24S8,
    // and shaders read depth through 'INTZ'.
    EXPECT_EQ(engine->getAutoDepthFormat(), D3DFMT_D24S8);
    EXPECT_EQ(engine->getDepthFormat(), kINTZ);
    EXPECT_TRUE(engine->getBehaviorFlags() & D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // A pure device is allowed only together with hardware vertex processing. FPU_PRESERVE keeps
    // the calling thread's floating-point precision, and without MULTITHREADED the device does no
    // locking of its own for calls from several threads.
    EXPECT_TRUE(engine->getBehaviorFlags() & D3DCREATE_PUREDEVICE);
    EXPECT_TRUE(engine->getBehaviorFlags() & D3DCREATE_FPU_PRESERVE);
    EXPECT_FALSE(engine->getBehaviorFlags() & D3DCREATE_MULTITHREADED);
    EXPECT_NE(engine->getLine(), nullptr);
    EXPECT_TRUE(platform::d3d9::takeLineRecords(engine->getLine()).empty());
    EXPECT_STREQ(renderer_->getAdapterDescription(), "Software Direct3D 9 adapter");
    // Two black frames were shown.
    EXPECT_EQ(platform::d3d9::presentCount(device()), 2u);
    EXPECT_TRUE(checkReports().empty());
    EXPECT_EQ(renderer_->getDefaultQualityPreset(), 3);
}

namespace {
std::vector<std::string> g_sizeWarnings;
// Keeps only warnings whose text mentions the screen size, so other messages on the same channel
// do not disturb the counts.
void collectSizeWarning(const std::string&, const std::string&, Log::Logtype type, const char*, const char*, int,
                        const std::string& text, unsigned int) {
    if (type == Log::LT_WARNING && text.find("screen size") != std::string::npos) g_sizeWarnings.push_back(text);
}

// Routes the renderer's warnings to g_sizeWarnings for the test's lifetime.
class SizeWarningCapture {
public:
    // The active channels are read in the initialiser list, before the body changes them, so that
    // the destructor can put them back. Clearing the list here makes the counts start at zero for
    // each capture.
    SizeWarningCapture() : channels_(Log::getInstance().activeChannels()) {
        g_sizeWarnings.clear();
        Log::getInstance().activateRuntimeOutput(Log::GFX);
        Log::getInstance().setExternalLogFunc(collectSizeWarning);
    }
    ~SizeWarningCapture() {
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().activateRuntimeOutput(channels_);
    }

private:
    int channels_;
};
}  // namespace

TEST_F(RendererFixture, ScreenSizesTheWindowOrDeviceCannotTakeFallBackToTheDefaults) {
    struct Case {
        int width, height;
    };
    // The cases have a zero side, a negative side or a side too large for the device. 0x7FFFFFFF
    // is the largest 32-bit int, so adding even one pixel of window border to it would overflow.
    const Case cases[] = {{0, 240},          {320, 0},           {0, 0},          {-640, 480}, {640, -1},
                          {0x7FFFFFFF, 720}, {1280, 0x40000000}, {100000, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // A new capture for each case makes the expected count exactly one warning per start, not
        // a running total.
        SizeWarningCapture capture;
        ASSERT_TRUE(start(c.width, c.height));
        EXPECT_EQ(g_sizeWarnings.size(), 1u);
        // One bad side replaces both: 0 x 240 does not keep its valid height of 240.
        EXPECT_EQ(renderer_->getScreenWidth(), RendererXBox::kDefaultScreenWidth);
        EXPECT_EQ(renderer_->getScreenHeight(), RendererXBox::kDefaultScreenHeight);
        const D3DPRESENT_PARAMETERS& pp = renderer_->getD3DEngine()->getPresentParameters();
        EXPECT_EQ(pp.BackBufferWidth, static_cast<UINT>(RendererXBox::kDefaultScreenWidth));
        EXPECT_EQ(pp.BackBufferHeight, static_cast<UINT>(RendererXBox::kDefaultScreenHeight));
        RECT client;
        ASSERT_TRUE(GetClientRect(renderer_->getWindowHandle(), &client));
        EXPECT_EQ(client.right, RendererXBox::kDefaultScreenWidth);
        EXPECT_EQ(client.bottom, RendererXBox::kDefaultScreenHeight);
        // The device and the Direct3D object go with the renderer, whatever size it started with.
        delete renderer_;
        renderer_ = nullptr;
        EXPECT_EQ(platform::d3d9::liveObjectCount(), baseline_);
    }
}

TEST_F(RendererFixture, TheLargestSizeTheDeviceTakesIsKept) {
    D3DCAPS9 caps{};
    IDirect3D9Ex* d3d = nullptr;
    ASSERT_TRUE(SUCCEEDED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d)));
    ASSERT_TRUE(SUCCEEDED(d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)));
    d3d->Release();
    SizeWarningCapture capture;
    // The limit is inclusive. MaxTextureWidth itself is kept without a warning, while one pixel
    // more brings back the default size. The capture spans both starts, so the single warning
    // counted at the end comes from the second.
    ASSERT_TRUE(start(static_cast<int>(caps.MaxTextureWidth), 16));
    EXPECT_TRUE(g_sizeWarnings.empty());
    EXPECT_EQ(renderer_->getScreenWidth(), static_cast<int>(caps.MaxTextureWidth));
    EXPECT_EQ(renderer_->getScreenHeight(), 16);
    delete renderer_;
    renderer_ = nullptr;
    ASSERT_TRUE(start(static_cast<int>(caps.MaxTextureWidth) + 1, 16));
    EXPECT_EQ(g_sizeWarnings.size(), 1u);
    EXPECT_EQ(renderer_->getScreenWidth(), RendererXBox::kDefaultScreenWidth);
}

TEST_F(RendererFixture, ARendererThatFailsToStartReleasesWhatItCreated) {
    // CreateDeviceEx is called on a Direct3D object, so one already exists when the call fails.
    // The half-started renderer must release it when deleted, or the count stays above baseline_.
    platform::d3d9::failCalls("CreateDeviceEx", D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(start(320, 240));
    delete renderer_;
    renderer_ = nullptr;
    EXPECT_EQ(platform::d3d9::liveObjectCount(), baseline_);
}

TEST_F(RendererFixture, FullScreenWithVsync) {
    ASSERT_TRUE(start(1280, 720, true, true));
    const D3DPRESENT_PARAMETERS& pp = renderer_->getD3DEngine()->getPresentParameters();
    // Full screen uses a back buffer format without alpha, where the windowed device has A8R8G8B8.
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_FALSE(pp.Windowed);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(GetWindowLongPtrA(renderer_->getWindowHandle(), GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE), 8);
}

TEST_F(RendererFixture, NoDepthTextureFormatFailsCreation) {
    platform::d3d9::AdapterConfig config = platform::d3d9::defaultAdapterConfig();
    // INTZ alone is not enough: when it is the only depth texture format on offer, start stops at
    // the mDepthFormat check and main_d3d_dev_ stays null.
    config.depthTextureFormats = {kINTZ};
    platform::d3d9::setAdapterConfig(config);
    EXPECT_FALSE(start());
    EXPECT_TRUE(reported("SAFE_RETURN: CHECK_BOOL(mDepthFormat)"));
    EXPECT_EQ(main_d3d_dev_, nullptr);
}

TEST_F(RendererFixture, DeviceCreationFailureIsReportedByItsCall) {
    platform::d3d9::failCalls("CreateDeviceEx", D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(start());
    // The report quotes the failing call as it is written in the source, spaces included, so
    // renaming an argument or reformatting that call changes the expected text.
    EXPECT_TRUE(reported(
        "SAFE_RETURN: d3d_object_->CreateDeviceEx( AdapterToUse, DeviceType, main_hwnd_, mDevBehaviorFlags, &mD3dPP, "
        "fullscreen? &dm : NULL, &(IDirect3DDevice9Ex*&)main_d3d_dev_)"));
}

TEST_F(RendererFixture, LostDeviceIsResetWhenItCanBe) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(renderer_->isDeviceLost());
    // With a delay on queries the first check must answer busy at once, while waitUntilGPUIdle has
    // to keep asking until the query completes.
    platform::d3d9::setQueryLatency(3);
    EXPECT_FALSE(renderer_->isGPUIdle());
    renderer_->waitUntilGPUIdle();
    platform::d3d9::setQueryLatency(0);
    EXPECT_TRUE(renderer_->isGPUIdle());

    platform::d3d9::loseDevice(device());
    EXPECT_TRUE(renderer_->isDeviceLost());
    // A lost device passes through two states: at first it cannot be reset and resetDevice must
    // return false, and only once it is restored can a reset succeed. isDeviceLost stays true
    // until that reset is done.
    EXPECT_FALSE(renderer_->canResetDevice());
    EXPECT_FALSE(renderer_->resetDevice());
    platform::d3d9::restoreDevice(device());
    EXPECT_TRUE(renderer_->canResetDevice());
    ASSERT_TRUE(renderer_->resetDevice());
    EXPECT_FALSE(renderer_->isDeviceLost());
    // The line object and the idle query must work again after the reset, so the query is tried
    // both without and with a delay.
    EXPECT_NE(renderer_->getD3DEngine()->getLine(), nullptr);
    EXPECT_TRUE(renderer_->isGPUIdle());
    platform::d3d9::setQueryLatency(2);
    EXPECT_FALSE(renderer_->isGPUIdle());
    renderer_->waitUntilGPUIdle();
    platform::d3d9::setQueryLatency(0);
    EXPECT_TRUE(renderer_->isGPUIdle());
}

TEST_F(RendererFixture, CloseRequestEndsTheGame) {
    ASSERT_TRUE(start());
    AbstractRenderer::setQuitHandler(countQuit);
    g_quits = 0;
    HWND window = renderer_->getWindowHandle();
    Win32XBoxWindow::setCharacterHandler(collectChar);
    g_chars.clear();
    // Both messages are posted, not sent, so they wait in the queue in this order until a pump
    // takes them.
    PostMessageA(window, WM_CHAR, 'x', 7);
    PostMessageA(window, WM_CLOSE, 0, 0);

    // One message per frame; a pump that does not remove handles nothing.
    renderer_->getOwnWindow()->pump(false);
    renderer_->getOwnWindow()->pump(false);
    // Two pumps with false have looked at the queue, yet both messages are still there and neither
    // handler has run.
    EXPECT_EQ(platform::pendingMessageCount(), 2u);
    renderer_->pumpMessages();
    ASSERT_EQ(g_chars.size(), 1u);
    EXPECT_EQ(g_chars[0].first, 'x');
    EXPECT_EQ(g_chars[0].second, 7);
    // The first frame takes the character and leaves the close request for the next one.
    EXPECT_FALSE(renderer_->getOwnWindow()->isClosed());
    EXPECT_EQ(g_quits.load(), 0);
    renderer_->pumpMessages();
    EXPECT_TRUE(renderer_->getOwnWindow()->isClosed());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_quits.load(), 1);
    EXPECT_FALSE(renderer_->isWindowFocused());
    // The window is gone by now, and pumping again must not report the quit a second time.
    renderer_->pumpMessages();
    EXPECT_EQ(g_quits.load(), 1);
    // The handlers are static and would stay installed for later tests.
    AbstractRenderer::setQuitHandler(nullptr);
    Win32XBoxWindow::setCharacterHandler(nullptr);
}

TEST_F(RendererFixture, CloseAfterFramesSettingClosesTheMainWindow) {
    ASSERT_TRUE(start());
    AbstractRenderer::setQuitHandler(countQuit);
    g_quits = 0;
    platform::setCloseAfterFrames(3);
    // Five frames run past the limit of three, so the quit count of 1 also shows that the frames
    // after the close do not repeat it.
    for (int frame = 0; frame < 5; ++frame) renderer_->pumpMessages();
    EXPECT_TRUE(renderer_->getOwnWindow()->isClosed());
    EXPECT_EQ(g_quits.load(), 1);
    platform::setCloseAfterFrames(0);
    AbstractRenderer::setQuitHandler(nullptr);
}

TEST_F(RendererFixture, ProjectionToTheScreen) {
    ASSERT_TRUE(start(1280, 720));
    renderer_->resetView();
    renderer_->setPerspective(90.f, 1280.f / 720.f, 1.f, 1000.f);
    int x = 0, y = 0;
    ASSERT_TRUE(renderer_->projectToScreen(Point3D(0, 0, 10), x, y));
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 360);
    EXPECT_FALSE(renderer_->projectToScreen(Point3D(0, 0, -10), x, y));
    // The vertical angle of 90 degrees gives a scale of 1, so x becomes 1000 / (1280 / 720) / 10 =
    // 56.25, far outside the clip range of -1 to 1. The clamped version brings it back to 1, which
    // is pixel 1280: the width itself, not the last column 1279.
    EXPECT_FALSE(renderer_->projectToScreen(Point3D(1000, 0, 10), x, y));
    ASSERT_TRUE(renderer_->projectToScreenClamped(Point3D(1000, 0, 10), x, y));
    EXPECT_EQ(x, 1280);
    Point3D origin, direction;
    // The direction is the first argument and the origin the last. The origin lies on the near
    // plane, hence z = 1.
    renderer_->getMouseRay(direction, 640, 360, origin);
    EXPECT_NEAR(origin.x, 0.f, 1e-4f);
    EXPECT_NEAR(origin.z, 1.f, 1e-3f);
    EXPECT_GT(direction.z, 0.f);
    EXPECT_NEAR(direction.x, 0.f, 1e-3f);
}

TEST_F(RendererFixture, ProjectionWithoutAnAspectRatioGivesNoPosition) {
    ASSERT_TRUE(start(1280, 720));
    renderer_->resetView();
    renderer_->setPerspective(90.f, 0.f, 1.f, 1000.f);
    for (bool clamped : {false, true}) {
        SCOPED_TRACE(clamped ? "clamped" : "plain");
        // The odd starting values show that a failed projection leaves both outputs as they were.
        // The perspective divides x by the aspect ratio, so a ratio of 0 gives no usable x.
        int x = -7, y = -9;
        const Point3D centre(0, 0, 10);
        EXPECT_FALSE(clamped ? renderer_->projectToScreenClamped(centre, x, y)
                             : renderer_->projectToScreen(centre, x, y));
        EXPECT_EQ(x, -7);
        EXPECT_EQ(y, -9);
    }
}

TEST_F(RendererFixture, ViewportAndPixelMatrices) {
    ASSERT_TRUE(start(320, 240));
    // The first four values are fractions of the 320 by 240 screen: x = 0.25 * 320 = 80, y = 0.5 *
    // 240 = 120, width 160 and height 60.
    renderer_->setViewport(ViewportDesc{0.25f, 0.5f, 0.5f, 0.25f, 0.3f, 0.6f});
    D3DVIEWPORT9 vp{};
    device()->GetViewport(&vp);
    EXPECT_EQ(vp.X, 80u);
    EXPECT_EQ(vp.Y, 120u);
    EXPECT_EQ(vp.Width, 160u);
    EXPECT_EQ(vp.Height, 60u);
    // The stored depth range is not applied.
    EXPECT_FLOAT_EQ(vp.MinZ, 0.f);
    EXPECT_FLOAT_EQ(vp.MaxZ, 1.f);
    EXPECT_FLOAT_EQ(renderer_->getViewport().min_depth, 0.3f);

    // The 2-D matrix maps pixels to clip space.
    const matrix_t m = renderer_->getRectangleMatrix(0, 320, 240, 0);
    auto clip = [&](float x, float y) {
        return Point3D(x * m(0, 0) + y * m(1, 0) + m(3, 0), x * m(0, 1) + y * m(1, 1) + m(3, 1), 0.f);
    };
    // Inputs of 0 and 1 select the rectangle's corners. This rectangle covers the whole screen, so
    // they land on the corners of clip space.
    EXPECT_FLOAT_EQ(clip(0, 0).x, -1.f);
    EXPECT_FLOAT_EQ(clip(0, 0).y, -1.f);
    EXPECT_FLOAT_EQ(clip(1, 1).x, 1.f);
    EXPECT_FLOAT_EQ(clip(1, 1).y, 1.f);

    renderer_->setCullMode(7);
    renderer_->setDepthFunc(1);
    renderer_->setBlendMode(0);
    renderer_->beginScene();
    renderer_->clearColorAndDepth(1.f, 0.f, 0.f, 1.f, 0.5f);
    renderer_->endScene(false);
    IDirect3DSurface9* depth = nullptr;
    IDirect3DSurface9* back = nullptr;
    device()->GetDepthStencilSurface(&depth);
    device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // A clear is confined to the viewport, which spans x 80 to 239 and y 120 to 179. Pixel (100,
    // 130) therefore gets the new depth, while (0, 0) keeps 1.
    EXPECT_FLOAT_EQ(platform::d3d9::surfaceDepth(depth, 100, 130), 0.5f);
    EXPECT_FLOAT_EQ(platform::d3d9::surfaceDepth(depth, 0, 0), 1.f);
    EXPECT_EQ(platform::d3d9::surfacePixel(back, 100, 130), 0xFFFF0000u);
    // Both Get calls added a reference, which has to be given back or the surfaces would outlive
    // the renderer.
    depth->Release();
    back->Release();
    EXPECT_TRUE(checkReports().empty());
    // Used since initialisation: the scene render target's four colour
    // textures and its depth texture, 4 bytes a texel each.
    EXPECT_EQ(renderer_->getUsedVideoMemory(), 5u * 320u * 240u * 4u);
    EXPECT_GT(renderer_->getAvailableVideoMemory(), 0u);
}
