/*
 * Lets shooters hit and kill drivers' cars and other shooters, and checks what follows from it. A
 * hit passes through onHitShootable, which gives nitro to the driver of the shooter's own team and
 * sends message 57; a kill passes through killed, which sends message 50 and feeds the kill count,
 * the HUD, the damage history and the statistics. Time enters through update, which closes the
 * multi-kill window and drives the damage ring, and through the history's own seconds, which tests
 * move by hand. Human shooters have a HUD to look at, while network shooters take their results
 * from messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Physic/PhysicEngine.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieCall.h"
#include "GUI/ScaleformMovieInstance.h"
#include "KestruneTurretGamePlayerTestSupport.h"
#include "Tarvisk/vehicle/weapons/Bullet.h"
#include "WeaponFixture.h"

namespace {

// A shooter of team 0 whose partner (team 0) and target (team 1) are drivers with cars.
class ShooterHitTest : public ShooterFixture {
protected:
    void SetUp() override {
        ShooterFixture::SetUp();
        // A fatal failure in the base SetUp leaves that function alone, so this one has to stop by
        // itself before it builds on a half-made world.
        if (HasFatalFailure()) return;
        partner_ = teamCar(0);
        target_ = teamCar(1);
        ASSERT_NE(partner_, nullptr);
        ASSERT_NE(target_, nullptr);
        shooter_ = gunner(50, 0);
    }
    KestruneCar* partner_ = nullptr;
    KestruneCar* target_ = nullptr;
    KestruneTurretGamePlayer* shooter_ = nullptr;
};

TEST_F(ShooterHitTest, HitsGiveThePartnerNitroCappedAndTripled) {
    struct Case {
        float add_amount;
        float damage;
        float nitro;  // 0: none
    };
    // Divided by three, the amounts read 0.5, 0.65 and 0.2. With no configured amount the damage
    // decides: 5 gives 0.5, and 10 stops at the cap of 0.65. A configured 0.2 is used in place of
    // that. A damage of 1 gives nothing in either setting.
    const Case cases[] = {
        {0.0f, 5.0f, 1.5f}, {0.0f, 10.0f, 1.95f}, {0.2f, 5.0f, 0.6f}, {0.2f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        KestruneSettings::getInstance()->getGameConfig().set("nitro_add_amount", c.add_amount);
        // The earned nitro adds up over the rows, so each row is measured as a difference, and the
        // messages are counted the same way.
        const float before = driver(0)->getNitroLoadEarned();
        const size_t messages = sent(shooter_, 57).size();
        shooter_->onHitShootable(target_, c.damage);
        // The car takes at most 1.0 of what it is passed; the message carries the whole amount.
        EXPECT_NEAR(driver(0)->getNitroLoadEarned() - before, std::min(c.nitro, 1.0f), 1e-5f)
            << c.add_amount << " " << c.damage;
        // A hit too small for nitro sends no message at all, rather than one with an amount of 0.
        if (c.nitro > 0.0f) {
            ASSERT_EQ(sent(shooter_, 57).size(), messages + 1);
            EXPECT_NEAR(sent(shooter_, 57).back().amount, c.nitro, 1e-5f);
        } else {
            EXPECT_EQ(sent(shooter_, 57).size(), messages);
        }
    }
}

TEST_F(ShooterHitTest, AnAreaHitOnACarCountsOnceThroughTheCarsOwnReport) {
    ref_ptr<weapon_test::RecordingModel> model(new weapon_test::RecordingModel());
    model->AddActor(PhysicEngine::getSDK()->createRigidDynamic(physx::PxTransform(physx::PxIdentity)), 0, "part");
    ASSERT_FALSE(model->getActors().empty());
    Bullet* b = bullet(shooter_);
    // With an actor the hit is noted in the shooter's list but gives no nitro here, because the
    // car's own report will; giving it in both places would pay one hit twice.
    shooter_->onBulletHit(b, model->getActors().front(), target_, Point3D(), 5.0f);
    EXPECT_FLOAT_EQ(driver(0)->getNitroLoadEarned(), 0.0f) << "the car reports the hit itself";
    EXPECT_EQ(shooter_->getHits().size(), 1u);
    shooter_->onBulletHit(nullptr, nullptr, target_, Point3D(), 5.0f);
    EXPECT_FLOAT_EQ(driver(0)->getNitroLoadEarned(), 1.0f) << "a report without an actor is fed back (1.5, capped)";
}

TEST_F(ShooterHitTest, ACarOfTheOwnTeamGivesNoNitroAndAHumanHearsOfFriendlyFire) {
    KestruneTurretGamePlayer* human = gunner(51, 0, GamePlayerDescription::CT_HUMAN);
    // 20 is well above the damage that earns nitro against an enemy, so the zeros in this test
    // come from the team and, further down, from the switch.
    human->onHitShootable(partner_, 20.0f);
    EXPECT_FLOAT_EQ(driver(0)->getNitroLoadEarned(), 0.0f);
    EXPECT_TRUE(sent(human, 57).empty());
    EXPECT_EQ(human->getTurretPlayerHud()->count("root.send_message.friendly_fire"), 1u);
    KestruneSettings::getInstance()->getGameConfig().set("nitro_from_shooter_success", false);
    shooter_->onHitShootable(target_, 20.0f);
    EXPECT_FLOAT_EQ(driver(0)->getNitroLoadEarned(), 0.0f) << "switched off";
}

TEST_F(ShooterHitTest, ANetworkShooterGivesNitroOnlyFromItsPeersMessage) {
    // This shooter is on team 1, so driver(1) is its partner, and partner_, the car of team 0, is
    // an enemy. A local shooter would earn nitro with this hit.
    KestruneTurretGamePlayer* remote = gunner(52, 1, GamePlayerDescription::CT_NETWORK);
    remote->onHitShootable(partner_, 20.0f);
    EXPECT_TRUE(remote->getSentMessages().empty());
    EXPECT_FLOAT_EQ(driver(1)->getNitroLoadEarned(), 0.0f);
    // The peer has already worked out the amount, so it is passed on as it is, neither tripled nor
    // capped again: 0.75 stays 0.75.
    remote->onDamagedShootableAsNetworkPlayer(0.75f);
    EXPECT_FLOAT_EQ(driver(1)->getNitroLoadEarned(), 0.75f);
}

TEST_F(ShooterHitTest, TheDamageNumberShowsOnlyAboveTenHealthLeft) {
    KestruneTurretGamePlayer* human = gunner(51, 0, GamePlayerDescription::CT_HUMAN);
    target_->setHealth(30.0f);
    human->onHitShootable(target_, 20.0f);
    EXPECT_EQ(human->getTurretPlayerHud()->count("root.show_damage"), 0u) << "exactly 10 left";
    // 30 - 19 leaves 11, so the number shows. The target still has its 30 from above:
    // onHitShootable works out what would be left but does not take the health away itself.
    human->onHitShootable(target_, 19.0f);
    EXPECT_EQ(human->getTurretPlayerHud()->count("root.show_damage"), 1u);
}

TEST_F(ShooterHitTest, TheOwnBulletCountsAsARicochetOnlyAfterAFifthOfASecond) {
    ref_ptr<Turret> t = turret(1);
    ASSERT_TRUE(shooter_->switchToTurret(t, TimeStamp{}));
    Bullet* own = bullet(shooter_);
    // Exactly 0.2 still belongs to the grace time; the bullet has to be older than that to count.
    own->setAge(0.2f);
    const float full = shooter_->getHealth();
    EXPECT_FALSE(shooter_->shot(own));
    EXPECT_FLOAT_EQ(shooter_->getHealth(), full) << "within 0.2 s: no effect at all";
    own->setAge(0.25f);
    // The whole damage of the bullet is taken from the shooter's health here, unlike a hit by
    // another shooter below.
    shooter_->shot(own);
    EXPECT_FLOAT_EQ(shooter_->getHealth(), full - own->getDamage());
    // Another shooter's hit leaves the health to the weapon system and names the attacker.
    KestruneTurretGamePlayer* human = gunner(53, 0, GamePlayerDescription::CT_HUMAN);
    KestruneTurretGamePlayer* other = gunner(54, 1);
    Bullet* theirs = bullet(other);
    human->shot(theirs);
    EXPECT_FLOAT_EQ(human->getHealth(), human->getInitialHealth());
    EXPECT_EQ(human->getTurretPlayerHud()->last("root.alert")->args_[0], "You are attacked by gunner54");
}

// The movie file that ships as the shooter's HUD.
ref_ptr<ScaleformMovieInstance> shippedShooterMovie() {
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/hud/hud_shooter.swf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    return definition->createInstance();
}

// The red of the ring's lines, with where each line's middle lies.
struct RingLines : swf::Canvas {
    void drawText(float, float, float, float, const std::string&, const swf::TextStyle&) override {}
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}
    void drawRectangle(float, float, float, float, uint32_t) override {}
    void drawLine(float x0, float y0, float x1, float y1, float, uint32_t colour) override {
        // The mask drops the top eight bits, so a line counts by its red whatever its opacity.
        if ((colour & 0xFFFFFFu) == 0xE03020u) middles.push_back({(x0 + x1) * 0.5f, (y0 + y1) * 0.5f});
    }
    std::vector<std::pair<float, float>> middles;
};

// A human shooter looking along +z is shot by another from its side or from behind: the shooter's own movie
// lights the sector towards the attacker, on that side of its view, and every other sector stays dark.
TEST_F(ShooterHitTest, AHitOnAShooterLightsItsMoviesRingTowardsTheAttacker) {
    ScaleformModule module;
    KestruneSettings::getInstance()->getGameConfig().set("damage_indicator_segments", 8);
    // Looking along +z is an angle of 90 degrees. An attacker at +x has 0, so (90 - 0) / 45 gives
    // sector 2, on the left. One at -x has 180, so -90 wraps to 270 and gives sector 6, on the
    // right. One at -z has -90, so 180 / 45 gives sector 4, at the bottom.
    const struct {
        Point3D attacker;
        int sector;  // (angle of the view - angle of the attacker) / 45 degrees, the angle being atan2(z, x)
        bool left, right, bottom;
    } cases[] = {{Point3D(40.0f, 0.0f, 0.0f), 2, true, false, false},
                 {Point3D(-40.0f, 0.0f, 0.0f), 6, false, true, false},
                 {Point3D(0.0f, 0.0f, -40.0f), 4, false, false, true}};
    // Goes up by two in each round, once per turret, so the turrets get 1 to 6 and the players 61,
    // 63, 65 and 71, 73, 75: no number is used twice in the shared world.
    int16_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sector);
        KestruneTurretGamePlayer* human = gunner(60 + uint64_t(id), 0, GamePlayerDescription::CT_HUMAN);
        KestruneTurretGamePlayer* other = gunner(70 + uint64_t(id), 1);
        ref_ptr<Turret> mine = turret(id++);
        ref_ptr<Turret> theirs = turret(id++);
        matrix_t at;
        at.setTrans(c.attacker);
        theirs->setPose(at);
        ASSERT_TRUE(human->switchToTurret(mine, TimeStamp{}));
        ASSERT_TRUE(other->switchToTurret(theirs, TimeStamp{}));
        // The identity pose makes the camera look along +z, the direction from which the sector
        // numbers above are worked out.
        mine->setCameraPose(matrix_t());
        ASSERT_NE(human->getRadialDamageHUD(), nullptr);
        ASSERT_EQ(human->getRadialDamageHUD()->getSegmentCount(), 8u);
        const ref_ptr<ScaleformMovieInstance> movie = shippedShooterMovie();
        human->getTurretPlayerHud()->setMovie(movie);
        human->setPlayingState(GamePlayerDescription::PS_RACING);
        human->shot(bullet(other));
        // Drops what setting up the movie and the hit have already called, so the list below holds
        // the calls of a single update.
        movie->clearCalls();
        human->update(16.0f);
        std::vector<std::string> display;
        for (const ScaleformMovieCall& call : movie->getCalls())
            if (call.path == RadialDamageHUD::kDamageDisplay) display.push_back(call.toText());
        ASSERT_EQ(display.size(), 8u) << "every sector, every frame";
        // A dark sector is sent as its number followed by 0. That text has to be missing for the
        // sector that was hit and present for the other seven.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(display[size_t(i)].find("(" + std::to_string(i) + ", 0)") == std::string::npos, i == c.sector)
                << display[size_t(i)];
        RingLines lit;
        movie->render(&lit, ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 1280, 720);
        ASSERT_FALSE(lit.middles.empty()) << "the shooter's movie draws the ring";
        // The picture is 1280 by 720 with its centre at 640, 360 and y growing downwards. Left
        // means x below 340, right x above 940 and bottom y above 540, so a lit line has to lie
        // well out on its own side and on no other.
        for (const auto& [x, y] : lit.middles) {
            EXPECT_EQ(x < 640.0f - 300.0f, c.left) << x;
            EXPECT_EQ(x > 640.0f + 300.0f, c.right) << x;
            EXPECT_EQ(y > 360.0f + 180.0f, c.bottom) << y;
        }
        // Out of the race the ring sends nothing more than its one dark frame.
        human->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
        // One more update is needed after the change of state, because the ring is darkened by the
        // frame and not by setPlayingState.
        human->update(16.0f);
        RingLines dark;
        movie->render(&dark, ViewportDesc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 1280, 720);
        EXPECT_TRUE(dark.middles.empty());
    }
}

TEST_F(ShooterHitTest, ARicochetDeathOpensTheMapAndLeavesTheTurret) {
    ref_ptr<Turret> t = turret(1);
    ASSERT_TRUE(shooter_->switchToTurret(t, TimeStamp{}));
    shooter_->setPlayingState(GamePlayerDescription::PS_RACING);
    Bullet* own = bullet(shooter_);
    own->setAge(1.0f);
    // With half the bullet's damage as health, one ricochet is sure to kill. The age of one second
    // is past the 0.2 s in which the own bullet has no effect.
    shooter_->setHealth(own->getDamage() * 0.5f);
    shooter_->shot(own);
    EXPECT_TRUE(shooter_->isTurretMapActive());
    EXPECT_FALSE(shooter_->getCurrentTurret());
    // The turret and the player each keep their side of the link, so both have to be released, or
    // the turret would stay taken.
    EXPECT_FALSE(t->isTurretOccupied());
    EXPECT_FLOAT_EQ(stat(shooter_, KestruneBasicStats::STAT_KILLED), 1.0f);
}

// ---------------------------------------------------------------- kills

TEST_F(ShooterHitTest, KillsOfDriversCountAndAreSentKillsOfShootersAreNot) {
    KestruneTurretGamePlayer* victim = gunner(60, 1);
    shooter_->killed(target_);
    EXPECT_EQ(shooter_->getNumKills(), 1);
    ASSERT_EQ(sent(shooter_, 50).size(), 1u);
    EXPECT_EQ(sent(shooter_, 50)[0].other, driver(1)->getPlayerID());
    EXPECT_FLOAT_EQ(driver(0)->getNitroLoadEarned(), 1.0f) << "an enemy kill gives the partner nitro";
    // Killing a shooter is still sent to the peers, but the kill count stays where it was.
    shooter_->killed(victim);
    EXPECT_EQ(shooter_->getNumKills(), 1) << "shooters do not count";
    ASSERT_EQ(sent(shooter_, 50).size(), 2u);
    EXPECT_EQ(sent(shooter_, 50)[1].other, victim->getPlayerID());
    KestruneTurretGamePlayer* remote = gunner(61, 0, GamePlayerDescription::CT_NETWORK);
    remote->killed(target_);
    EXPECT_TRUE(sent(remote, 50).empty()) << "network shooters learn their kills from the network";
    // The message from the peer names the victim by player id, and here the count goes up without
    // a killed call having raised it.
    remote->onKillShootableAsNetworkPlayer(driver(1)->getPlayerID());
    EXPECT_EQ(remote->getNumKills(), 1);
}

TEST_F(ShooterHitTest, RaceEventsReachTheHudWithTheDriversIconAndTeam) {
    KestruneTurretGamePlayer* s = gunner(70, 0, GamePlayerDescription::CT_HUMAN);
    driver(0)->setPlayerName("Mate");
    driver(1)->setPlayerName("Rival");
    // The same event picks its HUD call by team: the driver of the shooter's own team goes to
    // about_to_blow_team, any other to about_to_blow_other, which takes one more argument.
    s->playerIsAboutToBlow(driver(0));
    s->playerIsAboutToBlow(driver(1));
    s->playerTakesTheLead(driver(1));
    s->notifyDisconnectedPlayer(ref_ptr<GamePlayer>(driver(1)));
    s->onOtherVehicleKilled(driver(1));
    const TurretPlayerHUD& hud = *s->getTurretPlayerHud();
    EXPECT_EQ(hud.last("root.send_message.about_to_blow_team")->args_, (std::vector<std::string>{"Mate", "1"}));
    EXPECT_EQ(hud.last("root.send_message.about_to_blow_other")->args_, (std::vector<std::string>{"Rival", "3", "2"}));
    EXPECT_EQ(hud.last("root.send_message.takes_lead")->args_, (std::vector<std::string>{"Rival", "2", "2"}));
    EXPECT_EQ(hud.last("root.send_message.player_disconnect")->args_, (std::vector<std::string>{"Rival", "2"}));
    EXPECT_EQ(hud.last("root.send_message.player_killed_other")->args_,
              (std::vector<std::string>{"Rival", "3", "2", "false"}));
}

TEST_F(ShooterHitTest, KillsShowTheVictimAndTheCount) {
    KestruneTurretGamePlayer* s = gunner(71, 0, GamePlayerDescription::CT_HUMAN);
    driver(1)->setPlayerName("Rival");
    s->killed(target_);
    const TurretPlayerHUD& hud = *s->getTurretPlayerHud();
    EXPECT_EQ(hud.last("root.send_message.player_killed_by_self")->args_,
              (std::vector<std::string>{"Rival", "2", "2", "false"}));
    EXPECT_EQ(hud.last("root.kills")->args_, (std::vector<std::string>{"1"}));
    s->killed(partner_);
    // Teams count from one on the HUD: the third argument is "1" for a victim of team 0 and was
    // "2" for Rival of team 1.
    EXPECT_EQ(hud.last("root.send_message.player_killed_by_self")->args_[2], "1") << "a friend of the own team";
    EXPECT_FLOAT_EQ(s->getTimeSinceLastKill(), 0.0f);
}

TEST_F(ShooterHitTest, AWindshieldKillShowsOnlyTheWindshieldShotAndIsRecordedAsSuch) {
    KestruneCar* armoured = car("vehicle/armoured.vehicle");
    ASSERT_NE(armoured, nullptr);
    // Puts the armoured car's driver on the other side, so that the shooter of team 0 kills an
    // enemy.
    driver(2)->setTeam(1);
    driver(2)->setPlayerName("Glass");
    ASSERT_TRUE(armoured->getDestructableCompound());
    DestructiblePiece* glass = armoured->getDestructableCompound()->getPieceByName("glass");
    ASSERT_NE(glass, nullptr);
    KestruneTurretGamePlayer* s = gunner(72, 0, GamePlayerDescription::CT_HUMAN);
    Bullet* b = bullet(s);
    b->getWeaponType()->allow_windshield_hit_ = true;
    // The hit does not kill at once. A frame has to pass and onPostPhysicUpdate has to run before
    // the car reports the kill to the shooter.
    hit(armoured, b, 5.0f, glass);
    advance(kFrameMs);
    armoured->onPostPhysicUpdate();
    ASSERT_EQ(s->getKills().size(), 1u);
    const TurretPlayerHUD& hud = *s->getTurretPlayerHud();
    ASSERT_EQ(hud.count("root.send_message.windshield_shot"), 1u);
    EXPECT_EQ(hud.last("root.send_message.windshield_shot")->args_[0], "Glass");
    // The windshield message takes the place of the ordinary kill message, so one kill is not
    // announced twice.
    EXPECT_EQ(hud.count("root.send_message.player_killed_by_self"), 0u);
    // Goes in as the kind of kill to look for and is written back by the call, which is why it is
    // a variable and is checked again afterwards.
    int32_t flags = KestruneDamageHistory::kWindshieldKill;  // kept only when every counted kill holds it
    EXPECT_EQ(history_->sumKillEvents(s->getPlayerID(), driver(2)->getPlayerID(), flags,
                                      KestruneDamageHistory::kAnyWeapon, KestruneDamageHistory::kAnyAge, false),
              1.0f);
    EXPECT_EQ(flags, KestruneDamageHistory::kWindshieldKill);
}

// The second kill comes 1.5 s after the first, inside the window of 2 s, and starts the window
// again. After 1000 ms one second is left and nothing is posted; after another 1000 ms the window
// closes, the double kill is posted and the count returns to 0. The count is of kills after the
// first, so two kills give 1.
TEST_F(ShooterHitTest, TwoKillsOneAndAHalfSecondsApartMakeADoubleKill) {
    KestruneCar* second = teamCar(2);
    ASSERT_NE(second, nullptr);
    shooter_->setPlayingState(GamePlayerDescription::PS_RACING);
    shooter_->killed(target_);
    shooter_->update(1500.0f);
    // The history keeps its own time in whole seconds, apart from what update is given, so a test
    // has to move both.
    history_->seconds_ += 1;
    shooter_->killed(second);
    EXPECT_EQ(shooter_->getMultiKillCount(), 1);
    EXPECT_FLOAT_EQ(shooter_->getMultiKillTimer(), 2.0f);
    shooter_->update(1000.0f);
    EXPECT_FLOAT_EQ(stat(shooter_, KestruneBasicStats::STAT_DOUBLE_KILL), 0.0f) << "the window is still open";
    history_->seconds_ += 2;
    shooter_->update(1000.0f);
    EXPECT_EQ(shooter_->getMultiKillCount(), 0);
    EXPECT_FLOAT_EQ(stat(shooter_, KestruneBasicStats::STAT_DOUBLE_KILL), 1.0f);
}

TEST_F(ShooterHitTest, StatsCountOnlyWhileRacing) {
    ref_ptr<Turret> t = turret(1);
    ASSERT_TRUE(shooter_->switchToTurret(t, TimeStamp{}));
    // The same kill is made twice, before and during the race, so the playing state is the one
    // thing that can explain the difference.
    shooter_->killed(target_);
    EXPECT_FLOAT_EQ(stat(shooter_, KestruneBasicStats::STAT_KILL), 0.0f);
    shooter_->setPlayingState(GamePlayerDescription::PS_RACING);
    shooter_->killed(target_);
    EXPECT_FLOAT_EQ(stat(shooter_, KestruneBasicStats::STAT_KILL), 1.0f);
}

TEST_F(ShooterHitTest, OneKillAlonePostsNoMultiKill) {
    shooter_->setPlayingState(GamePlayerDescription::PS_RACING);
    shooter_->killed(target_);
    // 2.5 s is more than the window of 2 s, so it has surely closed, with no further kill in it.
    shooter_->update(2500.0f);
    EXPECT_FLOAT_EQ(stat(shooter_, KestruneBasicStats::STAT_DOUBLE_KILL), 0.0f);
    EXPECT_FLOAT_EQ(stat(shooter_, KestruneBasicStats::STAT_TRIPPLE_KILL), 0.0f);
}

TEST_F(ShooterHitTest, TheThirdKillOfTheSameDriverWithinThreeMinutesIsARepeatedKill) {
    shooter_->setPlayingState(GamePlayerDescription::PS_RACING);
    std::vector<float> after;
    // The kills fall at 0, 10, 20 and 30 s, all within three minutes. The third posts the
    // statistic; the fourth leaves it at 1, so a longer series is not counted again.
    for (int i = 0; i < 4; ++i) {
        shooter_->killed(target_);
        after.push_back(stat(shooter_, KestruneBasicStats::STAT_DOMINATING_PLAYER));
        history_->seconds_ += 10;
    }
    EXPECT_EQ(after, (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
}

TEST_F(ShooterHitTest, FinishingPostsCreditsOnlyWithTwoPlayersOrMore) {
    shooter_->onSetFinishRanking(2, 61.0);
    EXPECT_EQ(shooter_->getFinishRank(), 2);
    EXPECT_EQ(shooter_->getPlayingState(), GamePlayerDescription::PS_RANKED);
    EXPECT_GT(stat(shooter_, KestruneBasicStats::STAT_RACE_FINISHED), 0.0f);
    // A manager of its own, holding nobody but this player; the fixture's manager also has the
    // drivers, so credits are posted there.
    ref_ptr<KestrunePlayerManager> alone(new KestrunePlayerManager());
    GamePlayerDescription d;
    d.player_class = GamePlayerDescription::PC_SHOOTER;
    ref_ptr<KestruneTurretGamePlayer> solo(new KestruneTurretGamePlayer(alone.get(), d, ""));
    alone->addPlayer(ref_ptr<GamePlayer>(solo.get()));
    solo->onSetFinishRanking(1, 50.0);
    EXPECT_FLOAT_EQ(stat(solo.get(), KestruneBasicStats::STAT_RACE_FINISHED), 0.0f);
    // The fixture does not know this manager or its player, so they are taken apart by hand: first
    // the manager lets go of the player, then the player releases what it holds.
    alone->removeAllPlayers();
    solo->onReleaseAllResources();
}

}  // namespace
