// The driver on a loaded car: respawns, warnings, kill notices, the engine
// sound table, abilities, pick-ups, callouts and race progress.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Audio/SplitScreenSoundManager.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/events/ActuatorRecording.h"
#include "KestruneCarTestSupport.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "GUI/ScaleformModule.h"
#include "Tarvisk/hud/KillCamHUD.h"
#include "Tarvisk/hud/PlayerLabelsHUD.h"
#include "Tarvisk/hud/RadialDamageHUD.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"
#include "Asset/AssetInstance.h"
#include "Asset/ms3d/M3DInstanceEffectContainer.h"
#include "FileIO/IOEngine.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "Tarvisk/sound/KestruneVehicleSoundlogic.h"
#include "TestSupport/LogCapture.h"

namespace {

using kestrune_car_test::CarFixture;

// Puts drivers into one small race and moves time by hand. There are two separate times: update()
// is given its milliseconds, while the clock stands still until a test assigns clock_. The engine
// sound index is a static of the player class, so it is reset before and after each test.
class KestruneVehiclePlayerTest : public CarFixture {
protected:
    // Milliseconds, as update() takes them, while most of the driver's timers count seconds: ten
    // frames make one second.
    static constexpr float kFrame = 100.0f;

    void SetUp() override {
        CarFixture::SetUp();
        KestruneVehiclePlayer::resetGlobalEngineSoundIndex();
        race_ = new TarviskRaceTrackManager();
        race_test::buildRing(*race_, 8);
        // With four laps, the last lap starts when three are done.
        race_->setNumLaps(4);
    }
    // Game settings that a test initialized are process-wide too. Without destroying them here,
    // the next test would run with the config files of this one.
    void TearDown() override {
        race_ = ref_ptr<TarviskRaceTrackManager>();
        KestruneSettings::destroy();
        KestruneVehiclePlayer::resetGlobalEngineSoundIndex();
        CarFixture::TearDown();
    }
    // A racing driver of the kind on team `team`, with the race logic and a clock of the test's.
    KestruneVehiclePlayer* racer(GamePlayerDescription::ControllerType kind = GamePlayerDescription::CT_HUMAN,
                                 uint16_t team = 0, const std::string& file = "vehicle/plain.vehicle") {
        // car() adds a driver to the end of drivers_, so the new one is at size() - 1. Calling
        // racer() again therefore adds another player to the same race and does not replace the
        // first.
        KestruneCar* c = car(file, kind);
        // A fatal ASSERT needs a function that returns void, so a car that did not load is only
        // reported here and the helper goes on.
        EXPECT_NE(c, nullptr);
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->setTeam(team);
        d->setRaceTrackManager(race_.get());
        d->setPlayingState(GamePlayerDescription::PS_RACING);
        // The lambda reads clock_ at each call, so a later assignment to clock_ is seen by the
        // driver at once. It holds the fixture's this pointer and must not be called after the
        // fixture is gone.
        d->setClock([this] { return clock_; });
        return d;
    }
    // Frames of 100 ms until the driver's HUD shows the respawn; the seconds it took, or -1 within the limit.
    static float secondsUntilRespawn(KestruneVehiclePlayer* d, float limit) {
        // Earlier respawns stay in the HUD's record, so the wait ends when the count rises above
        // its value at the start, not when it is above zero.
        const size_t before = d->getVehiclePlayerHUD()->count("root.send_message.respawn");
        for (float t = 0.0f; t <= limit; t += kFrame * 0.001f) {
            d->update(kFrame);
            // The frame just run is part of the time, hence the added 0.1 s: a respawn in the very
            // first frame gives 0.1, not 0.
            if (d->getVehiclePlayerHUD()->count("root.send_message.respawn") > before) return t + kFrame * 0.001f;
        }
        return -1.0f;
    }
    // Sets the health directly, with no bullet or killer involved. The driver's time dead then
    // grows in its following updates.
    static void kill(KestruneVehiclePlayer* d) { d->getVehicle()->setHealth(0.0f); }
    // Takes a percentage of the car's own initial health, so the same number means the same damage
    // on cars of different strength.
    static void healthPercent(KestruneVehiclePlayer* d, float percent) {
        KestruneCar& c = *d->getVehicle();
        c.setHealth(c.getInitialHealth() * percent / 100.0f);
    }

    ref_ptr<TarviskRaceTrackManager> race_;
    double clock_ = 100.0;
};

TEST_F(KestruneVehiclePlayerTest, ADeadCarIsRespawnedAfterItsControllersTimeAndANetworkCarNever) {
    struct Case {
        GamePlayerDescription::ControllerType kind;
        float low, high;
    };
    // The upper bounds leave two frames of 0.1 s and a little rounding above the nominal 5 and 2.5
    // seconds. A bound of -1 marks the controller whose car must stay a wreck for the whole 20
    // seconds.
    const Case cases[] = {{GamePlayerDescription::CT_HUMAN, 5.0f, 5.21f},
                          {GamePlayerDescription::CT_AI, 2.5f, 2.71f},
                          {GamePlayerDescription::CT_NETWORK, -1.0f, -1.0f}};
    for (const Case& c : cases) {
        KestruneVehiclePlayer* d = racer(c.kind);
        // One frame lived first leaves the time dead at 0, so the count after the kill starts
        // there and not at the -1 which a reset leaves.
        d->update(kFrame);
        kill(d);
        const float took = secondsUntilRespawn(d, 20.0f);
        if (c.low < 0.0f) {
            EXPECT_EQ(took, -1.0f) << c.kind;
            // Nothing came back to life in this case, so the checks of the revived car below do
            // not apply.
            continue;
        }
        EXPECT_GE(took, c.low) << c.kind;
        EXPECT_LE(took, c.high) << c.kind;
        EXPECT_FLOAT_EQ(d->getTimeDead(), -1.0f) << "a reset puts the time back";
        EXPECT_GT(d->getVehicle()->getHealth(), 0.0f) << "the car comes back";
        d->update(kFrame);
        EXPECT_FLOAT_EQ(d->getTimeDead(), 0.0f) << "alive again";
    }
}

TEST_F(KestruneVehiclePlayerTest, ARecordedSamplePutsTheCarBackWhereItWasWithItsVelocity) {
    KestruneVehiclePlayer* d = racer();
    KestruneCar& c = *d->getVehicle();
    matrix_t there;
    // The axes must fit together as in a real pose: up (0, 1, 0) cross forward (1, 0, 0) gives
    // sideways (0, 0, -1).
    there.setSideways(Point3D(0, 0, -1));
    there.setForward(Point3D(1, 0, 0));
    there.setTrans(Point3D(12.0f, 3.0f, -7.0f));
    c.setActorPose(there);
    ByteWriter grabbed;
    Settings description;
    ASSERT_TRUE(d->grabActuatorSample(grabbed, 0.0f, description));
    // A sample has a fixed size, so a grab that wrote more or less than the format would show here
    // before the reader is tried.
    ASSERT_EQ(grabbed.getBufferSize(), actuator_sample::kBytes);
    {
        ByteReader reader(grabbed.getBuffer(), grabbed.getBufferSize(), false);
        matrix_t pose;
        Point3D velocity;
        ASSERT_TRUE(actuator_sample::read(reader, pose, velocity));
        EXPECT_LT((pose.getTrans() - there.getTrans()).mag(), 0.01f);
        EXPECT_LT((velocity - c.getLinearVelocity()).mag(), 1e-6f) << "the velocity the car's frame saw";
    }

    // Played back: the car goes where the sample says, moving as it says.
    c.setActorPose(matrix_t());
    // The sample is written by hand with a velocity the car was never given. What the car does
    // after the playback can then come only from the sample, not from its state before.
    ByteWriter sample;
    actuator_sample::write(sample, there, Point3D(4.0f, 0.0f, 2.0f));
    ByteReader reader(sample.getBuffer(), sample.getBufferSize(), false);
    ASSERT_TRUE(d->pushActuatorSample(&reader, 1, 0.0f, 0.0f, description));
    const matrix_t back = c.getActorPose();
    EXPECT_LT((back.getTrans() - there.getTrans()).mag(), 0.01f);
    // Between two unit vectors a dot product above 0.9999 allows less than one degree of
    // difference.
    EXPECT_GT(back.getForward().dot(Point3D(1, 0, 0)), 0.9999f);
    // Asks the physics actor itself, since the playback has to move the simulated body. The car's
    // own getLinearVelocity() gives what its frame saw, and no frame has run since the sample was
    // pushed.
    const physx::PxVec3 moving = c.getPhysicModel()->getNxActorCurrent()->getLinearVelocity();
    EXPECT_LT((Point3D(moving.x, moving.y, moving.z) - Point3D(4.0f, 0.0f, 2.0f)).mag(), 0.01f);
}

TEST_F(KestruneVehiclePlayerTest, TheRespawnKeyIsRefusedOneSecondAfterDeathAndTakenAfterTwoAndAHalf) {
    KestruneVehiclePlayer* d = racer();
    d->update(kFrame);
    kill(d);
    // Ten frames of 0.1 s make the one second after which the key is still refused. The sum is of
    // floats, so it is compared with a tolerance.
    for (int i = 0; i < 10; ++i) d->update(kFrame);
    EXPECT_NEAR(d->getTimeDead(), 1.0f, 1e-3f);
    d->resetCar();
    EXPECT_EQ(d->getVehiclePlayerHUD()->count("root.send_message.respawn"), 0u);
    // Fifteen more frames bring the count to 2.5 s. That is still well before the five seconds at
    // which a human's car comes back by itself, so the respawn counted below is the key's.
    for (int i = 0; i < 15; ++i) d->update(kFrame);
    EXPECT_NEAR(d->getTimeDead(), 2.5f, 1e-3f);
    d->resetCar();
    EXPECT_EQ(d->getVehiclePlayerHUD()->count("root.send_message.respawn"), 1u);
    // The accepted key went through the same reset as an automatic respawn, which puts the time
    // dead back to its idle value.
    EXPECT_FLOAT_EQ(d->getTimeDead(), -1.0f);
}

// The race's own conditions reach the driver's message box: the car put where a driver would take it on the
// ring (the road between radius 10 and 20), the race counting it each frame before the driver's frame.
TEST_F(KestruneVehiclePlayerTest, DrivingBackThroughAGateAndLeavingTheRoadAreToldToTheDriver) {
    KestruneVehiclePlayer* d = racer();
    // Race and driver read the same clock_, so both see a frame take the same 0.1 s. The driver
    // must be observed before the race starts, and the race's clock must be set before its start
    // time is taken from it.
    race_->setClock([this] { return TimeStamp{clock_}; });
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(d), false, false);
    race_->startRace(TimeStamp{clock_});
    VehiclePlayerHUD* hud = d->getVehiclePlayerHUD();
    // One frame with the car at u gate units round the ring, facing the track's way or against it.
    auto frameAt = [&](float u, bool backwards, float radius = race_test::kRoad) {
        const float a = race_test::angleOf(u, 8);
        // The position is (cos a, sin a) times the radius, so the track's way is the tangent along
        // which the angle falls. At a = 0 the car stands on the positive x axis and faces (0, 0,
        // -1); driving backwards is the negated vector.
        const Point3D forward =
            backwards ? Point3D(-std::sin(a), 0, std::cos(a)) : Point3D(std::sin(a), 0, -std::cos(a));
        matrix_t pose;
        pose.setForward(forward);
        // Up cross forward keeps the pose a proper rotation for either direction. At a = 0, facing
        // the track's way, it gives (-1, 0, 0).
        pose.setSideways(Point3D(0, 1, 0).cross(forward));
        pose.setTrans(Point3D(radius * std::cos(a), 0.5f, radius * std::sin(a)));
        d->getVehicle()->setActorPose(pose);
        // The time moves before the race looks at the car, so the new position belongs to the new
        // time.
        clock_ += kFrame * 0.001;
        race_->frameMove();
        d->update(kFrame);
    };
    // Starts a little behind gate 0 and then stops halfway between gates, so each step passes one
    // gate: 0, then 1, then 2. This gives the race a direction of travel before the car is turned
    // round.
    for (float u : {-0.3f, 0.5f, 1.5f, 2.5f}) frameAt(u, false);
    EXPECT_EQ(hud->count("root.send_message.track_wrong_way"), 0u);
    EXPECT_EQ(hud->count("root.send_message.out_of_track"), 0u);
    // Turned round and back through gate 2: the wrong way, told at once.
    frameAt(1.5f, true);
    EXPECT_TRUE(d->isWrongWay());
    EXPECT_EQ(hud->count("root.send_message.track_wrong_way"), 1u);
    // Facing the track's way again ends it.
    frameAt(1.5f, false);
    EXPECT_FALSE(d->isWrongWay());
    // The count is taken after the car faces the right way again. The check at the end then asks
    // only whether later frames added a warning, whatever this one did.
    const size_t wrongWays = hud->count("root.send_message.track_wrong_way");
    // Beside the road, outside every segment: off the track, told at once.
    frameAt(2.0f, false, 30.0f);
    EXPECT_TRUE(d->isTrackLeft());
    EXPECT_EQ(hud->count("root.send_message.out_of_track"), 1u);
    // Back in the segment of its next gate: nothing more is said.
    frameAt(1.5f, false);
    EXPECT_FALSE(d->isTrackLeft());
    // Five more seconds on the road: a message that was repeated by mistake would raise one of the
    // two counts.
    for (int i = 0; i < 50; ++i) frameAt(1.5f, false);
    EXPECT_EQ(hud->count("root.send_message.out_of_track"), 1u);
    EXPECT_EQ(hud->count("root.send_message.track_wrong_way"), wrongWays);
}

TEST_F(KestruneVehiclePlayerTest, AnExcursionOf9point9SecondsIsForgivenAndTheNextStartsFromTen) {
    KestruneVehiclePlayer* d = racer();
    // The flag is set directly, without the race, so the countdown of ten seconds can be followed
    // on its own.
    d->trackLeft(true);
    // 99 frames take 9.9 s off the ten seconds and leave about 0.1 s, the last moment at which
    // coming back still avoids the respawn.
    for (int i = 0; i < 99; ++i) d->update(kFrame);
    EXPECT_GT(d->getTrackLeftTimer(), 0.0f);
    d->trackLeft(false);
    d->update(kFrame);
    EXPECT_FLOAT_EQ(d->getTrackLeftTimer(), -1.0f);
    EXPECT_EQ(d->getVehiclePlayerHUD()->count("root.send_message.respawn"), 0u);
    // While off the track, the driver is told once per frame: 99 frames, 99 messages. The frame
    // after the return adds none.
    EXPECT_EQ(d->getVehiclePlayerHUD()->count("root.send_message.out_of_track"), 99u);
    d->trackLeft(true);
    d->update(kFrame);
    // The second excursion begins at ten again and has lost one frame, 10 - 0.1. Had the old
    // remainder been kept, the timer would be used up by now.
    EXPECT_NEAR(d->getTrackLeftTimer(), 9.9f, 1e-4f);
    const float took = secondsUntilRespawn(d, 20.0f);
    // About 9.9 s were left after the first frame; the tolerance allows for two frames and
    // rounding.
    EXPECT_NEAR(took, 10.0f, 0.21f);
    // With the automatic respawns off nothing counts down.
    d->enableAutoRespwan(false);
    d->update(kFrame);
    EXPECT_FLOAT_EQ(d->getTrackLeftTimer(), -1.0f);
}

TEST_F(KestruneVehiclePlayerTest, AStuckCarShowsTheRespawnHintAfter2000msAndStopsCountingAbove2660) {
    KestruneVehiclePlayer* d = racer();
    // To count as stuck, a car has to be told to drive and yet stay where it is. The input is
    // given to both the car and its physics model, and the position is left alone.
    d->getVehicle()->setMotorInput(1.0f);
    d->getVehicle()->getPhysicModel()->setMotorInput(1.0f);
    ASSERT_NE(d->getVehicle()->getMotorInput() + d->getVehicle()->getReverseFactor(), 0.0f);
    // Twenty frames give exactly 2000 ms, and the limit itself is not enough: the hint waits for
    // the first frame above it, at 2100.
    for (int i = 0; i < 20; ++i) d->update(kFrame);
    EXPECT_FLOAT_EQ(d->getStuckTime(), 2000.0f);
    VehiclePlayerHUD* hud = d->getVehiclePlayerHUD();
    EXPECT_FALSE(hud->isPressKeyToRespawnShown());
    EXPECT_EQ(hud->count("root.send_message.press_key_to_respawn"), 0u);
    d->update(kFrame);
    EXPECT_TRUE(hud->isPressKeyToRespawnShown());
    ASSERT_EQ(hud->count("root.send_message.press_key_to_respawn"), 1u);
    EXPECT_EQ(hud->last("root.send_message.press_key_to_respawn")->args_[0], "true");
    // The count goes from 2100 on to 2600, which is still within 2660, so one more frame is added
    // and it stops at 2700. The remaining frames change nothing.
    for (int i = 0; i < 20; ++i) d->update(kFrame);
    EXPECT_EQ(hud->count("root.send_message.press_key_to_respawn"), 1u) << "the movie hears of changes only";
    EXPECT_FLOAT_EQ(d->getStuckTime(), 2700.0f) << "grows while at most 2660, then holds";
}

// A car left stuck against a wall is not left there: 3 s after the hint showed (5 s after it stopped) the game
// puts it back on the road and the hint goes; with automatic respawns off, it stays.
TEST_F(KestruneVehiclePlayerTest, ACarStillStuckThreeSecondsAfterTheHintIsPutBackOnTheRoad) {
    // Each round has its own driver, so no stuck time is carried over. The stuck time holds at
    // 2700 ms, so it cannot itself measure the three seconds that follow the hint.
    for (const bool automatic : {true, false}) {
        KestruneVehiclePlayer* d = racer();
        d->enableAutoRespwan(automatic);
        d->getVehicle()->setMotorInput(1.0f);
        d->getVehicle()->getPhysicModel()->setMotorInput(1.0f);
        // Eight seconds is well past the expected five, so a result of -1 in the second round
        // means that no respawn was coming, not that the wait was too short.
        const float seconds = secondsUntilRespawn(d, 8.0f);
        if (automatic) {
            EXPECT_NEAR(seconds, 5.0f, 0.25f) << "2 s to the hint, 3 s more";
            EXPECT_FALSE(d->getVehiclePlayerHUD()->isPressKeyToRespawnShown()) << "the hint goes with the respawn";
            // The respawn must also take the stuck count back below the limit, or the car would
            // start its new life already counted as stuck.
            EXPECT_LT(d->getStuckTime(), KestruneVehiclePlayer::kStuckHintMs);
        } else {
            EXPECT_EQ(seconds, -1.0f) << "without automatic respawns the key is the only way";
            EXPECT_TRUE(d->getVehiclePlayerHUD()->isPressKeyToRespawnShown());
        }
    }
}

// The flag needs both a health below twenty percent and a drop of more than five since the
// remembered value. Both drivers start from 100 and approach the limit in different ways.
TEST_F(KestruneVehiclePlayerTest, TheAboutToBlowFlagRisesOnABigDropUnderTwentyAndNotWithinTheDelta) {
    KestruneVehiclePlayer* d = racer();
    d->update(kFrame);  // remembers 100
    // A drop of 50 points is big enough, but 49.9 is not below twenty, so the flag stays down. The
    // next step, from 49.9 to 14.9, meets both conditions.
    healthPercent(d, 49.9f);
    d->update(kFrame);
    EXPECT_FALSE(d->getIsAboutToBlow());
    healthPercent(d, 14.9f);
    d->update(kFrame);
    EXPECT_TRUE(d->getIsAboutToBlow()) << "50 -> 15";
    d->update(kFrame);
    EXPECT_FALSE(d->getIsAboutToBlow()) << "one frame only";

    KestruneVehiclePlayer* e = racer();
    e->update(kFrame);
    // 21.9 is above twenty: no flag, but the value is remembered. The step to 18.9 is a drop of
    // only 3 and leaves the memory at 21.9, so 15.9 is then 6 lower and raises the flag. This way
    // slow damage in small steps still adds up to a warning.
    healthPercent(e, 21.9f);
    e->update(kFrame);
    healthPercent(e, 18.9f);
    e->update(kFrame);
    EXPECT_FALSE(e->getIsAboutToBlow()) << "22 -> 19 is within 5";
    healthPercent(e, 15.9f);
    e->update(kFrame);
    EXPECT_TRUE(e->getIsAboutToBlow()) << "22 was kept, so 22 -> 16 counts";
    // Others hear of it by name, colour and team.
    d->playerIsAboutToBlow(e);
    // A driver is not told about its own car by this message, so the second call adds nothing and
    // the count stays at 1.
    d->playerIsAboutToBlow(d);
    EXPECT_EQ(d->getVehiclePlayerHUD()->count("root.send_message.about_to_blow_other"), 1u);
}

TEST_F(KestruneVehiclePlayerTest, AKillIsToldToTheVictimWithItsKillerAndToEveryOtherDriver) {
    KestruneVehiclePlayer* victim = racer(GamePlayerDescription::CT_HUMAN, 0);
    // This driver shares the gunner's team and not the victim's, so it sees the kill from the
    // other side.
    KestruneVehiclePlayer* other = racer(GamePlayerDescription::CT_AI, 1);
    KestruneTurretGamePlayer* gunner = turretPlayer(900, 1);
    gunner->setPlayerName("Gunner");
    sound::SplitScreenSoundManager sounds;
    victim->setSplitScreenSoundManager(&sounds);
    victim->onVehicleKilledByBullet(gunner, wID_SNIPER_T2);
    const VehiclePlayerHUD::SentInvoke* self =
        victim->getVehiclePlayerHUD()->last("root.send_message.player_killed_self");
    ASSERT_NE(self, nullptr);
    // The third value tells how the named player stands to the one who reads it: "2" is another
    // team. The victim reads it about the gunner, and the other driver gets the same "2" about the
    // victim.
    EXPECT_EQ(self->args_, (std::vector<std::string>{"Gunner", "3", "2", "7"}));
    const VehiclePlayerHUD::SentInvoke* seen =
        other->getVehiclePlayerHUD()->last("root.send_message.player_killed_other");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->args_[1], "0");
    EXPECT_EQ(seen->args_[2], "2") << "another team";
    // The victim has its own message with the killer's name and must not also get the one meant
    // for the others.
    EXPECT_EQ(victim->getVehiclePlayerHUD()->count("root.send_message.player_killed_other"), 0u);
    ASSERT_EQ(victim->getSoundRequests().size(), 2u);
    EXPECT_EQ(victim->getSoundRequests()[0].name, "vo_wrecked");
    EXPECT_EQ(victim->getSoundRequests()[0].priority, 25);
    EXPECT_EQ(victim->getSoundRequests()[1].name, "death_stinger");
    // getSoundRequests() shows what the driver asked for; the queued jobs show that the requests
    // also reached the sound manager.
    EXPECT_GT(sounds.getQueuedJobCount(), 0u);
    // A ricochet kill of the gunner is the victim driver's kill.
    victim->OnRicochetKilledTurret(gunner);
    EXPECT_EQ(victim->getVehiclePlayerHUD()->last("root.send_message.player_killed_by_ricochet")->args_,
              (std::vector<std::string>{"Gunner", "3", "2"}));
    // The manager is a local of this test, while the driver belongs to the fixture and lives
    // longer. The pointer is taken back before the manager is destroyed.
    victim->setSplitScreenSoundManager(nullptr);
}

// All human drivers share one index into a table of engine names. A driver's frame first brings
// the index into the table's range and then loads the engine it points to.
TEST_F(KestruneVehiclePlayerTest, TheEngineTableWrapsTheProcessWideIndexBothWays) {
    const char* names[] = {"alpha", "bravo", "charlie", "delta"};
    for (const char* n : names)
        folder_.write(std::string("media/sound/engine/") + n + ".settings",
                      std::string("event_name=\"ev_") + n + "\"\ngroup_name=\"engines/engine\"\n");
    KestruneVehiclePlayer* d = racer();
    // The table maps a name to its position and is filled by hand, so alpha is 0 and delta is 3.
    for (int i = 0; i < 4; ++i) d->getEngineSounds()[names[i]] = i;
    struct Case {
        int32_t set, wrapped;
        const char* event;
    };
    // With four entries, 4 is one past the end and wraps to 0, -1 wraps to 3, and 2 is left as it
    // is.
    for (const Case& c : {Case{4, 0, "ev_alpha"}, Case{-1, 3, "ev_delta"}, Case{2, 2, "ev_charlie"}}) {
        KestruneVehiclePlayer::setGlobalEngineSoundIndex(c.set);
        d->update(kFrame);
        EXPECT_EQ(KestruneVehiclePlayer::getGlobalEngineSoundIndex(), c.wrapped) << c.set;
        EXPECT_EQ(d->getVehicleSoundlogic()->getEngineEvent(), c.event) << c.set;
        EXPECT_EQ(d->getVehicleSoundlogic()->getEngineSettingsPath(),
                  std::string("media:/sound/engine/") + names[c.wrapped] + ".settings");
    }
    // A second human driver whose car names the bravo engine sets the index; the first follows on its next frame.
    folder_.write("media/vehicle/audio_b.settings", "engine_settings=\"sound/engine/bravo.settings\"\n");
    // The file is written again with the event "bravo" where it had "ev_bravo", so the checks
    // below pass only if the settings were read after this point.
    folder_.write("media/sound/engine/bravo.settings", "event_name=\"bravo\"\ngroup_name=\"engines/engine\"\n");
    KestruneVehiclePlayer* e = racer();
    for (int i = 0; i < 4; ++i) e->getEngineSounds()[names[i]] = i;
    // The getter returns a reference, and assigning through it changes the car's own setting. It
    // has to be set before loadEngineSound() reads it.
    e->getVehicle()->getVehicleAudioSettings() = "vehicle/audio_b.settings";
    e->loadEngineSound();
    EXPECT_EQ(KestruneVehiclePlayer::getGlobalEngineSoundIndex(), 1);
    EXPECT_EQ(e->getVehicleSoundlogic()->getEngineSettingsPath(), "media:/sound/engine/bravo.settings");
    // The first driver last loaded charlie at index 2. It learns of the new index 1 only through
    // its own update, which then loads bravo.
    d->update(kFrame);
    EXPECT_EQ(d->getVehicleSoundlogic()->getEngineEvent(), "bravo");
    // An engine whose settings do not load leaves the loaded sound in place.
    d->getEngineSounds()["echo"] = 4;
    // With echo added, the table has five entries, so 4 is now in range and no longer wraps to 0.
    // No settings file was written for echo, so loading it fails.
    KestruneVehiclePlayer::setGlobalEngineSoundIndex(4);
    d->update(kFrame);
    EXPECT_EQ(d->getVehicleSoundlogic()->getEngineEvent(), "bravo");
    // With an empty table every human driver's frame puts the index at 0.
    d->getEngineSounds().clear();
    e->getEngineSounds().clear();
    // An empty table has no entry to wrap onto, so the index is set to 0 instead of being brought
    // into a range.
    KestruneVehiclePlayer::setGlobalEngineSoundIndex(3);
    d->update(kFrame);
    EXPECT_EQ(KestruneVehiclePlayer::getGlobalEngineSoundIndex(), 0);
}

// The function both returns the engine's settings name and rewrites the path it is given into its
// full media:/ form. A refused path is cleared, so the caller cannot go on to use it.
TEST_F(KestruneVehiclePlayerTest, EngineSettingsNamesOutsideTheMediaStorageAreRefused) {
    folder_.write("media/vehicle/audio.settings", "engine_settings=\"sound/engine/alpha.settings\"\n");
    struct Case {
        std::string path, expected, normalised;
    };
    const Case cases[] = {
        {"vehicle/audio.settings", "sound/engine/alpha.settings", "media:/vehicle/audio.settings"},
        {"media:/vehicle/audio.settings", "sound/engine/alpha.settings", "media:/vehicle/audio.settings"},
        {"../vehicle/audio.settings", "", ""},
        {"/etc/passwd", "", ""},
    };
    for (const Case& c : cases) {
        // A copy, because the call changes its argument and the original is still needed for the
        // messages.
        std::string path = c.path;
        LogCapture log;
        EXPECT_EQ(KestruneVehiclePlayer::getEngineSettingsName(path), c.expected) << c.path;
        EXPECT_EQ(path, c.normalised) << c.path;
        // The refusal must be logged for exactly the paths that were cleared, and must not appear
        // for the two accepted spellings.
        EXPECT_EQ(log.has({"not a name inside the media storage"}), c.normalised.empty()) << c.path;
    }
}

TEST_F(KestruneVehiclePlayerTest, BarrelRollsNeedThreeSecondsAndAngleFireComesBackNineSecondsAfterTheLastShot) {
    KestruneVehiclePlayer* d = racer();
    VehiclePlayerHUD* hud = d->getVehiclePlayerHUD();
    d->doBarrelRoll(true);
    EXPECT_EQ(hud->count("root.send_message.out_of_barrels"), 0u);
    clock_ = 102.9;
    // 2.9 of 3 seconds are 96.67 percent, cut to the whole number 96.
    EXPECT_EQ(d->getBarrelRollReloadingPercentage(), 96);
    d->doBarrelRoll(false);
    EXPECT_EQ(hud->count("root.send_message.out_of_barrels"), 1u);
    // Exactly three seconds after the first roll is enough. The refused attempt at 102.9 did not
    // start the wait again, or this roll would be refused too.
    clock_ = 103.0;
    d->doBarrelRoll(false);
    EXPECT_EQ(hud->count("root.send_message.out_of_barrels"), 1u) << "3.0 s after the first roll";
    // The accepted roll starts a new reload at 103.0, so the percentage is back at 0.
    EXPECT_EQ(d->getBarrelRollReloadingPercentage(), 0);

    // Three shots, each after the last one's 0.7 s, empty the refilled count.
    for (int shot = 0; shot < 3; ++shot) {
        // Shots at 104, 105 and 106 are one second apart, so the 0.7 s between shots is kept and
        // only the count of three can run out.
        clock_ = 104.0 + shot;
        EXPECT_FLOAT_EQ(d->updateAngleFireAmount(true), 1.0f) << shot;
    }
    EXPECT_EQ(d->getAvailableAngleFire(), 0);
    clock_ = 107.0;
    // A refused shot returns 0 where an accepted one returns 1, and tells the driver. It does not
    // restart the refill, which is counted from the last real shot at 106 and so is due at 115.
    EXPECT_FLOAT_EQ(d->updateAngleFireAmount(true), 0.0f);
    EXPECT_EQ(hud->count("root.send_message.out_of_angels"), 1u);
    clock_ = 114.9;  // 8.9 s after the last shot
    EXPECT_EQ(d->getAvailableAngleFire(), 0);
    clock_ = 115.0;
    EXPECT_EQ(d->getAvailableAngleFire(), 3);
    // Reading the count a second time must not refill it again: it stays at three.
    EXPECT_EQ(d->getAvailableAngleFire(), 3);
}

TEST_F(KestruneVehiclePlayerTest, NitroAndPickUpsShowTheirFeedbackAndTheUpgradeAmountsComeFromTheGameplayConfig) {
    folder_.write("media/gameplay/gameplay.config", "burst_upgrade_ammo_amount=123\n");
    KestruneSettings::Files files;
    files.cheats = files.world_config = files.shield_config = files.car_setup = files.deployables = "";
    files.guid_database = "";
    KestruneSettings::initialize(files);
    KestruneVehiclePlayer* d = racer();
    VehiclePlayerHUD* hud = d->getVehiclePlayerHUD();
    d->getVehicle()->setNitroLoad(0.0f);
    d->addNitroLoad(0.6f, false);
    EXPECT_FLOAT_EQ(d->getVehicle()->getAvailableNitro(), 0.6f);
    d->addNitroLoad(1.5f, false);
    // The amount earned and the car's load are kept apart. The second gift of 1.5 is cut to 1 and
    // added to 0.6, so 1.6 is earned, while the car holds no more than 1.0.
    EXPECT_FLOAT_EQ(d->getNitroLoadEarned(), 1.6f) << "at most 1 at a time";
    EXPECT_FLOAT_EQ(d->getVehicle()->getAvailableNitro(), 1.0f);
    kill(d);
    // The load is read after the kill, so the check compares the gift with what the wreck held,
    // whatever dying did to the nitro.
    const float dead = d->getVehicle()->getAvailableNitro();
    d->addNitroLoad(0.5f, false);
    EXPECT_FLOAT_EQ(d->getVehicle()->getAvailableNitro(), dead) << "a wreck takes no nitro";
    d->nitroPicked();
    d->onTurretDowngradePicked();
    struct Case {
        int32_t type;
        std::vector<std::string> args;
    };
    // The 123 for the burst weapon is the amount written to the gameplay config above, which shows
    // that the message takes it from the settings.
    for (const Case& c : {Case{0, {"Burst", "123"}}, Case{1, {"Rocket", "7"}}, Case{5, {"", "0"}}}) {
        d->onWeaponAmmoUpgradePicked(c.type, true);
        EXPECT_EQ(hud->last("root.send_message.turret_ammo_added")->args_, c.args) << c.type;
    }
    EXPECT_EQ(hud->count("root.send_message.nitro_refill"), 1u);
    EXPECT_EQ(hud->count("root.send_message.opponents_turrets_downgraded"), 1u);
    // The lock is kept on the car and does not need to know who aims, so a null turret player is
    // accepted both for locking and for releasing.
    d->gotLockedByTurretGamePlayer(nullptr);
    EXPECT_TRUE(d->getVehicle()->getLockedByMissile());
    d->lockReleasedFromTurretGamePlayer(nullptr);
    EXPECT_FALSE(d->getVehicle()->getLockedByMissile());
}

TEST_F(KestruneVehiclePlayerTest, TheLastLapComesAtThreeOfFourAndTheLeadFlagFollowsThePosition) {
    KestruneVehiclePlayer* d = racer();
    racer(GamePlayerDescription::CT_AI);
    d->setPlayingState(GamePlayerDescription::PS_RACING);  // two players: the stats record
    d->update(kFrame);
    VehiclePlayerHUD* hud = d->getVehiclePlayerHUD();
    // With one and then two of four laps done there is still more than one lap to go, so the
    // message must wait for the third.
    for (int laps : {1, 2}) d->setRaceProgress(laps, 0.1f, 2);
    EXPECT_EQ(hud->count("root.send_message.last_lap"), 0u);
    d->setRaceProgress(3, 0.2f, 2);
    EXPECT_EQ(hud->count("root.send_message.last_lap"), 1u);
    d->setRaceProgress(3, 0.3f, 2);
    EXPECT_EQ(hud->count("root.send_message.last_lap"), 1u) << "the same lap raises nothing";
    // One clean-lap message for each new lap, 1, 2 and 3. The second call with three laps done
    // completes no lap and adds none.
    EXPECT_EQ(hud->count("root.send_message.player_clean_lap"), 3u) << "no death: every lap was clean";
    d->setRaceProgress(1, 0.3f, 2);
    EXPECT_EQ(d->getLapsDone(), 3) << "laps never go back";
    struct Step {
        int rank;
        bool lead;
    };
    // The driver was second before the first step. The flag is up after each report of first
    // place, also when it is repeated, and down after any other place.
    for (const Step& s : {Step{1, true}, Step{1, true}, Step{3, false}, Step{2, false}, Step{1, true}}) {
        d->setRaceProgress(3, 0.5f, s.rank);
        EXPECT_EQ(d->getTakesTheLeadNotification(), s.lead) << s.rank;
    }
    // A death before the next lap makes it unclean.
    kill(d);
    // The driver needs a frame to notice the death; it then counts against the lap that is
    // completed next.
    d->update(kFrame);
    d->setRaceProgress(4, 0.0f, 1);
    // The fourth lap was completed, but the count stays at the three clean laps from before.
    EXPECT_EQ(hud->count("root.send_message.player_clean_lap"), 3u);
}

TEST_F(KestruneVehiclePlayerTest, StatsRecordOnlyWhileRacingWithSomeoneElse) {
    KestruneVehiclePlayer* d = racer();
    EXPECT_TRUE(d->getKestruneBasicStats()->isSuppressed()) << "alone in the race";
    racer(GamePlayerDescription::CT_AI);
    // The state is set again now that a second player exists, because it was first set while the
    // driver was alone and the stats were suppressed then.
    d->setPlayingState(GamePlayerDescription::PS_RACING);
    EXPECT_FALSE(d->getKestruneBasicStats()->isSuppressed());
    // Company is not enough: during the countdown the stats are suppressed with two players as
    // well.
    d->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
    EXPECT_TRUE(d->getKestruneBasicStats()->isSuppressed());
}

TEST_F(KestruneVehiclePlayerTest, ClosingTheMenuSendsTheSelectedCalloutAndANetworkDriverSendsNone) {
    sound::SplitScreenSoundManager sounds;
    KestruneVehiclePlayer* d = racer();
    d->setSplitScreenSoundManager(&sounds);
    // The menu works in three calls: true with -1 opens it, true with an index selects a callout,
    // and false closes it and sends what was selected.
    d->showTeamCommunicationHUD(true, -1);
    d->showTeamCommunicationHUD(true, 3);
    d->showTeamCommunicationHUD(false, -1);
    VehiclePlayerHUD* hud = d->getVehiclePlayerHUD();
    EXPECT_EQ(hud->last("root.alert")->args_, std::vector<std::string>{"Asked for help."});
    std::vector<std::string> heard;
    for (const KestruneVehiclePlayer::SoundRequest& r : d->getSoundRequests()) heard.push_back(r.name);
    // One sound for each step, in order: opening, selecting and sending. The sending sound comes
    // from the close, since a callout was selected.
    EXPECT_EQ(heard, (std::vector<std::string>{"tc_show", "tc_select", "tc_send"}));
    // The selection is cleared after sending; otherwise the next open and close would send the old
    // callout again.
    EXPECT_EQ(d->getTeamCalloutSelection(), -1);
    // Closed with nothing selected: nothing is sent.
    d->showTeamCommunicationHUD(true, -1);
    d->showTeamCommunicationHUD(false, -1);
    EXPECT_EQ(hud->count("root.alert"), 1u);
    d->setSplitScreenSoundManager(nullptr);

    KestruneVehiclePlayer* remote = racer(GamePlayerDescription::CT_NETWORK);
    remote->sendTeamCallout(KestruneVehiclePlayer::DC_AFFIRMATIVE);
    EXPECT_EQ(remote->getVehiclePlayerHUD()->count("root.alert"), 0u);
    // A shooter's answer is shown by name, and the help-request time runs for three seconds.
    KestruneTurretGamePlayer* gunner = turretPlayer(901, 0);
    gunner->setPlayerName("Mate");
    // Shooters have their own list of callouts: 3 is a refusal here, while 3 chosen in the
    // driver's menu above asked for help.
    d->onShooterCalloutMessage(gunner, 3);
    EXPECT_EQ(hud->last("root.alert")->args_, std::vector<std::string>{"Mate: Sorry, not possible right now!"});
    EXPECT_FLOAT_EQ(d->getTeamM8IssuedHelpRequestTime(), 3.0f);
    // The frame is given in milliseconds and the help time runs in seconds, so 500 takes 3.0 down
    // to 2.5.
    d->update(500.0f);
    EXPECT_NEAR(d->getTeamM8IssuedHelpRequestTime(), 2.5f, 1e-5f);
}

TEST_F(KestruneVehiclePlayerTest, AFullResetGivesBackTheDeployablesAndTheResultsCountTheGains) {
    KestruneVehiclePlayer* d = racer();
    EXPECT_EQ(d->getDeployablesSnapshot()[KestruneVehiclePlayer::kPlasmaShieldSlot], 0u);
    // The player's description is edited while the snapshot stays as it was, so the two differ
    // until a reset decides between them.
    d->getEditablePlayerDesc().deployables[KestruneVehiclePlayer::kPlasmaShieldSlot] = 2;
    d->getEditablePlayerDesc().deployables[KestruneVehiclePlayer::kAngleFireSlot] = 9;
    d->reset(false);
    EXPECT_EQ(d->getPlayerDesc().deployables[KestruneVehiclePlayer::kAngleFireSlot], 9u) << "a respawn keeps them";
    d->reset(true);
    // Only the full reset copies the snapshot back, which undoes both edits: the 2 shields and the
    // 9 angle fires are gone.
    EXPECT_EQ(d->getPlayerDesc().deployables, d->getDeployablesSnapshot());
    const ref_ptr<LocalPlayerRaceResults> results = d->getLocalRaceResults();
    EXPECT_EQ(results->xp_gained_, 0);
    EXPECT_EQ(results->new_level_, LocalPlayerRaceResults::kUnchanged);
}

// The description's vehicle type picks the CarClass block and its team picks the file inside the
// block. Type 1 and team 0 must lead to the armoured car: class 0 names a file that does not
// exist, and team 1 names the plain car.
TEST_F(KestruneVehiclePlayerTest, TheCarSetupChoosesTheCarFileAndClassForTheController) {
    folder_.write("media/gameplay/CarSetup.config",
                  "CarClass[0]\n{\nCarType[0]\n{\nteam[0]=\"vehicle/missing.vehicle\"\n}\n}\n"
                  "CarClass[1]\n{\nCarType[0]\n{\nteam[0]=\"vehicle/armoured.vehicle\"\n"
                  "team[1]=\"vehicle/plain.vehicle\"\n}\n}\n");
    KestruneSettings::Files files;
    files.cheats = files.world_config = files.shield_config = files.deployables = files.guid_database = "";
    KestruneSettings::initialize(files);
    GamePlayerDescription desc;
    desc.vehicle_type = 1;
    desc.team_id = 0;
    desc.player_class = GamePlayerDescription::PC_DRIVER;
    // The player is made directly, without the fixture's helpers, so the test itself has to remove
    // the car's model and release the resources at the end.
    ref_ptr<KestruneVehiclePlayer> d(new KestruneVehiclePlayer(nullptr, desc, ""));
    d->createVehicle(GamePlayerDescription::CT_AI);
    ASSERT_TRUE(d->getVehicle());
    EXPECT_EQ(d->getControllerType(), GamePlayerDescription::CT_AI);
    EXPECT_EQ(d->getVehicle()->getCarClass(), 1u);
    EXPECT_FLOAT_EQ(d->getVehicle()->getInitialHealth(), 50.0f) << "the armoured car";
    EXPECT_EQ(d->getVehicle()->getGamePlayer(), d.get());
    EXPECT_EQ(d->getVehicle()->getCollisionListener(), d.get());
    ASSERT_FALSE(d->getVehicleSoundlogic()->getSlotCalls().empty());
    EXPECT_EQ(d->getVehicleSoundlogic()->getVehicle(), d->getVehicle().get());
    d->getVehicle()->removeVehicleModel();
    d->onReleaseAllResources();
    // Releasing twice must do no harm: the second call finds the car and the HUD already gone.
    d->onReleaseAllResources();
    EXPECT_FALSE(d->getVehicle());
    EXPECT_EQ(d->getVehiclePlayerHUD(), nullptr);
    // A file that does not load leaves a car without a model, which the driver keeps.
    ref_ptr<KestruneVehiclePlayer> e(new KestruneVehiclePlayer(nullptr, GamePlayerDescription(), ""));
    EXPECT_FALSE(e->createVehicle(GamePlayerDescription::CT_HUMAN));
    ASSERT_TRUE(e->getVehicle());
    // Having a car does not mean having something to drive. Code that uses the physics has to test
    // the model, not the car's pointer.
    EXPECT_FALSE(e->getVehicle()->getPhysicModel());
}

// A viewport keeps a spectator's camera after the spectator is gone; the car it watched (whose turrets keep nodes
// in the level's event scenes) must not stay with the camera, whether the spectator is released or destroyed.
TEST_F(KestruneVehiclePlayerTest, ASpectatorsCamerasLetGoOfTheWatchedCar) {
    KestruneCar* watched = car();
    ASSERT_NE(watched, nullptr);
    // The number of references before any spectator exists. Each round must come back to exactly
    // this number, so a camera that kept the car would show as one too many.
    const int alone = watched->referenceCount();
    for (bool released : {true, false}) {
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SPECTATOR;
        d.player_id.guid_ = 7;
        ref_ptr<SpectatorGamePlayer> spectator(new SpectatorGamePlayer(d));
        spectator->setSpectatorTarget(ref_ptr<GamePlayer>(driver()));
        EXPECT_GT(watched->referenceCount(), alone) << "the car camera follows the watched car";
        // Holds the camera as a viewport would, so it outlives the spectator. Without this
        // reference, destroying the spectator could destroy the camera too and the second round
        // would prove nothing.
        const ref_ptr<AbstractCamera> viewport(spectator->getCarCamera());
        if (released)
            spectator->onReleaseAllResources();
        else
            spectator = ref_ptr<SpectatorGamePlayer>();
        EXPECT_EQ(watched->referenceCount(), alone) << (released ? "released" : "destroyed");
    }
}

// A driver whose car file does not load (here one that includes itself) has a car without a model, which no
// controller, camera or HUD can drive: the player joins the race as a spectator instead, logged, and the other
// drivers keep their cars.
TEST_F(KestruneVehiclePlayerTest, ADriverWhoseCarDoesNotLoadWatchesAsASpectator) {
    const std::filesystem::path broken =
        std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / "tests" / "data" / "self_including.vehicle";
    std::filesystem::create_directories(folder_.root() / "media" / "vehicle_config" / "sandbox");
    // The broken file is stored under the name of the default car, so falling back on the default
    // would not give a working car either.
    std::filesystem::copy_file(broken, folder_.root() / "media" / KestruneVehiclePlayer::kDefaultVehicleFile);
    folder_.write("media/gameplay/CarSetup.config",
                  "CarClass[0]\n{\nCarType[0]\n{\nteam[0]=\"vehicle_config/sandbox/VehicleConfig.vehicle\"\n"
                  "team[1]=\"vehicle/plain.vehicle\"\n}\n}\n");
    KestruneSettings::Files files;
    files.cheats = files.world_config = files.shield_config = files.deployables = files.guid_database = "";
    KestruneSettings::initialize(files);
    std::vector<GamePlayerDescription> descriptions(2);
    // The loop index is also the team: the human gets the file of team[0], which includes itself,
    // and the AI gets the plain car of team[1].
    for (uint16_t i = 0; i < 2; ++i) {
        descriptions[i].player_class = GamePlayerDescription::PC_DRIVER;
        descriptions[i].controller_type = i == 0 ? GamePlayerDescription::CT_HUMAN : GamePlayerDescription::CT_AI;
        descriptions[i].player_id.guid_ = 100u + i;
        descriptions[i].player_name = i == 0 ? "Player" : "Sable";
        descriptions[i].team_id = i;
    }
    auto* manager = static_cast<KestrunePlayerManager*>(players_.get());
    LogCapture log;
    manager->createPlayers(descriptions);
    // Two separate entries are expected: the reason why the file failed, and what became of the
    // player because of it.
    EXPECT_TRUE(log.has({"VehicleConfig.vehicle", "is a cycle"}));
    EXPECT_TRUE(log.has({"Player", "watches the race as a spectator"}));
    GamePlayerManager::PlayerList drivers, spectators;
    manager->getAllPlayersOfClassType(GamePlayerDescription::PC_DRIVER, drivers);
    manager->getAllPlayersOfClassType(GamePlayerDescription::PC_SPECTATOR, spectators);
    ASSERT_EQ(spectators.size(), 1u);
    // The player changes only in kind. It keeps its human controller and its name, so it is still
    // the one at this machine.
    EXPECT_EQ(spectators[0]->getControllerType(), GamePlayerDescription::CT_HUMAN);
    EXPECT_EQ(std::string(spectators[0]->getPlayerName()), "Player");
    ASSERT_EQ(drivers.size(), 1u);
    KestruneVehiclePlayer* sable = KestrunePlayerManager::getPlayerAsVehicle(drivers[0]);
    ASSERT_NE(sable, nullptr);
    ASSERT_TRUE(sable->getVehicle());
    EXPECT_TRUE(sable->getVehicle()->getPhysicModel());
    // Every player left in the race has what it reads.
    GamePlayerManager::PlayerList all;
    manager->getAllLocalPlayers(all, true);
    // The list also holds the spectator, for which getPlayerAsVehicle() gives null, so it is
    // passed over. Any driver still in the list must have a car with a model.
    for (const ref_ptr<GamePlayer>& p : all)
        if (KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(p)) {
            ASSERT_TRUE(d->getVehicle());
            EXPECT_TRUE(d->getVehicle()->getPhysicModel());
        }
    // The model is taken out of the car while the player still exists, before the manager drops
    // its players.
    sable->getVehicle()->removeVehicleModel();
    manager->removeAllPlayers();
}

// An empty vehicle file still makes a car, of every default: the log says so, with the health it has.
TEST_F(KestruneVehiclePlayerTest, AnEmptyVehicleFileSaysInTheLogThatTheCarTakesEveryDefault) {
    folder_.write("media/vehicle/empty.vehicle", "");
    LogCapture log;
    // The car stands alone, without a driver or a place in the fixture, so its model has to be
    // removed by hand at the end.
    ref_ptr<KestruneCar> c(new KestruneCar());
    c->loadFromFile("media:/vehicle/empty.vehicle", VehicleLoadingConfig(), "ai");
    EXPECT_FLOAT_EQ(c->getInitialHealth(), 100.0f);
    EXPECT_TRUE(log.has({"media:/vehicle/empty.vehicle", "holds no settings", "a health of 100"}));
    c->removeVehicleModel();
}

// What a peer heard of the driver's messages.
struct PeerLog : UserNetworkListener {
    // Stores copies of the contents, so nothing depends on how long the message object lives. A
    // cast to another message type gives null, so a message adds its type to the first list and
    // its data to at most one of the others.
    void onNetworkMessage(NetworkMessage* message) override {
        types.push_back(message->getTypeId());
        if (auto* reset = dynamic_cast<VehicleResetMessage*>(message)) resets.push_back(*reset);
        if (auto* callout = dynamic_cast<CalloutMessage*>(message)) callouts.push_back(callout->getPayload());
        if (auto* picked = dynamic_cast<PowerupPickedMessage*>(message)) picks.push_back(picked->getPayload());
    }
    std::vector<uint32_t> types;
    std::vector<VehicleResetMessage> resets;
    std::vector<CalloutMsgData> callouts;
    std::vector<PowerupTriggeredMsgData> picks;
};

TEST_F(KestruneVehiclePlayerTest, ARespawnAndACalloutGoToThePeersAndARemoteDriverSendsNeither) {
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1);
    NetworkEntity peer(&transport, 2);
    // The driver sends through the process-wide entity, so that has to be the first one made. If
    // creating the peer had replaced it, the messages would leave from the wrong end.
    ASSERT_EQ(NetworkEntity::getInstance(), &local);
    ASSERT_TRUE(registerPlayerMessages(peer));
    PeerLog log;
    peer.addUserListener(&log);
    KestruneVehiclePlayer* d = racer();
    d->getEditablePlayerDesc().player_id.index_ = 3;
    d->update(kFrame);
    kill(d);
    // Three seconds after the death the key is accepted, and the automatic respawn at five has not
    // happened yet, so exactly one reset is sent.
    for (int i = 0; i < 30; ++i) d->update(kFrame);
    d->resetCar();
    d->sendTeamCallout(KestruneVehiclePlayer::DC_SHORTCUT);
    ref_ptr<PowerUp> crate(
        new PowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "crate-07")), PowerUp::PT_NITRO));
    d->onPickupPowerup(crate.get());
    // The remote driver makes the same three calls. The expected list below still has three
    // entries, so none of its calls sent anything.
    KestruneVehiclePlayer* remote = racer(GamePlayerDescription::CT_NETWORK);
    remote->sendTeamCallout(KestruneVehiclePlayer::DC_HELP);
    remote->resetCar();
    remote->onPickupPowerup(crate.get());
    // The listener hears of the messages when the peer runs its frame, so the log is checked only
    // after this.
    peer.FrameMove();
    EXPECT_EQ(log.types, (std::vector<uint32_t>{VehicleResetMessage::kTypeId, CalloutMessage::kTypeId,
                                                PowerupPickedMessage::kTypeId}));
    ASSERT_EQ(log.picks.size(), 1u);
    EXPECT_EQ(log.picks[0].guid, "crate-07");
    // A nitro crate has no weapon to name, which the message shows as -1.
    EXPECT_EQ(log.picks[0].weapon_kind, -1);
    EXPECT_EQ(log.picks[0].player_id, d->getPlayerID());
    ASSERT_EQ(log.resets.size(), 1u);
    EXPECT_EQ(log.resets[0].player_id, d->getPlayerID());
    EXPECT_TRUE(log.resets[0].destroyed) << "the car was a wreck";
    // The driver was never handed to the race to observe, so its index may be negative. The
    // expected pose then is that of slot 0, which the max() below chooses.
    const int index = race_->getVehicleGameplayerID(d);
    EXPECT_NEAR(
        (log.resets[0].pose.getTrans() - race_->getResetPose(static_cast<unsigned>(std::max(index, 0))).getTrans())
            .mag(),
        0.0f, 1e-5f);
    ASSERT_EQ(log.callouts.size(), 1u);
    EXPECT_EQ(log.callouts[0].callout, KestruneVehiclePlayer::DC_SHORTCUT);
    EXPECT_EQ(log.callouts[0].player_id, d->getPlayerID());
    // The log was made after the peer and is destroyed before it, so it is taken off the peer's
    // list first.
    peer.removeUserListener(&log);
}

TEST_F(KestruneVehiclePlayerTest, APickedWeaponCrateNamesTheWeaponTypeItShowsNextToThePeers) {
    // The crates share static state. The guard resets it at the start and again on the way out,
    // also when a failed ASSERT leaves the test early.
    struct SharedCrates {
        SharedCrates() { WeaponPowerUp::resetSharedState(); }
        ~SharedCrates() { WeaponPowerUp::resetSharedState(); }
    } crates;
    LoopbackTransport transport;
    NetworkEntity local(&transport, 1);
    NetworkEntity peer(&transport, 2);
    ASSERT_TRUE(registerPlayerMessages(peer));
    PeerLog log;
    peer.addUserListener(&log);
    KestruneVehiclePlayer* d = racer();
    ref_ptr<WeaponPowerUp> crate(
        new WeaponPowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "crate-w"))));
    crate->setWeaponType("rocket_launcher");
    // The car's pick draws the type the crate shows next before the driver hears of it.
    ASSERT_TRUE(crate->pick(d->getVehicle().get()));
    d->onPickupPowerup(crate.get());
    // This power-up has the weapon type but is of the base class. Only a WeaponPowerUp knows a
    // weapon, so the type alone must not lead to one being named.
    ref_ptr<PowerUp> plain(
        new PowerUp(ref_ptr<AssetInstance>(new AssetInstance({}, matrix_t(), "weapon-plain")), PowerUp::PT_WEAPON));
    d->onPickupPowerup(plain.get());
    peer.FrameMove();
    peer.removeUserListener(&log);
    ASSERT_EQ(log.picks.size(), 2u);
    EXPECT_EQ(log.picks[0].guid, "crate-w");
    // Compared with the crate after it was picked, so the message has to carry the type drawn for
    // the next time and not one remembered from before the pick.
    EXPECT_EQ(log.picks[0].weapon_kind, crate->getWeaponType());
    EXPECT_GE(log.picks[0].weapon_kind, 0);
    EXPECT_EQ(log.picks[1].weapon_kind, -1) << "a weapon-kind power-up that is no crate names none";
}

TEST_F(KestruneVehiclePlayerTest, AMatesHitWithoutTheImpactFlagIsFriendlyFireAndEveryHitIsRecordedAgainstItsShooter) {
    KestruneVehiclePlayer* d = racer(GamePlayerDescription::CT_HUMAN, 0);
    ref_ptr<KestruneDamageHistory> history(new KestruneDamageHistory());
    d->setDamageHistory(history);
    KestruneTurretGamePlayer* mate = turretPlayer(910, 0);
    KestruneTurretGamePlayer* enemy = turretPlayer(911, 1);
    struct Case {
        KestruneTurretGamePlayer* by;
        bool impactFlag;
        size_t friendlyFire;
    };
    // The last number is the total so far, not the change. A hit by an enemy and a mate's hit with
    // the flag set leave it at 0; a mate's hit without the flag brings it to 1.
    for (const Case& c : {Case{enemy, false, 0}, Case{mate, true, 0}, Case{mate, false, 1}}) {
        Bullet* b = bullet(c.by);
        b->getWeaponType()->allow_windshield_hit_ = c.impactFlag;
        d->onVehicleHitByBullet(b, c.by, 10.0f);
        EXPECT_EQ(d->getVehiclePlayerHUD()->count("root.send_message.friendly_fire"), c.friendlyFire);
    }
    // Three hits of 10 make 30 in all, and 10 of them are the enemy's. The two hits by the mate
    // count in full, whether or not they were called friendly fire.
    EXPECT_NEAR(history->getDamageShare(d->getPlayerID(), enemy->getPlayerID()), 1.0f / 3.0f, 1e-5f);
    // A respawn starts the driver's damage afresh.
    d->update(kFrame);
    // The car is alive here, and the key is taken at once: the wait applies after a death only.
    d->resetCar();
    EXPECT_FLOAT_EQ(history->getDamageShare(d->getPlayerID(), enemy->getPlayerID()), 0.0f);
}

TEST_F(KestruneVehiclePlayerTest, TheFinishRankIsKeptAndItsRewardIsPaidOnlyWithSomeoneElseInTheRace) {
    for (int players : {1, 2}) {
        KestruneVehiclePlayer* d = racer();
        // The second player joins after the driver's state was set, and the reward is still paid.
        // The number of players is therefore looked at when the driver finishes.
        if (players == 2) racer(GamePlayerDescription::CT_AI);
        KestruneBasicStats& stats = *d->getKestruneBasicStats();
        // The value before and after is compared, so the check does not depend on what the stat
        // starts with or on the size of the reward.
        const float before = stats.getStatsRoot()->getStatValue(stats.getStat(KestruneBasicStats::STAT_RACE_FINISHED));
        d->onSetFinishRanking(2, 61.5);
        EXPECT_EQ(d->getFinishRank(), 2);
        EXPECT_DOUBLE_EQ(d->getFinishTime(), 61.5);
        EXPECT_EQ(d->getPlayingState(), GamePlayerDescription::PS_RANKED);
        const float after = stats.getStatsRoot()->getStatValue(stats.getStat(KestruneBasicStats::STAT_RACE_FINISHED));
        EXPECT_EQ(after > before, players == 2) << players;
        EXPECT_TRUE(stats.isSuppressed()) << "suppressed again after the reward";
        // The players of this round leave before the next.
        for (ref_ptr<KestruneVehiclePlayer>& driver : drivers_) players_->removePlayer(driver->getPlayerID());
    }
}

TEST_F(KestruneVehiclePlayerTest, TheCheatSwitchesDriveTheGameSettingsCheatFlagsEachFrame) {
    KestruneSettings::Files files;
    files.cheats = files.world_config = files.shield_config = files.car_setup = files.deployables = "";
    files.guid_database = "";
    KestruneSettings::initialize(files);
    KestruneSettings& settings = *KestruneSettings::getInstance();
    KestruneVehiclePlayer* d = racer();
    // Set directly on the settings, with all switches off. The driver's next frame overwrites it,
    // so the switches are the place where a cheat is turned on.
    settings.setCheatsActive(true);
    d->update(kFrame);
    EXPECT_FALSE(settings.areCheatsActive()) << "the switches are off";
    std::array<int32_t, 4>& switches = KestruneVehiclePlayer::cheatSwitches();
    // In order: cheats as a whole, god mode, permanent boost and permanent shield. The last one
    // stays off to show that each switch acts for itself.
    switches = {1, 1, 1, 0};
    // Health and nitro are both lowered first, so the refill by god mode and permanent boost can
    // be seen.
    healthPercent(d, 30.0f);
    d->getVehicle()->setNitroLoad(0.0f);
    d->update(kFrame);
    // The switches are static and would stay on for later tests if a check failed, so they are
    // cleared at once. The settings keep what the last frame wrote, and the checks below still see
    // it.
    switches = {0, 0, 0, 0};
    EXPECT_TRUE(settings.areCheatsActive());
    EXPECT_TRUE(settings.getGodModeActive());
    EXPECT_TRUE(settings.getPermanentBoostActive());
    EXPECT_FALSE(settings.getPermanentShieldActive());
    EXPECT_FLOAT_EQ(d->getVehicle()->getHealth(), d->getVehicle()->getInitialHealth());
    EXPECT_FLOAT_EQ(d->getVehicle()->getAvailableNitro(), 1.0f);
    d->update(kFrame);
    EXPECT_FALSE(settings.areCheatsActive());
}

TEST_F(KestruneVehiclePlayerTest, AShotOffWheelCountsAndShowsTheRespawnHintUntilTheWheelsAreBack) {
    KestruneVehiclePlayer* d = racer();
    d->update(kFrame);
    EXPECT_FLOAT_EQ(d->getWheelShotTime(), 0.0f);
    // One missing wheel is enough to start the count.
    d->getVehicle()->getPhysicModel()->disableWheel(2);
    // After half a second the hint is already shown, long before the two seconds which a stuck car
    // needs, so it comes from the wheel.
    for (int i = 0; i < 5; ++i) d->update(kFrame);
    EXPECT_NEAR(d->getWheelShotTime(), 0.5f, 1e-4f);
    EXPECT_TRUE(d->getVehiclePlayerHUD()->isPressKeyToRespawnShown());
    // A respawn puts the wheels back and the count to its idle value.
    d->reset(false);
    // As with the time dead, -1 is the idle value after a reset, and the first frame with all
    // wheels on puts the count to 0.
    EXPECT_FLOAT_EQ(d->getWheelShotTime(), -1.0f);
    d->update(kFrame);
    EXPECT_FLOAT_EQ(d->getWheelShotTime(), 0.0f);
    EXPECT_FALSE(d->getVehiclePlayerHUD()->isPressKeyToRespawnShown());
}

TEST_F(KestruneVehiclePlayerTest, TheHudOperationsReachTheDriverAndKillCamHuds) {
    KestruneVehiclePlayer* d = racer();
    VehiclePlayerHUD* hud = d->getVehiclePlayerHUD();
    d->showHUD(true);
    ASSERT_GE(hud->getSentInvokes().size(), 2u);
    // The order matters: the movie as a whole is made visible first, then its message box.
    EXPECT_EQ(hud->getSentInvokes()[0].method_, "root.visible");
    EXPECT_EQ(hud->getSentInvokes()[1].method_, "root.message_box.visible");
    d->setTimeTillOver(12.5f, true);
    EXPECT_FLOAT_EQ(hud->getTimeTillOver(), 12.5f);
    d->showCountdownTillFinish(9);
    EXPECT_EQ(hud->last("root.setRaceEndCountdown")->args_, std::vector<std::string>{"9"});
    KestruneTurretGamePlayer* gone = turretPlayer(920, 2);
    gone->setPlayerName("Gone");
    d->notifyDisconnectedPlayer(ref_ptr<GamePlayer>(gone));
    EXPECT_EQ(hud->last("root.send_message.player_disconnect")->args_, (std::vector<std::string>{"Gone", "5"}));
    d->showKillcamHUD("Gunner");
    d->showKillcamHUD("Someone else");
    EXPECT_TRUE(d->getKillCamHUD()->isKillCamShown());
    EXPECT_EQ(d->getKillCamHUD()->getKillerName(), "Gunner") << "a shown kill cam keeps its text";
    d->disableKillcamHUD();
    EXPECT_FALSE(d->getKillCamHUD()->isKillCamShown());
    // An AI driver's movie is prepared, a human's also played.
    Settings none;
    d->initialize(none);
    KestruneVehiclePlayer* ai = racer(GamePlayerDescription::CT_AI);
    ai->initialize(none);
    EXPECT_TRUE(hud->isPlaying());
    EXPECT_TRUE(ai->getVehiclePlayerHUD()->isPrepared());
    EXPECT_FALSE(ai->getVehiclePlayerHUD()->isPlaying());
}

TEST_F(KestruneVehiclePlayerTest, InitializeMakesTheBoostCameraEffectOnlyWhenItsFileLoads) {
    // The particle engine brings the loader of effect files.
    auto particles = std::make_unique<ParticleSystemEngine>();
    particles->Init();
    Settings none;
    // Initialized before the effect file exists. The missing file must leave this driver without
    // the effect and nothing more.
    KestruneVehiclePlayer* without = racer();
    without->initialize(none);
    EXPECT_FALSE(without->getNitroCamFxParticles()) << "no effect file yet";
    std::filesystem::create_directories(folder_.root() / "media/particle_config");
    ref_ptr<ParticleEffectType> boost(new ParticleEffectType());
    // The life of 1000 is a mark to recognise the effect by: finding it in the driver's particles
    // proves that they came from the file written here.
    boost->setLife(1000);
    ASSERT_TRUE(boost->writeFile(IO_MEDIA_PREFIX + KestruneVehiclePlayer::kBoostCameraEffectFile));
    KestruneVehiclePlayer* with = racer();
    with->initialize(none);
    ASSERT_TRUE(with->getNitroCamFxParticles());
    EXPECT_EQ(with->getNitroCamFxParticles()->getType()->getLife(), 1000);
    // The particle engine is a local of this test, while the drivers live on in the fixture. The
    // effect is let go while the engine still exists.
    with->onReleaseAllResources();
    EXPECT_FALSE(with->getNitroCamFxParticles());
}

TEST_F(KestruneVehiclePlayerTest, TheChassisDrawsTheCarsDamageEachFrame) {
    // The plain car with a body drawn from its hull.
    std::ifstream plainFile(folder_.root() / "media/vehicle/plain.vehicle");
    // The whole text of the plain car is reused and only a chassis section is added, so the two
    // cars differ in nothing but the drawn body.
    const std::string plain((std::istreambuf_iterator<char>(plainFile)), std::istreambuf_iterator<char>());
    folder_.write("media/vehicle/bodied.vehicle",
                  plain + "chassis_model\n{\nlod[0]\n{\nmodel_path=\"models/test/hull.obj\"\n}\n}\n");
    KestruneVehiclePlayer* d = racer(GamePlayerDescription::CT_HUMAN, 0, "vehicle/bodied.vehicle");
    const ref_ptr<M3DInstanceEffectContainer> chassis = d->getVehicle()->getPhysicModel()->getChassisModelContainer();
    ASSERT_TRUE(chassis);
    ASSERT_FALSE(chassis->getInstances().empty());
    // The value drawn is the lost share of health: 100 percent gives 0, 40 gives 0.6 and a wreck
    // gives 1. It has to reach every instance in the chassis container.
    const float percents[] = {100.0f, 40.0f, 0.0f};
    for (float percent : percents) {
        healthPercent(d, percent);
        d->update(kFrame);
        for (const ref_ptr<M3DInstance>& instance : chassis->getInstances())
            EXPECT_NEAR(instance->getUniform0f(), 1.0f - percent / 100.0f, 1e-5f) << percent << " %";
    }
}

TEST_F(KestruneVehiclePlayerTest, AHumanDriverHasLabelsThatFollowTheHudAndAnAiDriverHasNone) {
    KestruneVehiclePlayer* ai = racer(GamePlayerDescription::CT_AI);
    EXPECT_EQ(ai->getPlayerLabelsHUD(), nullptr);
    KestruneVehiclePlayer* d = racer();
    PlayerLabelsHUD* labels = d->getPlayerLabelsHUD();
    ASSERT_NE(labels, nullptr);
    Settings none;
    d->initialize(none);
    // Without the labels' movie nothing is made and the hits reach nothing.
    EXPECT_TRUE(labels->getDriverLabels().empty());
    KestruneTurretGamePlayer* enemy = turretPlayer(930, 1);
    d->onVehicleHitByBullet(bullet(enemy), enemy, 12.5f);
    d->onAssetAndTerrainCollision(3.0f);
    // The labels follow showHUD() even though they have no movie, so their state is right
    // whichever of the two comes first.
    d->showHUD(false);
    EXPECT_FALSE(labels->isVisible());
    d->showHUD(true);
    EXPECT_TRUE(labels->isVisible());
    d->onReleaseAllResources();
    EXPECT_EQ(d->getPlayerLabelsHUD(), nullptr);
}

TEST_F(KestruneVehiclePlayerTest, AHumanDriversHudIsToldHealthChangesInPercentAboveTheSmallestStep) {
    KestruneVehiclePlayer* ai = racer(GamePlayerDescription::CT_AI);
    KestruneVehiclePlayer* d = racer();
    VehiclePlayerHUD* hud = d->getVehiclePlayerHUD();
    ASSERT_NE(hud, nullptr);
    struct Case {
        float from, to;
        bool shown;
    };
    // The smallest step lies between 0.4 and 0.6 percent: 75 to 74.6 is kept back, 50 to 50.6 is
    // told. Gains count as well as losses, and an unchanged value is not told.
    const Case cases[] = {{1.0f, 0.75f, true}, {0.75f, 0.746f, false}, {0.5f, 0.506f, true}, {0.2f, 0.2f, false}};
    size_t shown = 0;
    for (const Case& c : cases) {
        d->onHealthChange(c.from, c.to);
        ai->onHealthChange(c.from, c.to);
        if (!c.shown) continue;
        ++shown;
        // The driver gets health as a fraction and hands it on in percent, so 0.75 arrives as 75.
        EXPECT_FLOAT_EQ(hud->getLastHealthUpdate().first, c.from * 100.0f);
        EXPECT_FLOAT_EQ(hud->getLastHealthUpdate().second, c.to * 100.0f);
    }
    EXPECT_EQ(hud->getHealthUpdateCount(), shown);
    ASSERT_NE(ai->getVehiclePlayerHUD(), nullptr);
    EXPECT_EQ(ai->getVehiclePlayerHUD()->getHealthUpdateCount(), 0u) << "only a human driver's HUD hears of it";
}

}  // namespace

// A damaged driver movie (here cut in half) leaves the race without the driver's HUD: with the log channels the
// game ships with, the loader's reason and what the game plays without are both logged.
TEST_F(KestruneVehiclePlayerTest, ADriverMovieThatDoesNotLoadIsLoggedWithItsReasonAndWhatIsMissing) {
    std::string whole;
    {
        std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/hud/hud_driver.swf", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Makes sure that a real file was read, so that its half is a damaged movie and not an empty
    // one.
    ASSERT_GT(whole.size(), 16u);
    std::filesystem::create_directories(folder_.root() / "media/hud");
    // The temporary stream is closed at the end of the statement, so the half file is completely
    // written before the driver looks for it.
    std::ofstream(folder_.root() / "media/hud/hud_driver.swf", std::ios::binary) << whole.substr(0, whole.size() / 2);
    ref_ptr<ScaleformModule> movies(new ScaleformModule());
    KestruneVehiclePlayer* d = racer();
    LogCapture log;
    // The channels of the shipped "log.cfg".
    Log::getInstance().activateRuntimeOutput(Log::LOADING | Log::GFX | Log::PHYSX | Log::GAMEPLAY | Log::NO_NAME);
    Settings settings;
    d->initialize(settings);
    EXPECT_FALSE(d->getVehiclePlayerHUD()->getMovie());
    EXPECT_TRUE(log.has({"hud/hud_driver.swf", "is no movie:"})) << "the loader's reason";
    EXPECT_TRUE(log.has({"hud/hud_driver.swf", "does not load", "plays without the driver's HUD"}));
    // Stopping has to work for a HUD that never got a movie.
    d->getVehiclePlayerHUD()->stopMovie();
}

// The damage ring is made with the driver, before the HUD loads its movie when the race starts: it is handed
// the movie then, so a turret's hit lights its sector in the HUD.
TEST_F(KestruneVehiclePlayerTest, TheDamageRingShowsInTheHudMovieLoadedAfterIt) {
    std::filesystem::create_directories(folder_.root() / "media/hud");
    std::filesystem::copy_file(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/hud/hud_driver.swf",
                               folder_.root() / "media/hud/hud_driver.swf");
    // The movie service brings the loader of movie files, as in the game.
    ref_ptr<ScaleformModule> movies(new ScaleformModule());
    KestruneVehiclePlayer* d = racer();
    // Neither HUD has a movie yet, although both objects exist. Without this check, the ring could
    // have had one from the start and the later handing over would go untested.
    ASSERT_FALSE(d->getVehiclePlayerHUD()->getMovie());
    ASSERT_FALSE(d->getRadialDamageHUD()->getMovie());
    Settings none;
    d->initialize(none);
    const ref_ptr<ScaleformMovieInstance> movie = d->getVehiclePlayerHUD()->getMovie();
    ASSERT_TRUE(movie) << "the shipped driver movie did not load";
    d->setPlayingState(GamePlayerDescription::PS_RACING);
    KestruneTurretGamePlayer* enemy = turretPlayer(940, 1);
    d->onVehicleHitByBullet(bullet(enemy), enemy, 12.5f);
    // The hit is only taken in by the call before; the frame is what brings it to the ring's
    // movie.
    d->update(kFrame);
    EXPECT_EQ(d->getRadialDamageHUD()->getMovie(), movie);
    // A call to the damage display that ends in ", 0)" leaves its sector dark, so the calls with
    // another last value are counted as lit.
    size_t lit = 0;
    for (const ScaleformMovieCall& call : movie->getCalls())
        if (call.path == RadialDamageHUD::kDamageDisplay && call.toText().find(", 0)") == std::string::npos) ++lit;
    EXPECT_GE(lit, 1u) << "no sector shown lit";
    d->getVehiclePlayerHUD()->stopMovie();
}
