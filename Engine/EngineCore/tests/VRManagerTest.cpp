/*
 * Runs the stereo display manager against a scripted head-mounted display and checks what reached
 * it through the record the script keeps. The manager and the scripted display are process-wide,
 * so the fixtures reset them around each test that uses them. The order matters: a renderer is
 * started first, then the display is connected, then the manager is created, and only then can
 * stereo be switched on. The later tests add the overlay, which needs the renderer's shaders and a
 * render context, and finally a whole frame through the graphics engine, whose hook owns the
 * manager.
 */
#include <gtest/gtest.h>

#include <d3d9_platform.h>
#include <ovr_platform.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>

#include "FileIO/DefaultIOInterface.h"
#include "Kernel/Thread.h"
#include "Kernel/Win32ThreadOS.h"
#include "EngineSettings/ApplicationSettings.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/Scene3D.h"
#include "Graphics/cameras/CameraEngine.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/gfx/VRManager.h"
#include "TestSupport/LogCapture.h"
#include "EngineCore/tests/GraphicsEngineFixture.h"

namespace {
namespace hmd = platform::ovr;
constexpr float kPi = std::numbers::pi_v<float>;

// FrameMove does nothing, so the camera keeps exactly the matrix and projection a test gave it.
class TestSourceCamera : public AbstractCamera {
public:
    TestSourceCamera() : AbstractCamera("source") {}
    void FrameMove(const FrameContext&) override {}
};

// The fields of view are lopsided and mirrored between the eyes, and the offsets have opposite
// signs, so mixing up left and right changes the values the tests compare. The eyes lie 0.032 to
// each side of the centre.
hmd::ScriptedHmd visor() {
    hmd::ScriptedHmd script;
    script.productName = "Test Visor";
    script.manufacturer = "Maker";
    script.firmwareMajor = 2;
    script.firmwareMinor = 12;
    script.resolution = {1920, 1080};
    script.defaultEyeFov[0] = {1.3f, 1.3f, 1.1f, 0.9f};
    script.defaultEyeFov[1] = {1.3f, 1.3f, 0.9f, 1.1f};
    script.eyeOffsets[0] = {-0.032f, 0.0f, 0.0f};
    script.eyeOffsets[1] = {0.032f, 0.0f, 0.0f};
    return script;
}

class VRManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        hmd::reset();
        platform::d3d9::clearFailures();
    }
    // The manager goes before the renderer it was set up with, and the display script is cleared
    // once neither is left. Tests that made no manager, or have already destroyed it, also pass
    // through here, so destroy has to accept having no instance; deleting a null renderer does
    // nothing.
    void TearDown() override {
        VRManager::destroy();
        delete renderer_;
        renderer_ = nullptr;
        hmd::reset();
    }
    // The pointer is stored before initialize runs, so TearDown frees the renderer even when that
    // fails. A failed ASSERT here leaves only this helper, and the test itself goes on.
    void startRenderer(int width, int height) {
        renderer_ = new RendererXBox();
        ASSERT_TRUE(renderer_->initialize(width, height, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
    }
    // A present, active display over a scene target of the given size.
    void startActive(const hmd::ScriptedHmd& script, int width = 1281, int height = 720) {
        // The renderer must exist before create, because the display is configured with its window
        // and back buffer size, and the display must be connected by then to be found.
        startRenderer(width, height);
        hmd::connectScriptedHmd(script);
        VRManager::create();
        ASSERT_TRUE(VRManager::isPresent());
        VRManager::setActive(true);
        ASSERT_TRUE(VRManager::isActive());
    }
    // The forward row has to be a horizontal unit vector, since the sideways row is taken as up x
    // forward without normalising. For forward (0, 0, 1) that gives (1, 0, 0), and for (-1, 0, 0)
    // it gives (0, 0, 1).
    ref_ptr<AbstractCamera> sourceCamera(const Point3D& position, const Point3D& forwardRow) {
        ref_ptr<AbstractCamera> camera = new TestSourceCamera();
        camera->setPerspective(60.0f, 16.0f / 9.0f, 0.5f, 800.0f);
        matrix_t m = matrix_t::IDENTITY;
        const Point3D up(0.0f, 1.0f, 0.0f);
        m.setForward(forwardRow);
        m.setUpward(up);
        m.setSideways(up.cross(forwardRow));
        m.setTrans(position);
        camera->SetCameraMatrix(m);
        camera->CalculateFrustumFromProjectionMatrix();
        return camera;
    }

    // As a member it is built before SetUp runs, so messages logged while the manager is being
    // created are counted too.
    LogCapture log_;
    RendererXBox* renderer_ = nullptr;
};

// Every call has to work before create: the frame calls report false, and an eye camera request
// hands back the source camera itself. The status says 0.4.x here, while a manager that found no
// display names 0.4.3.
TEST_F(VRManagerTest, WithoutAManagerNothingRunsAndTheStatusNamesNoVersion) {
    EXPECT_FALSE(VRManager::isActive());
    EXPECT_FALSE(VRManager::beginFrame());
    EXPECT_FALSE(VRManager::endFrame());
    ref_ptr<AbstractCamera> source = sourceCamera(Point3D(1, 2, 3), Point3D(0, 0, 1));
    EXPECT_EQ(VRManager::getEyeCamera(0, source).get(), source.get());
    VRManager::recenter();
    VRManager::drawOverlay(0, nullptr);
    EXPECT_EQ(VRManager::getStatusText(), "No Rift Detected, install latest runtime driver ( 0.4.x )");
}

TEST_F(VRManagerTest, NoDisplayConnectedLeavesStereoOff) {
    startRenderer(320, 240);
    VRManager::create();
    ASSERT_NE(VRManager::getInstance(), nullptr);
    EXPECT_FALSE(VRManager::isPresent());
    // Asking for stereo without a display present is ignored, so isActive stays false.
    VRManager::setActive(true);
    EXPECT_FALSE(VRManager::isActive());
    EXPECT_FALSE(VRManager::beginFrame());
    EXPECT_EQ(VRManager::getStatusText(), "No Rift Detected, install latest runtime driver ( 0.4.3 )");
    ref_ptr<AbstractCamera> source = sourceCamera(Point3D(1, 2, 3), Point3D(0, 0, 1));
    EXPECT_EQ(VRManager::getEyeCamera(1, source).get(), source.get());
    VRManager::destroy();
    EXPECT_EQ(VRManager::getInstance(), nullptr);
}

TEST_F(VRManagerTest, RefusedRenderingConfigurationMeansNotPresent) {
    startRenderer(320, 240);
    hmd::ScriptedHmd script = visor();
    // The display is found but turns down the renderer's configuration. That counts as not
    // present, with the same status text as having no display.
    script.refuseRendering = true;
    hmd::connectScriptedHmd(script);
    VRManager::create();
    EXPECT_FALSE(VRManager::isPresent());
    EXPECT_EQ(log_.count("refused the rendering configuration"), 1u);
    EXPECT_EQ(VRManager::getStatusText(), "No Rift Detected, install latest runtime driver ( 0.4.3 )");
}

TEST_F(VRManagerTest, APresentDisplayIsConfiguredAndDescribed) {
    startActive(visor(), 640, 360);
    // The size in the text is the display's own 1920x1080, not the 640x360 the renderer was
    // started with.
    EXPECT_EQ(VRManager::getStatusText(), "Test Visor Maker FW: 2.12 display: 1920x1080");
    const hmd::Record r = hmd::record();
    EXPECT_TRUE(r.attached);
    EXPECT_EQ(r.window, renderer_->getWindowHandle());
    EXPECT_EQ(r.renderConfig.Header.API, ovrRenderAPI_D3D9);
    EXPECT_EQ(r.renderConfig.Header.BackBufferSize.w, 640);
    EXPECT_EQ(r.renderConfig.Header.BackBufferSize.h, 360);
    EXPECT_EQ(r.renderConfig.Header.Multisample, 1);
    EXPECT_EQ(r.distortionCaps, 0x8Bu);
    EXPECT_EQ(r.enabledCaps, 0x280u);
    EXPECT_EQ(r.supportedTrackingCaps, 0x70u);
    EXPECT_EQ(r.requiredTrackingCaps, 0u);
    EXPECT_EQ(r.requestedFov[0].LeftTan, 1.1f);
    // The eyes sit twice as far apart as the display reports.
    EXPECT_FLOAT_EQ(VRManager::getInstance()->getDevice().getEyeRenderDesc(0).HmdToEyeViewOffset.x, -0.064f);
    EXPECT_FLOAT_EQ(VRManager::getInstance()->getDevice().getEyeRenderDesc(1).HmdToEyeViewOffset.x, 0.064f);
}

TEST_F(VRManagerTest, AnOddWidthLeavesTheMiddleColumnBetweenTheEyes) {
    // Each eye gets 1281 / 2 = 640 columns, rounded down. The left eye covers 0 to 639 and the
    // right one 641 to 1280, so column 640 belongs to neither.
    startActive(visor(), 1281, 720);
    const RiftDevice& device = VRManager::getInstance()->getDevice();
    const ovrRecti left = device.getEyeViewport(0);
    const ovrRecti right = device.getEyeViewport(1);
    EXPECT_EQ(left.Pos.x, 0);
    EXPECT_EQ(left.Size.w, 640);
    EXPECT_EQ(right.Pos.x, 641);
    EXPECT_EQ(right.Size.w, 640);
    EXPECT_EQ(left.Size.h, 720);
    EXPECT_EQ(right.Pos.y, 0);
    for (int eye = 0; eye < 2; ++eye) {
        // The texture size is that of the whole shared target; only the viewport tells the display
        // which half belongs to the eye.
        const ovrD3D9Texture& t = device.getEyeTexture(eye);
        EXPECT_EQ(t.D3D9.Header.TextureSize.w, 1281);
        EXPECT_EQ(t.D3D9.Header.TextureSize.h, 720);
        EXPECT_EQ(t.D3D9.Header.RenderViewport.Pos.x, eye == 0 ? 0 : 641);
    }
    // One side-by-side target: both eyes name its first colour texture.
    EXPECT_NE(device.getEyeTexture(0).D3D9.pTexture, nullptr);
    EXPECT_EQ(device.getEyeTexture(0).D3D9.pTexture, device.getEyeTexture(1).D3D9.pTexture);
}

TEST_F(VRManagerTest, FramesAreShownWithTheConfiguredApiAndTheBegunPoses) {
    hmd::ScriptedHmd script = visor();
    // One head pose for each frame, the second moved 0.25 to the side. The right eye of frame 1
    // must then be at 0.25 + 0.064 = 0.314; a pose kept from frame 0 would give 0.064. The
    // rotations are identity, so the eye offsets stay along x.
    script.headPoses = {ovrPosef{{0, 0, 0, 1}, {0, 1.5f, 0}}, ovrPosef{{0, 0, 0, 1}, {0.25f, 1.5f, 0}}};
    startActive(script);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(VRManager::beginFrame());
        ASSERT_TRUE(VRManager::endFrame());
    }
    const hmd::Record r = hmd::record();
    EXPECT_EQ(r.framesBegun, 2);
    ASSERT_EQ(r.frames.size(), 2u);
    for (const hmd::SubmittedFrame& f : r.frames) {
        EXPECT_TRUE(f.presented);
        // The textures handed over at the end of a frame must name the same API the display was
        // configured with.
        EXPECT_EQ(f.textures[0].Header.API, r.renderConfig.Header.API);
        EXPECT_EQ(f.textures[1].Header.API, r.renderConfig.Header.API);
    }
    // The doubled offsets apart, about the head of each frame.
    EXPECT_NEAR(r.frames[0].poses[0].Position.x, -0.064f, 1e-6f);
    EXPECT_NEAR(r.frames[1].poses[1].Position.x, 0.25f + 0.064f, 1e-6f);
    EXPECT_NEAR(r.frames[1].poses[1].Position.y, 1.5f, 1e-6f);
}

TEST_F(VRManagerTest, InactiveStereoBeginsAndEndsNoFrame) {
    startActive(visor());
    // The display is still present here; switching stereo off is enough to keep both calls from
    // reaching it.
    VRManager::setActive(false);
    EXPECT_FALSE(VRManager::beginFrame());
    EXPECT_FALSE(VRManager::endFrame());
    EXPECT_EQ(hmd::record().framesBegun, 0);
    EXPECT_TRUE(hmd::record().frames.empty());
}

TEST_F(VRManagerTest, RecenterReachesTheDisplay) {
    startActive(visor());
    VRManager::recenter();
    VRManager::setActive(false);
    // Recentring needs only a device.
    VRManager::recenter();
    EXPECT_EQ(hmd::record().recenters, 2);
}

// The expected values equal atan2(x, z) with a full turn added when negative, which keeps them
// from 0 up to 2 pi. For (-1, 0) that is -pi/2 + 2 pi = 1.5 pi. A vector of length zero has no
// heading and gives 0.
TEST(VRManagerYaw, HeadingOfTheForwardRowFromPlusZTowardPlusX) {
    struct Case {
        float x, z, yaw;
    } cases[] = {
        {0.0f, 1.0f, 0.0f},         {0.0f, 0.0f, 0.0f},         {0.0f, -1.0f, kPi},
        {-1.0f, 0.0f, 1.5f * kPi},  {1.0f, 0.0f, 0.5f * kPi},   {1.0f, 1.0f, 0.25f * kPi},
        {-1.0f, 1.0f, 1.75f * kPi}, {1.0f, -1.0f, 0.75f * kPi}, {-1.0f, -1.0f, 1.25f * kPi},
    };
    for (const Case& c : cases) EXPECT_NEAR(VRManager::yawOfForward(c.x, c.z), c.yaw, 1e-5f) << c.x << "," << c.z;
}

TEST_F(VRManagerTest, EyeCamerasFollowTheSourceCamera) {
    startActive(visor());
    // The eye cameras are asked for inside a begun frame. No head poses are scripted, and the
    // positions expected below differ from the source only by the eye offset.
    ASSERT_TRUE(VRManager::beginFrame());
    const Point3D at(10.0f, 2.0f, -4.0f);
    // Forward row along -x: yaw 3 pi / 2.
    ref_ptr<AbstractCamera> source = sourceCamera(at, Point3D(-1, 0, 0));
    for (int eye = 0; eye < 2; ++eye) {
        ref_ptr<AbstractCamera> camera = VRManager::getEyeCamera(eye, source);
        ASSERT_NE(camera.get(), source.get());
        EXPECT_EQ(camera->getTypeName(), "VRCam");
        const matrix_t& m = camera->GetCameraMatrix();
        EXPECT_NEAR(m.getForwardFast().x, -1.0f, 1e-5f);
        EXPECT_NEAR(m.getForwardFast().z, 0.0f, 1e-5f);
        EXPECT_NEAR(m.getUpwardFast().y, 1.0f, 1e-5f);
        // Each eye sits along the camera's own sideways row, the left one on its negative side.
        const float offset = eye == 0 ? -0.064f : 0.064f;
        const Point3D side = m.getSidewaysFast();
        // The sign matters: sideways must be +z for a camera looking along -x. The left eye then
        // lies at z = -4 - 0.064 = -4.064 and the right one at -3.936.
        EXPECT_NEAR(side.z, 1.0f, 1e-5f);
        EXPECT_NEAR(m.getTrans().x, at.x, 1e-5f);
        EXPECT_NEAR(m.getTrans().z, at.z + offset * side.z, 1e-5f);
        EXPECT_NEAR(m.getTrans().y, at.y, 1e-5f);
        // The field of view is a fixed 80, not the source's 60, while the near and far planes are
        // taken over from the source.
        EXPECT_EQ(camera->getFOV(), 80.0f);
        EXPECT_EQ(camera->getNearPlane(), 0.5f);
        EXPECT_EQ(camera->getFarPlane(), 800.0f);
        EXPECT_TRUE(camera->hasValidFrustum());
        // The eye's own projection, made left-handed: the near plane maps to
        // depth 0 and the far one to 1 along +z.
        const matrix_t& p = camera->GetProjectionMatrix();
        // The z result is divided by w before the comparison, as depth is only meaningful after
        // the perspective divide.
        for (const float depth : {0.5f, 800.0f}) {
            const Point4D clip = p * Point4D(0.0f, 0.0f, depth, 1.0f);
            EXPECT_NEAR(clip.z / clip.w, depth == 0.5f ? 0.0f : 1.0f, 1e-4f);
        }
    }
}

// A NaN in the source position would spread into the eye camera's matrix, so the source camera is
// returned instead. The second camera shows that the fallback does not stick: the next sound
// source gets an eye camera again.
TEST_F(VRManagerTest, AnEyeCameraThatWouldHoldNaNIsNotUsed) {
    startActive(visor());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ref_ptr<AbstractCamera> source = sourceCamera(Point3D(nan, 0, 0), Point3D(0, 0, 1));
    EXPECT_EQ(VRManager::getEyeCamera(0, source).get(), source.get());
    ref_ptr<AbstractCamera> fine = sourceCamera(Point3D(0, 0, 0), Point3D(0, 0, 1));
    EXPECT_NE(VRManager::getEyeCamera(0, fine).get(), fine.get());
    // An eye index outside 0 and 1 also falls back to the source camera, and this time it is
    // logged.
    EXPECT_EQ(VRManager::getEyeCamera(2, fine).get(), fine.get());
    EXPECT_EQ(log_.count("an eye other than 0 and 1"), 1u);
}

// The renderer's own shaders come from the source tree's engine media.
class VROverlayTest : public VRManagerTest {
protected:
    // The global I/O engine is replaced by the fixture's own before any test starts a renderer, so
    // that korvanemedia:/ paths resolve into the source tree.
    void SetUp() override {
        VRManagerTest::SetUp();
        saved_io_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        plain_ = new DefaultIOInterface(&io_, 3);
        const std::string root = std::string(TARVISK_TEST_SOURCE_DIR) + "/../../";
        io_.addInterfaceMapping(IOInterfaceMappingDesc("korvanemedia:/", root + "Korvane/media/", plain_, '/'));
    }
    // The base class deletes the renderer while io_ is still the global engine. The old pointer
    // has to be put back before the fixture ends, or the global would point at the destroyed io_.
    void TearDown() override {
        VRManagerTest::TearDown();
        IOEngine::instance_ = saved_io_;
    }

    // Members are destroyed in reverse order, so the fixture's reference to the interface, which
    // was given the address of io_, is dropped before io_ itself.
    IOEngine io_;
    IOEngine* saved_io_ = nullptr;
    ref_ptr<IODirectInterface> plain_;
};

TEST_F(VROverlayTest, TheOverlayIsDrawnOnlyByTheThreadThatRenders) {
    startActive(visor(), 320, 180);
    ref_ptr<AbstractRenderTarget> target = renderer_->getSceneRenderTarget();
    // Copied by value, as the call returns a pointer and the comparison needs the matrix as it was
    // before the overlay calls.
    const matrix_t before = *renderer_->getProjectionMatrix();
    IDirect3DDevice9* device = renderer_->getDevice();
    // Both kinds of draw call are added up, so the test does not depend on which of them the
    // overlay uses.
    auto draws = [&] {
        return platform::d3d9::callCount(device, "DrawPrimitive") +
               platform::d3d9::callCount(device, "DrawIndexedPrimitive");
    };
    const int drawsOutside = draws();
    // The main thread outside the frame holds no render context.
    std::thread outside([&] { VRManager::drawOverlay(1, target.get()); });
    // The join comes before the log and the draw counts are read, so the other thread has finished
    // by then.
    outside.join();
    EXPECT_EQ(log_.count("only on the thread that renders"), 1u);
    EXPECT_EQ(draws(), drawsOutside);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((*renderer_->getProjectionMatrix())[i], before[i]);

    // Inside the scene this thread holds the render context, and the same call that was refused
    // above now draws.
    renderer_->beginScene();
    const int depthBefore = renderer_->getRenderContextDepth();
    const int drawsBefore = draws();
    VRManager::drawOverlay(1, target.get());
    // The screen quad (the cursor texture is not in the test's media).
    EXPECT_EQ(draws() - drawsBefore, 1);
    // The overlay leaves the eye's own projection set on the renderer, with planes at 0.01 and 100
    // rather than those of any scene camera.
    const matrix_t expected = VRManager::getInstance()->getDevice().getEyeProjection(1, 0.01f, 100.0f);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ((*renderer_->getProjectionMatrix())[i], expected[i]);
    // The overlay must give back any render context it takes, or the depth would grow with each
    // call.
    EXPECT_EQ(renderer_->getRenderContextDepth(), depthBefore);
    renderer_->endScene(false);
    EXPECT_EQ(log_.count("only on the thread that renders"), 1u);
}

}  // namespace

namespace {

// The manager behind the graphics engine's display hook: with stereo on, a
// frame renders two eye views of viewport 0 and hands them to the display.
class VRGraphicsEngineTest : public GraphicsEngineFixture {
protected:
    void SetUp() override {
        hmd::reset();
        GraphicsEngineFixture::SetUp();
    }
    // The engine is taken down first, while the scripted display it may still be using exists.
    void TearDown() override {
        GraphicsEngineFixture::TearDown();
        hmd::reset();
    }
};

TEST_F(VRGraphicsEngineTest, StereoRendersTwoEyeViewsAndHandsTheFrameToTheDisplay) {
    ApplicationSettings settings;
    settings.resolution_width_ = 160;
    settings.resolution_height_ = 90;
    // Without a render thread the frame is drawn on the test's own thread, so the record can be
    // read as soon as Render returns.
    settings.use_render_thread_ = false;
    settings.use_game_deferred_effects_ = false;
    ASSERT_TRUE(gfx_->Initialize(settings));
    // The display has to be connected before the hook is made, because making the hook also
    // creates the manager, which looks for a display at that point. The engine is initialized
    // earlier still, so that its renderer is there to be configured.
    hmd::connectScriptedHmd(visor());
    gfx_->setVRManager(std::make_unique<VRManagerHook>());
    ASSERT_TRUE(VRManager::isPresent());
    // Every viewport gets a camera and a quarter of the width, although stereo should draw only
    // viewport 0. The two queued jobs checked below are therefore its two eyes, and a job from
    // another viewport would raise the count.
    for (int i = 0; i < GraphicsEngine::kMaxViewports; ++i) {
        ref_ptr<AbstractCamera> camera = new TestSourceCamera();
        camera->setPerspective(60.0f, 16.0f / 9.0f, 1.0f, 100.0f);
        cameras_->SetViewportCamera(i, camera);
        gfx_->SetViewport(i, {0.25f * i, 0.0f, 0.25f, 1.0f, 0.0f, 1.0f});
    }
    VRManager::setActive(true);
    gfx_->getScene3D()->processScene();
    EXPECT_EQ(gfx_->getScene3D()->getQueuedJobCount(Scene3D::RJS_DEFAULT), 2u);
    // The jobs queued by the direct processScene call are dropped so that Render starts from an
    // empty queue.
    gfx_->getScene3D()->clearRenderJobs();
    gfx_->Render(FrameContext());
    const hmd::Record r = hmd::record();
    // One begun frame covers both the direct processScene call and Render.
    EXPECT_EQ(r.framesBegun, 1);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_TRUE(r.frames[0].presented);
    EXPECT_EQ(r.renderConfig.Header.BackBufferSize.w, 160);
    // Dropping the hook destroys the manager.
    gfx_->setVRManager(nullptr);
    EXPECT_EQ(VRManager::getInstance(), nullptr);
}

}  // namespace
