#include <gtest/gtest.h>
#include <win32/win32_input.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Input/AbstractController.h"
#include "Input/InputEngine.h"
#include "Input/InputKeyNames.h"
#include "Input/InputMessages.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Vehicle/DestructibleCompound.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TextConsole.h"
#include "Graphics/cameras/CameraEngine.h"
#include "KestruneCarTestSupport.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/KestruneKillCamera.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/HumanVehicleController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/VehicleUpdateMessage.h"
#include "TestSupport/TempFolder.h"

namespace {

using kestrune_car_test::CarFixture;

const std::string kDriverScript = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/input/human_driver.input";

// DirectInput key codes of the keys the tests press.
constexpr uint8_t kScanUp = 0xC8, kScanDown = 0xD0, kScanV = 0x2F, kScanC = 0x2E, kScanDelete = 0xD3;

class HumanVehicleControllerTest : public CarFixture {
protected:
    static constexpr float kFrame = 100.0f;

    void SetUp() override {
        platform::input::reset();
        CarFixture::SetUp();
        race_ = new TarviskRaceTrackManager();
        race_test::buildRing(*race_, 8);
        controllers_ = new PlayerControllerManager();
        cameras_ = new CameraEngine(4);
        // A respawn saves the driver's description beside the program.
        working_.emplace(save_folder_.root());
        // Keys reach the controller through the input service, opened on the window as the game opens it; its
        // first poll acquires the devices, so a key pressed before the first step is not seen.
        inputAccess()->Initialize(renderer_->getWindowHandle());
    }
    void TearDown() override {
        working_.reset();
        controller_ = ref_ptr<HumanVehicleController>();
        controllers_ = ref_ptr<PlayerControllerManager>();
        delete cameras_;
        cameras_ = nullptr;
        race_ = ref_ptr<TarviskRaceTrackManager>();
        CarFixture::TearDown();
        platform::input::reset();
    }
    // A racing human driver on pad `slot`, registered with the human driver controller.
    KestruneVehiclePlayer* human(int slot = 0, const std::string& file = "vehicle/plain.vehicle") {
        KestruneCar* c = car(file, GamePlayerDescription::CT_HUMAN);
        EXPECT_NE(c, nullptr);
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->setControllerSlot(slot);
        d->setViewportSlot(0);
        d->setRaceTrackManager(race_.get());
        d->setPlayingState(GamePlayerDescription::PS_RACING);
        controllers_->createHumanVehicleController(ref_ptr<GamePlayer>(d));
        controller_ = controllers_->findHumanVehicleController(false);
        controller_->setCameraEngine(cameras_);
        return d;
    }
    // One frame: the input poll (the script's next frame), the clock and the controller.
    void step(float ms = kFrame) {
        clock_ += ms * 0.001;
        polled_ = true;
        inputAccess()->pollInputDevices(clock_, msgAccess());
        advance(ms);
        controller_->update(ms);
    }
    static VehiclePhysicModel& model(KestruneVehiclePlayer* d) { return *d->getVehicle()->getPhysicModel(); }
    static size_t resets(KestruneVehiclePlayer* d) {
        return d->getVehiclePlayerHUD()->count("root.send_message.respawn");
    }
    // A key at the window. In the game the input service has polled, and so acquired the keyboard, before any
    // key comes: a test that holds a key before its first step gets that poll first.
    void hold(uint8_t scanCode, bool down) {
        if (!polled_) {
            polled_ = true;
            inputAccess()->pollInputDevices(clock_, msgAccess());
        }
        platform::input::pushKey(scanCode, down);
    }
    void setLinearVelocity(KestruneVehiclePlayer* d, const Point3D& v) {
        d->setActuatorLinVel(v);
        frames(1);
    }

    ref_ptr<TarviskRaceTrackManager> race_;
    ref_ptr<PlayerControllerManager> controllers_;
    ref_ptr<HumanVehicleController> controller_;
    CameraEngine* cameras_ = nullptr;
    TempFolder save_folder_{"human_controller"};
    std::optional<ScopedWorkingFolder> working_;
    double clock_ = 10.0;
    bool polled_ = false;
};

}  // namespace

TEST(HumanSteeringCurve, TheOutputHasTheStickMagnitudeToTheExponentAndTheOppositeSign) {
    struct Case {
        float steer, exponent, output;
    };
    const Case cases[] = {
        {0.5f, 2.5f, -0.1767767f}, {-0.5f, 2.5f, 0.1767767f}, {1.0f, 2.5f, -1.0f},
        {-1.0f, 2.5f, 1.0f},       {0.5f, 1.0f, -0.5f},       {0.0f, 2.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HumanVehicleController::steeringOutput(c.steer, c.exponent), c.output, 1e-6f)
            << c.steer << " ^ " << c.exponent;
}

TEST_F(HumanVehicleControllerTest, TheScriptedPadAndKeysSteerAndResetOncePerPress) {
    ASSERT_TRUE(platform::input::loadScript(kDriverScript));
    KestruneVehiclePlayer* d = human();
    struct Expect {
        float steer;
        float motor;
    };
    // Frame 0 hat, 1 both keys (the stick stays), 2 left key only, 3 the gas key over half a trigger.
    // A stick at 32767 is a hair short of full deflection.
    const Expect expected[] = {{-1.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {-1.0f, 1.0f}};
    for (int frame = 0; frame < 4; ++frame) {
        step();
        EXPECT_NEAR(model(d).getSteerInput(), expected[frame].steer, 1e-3f) << "frame " << frame;
        EXPECT_NEAR(model(d).getMotorInput(), expected[frame].motor, 1e-5f) << "frame " << frame;
    }
    // Back held for frames 4 to 6, released at 7, pressed again at 8.
    for (int frame = 4; frame < 8; ++frame) step();
    EXPECT_EQ(resets(d), 1u);
    step();
    step();
    EXPECT_EQ(resets(d), 2u);
}

TEST_F(HumanVehicleControllerTest, BrakingAtAStandstillBacksUpAfterHalfASecondAndGasClearsTheTimer) {
    KestruneVehiclePlayer* d = human();
    hold(kScanDown, true);
    for (int i = 0; i < 5; ++i) step();  // 500 ms of braking: not yet
    EXPECT_FLOAT_EQ(controller_->getDriverState(d)->reverse_timer, 500.0f);
    EXPECT_EQ(model(d).getBrakeInput(), 1.0f);
    EXPECT_EQ(model(d).getMotorInput(), 0.0f);
    step();
    EXPECT_EQ(model(d).getMotorInput(), -1.0f);
    EXPECT_EQ(model(d).getBrakeInput(), -1.0f);
    hold(kScanDown, false);
    hold(kScanUp, true);
    step();
    EXPECT_EQ(controller_->getDriverState(d)->reverse_timer, 0.0f);
    EXPECT_EQ(model(d).getMotorInput(), 1.0f);
}

// Held at its start place through the countdown, a car cannot back up: the brake stays a brake, and the
// gearbox is never put into reverse, whose engine would spin up against the hold and throw the car backwards
// when it is let go.
TEST_F(HumanVehicleControllerTest, BrakingThroughTheCountdownNeverPutsTheHeldCarIntoReverse) {
    KestruneVehiclePlayer* d = human();
    d->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
    d->getVehicle()->setFixedPose(true);
    hold(kScanDown, true);
    for (int i = 0; i < 30; ++i) {
        step();
        frames(1, kFrame);
        ASSERT_NE(model(d).getCurrentEngineGear(), physx::PxU32(physx::PxVehicleGearsData::eREVERSE)) << i;
    }
    EXPECT_EQ(controller_->getDriverState(d)->reverse_timer, 0.0f);
    EXPECT_EQ(model(d).getMotorInput(), 0.0f);
    EXPECT_EQ(model(d).getBrakeInput(), 1.0f);
}

TEST_F(HumanVehicleControllerTest, ACarMovingBackwardsFasterThanTwoBacksUpAtOnce) {
    KestruneVehiclePlayer* d = human();
    const matrix_t pose = d->getVehicle()->getActorPose();
    const Point3D backwards(-pose.m[8] * 5.0f, 0.0f, -pose.m[10] * 5.0f);
    setLinearVelocity(d, backwards);
    const Point3D v = d->getVehicle()->getLinearVelocity();
    ASSERT_GT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0f);
    hold(kScanDown, true);
    step();
    EXPECT_FLOAT_EQ(controller_->getDriverState(d)->reverse_timer, 501.0f);
    EXPECT_EQ(model(d).getMotorInput(), -1.0f);
}

TEST_F(HumanVehicleControllerTest, TheReverseTimerIsEachDriversAndStartsAfreshWhenRegistered) {
    KestruneVehiclePlayer* first = human(0);
    KestruneVehiclePlayer* second = human(7);  // no controller in slot 7: skipped
    hold(kScanDown, true);
    for (int i = 0; i < 3; ++i) step();
    EXPECT_FLOAT_EQ(controller_->getDriverState(first)->reverse_timer, 300.0f);
    EXPECT_EQ(controller_->getDriverState(second)->reverse_timer, 0.0f);
    EXPECT_EQ(model(second).getBrakeInput(), 0.0f);
    controllers_->unregisterVehiclePlayer(ref_ptr<GamePlayer>(first));
    controllers_->createHumanVehicleController(ref_ptr<GamePlayer>(first));
    EXPECT_EQ(controller_->getDriverState(first)->reverse_timer, 0.0f);
}

TEST_F(HumanVehicleControllerTest, AfterDeathTheCarCameraStaysOneSecondThenTheWreckThenTheKillerView) {
    KestruneVehiclePlayer* d = human();
    cameras_->SetViewportCamera(0, ref_ptr<AbstractCamera>(d->getGenericCarCamera()));
    step();
    d->updateDied(kFrame * 0.001f);  // alive: the death clock at 0
    hold(kScanUp, true);
    d->getVehicle()->setHealth(0.0f);
    struct Phase {
        int frames;
        AbstractCamera* shown;
        float motor;
    };
    const Phase phases[] = {
        {9, d->getGenericCarCamera(), 1.0f},  // 0.9 s
        {2, d->getKillCamera(), 1.0f},        // 1.1 s: the wreck
        {10, d->getKillCamera(), 0.0f},       // 2.1 s: held, brake on
    };
    for (const Phase& phase : phases) {
        for (int i = 0; i < phase.frames; ++i) {
            d->updateDied(kFrame * 0.001f);
            step();
        }
        EXPECT_EQ(cameras_->GetViewportCamera(0).get(), phase.shown) << d->getTimeDead();
        EXPECT_EQ(model(d).getMotorInput(), phase.motor) << d->getTimeDead();
    }
    EXPECT_EQ(model(d).getBrakeInput(), 1.0f);
    EXPECT_EQ(d->getKillCamera()->getMode(), KestruneKillCamera::MODE_CAR);
}

TEST_F(HumanVehicleControllerTest, TheDynamicShieldStaysOnThreeSecondsAfterARespawnUnlessAngleFireIsPressed) {
    KestruneVehiclePlayer* d = human();
    d->getVehicle()->setHealth(0.0f);
    step();  // health 0 within the car-camera second
    EXPECT_FLOAT_EQ(controller_->getDriverState(d)->respawn_shield_time, 3.0f);
    d->getVehicle()->resetHealth();
    step();
    EXPECT_NEAR(controller_->getDriverState(d)->respawn_shield_time, 2.9f, 1e-5f);
    hold(kScanV, true);
    step();
    EXPECT_EQ(controller_->getDriverState(d)->respawn_shield_time, 0.0f);
}

TEST_F(HumanVehicleControllerTest, TheOpenMenuBlocksTheCarAndItsUpdatesToThePeers) {
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1), peer(&transport, 2);
    // The sender's interval runs on the test's clock, a frame apart.
    local.setClock([this] { return int64_t(clock_ * 1000.0); });
    ASSERT_TRUE(peer.registerMessageType(new VehicleUpdateMessage(), true));
    struct Got : UserNetworkListener {
        int updates = 0;
        void onNetworkMessage(NetworkMessage* message) override {
            if (dynamic_cast<VehicleUpdateMessage*>(message)) ++updates;
        }
    } got;
    peer.addUserListener(&got);
    KestruneVehiclePlayer* d = human();
    step();
    peer.FrameMove();
    EXPECT_EQ(got.updates, 1);
    MsgKeyboardDown shift(HumanVehicleController::kLeftShift, 0);
    controller_->onMessage(&shift);
    EXPECT_TRUE(controller_->isCommunicationMenuOpen());
    hold(kScanUp, true);
    step();
    peer.FrameMove();
    EXPECT_EQ(got.updates, 1);
    EXPECT_EQ(model(d).getMotorInput(), 0.0f);
    MsgKeyboardUp release(HumanVehicleController::kLeftShift, 0);
    controller_->onMessage(&release);
    EXPECT_FALSE(controller_->isCommunicationMenuOpen());
    step();
    peer.FrameMove();
    EXPECT_EQ(got.updates, 2);
    EXPECT_EQ(model(d).getMotorInput(), 1.0f);
    peer.removeUserListener(&got);
}

TEST_F(HumanVehicleControllerTest, EachRpmModeDrawsItsDisplayAndOthersDrawNothing) {
    KestruneVehiclePlayer* d = human();
    struct Case {
        const char* argument;
        int drawn;
    };
    const Case cases[] = {
        {"", HumanVehicleController::RPM_AND_GEARS},
        {"1", HumanVehicleController::RPM_AND_GEARS},
        {"2", HumanVehicleController::RPM_ENGINE_FUNCTION},
        {"3", HumanVehicleController::RPM_TIRE_FUNCTION},
        {"7", HumanVehicleController::RPM_OFF},
        {"0", HumanVehicleController::RPM_OFF},
    };
    for (const Case& c : cases) {
        controller_->consoleEnableRPMDisplay(c.argument, nullptr);
        EXPECT_EQ(controller_->drawRPMDisplay(d->getVehicle()->getPhysicModel().get()), c.drawn) << c.argument;
    }
}

// A key injected at the window (the platform's event queue) reaches the input service's actions and the car in
// the same frame; with the window's focus gone neither sees a key, and the held one no longer drives.
TEST_F(HumanVehicleControllerTest, AKeyAtTheWindowReachesTheActionsAndTheCarOnlyWhileTheWindowHasTheFocus) {
    KestruneVehiclePlayer* d = human();
    hold(kScanUp, true);
    step();
    EXPECT_TRUE(inputAccess()->getAction("Key_Up_Pressed", false));
    EXPECT_NEAR(model(d).getMotorInput(), 1.0f, 1e-5f);
    platform::input::setFocus(false);
    ASSERT_FALSE(inputAccess()->hasWindowFocus());
    hold(kScanDown, true);
    step();
    EXPECT_FALSE(inputAccess()->getAction("Key_Down_Pressed", false));
    EXPECT_FALSE(inputAccess()->isKeyHeldByName("key:up"));
    EXPECT_EQ(model(d).getMotorInput(), 0.0f);
    EXPECT_EQ(model(d).getBrakeInput(), 0.0f);
    platform::input::setFocus(true);
    step();  // the keyboard is had back at the next poll
    EXPECT_FALSE(inputAccess()->isKeyHeldByName("key:down")) << "pressed for another window";
    hold(kScanDown, false);
    hold(kScanDown, true);
    step();
    EXPECT_TRUE(inputAccess()->isKeyHeldByName("key:down"));
    EXPECT_GT(model(d).getBrakeInput(), 0.0f) << "a key pressed in the window again is ours";
}

// A binding written by its key name in the driver's file is the key the car answers; the default barrel roll
// key rolls the car while racing.
TEST_F(HumanVehicleControllerTest, AKeyNamedInTheFileDrivesAndTheDefaultRollKeyRolls) {
    folder_.write("media/gameplay/VehicleConfig.config", "KeyBindings\n{\n  gas=\"key:c\"\n}\n");
    KestruneVehiclePlayer* d = human();
    ASSERT_EQ(controller_->getBind(HumanVehicleController::GAS)->getKey(), "key:c");
    hold(kScanC, true);
    step();
    EXPECT_NEAR(model(d).getMotorInput(), 1.0f, 1e-5f);
    hold(kScanC, false);
    step();
    EXPECT_EQ(model(d).getMotorInput(), 0.0f);
    EXPECT_FALSE(controller_->getDriverState(d)->barrel_roll_held);
    hold(kScanDelete, true);
    step();
    EXPECT_TRUE(controller_->getDriverState(d)->barrel_roll_held);
    hold(kScanDelete, false);
}

// The Shift codes the driver's menu listens for name the keys the input service reports for Shift.
TEST(HumanVehicleControllerKeys, TheShiftCodesAreTheEnginesShiftKeys) {
    const auto nameOf = [](int code) -> std::string {
        for (size_t i = 0; i < kKeyNameCount; ++i)
            if (kKeyNames[i].code == code) return kKeyNames[i].name;
        return "";
    };
    EXPECT_EQ(nameOf(HumanVehicleController::kLeftShift), "key:shift_left");
    EXPECT_EQ(nameOf(HumanVehicleController::kRightShift), "key:shift_right");
}

TEST_F(HumanVehicleControllerTest, TheCommunicationMenuOpensWithShiftOrYAndPicksTheDirectionOfTheStick) {
    KestruneVehiclePlayer* d = human();
    struct Case {
        GSMessage* message;
        const char* visible;
        const char* choice;
    };
    MsgKeyboardDown shift(HumanVehicleController::kRightShift, 0);
    MsgXBOXPad_ANY_Button_Y_down y(0);
    MsgXBOXPad_ANY_Left_Stick_Right stickRight(0);
    MsgXBOXPad_ANY_Button_Y_up yUp(0);
    MsgKeyboardUp shiftUp(HumanVehicleController::kRightShift, 0);
    auto check = [&](const Case& c) {
        d->getVehiclePlayerHUD()->clearSentInvokes();
        controller_->onMessage(c.message);
        const VehiclePlayerHUD::SentInvoke* call = d->getVehiclePlayerHUD()->last(VehiclePlayerHUD::kCommunication);
        if (*c.choice == '\0') {
            EXPECT_EQ(call, nullptr) << typeid(*c.message).name();  // the stick alone, Y not held: closed
            return;
        }
        ASSERT_NE(call, nullptr) << typeid(*c.message).name();
        ASSERT_EQ(call->args_.size(), 2u);
        EXPECT_EQ(call->args_[0], c.visible) << typeid(*c.message).name();
        EXPECT_EQ(call->args_[1], c.choice) << typeid(*c.message).name();
    };
    const Case released[] = {
        {&shift, "true", "-1"},
        {&shiftUp, "false", "-1"},
        {&y, "true", "-1"},
        {&stickRight, "false", ""},
    };
    for (const Case& c : released) check(c);
    // Y held on the pad: the stick's push picks its direction.
    platform::input::setPadConnected(0, true);
    platform::input::setPadState(0, 0x8000, 0, 0, 0, 0, 0, 0);
    step();
    step();
    const Case held[] = {{&stickRight, "true", "2"}, {&yUp, "false", "-1"}};
    for (const Case& c : held) check(c);
}

TEST_F(HumanVehicleControllerTest, TheFirstPadsDebugPressBreaksOnePieceAPressAndRestorePutsThemBack) {
    struct FreshDebugState {
        FreshDebugState() { reset(); }
        ~FreshDebugState() { reset(); }
        static void reset() {
            KestruneVehiclePlayer::resetDebugButtons();
            DestructibleCompound::resetNextPieceToDestroy();
        }
    } fresh;
    constexpr uint16_t kLeftStickPress = 0x0040;
    KestruneVehiclePlayer* d = human(0, "vehicle/armoured.vehicle");
    DestructibleCompound* shell = d->getVehicle()->getDestructableCompound().get();
    ASSERT_NE(shell, nullptr);
    const float whole = shell->getCompoundHealth();
    platform::input::setPadConnected(0, true);
    auto frame = [&](uint16_t buttons) {
        platform::input::setPadState(0, buttons, 0, 0, 0, 0, 0, 0);
        step();
        d->debugCompoundUpdate(false);
        return shell->getCompoundHealth();
    };
    EXPECT_FLOAT_EQ(frame(0), whole) << "nothing pressed";
    const float once = frame(kLeftStickPress);
    EXPECT_LT(once, whole);
    EXPECT_FLOAT_EQ(frame(kLeftStickPress), once) << "a held press counts once";
    EXPECT_FLOAT_EQ(frame(0), once);
    EXPECT_LT(frame(kLeftStickPress), once) << "a new press breaks the next piece";
    d->debugCompoundUpdate(true);
    EXPECT_FLOAT_EQ(shell->getCompoundHealth(), whole);
}

// Keys typed into the open console steer nothing: the gas key held while it is open leaves the car alone,
// and drives it again once the console is closed.
TEST_F(HumanVehicleControllerTest, KeysTypedIntoTheOpenConsoleLeaveTheCarAlone) {
    KestruneVehiclePlayer* d = human();
    ref_ptr<TextConsole> console = new TextConsole();
    MsgKeyboardUp backQuote(96, 0);
    console->onMessage(&backQuote);
    ASSERT_TRUE(console->isActive());
    hold(kScanUp, true);
    step();
    EXPECT_EQ(model(d).getMotorInput(), 0.0f) << "the console's key";
    console->onMessage(&backQuote);
    ASSERT_FALSE(console->isActive());
    step();
    EXPECT_NEAR(model(d).getMotorInput(), 1.0f, 1e-5f);
    hold(kScanUp, false);
}

TEST_F(HumanVehicleControllerTest, EachFrameCopiesTheDebugRequestSwitchesIntoTheDriversStats) {
    // The switch is process-wide: put back on every way out.
    struct SwitchGuard {
        ~SwitchGuard() { KestruneBasicStats::debug_request_switches_[2] = 0; }
    } guard;
    KestruneVehiclePlayer* d = human();
    ASSERT_TRUE(d->getKestruneBasicStats());
    step();
    EXPECT_FALSE(d->getKestruneBasicStats()->isRecomputeRequested()) << "the switches start at 0";
    KestruneBasicStats::debug_request_switches_[2] = 1;
    step();
    EXPECT_TRUE(d->getKestruneBasicStats()->isRecomputeRequested());
    // The stats' update serves the request and puts the switch back; the next frame copies the 0.
    d->getKestruneBasicStats()->update(0.1f);
    EXPECT_EQ(KestruneBasicStats::debug_request_switches_[2], 0);
    step();
    EXPECT_FALSE(d->getKestruneBasicStats()->isRecomputeRequested());
}
