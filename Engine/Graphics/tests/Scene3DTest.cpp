/*
 * Drives a scene through its public calls and compares the log of strings that fake entities,
 * jobs, targets and hooks leave behind. Jobs go in through addRenderJob or processScene and then
 * take one of two ways: executeRenderJobs runs them at once, or recordRenderJobs moves them to a
 * recorded list that playbackRenderJobs consumes later. Each recorded frame ends with a sentinel,
 * so a recorded count is one higher than the jobs of its frame. The log keeps growing until
 * calls().clear(), so a test clears it just before the step it measures. Effect::Tools() and the
 * gfx draw queues are reached without the fixture, so tests that fill them empty them again.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Scene/FrameClock.h"
#include "SceneTestSupport.h"

using namespace scenetest;

namespace {
class Scene3DTest : public SceneFixture {};

// The update stage defaults to 4, which lets FrameMove reach the entity; a caller passes 0 to keep
// it out of the update while it is still drawn.
ref_ptr<AbstractEntity> probe(const std::string& name, int renderStage, int updateStage = 4) {
    return ref_ptr<AbstractEntity>(new ProbeEntity(name, renderStage, updateStage));
}
}  // namespace

// The cases build on each other: "terrain" is refused because "Terrain" went in just before and
// names are compared without regard to case. The refusal of "noname" does depend on case, as
// "NoName" gets in. That leaves two entities, and "TERRAIN" finds the first.
TEST_F(Scene3DTest, EntityNamesFollowTheRegistrationRules) {
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {{"Terrain", true}, {"terrain", false}, {"noname", false}, {"NoName", true}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(scene().addEntity(probe(c.name, 4)), c.accepted) << c.name;
    EXPECT_EQ(scene().getEntityCount(), 2u);
    EXPECT_TRUE(scene().getEntity("TERRAIN"));
    // The graphics engine tells a missing name from a removed one.
    EXPECT_FALSE(gfx_->removeEntity("sky"));
    EXPECT_TRUE(gfx_->removeEntity("terrain"));
    EXPECT_FALSE(scene().getEntity("Terrain"));
}

// The local pointer accounts for one of the four references, so the scene holds three. The stage
// moves from 4 to 9 between adding and removing; a removal that looked only under the current
// stage would leave the entry under 4 behind, and the count would not fall back to 1. The three
// passes at the end confirm that no list still reaches the entity.
TEST_F(Scene3DTest, RemovingDropsEveryStageEntryEvenAfterTheStageChanged) {
    ref_ptr<AbstractEntity> entity = probe("mover", 4);
    ASSERT_TRUE(scene().addEntity(entity));
    EXPECT_EQ(entity->referenceCount(), 4);
    entity->SetRenderStage(9);
    EXPECT_TRUE(scene().removeEntity("MOVER"));
    EXPECT_EQ(entity->referenceCount(), 1);
    scene().RecordColorScene(SceneRenderJob::kAllContent, nullptr);
    scene().RenderPreScene(SceneRenderJob::kAllContent, nullptr);
    scene().FrameMove(FrameClock::frame());
    EXPECT_TRUE(calls().empty());
}

// Stage 0 keeps "never" out of all drawing, 5 and 6 belong to the scene pass and 13 to the post
// pass. "still" is drawn but has update stage 0, so FrameMove passes it by. Shutdown goes by
// neither stage and reaches both "still" and "never".
TEST_F(Scene3DTest, RenderAndUpdateStagesChooseThePasses) {
    scene().addEntity(probe("never", 0));
    scene().addEntity(probe("scene", 5));
    scene().addEntity(probe("post", 13));
    scene().addEntity(probe("still", 6, 0));
    ref_ptr<AbstractCamera> cam = camera();

    scene().RecordColorScene(SceneRenderJob::kAllContent, cam.get());
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"scene.Camera:0", "scene.Render:0", "still.Camera:0", "still.Render:0"}));
    calls().clear();
    // The deferred type is set beforehand so that the ":0" expected from the post pass shows that
    // the pass chooses its own type and does not inherit the caller's.
    Effect::setEffectType(Effect::TT_DEFERRED);
    scene().RenderPostScene(SceneRenderJob::kAllContent, cam.get());
    EXPECT_EQ(calls(), (std::vector<std::string>{"post.Render:0"}));
    calls().clear();
    // The prepass runs even with a content mask of 0 and without a camera. Its order is that of
    // the stages, 5, 6, 13, although "post" was added before "still".
    scene().RenderPreScene(0, nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"scene.Prepass:0", "still.Prepass:0", "post.Prepass:0"}));
    calls().clear();
    scene().FrameMove(FrameClock::frame());
    EXPECT_EQ(countCalls("still.FrameMove:0"), 0u);
    EXPECT_EQ(countCalls("scene.FrameMove:0"), 1u);
    scene().Shutdown();
    EXPECT_EQ(countCalls("still.Shutdown:0"), 1u);
    EXPECT_EQ(countCalls("never.Shutdown:0"), 1u);
}

// Stages 1 to 12 count as scene stages; 0 and 13 are the first values outside on either side and
// stay out even with the full mask -1. Within the range, bit n of the mask stands for stage n:
// stage 4 is drawn for 1 << 4 = 16 and not for 1 << 5 = 32.
TEST_F(Scene3DTest, ContentMaskSelectsSceneStagesOnly) {
    struct Case {
        int stage;
        SceneRenderJob::SceneContent content;
        bool drawn;
    } cases[] = {{0, -1, false},    {1, -1, true},      {12, -1, true},     {13, -1, false},
                 {4, 1 << 4, true}, {4, 1 << 5, false}, {12, 1 << 12, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Scene3D::doRenderStage(c.stage, c.content, false), c.drawn) << c.stage << " " << c.content;
    }
}

// A single NaN in the camera matrix is enough to drop the pass, and it does so before the entity
// is even handed the camera. The second call uses a fresh camera on the same entity, which shows
// that the matrix alone made the difference.
TEST_F(Scene3DTest, DepthPassWithANaNCameraDrawsNothing) {
    scene().addEntity(probe("a", 4));
    ref_ptr<AbstractCamera> cam = camera();
    matrix_t broken;
    broken.m[0] = std::numeric_limits<float>::quiet_NaN();
    cam->SetCameraMatrix(broken);
    scene().RecordDepthScene(SceneRenderJob::kAllContent, cam.get());
    EXPECT_TRUE(calls().empty());
    scene().RecordDepthScene(SceneRenderJob::kAllContent, camera().get());
    EXPECT_EQ(calls(), (std::vector<std::string>{"a.Camera:0", "a.Depth:0"}));
}

// Each condition is missing once: viewport 2 has a camera but a width of 0, viewport 3 a full
// width but no camera. Viewports 0 and 1 meet both, so the count is 2, one job is queued for each,
// and Effect::Tools() reports the same number.
TEST_F(Scene3DTest, ActiveViewportsNeedACameraAndAWidth) {
    cameras_->SetViewportCamera(0, camera());
    cameras_->SetViewportCamera(1, camera());
    cameras_->SetViewportCamera(2, camera());
    gfx_->SetViewport(0, {0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(1, {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(2, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(3, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f});  // no camera
    EXPECT_EQ(scene().countActiveViewports(), 2);
    EXPECT_EQ(Effect::Tools()->getActiveViewportCount(), 2);
    scene().processScene();
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 2u);
    scene().recordRenderJobs();
    // Two views and the sentinel.
    EXPECT_EQ(scene().getRecordedJobCount(), 3u);
}

// All four viewports get a camera, yet two jobs are queued and not four: both eyes look through
// viewport 0 and the others are left out. Deferred mode makes each eye open its own set of render
// targets, hence two "beginMRT".
TEST_F(Scene3DTest, DualEyeQueuesTwoHalfViewsOfViewportZero) {
    for (int i = 0; i < 4; ++i) cameras_->SetViewportCamera(i, camera());
    gfx_->setRenderMode(RENDER_MODE_DEFERRED);
    scene().activateDualEyeRendering(true);
    scene().processScene();
    ASSERT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 2u);
    // The views are cleared as they run: the left eye the whole target, the right its half.
    scene().executeRenderJobs();
    EXPECT_EQ(countCalls("clear 0,0,1,1"), 1u);
    EXPECT_EQ(countCalls("clear 0.5,0,0.5,1"), 1u);
    EXPECT_EQ(countCalls("beginMRT"), 2u);
}

// The number after an entity's call is the technique type in force: 0 forward, 1 deferred, 2
// shadow map, 3 depth, 4 and 5 the terrain colour and height caches. "hud" at stage 15 appears
// only in the two scene kinds, and in the deferred one after "endMRT" and back at type 0. The
// shadow pass opens before its job is prepared and closes after the job is deleted, while the
// other passes open after the clear. A custom job gets no bind or clear, even with a target set.
TEST_F(Scene3DTest, EveryKindExecutesWithItsTechniqueTypeAndPasses) {
    scene().addEntity(probe("e", 4));
    scene().addEntity(probe("hud", 15));
    struct Case {
        int kind;
        std::vector<std::string> expected;
    } cases[] = {
        {SceneRenderJob::KIND_DEPTH,
         {"j.prepare", "j.execute live", "bind", "clear 0,0,1,1", "e.Depth:3", "unbind resolve", "j.deleted"}},
        {SceneRenderJob::KIND_SHADOW_MAP,
         {"begin pass 1", "j.prepare", "j.execute live", "bind", "clear 0,0,1,1", "e.Depth:2", "unbind resolve",
          "j.deleted", "end pass 1"}},
        {SceneRenderJob::KIND_FORWARD_SCENE,
         {"j.prepare", "j.execute live", "e.Prepass:0", "hud.Prepass:0", "bind", "clear 0,0,1,1", "begin pass 2",
          "e.Render:0", "hud.Render:0", "unbind resolve", "end pass 2", "j.deleted"}},
        {SceneRenderJob::KIND_DEFERRED_SCENE,
         {"j.prepare", "j.execute live", "e.Prepass:1", "hud.Prepass:1", "beginMRT", "bind", "clear 0,0,1,1",
          "begin pass 2", "e.Render:1", "endMRT", "hud.Render:0", "unbind resolve", "end pass 2", "j.deleted"}},
        {SceneRenderJob::KIND_TERRAIN_COLOR_CACHE,
         {"j.prepare", "j.execute live", "bind", "clear 0,0,1,1", "begin pass 6", "e.Render:4", "unbind resolve",
          "end pass 6", "j.deleted"}},
        {SceneRenderJob::KIND_TERRAIN_HEIGHT_CACHE,
         {"j.prepare", "j.execute live", "bind", "clear 0,0,1,1", "begin pass 5", "e.Render:5", "unbind resolve",
          "end pass 5", "j.deleted"}},
        {SceneRenderJob::KIND_CUSTOM, {"j.prepare", "j.execute live", "j.deleted"}},
    };
    for (const Case& c : cases) {
        calls().clear();
        // The scene takes over the raw pointer and deletes the job once it has run, which is the
        // "j.deleted" in each expected list. The job must not be touched after executeRenderJobs.
        LoggedJob* j = new LoggedJob("j", c.kind);
        j->target_ = target_;
        scene().addRenderJob(j);
        scene().executeRenderJobs();
        EXPECT_EQ(calls(), c.expected) << "kind " << c.kind;
    }
}

// The job without a target is already deleted while recording, so it never reaches the recorded
// list. The custom job is only prepared then; it executes and is deleted during playback.
TEST_F(Scene3DTest, AJobWithoutTargetIsDroppedUnlessItIsACustomPass) {
    scene().addEntity(probe("e", 4));
    LoggedJob* plain = new LoggedJob("plain", SceneRenderJob::KIND_FORWARD_SCENE);
    LoggedJob* custom = new LoggedJob("custom", SceneRenderJob::KIND_CUSTOM);
    scene().addRenderJob(plain);
    scene().addRenderJob(custom);
    scene().recordRenderJobs();
    EXPECT_EQ(indexOf("plain.deleted") >= 0, true);
    EXPECT_EQ(indexOf("custom.deleted"), -1);
    EXPECT_EQ(scene().getRecordedJobCount(), 2u);  // the custom pass and the sentinel
    calls().clear();
    scene().playbackRenderJobs();
    EXPECT_EQ(calls(), (std::vector<std::string>{"custom.execute live", "custom.deleted"}));
}

// A custom job between the shadow jobs and the scene view does not close the shadow pass. The one
// pass opens before s1 is prepared, stays open until c is deleted, and ends before v is prepared.
TEST_F(Scene3DTest, ShadowMapPassSpansShadowAndCustomJobsUpToTheSceneView) {
    const int kinds[] = {SceneRenderJob::KIND_SHADOW_MAP, SceneRenderJob::KIND_SHADOW_MAP, SceneRenderJob::KIND_CUSTOM,
                         SceneRenderJob::KIND_FORWARD_SCENE};
    const char* names[] = {"s1", "s2", "c", "v"};
    for (int i = 0; i < 4; ++i) {
        LoggedJob* j = new LoggedJob(names[i], kinds[i]);
        j->target_ = target_;
        scene().addRenderJob(j);
    }
    scene().executeRenderJobs();
    const long begin = indexOf("begin pass 1"), end = indexOf("end pass 1");
    // indexOf gives -1 for a call that is not in the log, and -1 would satisfy the "less than"
    // below. The count makes sure that the pass really began, and began once.
    EXPECT_EQ(countCalls("begin pass 1"), 1u);
    EXPECT_LT(begin, indexOf("s1.prepare"));
    EXPECT_GT(end, indexOf("c.deleted"));
    EXPECT_LT(end, indexOf("v.prepare"));
}

// The jobs are queued in the order late, main, first, so the order they run in can only come from
// their lists.
TEST_F(Scene3DTest, JobListsRunInStageOrderAndJobsQueuedWhileRunningWaitForTheNextFrame) {
    LoggedJob* late = new LoggedJob("late", SceneRenderJob::KIND_CUSTOM);
    LoggedJob* first = new LoggedJob("first", SceneRenderJob::KIND_CUSTOM);
    LoggedJob* main = new LoggedJob("main", SceneRenderJob::KIND_CUSTOM);
    // This adds to the list that main itself came from while that list is being run. The new job
    // must neither run in this frame nor get lost: it is still queued, as the one job of the
    // default list, when executeRenderJobs returns.
    main->on_execute_ = [this]() { scene().addRenderJob(new LoggedJob("next", SceneRenderJob::KIND_CUSTOM)); };
    scene().addRenderJob(late, Scene3D::RJS_LAST);
    scene().addRenderJob(main, Scene3D::RJS_DEFAULT);
    scene().addRenderJob(first, Scene3D::RJS_FIRST);
    scene().executeRenderJobs();
    EXPECT_LT(indexOf("first.execute live"), indexOf("main.execute live"));
    EXPECT_LT(indexOf("main.execute live"), indexOf("late.execute live"));
    EXPECT_EQ(indexOf("next.execute live"), -1);
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 1u);
}

// The sentinel is recorded even for an empty frame. It gives waitForJobs something to find and
// playback an end to stop at, and playback takes it off the list again, so the count goes from 1
// to 0.
TEST_F(Scene3DTest, AFrameWithoutJobsRecordsOnlyTheSentinel) {
    scene().RecordScenes();
    EXPECT_EQ(scene().getRecordedJobCount(), 1u);
    EXPECT_TRUE(scene().waitForJobs());
    scene().playbackRenderJobs();
    EXPECT_EQ(scene().getRecordedJobCount(), 0u);
    EXPECT_TRUE(calls().empty());
}

// Each round records one custom job and one sentinel, 4 entries in all. Playback stops after the
// first sentinel, which leaves b and its own sentinel, 2 entries, for the next call.
TEST_F(Scene3DTest, PlaybackConsumesExactlyOneFrame) {
    for (const char* name : {"a", "b"}) {
        scene().addRenderJob(new LoggedJob(name, SceneRenderJob::KIND_CUSTOM));
        scene().recordRenderJobs();
    }
    EXPECT_EQ(scene().getRecordedJobCount(), 4u);
    scene().playbackRenderJobs();
    EXPECT_EQ(indexOf("a.deleted") >= 0, true);
    EXPECT_EQ(indexOf("b.execute live"), -1);
    EXPECT_EQ(scene().getRecordedJobCount(), 2u);
}

// In playback the view of viewport 0 clears 0,0,1,1 in place of its left half, so its own
// rectangle never shows up as a clear. Viewport 1 still clears just the right half.
TEST_F(Scene3DTest, SplitScreenPlaybackClearsTheWholeTargetOnlyForViewportZero) {
    for (int i = 0; i < 2; ++i) cameras_->SetViewportCamera(i, camera());
    gfx_->SetViewport(0, {0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(1, {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(2, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    gfx_->SetViewport(3, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    scene().RecordScenes();
    scene().playbackRenderJobs();
    EXPECT_EQ(countCalls("clear 0,0,1,1"), 1u);
    EXPECT_EQ(countCalls("clear 0.5,0,0.5,1"), 1u);
    EXPECT_EQ(countCalls("clear 0,0,0.5,1"), 0u);
    // Without the render thread each view clears its own rectangle.
    calls().clear();
    scene().processScene();
    scene().executeRenderJobs();
    EXPECT_EQ(countCalls("clear 0,0,0.5,1"), 1u);
    EXPECT_EQ(countCalls("clear 0.5,0,0.5,1"), 1u);
}

// With the render thread, split-screen's whole-target clear belongs to the first player's scene view alone: the
// first player's shadow jobs, each in its own part of one target, clear only their parts.
TEST_F(Scene3DTest, SplitScreenPlaybackLeavesShadowJobsOfViewportZeroToTheirOwnRectangles) {
    for (int i = 0; i < 2; ++i) cameras_->SetViewportCamera(i, camera());
    gfx_->SetViewport(0, {0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(1, {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f});
    gfx_->SetViewport(2, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    gfx_->SetViewport(3, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    ref_ptr<AbstractRenderTarget> atlas(new FakeTarget());
    for (int cascade = 0; cascade < 3; ++cascade) {
        SceneRenderJob* job = new SceneRenderJob();
        job->kind_ = SceneRenderJob::KIND_SHADOW_MAP;
        job->target_ = atlas;
        // The jobs carry the first player's viewport index on purpose. If the index alone decided
        // on the whole-target clear, each of them would clear all of the atlas and wipe the parts
        // drawn before it.
        job->viewport_index_ = 0;
        // The cascades start at 0.25 * 0 = 0, 0.25 * 1 = 0.25 and 0.25 * 2 = 0.5, each a quarter
        // wide, so the three clears in the log can be told apart.
        job->viewport_ = ViewportDesc{0.25f * static_cast<float>(cascade), 0.0f, 0.25f, 1.0f, 0.0f, 1.0f};
        scene().addRenderJob(job, Scene3D::RJS_FIRST);
    }
    // Jobs queued beforehand stay in their list when RecordScenes adds the views, so the shadow
    // jobs are recorded in the same frame as the two players' views.
    scene().RecordScenes();
    calls().clear();
    scene().playbackRenderJobs();
    EXPECT_EQ(countCalls("clear 0,0,0.25,1"), 1u);
    EXPECT_EQ(countCalls("clear 0.25,0,0.25,1"), 1u);
    EXPECT_EQ(countCalls("clear 0.5,0,0.25,1"), 1u);
    // The first player's scene view still clears the whole target, once.
    EXPECT_EQ(countCalls("clear 0,0,1,1"), 1u);
}

// One job has moved on to the recorded list and the other still waits in its queue, so both places
// have to be emptied. A count of exactly one deletion for each shows that no job is leaked or
// deleted twice.
TEST_F(Scene3DTest, ClearRenderJobsDropsQueuedAndRecordedJobs) {
    scene().addRenderJob(new LoggedJob("recorded", SceneRenderJob::KIND_CUSTOM));
    scene().recordRenderJobs();
    scene().addRenderJob(new LoggedJob("queued", SceneRenderJob::KIND_CUSTOM));
    scene().clearRenderJobs();
    EXPECT_EQ(countCalls("recorded.deleted"), 1u);
    EXPECT_EQ(countCalls("queued.deleted"), 1u);
    EXPECT_EQ(indexOf("recorded.execute live"), -1);
    EXPECT_EQ(scene().getRecordedJobCount(), 0u);
    EXPECT_EQ(scene().getQueuedJobCount(Scene3D::RJS_DEFAULT), 0u);
    // The next frame starts from empty lists.
    scene().RecordScenes();
    EXPECT_EQ(scene().getRecordedJobCount(), 1u);
}

// The log holds the deletions and nothing else, so the jobs are not even prepared. The lists are
// emptied in stage order, RJS_FIRST before the default one, and the skipped frame is counted.
TEST_F(Scene3DTest, SkipRenderDeletesQueuedJobsUnexecuted) {
    scene().addRenderJob(new LoggedJob("a", SceneRenderJob::KIND_CUSTOM), Scene3D::RJS_FIRST);
    scene().addRenderJob(new LoggedJob("b", SceneRenderJob::KIND_CUSTOM));
    gfx_->SkipRender();
    EXPECT_EQ(calls(), (std::vector<std::string>{"a.deleted", "b.deleted"}));
    EXPECT_EQ(gfx_->getSkippedFrames(), 1u);
}

namespace {
// The graphics engine owns this hook, so the counts live in the test and are reached through
// pointers. Both integers must outlive the last call made to the hook.
struct CountingShadows : ShadowMapHook {
    CountingShadows(int* frames, int* skipped) : frames_(frames), skipped_(skipped) {}
    bool init(AbstractRenderer*, int) override { return true; }
    void renderShadowFrame(Scene3D&) override { ++*frames_; }
    void skipShadowFrame() override { ++*skipped_; }
    int* frames_;
    int* skipped_;
};
}  // namespace

// A frame without shadow views says so, so the lights do not read an older frame's maps.
TEST_F(Scene3DTest, CalculateShadowsCountsWhenRecordingToo) {
    // Render and RecordScenes each make one decision about shadows, so every case adds up to two:
    // two skips with shadows off, two rendered frames with them on. Each path must call exactly
    // one of the two methods.
    int frames = 0, skipped = 0;
    gfx_->setShadowMapEngine(std::make_unique<CountingShadows>(&frames, &skipped));
    cameras_->SetViewportCamera(0, camera());
    struct Case {
        bool shadows;
        int expected;
        int expectedSkips;
    } cases[] = {{false, 0, 2}, {true, 2, 0}};
    for (const Case& c : cases) {
        frames = 0;
        skipped = 0;
        gfx_->getPerformanceSettings()->calculateShadows(c.shadows);
        scene().Render();
        scene().RecordScenes();
        // Drops the job that RecordScenes has just recorded, so that it does not carry over into
        // the next case.
        scene().clearRenderJobs();
        EXPECT_EQ(frames, c.expected) << c.shadows;
        EXPECT_EQ(skipped, c.expectedSkips) << c.shadows;
    }
}

namespace {
// Adds one entity that queues a draw command in each of three stages: 4 for the scene, 21 for the
// lighting and 27 for the late stages. The base SetUp has to run first, as scene() is used here,
// and the effects are registered before gfx::Init.
class DrawingScene : public Scene3DTest {
protected:
    void SetUp() override {
        Scene3DTest::SetUp();
        for (int stage : {4, 21, 27}) gfx::Register(new StageEffect("stage" + std::to_string(stage), stage));
        gfx::Init();
        scene().addEntity(ref_ptr<AbstractEntity>(new DrawingEntity("drawer", 4, {"stage4", "stage21", "stage27"})));
    }
};
}  // namespace

// Recording a forward or a deferred view leaves none of the three commands in the live queues,
// while a depth job takes only stage 4 and leaves 21 and 27, so 2. Being taken does not mean being
// played: stage 27 is drawn in none of the cases, and stage 21 only in the deferred one.
TEST_F(DrawingScene, RecordingPullsTheStagesOfItsKind) {
    struct Case {
        int kind;
        unsigned leftLive;  // commands of stages the kind does not record
        std::vector<std::string> played;
    } cases[] = {
        {SceneRenderJob::KIND_FORWARD_SCENE, 0, {"draw4"}},
        {SceneRenderJob::KIND_DEFERRED_SCENE, 0, {"draw4", "draw21"}},
        {SceneRenderJob::KIND_DEPTH, 2, {"draw4"}},
    };
    for (const Case& c : cases) {
        calls().clear();
        scene().addRenderJob(job(c.kind));
        scene().recordRenderJobs();
        EXPECT_EQ(gfx::CountDrawCommands(1, 31), c.leftLive) << c.kind;
        // Empties what the depth job left, so that playback cannot draw from the live queues and
        // the next case counts from zero.
        gfx::ClearDrawCommands();
        ASSERT_EQ(scene().getRecordedJobCount(), 2u);
        // Playback draws the scene stages and the lighting stages; the late
        // stages belong to the post effects, which replay them themselves.
        Effect::Tools()->setRecordedRenderJob(nullptr);
        calls().clear();
        scene().playbackRenderJobs();
        std::vector<std::string> draws;
        for (const std::string& call : calls()) {
            // A search from position 0 backwards can match only at the start of the string, so
            // this keeps the draws and drops the binds, clears and passes.
            if (call.rfind("draw", 0) == 0) draws.push_back(call);
        }
        EXPECT_EQ(draws, c.played) << c.kind;
    }
}

// Stage 21 ends up with one recorded and one live command. Playback must draw the recorded one and
// leave the other alone: one "draw21" in the log and one command still queued.
TEST_F(DrawingScene, LightingStagesAreReplayedNotTakenFromTheLiveQueues) {
    scene().addRenderJob(job(SceneRenderJob::KIND_DEFERRED_SCENE));
    scene().recordRenderJobs();
    // The main thread goes on with the next frame and queues live commands.
    gfx::GetEffect("stage21")->addDrawCommand(fakeChunk(), EffectParams());
    calls().clear();
    scene().playbackRenderJobs();
    EXPECT_EQ(countCalls("draw21"), 1u);
    // The next frame's command is still queued.
    EXPECT_EQ(gfx::CountDrawCommands(21, 21), 1u);
    // The live command was left queued on purpose and has to go before the next test counts.
    gfx::ClearDrawCommands();
}

// The scene view is played first and draws from its recording, the custom pass after it from the
// live queue. The recorded job must therefore be unset in between; otherwise the custom pass would
// replay the scene view's commands and leave its own queued.
TEST_F(DrawingScene, ACustomPassInPlaybackDrawsItsLiveCommands) {
    LoggedJob* capture = new LoggedJob("capture", SceneRenderJob::KIND_CUSTOM);
    capture->on_execute_ = []() {
        gfx::GetEffect("stage4")->addDrawCommand(fakeChunk(), EffectParams());
        gfx::ExecuteDrawCommands(1, 19, true);
    };
    scene().addRenderJob(job(SceneRenderJob::KIND_FORWARD_SCENE));
    scene().addRenderJob(capture);
    scene().recordRenderJobs();
    // With the live queues empty before playback, the count of 0 at the end shows that the custom
    // pass used up the command it queued itself.
    gfx::ClearDrawCommands();
    calls().clear();
    scene().playbackRenderJobs();
    EXPECT_EQ(countCalls("capture.execute live"), 1u);
    // One draw replayed for the scene view, one live for the custom pass.
    EXPECT_EQ(countCalls("draw4"), 2u);
    EXPECT_EQ(gfx::CountDrawCommands(1, 19), 0u);
    EXPECT_EQ(Effect::Tools()->getRecordedRenderJob(), nullptr);
}

namespace {
// Stands in for the post-effect engine and keeps the permission to draw on the screen. The
// permission has to come before the chain and lasts for one chain: after allowScreenForNextChain
// the next renderPostEffects sets on_screen_, and a further chain without a new permission sets it
// back to false.
struct LoggedPostEffects : PostEffectHook {
    bool init(const std::string& file) override {
        note("post.init " + file);
        return true;
    }
    void renderPostEffects(AbstractRenderTarget*, const ViewportDesc& viewport) override {
        note("post " + describe(viewport) + ":" + std::to_string(Effect::getEffectType()));
        on_screen_ = allowed_ && draws_to_screen_;
        allowed_ = false;
    }
    void blitTargetToScreen(AbstractRenderTarget*) override { note("blit"); }
    void allowScreenForNextChain() override {
        note("post.allowScreen");
        allowed_ = true;
    }
    bool pictureOnScreen() const override { return on_screen_; }

    // Whether a chain allowed the screen draws its picture there.
    bool draws_to_screen_ = true;
    bool allowed_ = false;
    bool on_screen_ = false;
};

// A target that logs its depth buffer's attachment.
class DepthLoggingTarget : public FakeTarget {
public:
    // The size is written into the description because the screen is allowed only if the main
    // target and the post-effect target measure the same.
    DepthLoggingTarget(const std::string& name, uint32_t width, uint32_t height) : name_(name) {
        desc_.width = width;
        desc_.height = height;
    }
    void bindDepth() override { note(name_ + ".bindDepth"); }
    void unbindDepth() override { note(name_ + ".unbindDepth"); }

private:
    std::string name_;
};
}  // namespace

// Only the frame's last job of the main target may put its chain's picture into the back buffer, and only a
// scene view of the whole target the size of the post-effect target (the back buffer's).
TEST_F(Scene3DTest, OnlyTheLastWholeViewOfTheMainTargetMayPutItsPictureOnTheScreen) {
    auto* post = new LoggedPostEffects();
    gfx_->setPostEffectEngine(std::unique_ptr<PostEffectHook>(post));
    // It has the same size as the main target, so only its identity can tell the two apart.
    const ref_ptr<AbstractRenderTarget> other(new DepthLoggingTarget("other", 64, 64));
    const ViewportDesc whole{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, left{0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f},
        right{0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    struct View {
        int kind;
        bool main;
        ViewportDesc viewport;
    };
    struct Case {
        const char* name;
        std::vector<View> views;
        int post_width;  // of a square post-effect target (the main one is 64 wide); 0: none
        long allowed;    // the view allowed the screen; -1: none
    };
    const int F = SceneRenderJob::KIND_FORWARD_SCENE, D = SceneRenderJob::KIND_DEFERRED_SCENE,
              S = SceneRenderJob::KIND_SHADOW_MAP;
    // In the third case the later job does not count because it draws to another target, so the
    // main view is still the last of its own. In split screen the last job is the right half,
    // which is not the whole target. A shadow job aimed at the main target takes the last place
    // from the view, and 32 against 64 fails on size alone.
    const Case cases[] = {
        {"one deferred view", {{D, true, whole}}, 64, 0},
        {"one forward view", {{F, true, whole}}, 64, 0},
        {"a view of another target after it", {{S, false, whole}, {D, true, whole}, {F, false, whole}}, 64, 1},
        {"split screen", {{D, true, left}, {D, true, right}}, 64, -1},
        {"a view of part of the target", {{D, true, right}}, 64, -1},
        {"another job of the main target after it", {{D, true, whole}, {S, true, whole}}, 64, -1},
        {"a post-effect target of another size", {{D, true, whole}}, 32, -1},
        {"no post-effect target", {{D, true, whole}}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto side = static_cast<uint32_t>(c.post_width);
        Effect::Tools()->setPostEffectRenderTarget(
            side ? ref_ptr<AbstractRenderTarget>(new DepthLoggingTarget("post", side, side))
                 : ref_ptr<AbstractRenderTarget>());
        std::vector<SceneRenderJob*> jobs;
        for (const View& v : c.views) {
            SceneRenderJob* j = job(v.kind);
            if (!v.main) j->target_ = other;
            j->viewport_ = v.viewport;
            jobs.push_back(j);
            scene().addRenderJob(j);
        }
        calls().clear();
        scene().executeRenderJobs();
        EXPECT_EQ(countCalls("post.allowScreen"), c.allowed >= 0 ? 1u : 0u);
        if (c.allowed >= 0) {
            // The permission holds for the next chain, so it has to be in the log before the chain
            // runs.
            EXPECT_LT(indexOf("post.allowScreen"), indexOf("post 0,0,1,1:0"));
        }
    }
    Effect::Tools()->setPostEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
}

// With the picture on the screen, what the view draws after the chain goes there too, over the scene's depth.
TEST_F(Scene3DTest, ThePostScenePassDrawsOverTheScenesDepthWhenThePictureIsOnTheScreen) {
    // The engine passes to gfx_, but the raw pointer stays valid as long as gfx_ keeps it. The
    // loop below uses it to switch draws_to_screen_.
    auto* post = new LoggedPostEffects();
    gfx_->setPostEffectEngine(std::unique_ptr<PostEffectHook>(post));
    const ref_ptr<DepthLoggingTarget> main(new DepthLoggingTarget("main", 64, 64));
    Effect::Tools()->setMainRenderTarget(main);
    Effect::Tools()->setPostEffectRenderTarget(new FakeTarget());
    scene().addEntity(probe("hud", 15));
    for (bool onScreen : {true, false}) {
        SCOPED_TRACE(onScreen ? "on the screen" : "in the scene target");
        post->draws_to_screen_ = onScreen;
        SceneRenderJob* view = job(SceneRenderJob::KIND_DEFERRED_SCENE);
        // The view must use the same object that was set as the main render target; otherwise it
        // would not count as a view of the main target and would not be allowed the screen.
        view->target_ = main;
        scene().addRenderJob(view);
        calls().clear();
        scene().executeRenderJobs();
        const long hud = indexOf("hud.Render:0");
        ASSERT_GE(hud, 0);
        // On the screen, the depth of the scene target is attached after the chain and taken off
        // once "hud" is drawn. If the picture stays in the scene target, nothing is attached: the
        // permission was given, but pictureOnScreen() says no, and that answer decides.
        if (onScreen) {
            EXPECT_LT(indexOf("post 0,0,1,1:0"), indexOf("main.bindDepth"));
            EXPECT_LT(indexOf("main.bindDepth"), hud);
            EXPECT_LT(hud, indexOf("main.unbindDepth"));
        } else {
            EXPECT_EQ(countCalls("main.bindDepth"), 0u);
            EXPECT_LT(indexOf("post 0,0,1,1:0"), hud);
        }
    }
    Effect::Tools()->setPostEffectRenderTarget(ref_ptr<AbstractRenderTarget>());
}

// The same order must hold on both ways through the scene, executed directly and played back from
// a recording. The chain gets the view's own rectangle, and the ":0" shows that the deferred type
// is no longer set when it runs.
TEST_F(Scene3DTest, PostEffectsRunAfterTheLightingAndBeforeThePostScenePass) {
    gfx_->setPostEffectEngine(std::make_unique<LoggedPostEffects>());
    scene().addEntity(probe("e", 4));
    scene().addEntity(probe("hud", 15));
    for (bool recorded : {false, true}) {
        calls().clear();
        SceneRenderJob* view = job(SceneRenderJob::KIND_DEFERRED_SCENE);
        view->viewport_ = {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
        scene().addRenderJob(view);
        if (recorded) {
            scene().recordRenderJobs();
            scene().playbackRenderJobs();
        } else {
            scene().executeRenderJobs();
        }
        const long post = indexOf("post 0.5,0,0.5,1:0");
        // Stops here if the chain did not run, because an index of -1 would pass the last
        // comparison.
        ASSERT_GE(post, 0) << recorded;
        EXPECT_LT(indexOf("endMRT"), post);
        EXPECT_LT(post, indexOf("hud.Render:0"));
    }
}
