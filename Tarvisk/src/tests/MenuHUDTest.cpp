// The menu HUD's screen states, frame, pages, popups, requests, pad and lists.
#include <gtest/gtest.h>

#include "FileIO/Settings.h"
#include "MenuHUDTestSupport.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"

namespace {

using MenuHUDPages = MenuHUDFixture;

TEST_F(MenuHUDPages, ConstructionRegistersTheCallbacksAndStartsAtHome) {
    // This is the number of names in kMenuMovieCallbacks; the two must be changed together.
    EXPECT_EQ(hud_->getCallbackCount(), 21u);
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::ROOT);
    EXPECT_TRUE(hud_->getUseAI());
    EXPECT_EQ(hud_->getCreateGameOption(), 0);
    EXPECT_EQ(hud_->getCurrentLobby().lobby_id_, 0u);
    EXPECT_EQ(movie().getPage(), "home");
}

TEST_F(MenuHUDPages, AMenuWithoutItsMovieRegistersNothingAndIgnoresEveryCall) {
    // makeHUD points links_ at the links of this second HUD. The hud_ from SetUp still exists, but
    // its links can no longer be reached through links_.
    ref_ptr<MenuHUD> blind = makeHUD(false);
    EXPECT_FALSE(blind->hasMovie());
    EXPECT_EQ(blind->getCallbackCount(), 0u);
    EXPECT_FALSE(blind->onMovieCallback("buttonClicked", {swf::Value::ofText("btn_Play")}));
    // These three calls give no result to check. The test passes if they return without a movie to
    // write to.
    blind->showErrorAndGoHome("gone");
    blind->onPadButton(MenuHUD::PAD_A);
    blind->update();
    EXPECT_TRUE(blind->describeScreen().empty());
    EXPECT_FALSE(blind->isPlaying());
}

TEST_F(MenuHUDPages, StateNamesAndInvalidValues) {
    // Value 1 lies between named states and still reads as INVALID, just like 8 and -1 on either
    // side of the range.
    const std::pair<int, const char*> cases[] = {
        {0, "IN_ACTIVE"},      {1, "INVALID"}, {2, "ROOT"},        {3, "GAMES_LIST"}, {4, "CREATE_GAME"},
        {5, "LOBBY_ENTERING"}, {6, "LOBBY"},   {7, "LOBBY_READY"}, {8, "INVALID"},    {-1, "INVALID"}};
    for (const auto& [state, name] : cases) EXPECT_STREQ(MenuHUD::menuScreenStateName(state), name) << state;
}

TEST_F(MenuHUDPages, TheOnlineStateFollowsTheLobbyStates) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    // The player's online state follows the page: 1 in the lobby, 2 once ready and 0 outside the
    // lobby pages.
    EXPECT_EQ(me->online_state, 1);
    // Entering a lobby leaves the timer at 99 with its display hidden. The variable starts at 1,
    // the value the check rejects, so it has to be overwritten for the test to pass.
    EXPECT_EQ(hud_->getReadyTimer(), 99);
    double visible = 1;
    ASSERT_TRUE(movie().getNumber("root.game_lobby.ready_timer.visible", visible));
    EXPECT_EQ(visible, 0);
    hud_->setMenuState(MenuHUD::LOBBY_READY);
    EXPECT_EQ(me->online_state, 2);
    // An update while ready must leave the 2 in place and not fall back to the plain lobby value.
    hud_->update();
    EXPECT_EQ(me->online_state, 2);
    hud_->setMenuState(MenuHUD::GAMES_LIST);
    hud_->update();
    EXPECT_EQ(me->online_state, 0);
}

TEST_F(MenuHUDPages, GoingHomeTurnsASpectatorIntoADriverOnly) {
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 3);
    hud_->updatePlayerData(me);
    // The menu has been at ROOT since construction, so the class has to be changed whenever ROOT
    // is set, not just when the state differs from the one before.
    hud_->setMenuState(MenuHUD::ROOT);
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_DRIVER);
    // The same call with a shooter shows that the role of a playing member is kept; the spectator
    // alone is converted.
    me->player_class = GamePlayerDescription::PC_SHOOTER;
    hud_->setMenuState(MenuHUD::ROOT);
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_SHOOTER);
}

TEST_F(MenuHUDPages, AStateChangeShowsUntilTheNextUpdate) {
    hud_->update();
    hud_->setMenuState(MenuHUD::GAMES_LIST);
    EXPECT_EQ(hud_->getPreviousMenuState(), MenuHUD::ROOT);
    // The update brings the previous state level with the current one. Until then the two differ,
    // and that difference is how a change of page can be noticed for one frame.
    hud_->update();
    EXPECT_EQ(hud_->getPreviousMenuState(), MenuHUD::GAMES_LIST);
}

TEST_F(MenuHUDPages, ButtonRequestsLastOneFrame) {
    // The state is the page the button is clicked on, and the flag is the one request it should
    // raise there.
    struct Case {
        const char* button;
        int state;
        int flag;
    };
    const Case cases[] = {{"btn_Update_List", MenuHUD::GAMES_LIST, MenuHUD::EVT_REFRESH_LIST},
                          {"btn_Cancel_Waiting", MenuHUD::LOBBY_ENTERING, MenuHUD::EVT_CANCEL_WAITING},
                          {"btn_Ok", MenuHUD::ROOT, MenuHUD::EVT_POPUP_CONFIRMED},
                          {"btn_Play", MenuHUD::ROOT, MenuHUD::EVT_QUICK_MATCH},
                          {"btn_HostGame", MenuHUD::ROOT, MenuHUD::EVT_CREATE_GAME},
                          {"btn_LeaveLobby", MenuHUD::LOBBY, MenuHUD::EVT_LEAVE_LOBBY},
                          {"btn_Driver", MenuHUD::ROOT, MenuHUD::EVT_ROLE_CHANGED}};
    for (const Case& c : cases) {
        hud_->setMenuState(c.state);
        // This update drops the flags left by the case before and settles the state change, so the
        // click starts from a frame with no requests.
        hud_->update();
        click(c.button);
        for (int f = 0; f < MenuHUD::EVT_COUNT; ++f) {
            // Every flag is compared, not just the expected one, so a button that raises a second
            // request fails as well.
            EXPECT_EQ(hud_->getEventFlag(f), f == c.flag) << c.button << " flag " << f;
        }
        hud_->update();
        EXPECT_FALSE(hud_->getEventFlag(c.flag)) << c.button;
    }
}

TEST_F(MenuHUDPages, ButtonNamesMatchWholeAndEveryButtonButReadySounds) {
    // A wrong capital and a trailing blank are both enough to miss btn_Play, yet each click still
    // plays the ordinary button sound.
    click("btn_play");
    click("btn_Play ");
    EXPECT_FALSE(hud_->getEventFlag(MenuHUD::EVT_QUICK_MATCH));
    EXPECT_EQ(links_->sounds_, (std::vector<std::string>{"main_button", "main_button"}));
    enterLobbyAsDriver();
    // Cleared so that the comparison below sees the sound of btn_Ready alone.
    links_->sounds_.clear();
    click("btn_Ready");
    EXPECT_EQ(links_->sounds_, std::vector<std::string>{"set_ready"});
    // The session is ended before the game quits; the recorded order of the two requests is part
    // of the check.
    click("btn_Exit");
    EXPECT_EQ(links_->requests_, (std::vector<std::string>{"endSession", "quit"}));
}

TEST_F(MenuHUDPages, ErrorsTakeTheMenuHomeAndTheQueueShowsOneNotificationPerConfirmation) {
    // A quick match puts up a search popup at once, which the error below has to replace.
    hud_->startQuickMatch();
    ASSERT_EQ(movie().getPopups().size(), 1u);
    EXPECT_EQ(movie().getPopups()[0].text, "Searching Best Match...");
    hud_->showErrorAndGoHome("searching best match failed");
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::ROOT);
    EXPECT_EQ(movie().getPage(), "home");
    // Still one popup: the error takes the place of the search message and does not stack on top
    // of it.
    ASSERT_EQ(movie().getPopups().size(), 1u);
    EXPECT_EQ(movie().getPopups()[0].kind, "error");
    EXPECT_EQ(movie().getPopups()[0].text, "searching best match failed");
    // The confirmation does two things: it closes the popup and raises a flag that lasts until the
    // next update.
    click("btn_Ok");
    EXPECT_TRUE(movie().getPopups().empty());
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_POPUP_CONFIRMED));
    hud_->update();
    EXPECT_FALSE(hud_->getEventFlag(MenuHUD::EVT_POPUP_CONFIRMED));
}

TEST_F(MenuHUDPages, CareerMessagesAreQueuedWeaponsFirstAndShownInTurn) {
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1);
    me->score_credits = 300;
    hud_->updatePlayerData(me);
    // Weapon ids 1, 7 and 8 are the types 1, 11 and 12 (100 was affordable before the race); cars 1 and 11
    // are the unowned ones of two classes, and only car 1 costs what became affordable.
    TechSettings tech(2, techTables({900, 250, 900, 900, 900, 900, 900, 300, 100, 900}, {0, 0, 0, 0, 280, 900}));
    links_->highest_level_ = 9;
    // The player holds 300 credits after gaining 200, so 100 were there before the race. An item
    // is announced when its price lies above 100 and at most at 300: the weapons at 250 and 300
    // and the car at 280 qualify, the weapon at 100 and everything at 900 do not.
    ref_ptr<LocalPlayerRaceResults> results = new LocalPlayerRaceResults();
    results->points_gained_ = 200;
    results->new_level_ = 10;
    // This notification is already on screen when the career messages arrive, so all four wait
    // behind it and it is not counted itself. The first btn_Ok closes it and brings up the first
    // weapon.
    hud_->showNotification("Well done", "Race over");
    hud_->showCareerUpdate(results);
    EXPECT_EQ(hud_->getQueuedMessageCount(), 4u);
    const std::string expected[] = {"Weapon available", "Weapon available", "Car available", "Last Level reached"};
    for (const std::string& title : expected) {
        click("btn_Ok");
        // One popup after each confirmation: the next message replaces the last, and the queue is
        // never shown all at once.
        ASSERT_EQ(movie().getPopups().size(), 1u);
        EXPECT_EQ(movie().getPopups()[0].title, title);
    }
    // The loop ends with the last-level message still open. It is due because the new level 10 has
    // reached beyond the highest level of 9 set in the links.
    EXPECT_NE(movie().getPopups()[0].text.find("level 10, the last level of Brennic1."), std::string::npos);
    click("btn_Ok");
    EXPECT_TRUE(movie().getPopups().empty());
    const MenuHUDMovie::Call* summary = movie().last("root.showCareerUpdate");
    ASSERT_NE(summary, nullptr);
    // The fifth argument of the summary call carries the points gained in the race.
    EXPECT_EQ(summary->args[4].integer, 200);
}

TEST_F(MenuHUDPages, PlayerDataCarriesTheTruncatedProgressAndKeepsTheChangeTimeForANewName) {
    // 0.995 of the way is 99.5 percent, which is cut to 99; rounding would show a full 100 before
    // the level is reached.
    links_->xp_factor_ = 0.995f;
    ref_ptr<GamePlayerDescription> me = player("Me", 1, 1);
    hud_->updatePlayerData(me);
    const MenuHUDMovie::Members* data = movie().getObject("root1.player_data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->size(), 7u);
    EXPECT_EQ(data->back().first, "level_progress");
    EXPECT_EQ(data->back().second.integer, 99);
    EXPECT_EQ(MenuHUD::getSlotChangeTime(*me), 100.0);
    // The clock moves on so that a kept time and a fresh one can be told apart. A new name keeps
    // the 100, and a new team takes the 150.
    links_->now_ = 150.0;
    // A copy is changed, not the object already handed over, so the HUD still has the old values
    // to compare the new ones with.
    ref_ptr<GamePlayerDescription> renamed = new GamePlayerDescription(*me);
    renamed->player_name = "Renamed";
    hud_->updatePlayerData(renamed);
    EXPECT_EQ(MenuHUD::getSlotChangeTime(*renamed), 100.0);
    ref_ptr<GamePlayerDescription> moved = new GamePlayerDescription(*renamed);
    // The team decides the player's slot, so this change does restart the time.
    moved->team_id = 2;
    hud_->updatePlayerData(moved);
    EXPECT_EQ(MenuHUD::getSlotChangeTime(*moved), 150.0);
    hud_->refreshPlayerData();
    EXPECT_EQ(movie().getObject("root1.player_data")->size(), 6u);  // no progress on a refresh
}

TEST_F(MenuHUDPages, TechTreePagesAndTwoHandlersOfOneName) {
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1);
    hud_->updatePlayerData(me);
    const char* set = TechTreeHUD::kSetButtonPath;
    hud_->onMovieCallback("TechTreeOpen", {swf::Value::ofInteger(1)});
    // One write for each of ten set buttons. The count adds up over the whole test, so the 10
    // checked further down means that the car page wrote none.
    EXPECT_EQ(movie().count(set), 10u);
    EXPECT_FALSE(hud_->getTechTree().isShowingCars());
    hud_->onMovieCallback("TechTreeOpen", {swf::Value::ofInteger(0)});
    EXPECT_TRUE(hud_->getTechTree().isShowingCars());
    EXPECT_EQ(hud_->getTechTree().getPlayerDescription().get(), me.get());
    hud_->onMovieCallback("TechTreeOpen", {swf::Value::ofInteger(2)});  // no such page
    EXPECT_TRUE(hud_->getTechTree().isShowingCars());
    EXPECT_EQ(movie().count(set), 10u);  // no car setup here: an empty car page
    // Each set bit is an owned vehicle type, here 0, 10 and 20, one for stepping to in turn.
    me->holding_cars = (1ull << 0) | (1ull << 10) | (1ull << 20);
    hud_->setGameClass(0);
    hud_->addMovieCallback("stepTwice", &MenuHUD::onSelectVehicleNext);
    // The same handler is added twice under one name on purpose. Both entries are kept, so the
    // count goes from 21 to 23, and one call from the movie runs the handler twice.
    hud_->addMovieCallback("stepTwice", &MenuHUD::onSelectVehicleNext);
    EXPECT_EQ(hud_->getCallbackCount(), 23u);
    hud_->onMovieCallback("stepTwice", {});
    // A single step would have stopped at 10; reaching 20 shows that both entries ran.
    EXPECT_EQ(me->vehicle_type, 20);
}

TEST_F(MenuHUDPages, TheLevelListCountsFromTheGameConfiguration) {
    // The last index is the number of levels less one, but not below 0, so an empty configuration
    // gives the same 0 as a single level.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {3, 2}};
    for (const auto& [count, last] : cases) {
        Settings config;
        for (int i = 0; i < count; ++i) config.set(Settings::indexedKey("Level", i), std::string("yard"));
        EXPECT_EQ(MenuHUD::getLastLevelIndex(config), last) << count;
    }
}

TEST_F(MenuHUDPages, CreatingAGameDrawsLevelZeroToTwoAndOnlyFromTheHomePages) {
    // The seeds include 0 and both ends of the signed and unsigned ranges, where the arithmetic is
    // most likely to go astray.
    for (uint32_t seed : {0u, 1u, 12345u, 0x7FFFFFFFu, 0xFFFFFFFFu, 2000000000u}) {
        MenuHUD::setRandomSeed(seed);
        hud_->setMenuState(MenuHUD::ROOT);
        hud_->createGame();
        // One game takes exactly one step of the generator, in unsigned arithmetic that wraps at
        // 32 bits. 12345 becomes 207482415, 0xFFFFFFFF wraps to 4294950489, and 0 stays 0.
        EXPECT_EQ(MenuHUD::getRandomSeed(), seed * 16807u);
        // A generator value above 0x7FFFFFFF would be negative as a signed number, so the lower
        // bound matters as much as the upper one.
        EXPECT_GE(hud_->getSelectedLevelIndex(), 0);
        EXPECT_LE(hud_->getSelectedLevelIndex(), 2);
        EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY_ENTERING);
    }
    // Flags left by the loop are cleared here. The state stays LOBBY_ENTERING, from which the
    // button must neither raise its request nor draw another random number.
    hud_->update();
    const uint32_t seed = MenuHUD::getRandomSeed();
    click("btn_CreateGame");
    EXPECT_FALSE(hud_->getEventFlag(MenuHUD::EVT_CREATE_GAME));
    EXPECT_EQ(MenuHUD::getRandomSeed(), seed);
}

TEST_F(MenuHUDPages, JoiningNeedsASelectedGame) {
    LobbyDescription a;
    a.lobby_id_ = 5;
    a.game_name_ = "A";
    a.level_id_ = 2;
    hud_->setGamesList({a});
    // The argument is a position in the games list, not a lobby id.
    hud_->onMovieCallback("setSelectedServer", {swf::Value::ofInteger(0)});
    EXPECT_EQ(hud_->getCurrentLobby().lobby_id_, 5u);
    // Selecting nothing clears the lobby id alone. The other fields, such as the name, stay, so an
    // id of 0 is what marks that no game is selected.
    hud_->onMovieCallback("setSelectedServer", {swf::Value::ofInteger(-1)});
    EXPECT_EQ(hud_->getCurrentLobby().lobby_id_, 0u);
    EXPECT_EQ(hud_->getCurrentLobby().game_name_, "A");
    hud_->update();
    // With the id at 0 the click raises no request, shows the games list and reports the failure
    // in a popup.
    click("btn_Join");
    EXPECT_FALSE(hud_->getEventFlag(MenuHUD::EVT_JOIN_GAME));
    EXPECT_EQ(movie().getPage(), "games_list");
    ASSERT_FALSE(movie().getPopups().empty());
    EXPECT_EQ(movie().getPopups().back().text, "unable to join lobby");
    // The error popup has not been confirmed at this point, and joining works all the same once a
    // game is selected.
    hud_->onMovieCallback("setSelectedServer", {swf::Value::ofInteger(0)});
    click("btn_Join");
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_JOIN_GAME));
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY_ENTERING);
}

TEST_F(MenuHUDPages, LevelAndClassChoicesOfANewGame) {
    hud_->onMovieCallback("selectedMapIndex", {swf::Value::ofInteger(4)});
    EXPECT_EQ(hud_->getSelectedLevelIndex(), 4);  // no player yet: taken as given
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1);
    me->score_tier = 1;
    hud_->updatePlayerData(me);
    hud_->onMovieCallback("selectedMapIndex", {swf::Value::ofInteger(4)});
    // With a player known, the choice is limited by the score tier: 4 is cut to 1.
    EXPECT_EQ(hud_->getSelectedLevelIndex(), 1);
    // The tier is unsigned, so -1 is stored as 0xFFFFFFFF. It must count as below the lowest tier
    // and give level 0, not let every level through.
    me->score_tier = static_cast<uint32_t>(-1);
    hud_->onMovieCallback("selectedMapIndex", {swf::Value::ofInteger(4)});
    EXPECT_EQ(hud_->getSelectedLevelIndex(), 0);
    hud_->onMovieCallback("selectedClassIndex", {swf::Value::ofInteger(1)});
    // The option is the index less one, so index 1 gives 0 and index 0 gives -1.
    EXPECT_EQ(hud_->getCreateGameOption(), 0);
    hud_->onMovieCallback("selectedClassIndex", {swf::Value::ofInteger(0)});
    EXPECT_EQ(hud_->getCreateGameOption(), -1);
    // A call without its argument leaves the option as it was.
    hud_->onMovieCallback("selectedClassIndex", {});
    EXPECT_EQ(hud_->getCreateGameOption(), -1);
}

TEST_F(MenuHUDPages, TheGamesListKeepsTheCurrentLobbyAndShowsAtMostForty) {
    hud_->setMenuState(MenuHUD::GAMES_LIST);
    // One entry more than the list shows, so the cut at 40 is seen.
    std::vector<LobbyDescription> list(41);
    for (size_t i = 0; i < list.size(); ++i) {
        // Ids start at 100 because an id of 0 stands for no lobby.
        list[i].lobby_id_ = 100 + i;
        list[i].game_name_ = "game " + std::to_string(i);
        list[i].member_count_ = 3;
    }
    hud_->setGamesList(list);
    ASSERT_NE(movie().getArray("root.games_list.server_list_"), nullptr);
    EXPECT_EQ(movie().getArray("root.games_list.server_list_")->size(), 40u);
    EXPECT_EQ(hud_->getCurrentLobby().lobby_id_, 100u);  // the first became current
    double selected = 0;
    ASSERT_TRUE(movie().getNumber("root.games_list.selected_list_entry", selected));
    // The first game became the current lobby on its own, but no row is marked, since no lobby was
    // current when the list came in.
    EXPECT_EQ(selected, -1);
    list[0].member_count_ = 5;
    // The current lobby, id 100, now sits in the second row. The selection follows the id to row
    // 1, and the lobby's member count is refreshed from 3 to 5.
    hud_->setGamesList({list[3], list[0]});
    movie().getNumber("root.games_list.selected_list_entry", selected);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(hud_->getCurrentLobby().member_count_, 5u);
    // A reference into the movie's record, which the next setGamesList replaces, so the row is
    // read before that call.
    const MenuHUDMovie::Members& row = movie().getArray("root.games_list.server_list_")->at(1);
    EXPECT_EQ(row[1].second.text, "C1");
    EXPECT_EQ(row[2].second.text, "5/8");
    EXPECT_EQ(row[3].second.text, "in lobby");
    hud_->setGamesList({});
    // An empty list still gets one row, which carries the message, and the current lobby id goes
    // back to 0.
    ASSERT_EQ(movie().getArray("root.games_list.server_list_")->size(), 1u);
    EXPECT_EQ(movie().getArray("root.games_list.server_list_")->at(0)[0].second.text, "no games");
    EXPECT_EQ(hud_->getCurrentLobby().lobby_id_, 0u);
}

TEST_F(MenuHUDPages, LobbyChangesReachTheMovieOnlyOnTheLobbyPages) {
    LobbyDescription changed;
    changed.lobby_id_ = 9;
    changed.level_id_ = 2;
    changed.use_ai_ = false;
    // On the home page the change is stored in the current lobby, but the movie's map field is not
    // written.
    hud_->updateLobbyDescription(changed);
    EXPECT_EQ(movie().count("root.game_lobby.map"), 0u);
    EXPECT_EQ(hud_->getCurrentLobby().level_id_, 2);
    enterLobbyAsDriver();
    changed.level_id_ = 1;
    changed.use_ai_ = true;
    // On the lobby page the same kind of change does reach the movie, and the AI setting returns
    // to true along with it.
    hud_->applyJoinedLobbyParams(changed);
    double map = 0;
    ASSERT_TRUE(movie().getNumber("root.game_lobby.map", map));
    EXPECT_EQ(map, 1);
    EXPECT_TRUE(hud_->getUseAI());
}

TEST_F(MenuHUDPages, TheReadyTimerShowsMinusOneForNoneAndClosesTheTeamPopupAtTwo) {
    // From 60 seconds up there is no countdown, shown as -1. Below that the fraction is cut, so
    // 59.9 gives 59 and 0.5 gives 0, and a time already past stays at 0.
    const std::pair<double, int> remaining[] = {{120.0, -1}, {60.0, -1}, {59.9, 59}, {3.0, 3}, {0.5, 0}, {-2.0, 0}};
    for (const auto& [seconds, shown] : remaining) EXPECT_EQ(MenuHUD::readyTimerFor(seconds), shown) << seconds;
    // Any negative value is shown as -1, while the getter still returns the value that was set.
    hud_->setReadyTimer(-5);
    EXPECT_EQ(movie().getShownReadyTimer(), -1);
    EXPECT_EQ(hud_->getReadyTimer(), -5);

    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    // The popup needs a partner: this player shares team 0, and its guid 2 is the key of the timer
    // offset set next.
    hud_->setRemotePlayers({player("Blue", 0, 2, 2)});
    links_->offsets_[2] = 0.02;
    hud_->onMovieCallback("showTeamPopup", {});
    ASSERT_TRUE(hud_->isTeamPopupOpen());
    hud_->setReadyTimer(3);
    EXPECT_TRUE(hud_->isTeamPopupOpen());
    hud_->setReadyTimer(2);
    EXPECT_FALSE(hud_->isTeamPopupOpen());
    EXPECT_TRUE(movie().getPopups().empty());
}

TEST_F(MenuHUDPages, ReadyGlowNeedsMoreThanFiveSecondsInTheLobby) {
    enterLobbyAsDriver();
    // Each update now counts for a second. Five of them make exactly 5000 ms, which is not yet
    // enough, and the sixth passes the limit.
    links_->frame_ms_ = 1000.0f;
    for (int i = 0; i < 5; ++i) hud_->update();
    double glow = 1;
    ASSERT_TRUE(movie().getNumber("_root.game_lobby.set_ready_glowpulse", glow));
    EXPECT_EQ(glow, 0);  // exactly 5000 ms
    hud_->update();
    movie().getNumber("_root.game_lobby.set_ready_glowpulse", glow);
    EXPECT_EQ(glow, 1);
    // Once the player is ready there is nothing left to remind them of, so the glow goes off at
    // the next update.
    hud_->toggleReady();
    hud_->update();
    movie().getNumber("_root.game_lobby.set_ready_glowpulse", glow);
    EXPECT_EQ(glow, 0);
}

TEST_F(MenuHUDPages, PadButtonsAreThePagesOwnRequests) {
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1, 1);
    hud_->updatePlayerData(me);
    press(PAD_Button_A_down);
    EXPECT_FALSE(hud_->getEventFlag(MenuHUD::EVT_CREATE_GAME));  // not on screen: a race may run over it
    hud_->show(false);
    // Releasing A and pressing B are both ignored on the home page; only a press of A hosts.
    press(PAD_Button_A_up);
    press(PAD_Button_B_down);
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::ROOT);
    press(PAD_Button_A_down);
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_CREATE_GAME));  // home: host
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY_ENTERING);

    LobbyDescription lobby;
    lobby.lobby_id_ = 3;
    hud_->enterLobby(lobby);
    // The update clears the request raised on the home page, so the flag checked below can only
    // come from the Start press.
    hud_->update();
    press(PAD_Button_Start_down);
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY_READY);  // lobby: ready
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_READY_TOGGLED));
    // A toggles as Start does, so a second press takes the ready state back.
    press(PAD_Button_A_down);
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY);

    me->holding_cars = (1ull << 0) | (1ull << 10) | (1ull << 20);
    press(PAD_Hat_Down_down);
    EXPECT_EQ(me->vehicle_type, 10);
    // Sent with a different channel and pad index than press uses, and it still steps back from 10
    // to 0.
    messages_.sendMessage(makePadMessage(PAD_Hat_Up_down, PAD_CHANNEL_ANY, 1), true);  // another pad
    EXPECT_EQ(me->vehicle_type, 0);
    // A hidden movie must not react: with the press taken, the type would have gone to 10 again.
    hud_->setMovieHidden(true);
    press(PAD_Hat_Down_down);
    EXPECT_EQ(me->vehicle_type, 0);
}

// The keyboard reaches every page the pad does: Return confirms as A does, and the arrow keys, which the
// keyboard sends as the stick's nudges, step as the d-pad does; a stick's nudge from any pad steps too.
TEST_F(MenuHUDPages, ReturnAndTheArrowKeysActAsThePadsButtons) {
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1, 1);
    hud_->updatePlayerData(me);
    hud_->show(false);
    // The HUD has been shown first, as with the pad, since input messages are ignored before that.
    messages_.sendMessage(new MsgKeyboardDown(13, 13), true);
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_CREATE_GAME));  // home: host
    LobbyDescription lobby;
    lobby.lobby_id_ = 3;
    hud_->enterLobby(lobby);
    hud_->update();
    me->holding_cars = (1ull << 0) | (1ull << 10) | (1ull << 20);
    // Stepping down goes from type 0 to the next owned type, 10, and stepping up returns to 0.
    press(PAD_Left_Stick_Down);
    EXPECT_EQ(me->vehicle_type, 10);
    messages_.sendMessage(makePadMessage(PAD_Left_Stick_Up, PAD_CHANNEL_ANY, 1), true);
    EXPECT_EQ(me->vehicle_type, 0);
    messages_.sendMessage(new MsgKeyboardDown(32, 32), true);  // a key that is no menu key
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY);
    messages_.sendMessage(new MsgKeyboardDown(13, 13), true);
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY_READY);  // lobby: ready
}

TEST_F(MenuHUDPages, PadConfirmationClosesAnErrorFirst) {
    hud_->showError("disconnected from lobby");
    // The button is handed straight to the menu, so the HUD need not be shown here as it must be
    // for input messages. The first press is used up by the popup and hosts nothing.
    hud_->onPadButton(MenuHUD::PAD_A);
    EXPECT_TRUE(movie().getPopups().empty());
    EXPECT_FALSE(hud_->getEventFlag(MenuHUD::EVT_CREATE_GAME));
    hud_->onPadButton(MenuHUD::PAD_A);
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_CREATE_GAME));
}

TEST_F(MenuHUDPages, TheHomePageShowsTheNameTeamColourAndVersion) {
    hud_->setVersionText("1.0.13");
    ref_ptr<GamePlayerDescription> me = player("Me", 2, 1);
    // Each colour part is scaled to 255 and cut: 1.0 gives ff, and 0.5 gives 127.5 and so 7f.
    me->color.x = 1.0f;
    me->color.z = 0.5f;
    hud_->updatePlayerData(me);
    hud_->update();
    const std::vector<std::string> lines = hud_->describeScreen();
    // The five lines below are read by position, so a shorter list has to stop the test here.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "page home");
    EXPECT_EQ(lines[1], "state ROOT");
    EXPECT_EQ(lines[2], "team 2 colour #ff007f");
    EXPECT_EQ(lines[3], "player name=\"Me\" rank=1 tier=1 xp=0 money=0 credits=0 level_progress=0");
    EXPECT_EQ(lines[4], "version 1.0.13");
}

TEST_F(MenuHUDPages, TheScreenReadsAsTheMovieWouldShowIt) {
    hud_->setVersionText("1.0.13");
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    // A slot is twice the team, plus one for the shooter. The bot in team 1 lands in slot 3, and
    // slot 1 stays empty as team 0 has no shooter.
    ref_ptr<GamePlayerDescription> bot = player("Bot", 1, 2, 0, 1);
    bot->online_state = 2;
    hud_->setLobbyAIPlayers({bot});
    hud_->setReadyTimer(3);
    hud_->update();
    const std::vector<std::string> lines = hud_->describeScreen();
    // Whole lines are compared and their order is not, so a further line may appear without
    // breaking the test.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("page lobby")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has("state LOBBY"));
    EXPECT_TRUE(has("version 1.0.13"));
    EXPECT_TRUE(has("lobby \"Me's game\""));
    EXPECT_TRUE(has("slot 0 driver \"Me\" level 1"));
    EXPECT_TRUE(has("slot 3 shooter \"Bot\" level 1 ready"));
    EXPECT_TRUE(has("slot 1 shooter empty"));
    EXPECT_TRUE(has("countdown 3"));
}

}  // namespace
