// The player manager making an event's players from their descriptions: drivers
// with the car setup's cars, shooters seated in the turret ring, and what the
// made players then ask of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "KestruneCarTestSupport.h"
#include "NaturalMotion/AttachedAssetContainer.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "TestSupport/LogCapture.h"

namespace {

typedef GamePlayerDescription Desc;

// Every test starts with loaded game settings and two free turrets. The settings and the turret
// manager are global instances, so anything left in them would reach the next test.
class KestrunePlayerManagerPlayersTest : public kestrune_car_test::CarFixture {
protected:
    // The order matters: the car setup is written before the settings are initialized from it, and
    // the turret manager is created before a turret is registered with it.
    void SetUp() override {
        CarFixture::SetUp();
        // Teams 0 and 1 both get the plain car. Team 2 has no entry, so the tests put shooters in
        // that team but no driver.
        folder_.write("media/gameplay/CarSetup.config",
                      "CarClass[0]\n{\nCarType[0]\n{\nteam[0]=\"vehicle/plain.vehicle\"\n"
                      "team[1]=\"vehicle/plain.vehicle\"\n}\n}\n");
        KestruneSettings::Files files;
        files.cheats = files.game_config = files.world_config = files.shield_config = "";
        files.deployables = files.guid_database = "";
        files.car_setup = "media:/gameplay/CarSetup.config";
        KestruneSettings::initialize(files);
        TurretManager::createInstance();
        for (int16_t id = 1; id <= 2; ++id) {
            ref_ptr<Turret> t(new Turret());
            t->setTurretID(id);
            // Closes a ring of two: 1 % 2 + 1 = 2 and 2 % 2 + 1 = 1. Note that turrets_[0] has
            // identifier 1 and turrets_[1] has identifier 2.
            t->setNextTurretID(int16_t(id % 2 + 1));
            turrets_.push_back(t);
            TurretManager::getInstance()->registerTurret(t);
        }
    }
    // Cars and player resources are released while the players are still listed, since the loop
    // reaches them through the manager. Then the list is emptied, and the turrets, their manager
    // and the settings go before the base fixture.
    void TearDown() override {
        for (const ref_ptr<GamePlayer>& p : manager()->getAllPlayers()) {
            if (KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(p)) d->removeVehicle();
            p->onReleaseAllResources();
        }
        players_->removeAllPlayers();
        turrets_.clear();
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        KestruneSettings::destroy();
        CarFixture::TearDown();
    }
    KestrunePlayerManager* manager() const { return static_cast<KestrunePlayerManager*>(players_.get()); }
    // The key is written even when a test passes none, because a fresh description draws a random
    // one and the seating would change from run to run.
    static Desc describe(uint64_t guid, Desc::PlayerClass kind, uint16_t team, float key = 0.0f,
                         Desc::ControllerType type = Desc::CT_AI) {
        Desc d;
        d.player_id.guid_ = guid;
        d.player_class = kind;
        d.team_id = team;
        d.turret_order_key = key;
        d.controller_type = type;
        return d;
    }
    // Callers must check HasFatalFailure afterwards: an ASSERT inside the helper returns from the
    // helper alone. Call it before createPlayers, since the cars are chosen from the setup it
    // writes.
    void useTheGunnerForTeamOne();
    // The pointer does not own the player, so it must not be used once the players are removed.
    // Another kind of player gives null, hence the asserts before use.
    KestruneTurretGamePlayer* shooterOf(uint64_t guid) const {
        return KestrunePlayerManager::getPlayerAsTurret(manager()->getPlayerByID(PlayerID{guid, 0}));
    }
    std::vector<ref_ptr<Turret>> turrets_;
};

TEST_F(KestrunePlayerManagerPlayersTest, PlayersComeInListOrderWithCarsAndSeatsByTheirKeys) {
    // By key the shooters rank 4 (0.2), 2 (0.5), 7 (0.9), while the list has them as 2, 4, 7.
    // Seating them in list order would fail the turret checks below.
    const std::vector<Desc> list = {describe(1, Desc::PC_DRIVER, 0),       describe(2, Desc::PC_SHOOTER, 0, 0.5f),
                                    describe(3, Desc::PC_NONE, 0),         describe(4, Desc::PC_SHOOTER, 1, 0.2f),
                                    describe(5, Desc::PC_SPECTATOR, 1),    describe(6, Desc::PC_DRIVER, 1),
                                    describe(7, Desc::PC_SHOOTER, 2, 0.9f)};
    manager()->createPlayers(list);
    std::vector<uint64_t> order;
    for (const ref_ptr<GamePlayer>& p : manager()->getAllPlayers()) order.push_back(p->getGUID());
    EXPECT_EQ(order, (std::vector<uint64_t>{1, 2, 4, 5, 6, 7})) << "no player for class 0";
    EXPECT_NE(dynamic_cast<SpectatorGamePlayer*>(manager()->getPlayerByID({5, 0}).get()), nullptr);
    for (uint64_t guid : {1u, 6u}) {
        KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(manager()->getPlayerByID({guid, 0}));
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->getVehicle()) << "driver " << guid << " made its car";
    }
    // Key 0.2 sits first (turret 1), key 0.5 second (turret 2); key 0.9 finds no free turret and is made all the same.
    ASSERT_TRUE(shooterOf(4) && shooterOf(2) && shooterOf(7));
    EXPECT_EQ(shooterOf(4)->getInitialTurret(), turrets_[0]);
    EXPECT_EQ(shooterOf(2)->getInitialTurret(), turrets_[1]);
    EXPECT_FALSE(shooterOf(7)->getInitialTurret());
    // Partners are matched by team and not by seat: driver 1 gets shooter 2 of team 0, although
    // shooter 4 holds the first turret.
    EXPECT_EQ(manager()->getPlayerPartner(manager()->getPlayerByID({1, 0})).get(), shooterOf(2));
}

TEST_F(KestrunePlayerManagerPlayersTest, TheStatsRecordOnlyWhenMoreThanOnePlayerRaces) {
    manager()->createPlayers({describe(1, Desc::PC_DRIVER, 0)});
    KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(manager()->getPlayerByID({1, 0}));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->getKestruneBasicStats());
    d->setPlayingState(Desc::PS_RACING);
    EXPECT_TRUE(d->getKestruneBasicStats()->isSuppressed()) << "a race of one records nothing";
    // This call adds to the players already held, so the pointer d stays good and the count goes
    // from one to two.
    manager()->createPlayers({describe(2, Desc::PC_SHOOTER, 0, 0.1f)});
    d->setPlayingState(Desc::PS_RACING);
    EXPECT_FALSE(d->getKestruneBasicStats()->isSuppressed());
    // Two players are still held, so the suppression now comes from leaving the racing state and
    // not from the count.
    d->setPlayingState(Desc::PS_RANKED);
    EXPECT_TRUE(d->getKestruneBasicStats()->isSuppressed());
}

TEST_F(KestrunePlayerManagerPlayersTest, ARestartPutsLocalShootersBackAndLeavesNetworkShooters) {
    // Keys 0.1 and 0.2 make turrets 1 and 2 the initial ones of shooters 1 and 2. The network
    // shooter has the highest key and so does not shift them.
    manager()->createPlayers({describe(1, Desc::PC_SHOOTER, 0, 0.1f), describe(2, Desc::PC_SHOOTER, 1, 0.2f),
                              describe(3, Desc::PC_SHOOTER, 2, 0.3f, Desc::CT_NETWORK)});
    KestruneTurretGamePlayer* first = shooterOf(1);
    KestruneTurretGamePlayer* second = shooterOf(2);
    KestruneTurretGamePlayer* remote = shooterOf(3);
    ASSERT_TRUE(first && second && remote);
    // The two local shooters swapped turrets; the network one sits in the second turret as well.
    first->switchToTurret(turrets_[1], TimeStamp{1.0});
    second->switchToTurret(turrets_[0], TimeStamp{1.0});
    remote->switchToTurret(turrets_[1], TimeStamp{2.0});
    // Each local shooter's initial turret is held by the other one at this moment, and the network
    // shooter is in turret 2 as well. A reset that gave up on an occupied turret would leave them
    // swapped.
    manager()->resetTurretPlayerToInitialTurrets();
    EXPECT_EQ(first->getCurrentTurret(), turrets_[0]);
    EXPECT_EQ(second->getCurrentTurret(), turrets_[1]);
    EXPECT_EQ(remote->getCurrentTurret(), turrets_[1]) << "a network shooter follows its peer only";
    EXPECT_EQ(KestrunePlayerManager::getTurretFromPlayer(first), turrets_[0].get());
    EXPECT_TRUE(manager()->isTurretOccupied(1));
}

TEST_F(KestrunePlayerManagerPlayersTest, RaceResultsAreTheFirstHumansOwn) {
    manager()->createPlayers({describe(1, Desc::PC_DRIVER, 0)});
    EXPECT_FALSE(manager()->generateLocalRaceResults()) << "no human player";
    // The human comes second, behind the AI driver, so the search has to go past the first player
    // to find somebody to make results for.
    manager()->createPlayers({describe(2, Desc::PC_SHOOTER, 0, 0.1f, Desc::CT_HUMAN)});
    const ref_ptr<LocalPlayerRaceResults> results = manager()->generateLocalRaceResults();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->new_level_, LocalPlayerRaceResults::kUnchanged);
}

// Each computer of a game sorts its list by player identifier, so a shooter may come before its car's driver:
// it still sits in the turret on its team's car, which the car brings, and not in a seat its key would give
// (here the other team's shooter has the lower key and the gunner's roof turret is the only one).
// Team 1 drives the gunner, whose roof turret comes with the car; team 0 a plain car.
void KestrunePlayerManagerPlayersTest::useTheGunnerForTeamOne() {
    // The gunner's vehicle files lie in the real media folder next to the test sources, not in the
    // folder the fixture writes to.
    engine_->addMediaPath((std::filesystem::path(TARVISK_TEST_SOURCE_DIR) / ".." / "media").string() + "/");
    ASSERT_TRUE(engine_->addEntityIfMissing<AssetEntity>("AssetEntity"));
    ref_ptr<AssetEntity> assets = engine_->getEntityAs<AssetEntity>("AssetEntity");
    ASSERT_TRUE(assets);
    // The listeners must be in place before a car is made, because the gunner's roof turret gets
    // its identifier and its registration through them.
    ASSERT_TRUE(KestruneGameScene::setupComponentListeners(assets.get()));
    ASSERT_TRUE(TurretManager::getInstance());
    folder_.write("media/gameplay/CarSetup.config",
                  "CarClass[0]\n{\nCarType[0]\n{\nteam[0]=\"vehicle/plain.vehicle\"\n"
                  "team[1]=\"vehicle_config/gunner/VehicleConfig.vehicle\"\n}\n}\n");
    // The settings made in SetUp still hold the first car setup, so they are destroyed and
    // initialized again to take in the rewritten file.
    KestruneSettings::destroy();
    KestruneSettings::Files files;
    files.cheats = files.game_config = files.world_config = files.shield_config = "";
    files.deployables = files.guid_database = "";
    files.car_setup = "media:/gameplay/CarSetup.config";
    KestruneSettings::initialize(files);
}

TEST_F(KestrunePlayerManagerPlayersTest, AShooterSitsInItsTeamCarsTurretWhereverTheListPutsIt) {
    for (const ref_ptr<Turret>& t : turrets_) TurretManager::getInstance()->unregisterTurret(t);
    useTheGunnerForTeamOne();
    if (HasFatalFailure()) return;
    // By keys alone the AI shooter (0.1) comes before the guest (0.8) and would take the only
    // turret. The guest must get it, because it shares team 1 with the host, who drives the
    // gunner.
    const Desc guest = describe(1, Desc::PC_SHOOTER, 1, 0.8f, Desc::CT_HUMAN);
    const Desc host = describe(2, Desc::PC_DRIVER, 1);
    const Desc aiShooter = describe(3, Desc::PC_SHOOTER, 0, 0.1f);
    const Desc aiDriver = describe(4, Desc::PC_DRIVER, 0);
    // In the first order the guest stands before the driver whose car brings its turret, in the
    // second it comes last. Both must end in the same seating.
    const std::vector<std::vector<Desc>> orders = {{guest, host, aiShooter, aiDriver},
                                                   {host, aiDriver, aiShooter, guest}};
    for (size_t k = 0; k < orders.size(); ++k) {
        manager()->createPlayers(orders[k]);
        KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(manager()->getPlayerByID({2, 0}));
        ASSERT_TRUE(driver && driver->getVehicle()) << k;
        const ref_ptr<AttachedAssetContainer>& attached = driver->getVehicle()->getAttachedAssetContainer();
        ASSERT_TRUE(attached && attached->getAttachedAssets().size() == 1u) << k;
        ASSERT_EQ(TurretManager::getInstance()->getNumTurrets(), 1u) << k;
        const ref_ptr<Turret> roof = TurretManager::getInstance()->getAllTurrets().front();
        // Comparing the asset instances shows that the one registered turret is the very part
        // attached to the host's car.
        ASSERT_EQ(roof->getAssetInstance().get(), attached->getAttachedAssets()[0].instance_.get()) << k;
        ASSERT_TRUE(shooterOf(1) && shooterOf(3)) << k;
        EXPECT_EQ(shooterOf(1)->getInitialTurret(), roof) << "order " << k;
        EXPECT_FALSE(shooterOf(3)->getInitialTurret()) << "the claimed turret is passed, order " << k;
        for (const ref_ptr<GamePlayer>& p : manager()->getAllPlayers()) {
            if (KestruneVehiclePlayer* d = KestrunePlayerManager::getPlayerAsVehicle(p)) d->removeVehicle();
            p->onReleaseAllResources();
        }
        players_->removeAllPlayers();
        // The removed car's turret is still listed here: the next order starts without it.
        TurretManager::getInstance()->unregisterAllTurrets();
    }
}

// The shooters without a car turret take the turrets left over, one each: the claimed turret is no seat. Here it
// is the first of the ring (the gunner's roof turret takes identifier 0, before the standing turrets 1 and 2), so
// counting it as a seat would give the second shooter the first one's turret again.
TEST_F(KestrunePlayerManagerPlayersTest, TheShootersLeftTakeTheTurretsLeftOneEach) {
    useTheGunnerForTeamOne();
    if (HasFatalFailure()) return;
    // Shooter 1 has the highest key, 0.9, yet gets the roof turret through its team's car.
    // Shooters 3 (0.1) and 5 (0.2) take turrets 1 and 2 in key order: the car of team 0 brings no
    // turret, and team 2 has no car.
    const std::vector<Desc> list = {describe(1, Desc::PC_SHOOTER, 1, 0.9f), describe(2, Desc::PC_DRIVER, 1),
                                    describe(3, Desc::PC_SHOOTER, 0, 0.1f), describe(4, Desc::PC_DRIVER, 0),
                                    describe(5, Desc::PC_SHOOTER, 2, 0.2f)};
    manager()->createPlayers(list);
    ASSERT_EQ(TurretManager::getInstance()->getNumTurrets(), 3u);
    ASSERT_TRUE(shooterOf(1) && shooterOf(3) && shooterOf(5));
    const ref_ptr<Turret> roof = TurretManager::getInstance()->getTurretFromTurretID(0);
    ASSERT_TRUE(roof) << "the gunner's roof turret takes the first identifier of the listener";
    EXPECT_EQ(shooterOf(1)->getInitialTurret(), roof);
    EXPECT_EQ(shooterOf(3)->getInitialTurret(), turrets_[0]);
    EXPECT_EQ(shooterOf(5)->getInitialTurret(), turrets_[1]);
}

}  // namespace
