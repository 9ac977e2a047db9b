// What a shooter tells the drivers: its partner hears of its kills, shortcuts
// and (for a remote shooter) its callouts; a car's driver hears of the
// shooter its ricochet killed and of a windshield kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KestruneTurretGamePlayerTestSupport.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "WeaponFixture.h"

namespace {

// A shooter of team 0, its partner driver (team 0) and a rival driver (team 1), both with cars.
class ShooterToDriverTest : public ShooterFixture {
protected:
    void SetUp() override {
        ShooterFixture::SetUp();
        // An ASSERT that fails inside the base SetUp only returns from that function, so without
        // this test the set-up would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_NE(teamCar(0), nullptr);
        ASSERT_NE(rival_ = teamCar(1), nullptr);
        driver(0)->setPlayerName("Mate");
        driver(1)->setPlayerName("Rival");
        shooter_ = gunner(50, 0);
    }
    const VehiclePlayerHUD& hudOf(size_t i) const { return *driver(i)->getVehiclePlayerHUD(); }
    // Looks through the recorded sound requests and matches the kind as well as the name, so a
    // request of another kind with the same name does not count as a voice-over.
    static bool heard(const KestruneVehiclePlayer* d, const std::string& voiceOver) {
        const auto& requests = d->getSoundRequests();
        return std::any_of(requests.begin(), requests.end(), [&](const KestruneVehiclePlayer::SoundRequest& r) {
            return r.kind == KestruneVehiclePlayer::SoundRequest::VOICE_OVER && r.name == voiceOver;
        });
    }

    KestruneCar* rival_ = nullptr;
    KestruneTurretGamePlayer* shooter_ = nullptr;
};

TEST_F(ShooterToDriverTest, ThePartnerHearsOfEachKillWithTheVictimAndTheWindshieldFlag) {
    shooter_->killed(rival_);
    const VehiclePlayerHUD::SentInvoke* m = hudOf(0).last("root.send_message.player_killed_by_shooter");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->args_, (std::vector<std::string>{"Rival", "2", "2", "false"}));
    EXPECT_EQ(hudOf(1).count("root.send_message.player_killed_by_shooter"), 0u) << "only the partner is told";
}

TEST_F(ShooterToDriverTest, AnOpenedShortcutIsShownToThePartner) {
    shooter_->onShortcutOpened(12);
    EXPECT_EQ(hudOf(0).count("root.send_message.shortcut_open"), 1u);
    EXPECT_EQ(hudOf(1).count("root.send_message.shortcut_open"), 0u);
}

TEST_F(ShooterToDriverTest, ARemoteShootersCalloutReachesOnlyItsPartnerHere) {
    // The remote shooter is put in team 1, so driver 1 is its partner and driver 0, of the other
    // team, has to stay without an alert.
    KestruneTurretGamePlayer* remote = gunner(61, 1, GamePlayerDescription::CT_NETWORK);
    remote->setPlayerName("Far");
    remote->sendTeamCallout(KestruneTurretGamePlayer::SCM_AFFIRMATIVE);
    const VehiclePlayerHUD::SentInvoke* alert = hudOf(1).last("root.alert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->args_, (std::vector<std::string>{"Far: Affirmative!"}));
    EXPECT_GT(driver(1)->getTeamM8IssuedHelpRequestTime(), 0.0f);
    EXPECT_EQ(hudOf(0).count("root.alert"), 0u);
    EXPECT_TRUE(sent(remote, 54).empty()) << "the copy of a remote shooter sends nothing";

    // A local shooter's callout goes to the peers, not straight to its driver.
    shooter_->sendTeamCallout(KestruneTurretGamePlayer::SCM_AFFIRMATIVE);
    // The count is still zero after the call, though driver 0 is this shooter's partner.
    EXPECT_EQ(hudOf(0).count("root.alert"), 0u);
}

TEST_F(ShooterToDriverTest, TheDriverWhoseCarARicochetCameOffIsCreditedWithTheShooter) {
    ref_ptr<Turret> t = turret(1);
    ASSERT_TRUE(shooter_->switchToTurret(t, TimeStamp{}));
    shooter_->setPlayingState(GamePlayerDescription::PS_RACING);
    driver(1)->setDamageHistory(ref_ptr<KestruneDamageHistory>(history_.get()));
    // Driver 1 is named as the ricochet's source before the shot, because the bullet itself
    // belongs to the shooter and does not lead to the driver.
    shooter_->setRicochetPlayer(driver(1)->getPlayerID());
    Bullet* own = bullet(shooter_);
    own->setAge(1.0f);
    // Half of the bullet's damage is less than one hit takes away, so one shot is enough whatever
    // the weapon: 20 points of damage would meet 10 points of health.
    shooter_->setHealth(own->getDamage() * 0.5f);
    shooter_->shot(own);
    const VehiclePlayerHUD::SentInvoke* m = hudOf(1).last("root.send_message.player_killed_by_ricochet");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->args_, (std::vector<std::string>{"gunner50", "1", "2"}));
    EXPECT_EQ(hudOf(0).count("root.send_message.player_killed_by_ricochet"), 0u);
    int32_t flags = 0;
    // history_ is the object handed to the driver above, so the kill shows up here. No weapon or
    // age is filtered out, and 1.0 therefore means one kill in all.
    EXPECT_EQ(history_->sumKillEvents(driver(1)->getPlayerID(), shooter_->getPlayerID(), flags,
                                      KestruneDamageHistory::kAnyWeapon, KestruneDamageHistory::kAnyAge, false),
              1.0f);
}

TEST_F(ShooterToDriverTest, AWindshieldKillByAnAiShooterIsHeardByTheHumanVictim) {
    KestruneCar* armoured = car("vehicle/armoured.vehicle");
    ASSERT_NE(armoured, nullptr);
    // The armoured car is the third one made, after the two from SetUp, hence driver 2. Team 1
    // makes its driver an opponent of shooter_, which is in team 0.
    KestruneVehiclePlayer* victim = driver(2);
    victim->setTeam(1);
    victim->setSplitScreenSoundManager(&sounds_);
    victim->setPlayingState(GamePlayerDescription::PS_RACING);
    ASSERT_TRUE(armoured->getDestructableCompound());
    DestructiblePiece* glass = armoured->getDestructableCompound()->getPieceByName("glass");
    ASSERT_NE(glass, nullptr);
    Bullet* b = bullet(shooter_);
    // The permission is set on the weapon type, not on the bullet, and has to be there before the
    // hit.
    b->getWeaponType()->allow_windshield_hit_ = true;
    hit(armoured, b, 5.0f, glass);
    // The kill is looked for only after a frame has passed and the car has done its post-physics
    // step, so the order hit, advance, update matters.
    advance(kFrameMs);
    armoured->onPostPhysicUpdate();
    ASSERT_EQ(shooter_->getKills().size(), 1u);
    EXPECT_TRUE(heard(victim, "windshield_hit_vehicle"));
    const VehiclePlayerHUD::SentInvoke* m = hudOf(0).last("root.send_message.player_killed_by_shooter");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->args_.back(), "true") << "the partner hears it was through the windshield";
}

}  // namespace
