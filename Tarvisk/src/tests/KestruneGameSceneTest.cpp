// The running scene's shared state reaches the players: its damage history,
// its race class level and its label switch.
#include <gtest/gtest.h>

#include <memory>

#include "KestruneTurretGamePlayerTestSupport.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

namespace {

class GameSceneTest : public ShooterFixture {
protected:
    void SetUp() override {
        // A fatal failure inside the base only returns from the base, so it has to be asked for
        // here before the folder is used.
        ShooterFixture::SetUp();
        if (HasFatalFailure()) return;
        // Class 1 has its own turret health and finish credits.
        folder_.write("media/gameplay/levels.config",
                      "TurretHealthForClass[0]=300\nTurretHealthForClass[1]=400\n"
                      "RaceCompletedCreditsForClass[0]=(100,90,80,70)\n"
                      "RaceCompletedCreditsForClass[1]=(4000,3000,2000,1000)\n");
        folder_.write("media/gameplay/gameplay.config", "level_sytem_file=\"gameplay/levels.config\"\n");
        // Taken down first so that the settings are read anew from the files just written.
        // `none.config` is not among those files.
        KestruneSettings::destroy();
        KestruneSettings::initialize("media:/gameplay/gameplay.config", "media:/gameplay/none.config");
        // Made after the settings, so the scene never runs with the previous ones.
        scene_.reset(new KestruneGameScene());
    }
    void TearDown() override {
        // The base is taken down while the scene still exists; the scene goes last.
        ShooterFixture::TearDown();
        scene_.reset();
    }
    // A shooter made while the scene runs, with nothing handed to it.
    KestruneTurretGamePlayer* sceneGunner(uint64_t guid, uint16_t team, GamePlayerDescription::ControllerType kind) {
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.controller_type = kind;
        d.player_id.guid_ = guid;
        d.team_id = team;
        ref_ptr<KestruneTurretGamePlayer> p(new KestruneTurretGamePlayer(manager(), d, ""));
        players_->addPlayer(ref_ptr<GamePlayer>(p.get()));
        // The fixture keeps a reference, so the raw pointer returned stays valid for the rest of
        // the test.
        gunners_.push_back(p);
        return p.get();
    }

    std::unique_ptr<KestruneGameScene> scene_;
};

TEST_F(GameSceneTest, DriversAndShootersRecordIntoTheScenesOneDamageHistory) {
    ASSERT_TRUE(scene_->getDamageHistory());
    KestruneCar* rival = teamCar(1);
    ASSERT_NE(rival, nullptr);
    // Compares the pointers, not the contents: driver and scene must share one object.
    EXPECT_EQ(driver(0)->getDamageHistory().get(), scene_->getDamageHistory().get());
    KestruneTurretGamePlayer* s = sceneGunner(5, 0, GamePlayerDescription::CT_AI);
    // The kill is reported on the rival's car, but the history is asked by the driver's player id,
    // so the shooter has to translate the one into the other.
    s->killed(rival);
    int32_t flags = 0;
    EXPECT_EQ(scene_->getDamageHistory()->sumKillEvents(s->getPlayerID(), driver(0)->getPlayerID(), flags,
                                                        KestruneDamageHistory::kAnyWeapon,
                                                        KestruneDamageHistory::kAnyAge, false),
              1.0f);
}

TEST_F(GameSceneTest, TheScenesRaceClassLevelSetsTheShootersHealthAndFinishCredits) {
    struct Case {
        unsigned level;
        float health;
        float credits;
    };
    // Rank 1 takes the first number of its class's list: 100 for class 0 and 4000 for class 1.
    for (const Case& c : {Case{0, 300.0f, 100.0f}, Case{1, 400.0f, 4000.0f}}) {
        // Set before the shooters are made, since the value checked is the health they start with.
        scene_->setCurrentRaceClassLevel(c.level);
        // The guids are 10 and 11 for level 0, then 12 and 13 for level 1, so the shooters of both
        // rounds can stay in the player list together.
        KestruneTurretGamePlayer* s = sceneGunner(10 + c.level * 2, 0, GamePlayerDescription::CT_AI);
        sceneGunner(11 + c.level * 2, 1, GamePlayerDescription::CT_AI);
        EXPECT_FLOAT_EQ(s->getInitialHealth(), c.health) << c.level;
        s->onSetFinishRanking(1, 30.0);
        EXPECT_FLOAT_EQ(stat(s, KestruneBasicStats::STAT_RACE_FINISHED), c.credits) << c.level;
    }
}

TEST_F(GameSceneTest, TheScenesLabelSwitchStopsTheShootersLabels) {
    KestruneTurretGamePlayer* s = sceneGunner(20, 0, GamePlayerDescription::CT_HUMAN);
    // Without a labels HUD there would be no update count to read below.
    ASSERT_TRUE(s->getPlayerLabelsHud());
    scene_->setPlayerLabelsEnabled(false);
    // The frame with the switch off must leave the count at 0; the same frame with it on raises it
    // to 1. This shows that the switch is read while the game runs, not only when the shooter is
    // made.
    s->update(16.0f);
    EXPECT_EQ(s->getPlayerLabelsHud()->getUpdates(), 0u);
    scene_->setPlayerLabelsEnabled(true);
    s->update(16.0f);
    EXPECT_EQ(s->getPlayerLabelsHud()->getUpdates(), 1u);
}

}  // namespace
