/*
 * Checks how a shooter's weapons are granted, switched, counted down, announced and fired. A test
 * makes a gunner from the fixture, seats it in a turret where the step needs one, calls the player
 * directly, and reads the outcome from the player's own state or from the HUD calls, sounds and
 * messages it recorded. Availability and ammunition are separate states set by separate calls, so
 * a test that needs a usable limited weapon sets both. The fixture rebuilds gunners, turrets and
 * settings for each test, so no state carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "KestruneTurretGamePlayerTestSupport.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"

namespace {

// Probes the ids one by one from wID_GATLING_T1 to wID_SNIPER_T3, both ends included. This relies
// on the enumerators between them being consecutive, and a weapon id outside that range would go
// unnoticed by the tests comparing this set.
std::set<WeaponID> available(const KestruneTurretGamePlayer& p) {
    std::set<WeaponID> out;
    for (int id = wID_GATLING_T1; id <= wID_SNIPER_T3; ++id)
        if (p.isWeaponIdAvailableForPlayer(static_cast<WeaponID>(id))) out.insert(static_cast<WeaponID>(id));
    return out;
}

TEST_F(ShooterFixture, AfterAResetOnlyTheSelectedSniperIsThereWithUnlimitedAmmunition) {
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    EXPECT_EQ(available(*s), (std::set<WeaponID>{wID_SNIPER_T1}));
    EXPECT_EQ(s->getCurrentWeaponId(), wID_SNIPER_T1);
    struct Case {
        WeaponID id;
        unsigned variant;
        int ammo;
    };
    s->setAvailableAmmoForWeaponId(wID_GATLING_T2, 0, 7);
    // A count of -1 means unlimited. Sniper T3 reads -1 although the set checked above does not
    // contain it, so unlimited rounds do not make a weapon selectable. The variant matters too:
    // gatling T1 has 0 rounds as variant 0 but is unlimited as variant 1.
    const Case cases[] = {{wID_SNIPER_T1, 0, -1},
                          {wID_SNIPER_T3, 0, -1},
                          {wID_GATLING_T1, 0, 0},
                          {wID_GATLING_T1, 1, -1},
                          {wID_GATLING_T2, 0, 7},
                          {wID_ROCKET_LAUNCHER_T3, 0, 0},
                          {KestruneTurretGamePlayer::kGatlingSecondAmmo, 0, 0},
                          {wID_INVALID, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(s->getAvailableAmmoForWeaponId(c.id, c.variant), c.ammo) << c.id << " " << c.variant;
    EXPECT_EQ(s->getPlayerDesc().deployables[2], 7u) << "gatling T2 draws on count 2";
    EXPECT_EQ(s->getHighestWeaponName(), "Sniper");
}

TEST_F(ShooterFixture, TheWeaponCycleGoesThroughTheGatlingsSecondAmmunitionAndBack) {
    ref_ptr<Turret> t = turret(1);
    KestruneTurretGamePlayer* s = gunner(1, 0);
    s->switchToNextAvailableWeapon();
    EXPECT_EQ(s->getCurrentWeaponId(), wID_SNIPER_T1) << "no turret: nothing";
    ASSERT_TRUE(s->switchToTurret(t, TimeStamp{}));
    s->switchToNextAvailableWeapon();
    EXPECT_EQ(s->getCurrentWeaponId(), wID_GATLING_T1) << "entry 9: the selected gatling";
    EXPECT_EQ(s->getCurrentWeaponAmmoId(), 1u);
    // The cycle moves over pairs of weapon and ammunition id: (sniper T1, 0), then (gatling T1,
    // 1), then (sniper T1, 0) again. Both halves have to change together, or the sniper would be
    // left with the gatling's ammunition id.
    s->switchToNextAvailableWeapon();
    EXPECT_EQ(s->getCurrentWeaponId(), wID_SNIPER_T1);
    EXPECT_EQ(s->getCurrentWeaponAmmoId(), 0u);
}

TEST_F(ShooterFixture, WithAnEmptyListThePreviousWeaponSearchEndsWithoutSwitching) {
    ref_ptr<Turret> t = turret(1);
    KestruneTurretGamePlayer* s = gunner(1, 0);
    ASSERT_TRUE(s->switchToTurret(t, TimeStamp{}));
    // Taking the weapon away here leaves it selected, unlike a downgrade, which sets the current
    // id to wID_INVALID. The search therefore starts from a weapon that is no longer in the list
    // and has to stop by itself, as no entry can match.
    s->setWeaponIdAvailable(wID_SNIPER_T1, false);
    ASSERT_TRUE(s->getAvailableWeaponIdsForPlayer().empty());
    s->switchToPreviousAvailableWeapon();
    EXPECT_EQ(s->getCurrentWeaponId(), wID_SNIPER_T1) << "nothing found, nothing switched";
    EXPECT_EQ(s->getCurrentWeaponAmmoId(), 0u);
}

TEST_F(ShooterFixture, UpgradesAddTheNextTypeOnlyWithAmmunitionAndDowngradesStepBack) {
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    EXPECT_TRUE(s->upgradeTurret(GamePlayerDescription::CT_HUMAN)) << "reported even when nothing is added";
    EXPECT_EQ(available(*s), (std::set<WeaponID>{wID_SNIPER_T1}));
    EXPECT_EQ(s->getTurretPlayerHud()->last("root.send_message.turret_upgrade")->args_[0], "Rocket");
    // Rocket launcher T1 had no rounds at the first upgrade, so the HUD named it but the set
    // stayed the same. With 5 rounds the same call adds it.
    s->setAvailableAmmoForWeaponId(wID_ROCKET_LAUNCHER_T1, 0, 5);
    EXPECT_TRUE(s->upgradeTurret(GamePlayerDescription::CT_HUMAN));
    EXPECT_EQ(available(*s), (std::set<WeaponID>{wID_SNIPER_T1, wID_ROCKET_LAUNCHER_T1}));
    // The count is taken just before the refused upgrade, so the comparison isolates that one call
    // from the announcements made earlier.
    const size_t messages = s->getTurretPlayerHud()->count("root.send_message.turret_upgrade");
    EXPECT_FALSE(s->upgradeTurret(GamePlayerDescription::CT_HUMAN));
    EXPECT_EQ(s->getTurretPlayerHud()->count("root.send_message.turret_upgrade"), messages) << "and says nothing";
    EXPECT_EQ(s->getHighestWeaponName(), "Rocket");

    EXPECT_TRUE(s->downgradeTurret(GamePlayerDescription::CT_HUMAN));
    EXPECT_EQ(available(*s), (std::set<WeaponID>{wID_SNIPER_T1}));
    EXPECT_EQ(s->getTurretPlayerHud()->last("root.send_message.turret_downgrade")->args_[0], "Rocket");
    EXPECT_TRUE(s->downgradeTurret(GamePlayerDescription::CT_HUMAN));
    EXPECT_TRUE(available(*s).empty());
    EXPECT_EQ(s->getCurrentWeaponId(), wID_INVALID) << "the lost weapon is not kept";
    EXPECT_FALSE(s->downgradeTurret(GamePlayerDescription::CT_HUMAN));
    // From nothing the first upgrade is the sniper again; an AI gets it without ammunition.
    KestruneTurretGamePlayer* ai = gunner(2, 0);
    // An AI shooter also starts with the sniper, so it is taken away first to give the upgrade
    // something to add.
    ai->setWeaponIdAvailable(wID_SNIPER_T1, false);
    EXPECT_TRUE(ai->upgradeTurret(GamePlayerDescription::CT_AI));
    EXPECT_EQ(available(*ai), (std::set<WeaponID>{wID_SNIPER_T1}));
}

TEST_F(ShooterFixture, UpgradeAnnouncementsPlayWhileRacingWithASoundManager) {
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    s->setSplitScreenSoundManager(&sounds_);
    s->upgradeTurret(GamePlayerDescription::CT_HUMAN);
    EXPECT_TRUE(s->getSoundRequests().empty()) << "not racing";
    s->setPlayingState(GamePlayerDescription::PS_RACING);
    s->setAvailableAmmoForWeaponId(wID_ROCKET_LAUNCHER_T1, 0, 5);
    s->upgradeTurret(GamePlayerDescription::CT_HUMAN);
    // The whole list is compared, which also proves that the upgrade made before racing left
    // nothing behind. The opposite line is stopped before the new one starts, so the two
    // announcements do not overlap.
    EXPECT_EQ(s->getSoundRequests(), (std::vector<std::string>{"stop:vo_turret_downgraded", "vo:vo_turret_upgraded"}));
    s->downgradeTurret(GamePlayerDescription::CT_HUMAN);
    EXPECT_EQ(s->countSound("vo:vo_turret_downgraded"), 1u);
}

TEST_F(ShooterFixture, BurstPowerupsAddTheGatlingOnceAndTheirShotsEveryTime) {
    KestruneTurretGamePlayer* s = gunner(1, 0);
    EXPECT_TRUE(s->addWeaponAmmo(GamePlayerDescription::CT_HUMAN, KestruneTurretGamePlayer::PW_BURST));
    EXPECT_TRUE(s->isWeaponIdAvailableForPlayer(wID_GATLING_T1));
    EXPECT_EQ(s->getAvailableAmmoForWeaponId(wID_GATLING_T1, 0), 200);
    // The result tells whether the weapon was newly added, not whether rounds were: the second
    // burst returns false, yet the count goes from 200 to 400.
    EXPECT_FALSE(s->addWeaponAmmo(GamePlayerDescription::CT_HUMAN, KestruneTurretGamePlayer::PW_BURST));
    EXPECT_EQ(s->getAvailableAmmoForWeaponId(wID_GATLING_T1, 0), 400);
    // Sets the rocket grant to a known 3, so the later check can tell that the unknown kind left
    // the count alone.
    KestruneSettings::getInstance()->getGameConfig().set("missile_upgrade_ammo_amount", 3);
    EXPECT_TRUE(s->addWeaponAmmo(GamePlayerDescription::CT_HUMAN, KestruneTurretGamePlayer::PW_ROCKET));
    EXPECT_EQ(s->getAvailableAmmoForWeaponId(wID_ROCKET_LAUNCHER_T1, 0), 3);
    EXPECT_FALSE(s->addWeaponAmmo(GamePlayerDescription::CT_HUMAN, 5)) << "an unknown kind adds nothing";
    EXPECT_EQ(s->getAvailableAmmoForWeaponId(wID_ROCKET_LAUNCHER_T1, 0), 3);
}

TEST_F(ShooterFixture, TheLastShotOfALimitedWeaponRemovesItAndAlerts) {
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    s->setWeaponIdAvailable(wID_GATLING_T2, true);
    s->setAvailableAmmoForWeaponId(wID_GATLING_T2, 0, 2);
    advance(2000.0);  // past the alerts' interval from the clock's start
    s->reduceDeployableStatus(wID_GATLING_T2);
    EXPECT_TRUE(s->isWeaponIdAvailableForPlayer(wID_GATLING_T2));
    EXPECT_EQ(s->getTurretPlayerHud()->count("root.alert"), 0u);
    // Of the 2 rounds the first call leaves 1, so the weapon stays and no alert appears. This call
    // reaches 0, which removes the weapon and raises the alert in the same step.
    s->reduceDeployableStatus(wID_GATLING_T2);
    EXPECT_FALSE(s->isWeaponIdAvailableForPlayer(wID_GATLING_T2));
    EXPECT_EQ(s->getAvailableAmmoForWeaponId(wID_GATLING_T2, 0), 0);
    ASSERT_EQ(s->getTurretPlayerHud()->count("root.alert"), 1u);
    EXPECT_EQ(s->getTurretPlayerHud()->last("root.alert")->args_[0], "Out of Ammo");
}

TEST_F(ShooterFixture, WeaponSwitchShakesAreTimedPerShooter) {
    ref_ptr<Turret> a = turret(1), b = turret(2);
    KestruneTurretGamePlayer* one = gunner(1, 0);
    KestruneTurretGamePlayer* two = gunner(2, 1);
    ASSERT_TRUE(one->switchToTurret(a, TimeStamp{}));
    ASSERT_TRUE(two->switchToTurret(b, TimeStamp{}));
    advance(kFrameMs);
    one->switchToWeaponId(wID_SNIPER_T1, 0);
    const double first = one->getLastWeaponShakeTime();
    EXPECT_GE(first, 0.0);
    // The clock has not moved since the first shooter's switch, so equal times mean that this
    // shooter shook as well. A timer shared by all shooters would have suppressed it.
    two->switchToWeaponId(wID_SNIPER_T1, 0);
    EXPECT_EQ(two->getLastWeaponShakeTime(), first) << "another shooter's shake does not hold this one back";
    advance(kFrameMs);
    one->switchToWeaponId(wID_SNIPER_T1, 0);
    EXPECT_EQ(one->getLastWeaponShakeTime(), first) << "two switches within 0.5 s shake once";
    // These frames have to add up to more than 0.5 s, so a shorter kFrameMs needs more of them.
    for (int i = 0; i < 40; ++i) advance(kFrameMs);
    one->switchToWeaponId(wID_SNIPER_T1, 0);
    EXPECT_GT(one->getLastWeaponShakeTime(), first + 0.5);
}

TEST_F(ShooterFixture, AnUnavailableWeaponIsRefusedWithAnAlert) {
    ref_ptr<Turret> t = turret(1);
    KestruneTurretGamePlayer* s = gunner(1, 0, GamePlayerDescription::CT_HUMAN);
    ASSERT_TRUE(s->switchToTurret(t, TimeStamp{}));
    // Rocket launcher T2 was never made available to this shooter, so the switch is refused and
    // the selected sniper stays.
    s->switchToWeaponId(wID_ROCKET_LAUNCHER_T2, 0);
    EXPECT_EQ(s->getCurrentWeaponId(), wID_SNIPER_T1);
    EXPECT_EQ(s->getTurretPlayerHud()->last("root.alert")->args_[0], "The selected weapon is not available yet.");
}

TEST_F(ShooterFixture, ABulletAimedAtAHitCloseByBlendsItsDirectionTowardsTheHit) {
    // Without a turret the aim starts from the viewport camera, here the world's axes.
    if (CameraEngine* cameras = cameraAccess())
        if (const ref_ptr<AbstractCamera>& camera = cameras->GetViewportCamera(0)) camera->SetCameraMatrix(matrix_t());
    // A wall across +z whose face the ray from (0, 0, -2.5) meets 3 units from the bullet's origin (1, 0, 0).
    const float face = std::sqrt(8.0f);
    physx::PxMaterial* material = PhysicEngine::getSDK()->createMaterial(0.5f, 0.5f, 0.1f);
    // The box is 0.1 thick on either side of its centre, so placing the centre at face + 0.1 puts
    // the near side exactly at z = face.
    physx::PxRigidStatic* wall =
        PhysicEngine::getSDK()->createRigidStatic(physx::PxTransform(physx::PxVec3(0.0f, 0.0f, face + 0.1f)));
    wall->createShape(physx::PxBoxGeometry(5.0f, 5.0f, 0.1f), *material);
    PhysicEngine::getScene()->addActor(*wall);
    KestruneTurretGamePlayer* s = gunner(1, 0);
    const Point3D origin(1.0f, 0.0f, 0.0f);
    const Point3D direction(0.0f, 0.0f, 1.0f);
    const Point3D result = s->alignBulletDirection(origin, direction);
    Point3D aim = Point3D(0.0f, 0.0f, face) - origin;
    aim.normalize();
    // The aim from (1, 0, 0) to (0, 0, 2.828) is about (-0.333, 0, 0.943). Halfway between it and
    // (0, 0, 1) lies (-0.167, 0, 0.971), which normalizes to about (-0.169, 0, 0.986). The hit is
    // found from the camera, but the blend is measured from the bullet's origin.
    Point3D halfway = direction + (aim - direction) * 0.5f;
    halfway.normalize();
    EXPECT_NEAR(result.x, halfway.x, 1e-3f);
    EXPECT_NEAR(result.y, halfway.y, 1e-3f);
    EXPECT_NEAR(result.z, halfway.z, 1e-3f);
    // Nothing in the way: the direction stays.
    const Point3D up = s->alignBulletDirection(origin, Point3D(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(up.y, 1.0f);
    // The wall leaves the scene before it is released, and the material goes last because the
    // wall's shape uses it. The checks above are EXPECT rather than ASSERT, so a failed one still
    // reaches this cleanup.
    PhysicEngine::getScene()->removeActor(*wall);
    wall->release();
    material->release();
}

TEST_F(ShooterFixture, EveryBulletOfALocalShooterInATurretIsSentToThePeers) {
    ref_ptr<Turret> t = turret(6);
    KestruneTurretGamePlayer* s = gunner(1, 0);
    KestruneTurretGamePlayer* remote = gunner(2, 0, GamePlayerDescription::CT_NETWORK);
    Bullet* b = bullet(s);
    // Gives the bullet a weapon other than the shooter's selected sniper T1, so the message shows
    // whose id it carries: the bullet's, together with the turret's id 6.
    b->getWeaponType()->weapon_id_ = wID_SNIPER_T2;
    s->onBulletEmit(b);
    EXPECT_TRUE(sent(s, 43).empty()) << "not in a turret";
    ASSERT_TRUE(s->switchToTurret(t, TimeStamp{}));
    s->onBulletEmit(b);
    ASSERT_EQ(sent(s, 43).size(), 1u);
    EXPECT_EQ(sent(s, 43)[0].a, wID_SNIPER_T2);
    EXPECT_EQ(sent(s, 43)[0].b, 6);
    EXPECT_TRUE(remote->disableInternalBulletEmit());
    EXPECT_FALSE(s->disableInternalBulletEmit());
    remote->onBulletEmit(bullet(remote));
    EXPECT_TRUE(remote->getSentMessages().empty());
}

}  // namespace
