/*
 * Tests the rules that seat shooters, find players and apply cheats, without making a whole event.
 * Seating has two steps, tested apart: getShooterSeat ranks a shooter by its turret key among the
 * listed descriptions, and getNextAvailableTurret turns a seat number into a free turret of the
 * ring. The lookups run on players made or added by hand, and the cheats on a bare description,
 * first with settings passed in and then through a cheats file. The turret manager, game settings
 * and IO engine are global instances, so the tests that create them also remove them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/Settings.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "TestSupport/TempFolder.h"
#include "WeaponFixture.h"

namespace {

typedef GamePlayerDescription Desc;

// The smallest player that can be made. Its class is just a value in the description; the object
// itself is neither a vehicle nor a turret player.
class PlainPlayer : public GamePlayer {
public:
    explicit PlainPlayer(const Desc& d) : GamePlayer(d) {}
    void update(float) override {}
};

// The key defaults to 0.0 in place of the random draw, so seats depend on the keys a test hands
// out.
Desc describe(uint64_t guid, Desc::PlayerClass kind, uint16_t team, Desc::ControllerType type = Desc::CT_AI,
              float key = 0.0f) {
    Desc d;
    d.player_id.guid_ = guid;
    d.player_class = kind;
    d.team_id = team;
    d.controller_type = type;
    d.turret_order_key = key;
    return d;
}

TEST(KestrunePlayerManagerSeatTest, SeatsFollowTheKeysWhateverTheListOrder) {
    std::array<Desc, 3> shooters = {describe(1, Desc::PC_SHOOTER, 0, Desc::CT_AI, 0.2f),
                                    describe(2, Desc::PC_SHOOTER, 1, Desc::CT_AI, 0.7f),
                                    describe(3, Desc::PC_SHOOTER, 2, Desc::CT_AI, 0.5f)};
    // A seat is the number of shooters ranked before: key 0.2 has none and gets 0, key 0.7 has two
    // and gets 2, key 0.5 has one and gets 1.
    const uint32_t expected[] = {0, 2, 1};  // by identifier 1, 2, 3
    // Must start in ascending order: next_permutation stops after the highest order, so only then
    // does the loop visit all six.
    std::array<int, 3> order = {0, 1, 2};
    do {
        std::vector<Desc> list;
        // A driver in the list takes no seat.
        list.push_back(describe(9, Desc::PC_DRIVER, 0, Desc::CT_AI, 0.0f));
        for (int i : order) list.push_back(shooters[size_t(i)]);
        for (const Desc& d : shooters)
            EXPECT_EQ(KestrunePlayerManager::getShooterSeat(d, list), expected[d.player_id.guid_ - 1])
                << "shooter " << d.player_id.guid_ << " with list order " << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(KestrunePlayerManagerSeatTest, OnEqualKeysTheGreaterIdentifierSitsFirst) {
    struct Case {
        PlayerID a, b;
        uint32_t seatOfA;
    };
    // With equal keys the guid decides, and the index when the guids match too: 5/0 sits before
    // 4/0, and 4/2 before 4/1. Each pair comes both ways round while a is listed first, so list
    // position cannot be what decides.
    const Case cases[] = {{{5, 0}, {4, 0}, 0}, {{4, 0}, {5, 0}, 1}, {{4, 2}, {4, 1}, 0}, {{4, 1}, {4, 2}, 1}};
    for (const Case& c : cases) {
        Desc a = describe(0, Desc::PC_SHOOTER, 0, Desc::CT_AI, 0.5f);
        Desc b = a;
        a.player_id = c.a;
        b.player_id = c.b;
        const std::vector<Desc> list = {a, b};
        EXPECT_EQ(KestrunePlayerManager::getShooterSeat(a, list), c.seatOfA) << c.a.guid_ << "/" << c.a.index_;
        EXPECT_EQ(KestrunePlayerManager::getShooterSeat(b, list), 1 - c.seatOfA);
    }
}

// Fresh descriptions draw their keys at random, so between them the draw decides the seats, not the
// identifiers: an event that wants the same seating every time hands the keys out itself.
TEST(KestrunePlayerManagerSeatTest, FreshDescriptionsAreSeatedByTheirDrawnKeys) {
    Desc a, b;
    a.player_class = b.player_class = Desc::PC_SHOOTER;
    a.player_id.guid_ = 13;
    b.player_id.guid_ = 11;
    // Equal draws would hand the decision to the identifiers, so b is moved to the other half: a
    // key of 0.3 gives b 0.75, one of 0.6 gives it 0.25.
    if (a.turret_order_key == b.turret_order_key) b.turret_order_key = a.turret_order_key < 0.5f ? 0.75f : 0.25f;
    ASSERT_NE(a.turret_order_key, b.turret_order_key);
    const uint32_t seatOfA = KestrunePlayerManager::getShooterSeat(a, {a, b});
    EXPECT_EQ(seatOfA, a.turret_order_key < b.turret_order_key ? 0u : 1u);
    // Only the keys change places, so the seats must swap. If the greater identifier decided, 13
    // would keep seat 0 both times.
    std::swap(a.turret_order_key, b.turret_order_key);
    EXPECT_EQ(KestrunePlayerManager::getShooterSeat(a, {a, b}), 1u - seatOfA);
    EXPECT_EQ(KestrunePlayerManager::getShooterSeat(b, {a, b}), seatOfA);
}

class KestrunePlayerManagerTurretTest : public weapon_test::WeaponFixture {
protected:
    void TearDown() override {
        // Each shooter leaves each turret, because occupy keeps no record of who entered which.
        // This has to happen before the lists are cleared, while both sides still exist.
        for (const ref_ptr<KestruneTurretGamePlayer>& p : shooters_)
            for (const ref_ptr<Turret>& t : ring_) t->onTurretLeave(p.get());
        shooters_.clear();
        ring_.clear();
        if (TurretManager::getInstance()) TurretManager::removeInstance();
        WeaponFixture::TearDown();
    }
    // Turrets with identifiers 10, 11, ... registered out of order, each naming the next as its
    // neighbour; the last closes the ring unless told otherwise.
    void makeRing(int count) {
        // With four turrets the neighbours run 10, 11, 12, 13 and back to 10, as (3 + 1) % 4 is 0.
        // A count of 0 makes a manager without turrets and never reaches the modulo.
        TurretManager::createInstance();
        for (int i = 0; i < count; ++i) {
            ref_ptr<Turret> t(new Turret());
            t->setTurretID(int16_t(10 + i));
            t->setNextTurretID(int16_t(10 + (i + 1) % count));
            ring_.push_back(t);
        }
        // Registered from the highest identifier down, so taking turrets in order of registration
        // would give seat 0 position 3 and fail.
        for (int i = count - 1; i >= 0; --i) TurretManager::getInstance()->registerTurret(ring_[size_t(i)]);
    }
    void occupy(int position) {
        // The position is an index into ring_ and not an identifier: occupy(1) fills turret 11.
        ref_ptr<KestruneTurretGamePlayer> p(
            new KestruneTurretGamePlayer(describe(700 + position, Desc::PC_SHOOTER, 0)));
        shooters_.push_back(p);
        ASSERT_TRUE(ring_[size_t(position)]->onTurretEnter(p.get(), TimeStamp{1.0}));
    }
    int positionOf(const ref_ptr<Turret>& turret) const {
        for (size_t i = 0; i < ring_.size(); ++i)
            if (ring_[i] == turret) return int(i);
        return -1;
    }
    std::vector<ref_ptr<Turret>> ring_;
    std::vector<ref_ptr<KestruneTurretGamePlayer>> shooters_;
};

TEST_F(KestrunePlayerManagerTurretTest, WithFreeTurretsSeatNTakesRingPositionN) {
    makeRing(4);
    for (uint32_t seat = 0; seat < 4; ++seat)
        EXPECT_EQ(positionOf(KestrunePlayerManager::getNextAvailableTurret(seat)), int(seat)) << "seat " << seat;
    EXPECT_FALSE(KestrunePlayerManager::getNextAvailableTurret(4)) << "more seats than turrets";
}

TEST_F(KestrunePlayerManagerTurretTest, ASeatPassesAnOccupiedTurretToTheNextFreeOne) {
    makeRing(4);
    occupy(1);
    // Turret 11 is taken, so seat 1 goes on to turret 12 at position 2. Seat 0 keeps turret 10.
    EXPECT_EQ(positionOf(KestrunePlayerManager::getNextAvailableTurret(1)), 2);
    EXPECT_EQ(positionOf(KestrunePlayerManager::getNextAvailableTurret(0)), 0);
    EXPECT_TRUE(KestrunePlayerManager::isTurretOccupied(11));
    EXPECT_FALSE(KestrunePlayerManager::isTurretOccupied(12));
    EXPECT_FALSE(KestrunePlayerManager::isTurretOccupied(99)) << "no turret has that identifier";
}

TEST_F(KestrunePlayerManagerTurretTest, WithoutTurretsEverySeatGetsNone) {
    EXPECT_FALSE(KestrunePlayerManager::getNextAvailableTurret(0)) << "no turret manager";
    makeRing(0);
    EXPECT_FALSE(KestrunePlayerManager::getNextAvailableTurret(0)) << "an empty ring";
}

TEST_F(KestrunePlayerManagerTurretTest, ARingThatLoopsOnOccupiedTurretsEndsTheWalk) {
    makeRing(4);
    // 10 and 11 point at each other and both are taken: the free 12 and 13 are never reached.
    ring_[1]->setNextTurretID(10);
    occupy(0);
    occupy(1);
    EXPECT_FALSE(KestrunePlayerManager::getNextAvailableTurret(0));
    // A neighbour that does not exist ends the walk as well.
    ring_[0]->setNextTurretID(55);
    EXPECT_FALSE(KestrunePlayerManager::getNextAvailableTurret(1));
}

class KestrunePlayerManagerLookupTest : public ::testing::Test {
protected:
    void SetUp() override { manager_ = new KestrunePlayerManager(); }
    // The local reference ends with the call, so the returned pointer is good only while the
    // manager holds the player.
    GamePlayer* add(const Desc& d) {
        ref_ptr<GamePlayer> p(new PlainPlayer(d));
        manager_->addPlayer(p);
        return p.get();
    }
    ref_ptr<KestrunePlayerManager> manager_;
};

TEST_F(KestrunePlayerManagerLookupTest, APartnerSearchPassesSpectatorsOfTheTeam) {
    GamePlayer* driver = add(describe(1, Desc::PC_DRIVER, 4));
    add(describe(2, Desc::PC_SPECTATOR, 4));
    add(describe(3, Desc::PC_DRIVER, 4));
    GamePlayer* shooter = add(describe(4, Desc::PC_SHOOTER, 4));
    add(describe(5, Desc::PC_SHOOTER, 7));
    // From driver 1 the search passes spectator 2 and driver 3 of the same team and stops at
    // shooter 4. From the shooter it gives driver 1, the first of the two.
    EXPECT_EQ(manager_->getPlayerPartner(ref_ptr<GamePlayer>(driver)).get(), shooter);
    EXPECT_EQ(manager_->getPlayerPartner(ref_ptr<GamePlayer>(shooter)).get(), driver);
    GamePlayer* alone = add(describe(6, Desc::PC_DRIVER, 9));
    add(describe(7, Desc::PC_SPECTATOR, 9));
    EXPECT_FALSE(manager_->getPlayerPartner(ref_ptr<GamePlayer>(alone))) << "only a spectator shares the team";
    EXPECT_FALSE(manager_->getPlayerPartner(ref_ptr<GamePlayer>()));
}

TEST_F(KestrunePlayerManagerLookupTest, TeamLookupsTakeTheFirstOfTheClass) {
    GamePlayer* firstDriver = add(describe(1, Desc::PC_DRIVER, 2));
    add(describe(2, Desc::PC_DRIVER, 2));
    GamePlayer* shooter = add(describe(3, Desc::PC_SHOOTER, 2));
    EXPECT_EQ(manager_->getVehiclePlayerForTeam(2).get(), firstDriver);
    EXPECT_EQ(manager_->getTurretPlayerForTeam(2).get(), shooter);
    EXPECT_FALSE(manager_->getTurretPlayerForTeam(3));
    EXPECT_FALSE(manager_->getVehiclePlayerForTeam(-1));
}

TEST_F(KestrunePlayerManagerLookupTest, TheHumanTeamIsTheShootersOverTheDrivers) {
    EXPECT_EQ(manager_->getHumanPlayerTeamId(), -1);
    add(describe(1, Desc::PC_DRIVER, 3, Desc::CT_HUMAN));
    add(describe(2, Desc::PC_DRIVER, 8, Desc::CT_AI));
    EXPECT_EQ(manager_->getHumanPlayerTeamId(), 3);
    add(describe(3, Desc::PC_SHOOTER, 5, Desc::CT_HUMAN));
    EXPECT_EQ(manager_->getHumanPlayerTeamId(), 5);
}

TEST_F(KestrunePlayerManagerLookupTest, TheHumanTypeOfAViewportPrefersTheShooter) {
    // The result is 0 for no human in the slot, 1 for a human driver and 2 for a human shooter.
    // Slot 0 ends up with both, and the shooter wins although added later.
    add(describe(1, Desc::PC_DRIVER, 0, Desc::CT_HUMAN))->setViewportSlot(0);
    add(describe(2, Desc::PC_SHOOTER, 0, Desc::CT_AI))->setViewportSlot(1);
    EXPECT_EQ(manager_->getTypeOfHumanPlayer(0), 1);
    EXPECT_EQ(manager_->getTypeOfHumanPlayer(1), 0) << "an AI shooter is no human";
    add(describe(3, Desc::PC_SHOOTER, 1, Desc::CT_HUMAN))->setViewportSlot(0);
    EXPECT_EQ(manager_->getTypeOfHumanPlayer(0), 2);
}

TEST_F(KestrunePlayerManagerLookupTest, APlayerOfAnotherKindIsNeverTypedByItsClassAlone) {
    // The description says driver but the object is a PlainPlayer. Going by the class alone would
    // hand out a pointer to the wrong type.
    const ref_ptr<GamePlayer> plainDriver(add(describe(1, Desc::PC_DRIVER, 0)));
    EXPECT_EQ(KestrunePlayerManager::getPlayerAsVehicle(plainDriver), nullptr);
    EXPECT_EQ(KestrunePlayerManager::getPlayerAsTurret(plainDriver), nullptr);
    ref_ptr<GamePlayer> shooter(new KestruneTurretGamePlayer(describe(2, Desc::PC_SHOOTER, 0)));
    EXPECT_EQ(KestrunePlayerManager::getPlayerAsTurret(shooter), shooter.get());
    EXPECT_EQ(KestrunePlayerManager::getPlayerAsVehicle(shooter), nullptr);
    EXPECT_EQ(KestrunePlayerManager::getPlayerAsTurret(ref_ptr<GamePlayer>()), nullptr);
    EXPECT_EQ(KestrunePlayerManager::getPlayerFromShootable(static_cast<KestruneTurretGamePlayer*>(shooter.get())),
              shooter.get());
    EXPECT_EQ(KestrunePlayerManager::getPlayerFromShootable(nullptr), nullptr);
}

TEST(KestrunePlayerManagerCheatsTest, CheatsApplyInOrderAndTheResetWins) {
    struct Case {
        const char* name;
        bool overwrite, reset, allCars, allWeapons;
        uint64_t cars;
        uint32_t weapons;
        uint32_t tier, xp;
    };
    const uint64_t fresh = Desc::kFreshCars;
    const uint64_t allCars = fresh | 0x601C06ull | (1ull << 31) | (1ull << 32);
    // The last row turns on both switches and the reset, and ends with fixed masks without the
    // added cars and weapons.
    const Case cases[] = {
        {"nothing", false, false, false, false, fresh, Desc::kFreshWeapons, 1, 10},
        {"overwrite", true, false, false, false, fresh, Desc::kFreshWeapons, 4, 900},
        {"all cars and weapons", false, false, true, true, allCars, Desc::kFreshWeapons | 0x200802u, 1, 10},
        {"reset over all", false, true, true, true, 1074791425u, 1049601u, 1, 10},
    };
    for (const Case& c : cases) {
        Settings cheats;
        cheats.set("overwrite_player_desc", c.overwrite);
        cheats.set("reset_bought_items", c.reset);
        // The overwrite values are set in every case, so the rows without overwrite_player_desc
        // show that the switch decides. No key is set for the credits, which is why 77 lasts even
        // in the overwrite row.
        cheats.set("overwrite_player_class", 4);
        cheats.set("overwrite_xp", 900);
        Desc d;
        d.score_tier = 1;
        d.score_xp = 10;
        d.score_credits = 77;
        d.holding_cars = fresh;
        d.holding_weapons = Desc::kFreshWeapons;
        KestrunePlayerManager::overwritePlayerDescFromCheats(d, cheats, c.allCars, c.allWeapons);
        EXPECT_EQ(d.holding_cars, c.cars) << c.name;
        EXPECT_EQ(d.holding_weapons, c.weapons) << c.name;
        EXPECT_EQ(d.score_tier, c.tier) << c.name;
        EXPECT_EQ(d.score_xp, c.xp) << c.name;
        EXPECT_EQ(d.score_credits, 77u) << c.name << ": a missing key leaves the field";
    }
}

// The game settings read the cheats file, switches and keys, only while "enabled" is set.
class KestrunePlayerManagerSettingsCheatsTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override {
        KestruneSettings::destroy();
        IOEngine::deleteInstance();
    }
    // Runs one full round: write the file, load the settings, apply the cheats, drop the settings.
    // Without the last step the next call would meet settings loaded from the previous text.
    Desc cheated(const std::string& cheats) {
        folder_.write("cheats.txt", cheats);
        KestruneSettings::Files files;
        files.cheats = folder_ / "cheats.txt";
        files.game_config = files.world_config = files.shield_config = files.car_setup = "";
        files.deployables = files.guid_database = "";
        KestruneSettings::initialize(files);
        Desc d;
        d.score_xp = 10;
        d.holding_cars = Desc::kFreshCars;
        KestrunePlayerManager::overwritePlayerDescFromCheats(d);
        KestruneSettings::destroy();
        return d;
    }
    TempFolder folder_;
};

TEST_F(KestrunePlayerManagerSettingsCheatsTest, TheOverwriteAndTheCarSwitchNeedEnabledCheats) {
    const std::string keys = "all_cars_available=true\noverwrite_player_desc=true\noverwrite_xp=500\n";
    const Desc on = cheated("enabled=true\n" + keys);
    EXPECT_EQ(on.score_xp, 500u);
    EXPECT_TRUE(on.holding_cars & (1ull << 32));
    const Desc off = cheated("enabled=false\n" + keys);
    EXPECT_EQ(off.score_xp, 10u) << "a switched-off cheats file counts for nothing";
    EXPECT_EQ(off.holding_cars, Desc::kFreshCars) << "not even its car switch";
    // The car switch is on here too, but the reset wins with the same fixed mask as in the table
    // test.
    const Desc reset = cheated("enabled=true\nreset_bought_items=true\n" + keys);
    EXPECT_EQ(reset.holding_cars, 1074791425u);
    Desc untouched;
    untouched.score_xp = 3;
    // The last call of cheated destroyed the settings, so the description must come back
    // unchanged.
    KestrunePlayerManager::overwritePlayerDescFromCheats(untouched);
    EXPECT_EQ(untouched.score_xp, 3u) << "no game settings, no cheats";
}

}  // namespace
