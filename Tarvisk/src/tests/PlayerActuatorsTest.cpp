// The players as the event graph's actuators: a driver and a shooter take slots
// of the player channel while they live, without a car a driver stands inert
// at the origin, and a box trigger there fires for it.
#include <gtest/gtest.h>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/TriggerAABB.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

namespace {

class PlayerActuatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ref_ptr<EventModule>(new EventModule());
        module_->Init("");
    }
    void TearDown() override { module_ = nullptr; }
    ref_ptr<EventModule> module_;
};

TEST_F(PlayerActuatorsTest, DriverAndShooterTakePlayerSlotsWhileTheyLive) {
    GamePlayerDescription driverDescription;
    driverDescription.player_class = GamePlayerDescription::PC_DRIVER;
    GamePlayerDescription shooterDescription;
    shooterDescription.player_class = GamePlayerDescription::PC_SHOOTER;
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(driverDescription));
    ref_ptr<KestruneTurretGamePlayer> shooter(new KestruneTurretGamePlayer(shooterDescription));
    TriggerActuator* actuators[] = {driver.get(), shooter.get()};
    for (TriggerActuator* a : actuators) {
        EXPECT_EQ(a->getActuatorChannel(), ACTUATOR_CHANNEL_PLAYER);
        ASSERT_GE(a->getActuatorId(), 0);
        TriggerActuatorHolder* holder = module_->getActuatorHolderFromActuator(a);
        ASSERT_NE(holder, nullptr);
        // Neither has a body: both stand still at the origin in a box of no size, on the ground.
        holder->refresh();
        EXPECT_EQ(holder->position_.dist2(Point3D(0, 0, 0)), 0.0f);
        EXPECT_EQ(holder->linear_velocity_.magsquared(), 0.0f);
        EXPECT_EQ(holder->bounds_.GetMin().dist2(Point3D(0, 0, 0)), 0.0f);
        EXPECT_EQ(holder->bounds_.GetMax().dist2(Point3D(0, 0, 0)), 0.0f);
        EXPECT_EQ(holder->matrix_.getTrans().dist2(Point3D(0, 0, 0)), 0.0f);
        EXPECT_EQ(holder->matrix_.getForward().dist2(Point3D(0, 0, 1)), 0.0f) << "the identity";
        EXPECT_TRUE(a->isActuatorOnGround());
        // Pushes and velocities reach no body and change nothing.
        a->setActuatorLinVel(Point3D(5, 0, 0));
        a->applyForceToActuator(Point3D(5, 0, 0));
        a->applyTorqueToActuator(Point3D(5, 0, 0));
        EXPECT_EQ(a->getActuatorLinVel().magsquared(), 0.0f);
        // Without a car or a turret there is nothing to record or play back.
        ByteWriter sample;
        Settings description;
        EXPECT_FALSE(a->grabActuatorSample(sample, 0.0f, description));
        EXPECT_EQ(sample.getBufferSize(), 0u);
        ByteReader reader(nullptr, 0, false);
        EXPECT_FALSE(a->pushActuatorSample(&reader, 1, 0.0f, 0.0f, description));
    }
    EXPECT_NE(driver->getActuatorId(), shooter->getActuatorId());
    EXPECT_EQ(module_->getActuatorHolderFromActuator(module_->getDummyActuator()), nullptr)
        << "the players took the dummy's slot";
    driver = nullptr;
    EXPECT_NE(module_->getActuatorHolderFromActuator(module_->getDummyActuator()), nullptr)
        << "the driver's slot went back to the dummy";
    shooter = nullptr;
}

TEST_F(PlayerActuatorsTest, ABoxAboutTheOriginFiresOnceForADriverWithoutACar) {
    auto* box = new TriggerAABB(AABB(Point3D(-1, -1, -1), Point3D(1, 1, 1)));
    box->setAllTriggerFlag(AbstractTrigger::kFlagOnEnter);
    box->setInitialActive(true);
    module_->getScene(EventModule::SCENE_LEVEL)->addNode(box, false);
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(GamePlayerDescription()));
    int fired = 0;
    module_->setFiringListener([&](AbstractEventNode* trigger, TriggerActuatorHolder* holder, EventNodeConnection*) {
        EXPECT_EQ(trigger, box);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->getActuator(), driver.get());
        ++fired;
    });
    module_->prepAllScenes("Gameplay");
    module_->beginAllScenes("Gameplay");
    for (int frame = 0; frame < 3; ++frame) {
        module_->FrameMove(FrameClock::frame());
        module_->FrameMoveNoPhysic(FrameClock::frame());
    }
    EXPECT_EQ(fired, 1);
    module_->setFiringListener(nullptr);
    module_->endAllScenes("Gameplay");
    driver = nullptr;
}

}  // namespace
