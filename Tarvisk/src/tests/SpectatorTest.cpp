/*
 * Checks whom a spectator player watches, which camera its viewport shows and where the free
 * camera may fly. The fixture's step polls the input service, advances the car fixture and then
 * updates one spectator controller, so a scripted key press travels from input through the
 * controller to the spectator and its cameras. Tests that need no controller call the spectator
 * directly and move the free camera by writing its matrix. Spectators, controller and viewport
 * share one camera engine, which the fixture owns as a raw pointer.
 */
#include <gtest/gtest.h>
#include <win32/win32_input.h>

#include <string>
#include <vector>

#include "Input/InputEngine.h"
#include "Graphics/AbstractTerrain.h"
#include "Scene/MessageEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "KestruneCarTestSupport.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "Tarvisk/hud/SpectatorPlayerHUD.h"
#include "Tarvisk/players/HumanSpectatorController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"

namespace {

using kestrune_car_test::CarFixture;

const std::string kSpectatorScript = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/input/human_spectator.input";

// Ground at height 10 everywhere.
class RaisedTerrain : public AbstractTerrain {
public:
    static constexpr float kHeight = 10.0f;
    // Nothing is loaded from a file: heights come from getHeight alone, which gives the same
    // answer for any position.
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    ENTITY_TYPE_OPERATIONS(RaisedTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool getHeight(float, float, float& height) const override {
        height = kHeight;
        return true;
    }
};

// The level's terrain for one scope.
struct CurrentTerrain {
    // Points the global at the terrain without owning it, so the terrain must outlive this object.
    // The destructor sets null rather than the earlier value, so two of these must not nest.
    explicit CurrentTerrain(AbstractTerrain* terrain) { AbstractTerrain::current_terrain_ = terrain; }
    ~CurrentTerrain() { AbstractTerrain::current_terrain_ = nullptr; }
};

class SpectatorTest : public CarFixture {
protected:
    // The window handle is read from renderer_, so the base set-up has to come before the input
    // service is opened. The poll here uses the starting clock of 10.0; the first step polls at
    // 10.1.
    void SetUp() override {
        platform::input::reset();
        CarFixture::SetUp();
        cameras_ = new CameraEngine(4);
        free_camera_ = new KestruneKillCamera();
        cameras_->setDebugCam(free_camera_);
        controllers_ = new PlayerControllerManager();
        // Keys come through the input service, opened on the window; its first poll acquires the keyboard.
        inputAccess()->Initialize(renderer_->getWindowHandle());
        inputAccess()->pollInputDevices(clock_, msgAccess());
    }
    // Drops the fixture's references to the controller and the spectators before deleting
    // cameras_, since both were handed that raw pointer.
    void TearDown() override {
        controller_ = ref_ptr<HumanSpectatorController>();
        controllers_ = ref_ptr<PlayerControllerManager>();
        spectators_.clear();
        free_camera_ = ref_ptr<AbstractCamera>();
        delete cameras_;
        cameras_ = nullptr;
        CarFixture::TearDown();
        platform::input::reset();
    }
    // A watching spectator listed with the players, its camera in viewport 0.
    SpectatorGamePlayer* spectator(int slot = 0) {
        // Each call puts its camera in viewport 0, so with two spectators the later one holds the
        // viewport. The entry in spectators_ keeps the returned raw pointer valid until TearDown.
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SPECTATOR;
        d.controller_type = GamePlayerDescription::CT_HUMAN;
        d.player_name = "watcher";
        ref_ptr<SpectatorGamePlayer> s(new SpectatorGamePlayer(d));
        s->setControllerSlot(slot);
        s->setPlayingState(GamePlayerDescription::PS_RACING);
        s->setCameraEngine(cameras_);
        cameras_->SetViewportCamera(0, s->getCamera());
        players_->addPlayer(ref_ptr<GamePlayer>(s.get()));
        spectators_.push_back(s);
        return s.get();
    }
    // The new controller is fetched back through the manager, so call this while the manager has
    // no other. It must run before step(), which uses controller_ without a null check.
    void control(SpectatorGamePlayer* s) {
        controllers_->createHumanSpectatorController(ref_ptr<GamePlayer>(s));
        controller_ = controllers_->findHumanSpectatorController(false);
        controller_->setPlayerManager(players_.get());
        controller_->setCameraEngine(cameras_);
    }
    // car() comes first because the driver is then taken from the end of drivers_. EXPECT is used
    // since a gtest ASSERT cannot stand in a function that returns a value.
    KestruneVehiclePlayer* namedDriver(const std::string& name) {
        EXPECT_NE(car(), nullptr);
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->setPlayerName(name);
        return d;
    }
    // Input is polled before the controller updates, so the controller acts on this frame's keys.
    // The input clock moves by 0.1 where advance and update are given 100.
    void step() {
        clock_ += 0.1;
        inputAccess()->pollInputDevices(clock_, msgAccess());
        advance(100.0);
        controller_->update(100.0f);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }

    CameraEngine* cameras_ = nullptr;
    ref_ptr<AbstractCamera> free_camera_;
    ref_ptr<PlayerControllerManager> controllers_;
    ref_ptr<HumanSpectatorController> controller_;
    std::vector<ref_ptr<SpectatorGamePlayer>> spectators_;
    double clock_ = 10.0;
};

}  // namespace

// The spectator is added between the two drivers, so stepping through the player list has to pass
// over it.
TEST_F(SpectatorTest, TheScriptedPadStepsOncePerHoldWrapsPastSpectatorsAndTogglesTheFreeCameraOnce) {
    ASSERT_TRUE(platform::input::loadScript(kSpectatorScript));
    KestruneVehiclePlayer* first = namedDriver("first");
    SpectatorGamePlayer* s = spectator();
    KestruneVehiclePlayer* last = namedDriver("last");
    control(s);
    struct Checkpoint {
        // Frames to run since the previous checkpoint, not a frame number: the checks fall after
        // frames 1, 6, 10, 14, 19, 23 and 28.
        int frames;
        GamePlayer* target;
        bool free_camera;
    };
    const Checkpoint checkpoints[] = {
        {1, first, false},  // nobody watched: the first driver
        {5, last, false},   // one step for three held frames
        {4, first, false},  // next on the last wraps past the spectator to the first
        {4, last, false},   // previous on the first: the last
        {5, last, true},    // Back held: on once
        {4, last, true},    // next does nothing while the free camera is on
        {5, last, false},   // the key held: off once
    };
    int frame = 0;
    for (const Checkpoint& c : checkpoints) {
        steps(c.frames);
        frame += c.frames;
        EXPECT_EQ(s->getSpectatorTarget().get(), c.target) << "after frame " << frame;
        EXPECT_EQ(cameras_->isDebugCamActive(), c.free_camera) << "after frame " << frame;
    }
}

// control(s) runs while s has the only controller, so the lookup finds that one. Two steps with
// just spectators in the list leave the target empty, and a single step after a driver joins sets
// it.
TEST_F(SpectatorTest, ASpectatorWatchesNobodyUntilADriverExistsAndOneWithoutAPadIsSkipped) {
    SpectatorGamePlayer* s = spectator();
    SpectatorGamePlayer* padless = spectator(7);
    control(s);
    controllers_->createHumanSpectatorController(ref_ptr<GamePlayer>(padless));
    steps(2);
    EXPECT_FALSE(s->getSpectatorTarget());
    KestruneVehiclePlayer* d = namedDriver("driver");
    step();
    EXPECT_EQ(s->getSpectatorTarget().get(), d);
    EXPECT_FALSE(padless->getSpectatorTarget());
}

// The driver has lost its vehicle, yet watching it selects the car camera at once, with no update
// in between.
TEST_F(SpectatorTest, WatchingADriverShowsItsChaseCameraAndAShooterWithoutATurretLooksAtTheOrigin) {
    SpectatorGamePlayer* s = spectator();
    KestruneVehiclePlayer* d = namedDriver("driver");
    d->removeVehicle();
    s->setSpectatorTarget(ref_ptr<GamePlayer>(d));
    EXPECT_EQ(cameras_->GetViewportCamera(0).get(), s->getCarCamera());
    EXPECT_EQ(s->getCamera().get(), s->getCarCamera());
    KestruneTurretGamePlayer* t = turretPlayer(900, 1);
    s->setSpectatorTarget(ref_ptr<GamePlayer>(t));
    ASSERT_EQ(cameras_->GetViewportCamera(0).get(), s->getKillCamera());
    EXPECT_EQ(s->getKillCamera()->getMode(), KestruneKillCamera::MODE_NONE);
    // Taken before the update, because with mode none all 16 matrix elements must come through it
    // exactly unchanged.
    const matrix_t before = s->getKillCamera()->GetCameraMatrix();
    s->update(100.0f);
    const matrix_t after = s->getKillCamera()->GetCameraMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after.m[i], before.m[i]) << i;
    matrix_t pose;
    s->getPose(pose);
    EXPECT_EQ(pose.m[12], before.m[12]);
    // The spectator's HUD shows whom it watches.
    EXPECT_TRUE(s->getSpectatorHUD()->isVisible());
    EXPECT_EQ(s->getSpectatorHUD()->getTargetName(), t->getPlayerName());
}

TEST_F(SpectatorTest, TheFreeCameraStartsAtTheViewStaysInTheAreaAndItsBoundsAreComputedOnce) {
    ref_ptr<TarviskRaceTrackManager> track(new TarviskRaceTrackManager());
    TarviskRaceTrackManager& race = *track;
    race_test::buildRing(race, 8);
    std::vector<Point3D> a, b;
    race.getGatePoints(a, b);
    ASSERT_FALSE(a.empty());
    // The expected area is built apart from the spectator, from both lists of gate points. The
    // spectator's bounds add 64 to it sideways and nothing at the top.
    AABB gates;
    for (const Point3D& p : a) gates.ExpandBy(p);
    for (const Point3D& p : b) gates.ExpandBy(p);
    SpectatorGamePlayer* s = spectator();
    s->setRaceTrackManager(&race);
    s->getCamera()->setFOV(55.0f);
    s->toggleFreeCam();
    ASSERT_TRUE(cameras_->isDebugCamActive());
    EXPECT_EQ(free_camera_->getFOV(), 55.0f);
    EXPECT_EQ(free_camera_->GetCameraMatrix().getTrans().x, s->getCamera()->GetCameraMatrix().getTrans().x);
    // A local copy, so the check after the second toggle compares with the first result.
    const AABB bounds = s->getFreeCameraBounds();
    EXPECT_FLOAT_EQ(bounds.GetMin().x, gates.GetMin().x - 64.0f);
    EXPECT_FLOAT_EQ(bounds.GetMax().z, gates.GetMax().z + 64.0f);
    EXPECT_FLOAT_EQ(bounds.GetMax().y, gates.GetMax().y);
    // Flown far above and beside the area.
    matrix_t high = free_camera_->GetCameraMatrix();
    // x starts 500 beyond the gates and is pulled back to 64 beyond; y starts 400 above them and
    // is pulled back to 50 above.
    high.setTrans(Point3D(gates.GetMax().x + 500.0f, gates.GetMax().y + 400.0f, 0.0f));
    free_camera_->SetCameraMatrix(high);
    s->update(100.0f);
    const Point3D held = free_camera_->GetCameraMatrix().getTrans();
    EXPECT_FLOAT_EQ(held.x, gates.GetMax().x + 64.0f);
    EXPECT_FLOAT_EQ(held.y, gates.GetMax().y + 50.0f);
    // Off and on again: the first bounds stay though the track grew.
    s->toggleFreeCam();
    EXPECT_FALSE(cameras_->isDebugCamActive());
    // Bounds computed afresh would now reach x = -5001 - 64 = -5065, so an unchanged minimum
    // proves the first ones were kept.
    race.setGate(8, Point3D(-5000.0f, 0.0f, 0.0f), Point3D(-5001.0f, 0.0f, 0.0f));
    s->toggleFreeCam();
    EXPECT_FLOAT_EQ(s->getFreeCameraBounds().GetMin().x, bounds.GetMin().x);
    // Finishing the race switches the free camera off without a toggle.
    s->onRaceFinished();
    EXPECT_FALSE(cameras_->isDebugCamActive());
}

TEST_F(SpectatorTest, AFreeCameraFlownIntoTheGroundStaysOneAndAHalfAboveTheTerrain) {
    ref_ptr<TarviskRaceTrackManager> track(new TarviskRaceTrackManager());
    race_test::buildRing(*track, 8);
    RaisedTerrain terrain;
    // Declared after the terrain, so the global is cleared before the terrain is destroyed.
    CurrentTerrain current(&terrain);
    SpectatorGamePlayer* s = spectator();
    s->setRaceTrackManager(track.get());
    s->toggleFreeCam();
    ASSERT_TRUE(cameras_->isDebugCamActive());
    matrix_t low = free_camera_->GetCameraMatrix();
    // 40 below the ground at 10: one update must lift the camera to 10 + 1.5 = 11.5.
    low.setTrans(Point3D(0.0f, -30.0f, 0.0f));
    free_camera_->SetCameraMatrix(low);
    s->update(100.0f);
    EXPECT_FLOAT_EQ(free_camera_->GetCameraMatrix().getTrans().y, RaisedTerrain::kHeight + 1.5f);
    s->toggleFreeCam();
}
