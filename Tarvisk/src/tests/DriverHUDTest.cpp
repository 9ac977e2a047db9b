// The driver's race HUD on the shipped movie: the gauges, the device
// lighting, the team list and ranking, the welcome, and the throttled
// messages with the message box.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "GUI/ScaleformMovieBase.h"
#include "KestruneCarTestSupport.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/events/RaceTrackCounter.h"
#include "Tarvisk/hud/AlienwareModule.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/hud/MenuHUDArgs.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "TestSupport/LogCapture.h"

namespace {
using kestrune_car_test::CarFixture;

// A playing instance of a movie file that ships with the game.
ref_ptr<ScaleformMovieInstance> shippedMovie(const std::string& name) {
    // Binary mode keeps the file's bytes as they are on platforms that would otherwise translate
    // line endings. A file that cannot be opened leaves bytes empty instead of throwing.
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/hud/" + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    swf::MovieFile file;
    // EXPECT rather than ASSERT because this function returns a value, and ASSERT needs a void
    // one. A failed parse is reported with its error text, and the movie is still built.
    EXPECT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    return definition->createInstance();
}

ref_ptr<ScaleformMovieInstance> driverHUDShippedDriverMovie() { return shippedMovie("hud_driver.swf"); }

double number(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& path) {
    // NaN is unequal to everything, itself included. If getNumber() leaves the value alone for a
    // path it doesn't know, a later EXPECT_EQ fails instead of passing on a stray 0.
    double value = std::numeric_limits<double>::quiet_NaN();
    movie->getNumber(path, value);
    return value;
}

// The calls of one method of the movie, each as its text.
std::vector<std::string> driverHUDCallsOf(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& path) {
    // The order of getCalls() is kept, so the tests can address the calls by index, as they do
    // with the team rows.
    std::vector<std::string> texts;
    for (const ScaleformMovieCall& call : movie->getCalls())
        if (call.path == path) texts.push_back(call.toText());
    return texts;
}

class DriverHUDTest : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        // The race is made anew for each test, but nobody is entered in it here. A test that needs
        // a ranking passes its drivers to observeVehicleGameplayer() itself, and the order of
        // those calls gives the places.
        race_ = new TarviskRaceTrackManager();
        race_test::buildRing(*race_, 8);
        // Two laps matter to later tests: a counter with laps_done_ = 2 is a finished car, and the
        // journal's lap text reads "Lap 1/2".
        race_->setNumLaps(2);
    }
    void TearDown() override {
        // The HUDs go first, while the lighting module still exists, because a HUD that owns the
        // lights gives them up when it is destroyed. The base fixture is torn down last, after the
        // race is released.
        huds_.clear();
        race_ = ref_ptr<TarviskRaceTrackManager>();
        AlienwareModule::destroyInstance();
        CarFixture::TearDown();
    }
    KestruneVehiclePlayer* racer(uint16_t team, const std::string& name,
                                 GamePlayerDescription::ControllerType kind = GamePlayerDescription::CT_HUMAN) {
        EXPECT_NE(car("vehicle/plain.vehicle", kind), nullptr);
        // The car just made is the last entry of drivers_, so that is the driver given the team,
        // name, race and clock.
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->setTeam(team);
        d->setPlayerName(name);
        d->setRaceTrackManager(race_.get());
        // The lambda reads clock_ at every call, so setting the field moves the time for this
        // driver at once. It holds the fixture's this pointer and must not be called after the
        // fixture is gone.
        d->setClock([this] { return clock_; });
        return d;
    }
    // A human shooter of team 1, "Sable", among the players.
    ref_ptr<KestruneTurretGamePlayer> humanShooter() {
        GamePlayerDescription described;
        described.player_class = GamePlayerDescription::PC_SHOOTER;
        described.controller_type = GamePlayerDescription::CT_HUMAN;
        // The id is fixed, so a second call in one test would add another player with the same id.
        described.player_id.guid_ = 900;
        described.team_id = 1;
        ref_ptr<KestruneTurretGamePlayer> shooter(
            new KestruneTurretGamePlayer(dynamic_cast<KestrunePlayerManager*>(players_.get()), described, "Sable"));
        players_->addPlayer(ref_ptr<GamePlayer>(shooter.get()));
        return shooter;
    }
    // A driver's HUD over the shipped movie, on the test's clock.
    VehiclePlayerHUD* hudOver(int viewport = 0) {
        ref_ptr<VehiclePlayerHUD> hud = new VehiclePlayerHUD(viewport, driverHUDShippedDriverMovie());
        hud->setClock([this] { return clock_; });
        // huds_ holds the reference that keeps the returned raw pointer valid. Once its entry is
        // erased, a test may go on using the HUD only if it took a ref_ptr of its own.
        huds_.push_back(hud);
        return hud.get();
    }
    ref_ptr<TarviskRaceTrackManager> race_;
    std::vector<ref_ptr<VehiclePlayerHUD>> huds_;
    // Seconds, moved only by hand. It drives the throttling and the message box, and is separate
    // from the race time passed to update() and updateTeamRows(), so a test can advance one and
    // hold the other.
    double clock_ = 0.0;
};
}  // namespace

TEST(DriverHUDValues, SpeedIsWholeKilometresPerHourAndNumbersBecomeIntegersSafely) {
    // A velocity of (3, 4, 0) has length 5 m/s, and 5 * 3.6 = 18 km/h.
    EXPECT_EQ(VehiclePlayerHUD::speedKmh(Point3D(3.0f, 4.0f, 0.0f)), 18);
    // 0.2 m/s is 0.72 km/h. The result is cut to 0, where rounding would show 1 for a car that
    // barely creeps.
    EXPECT_EQ(VehiclePlayerHUD::speedKmh(Point3D(0.2f, 0.0f, 0.0f)), 0);
    // Converting an infinite, NaN or out-of-range floating-point value to int is undefined in C++,
    // so these inputs need a fixed answer before the cast: the nearest int limit, or 0 for NaN.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(VehiclePlayerHUD::speedKmh(Point3D(inf, 0.0f, 0.0f)), std::numeric_limits<int>::max());
    EXPECT_EQ(VehiclePlayerHUD::speedKmh(Point3D(std::nanf(""), 0.0f, 0.0f)), 0);
    struct Case {
        double value;
        int whole;
    };
    // Fractions are cut towards zero, so -2.9 gives -2 where rounding down would give -3. Values
    // beyond the int range stop at its limits.
    const Case cases[] = {{2.9, 2},
                          {-2.9, -2},
                          {std::nan(""), 0},
                          {1e20, std::numeric_limits<int>::max()},
                          {-1e20, std::numeric_limits<int>::min()},
                          {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()}};
    for (const Case& c : cases) EXPECT_EQ(VehiclePlayerHUD::wholeNumber(c.value), c.whole) << c.value;
    // A time that isn't finite has no digits to show and becomes the placeholder.
    EXPECT_EQ(formatRaceTime(std::numeric_limits<float>::infinity()), "-:-:-");
    EXPECT_EQ(formatRaceTime(std::nanf("")), "-:-:-");
    // 65.25 s is 1 minute, 5 seconds and 25 hundredths, each field padded to two digits.
    EXPECT_EQ(formatRaceTime(65.25f), "01:05:25");
}

TEST(DriverHUDValues, TheLightsShowNitroThenShieldThenHealth) {
    using L = VehiclePlayerHUD::Lighting;
    struct Case {
        float nitro;
        bool shield;
        int health;
        L lighting;
    };
    // The rows sit on the borders of the rule. Without nitro or shield, health 31 still gets the
    // preset, 30 and 16 the steady colour, and 15 the pulsing one. With the shield up, health 100
    // and health 5 give the same light, and nitro at 0.3 overrides both the shield and the low
    // health.
    const Case cases[] = {
        {0.0f, false, 31, L{L::PRESET, 0, VehiclePlayerHUD::kPresetGreen}},
        {0.0f, false, 30, L{L::STEADY, 0xFF0000FFu, 0}},
        {0.0f, false, 16, L{L::STEADY, 0xFF0000FFu, 0}},
        {0.0f, false, 15, L{L::PULSING, 0xFF0000FFu, 0}},
        {0.0f, true, 100, L{L::PULSING, 0xFFFFBC8Fu, 0}},
        {0.0f, true, 5, L{L::PULSING, 0xFFFFBC8Fu, 0}},
        {0.3f, true, 5, L{L::STEADY, 0x809A305Au, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VehiclePlayerHUD::lightingFor(c.nitro, c.shield, c.health), c.lighting)
            << c.nitro << " " << c.shield << " " << c.health;
}

TEST_F(DriverHUDTest, AHumanDriversFrameSendsTheGaugesAndTheWelcomeOnce) {
    // This driver is in team 0 while the HUD's driver is in team 1, and it is no shooter. The
    // welcome therefore finds no shooter partner and falls back to the driver's own name.
    KestruneVehiclePlayer* partner = racer(0, "Sable");
    KestruneVehiclePlayer* d = racer(1, "Player");
    (void)partner;
    VehiclePlayerHUD* hud = hudOver();
    const ref_ptr<ScaleformMovieInstance>& movie = hud->getMovie();
    ASSERT_TRUE(hud->getTeamRanking() && hud->getLapInfo() && hud->getTeamInfo() && hud->getComradeInformation());
    // Half of the car's initial health makes the gauge read 50 whatever amount that vehicle starts
    // with.
    d->getVehicle()->setHealth(d->getVehicle()->getInitialHealth() * 0.5f);
    // Two frames tell what is sent once from what is sent each time: the welcome is counted once,
    // set_lap_info twice, and the lap time is the second frame's.
    hud->update(d, 12.5);
    hud->update(d, 12.6);
    EXPECT_EQ(number(movie, "root.health"), 50.0);
    EXPECT_EQ(number(movie, "root.speed"), 0.0);
    EXPECT_EQ(number(movie, "root.num_plasma_shield"), d->getAvailablePlasmaShieldLoads());
    std::string lapTime;
    ASSERT_TRUE(movie->getText("team_ranking.lap_time", lapTime));
    EXPECT_EQ(lapTime, "00:12:60");
    EXPECT_EQ(hud->count("root.send_message.welcome_driver"), 1u);
    EXPECT_TRUE(hud->isWelcomeSent());
    // Teams count from 0 in the code and from 1 on the screen, so team 1 is sent as "2".
    EXPECT_EQ(hud->last("root.send_message.welcome_driver")->args_, (std::vector<std::string>{"Player", "2"}))
        << "without a shooter partner the driver's own name and team";
    EXPECT_EQ(driverHUDCallsOf(movie, "lap_info.set_lap_info").size(), 2u);
    // The text field bound to root.health shows the number without decimals, followed by its
    // suffix.
    EXPECT_EQ(movie->getFieldLines(swf::TextField{.source = "root.health", .suffix = " %"}),
              std::vector<std::string>{"50 %"});
}

TEST_F(DriverHUDTest, AnAiDriversHudSendsNothingEvenWithAMovie) {
    KestruneVehiclePlayer* d = racer(0, "Vesper", GamePlayerDescription::CT_AI);
    VehiclePlayerHUD* hud = hudOver();
    // Several frames, so that a welcome or team set-up merely put off past the first frame would
    // be noticed too.
    for (int i = 0; i < 3; ++i) hud->update(d, 1.0);
    EXPECT_FALSE(hud->isWelcomeSent());
    EXPECT_EQ(hud->count("root.send_message.welcome_driver"), 0u);
    EXPECT_FALSE(hud->isTeamSetUp());
    EXPECT_TRUE(driverHUDCallsOf(hud->getMovie(), "team_ranking.set_team_row").empty());
}

TEST_F(DriverHUDTest, TeamRowsTakeThePlacesAndTeamsWithoutARankedDriverFollow) {
    KestruneVehiclePlayer* leader = racer(2, "Marlo");
    KestruneVehiclePlayer* d = racer(0, "Player");
    // Neither car has moved, so the order in which the drivers are observed decides the ranking:
    // the leader must be entered first.
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(leader), false, false);
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(d), false, false);
    VehiclePlayerHUD* hud = hudOver();
    hud->updateTeamRows(d, 1.0);
    // One call goes out per team, in team order. The first argument is the place counted from 0,
    // the second the team, and the third whether that team has a ranked driver. Team 2 leads with
    // place 0 and an empty gap, team 0 has place 1, and teams 1 and 3, without a driver, get the
    // remaining places 2 and 3 in team order.
    const std::vector<std::string> rows = driverHUDCallsOf(hud->getMovie(), "team_ranking.set_team_row");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[0].find("(1, 0, true, \""), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("(2, 1, false)"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("(0, 2, true, \"\")"), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find("(3, 3, false)"), std::string::npos) << rows[3];
    // The ranking list holds just the two ranked drivers, not the four teams, and its places count
    // from 1.
    const std::vector<ScaleformValue> shown = hud->getMovie()->getArray(VehiclePlayerHUD::kRankingRows);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "1. Marlo");
    // Only the start is compared because a gap to the leader may follow the name.
    EXPECT_EQ(shown[1].text.rfind("2. Player", 0), 0u) << shown[1].text;
}

// The shooter's HUD ranks the teams from its driver's race (no game scene runs here, as in a program that runs
// its race itself) as the driver's own does: teams 3 and 1 ranked in that order, 0 and 2 after them; and it shows
// that race's clock, 65.25 s after its start.
TEST_F(DriverHUDTest, TheShootersTeamRowsAreItsDriversOrder) {
    KestruneVehiclePlayer* leader = racer(3, "Marlo");
    KestruneVehiclePlayer* d = racer(1, "Player");
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(leader), false, false);
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(d), false, false);
    // Starting at 100 instead of 0 tells elapsed time from the raw clock: after the step the clock
    // reads 165.25, which would show as "02:45:25".
    double raceClock = 100.0;
    race_->setClock([&raceClock] { return TimeStamp{raceClock}; });
    race_->startRace(TimeStamp{raceClock});
    raceClock += 65.25;
    // frameMove() comes after the clock has moved, so the total race time becomes 165.25 - 100 =
    // 65.25 s.
    race_->frameMove();
    ASSERT_NEAR(race_->getTotalRaceTime(), 65.25, 1e-3);
    // The shooter is in team 1, as is d. That shared team makes d the driver whose race and order
    // this HUD shows.
    ref_ptr<KestruneTurretGamePlayer> shooter = humanShooter();
    ref_ptr<TurretPlayerHUD> shooterHud = new TurretPlayerHUD(shippedMovie("hud_shooter.swf"));
    shooterHud->updateTeamRows(shooter.get());
    const std::vector<std::string> rows = driverHUDCallsOf(shooterHud->getMovie(), "team_ranking.set_team_row");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[0].find("(2, 0, false)"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("(1, 1, true, \""), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("(3, 2, false)"), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find("(0, 3, true, \"\")"), std::string::npos) << rows[3];
    VehiclePlayerHUD* driverHud = hudOver();
    driverHud->updateTeamRows(d, 65.25);
    // The calls are compared as whole strings, so the gap text that the prefix checks above leave
    // open must agree between the two HUDs as well.
    EXPECT_EQ(driverHUDCallsOf(driverHud->getMovie(), "team_ranking.set_team_row"), rows);
    std::string time;
    EXPECT_TRUE(shooterHud->getMovie()->getText("team_ranking.lap_time", time));
    EXPECT_EQ(time, "01:05:25");
    // Past its driver's first lap the shooter's "RACE" still reads the race clock, not the driver's lap.
    RaceTrackCounter* own = race_->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(d));
    ASSERT_TRUE(own);
    // With one lap of 40 s done, the driver's own lap time would be 65.25 - 40 = 25.25 s, or
    // "00:25:25". The shooter's display must not switch to it.
    own->laps_done_ = 1;
    own->lap_fraction_ = 0.25f;
    own->lap_times_ = {40.0f};
    shooterHud->updateTeamRows(shooter.get());
    EXPECT_TRUE(shooterHud->getMovie()->getText("team_ranking.lap_time", time));
    EXPECT_EQ(time, "01:05:25");
}

// "LAP TIME" is the own car's lap: the race clock on the first lap, from nought again at each lap, the last
// lap's time once finished; a car short of its first gate has no gap yet, not the whole race time.
TEST_F(DriverHUDTest, TheLapTimeRestartsEachLapAndACarWithoutProgressHasNoGap) {
    KestruneVehiclePlayer* leader = racer(2, "Marlo");
    KestruneVehiclePlayer* d = racer(0, "Player");
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(leader), false, false);
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(d), false, false);
    RaceTrackCounter* own = race_->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(d));
    RaceTrackCounter* ahead = race_->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(leader));
    ASSERT_TRUE(own && ahead);
    // The counters are set by hand so that the test controls the progress exactly: the leader is
    // one and a half laps in, the own car still at nought.
    ahead->laps_done_ = 1;
    ahead->lap_fraction_ = 0.5f;
    ahead->lap_times_ = {30.0f};
    own->laps_done_ = 0;
    own->lap_fraction_ = 0.0f;
    VehiclePlayerHUD* hud = hudOver();
    // Reads the field from the movie again at every call, so it reflects the latest
    // updateTeamRows().
    auto lapTime = [&] {
        std::string text;
        EXPECT_TRUE(hud->getMovie()->getText("team_ranking.lap_time", text));
        return text;
    };
    hud->updateTeamRows(d, 12.5);
    EXPECT_EQ(lapTime(), "00:12:50") << "the first lap runs with the race";
    std::vector<ScaleformValue> shown = hud->getMovie()->getArray(VehiclePlayerHUD::kRankingRows);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "2. Player") << "no gate passed yet: no gap";
    // One lap of 41.9 s is done at race time 50, so 8.1 s of the new lap have passed. As a float,
    // 41.9 is held slightly too high and the difference falls just below 8.1; simply cutting off
    // the digits would show "00:08:09".
    own->laps_done_ = 1;
    own->lap_fraction_ = 0.25f;
    own->lap_times_ = {41.9f};
    hud->updateTeamRows(d, 50.0);
    EXPECT_EQ(lapTime(), "00:08:10");
    shown = hud->getMovie()->getArray(VehiclePlayerHUD::kRankingRows);
    ASSERT_EQ(shown.size(), 2u);
    // With progress made, a gap follows the name after a plus sign. Its amount is left open here.
    EXPECT_EQ(shown[1].text.rfind("2. Player  +", 0), 0u) << shown[1].text;
    // Two laps done equals the race's lap count, so the car has finished. If the lap time ran on
    // it would be 80 - 75.2 = 4.8 s; the field shows the second entry of lap_times_ instead.
    own->laps_done_ = 2;
    own->lap_times_ = {41.9f, 33.3f};
    hud->updateTeamRows(d, 80.0);
    EXPECT_EQ(lapTime(), "00:33:30") << "a finished car keeps its last lap";
}

// Names from peers reach the shooter's movie and its log without control characters and capped, in its welcome
// and in its messages alike.
TEST_F(DriverHUDTest, TheShootersWelcomeAndMessagesNamePlayersInPlainText) {
    // The name holds a control byte and a line break. Both must vanish while the letters around
    // them join up to "Marlo".
    KestruneVehiclePlayer* partner = racer(1, "Mar\x01lo\n");
    (void)partner;
    ref_ptr<KestruneTurretGamePlayer> shooter = humanShooter();
    ref_ptr<TurretPlayerHUD> hud = new TurretPlayerHUD(shippedMovie("hud_shooter.swf"));
    hud->updateFromPlayer(shooter.get());
    const HudInvokeLog::Entry* welcome = hud->last("root.send_message.welcome_shooter");
    ASSERT_NE(welcome, nullptr);
    ASSERT_FALSE(welcome->args_.empty());
    EXPECT_EQ(welcome->args_[0], "Marlo");
    // Only the escape byte is a control character. The "[31m" after it is printable and stays,
    // which makes 104 characters before the cap.
    const std::string longName = "\x1b[31m" + std::string(100, 'x');
    hud->sendMessage("player_killed_by_self", {longName, 1, false, false});
    const HudInvokeLog::Entry* kill = hud->last("root.send_message.player_killed_by_self");
    ASSERT_NE(kill, nullptr);
    ASSERT_EQ(kill->args_.size(), 4u);
    // The expected text is cleaned first and cut second, so a removed byte takes up no room under
    // the cap. Cutting first would leave the name one character shorter.
    EXPECT_EQ(kill->args_[0], ("[31m" + std::string(100, 'x')).substr(0, menuargs::kMaxPeerText));
    EXPECT_EQ(kill->args_[1], "1") << "numbers are left as they are";
}

TEST_F(DriverHUDTest, TheTeamListLabelsDriverAndShooterAndSkipsEmptyTeams) {
    KestruneVehiclePlayer* d = racer(0, "Player");
    // This shooter shares team 0 with the driver, so both names go into one label, the driver's
    // first and the shooter's cleaned of control characters.
    KestruneTurretGamePlayer* own = turretPlayer(900, 0);
    own->setPlayerName("Sab\x01le\n");
    // Team 3 has a shooter but no driver and is listed under the shooter's name alone. Teams 1 and
    // 2 have no players and cause no call, so two calls are expected, not four.
    KestruneTurretGamePlayer* lone = turretPlayer(901, 3);
    lone->setPlayerName("Quill");
    VehiclePlayerHUD* hud = hudOver();
    hud->setupTeamRanking(d);
    const std::vector<std::string> teams = driverHUDCallsOf(hud->getMovie(), "team_ranking.setup_team");
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_NE(teams[0].find("(0, \"Player + Sable\", true)"), std::string::npos) << teams[0];
    EXPECT_NE(teams[1].find("(3, \"Quill\", false)"), std::string::npos) << teams[1];
}

TEST_F(DriverHUDTest, SplitScreenHudsLeaveTheLightsToTheFirstThatClaimedThem) {
    AlienwareModule::create(false);
    KestruneVehiclePlayer* a = racer(0, "One");
    KestruneVehiclePlayer* b = racer(1, "Two");
    VehiclePlayerHUD* first = hudOver(0);
    // A ref_ptr, unlike first, because this HUD is still used after the list has changed. first is
    // a bare pointer and dangles once its entry is erased below.
    ref_ptr<VehiclePlayerHUD> second = hudOver(1);
    // A HUD claims the lights in update(), not when it is made, so the order of these two updates
    // decides the owner.
    first->update(a, 0.0);
    second->update(b, 0.0);
    EXPECT_TRUE(first->ownsLights());
    EXPECT_FALSE(second->ownsLights());
    EXPECT_EQ(AlienwareModule::getInstance()->getLightsOwner(), first);
    // Erasing the entry drops the last reference and destroys the first HUD, which releases the
    // lights. The second doesn't inherit them at that moment; it takes them at its next update.
    huds_.erase(huds_.begin());
    EXPECT_EQ(AlienwareModule::getInstance()->getLightsOwner(), nullptr) << "the owner let go";
    second->update(b, 0.0);
    EXPECT_TRUE(second->ownsLights());
}

TEST_F(DriverHUDTest, ThrottledMessagesStartUnsentAndKeepTheirIntervals) {
    VehiclePlayerHUD* hud = hudOver();
    // The first of a race goes out whatever the clock says.
    clock_ = 0.0;
    hud->hudSendOutOfBarrels(false);
    EXPECT_EQ(hud->count("root.send_message.out_of_barrels"), 1u);
    // One second after the first message is within the 1.5 s interval, so this one is dropped. At
    // 1.6 the interval is over, and the next one counts from there.
    clock_ = 1.0;
    hud->hudSendOutOfBarrels(false);
    EXPECT_EQ(hud->count("root.send_message.out_of_barrels"), 1u);
    clock_ = 1.6;
    hud->hudSendOutOfBarrels(false);
    EXPECT_EQ(hud->count("root.send_message.out_of_barrels"), 2u);
    // As doubles, 3.1 and 1.6 both lie the same tiny amount above their decimal values, so their
    // difference is exactly 1.5. The message is held back at that point, which means the time
    // passed must be greater than the interval.
    clock_ = 3.1;
    hud->hudSendOutOfBarrels(false);
    EXPECT_EQ(hud->count("root.send_message.out_of_barrels"), 2u) << "exactly 1.5 s holds it back";
    // Every frame of a quarter second for 8 s: at once, then each time 3.5 s have passed.
    std::vector<double> sent;
    for (int frame = 0; frame <= 32; ++frame) {
        // Quarter seconds are exact in binary, so the times can be compared with ==. After the
        // message at 0, the frame at 3.5 has waited exactly 3.5 s and is still held back, so 3.75
        // sends; after that 7.25 is held back and 7.5 sends.
        clock_ = 10.0 + frame * 0.25;
        const size_t before = hud->count("root.send_message.track_wrong_way");
        hud->hudSendTrackWrongWay("Player");
        if (hud->count("root.send_message.track_wrong_way") > before) sent.push_back(clock_ - 10.0);
    }
    EXPECT_EQ(sent, (std::vector<double>{0.0, 3.75, 7.5}));
    // A hidden HUD drops it and keeps the time.
    hud->setVisible(false);
    clock_ = 30.0;
    hud->hudSendOutOfTrack("Player");
    hud->setVisible(true);
    // The same clock value as the hidden call. Had that one recorded its time, no time would have
    // passed and this message would be held back too.
    hud->hudSendOutOfTrack("Player");
    EXPECT_EQ(driverHUDCallsOf(hud->getMovie(), "root.send_message.out_of_track").size(), 1u);
}

TEST_F(DriverHUDTest, TheMessageBoxShowsAPlainLineForAWhile) {
    KestruneVehiclePlayer* d = racer(0, "Player");
    VehiclePlayerHUD* hud = hudOver();
    const ref_ptr<ScaleformMovieInstance>& movie = hud->getMovie();
    EXPECT_FALSE(movie->isElementVisible("root.message_box"));
    hud->update(d, 0.0);
    std::string line;
    ASSERT_TRUE(movie->getText(VehiclePlayerHUD::kMessageBoxText, line));
    EXPECT_EQ(line, "Your shooter: Player") << "the first frame's welcome";
    // The welcome came up at 0 and is over by now, so the next line shows at once instead of
    // waiting behind it.
    clock_ = 5.0;
    hud->hudSendTakesLead(std::string("Mar\x1b[31mlo\r") + std::string(100, 'x'), 4, false);
    ASSERT_TRUE(movie->getText(VehiclePlayerHUD::kMessageBoxText, line));
    EXPECT_EQ(line.rfind("Mar[31mlo", 0), 0u) << line;
    // Without its control characters the name has 9 + 100 = 109 characters and is cut to 64. With
    // the 15 of " takes the lead" the line is 79 long; the cap applies to the name, not to the
    // whole line.
    EXPECT_EQ(line.size(), std::string(" takes the lead").size() + 64) << "the name is capped";
    EXPECT_TRUE(movie->isElementVisible("root.message_box"));
    // A line stays up for 3 s from 5.0: visible at 7.9, gone at exactly 8.0. The race time passed
    // in stays 0 throughout, so the box follows the HUD's clock.
    clock_ = 7.9;
    hud->update(d, 0.0);
    EXPECT_TRUE(movie->isElementVisible("root.message_box"));
    clock_ = 8.0;
    hud->update(d, 0.0);
    EXPECT_FALSE(movie->isElementVisible("root.message_box"));
    // With the box free, a message is shown by the call itself, without waiting for another
    // update().
    hud->hudSendLastLap();
    ASSERT_TRUE(movie->getText(VehiclePlayerHUD::kMessageBoxText, line));
    EXPECT_EQ(line, "LAST LAP");
}

// Two messages of one frame (the last lap and its clean lap) are both read: the second waits for the first.
TEST_F(DriverHUDTest, AMessageThatComesWhileAnotherIsUpWaitsItsTurn) {
    KestruneVehiclePlayer* d = racer(0, "Player");
    VehiclePlayerHUD* hud = hudOver();
    const ref_ptr<ScaleformMovieInstance>& movie = hud->getMovie();
    clock_ = 0.0;
    hud->update(d, 0.0);  // the welcome, gone by the last lap
    clock_ = 10.0;
    hud->hudSendLastLap();
    hud->hudSendPlayerCleanLap(50);
    std::string line;
    ASSERT_TRUE(movie->getText(VehiclePlayerHUD::kMessageBoxText, line));
    EXPECT_EQ(line, "LAST LAP");
    // The first line ends 3 s after 10.0. The update at that moment brings up the waiting one,
    // which then gets its own 3 s and lasts until 16.0.
    clock_ = 13.0;
    hud->update(d, 0.0);
    ASSERT_TRUE(movie->getText(VehiclePlayerHUD::kMessageBoxText, line));
    EXPECT_EQ(line, "Clean lap +50 XP");
    EXPECT_TRUE(movie->isElementVisible("root.message_box"));
    // The respawn prompt waiting behind a line goes when the offer does.
    hud->hudSendPressKeyToRespawn(true);
    // Withdrawing the offer must take the prompt out of the queue. If it stayed there, the update
    // at 16.0 would show it and the box would still be visible.
    hud->hudSendPressKeyToRespawn(false);
    clock_ = 16.0;
    hud->update(d, 0.0);
    EXPECT_FALSE(movie->isElementVisible("root.message_box"));
}

TEST_F(DriverHUDTest, KillsNameTheOtherPlayersSlotAndRelation) {
    KestruneVehiclePlayer* victim = racer(0, "Player");
    KestruneTurretGamePlayer* rival = turretPlayer(950, 2);
    rival->setPlayerName("Gunner");
    KestruneTurretGamePlayer* mate = turretPlayer(951, 0);
    mate->setPlayerName("Sable");
    struct Case {
        KestruneTurretGamePlayer* killer;
        std::vector<std::string> args;
    };
    // The slot counts two players per team with the shooter second: team 2 gives 2 * 2 + 1 = 5,
    // team 0 gives 1. The third argument is 2 for the rival and 1 for the teammate. The last is
    // the same in both rows, as both kills use one weapon.
    const Case cases[] = {{rival, {"Gunner", "5", "2", "7"}}, {mate, {"Sable", "1", "1", "7"}}};
    for (const Case& c : cases) {
        victim->onVehicleKilledByBullet(c.killer, wID_SNIPER_T2);
        const VehiclePlayerHUD::SentInvoke* kill =
            victim->getVehiclePlayerHUD()->last("root.send_message.player_killed_self");
        ASSERT_NE(kill, nullptr);
        EXPECT_EQ(kill->args_, c.args);
        // Brings the car back before the next case, which would otherwise be a kill of a car
        // already destroyed.
        victim->resetCar();
    }
}

// The race's journal of what the HUD shows: a line a second of race time while the race plays, every message
// as it goes to the movie, peer names as plain text; nothing from a hidden HUD.
TEST_F(DriverHUDTest, TheJournalLogsTheGaugesOnceASecondAndEveryMessage) {
    KestruneVehiclePlayer* d = racer(0, "Player");
    VehiclePlayerHUD* hud = hudOver();
    // Created after the driver and the HUD, so what their set-up logs is not counted.
    LogCapture log;
    hud->update(d, 0.0);
    EXPECT_EQ(log.count("VehiclePlayerHUD: viewport 0 shows"), 0u) << "before the race plays";
    hud->playMovie(true);
    d->getVehicle()->setHealth(d->getVehicle()->getInitialHealth() * 0.5f);
    // A line is due when a new whole second is reached. 0.0 logs second 0, 1.2 logs second 1, and
    // 3.7 logs second 3 without making up for second 2. The NaN frame logs nothing and must not
    // keep later seconds from being logged; 0.5, 0.97 and 3.9 fall into seconds already logged.
    for (double t : {0.0, std::nan(""), 0.5, 0.97, 1.2, 3.7, 3.9}) hud->update(d, t);
    std::vector<std::string> shows;
    for (const std::string& text : log.texts())
        if (text.find("VehiclePlayerHUD: viewport 0 shows at ") != std::string::npos)
            shows.push_back(text.substr(text.find("shows at ")));
    ASSERT_EQ(shows.size(), 3u);
    EXPECT_EQ(shows[0].rfind("shows at 0 s: speed 0 health 50 shield ", 0), 0u) << shows[0];
    EXPECT_EQ(shows[1].rfind("shows at 1 s: ", 0), 0u) << shows[1];
    EXPECT_EQ(shows[2].rfind("shows at 3 s: ", 0), 0u) << "a frame past two seconds logs the last";
    EXPECT_NE(shows[2].find(" | Lap 1/2 | "), std::string::npos) << shows[2];
    EXPECT_NE(shows[2].find(" | 00:03:70"), std::string::npos) << shows[2];
    // Set apart from the race time on purpose: the message's log line must give 3.90 s, the time
    // of the last update(), not 10.
    clock_ = 10.0;
    // The escape byte and the line break are removed before logging, so a peer's name cannot break
    // up the journal's line.
    hud->hudSendTakesLead(std::string("Ves\x1bper\n"), 2, false);
    EXPECT_EQ(log.count("VehiclePlayerHUD: viewport 0 calls root.send_message.takes_lead(Vesper, 2, "), 1u)
        << testing::PrintToString(log.texts());
    EXPECT_EQ(log.count(") at race time 3.90 s"), 1u) << "the race time of the last update";
    hud->setVisible(false);
    hud->hudSendLastLap();
    hud->update(d, 5.0);
    EXPECT_EQ(log.count("root.send_message.last_lap"), 0u);
    EXPECT_EQ(log.count("shows at 5 s"), 0u);
}
