/*
 * Tests how a four-slot camera engine binds, moves and renders its viewport cameras, and how a
 * debug camera takes over all slots. The engine asks a fake for screen size, viewport rectangles
 * and triggered actions, so a test changes that fake and then runs a frame pass. Cameras that
 * count their calls show which ones the pass reached, and their x position shows how far they
 * went. The surroundings must be set before any pass runs; the fixture does this for its own
 * engine, and the toggle test does it for the engines it builds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Graphics/cameras/CameraEngine.h"
#include "Scene/FrameClock.h"
#include "TestSupport/LogCapture.h"

namespace {
// Counts its moves; each move walks it one unit along x.
class CountingCamera : public AbstractCamera {
public:
    CountingCamera() : AbstractCamera("CountingCamera") {}
    void FrameMove(const FrameContext&) override {
        ++moves;
        // Works on the pose already held, so a pose set by a test or copied by a toggle is kept
        // and shifted: from x = 40, two moves give 42.
        matrix_t m = GetCameraMatrix();
        m.setTrans(m.getTrans() + Point3D(1.0f, 0.0f, 0.0f));
        SetCameraMatrix(m);
    }
    void Render() override { ++renders; }
    int moves = 0;
    int renders = 0;
};

class FakeSurroundings : public CameraEngine::Surroundings {
public:
    bool getScreen(int& width, int& height) override {
        width = screen_width;
        height = screen_height;
        return true;
    }
    // The array has four entries and the index is not checked, so it must stay within 0 to 3.
    ViewportDesc getViewport(int index) override { return viewports[index]; }
    // An action counts as triggered for as long as its name is in the set, so a test has to take
    // it out again to end the press.
    bool isActionTriggered(const std::string& action) override { return triggered.count(action) > 0; }

    int screen_width = 1280;
    int screen_height = 720;
    // Only viewport 0 has a size, the full screen; a test that needs a split screen overwrites the
    // entries before its frame pass.
    ViewportDesc viewports[4] = {{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f},
                                 {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
                                 {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
                                 {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    std::set<std::string> triggered;
};

class CameraEngineTest : public ::testing::Test {
protected:
    void SetUp() override { engine_.setSurroundings(&surroundings_); }
    // The caller's reference keeps the camera alive after a slot lets go of it, so its state can
    // still be checked.
    ref_ptr<CountingCamera> camera() { return new CountingCamera(); }
    // One press lasts one paused pass. Without the clear, the next pass would see the action again
    // and toggle back.
    void pressToggle() {
        surroundings_.triggered.insert("ToggleFreeCam");
        engine_.FrameMovePaused(FrameClock::frame());
        surroundings_.triggered.clear();
    }

    // Declared before the engine, which is given its address, so it is constructed first and
    // destroyed last.
    FakeSurroundings surroundings_;
    CameraEngine engine_{4};
};
}  // namespace

TEST_F(CameraEngineTest, AFreshEngineHasFourEmptySlots) {
    EXPECT_EQ(engine_.getNumViewports(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(engine_.GetViewportCamera(i)) << i;
    EXPECT_FALSE(engine_.getDebugCam());
    EXPECT_FALSE(engine_.isDebugCamActive());
    EXPECT_EQ(engine_.getDebugControllerIndex(), 0u);
    // Nothing is asserted after this: both passes just have to get through four empty slots.
    engine_.FrameMove(FrameClock::frame());
    engine_.Render();
}

TEST_F(CameraEngineTest, FrameMoveMovesEachCameraAndGivesItItsViewportsAspect) {
    ref_ptr<CountingCamera> left = camera(), right = camera(), hidden = camera();
    surroundings_.viewports[0] = {0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    surroundings_.viewports[1] = {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    engine_.SetViewportCamera(0, left);
    engine_.SetViewportCamera(1, right);
    engine_.SetViewportCamera(2, hidden);
    engine_.FrameMove(FrameClock::frame());
    EXPECT_EQ(left->moves, 1);
    EXPECT_EQ(hidden->moves, 1);
    // Half of 1280 is 640 pixels across and the full 720 down, so the aspect is 640 / 720, about
    // 0.89.
    EXPECT_FLOAT_EQ(left->getAspectRatio(), 640.0f / 720.0f);
    EXPECT_FLOAT_EQ(right->getAspectRatio(), 640.0f / 720.0f);
    EXPECT_TRUE(left->hasValidFrustum());
    // A viewport of no size keeps its camera's projection from before.
    EXPECT_FLOAT_EQ(hidden->getAspectRatio(), AbstractCamera::kDefaultAspect);
    EXPECT_FALSE(hidden->hasValidFrustum());
    engine_.Render();
    EXPECT_EQ(left->renders, 1);
    EXPECT_EQ(hidden->renders, 1);
}

TEST_F(CameraEngineTest, ReplacingASlotMovesTheBinding) {
    ref_ptr<CountingCamera> a = camera(), b = camera();
    engine_.SetViewportCamera(1, a);
    EXPECT_TRUE(a->isBoundToAnyViewport());
    EXPECT_EQ(a->GetViewportID(), 1);
    engine_.SetViewportCamera(1, b);
    EXPECT_FALSE(a->isBoundToAnyViewport());
    // The ID outlives the binding, so it cannot tell whether a camera is still in a slot;
    // isBoundToAnyViewport can.
    EXPECT_EQ(a->GetViewportID(), 1);
    EXPECT_TRUE(b->isBoundToAnyViewport());
    EXPECT_EQ(b->GetViewportID(), 1);
    EXPECT_EQ(engine_.GetViewportCamera(1).get(), b.get());
}

TEST_F(CameraEngineTest, RegistryKeepsTheFirstCameraOfAName) {
    ref_ptr<CountingCamera> a = camera(), b = camera();
    EXPECT_TRUE(engine_.RegisterCam(a, "X"));
    EXPECT_FALSE(engine_.RegisterCam(b, "X"));
    EXPECT_EQ(engine_.GetRegisteredCamera("X").get(), a.get());
    EXPECT_FALSE(engine_.GetRegisteredCamera("Y"));
    engine_.SetViewportCamera(3, "X");
    EXPECT_EQ(engine_.GetViewportCamera(3).get(), a.get());
    // An unknown name leaves the slot as it was instead of emptying it.
    engine_.SetViewportCamera(3, "Y");
    EXPECT_EQ(engine_.GetViewportCamera(3).get(), a.get());
}

TEST_F(CameraEngineTest, ToggleWithOrWithoutSlotZero) {
    struct Case {
        const char* what;
        bool slotZero;
    } cases[] = {{"slot 0 empty", false}, {"slot 0 set", true}};
    for (const Case& c : cases) {
        // A new engine for each case, so no slot or active debug camera carries over from the one
        // before.
        CameraEngine engine(4);
        engine.setSurroundings(&surroundings_);
        ref_ptr<CountingCamera> debug = camera();
        matrix_t own;
        own.setTrans(Point3D(-5, 6, 7));
        debug->SetCameraMatrix(own);
        ref_ptr<CountingCamera> main = camera();
        matrix_t view;
        view.setTrans(Point3D(40, 2, 9));
        main->SetCameraMatrix(view);
        if (c.slotZero) engine.SetViewportCamera(0, main);
        engine.setDebugCam(debug);
        engine.toggleDebugCam(2);
        EXPECT_TRUE(engine.isDebugCamActive()) << c.what;
        EXPECT_EQ(engine.getDebugControllerIndex(), 2u);
        // Switching on copies the pose of slot 0's camera, x = 40; with that slot empty the debug
        // camera stays at its own x = -5.
        const Point3D expected = c.slotZero ? Point3D(40, 2, 9) : Point3D(-5, 6, 7);
        EXPECT_EQ(debug->getPosition().x, expected.x) << c.what;
        // While the debug camera is active it answers for every slot, even those never filled, so
        // the checks on main below use the test's own pointer.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(engine.GetViewportCamera(i).get(), debug.get()) << c.what;
        // While paused only the debug camera moves.
        engine.FrameMovePaused(FrameClock::frame());
        EXPECT_EQ(debug->moves, 1);
        EXPECT_EQ(main->moves, 0);
        // The viewport cameras go on moving under it.
        engine.FrameMove(FrameClock::frame());
        EXPECT_EQ(main->moves, c.slotZero ? 1 : 0);
        EXPECT_EQ(debug->moves, 2);
        // Read after both moves, so the last check compares with where the camera got to, not with
        // where the toggle put it.
        const Point3D last = debug->getPosition();
        engine.toggleDebugCam(0);
        EXPECT_FALSE(engine.isDebugCamActive());
        // Switching off uncovers what the slot held before: main, or nothing where it was empty.
        EXPECT_EQ(engine.GetViewportCamera(0).get(), c.slotZero ? main.get() : nullptr);
        EXPECT_EQ(debug->getPosition().x, last.x) << "the debug camera keeps its last pose";
    }
}

TEST_F(CameraEngineTest, TheToggleActionUsesControllerZeroAndNeedsADebugCamera) {
    // The controller index is stored even though there is no debug camera to switch on, and the
    // press below sets it back to 0 in the same way.
    engine_.toggleDebugCam(2);
    EXPECT_EQ(engine_.getDebugControllerIndex(), 2u);
    EXPECT_FALSE(engine_.isDebugCamActive());
    pressToggle();
    EXPECT_EQ(engine_.getDebugControllerIndex(), 0u);
    EXPECT_FALSE(engine_.isDebugCamActive());

    ref_ptr<CountingCamera> debug = camera();
    engine_.setDebugCam(debug);
    engine_.toggleDebugCam(3);
    pressToggle();  // off again
    EXPECT_FALSE(engine_.isDebugCamActive());
    // The toggle is handled before the cameras move: the press that switched off moved nothing and
    // this one moves the camera at once, which gives the single move expected below.
    pressToggle();
    EXPECT_TRUE(engine_.isDebugCamActive());
    EXPECT_EQ(engine_.getDebugControllerIndex(), 0u);
    // The debug camera moves in the same pass and takes viewport 0's aspect.
    EXPECT_EQ(debug->moves, 1);
    EXPECT_FLOAT_EQ(debug->getAspectRatio(), 1280.0f / 720.0f);
}

TEST_F(CameraEngineTest, ASlotOutsideTheEngineAnswersAnEmptyCameraLogged) {
    LogCapture log;
    ref_ptr<CountingCamera> a = camera();
    engine_.SetViewportCamera(7, a);
    EXPECT_FALSE(a->isBoundToAnyViewport());
    // Slots run from 0 to 3, so 4 is the first index past the end.
    EXPECT_FALSE(engine_.GetViewportCamera(4));
    EXPECT_FALSE(engine_.GetViewportCamera(-1));
    // Writing into the answer reaches no slot.
    engine_.GetViewportCamera(4) = a;
    // A second lookup must come back empty again, whatever was assigned to the answer of the
    // first.
    EXPECT_FALSE(engine_.GetViewportCamera(4));
    EXPECT_TRUE(log.has({"no viewport camera slot 4"}));
    EXPECT_TRUE(log.has({"no viewport camera slot 7"}));
}
