/*
 * Plays shooter events between two network entities joined by a loopback transport and checks what
 * arrives. An event on a local shooter is sent through entity 1; peer_->FrameMove() then hands it
 * to the Inbox, which keeps a copy for the assertions, so the inbox is read only after that call.
 * Some tests also read the shooter's own record of sent messages by type number, such as 56 for a
 * shot power-up. The last tests need no peer: they check weapon access, ammunition, health and
 * credits against the shared settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "KestruneTurretGamePlayerTestSupport.h"
#include "Asset/AssetInstance.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/powerups/WeaponPowerUp.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

namespace {

// Keeps a copy of every player message a peer receives.
class Inbox : public UserNetworkListener {
public:
    // Records the type number of each message first, whatever its class, then files a copy under
    // the message class it casts to. Tests can thus show that nothing at all arrived by looking at
    // types alone. Copies are kept because the assertions run after the callback has returned.
    void onNetworkMessage(NetworkMessage* message) override {
        types.push_back(message->getTypeId());
        if (auto* m = dynamic_cast<TurretSwitchMessage*>(message)) switches.push_back(m->getPayload());
        if (auto* m = dynamic_cast<KilledMessage*>(message)) kills.push_back(m->getPayload());
        if (auto* m = dynamic_cast<DamagedMessage*>(message)) damages.push_back(m->getPayload());
        if (auto* m = dynamic_cast<TurretShootMessage*>(message)) shots.push_back(*m);
        if (auto* m = dynamic_cast<CalloutMessage*>(message)) callouts.push_back(m->getPayload());
        if (auto* m = dynamic_cast<ShortcutOpenMessage*>(message)) shortcuts.push_back(m->getPayload());
        if (auto* m = dynamic_cast<PowerupShotMessage*>(message)) powerups.push_back(m->getPayload());
    }
    std::vector<uint32_t> types;
    std::vector<TurretSwitchMsgData> switches;
    std::vector<MsgKilledData> kills;
    std::vector<MsgDamagedData> damages;
    std::vector<TurretShootMessage> shots;
    std::vector<CalloutMsgData> callouts;
    std::vector<ShortcutOpenMsgData> shortcuts;
    std::vector<PowerupTriggeredMsgData> powerups;
};

class ShooterPeersTest : public ShooterFixture {
protected:
    void SetUp() override {
        ShooterFixture::SetUp();
        if (HasFatalFailure()) return;
        // WeaponPowerUp keeps state outside its objects, so it is reset before and after each test
        // to keep one test's weapons out of the next.
        WeaponPowerUp::resetSharedState();
        local_ = std::make_unique<NetworkEntity>(&transport_, 1);
        peer_ = std::make_unique<NetworkEntity>(&transport_, 2);
        ASSERT_TRUE(registerPlayerMessages(*local_));
        ASSERT_TRUE(registerPlayerMessages(*peer_));
        peer_->addUserListener(&inbox_);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early, so peer_ may still be null. The listener is
        // taken off first because the peer was given its plain address.
        if (peer_) peer_->removeUserListener(&inbox_);
        peer_.reset();
        local_.reset();
        WeaponPowerUp::resetSharedState();
        ShooterFixture::TearDown();
    }
    // Declared before the entities, which are given its address: members are destroyed in reverse
    // order, so the transport outlives them.
    LoopbackTransport transport_;
    std::unique_ptr<NetworkEntity> local_;
    std::unique_ptr<NetworkEntity> peer_;
    Inbox inbox_;
};

TEST_F(ShooterPeersTest, TheShootersOwnEventsReachThePeerWithTheirFields) {
    ASSERT_NE(teamCar(0), nullptr);
    KestruneCar* enemy = teamCar(1);
    ASSERT_NE(enemy, nullptr);
    // The negative id tests the sign: -3 is 0xFFFD in 16 bits and would come back as 65533 if it
    // were widened without its sign.
    ref_ptr<Turret> first = turret(11), second = turret(-3);
    KestruneTurretGamePlayer* s = gunner(5, 0);
    ASSERT_TRUE(s->switchToTurret(first, TimeStamp{4.0}));
    ASSERT_TRUE(s->switchToTurret(second, TimeStamp{5.0}));
    s->onHitShootable(enemy, 5.0f);
    s->killed(enemy);
    s->onShortcutOpened(3);
    s->sendTeamCallout(KestruneTurretGamePlayer::SCM_DECLINED);
    Bullet* b = bullet(s);
    // A direction of length 2, so the z of 1.0 checked below can only come from dividing by the
    // length: 2 / 2 = 1.
    b->setDirection(Point3D(0.0f, 0.0f, 2.0f));
    s->onBulletEmit(b);
    peer_->FrameMove();

    ASSERT_EQ(inbox_.switches.size(), 2u);
    EXPECT_EQ(inbox_.switches[1].previous_turret, 11);
    EXPECT_EQ(inbox_.switches[1].new_turret, -3) << "the 16-bit id is sign-extended";
    EXPECT_EQ(inbox_.switches[1].time_stamp.seconds, 5.0);
    EXPECT_EQ(inbox_.switches[1].player_id, s->getPlayerID());
    ASSERT_EQ(inbox_.damages.size(), 1u);
    // onHitShootable was called with 5.0, yet 1.5 is what travels: the argument is not passed on
    // as it stands.
    EXPECT_FLOAT_EQ(inbox_.damages[0].amount, 1.5f);
    ASSERT_EQ(inbox_.kills.size(), 1u);
    EXPECT_EQ(inbox_.kills[0].victim, driver(1)->getPlayerID());
    ASSERT_EQ(inbox_.shortcuts.size(), 1u);
    EXPECT_EQ(inbox_.shortcuts[0].shootable_index, 3);
    EXPECT_TRUE(inbox_.shortcuts[0].opened);
    ASSERT_EQ(inbox_.callouts.size(), 1u);
    EXPECT_EQ(inbox_.callouts[0].callout, KestruneTurretGamePlayer::SCM_DECLINED);
    ASSERT_EQ(inbox_.shots.size(), 1u);
    EXPECT_EQ(inbox_.shots[0].turret_id, -3);
    EXPECT_FLOAT_EQ(inbox_.shots[0].direction.z, 1.0f) << "sent normalised";
    EXPECT_EQ(inbox_.shots[0].bullet_id, b->getId());
}

TEST_F(ShooterPeersTest, AShotPowerupIsNamedToThePeersOrTakesTheHitForARemoteShooter) {
    ref_ptr<PowerUp> nitro(
        new PowerUp(ref_ptr<AssetInstance>(new AssetInstance(nullptr, matrix_t(), "pu-7")), PowerUp::PT_NITRO));
    KestruneTurretGamePlayer* s = gunner(5, 0);
    s->onHitShootable(nitro.get(), 1.0f);
    const auto shots = sent(s, 56);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].text, "pu-7");
    EXPECT_EQ(shots[0].a, -1);
    EXPECT_TRUE(nitro->isVisible()) << "the local shooter's bullet hits it through the weapon system";
    KestruneTurretGamePlayer* remote = gunner(6, 0, GamePlayerDescription::CT_NETWORK);
    remote->onShotPowerup(nitro.get());
    EXPECT_FALSE(nitro->isVisible()) << "a remote shooter's shot is applied here";
    EXPECT_TRUE(sent(remote, 56).empty());
    peer_->FrameMove();
    // The one message of type 56 in the inbox is the local shooter's; the remote shooter's shot
    // added none.
    EXPECT_EQ(std::count(inbox_.types.begin(), inbox_.types.end(), 56u), 1);
}

TEST_F(ShooterPeersTest, AShotWeaponCrateNamesTheWeaponTypeItShowsAndOtherPowerupsNone) {
    KestruneTurretGamePlayer* s = gunner(5, 0);
    struct Case {
        const char* guid;
        const char* weapon;  // null: a plain power-up of the weapon kind, no crate
        int32_t kind;
    } cases[] = {
        {"crate-rocket", "rocket_launcher", WeaponPowerUp::PU_WEAPON_ROCKET_LAUNCHER},
        {"crate-gatling", "gatling", WeaponPowerUp::PU_WEAPON_GATLING},
        {"not-a-crate", nullptr, -1},
    };
    for (const Case& c : cases) {
        ref_ptr<AssetInstance> target(new AssetInstance(nullptr, matrix_t(), c.guid));
        ref_ptr<PowerUp> powerup;
        if (c.weapon) {
            ref_ptr<WeaponPowerUp> crate(new WeaponPowerUp(target));
            crate->setWeaponType(c.weapon);
            // powerup takes its own reference to the crate, so the crate lives on when the inner
            // ref_ptr goes out of scope.
            powerup = crate.get();
        } else {
            powerup = new PowerUp(target, PowerUp::PT_WEAPON);
        }
        s->onHitShootable(powerup.get(), 1.0f);
    }
    const auto shots = sent(s, 56);
    ASSERT_EQ(shots.size(), 3u);
    for (size_t i = 0; i < shots.size(); ++i) {
        EXPECT_EQ(shots[i].text, cases[i].guid);
        EXPECT_EQ(shots[i].a, cases[i].kind) << cases[i].guid;
    }
    peer_->FrameMove();
    ASSERT_EQ(inbox_.powerups.size(), 3u);
    EXPECT_EQ(inbox_.powerups[0].weapon_kind, WeaponPowerUp::PU_WEAPON_ROCKET_LAUNCHER) << "carried on the wire";
}

TEST_F(ShooterPeersTest, ANetworkShooterSendsNothingOfItsOwn) {
    KestruneCar* enemy = teamCar(1);
    ASSERT_NE(enemy, nullptr);
    KestruneTurretGamePlayer* remote = gunner(6, 0, GamePlayerDescription::CT_NETWORK);
    ASSERT_TRUE(remote->switchToTurret(turret(1), TimeStamp{}));
    // Each call from here to the callout makes a local shooter send a message, as the first test
    // of this fixture shows.
    remote->killed(enemy);
    remote->onHitShootable(enemy, 20.0f);
    remote->sendTeamCallout(KestruneTurretGamePlayer::SCM_AFFIRMATIVE);
    peer_->FrameMove();
    EXPECT_TRUE(inbox_.types.empty());
}

// ---------------------------------------------------------------- cheats

TEST_F(ShooterFixture, TheWeaponCheatsOpenEveryWeaponAndTheAmmunitionGate) {
    KestruneTurretGamePlayer* human = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    KestruneTurretGamePlayer* ai = gunner(2, 0);
    ASSERT_TRUE(human->switchToTurret(turret(1), TimeStamp{}));
    // The turret has no weapon: nothing to fire, so the shooter is told once.
    human->update(16.0f);
    human->update(16.0f);
    EXPECT_EQ(human->getTurretPlayerHud()->count("root.alert"), 1u);
    KestruneSettings* settings = KestruneSettings::getInstance();
    // This setting opens the weapons for AI shooters alone; the human's access changes only with
    // the general one further down.
    settings->setAllWeaponsAvailableForAiOnly(true);
    EXPECT_TRUE(ai->isWeaponIdAvailableForPlayer(wID_ROCKET_LAUNCHER_T3));
    EXPECT_FALSE(human->isWeaponIdAvailableForPlayer(wID_ROCKET_LAUNCHER_T3));
    settings->setAllWeaponsAvailable(true);
    EXPECT_TRUE(human->isWeaponIdAvailableForPlayer(wID_ROCKET_LAUNCHER_T3));
    human->getTurretPlayerHud()->clearEntries();
    // A weapon switch lets the alert show again, so the count of zero after the update comes from
    // the cheat and not from the alert having been shown before.
    human->switchToWeaponId(wID_GATLING_T3, 0);
    human->update(16.0f);
    EXPECT_EQ(human->getTurretPlayerHud()->count("root.alert"), 0u) << "the gate is off with the cheat";
    settings->setUnlimitedAmmo(true);
    human->setWeaponIdAvailable(wID_GATLING_T2, true);
    // One piece is in stock and reduceDeployableStatus would use it up; with unlimited ammunition
    // deployables[2] stays 1 and the ammunition query answers -1 instead of a count.
    human->setAvailableAmmoForWeaponId(wID_GATLING_T2, 0, 1);
    human->reduceDeployableStatus(wID_GATLING_T2);
    EXPECT_EQ(human->getPlayerDesc().deployables[2], 1u) << "unlimited ammunition keeps the count";
    EXPECT_EQ(human->getAvailableAmmoForWeaponId(wID_GATLING_T2, 0), -1);
}

TEST_F(ShooterFixture, TheTierOneCheatRefusesUpAndDowngrades) {
    // The cheat file is read when the settings are initialised, so the old instance is destroyed,
    // the file written and a new instance built before the shooter is made.
    KestruneSettings::destroy();
    folder_.write("media/cheats.txt", "enabled=true\nmake_all_t1_weapons_available=true\n");
    KestruneSettings::Files files;
    files.cheats = "media:/cheats.txt";
    files.game_config = "media:/gameplay/gameplay.config";
    KestruneSettings::initialize(files);
    KestruneTurretGamePlayer* s = gunner(1, 0);
    EXPECT_FALSE(s->upgradeTurret(GamePlayerDescription::CT_AI));
    EXPECT_FALSE(s->downgradeTurret(GamePlayerDescription::CT_AI));
    EXPECT_TRUE(s->isWeaponIdAvailableForPlayer(wID_SNIPER_T1));
}

TEST_F(ShooterFixture, HealthAndRaceCreditsComeFromTheLevelSystem) {
    KestruneTurretGamePlayer* s = gunner(1, 0);
    // The expected numbers are asked from the level system instead of being written out, so the
    // test still holds when the configured values change.
    EXPECT_FLOAT_EQ(s->getInitialHealth(),
                    static_cast<float>(KestruneSettings::getInstance()->getLevelSystem().getTurretHealth(0)));
    gunner(2, 1);
    s->onSetFinishRanking(1, 30.0);
    EXPECT_FLOAT_EQ(stat(s, KestruneBasicStats::STAT_RACE_FINISHED),
                    KestruneSettings::getInstance()->getLevelSystem().getCreditsForFinishedRace(0, 1));
}

}  // namespace
