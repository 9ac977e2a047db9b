// The spectator's HUD on the shipped movie: the watched player's slot, the
// team list and rows, the lap panel, the welcome, the race-end countdown and
// the messages it shares with the shooter's HUD.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "KestruneCarTestSupport.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/events/RaceTrackCounter.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/hud/SpectatorPlayerHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/SpectatorGamePlayer.h"

namespace {
using kestrune_car_test::CarFixture;

// The file is read and parsed again at each call, so HUDs made from it share no definition and
// nothing done to one movie reaches another. A parse error is reported with its text, but the
// function still returns an instance.
ref_ptr<ScaleformMovieInstance> shippedSpectatorMovie() {
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/hud/hud_spectator.swf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    return definition->createInstance();
}

// The calls of one method of the movie, each as its text.
std::vector<std::string> spectatorHUDCallsOf(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& path) {
    std::vector<std::string> texts;
    for (const ScaleformMovieCall& call : movie->getCalls())
        if (call.path == path) texts.push_back(call.toText());
    return texts;
}

std::string textOf(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& path) {
    // The result of getText is not looked at. The value starts empty, so a lookup that writes
    // nothing reads as an empty text.
    std::string value;
    movie->getText(path, value);
    return value;
}

class SpectatorHUDTest : public CarFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, as the race is built on top of what it prepares. The three
        // laps set here are the total that the lap panel shows, as in LAP 2/3.
        CarFixture::SetUp();
        race_ = new TarviskRaceTrackManager();
        race_test::buildRing(*race_, 8);
        race_->setNumLaps(3);
    }
    void TearDown() override {
        // The HUDs go before the spectators, and these before the race whose plain pointer they
        // were given. The base fixture is taken down last.
        huds_.clear();
        spectators_.clear();
        race_ = ref_ptr<TarviskRaceTrackManager>();
        CarFixture::TearDown();
    }
    KestruneVehiclePlayer* racer(uint16_t team, const std::string& name) {
        // Making a car adds its driver at the end of the list, so the newest driver is the last
        // one. The driver is given the race but not entered in it; a test that needs a ranking
        // calls observeVehicleGameplayer itself.
        EXPECT_NE(car(), nullptr);
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->setTeam(team);
        d->setPlayerName(name);
        d->setRaceTrackManager(race_.get());
        return d;
    }
    // The spectator is human unless told otherwise, on team 0 and without a target. The list keeps
    // it alive, so the plain pointer holds until TearDown.
    SpectatorGamePlayer* watcher(GamePlayerDescription::ControllerType kind = GamePlayerDescription::CT_HUMAN) {
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_SPECTATOR;
        d.controller_type = kind;
        d.player_name = "watcher";
        d.team_id = 0;
        ref_ptr<SpectatorGamePlayer> s(new SpectatorGamePlayer(d));
        s->setRaceTrackManager(race_.get());
        spectators_.push_back(s);
        return s.get();
    }
    // A spectator's HUD over the shipped movie, shown, finding its players in the fixture's list.
    SpectatorPlayerHUD* hudOver() {
        ref_ptr<SpectatorPlayerHUD> hud = new SpectatorPlayerHUD(0, shippedSpectatorMovie());
        hud->setPlayerManager(static_cast<KestrunePlayerManager*>(players_.get()));
        // A hidden HUD drops its messages, so it is shown before a test gets it.
        hud->hudSetVisible(true);
        huds_.push_back(hud);
        return hud.get();
    }
    ref_ptr<TarviskRaceTrackManager> race_;
    std::vector<ref_ptr<SpectatorPlayerHUD>> huds_;
    std::vector<ref_ptr<SpectatorGamePlayer>> spectators_;
};
}  // namespace

TEST(SpectatorHUDValues, TheCountdownRoundsUpAndRefusesWhatIsNoTime) {
    struct Case {
        double left;
        std::optional<int> seconds;
    };
    // Part of a second counts as a whole one, so 4.01 gives 5 and 1.2 gives 2, while exactly 0
    // stays 0. Negative times, NaN and infinity give no value, and neither does the largest
    // double, which is finite but does not fit an int.
    const Case cases[] = {{4.01, 5},
                          {1.2, 2},
                          {0.0, 0},
                          {-0.1, std::nullopt},
                          {std::nan(""), std::nullopt},
                          {std::numeric_limits<double>::max(), std::nullopt},
                          {std::numeric_limits<double>::infinity(), std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(SpectatorPlayerHUD::countdownSeconds(c.left), c.seconds) << c.left;
}

TEST_F(SpectatorHUDTest, TheWatchedPlayerGoesWithItsSlotAndPlainName) {
    // The name holds two control characters, which must be gone when it reaches the movie. The hex
    // escape ends at the letter l because that is no hex digit; a name going on with a to f there
    // would be swallowed by the escape.
    KestruneVehiclePlayer* d = racer(2, "Mar\x01lo\n");
    KestruneTurretGamePlayer* t = turretPlayer(900, 2);
    t->setPlayerName("Quill");
    struct Case {
        GamePlayer* target;
        std::string call;
    };
    // Both players are on team 2. The expected slots fit twice the team number, plus one for the
    // shooter: 4 for the driver and 5 for the shooter.
    const Case cases[] = {{t, "(5, \"Quill\")"}, {d, "(4, \"Marlo\")"}};
    SpectatorGamePlayer* s = watcher();
    SpectatorPlayerHUD* hud = hudOver();
    for (const Case& c : cases) {
        s->setSpectatorTarget(ref_ptr<GamePlayer>(c.target));
        hud->updateFromPlayer(s);
        const std::vector<std::string> calls = spectatorHUDCallsOf(hud->getMovie(), SpectatorPlayerHUD::kTargetInfo);
        ASSERT_FALSE(calls.empty());
        // The call's text also holds the method's path, so the arguments are searched for within
        // it. Only the latest call counts, as the first case has left its own in the list.
        EXPECT_NE(calls.back().find(c.call), std::string::npos) << calls.back();
    }
    // The driver was the last target of the loop, so it is the driver's name that remains in the
    // HUD and in the movie's text.
    EXPECT_EQ(hud->getTargetName(), "Marlo");
    EXPECT_EQ(textOf(hud->getMovie(), SpectatorPlayerHUD::kTargetText), "WATCHING Marlo");
}

// The seat is handed out after the spectator was made, as at an event's start: its HUD goes on that view,
// and a listed movie follows a later change.
TEST_F(SpectatorHUDTest, TheHudIsListedOnTheViewOfTheSpectatorsSeat) {
    // The module exists before the HUDs are shown, so that they have somewhere to list their
    // movies.
    ScaleformModule module;
    SpectatorGamePlayer* s = watcher();
    // The seat is set before the update, which is where the spectator makes its HUD, so the HUD
    // comes up on view 2 at once.
    s->setViewportSlot(2);
    s->update(16.0f);
    ASSERT_NE(s->getSpectatorHUD(), nullptr);
    EXPECT_EQ(s->getSpectatorHUD()->getViewport(), 2);
    ref_ptr<SpectatorPlayerHUD> hud = new SpectatorPlayerHUD(0, shippedSpectatorMovie());
    hud->setViewport(2);
    hud->hudSetVisible(true);
    EXPECT_TRUE(module.isPlaying(hud->getMovie(), 2));
    EXPECT_FALSE(module.isPlaying(hud->getMovie(), 0));
    // The movie is already playing, so a change of view has to take it off view 2 as well as put
    // it on view 1.
    hud->setViewport(1);
    EXPECT_TRUE(module.isPlaying(hud->getMovie(), 1));
    EXPECT_FALSE(module.isPlaying(hud->getMovie(), 2));
}

TEST_F(SpectatorHUDTest, TeamsWithoutARankedDriverFillTheRowsFromThreeUp) {
    KestruneVehiclePlayer* first = racer(1, "Ann");
    KestruneVehiclePlayer* second = racer(3, "Bo");
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(first), false, false);
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(second), false, false);
    SpectatorGamePlayer* s = watcher();
    s->setSpectatorTarget(ref_ptr<GamePlayer>(first));
    SpectatorPlayerHUD* hud = hudOver();
    hud->updateTeamRows(s);
    const std::vector<std::string> rows = spectatorHUDCallsOf(hud->getMovie(), "team_ranking.set_team_row");
    ASSERT_EQ(rows.size(), 4u);
    // The calls come in team order, with the row first and the team second. Ann's team 1 gets row
    // 0 and Bo's team 3 row 1. The teams without a driver are placed from the bottom: team 0 gets
    // row 3 and team 2 row 2. The flag tells whether the team has a ranked driver.
    const char* const expected[] = {"(3, 0, false)", "(0, 1, true)", "(2, 2, false)", "(1, 3, true)"};
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(rows[i].find(expected[i]), std::string::npos) << rows[i];
    const std::vector<ScaleformValue> shown = hud->getMovie()->getArray(SpectatorPlayerHUD::kTeamRows);
    // The text rows hold ranked drivers only, so the two empty teams leave no blank lines.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "1. Ann");
    EXPECT_EQ(shown[1].text, "2. Bo");
}

// A game scene's race holds no racers of a race run beside it: the race handed to the spectator is the one
// listed, and the scene's only when it was handed none.
TEST_F(SpectatorHUDTest, TheRaceHandedToTheSpectatorIsListedWhileAGameSceneRuns) {
    KestruneGameScene scene;
    KestruneVehiclePlayer* first = racer(1, "Ann");
    // Ann is entered in the fixture's race and not in the scene's, so her name in the list tells
    // which of the two races was read.
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(first), false, false);
    SpectatorGamePlayer* s = watcher();
    s->setSpectatorTarget(ref_ptr<GamePlayer>(first));
    SpectatorPlayerHUD* hud = hudOver();
    hud->updateTeamRows(s);
    std::vector<ScaleformValue> shown = hud->getMovie()->getArray(SpectatorPlayerHUD::kTeamRows);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "1. Ann");
    s->setRaceTrackManager(nullptr);
    hud->updateTeamRows(s);
    EXPECT_TRUE(hud->getMovie()->getArray(SpectatorPlayerHUD::kTeamRows).empty()) << "the scene's race, empty";
}

TEST_F(SpectatorHUDTest, ANewTargetSendsTheTeamListAgainWithItsTeamFlagged) {
    KestruneVehiclePlayer* a = racer(0, "Ann");
    KestruneVehiclePlayer* b = racer(1, "Bo");
    SpectatorGamePlayer* s = watcher();
    SpectatorPlayerHUD* hud = hudOver();
    s->setSpectatorTarget(ref_ptr<GamePlayer>(a));
    hud->updateFromPlayer(s);
    hud->updateFromPlayer(s);
    std::vector<std::string> teams = spectatorHUDCallsOf(hud->getMovie(), "team_ranking.setup_team");
    // The first frame with a target sends the list twice (set-up and new target), the next frame none.
    ASSERT_EQ(teams.size(), 4u);
    // With two teams, entries 0 and 1 come from the set-up and 2 and 3 from the new target. The
    // flag marks the team of the watched player, here Ann's.
    EXPECT_NE(teams[2].find("(0, \"Ann\", true)"), std::string::npos) << teams[2];
    EXPECT_NE(teams[3].find("(1, \"Bo\", false)"), std::string::npos) << teams[3];
    s->setSpectatorTarget(ref_ptr<GamePlayer>(b));
    hud->updateFromPlayer(s);
    teams = spectatorHUDCallsOf(hud->getMovie(), "team_ranking.setup_team");
    // The set-up is not repeated, so a change of target adds one list of two teams to the four
    // calls, and the flag moves from Ann's team to Bo's.
    ASSERT_EQ(teams.size(), 6u);
    EXPECT_NE(teams[4].find("(0, \"Ann\", false)"), std::string::npos) << teams[4];
    EXPECT_NE(teams[5].find("(1, \"Bo\", true)"), std::string::npos) << teams[5];
}

TEST_F(SpectatorHUDTest, TheWelcomeGoesOnceEvenWithoutATargetAndNeverForAComputer) {
    SpectatorGamePlayer* s = watcher();
    SpectatorPlayerHUD* hud = hudOver();
    // Nobody is watched in these three frames, yet the welcome goes out. It must not wait for a
    // target, nor be sent again in the second and third frame.
    for (int i = 0; i < 3; ++i) hud->updateFromPlayer(s);
    EXPECT_EQ(hud->count(SpectatorPlayerHUD::kWelcome), 1u);
    EXPECT_EQ(hud->last(SpectatorPlayerHUD::kWelcome)->args_, (std::vector<std::string>{"watcher", "1"}));
    EXPECT_TRUE(spectatorHUDCallsOf(hud->getMovie(), SpectatorPlayerHUD::kTargetInfo).empty()) << "nobody is watched";
    SpectatorGamePlayer* computer = watcher(GamePlayerDescription::CT_AI);
    // A HUD of its own is needed, because the first one has already sent its welcome and would
    // stay silent for any spectator.
    SpectatorPlayerHUD* other = hudOver();
    other->updateFromPlayer(computer);
    EXPECT_EQ(other->count(SpectatorPlayerHUD::kWelcome), 0u);
    EXPECT_FALSE(other->isWelcomeSent());
}

TEST_F(SpectatorHUDTest, TheLastLapsTimeShowsOnlyInTheFrameANewLapIsSeen) {
    KestruneVehiclePlayer* d = racer(1, "Ann");
    // Entering the driver in the race gives it a counter, which the test fetches below to add a
    // lap time by hand.
    race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(d), false, false);
    SpectatorGamePlayer* s = watcher();
    s->setSpectatorTarget(ref_ptr<GamePlayer>(d));
    SpectatorPlayerHUD* hud = hudOver();
    RaceTrackCounter* counter = race_->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(d));
    ASSERT_NE(counter, nullptr);
    hud->updateLapInfo(s, 10.0);
    EXPECT_EQ(textOf(hud->getMovie(), "lap_info.last_lap_time"), "") << "no lap done yet";
    // Times read as minutes, seconds and hundredths: 10.0 gives 00:10:00, and the lap of 61.5 s
    // below gives 01:01:50.
    EXPECT_EQ(textOf(hud->getMovie(), "lap_info.lap_time"), "00:10:00");
    EXPECT_EQ(textOf(hud->getMovie(), "lap_info.time_diff_to_lead"), "00:00:00") << "no gap, no plus";
    // Nobody drives here, so a finished lap is made by hand. The counter supplies the time to
    // show, and the driver's progress lets the HUD see a new lap. With one lap done the panel
    // reads LAP 2/3.
    counter->lap_times_.push_back(61.5f);
    d->setRaceProgress(1, 0.0f, 1);
    hud->updateLapInfo(s, 62.0);
    EXPECT_EQ(textOf(hud->getMovie(), "lap_info.last_lap_time"), "01:01:50");
    EXPECT_EQ(textOf(hud->getMovie(), SpectatorPlayerHUD::kLapText), "LAP 2/3");
    // The lap is the same as in the frame before, so the last lap's time is cleared again. The lap
    // itself is still sent, which makes three calls for three updates.
    hud->updateLapInfo(s, 62.1);
    EXPECT_EQ(textOf(hud->getMovie(), "lap_info.last_lap_time"), "");
    const std::vector<std::string> laps = spectatorHUDCallsOf(hud->getMovie(), "lap_info.set_lap_info");
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_NE(laps.back().find("(2, 3)"), std::string::npos) << laps.back();
    // A reset makes the count new again.
    hud->resetLockOn();
    hud->updateLapInfo(s, 62.2);
    EXPECT_EQ(textOf(hud->getMovie(), "lap_info.last_lap_time"), "01:01:50");
}

TEST_F(SpectatorHUDTest, MessagesGoAsTheShootersWithTheSpectatorsDifferences) {
    SpectatorPlayerHUD* hud = hudOver();
    // The control character at the end of the name is stripped, as the expected list shows.
    hud->hudSendPlayerKilledSelf("Rook\x07", 5, false);
    hud->hudSendTurretDriverKilled("Ann", 2, true, true, 4);
    // The name is taken but not sent: the movie's call has 3 as its one argument.
    hud->hudSendWindshieldShot("anyone", 3);
    hud->hudSendOutOfAmmo();
    hud->hudSendOutOfAmmo();
    hud->hudSendTakesLead("Bo", 2, true);
    hud->hudAlertAttackedBy("Rook");
    struct Case {
        const char* method;
        std::vector<std::string> args;
    };
    // The entries are in the order of the calls above and compared by position. A flag goes out as
    // 1 for true and 2 for false, so the false of player_killed_self arrives as 2, while one of
    // the two flags of turret_driver_killed goes as the word true.
    const Case cases[] = {
        {"root.send_message.player_killed_self", {"Rook", "5", "2"}},
        {"root.send_message.turret_driver_killed", {"Ann", "2", "1", "true", "4"}},
        {"root.send_message.windshield_shot", {"3"}},
        {"root.send_message.out_of_ammo", {}},
        {"root.send_message.out_of_ammo", {}},
        {"root.send_message.takes_lead", {"Bo", "2", "1"}},
        {"root.alert", {"You are attacked by Rook"}},
    };
    const std::vector<HudInvokeLog::Entry>& sent = hud->getEntries();
    // The sizes must match before the loop, as it uses the same index for both lists.
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].method_, cases[i].method) << i;
        EXPECT_EQ(sent[i].args_, cases[i].args) << cases[i].method;
    }
    // The alert was sent after the lead message, yet the box still holds the lead text, so an
    // alert leaves the box alone.
    EXPECT_EQ(textOf(hud->getMovie(), SpectatorPlayerHUD::kMessageBoxText), "Bo takes the lead");
    // The shooter's HUD holds back a second alert that comes within 1.5 s; the spectator's passes
    // on both.
    EXPECT_EQ(spectatorHUDCallsOf(hud->getMovie(), "root.send_message.out_of_ammo").size(), 2u) << "no throttle";
}

TEST_F(SpectatorHUDTest, AHiddenOrMissingMovieDropsMessagesAndTheLastLapsVoice) {
    SpectatorPlayerHUD* hud = hudOver();
    // While the HUD is hidden, the last lap gives neither a message nor its voice. Nothing is kept
    // for later either: after it is shown again, one new call gives exactly one voice.
    hud->hudSetVisible(false);
    hud->hudSendLastLap();
    hud->hudSendTakesLead("Bo", 2, true);
    hud->hudSendTrigger();
    EXPECT_TRUE(hud->getEntries().empty());
    EXPECT_TRUE(hud->getVoiceOvers().empty());
    hud->hudSetVisible(true);
    hud->hudSendLastLap();
    EXPECT_EQ(hud->getVoiceOvers(), std::vector<std::string>{"vo_last_lap"});
    EXPECT_EQ(textOf(hud->getMovie(), SpectatorPlayerHUD::kMessageBoxText), "LAST LAP");

    ref_ptr<SpectatorPlayerHUD> bare = new SpectatorPlayerHUD(1, ref_ptr<ScaleformMovieInstance>());
    KestruneVehiclePlayer* d = racer(1, "Ann");
    SpectatorGamePlayer* s = watcher();
    s->setSpectatorTarget(ref_ptr<GamePlayer>(d));
    // The HUD is shown, so the missing movie is the one reason left for dropping its messages. The
    // calls below have to cope with the null movie.
    bare->hudSetVisible(true);
    bare->updateFromPlayer(s);
    bare->hudSendLastLap();
    bare->showLockOn();
    EXPECT_TRUE(bare->getEntries().empty());
    // The welcome is not marked as sent when there was no movie to take it.
    EXPECT_FALSE(bare->isWelcomeSent());
    EXPECT_EQ(bare->getTargetName(), "Ann") << "the watched name is kept all the same";
}
