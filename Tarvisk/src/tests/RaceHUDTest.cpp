// The race's HUD screens over the shipped movies and a scene of players: the
// countdown, the waiting-for-players list, the race end, the pause screen and
// the result screen, with the choices their movies call back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "Scene/MessageEngine.h"
#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformMovieInstance.h"
#include "GUI/ScaleformRenderBackend.h"
#include "ShippedMovieFixture.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/hud/CountdownHUD.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/hud/KestruneStartWaitingHUD.h"
#include "Tarvisk/hud/KillCamHUD.h"
#include "Tarvisk/hud/PauseHUD.h"
#include "Tarvisk/hud/ResultHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

namespace {
using Desc = GamePlayerDescription;

// The calls of a movie that start with the prefix.
std::vector<std::string> callsStarting(const ref_ptr<ScaleformMovieInstance>& movie, const std::string& prefix) {
    std::vector<std::string> found;
    // rfind with start position 0 can match at the front alone, so this is a prefix test:
    // "root.place" picks up "root.place = 3" but not "root.player_time". The matches keep the
    // order in which the movie received them.
    for (const std::string& line : movieCallTexts(movie))
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// A game scene with its player manager and race, and players made for it.
class RaceHUDTest : public ShippedMovieFixture {
protected:
    void SetUp() override {
        ShippedMovieFixture::SetUp();
        // The screens take no scene in their constructors or fills, yet what they show follows
        // this scene's players and level, so it has to stand before a test fills one.
        scene_ = std::make_unique<KestruneGameScene>();
        players_ = new KestrunePlayerManager();
        // The scene is handed a bare pointer while the fixture keeps its own counted reference,
        // which is what lets the tests go on adding players through players_.
        scene_->setGamePlayerManager(players_.get());
        race_ = new TarviskRaceTrackManager();
    }
    void TearDown() override {
        // The scene goes first, while the player manager it was given still exists; the movie side
        // of the base fixture is taken down last.
        scene_.reset();
        players_ = nullptr;
        race_ = nullptr;
        ShippedMovieFixture::TearDown();
    }
    static Desc describe(Desc::PlayerClass kind, uint16_t team, const std::string& name, int16_t logo,
                         Desc::ControllerType controller) {
        Desc d;
        d.player_class = kind;
        d.team_id = team;
        d.player_name = name;
        // The team logo travels in reserved_short. The waiting list and the results compare this
        // number between the driver and the shooter of a team; -1 is the helpers' default.
        d.reserved_short = logo;
        d.controller_type = controller;
        // One id per seat: the driver of team 1 gets 102, its shooter 103, the shooter of team 3
        // gets 107. A second driver on the same team would repeat an id, so tests add at most one
        // of each kind per team.
        d.player_id.guid_ = 100 + team * 2 + (kind == Desc::PC_SHOOTER);
        return d;
    }
    KestruneVehiclePlayer* addDriver(uint16_t team, const std::string& name, int16_t logo = -1,
                                     Desc::ControllerType controller = Desc::CT_AI) {
        ref_ptr<KestruneVehiclePlayer> p(
            new KestruneVehiclePlayer(describe(Desc::PC_DRIVER, team, name, logo, controller)));
        players_->addPlayer(ref_ptr<GamePlayer>(p.get()));
        // This gives the driver its lap counter in the race; finish() and lapsDone() look that
        // counter up, so they work just for drivers that came through here.
        race_->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(p.get()), false, false);
        // The local reference ends here, so the bare pointer stays good through the references
        // held by the manager and the race, which last until TearDown.
        return p.get();
    }
    KestruneTurretGamePlayer* addShooter(uint16_t team, const std::string& name, int16_t logo = -1,
                                         Desc::ControllerType controller = Desc::CT_AI) {
        ref_ptr<KestruneTurretGamePlayer> p(
            new KestruneTurretGamePlayer(describe(Desc::PC_SHOOTER, team, name, logo, controller)));
        // Unlike a driver, a shooter is not observed by the race and has no counter of its own;
        // the screens take its place or time from its team.
        players_->addPlayer(ref_ptr<GamePlayer>(p.get()));
        return p.get();
    }
    // The driver crossed the line at the time; earlier times rank higher.
    void finish(KestruneVehiclePlayer* driver, double time) {
        RaceTrackCounter* counter = race_->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(driver));
        // A failed ASSERT leaves this helper but not the test that called it, so the test would
        // run on with an unfinished driver.
        ASSERT_NE(counter, nullptr);
        counter->finished_ = true;
        counter->finish_time_ = time;
        // The ranking handed over is 1 for each driver, whatever its real place. Tests that expect
        // places 2 to 4 therefore show that these come from the times or from the ranking list,
        // not from this argument.
        driver->onSetFinishRanking(1, time);
    }
    // A driver still racing with the laps done.
    void lapsDone(KestruneVehiclePlayer* driver, int laps) {
        // There is no null check on the counter, so the driver must have been added with addDriver
        // first. More laps rank a car higher among those that have not finished.
        race_->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(driver))->laps_done_ = laps;
    }

    std::unique_ptr<KestruneGameScene> scene_;
    ref_ptr<KestrunePlayerManager> players_;
    ref_ptr<TarviskRaceTrackManager> race_;
};

// The fields are minutes, seconds and hundredths. 83.4567 is 8345.67 hundredths, rounds to 8346
// and reads 01:23:46; 59.996 rounds to 6000 and carries up to 01:00:00. Minutes are not wrapped
// into hours, so 6000 s gives 100:00:00. A value that rounds to zero loses its minus sign, as
// -0.004 does, while -5.5 keeps it.
TEST(RaceTimeText, MinutesSecondsAndHundredths) {
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {{65.25f, "01:05:25"},
                 {0.0f, "00:00:00"},
                 {-5.5f, "-00:05:50"},
                 {6000.0f, "100:00:00"},
                 {83.4567f, "01:23:46"},
                 {9.7f, "00:09:70"},
                 // As the log prints them: to the nearest hundredth, carried into the seconds and minutes.
                 {71.9f, "01:11:90"},
                 {59.996f, "01:00:00"},
                 {-0.004f, "00:00:00"}};
    for (const Case& c : cases) EXPECT_EQ(formatRaceTime(c.seconds), c.text) << c.seconds;
}

TEST_F(RaceHUDTest, TheCountdownSetsItsNumberAndPlayerTypeEvenWhileHidden) {
    ref_ptr<CountdownHUD> hud = new CountdownHUD(2);
    EXPECT_EQ(hud->getKind(), ScaleformHUD::KIND_COUNTDOWN);
    hud->setShown(true);
    // The 2 is the number given to the constructor: showing the screen adds one movie there, and
    // setShown(false) below takes it away again.
    EXPECT_EQ(module_->getMovieCount(2), 1u);
    hud->setCountdown(3);
    hud->setPlayerType(1);
    hud->setMovieHidden(true);
    hud->setCountdown(2);
    // The second countdown is sent after the movie was hidden and still arrives, so the number is
    // right when the movie comes back. Showing and hiding leave no line of their own in this list.
    EXPECT_EQ(hud->getMovieCallTexts(),
              (std::vector<std::string>{"root.countdown = 3", "player_type = 1", "root.countdown = 2"}));
    hud->setShown(false);
    EXPECT_EQ(module_->getMovieCount(2), 0u);
}

TEST_F(RaceHUDTest, TheKillCamSendsItsViewsAndKeepsThem) {
    ref_ptr<KillCamHUD> hud = new KillCamHUD(3);
    EXPECT_EQ(hud->getKind(), ScaleformHUD::KIND_KILL_CAM);
    hud->setMovieHidden(true);
    hud->toggleKillCam(true);
    hud->setKillCam("Rex");
    hud->setWreckedCam(true);
    hud->setWreckedCam(false);
    // Turning the wrecked view on takes two calls, the toggle and then the set; turning it off
    // takes the toggle alone. All of it is sent although the movie is hidden from the start.
    EXPECT_EQ(hud->getMovieCallTexts(),
              (std::vector<std::string>{"HUDKillCamToggleKillCam(true)", "HUDKillcamSetKillCam(\"Rex\")",
                                        "HUDKillCamToggleWreckedCam(true)", "HUDKillcamSetWreckedCam()",
                                        "HUDKillCamToggleWreckedCam(false)"}));
    // The screen keeps its own copy of the state: the kill view is still on, the wrecked view went
    // back off, and neither change cleared the killer's name.
    EXPECT_TRUE(hud->isKillCamShown());
    EXPECT_FALSE(hud->isWreckedCamShown());
    EXPECT_EQ(hud->getKillerName(), "Rex");
    EXPECT_EQ(hud->getViewport(), 3);
}

TEST_F(RaceHUDTest, TheRaceEndShowsADriversCreditsPlaceAndTime) {
    KestruneVehiclePlayer* driver = addDriver(2, "Ana");
    // Credits and xp are read from the player's description, so they have to be written before
    // showDriverResults is called.
    driver->getEditablePlayerDesc().score_credits = 120;
    driver->getEditablePlayerDesc().score_xp = 340;
    finish(driver, 65.25);
    ref_ptr<IngameRaceEndHUD> hud = new IngameRaceEndHUD(0);
    // A ranking that holds the team twice gives the later place.
    hud->showDriverResults(driver, {2, 0, 2, 1});
    // Team 2 stands at indexes 0 and 2 of the ranking; the later one counts, and index 2 plus one
    // is place 3. The time is the 65.25 s given to finish(), as 01:05:25.
    EXPECT_EQ(hud->getMovieCallTexts(),
              (std::vector<std::string>{"root.state = 1", "root.credits = 120", "root.xp = 340",
                                        "root.level_progress = 0", "root.tier = 1", "root.level = 1", "root.place = 3",
                                        "root.player_time = \"01:05:25\""}));
}

// The finish screen and the results share a movie: the finish screen shows its own small panel round its place
// and time, so that the finish camera is seen about it; the results keep the whole table's panel.
TEST_F(RaceHUDTest, TheFinishScreensPanelIsItsOwnAndTheResultsKeepTheirs) {
    ref_ptr<IngameRaceEndHUD> finishScreen = new IngameRaceEndHUD(0);
    // This has to be an ASSERT, since the next lines go through getMovie() and would have nothing
    // to ask without a movie.
    ASSERT_TRUE(finishScreen->hasMovie());
    EXPECT_TRUE(finishScreen->getMovie()->isElementVisible(IngameRaceEndHUD::kFinishPanel));
    EXPECT_FALSE(finishScreen->getMovie()->isElementVisible(IngameRaceEndHUD::kResultsPanel));
    // The finish screen is still alive here, so the results get a movie instance of their own and
    // switching its panels does not touch the other's.
    ref_ptr<ResultHUD> results = new ResultHUD();
    ASSERT_TRUE(results->hasMovie());
    EXPECT_TRUE(results->getMovie()->isElementVisible(IngameRaceEndHUD::kResultsPanel));
    EXPECT_FALSE(results->getMovie()->isElementVisible(IngameRaceEndHUD::kFinishPanel));
}

namespace {
// What a screen draws into a 1280 x 720 target: its rectangles and its texts' boxes (pixels).
class DrawnBoxes : public ScaleformRenderBackend, public swf::Canvas {
public:
    // One type serves both lists; for a rectangle the text stays empty.
    struct Box {
        float x, y, width, height;
        std::string text;
    };
    static constexpr int kWidth = 1280, kHeight = 720;
    // The backend owns neither list. It is moved into the module while the test keeps the vectors,
    // so both must live at least as long as drawing goes on.
    explicit DrawnBoxes(std::vector<Box>* rectangles, std::vector<Box>* texts)
        : rectangles_(rectangles), texts_(texts) {}
    Frame currentFrame() override { return Frame{0, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, kWidth, kHeight}; }
    // The class is backend and canvas at once, so what is drawn between begin() and end() lands in
    // the draw methods below.
    swf::Canvas* begin(const Frame&) override { return this; }
    void end() override {}
    void drawText(float x, float y, float width, float height, const std::string& text,
                  const swf::TextStyle&) override {
        // Empty fields are left out, as they would otherwise raise the count of texts in the panel
        // and could pose as the lowest text.
        if (!text.empty()) texts_->push_back(Box{x, y, width, height, text});
    }
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}
    void drawRectangle(float x, float y, float width, float height, uint32_t) override {
        rectangles_->push_back(Box{x, y, width, height, ""});
    }

private:
    std::vector<Box>* rectangles_;
    std::vector<Box>* texts_;
};
}  // namespace

// The results' panel is sized to what it holds: the title, a full table of the four teams, the menu and the
// countdown all stand inside it, and it leaves over half the screen to the finish camera round it (it covered
// 65 % before, its lower half empty).
TEST_F(RaceHUDTest, TheResultsPanelIsSizedToItsTextAndLeavesTheFinishCameraRoundIt) {
    std::vector<DrawnBoxes::Box> rectangles, texts;
    // The recording backend must be in place before Render(), which is the step that fills both
    // lists.
    module_->setRenderBackend(std::make_unique<DrawnBoxes>(&rectangles, &texts));
    ref_ptr<ResultHUD> results = new ResultHUD();
    ASSERT_TRUE(results->hasMovie());
    // The rows are given ready made, so this test needs no players or finish times: place, name,
    // time, gap and points for four teams, the fullest table there is.
    results->showRows({{1, "Vesper", "01:02:27", "00:00:00", 3},
                       {2, "Quill", "01:03:43", "00:01:17", 2},
                       {3, "Marlo", "01:05:80", "00:03:53", 1},
                       {4, "Player", "01:15:00", "00:12:73", 0}});
    results->setCountdown(10);
    results->show(false);
    module_->Render();
    // The search below starts from front(), which needs at least one rectangle.
    ASSERT_FALSE(rectangles.empty()) << "the panel is drawn";
    const DrawnBoxes::Box* panel = &rectangles.front();
    // The panel is not known by name in the drawing, so the rectangle with the largest area is
    // taken for it.
    for (const DrawnBoxes::Box& r : rectangles)
        if (r.width * r.height > panel->width * panel->height) panel = &r;
    // The target has 1280 x 720 = 921600 pixels, so the panel must cover fewer than 460800 of
    // them. The cast keeps the division in floating point.
    const double share = panel->width * panel->height / (double(DrawnBoxes::kWidth) * DrawnBoxes::kHeight);
    EXPECT_LT(share, 0.5) << "the panel covers " << share * 100.0 << " % of the screen";
    int inside = 0;
    float lowest = 0.0f;
    for (const DrawnBoxes::Box& t : texts) {
        // A text is judged by the middle of its box, since a box may reach past the glyphs it
        // holds. Just the vertical position is checked.
        const float middle = t.y + 0.5f * t.height;
        EXPECT_GE(middle, panel->y) << t.text;
        EXPECT_LE(middle, panel->y + panel->height) << t.text;
        // The comparison adds 1 or 0. The count guards against a pass with few or no texts drawn,
        // where the checks above would have nothing to fail on.
        inside += middle >= panel->y && middle <= panel->y + panel->height;
        lowest = std::max(lowest, middle);
    }
    EXPECT_GE(inside, 8) << "the title, the rows' columns, the menu and the countdown";
    // Nothing but the frame under the last text: the panel ends within a line and a half of it.
    EXPECT_LT(panel->y + panel->height - lowest, 0.08f * DrawnBoxes::kHeight);
}

TEST_F(RaceHUDTest, TheRaceEndShowsPlaceFourToADriverWhoDidNotFinish) {
    KestruneVehiclePlayer* driver = addDriver(0, "Ana");
    // DBL_MAX as the time marks a driver who did not finish, even though finished_ is set on the
    // counter like for the others.
    finish(driver, DBL_MAX);
    ref_ptr<IngameRaceEndHUD> hud = new IngameRaceEndHUD(1);
    hud->showDriverResults(driver, {0, 1});
    // Team 0 leads the ranking, so place 1 is written first; the time then turns out to be no
    // finish, and place 4 is written over it. The order matters, because the movie keeps the last
    // value.
    const std::vector<std::string> tail = {"root.place = 1", "root.player_time = \"Not Finished\"", "root.place = 4"};
    const auto calls = hud->getMovieCallTexts();
    // calls.end() - 3 is valid only with three calls or more.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()), tail);
}

TEST_F(RaceHUDTest, TheRaceEndGivesAShooterItsOwnPlaceAndItsDriversTime) {
    KestruneVehiclePlayer* driver = addDriver(1, "Ana");
    KestruneTurretGamePlayer* shooter = addShooter(1, "Bo");
    KestruneTurretGamePlayer* alone = addShooter(3, "Cy");
    finish(driver, 70.5);
    ref_ptr<IngameRaceEndHUD> hud = new IngameRaceEndHUD(0);
    // Team 1 is first in the ranking, which gives place 1, and the time comes from the driver on
    // the same team: 70.5 s as 01:10:50.
    hud->showShooterResults(shooter, {1, 3});
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.place"), (std::vector<std::string>{"root.place = 1"}));
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.player_time"),
              (std::vector<std::string>{"root.player_time = \"01:10:50\""}));
    // Without this the lines of the first shooter would be counted with those of the second.
    hud->getMovie()->clearCalls();
    // Team 3 is second in the ranking but has no driver, so the place is sent and the time line is
    // left out altogether, not sent as an empty text.
    hud->showShooterResults(alone, {1, 3});
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.place"), (std::vector<std::string>{"root.place = 2"}));
    EXPECT_TRUE(callsStarting(hud->getMovie(), "root.player_time").empty());
}

TEST_F(RaceHUDTest, TheWaitingListFillsEightSlotsLogosAndTheLocalPlayersSlot) {
    LevelDescription level;
    level.HUD_map_id = 7;
    scene_->setLevelDescription(level);
    addDriver(0, "A0", 5);
    // A playing_state of 2 appears as 1 in the second field of this player's slot, and a player
    // who left the game appears as 4.
    addShooter(0, "S0", 5)->getEditablePlayerDesc().playing_state = 2;
    addDriver(1, "A1", 5)->getEditablePlayerDesc().online_state = Desc::OS_LEFT_GAME;
    addShooter(1, "S1", 7);
    addShooter(2, "S2", 3, Desc::CT_HUMAN);
    ref_ptr<KestruneStartWaitingHUD> hud = new KestruneStartWaitingHUD(0);
    EXPECT_EQ(hud->getListTitle(), KestruneStartWaitingHUD::kDefaultListTitle);
    hud->updatePlayerList();
    // A slot is team * 2, plus 1 for the shooter. Team 2 has just a shooter, who fills slots 4 and
    // 5, and as the human player writes the team and type twice, ending on type 1. Team 3 gives
    // two empty names. A logo is shown when the team's players agree: 5 and 5 give 5, 5 and 7 give
    // -1, a lone 3 gives 3, an empty team -1.
    const std::vector<std::string> expected = {
        "root.player_team = 2",
        "root.player_type = 0",
        "root.player_team = 2",
        "root.player_type = 1",
        "root._PlayerArray = [[\"A0\", 0, 0], [\"S0\", 1, 0], [\"A1\", 4, 0], [\"S1\", 0, 0], [\"S2\", 0, 0], "
        "[\"S2\", 0, 0], [\"\", 0, 0], [\"\", 0, 0]]",
        "root.showTeamLogos([5, -1, 3, -1])",
        "root.HUDStartListUpdateStartList(8)",
        "root.map_id = 7"};
    EXPECT_EQ(hud->getMovieCallTexts(), expected);
}

TEST_F(RaceHUDTest, TheWaitingTitleAndListToggleReachTheMovie) {
    ref_ptr<KestruneStartWaitingHUD> hud = new KestruneStartWaitingHUD(1);
    // None of the three calls below is dropped while hidden, in contrast to the menu and info
    // calls of the pause screen.
    hud->setMovieHidden(true);
    hud->toggleStartList(true);
    hud->setListTitle("Race starts in 3");
    hud->setCarMessage("first", "second");
    EXPECT_EQ(hud->getListTitle(), "Race starts in 3");
    EXPECT_EQ(
        hud->getMovieCallTexts(),
        (std::vector<std::string>{"root.HUDStartListToggleStartList(true)", "root.list_title = \"Race starts in 3\"",
                                  "root.HUDIngameCarSetMessage(\"first\", \"second\")"}));
}

using PauseHUDTest = RaceHUDTest;

TEST_F(PauseHUDTest, TheMoviesChoiceArrivesOnDeliveryAndIsForgottenOnHide) {
    ref_ptr<PauseHUD> hud = new PauseHUD();
    hud->hudSetVisible(true);
    EXPECT_TRUE(hud->isPlaying());
    // Entries are compared exactly: "Exit" and "exit " change nothing and leave the 1 chosen
    // before, while "exit" gives 2.
    struct Step {
        const char* entry;
        int selection;
    } steps[] = {{"continue", 1}, {"Exit", 1}, {"exit ", 1}, {"exit", 2}, {"continue", 1}};
    for (const Step& s : steps) {
        hud->getMovie()->raiseExternalInterface(MovieMenuEntries::kCallbackName, {ScaleformValue::ofText(s.entry)});
        deliverCallbacks();
        EXPECT_EQ(hud->selection_, s.selection) << s.entry;
    }
    // A callback without arguments and one with a number are both ignored. The number is 2, the
    // value of "exit", so reading it as a choice would show up below.
    hud->getMovie()->raiseExternalInterface(MovieMenuEntries::kCallbackName, {});
    hud->getMovie()->raiseExternalInterface(MovieMenuEntries::kCallbackName, {ScaleformValue::ofInteger(2)});
    deliverCallbacks();
    EXPECT_EQ(hud->selection_, 1);
    hud->hudSetVisible(false);
    // Hiding forgets the choice, so a pause screen opened again does not act on the previous one.
    EXPECT_EQ(hud->selection_, 0);
    EXPECT_FALSE(hud->isPlaying());
    EXPECT_TRUE(hud->isMovieHidden());
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.visible"),
              (std::vector<std::string>{"root.visible = 1", "root.visible = 0"}));
}

TEST_F(PauseHUDTest, ConfirmingRaisesTheHighlightedEntryAndNothingWhileHidden) {
    ref_ptr<PauseHUD> hud = new PauseHUD();
    hud->hudSetVisible(true);
    hud->nextMenuEntry();
    hud->confirmSelection();
    // Confirming just makes the movie raise its callback; the choice stays 0 until the callbacks
    // are delivered.
    EXPECT_EQ(hud->selection_, 0);
    deliverCallbacks();
    EXPECT_EQ(hud->selection_, 2);
    hud->previousMenuEntry();
    hud->confirmSelection();
    deliverCallbacks();
    EXPECT_EQ(hud->selection_, 1);
    hud->setMovieHidden(true);
    hud->nextMenuEntry();
    hud->confirmSelection();
    deliverCallbacks();
    EXPECT_EQ(hud->selection_, 1);
    // Two confirmations and one step forward happened while visible. The pair made after hiding
    // must not reach the movie, or these counts would be 3 and 2.
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.confirmSelection").size(), 2u);
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.nextMenuEntry").size(), 1u);
}

TEST_F(PauseHUDTest, PlayerInfoShowsTheCarsPlaceAndTheShootersKills) {
    KestruneVehiclePlayer* driver = addDriver(1, "Ana");
    KestruneVehiclePlayer* lone = addDriver(2, "Lo");
    KestruneTurretGamePlayer* shooter = addShooter(1, "Bo");
    KestruneTurretGamePlayer* stray = addShooter(3, "Cy");
    // Neither driver finishes, so the laps alone decide: 2 laps put Ana first, 1 lap puts Lo
    // second.
    lapsDone(driver, 2);
    lapsDone(lone, 1);
    ref_ptr<PauseHUD> hud = new PauseHUD();
    hud->hudSetVisible(true);
    // The expected text is multiplayer, team, race position, kills. A driver shows the kills of
    // its shooter, or -1 without one. A shooter shows the position of its driver, or -1 without
    // one, beside its own kills. No player at all gives -1 for the three of them.
    struct Case {
        GamePlayer* player;
        bool multiplayer;
        const char* expected;
    } cases[] = {{driver, true, "1 1 1 0"},
                 {lone, false, "0 2 2 -1"},
                 {shooter, false, "0 1 1 0"},
                 {stray, false, "0 3 -1 0"},
                 {nullptr, true, "1 -1 -1 -1"}};
    for (const Case& c : cases) {
        hud->getMovie()->clearCalls();
        hud->setPlayerInfo(c.player, c.multiplayer);
        std::string values;
        for (const char* path : {"root.is_multiplayer", "root.team_id", "root.race_position", "root.kills"}) {
            double value = 0.0;
            hud->getMovie()->getNumber(path, value);
            values += (values.empty() ? "" : " ") + std::to_string(static_cast<int>(value));
        }
        EXPECT_EQ(values, c.expected) << (c.player ? c.player->getPlayerName() : "none");
        // Each fill writes its four values even when some are -1, so nothing of the previous
        // player stays on the screen.
        EXPECT_EQ(hud->getMovie()->getCalls().size(), 4u);
    }
    hud->setMovieHidden(true);
    hud->getMovie()->clearCalls();
    hud->setPlayerInfo(driver, true);
    EXPECT_TRUE(hud->getMovie()->getCalls().empty());
}

// No media at all: the pause screen's movie is missing.
class PauseHUDWithoutMovieTest : public MovieServiceFixture {};

TEST_F(PauseHUDWithoutMovieTest, EveryOperationDoesNothing) {
    ref_ptr<PauseHUD> hud = new PauseHUD();
    EXPECT_FALSE(hud->hasMovie());
    // With a movie this call makes isPlaying() true; without one the screen must stay idle and the
    // calls after it must do nothing.
    hud->hudSetVisible(true);
    hud->nextMenuEntry();
    hud->confirmSelection();
    hud->setPlayerInfo(nullptr, true);
    deliverCallbacks();
    EXPECT_FALSE(hud->isPlaying());
    EXPECT_EQ(hud->selection_, 0);
}

using ResultHUDTest = RaceHUDTest;

TEST_F(ResultHUDTest, FourFullTeamsGetPlacesOneToFourAndTheirPoints) {
    KestruneVehiclePlayer* drivers[4];
    for (uint16_t team = 0; team < 4; ++team) {
        drivers[team] = addDriver(team, "D" + std::to_string(team), 5);
        // The shooter of team 3 carries logo 7 against its driver's 5, so this team gets -1 in
        // showTeamLogos while the other three get 5.
        addShooter(team, "S" + std::to_string(team), team == 3 ? 7 : 5);
    }
    // The times put the teams in the order 2, 0, 3, 1. The points are 4 minus the place, so they
    // get 3, 2, 1 and 0.
    finish(drivers[2], 60.0);
    finish(drivers[0], 61.5);
    finish(drivers[3], 62.0);
    finish(drivers[1], 70.0);
    ref_ptr<ResultHUD> hud = new ResultHUD();
    hud->showTeamResults();
    const auto lines = callsStarting(hud->getMovie(), "root.set_team_result");
    // The race itself timed no finish, so its best time is 0 and each gap is the whole time.
    const std::vector<std::string> expected = {
        "root.set_team_result(0, 2, 0, \"teamlogostring\", \"teamname\", \"01:01:50\", \"01:01:50\", 0, 0, 0, true, "
        "true, 0, 0, 2)",
        "root.set_team_result(1, 4, 0, \"teamlogostring\", \"teamname\", \"01:10:00\", \"01:10:00\", 0, 0, 0, true, "
        "true, 0, 0, 0)",
        "root.set_team_result(2, 1, 0, \"teamlogostring\", \"teamname\", \"01:00:00\", \"01:00:00\", 0, 0, 0, true, "
        "true, 0, 0, 3)",
        "root.set_team_result(3, 3, 0, \"teamlogostring\", \"teamname\", \"01:02:00\", \"01:02:00\", 0, 0, 0, true, "
        "true, 0, 0, 1)"};
    // The lines go out in team order, not in order of place; the second argument is the place and
    // the last one the points.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(hud->getTeamResult(2), 3);
    EXPECT_EQ(hud->getTeamResult(1), 0);
    EXPECT_EQ(hud->getTeamResult(0), 2);
    // A team that does not exist gives 0, the same as the team in last place, so a 0 does not tell
    // the two apart.
    EXPECT_EQ(hud->getTeamResult(7), 0);
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.showTeamLogos"),
              (std::vector<std::string>{"root.showTeamLogos([5, 5, 5, -1])"}));
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.player_names"),
              (std::vector<std::string>{
                  "root.player_names = [\"D0\", \"S0\", \"D1\", \"S1\", \"D2\", \"S2\", \"D3\", \"S3\"]"}));
    // Every later fill rewrites the lines but not the logos.
    hud->showTeamResults();
    // Four lines from each of the two fills make 8, while the logos are sent with the first fill
    // alone.
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.set_team_result").size(), 8u);
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.showTeamLogos").size(), 1u);
}

TEST_F(ResultHUDTest, DriversStillRacingOrGoneAndTeamsWithOnlyAShooter) {
    KestruneVehiclePlayer* racing = addDriver(0, "Run");
    KestruneVehiclePlayer* gone = addDriver(1, "Gone");
    gone->getEditablePlayerDesc().online_state = Desc::OS_LEFT_GAME;
    lapsDone(racing, 2);
    lapsDone(gone, 1);
    addShooter(2, "S2", -1, Desc::CT_HUMAN);
    addShooter(3, "S3");
    ref_ptr<ResultHUD> hud = new ResultHUD();
    hud->showTeamResults();
    // Cars rank by laps, then come the teams without a driver, and the points still run 3 to 0. A
    // car still racing shows dashes and a zero gap; one that left shows DNF, no gap and a false
    // flag. For a lone shooter the third argument tells whether it is a human, as team 2 is and
    // team 3 is not.
    const std::vector<std::string> expected = {
        "root.set_team_result(0, 1, 0, \"teamlogostring\", \"teamname\", \"-:-:-\", \"00:00:00\", 0, 0, 0, true, "
        "true, 0, 0, 3)",
        "root.set_team_result(1, 2, 0, \"teamlogostring\", \"teamname\", \"DNF\", \"\", 0, 0, 0, true, false, 0, 0, "
        "2)",
        "root.set_team_result(2, 3, true, \"teamlogostring\", \"teamname\", \"-:-:-\", \"turret only\", 0, 0, 0, "
        "true, true, 0, 0, 1)",
        "root.set_team_result(3, 4, false, \"teamlogostring\", \"teamname\", \"-:-:-\", \"turret only\", 0, 0, 0, "
        "true, true, 0, 0, 0)"};
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.set_team_result"), expected);
    EXPECT_EQ(hud->getTeamResult(3), 0);
    EXPECT_EQ(hud->getTeamResult(2), 1);
}

// The table's times as the log prints them (71.90, not 71.89), a car that never passed a gate a DNF without a
// gap, one point as "1 pt", and each column its own field so that the columns line up.
TEST_F(ResultHUDTest, TimesAreTheLogsHundredthsAndACarThatNeverStartedDidNotFinish) {
    KestruneVehiclePlayer* first = addDriver(0, "Vesper");
    KestruneVehiclePlayer* second = addDriver(1, "Quill");
    KestruneVehiclePlayer* third = addDriver(2, "Sable");
    // This driver gets neither a finish nor laps, so its counter stays as the race made it.
    KestruneVehiclePlayer* idle = addDriver(3, "Idle");
    (void)idle;
    finish(first, 71.9);
    finish(second, 72.35);
    // 80.004 s is 8000.4 hundredths and rounds down to 8000, which reads 01:20:00.
    finish(third, 80.004);
    ref_ptr<ResultHUD> hud = new ResultHUD();
    hud->showTeamResults();
    const std::vector<ScaleformValue> lines = hud->getMovie()->getArray(ResultHUD::kResultRows);
    ASSERT_EQ(lines.size(), 4u);
    // The comparison is anchored at the front and stops after the plus sign, so the size of the
    // gap is left open here.
    EXPECT_EQ(lines[0].text.rfind("1.  Vesper   01:11:90   +", 0), 0u) << lines[0].text;
    EXPECT_EQ(lines[1].text.rfind("2.  Quill   01:12:35   +", 0), 0u) << lines[1].text;
    EXPECT_NE(lines[2].text.find("01:20:00"), std::string::npos) << lines[2].text;
    // The space before the 1 belongs to the check: it rules out a longer number, and a plural
    // would end in "pts".
    EXPECT_EQ(lines[2].text.substr(lines[2].text.size() - 5), " 1 pt") << lines[2].text;
    EXPECT_EQ(lines[3].text, "4.  Idle   DNF   0 pts");
    const auto column = [&](const char* name) {
        std::vector<std::string> texts;
        for (const ScaleformValue& v : hud->getMovie()->getArray(name)) texts.push_back(v.text);
        return texts;
    };
    EXPECT_EQ(column(ResultHUD::kResultPlaces), (std::vector<std::string>{"1.", "2.", "3.", "4."}));
    EXPECT_EQ(column(ResultHUD::kResultNames), (std::vector<std::string>{"Vesper", "Quill", "Sable", "Idle"}));
    EXPECT_EQ(column(ResultHUD::kResultTimes), (std::vector<std::string>{"01:11:90", "01:12:35", "01:20:00", "DNF"}));
    // Idle is in last place, so back() is its row; the empty gap keeps the column as long as the
    // others.
    EXPECT_EQ(column(ResultHUD::kResultGaps).back(), "") << "no gap for a car that never started";
    EXPECT_EQ(column(ResultHUD::kResultPoints), (std::vector<std::string>{"3 pts", "2 pts", "1 pt", "0 pts"}));
    const std::vector<std::string> results = callsStarting(hud->getMovie(), "root.set_team_result");
    ASSERT_EQ(results.size(), 4u);
    // These lines are in team order, and index 3 is Idle's team as well as its place in the table.
    EXPECT_NE(results[3].find("\"DNF\", \"\""), std::string::npos) << results[3];
}

TEST_F(ResultHUDTest, TheChoiceIsTakenOnceAndOddTextsAreIgnored) {
    ref_ptr<ResultHUD> hud = new ResultHUD();
    hud->show(false);
    // Four callbacks wait in the queue together. "Continue" and "exit " do not match and are
    // passed over, so the later of the two valid entries, "exit", is the one that stays.
    for (const char* entry : {"continue", "exit", "Continue", "exit "}) {
        hud->getMovie()->raiseExternalInterface(MovieMenuEntries::kCallbackName, {ScaleformValue::ofText(entry)});
    }
    EXPECT_EQ(hud->takeSelection(), 0);
    deliverCallbacks();
    // Taking the choice also clears it, so the caller acts on it once; the second call gives 0.
    EXPECT_EQ(hud->takeChoice(), 2);
    EXPECT_EQ(hud->takeChoice(), 0);
    hud->getMovie()->raiseExternalInterface(MovieMenuEntries::kCallbackName, {ScaleformValue::ofText("continue")});
    deliverCallbacks();
    // On this screen "continue" is 3, not the 1 it is on the pause screen; "exit" is 2 on both.
    EXPECT_EQ(hud->takeSelection(), 3);
}

TEST_F(ResultHUDTest, ConfirmingRaisesTheHighlightedEntryAndTheMenuIsDroppedWhileHidden) {
    addDriver(0, "D0");
    ref_ptr<ResultHUD> hud = new ResultHUD();
    hud->show(false);
    hud->nextMenuEntry();
    hud->confirmSelection();
    deliverCallbacks();
    EXPECT_EQ(hud->takeChoice(), 2);
    hud->previousMenuEntry();
    hud->confirmSelection();
    // The countdown changes between the confirmation and its delivery, and must not disturb the
    // choice that is under way.
    hud->setCountdown(3);
    deliverCallbacks();
    EXPECT_EQ(hud->takeChoice(), 3);
    hud->setMovieHidden(true);
    hud->getMovie()->clearCalls();
    hud->nextMenuEntry();
    hud->confirmSelection();
    hud->setCountdown(2);
    deliverCallbacks();
    EXPECT_EQ(hud->takeChoice(), 0);
    // While hidden the menu steps, the confirmation and the countdown are all dropped before they
    // reach the movie.
    EXPECT_TRUE(hud->getMovie()->getCalls().empty());
    hud->showTeamResults();
    // The table is still filled while hidden, so it is ready when the screen is shown. One line is
    // sent, because team 0 is the one team with a player.
    EXPECT_EQ(callsStarting(hud->getMovie(), "root.set_team_result").size(), 1u);
}
}  // namespace
