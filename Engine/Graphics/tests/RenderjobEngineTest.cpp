/*
 * Checks the jobs that draw reflections and the top-down scene picture against fakes: renderer,
 * target and effects write their calls into one shared log, and the tests compare how often and in
 * what order entries appear. A job is queued through the engine or filled in by hand, then
 * prepare() records the scene and execute() replays it; several tests remove the entity between
 * the two steps to prove that the replay needs nothing from it. Matrices are checked by sending
 * points through them. The current job index, the render mode and the scene's job queue outlive a
 * single call, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Renderer/EffectTools.h"
#include "RendererDX9/CameraMatrixCalculatorDX.h"
#include "RendererDX9/RendererXBox.h"
#include "RendererDX9/Texture2XBox.h"
#include "Graphics/gfx/RenderjobEngine.h"
#include "SceneTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

using scenetest::calls;
using scenetest::FakeTarget;

// Without a device: the states the pass sets are logged instead.
class RenderjobEngineStateLogRenderer : public RendererXBox {
public:
    // The base version is not called, so the number reaches the log and nothing else. The
    // reflection test looks for mode 2 followed by mode 1.
    void setCullMode(int mode) override { scenetest::note("cull " + std::to_string(mode)); }
    void defaultStates() override { scenetest::note("default states"); }
};

// A target that keeps the description it was created with.
class DescribedTarget : public FakeTarget {
public:
    // Success is reported whatever the description holds, even for a width of 0. A size that is
    // refused must therefore be refused by the engine's own check and not by this target.
    bool create(const RenderTargetDesc& desc) override {
        desc_ = desc;
        return true;
    }
};

// Hands out targets that keep their descriptions.
class DescribingRenderer : public RenderjobEngineStateLogRenderer {
public:
    // Makes a new target on each call, which lets a test tell a replaced map from a reused one by
    // comparing pointers.
    ref_ptr<AbstractRenderTarget> createRenderTarget() override {
        return ref_ptr<AbstractRenderTarget>(new DescribedTarget());
    }
};

// A fixed pose 20 units up, above the mirror height of 10 used by the tests, with the world's x
// and y as its sideways and up axes and a view along negative z.
matrix_t lookingCamera() {
    matrix_t c;
    c.setSideways(Point3D(1, 0, 0));
    c.setUpward(Point3D(0, 1, 0));
    c.setForward(Point3D(0, 0, -1));
    c.setTrans(Point3D(3, 20, -40));
    return c;
}

// Leaves out the division by w, so that the mirror test can compare w as well as x, y and z.
Point4D clip(const matrix_t& m, const Point3D& p) { return m.transform4D(p); }

// Mirroring at height h sends y to 2h - y, so with h = 10 a point at 4 must land where the
// unmirrored view puts one at 16. The test checks this for whole matrices: mirrored matrix times
// point against plain matrix times mirrored point.
TEST(RenderjobEngineMirror, AHeightOfTenMirrorsFourToSixteen) {
    ref_ptr<CameraMatrixCalculator> calc(new CameraMatrixCalculatorDX());
    calc->setPerspective(60.0f, 1.5f, 1.0f, 1000.0f);
    // Copied out of the calculator because the calculator's state is changed by the mirroring call
    // that follows.
    const matrix_t projection = *calc->getProjectionMatrix();
    const matrix_t camera = lookingCamera();
    const matrix_t mirrored = RenderjobEngine::mirroredWorldViewProjection(*calc, camera, projection, 10.0f);
    // The plain view of the mirrored point, from the same calculator state the call leaves behind.
    const matrix_t plain = *calc->getWorldViewProjectionMatrix();
    // One point below the mirror plane, one on the ground (0 goes to 20) and one in the plane
    // itself, where 10 stays 10 and both matrices must agree on the same point.
    const Point3D points[] = {Point3D(1, 4, 2), Point3D(-7, 0, 30), Point3D(0, 10, 5)};
    for (const Point3D& p : points) {
        const Point4D a = clip(mirrored, p);
        const Point4D b = clip(plain, Point3D(p.x, 20.0f - p.y, p.z));
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
        EXPECT_NEAR(a.w, b.w, 1e-3f);
    }
}

// Notes the field of view of each camera it is shown.
class FovEntity : public AbstractEntity {
public:
    ENTITY_TYPE_OPERATIONS(FovEntity)
    FovEntity() : AbstractEntity("fov", 4) {}
    void Init(const char*) override {}
    void Render() override {}
    // Runs while a job is being recorded, so the last value in the list is the field of view the
    // scene was drawn with.
    void UpdateFromCamera(const AbstractCamera* camera) override { seen_.push_back(camera->getFOV()); }
    // Static because the scene holds the entity and the test keeps no pointer to it. It therefore
    // also survives from one case to the next and has to be emptied by hand.
    static std::vector<float> seen_;
};
std::vector<float> FovEntity::seen_;

class RenderjobEngineTest : public scenetest::SceneFixture {
protected:
    // The renderer is exchanged before the engine is built, so that whatever init() asks of the
    // renderer goes to the logging one. A failed assertion here makes gtest skip the test body.
    void SetUp() override {
        SceneFixture::SetUp();
        gfx_->setRenderer(new RenderjobEngineStateLogRenderer());
        engine_ = std::make_unique<RenderjobEngine>(gfx_.get());
        ASSERT_TRUE(engine_->init());
    }
    // The engine holds a plain pointer to gfx_, so it has to go before the base fixture takes its
    // own objects down.
    void TearDown() override {
        engine_.reset();
        SceneFixture::TearDown();
    }
    // Builds a reflection job by hand, past the engine's queue; the caller owns the result.
    // projection_ is left as the constructor made it, so a test that needs it reads it back from
    // the job.
    ReflectionMapRenderPass* pass(int viewportIndex, const ViewportDesc& viewport) {
        auto* job = new ReflectionMapRenderPass(engine_.get(), gfx_.get());
        job->target_ = target_;
        job->camera_matrix_ = lookingCamera();
        job->viewport_index_ = viewportIndex;
        job->viewport_ = viewport;
        job->reflection_height_ = 10.0f;
        job->camera_ = camera();
        return job;
    }
    std::unique_ptr<RenderjobEngine> engine_;
};

// Two cameras with different values show where each part of the job comes from: the pose and the
// field of view from viewport 2, the current one, but the projection from viewport 1, whose
// reflection was requested last.
TEST_F(RenderjobEngineTest, AReflectionAtAPointUsesTheCurrentJobsCameraAndTheCalculatorsProjection) {
    // The viewport reflection leaves viewport 1's projection in the calculator.
    ref_ptr<AbstractCamera> first = camera();
    first->setPerspective(50.0f, 1.5f, 2.0f, 900.0f);
    cameras_->SetViewportCamera(1, first);
    matrix_t reflection;
    engine_->processReflectionMapRendering(ref_ptr<AbstractRenderTarget>(target_.get()), 10.0f, reflection, Point3D(),
                                           1);
    // Drops the first request's job. Its lasting effect is the projection left in the calculator,
    // and the count of one below then belongs to the second request.
    scene().clearRenderJobs();

    ref_ptr<AbstractCamera> second = camera();
    matrix_t pose = lookingCamera();
    pose.setTrans(Point3D(-8, 30, 12));
    second->SetCameraMatrix(pose);
    second->CalculateFrustumFromProjectionMatrix();
    second->setFOV(70.0f);
    cameras_->SetViewportCamera(2, second);
    // Selects the viewport whose camera the second call uses. The index is shared state, hence the
    // return to 0 straight after the call.
    Effect::Tools()->setCurrentJobIndex(2);
    engine_->processReflectionMapRendering(ref_ptr<AbstractRenderTarget>(target_.get()), Point3D(4, 7.5f, -3),
                                           Point3D(1, 2, 3));
    Effect::Tools()->setCurrentJobIndex(0);
    const std::vector<SceneRenderJob*> jobs = scene().getQueuedJobs(Scene3D::RJS_DEFAULT);
    ASSERT_EQ(jobs.size(), 1u);
    auto* job = dynamic_cast<ReflectionMapRenderPass*>(jobs[0]);
    ASSERT_NE(job, nullptr);
    EXPECT_FLOAT_EQ(job->reflection_height_, 7.5f);
    // Compares bytes, not nearly equal floats: the pose must be handed on as it is, without being
    // computed again.
    EXPECT_EQ(std::memcmp(job->camera_matrix_.m, pose.m, sizeof pose.m), 0);
    EXPECT_EQ(std::memcmp(job->projection_.m, first->GetProjectionMatrix().m, sizeof pose.m), 0);
    EXPECT_EQ(job->content_, SceneRenderJob::kAllContent);
    // The job is numbered 0 although the current index was 2, and covers the full width. Number 0
    // is also the one that clears the whole map when it is drawn.
    EXPECT_EQ(job->viewport_index_, 0);
    EXPECT_FLOAT_EQ(job->viewport_.width, 1.0f);
    EXPECT_FLOAT_EQ(job->camera_->getFOV(), 70.0f);
    EXPECT_EQ(job->target_.get(), target_.get());
    scene().clearRenderJobs();
}

// No camera is set for viewport 3 here. The request must end in one log message, with no job left
// behind that would later run without a camera.
TEST_F(RenderjobEngineTest, AReflectionAtAPointWithoutACameraQueuesNothing) {
    LogCapture log;
    Effect::Tools()->setCurrentJobIndex(3);
    engine_->processReflectionMapRendering(ref_ptr<AbstractRenderTarget>(target_.get()), Point3D(0, 1, 0), Point3D());
    Effect::Tools()->setCurrentJobIndex(0);
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
    EXPECT_EQ(log.count("has no camera to reflect"), 1u);
}

// The engine on a renderer whose targets keep their descriptions.
class RenderjobEngineTargets : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        gfx_->setRenderer(new DescribingRenderer());
        engine_ = std::make_unique<RenderjobEngine>(gfx_.get());
        ASSERT_TRUE(engine_->init());
    }
    // The render mode is put back because the screenshot test switches it to deferred.
    void TearDown() override {
        engine_.reset();
        gfx_->setRenderMode(RENDER_MODE_FORWARD);
        SceneFixture::TearDown();
    }
    std::unique_ptr<RenderjobEngine> engine_;
};

// Two viewports share one map side by side. If the second pass cleared everything, it would wipe
// the left half just drawn, so it must clear just its own region, x from 0.5 with a width of 0.5.
TEST_F(RenderjobEngineTest, FirstViewportClearsTheWholeMapFurtherOnesTheirRegion) {
    EXPECT_EQ(engine_->getReflectionClipValue(), RenderjobEngine::kNoClipValue);
    const ViewportDesc left{0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    const ViewportDesc right{0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    std::unique_ptr<ReflectionMapRenderPass> first(pass(0, left));
    std::unique_ptr<ReflectionMapRenderPass> second(pass(1, right));
    AbstractRenderer* renderer = gfx_->getRenderer();
    first->prepare(renderer);
    first->execute(renderer);
    EXPECT_EQ(scenetest::countCalls("clear 0,0,1,1"), 1u);
    EXPECT_EQ(scenetest::countCalls("clear 0.5,0,0.5,1"), 0u);
    // Empties the log between the passes, so that the counts and positions below speak of the
    // second pass alone.
    calls().clear();
    second->prepare(renderer);
    second->execute(renderer);
    EXPECT_EQ(scenetest::countCalls("clear 0.5,0,0.5,1"), 1u);
    EXPECT_EQ(scenetest::countCalls("clear 0,0,1,1"), 0u);
    // The clip value is back at its resting state after the pass, so that scenes drawn later are
    // not cut at the mirror plane. The pass has also let go of its target, so it cannot be run
    // twice.
    EXPECT_EQ(engine_->getReflectionClipValue(), RenderjobEngine::kNoClipValue);
    EXPECT_EQ(second->target_.get(), nullptr);
    // Mirrored geometry turns its winding round for the pass only.
    EXPECT_LT(scenetest::indexOf("cull 2"), scenetest::indexOf("cull 1"));
    EXPECT_EQ(scenetest::countCalls("default states"), 1u);
    // The matrix techniques read afterwards is the mirrored one.
    ref_ptr<CameraMatrixCalculator> calc(new CameraMatrixCalculatorDX());
    // Rebuilds the expected matrix from the job's own projection and the values pass() filled in,
    // using a calculator of its own so that no state is shared with the engine.
    const matrix_t expected =
        RenderjobEngine::mirroredWorldViewProjection(*calc, lookingCamera(), second->projection_, 10.0f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(engine_->getReflectionMatrix().m[i], expected.m[i], 1e-4f) << i;
}

// Splits the work between the two steps: after prepare() nothing has been drawn, and after
// execute() the draw appears once although its entity is gone.
TEST_F(RenderjobEngineTest, ThePassRecordsWhenPreparedAndOnlyReplaysWhenExecuted) {
    gfx::Register(new scenetest::StageEffect("stage5", 5));
    gfx::Init();
    scene().addEntity(ref_ptr<AbstractEntity>(new scenetest::DrawingEntity("mirror", 4, {"stage5"})));
    std::unique_ptr<ReflectionMapRenderPass> job(pass(0, ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}));
    AbstractRenderer* renderer = gfx_->getRenderer();
    job->prepare(renderer);
    EXPECT_EQ(scenetest::countCalls("draw5"), 0u);
    // The shared command lists must be empty again after recording, otherwise the reflection's
    // draws would turn up in another pass too.
    EXPECT_EQ(gfx::CountDrawCommands(1, 31), 0u);
    // What the drawing thread sees no longer depends on the entities.
    ASSERT_TRUE(scene().removeEntity("mirror"));
    job->execute(renderer);
    EXPECT_EQ(scenetest::countCalls("draw5"), 1u);
    EXPECT_LT(scenetest::indexOf("clear 0,0,1,1"), scenetest::indexOf("draw5"));
    EXPECT_LT(scenetest::indexOf("draw5"), scenetest::indexOf("unbind resolve"));
}

// Values outside the range are pulled to its ends: 400 becomes 360 and -5 becomes 0.1, while 75
// passes unchanged. The returned matrix must hold no NaN even for the extreme angles.
TEST_F(RenderjobEngineTest, TheViewportReflectionCarriesTheCamerasFieldOfView) {
    scene().addEntity(ref_ptr<AbstractEntity>(new FovEntity()));
    struct Case {
        float fov;
        float expected;
    } cases[] = {{400.0f, 360.0f}, {-5.0f, 0.1f}, {75.0f, 75.0f}};
    for (const Case& c : cases) {
        FovEntity::seen_.clear();
        ref_ptr<AbstractCamera> source = camera();
        source->setFOV(c.fov);
        cameras_->SetViewportCamera(1, source);
        matrix_t reflection;
        engine_->processReflectionMapRendering(ref_ptr<AbstractRenderTarget>(target_.get()), 10.0f, reflection,
                                               Point3D(), 1);
        ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 1u);
        // Recording is what shows the job's camera to the entities. The queue is emptied right
        // after it, so that the next case again counts exactly one job.
        scene().recordRenderJobs();
        scene().clearRenderJobs();
        ASSERT_FALSE(FovEntity::seen_.empty()) << c.fov;
        EXPECT_FLOAT_EQ(FovEntity::seen_.back(), c.expected) << c.fov;
        EXPECT_FALSE(reflection.isNaN());
    }
    FovEntity::seen_.clear();
}

TEST_F(RenderjobEngineTargets, TheScreenshotMapHoldsTwoTexturesOrTheFourOfTheDeferredMode) {
    struct Case {
        ERenderMode mode;
        int textures;
    } cases[] = {{RENDER_MODE_FORWARD, 2}, {RENDER_MODE_DEFERRED, 4}};
    for (const Case& c : cases) {
        // Has to come before the map is created, because the number of textures is chosen at that
        // moment.
        gfx_->setRenderMode(c.mode);
        engine_->createScreenshotMap(320, 200);
        ref_ptr<AbstractRenderTarget> map = engine_->getScreenShotMap();
        ASSERT_TRUE(map);
        const RenderTargetDesc& d = map->getDesc();
        EXPECT_STREQ(d.name, "screenshot_map_a");
        EXPECT_EQ(d.num_textures, c.textures);
        EXPECT_EQ(d.width, 320u);
        EXPECT_EQ(d.height, 200u);
        EXPECT_TRUE(d.has_depth);
        EXPECT_TRUE(d.resolve);
        EXPECT_EQ(d.color_format, Texture::FORMAT_RGBA8);
        EXPECT_EQ(d.depth_format, Texture::FORMAT_DEPTH32);
        EXPECT_EQ(d.multisample, 0);
    }
    // Each call replaces the map; the flag is only what it is told.
    ref_ptr<AbstractRenderTarget> before = engine_->getScreenShotMap();
    // The variable before still holds a reference to the old map. Without it the old target could
    // be freed and the new one given the same address, and the comparison would fail by chance.
    engine_->createScreenshotMap(64, 64);
    EXPECT_NE(engine_->getScreenShotMap().get(), before.get());
    EXPECT_FALSE(engine_->isScreenshotMapAvailable());
    engine_->setScreenshotMapAvailable(true);
    EXPECT_TRUE(engine_->isScreenshotMapAvailable());
}

// A width of 0 leaves the map empty and logs one line with its name. The refusal must not affect
// the reflection map, which is created normally afterwards.
TEST_F(RenderjobEngineTargets, AScreenshotMapOfNoSizeIsRefusedAndLogged) {
    LogCapture log;
    engine_->createScreenshotMap(0, 200);
    EXPECT_FALSE(engine_->getScreenShotMap());
    EXPECT_EQ(log.count("screenshot_map_a"), 1u);
    // The reflection map keeps its own description: one texture.
    engine_->createReflectionMap(640, 360);
    ASSERT_TRUE(engine_->getReflectionMap());
    EXPECT_EQ(engine_->getReflectionMap()->getDesc().num_textures, 1);
    EXPECT_STREQ(engine_->getReflectionMap()->getDesc().name, "reflection_target");
}

// The same work can be requested through the texture or through the engine. Two texture requests
// give two jobs, and one direct call gives one.
TEST_F(RenderjobEngineTest, ATexturesOwnCompressionAndMipUpdateQueueTextureJobs) {
    ref_ptr<Texture2XBox> source(new Texture2XBox(Texture::TARGET_2D));
    ref_ptr<Texture2XBox> destination(new Texture2XBox(Texture::TARGET_2D));
    source->compressToTexture(ref_ptr<Texture2>(destination.get()));
    source->updateMipLevelsOnGpu(ref_ptr<Texture2>(destination.get()));
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 2u);
    scene().clearRenderJobs();

    engine_->processTextureCompression(ref_ptr<Texture2>(source.get()), ref_ptr<Texture2>(destination.get()),
                                       Texture::FORMAT_DXT5);
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 1u);
    scene().clearRenderJobs();

    // Once the engine is gone, a request is refused with a message instead of reaching it.
    engine_.reset();
    // From here on the textures have no engine to turn to. TearDown() resets the same pointer once
    // more, which does nothing on an empty unique_ptr.
    LogCapture log;
    source->compressToTexture(ref_ptr<Texture2>(destination.get()));
    source->updateMipLevelsOnGpu(ref_ptr<Texture2>(destination.get()));
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
    EXPECT_TRUE(log.has({"compression requested"}));
    EXPECT_TRUE(log.has({"mip-map update requested"}));
}

// Divides by w to get screen coordinates, so w must not be 0 for the points passed in.
Point3D projected(const matrix_t& m, const Point3D& p) {
    const Point4D c = m.transform4D(p);
    return Point3D(c.x / c.w, c.y / c.w, c.z / c.w);
}

// Checks the view by its result: a square reaching 512 units each way from the origin must fill
// the picture exactly, from corner to corner.
TEST_F(RenderjobEngineTest, TheOrthogonalRenderLooksDownOnTheSquareFromTwoThousand) {
    engine_->processOrthogonalSceneRendering(ref_ptr<AbstractRenderTarget>(target_.get()), 512);
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 1u);
    auto* pass = dynamic_cast<OrthogonalSceneRenderPass*>(scene().getQueuedJobs(Scene3D::RJS_DEFAULT)[0]);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->target_.get(), target_.get());
    EXPECT_EQ(pass->content_, SceneRenderJob::kAllContent);
    ref_ptr<CameraMatrixCalculator> calc(new CameraMatrixCalculatorDX());
    calc->setCameraMatrix(&pass->camera_matrix_);
    calc->loadIdentity();
    calc->setProjectionMatrix(pass->projection_);
    const matrix_t wvp = *calc->getWorldViewProjectionMatrix();
    const Point3D centre = projected(wvp, Point3D(0, 0, 0));
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    // Absolute values leave open which way the axes point; what counts is that the corners land on
    // the picture's border.
    for (const Point3D& corner : {Point3D(512, 0, 512), Point3D(-512, 0, 512), Point3D(512, 0, -512)}) {
        const Point3D c = projected(wvp, corner);
        EXPECT_NEAR(std::fabs(c.x), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(c.y), 1.0f, 1e-5f);
    }
    // x and z reach the two screen axes, not the same one.
    const Point3D alongX = projected(wvp, Point3D(512, 0, 0)), alongZ = projected(wvp, Point3D(0, 0, 512));
    // If x drives the screen's horizontal and z its vertical, both terms are 1 and the sum is 2.
    // Were they to share one axis, a term would drop to 0.
    EXPECT_NEAR(std::fabs(alongX.x) + std::fabs(alongZ.y), 2.0f, 1e-5f);
    // Depth 0 at height 1990 lies 10 units below an eye at 2000, and depth 1 at -8000 lies 10000
    // units below it. Those are the near and far distances.
    EXPECT_NEAR(projected(wvp, Point3D(0, 1990, 0)).z, 0.0f, 1e-5f);
    EXPECT_NEAR(projected(wvp, Point3D(0, -8000, 0)).z, 1.0f, 1e-4f);
    scene().clearRenderJobs();
}

// Adds the parameter interface alone, since the fixture already derives from testing::Test and
// TestWithParam would bring in a second one.
class OrthogonalPassTest : public RenderjobEngineTest, public ::testing::WithParamInterface<ERenderMode> {};

// Runs once for each render mode. Both must draw the recorded scene, but they differ in how often
// the target is resolved and in whether several textures are drawn at once.
TEST_P(OrthogonalPassTest, RecordsWhenPreparedReplaysWhenExecutedAndMakesTheScreenshotAvailable) {
    const bool deferred = GetParam() == RENDER_MODE_DEFERRED;
    gfx_->setRenderMode(GetParam());
    gfx::Register(new scenetest::StageEffect("stage5", 5));
    gfx::Register(new scenetest::StageEffect("light21", 21));
    gfx::Init();
    std::vector<std::string> effects{"stage5"};
    if (deferred) effects.push_back("light21");
    scene().addEntity(ref_ptr<AbstractEntity>(new scenetest::DrawingEntity("ground", 4, effects)));
    engine_->processOrthogonalSceneRendering(ref_ptr<AbstractRenderTarget>(target_.get()), 256);
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 1u);
    SceneRenderJob* pass = scene().getQueuedJobs(Scene3D::RJS_DEFAULT)[0];
    AbstractRenderer* renderer = gfx_->getRenderer();
    pass->prepare(renderer);
    EXPECT_EQ(scenetest::countCalls("draw5"), 0u);
    ASSERT_TRUE(scene().removeEntity("ground"));
    EXPECT_FALSE(engine_->isScreenshotMapAvailable());
    pass->execute(renderer);
    EXPECT_EQ(scenetest::countCalls("draw5"), 1u);
    EXPECT_LT(scenetest::indexOf("bind"), scenetest::indexOf("draw5"));
    EXPECT_LT(scenetest::indexOf("draw5"), scenetest::indexOf("unbind resolve"));
    if (deferred) {
        // The scene has to be written before the multi-texture block closes, and the light after
        // it, because lighting reads what that block produced.
        EXPECT_LT(scenetest::indexOf("beginMRT"), scenetest::indexOf("draw5"));
        EXPECT_LT(scenetest::indexOf("draw5"), scenetest::indexOf("endMRT"));
        EXPECT_LT(scenetest::indexOf("endMRT"), scenetest::indexOf("draw21"));
        EXPECT_EQ(scenetest::countCalls("unbind resolve"), 1u);
    } else {
        // The scene goes into texture 1, the fogged copy into texture 0.
        EXPECT_EQ(scenetest::countCalls("unbind resolve"), 2u);
        EXPECT_EQ(scenetest::countCalls("beginMRT"), 0u);
    }
    // The forward path draws into texture 1 first, so the index must be set back to 0 for whoever
    // uses the target next.
    EXPECT_EQ(target_->getCurrentTextureIndex(), 0);
    EXPECT_TRUE(engine_->isScreenshotMapAvailable());
    EXPECT_EQ(gfx::CountDrawCommands(1, 31), 0u);
    scene().clearRenderJobs();
    gfx_->setRenderMode(RENDER_MODE_FORWARD);
}

INSTANTIATE_TEST_SUITE_P(RenderModes, OrthogonalPassTest, ::testing::Values(RENDER_MODE_FORWARD, RENDER_MODE_DEFERRED));

// Both entities carry stage9 but differ in the number given to their constructor, 6 and 4. A
// single draw9 in the log thus proves that the second one was left out.
TEST_F(RenderjobEngineTest, TheDeferredReflectionRecordsTheMeshSceneAndReplaysItIntoTheMap) {
    gfx::Register(new scenetest::StageEffect("stage9", 9));
    gfx::Register(new scenetest::StageEffect("stage14", 14));
    gfx::Init();
    // Only the mesh scene's stage is drawn into the reflection.
    scene().addEntity(ref_ptr<AbstractEntity>(new scenetest::DrawingEntity("meshes", 6, {"stage9", "stage14"})));
    scene().addEntity(ref_ptr<AbstractEntity>(new scenetest::DrawingEntity("other", 4, {"stage9"})));
    cameras_->SetViewportCamera(1, camera());
    Effect::Tools()->setCurrentJobIndex(1);
    // Takes neither target nor camera: the viewport follows from the current job index, and the
    // reflection map exists once the call has returned.
    engine_->processDeferredReflectionMap();
    Effect::Tools()->setCurrentJobIndex(0);
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 1u);
    auto* pass = dynamic_cast<ReflectionMapDeferredRenderPass*>(scene().getQueuedJobs(Scene3D::RJS_DEFAULT)[0]);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->viewport_index_, 1);
    EXPECT_EQ(pass->camera_.get(), cameras_->GetViewportCamera(1).get());
    EXPECT_NE(engine_->getReflectionMap().get(), nullptr);
    EXPECT_EQ(pass->target_.get(), engine_->getReflectionMap().get());

    // Drawn into a target the test can watch.
    pass->target_ = target_;
    AbstractRenderer* renderer = gfx_->getRenderer();
    pass->prepare(renderer);
    EXPECT_EQ(scenetest::countCalls("draw9"), 0u);
    ASSERT_TRUE(scene().removeEntity("meshes"));
    pass->execute(renderer);
    EXPECT_EQ(scenetest::countCalls("draw9"), 1u);
    EXPECT_EQ(scenetest::countCalls("draw14"), 1u);
    EXPECT_LT(scenetest::indexOf("clear 0,0,1,1"), scenetest::indexOf("draw9"));
    EXPECT_LT(scenetest::indexOf("draw9"), scenetest::indexOf("draw14"));
    EXPECT_LT(scenetest::indexOf("draw14"), scenetest::indexOf("unbind resolve"));
    EXPECT_EQ(Effect::getEffectType(), Effect::TT_DEFERRED);
    EXPECT_EQ(gfx::CountDrawCommands(1, 31), 0u);
    scene().clearRenderJobs();
}

}  // namespace
