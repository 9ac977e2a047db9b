// The menu HUD's lobby: players and ready tests, slots, conflicts, the car
// and weapon choice, purchases, chat, settings and the team panels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FileIO/Settings.h"
#include "EngineCore/TextConsole.h"
#include "MenuHUDTestSupport.h"
#include "Tarvisk/vehicle/weapons/WeaponType.h"

namespace {

using MenuHUDLobby = MenuHUDFixture;

// Two records are checked: the one the test's movie keeps and the one the HUD's own movie instance
// keeps. The sizes are compared for equality with their limits, not merely for staying below them,
// so the test also proves that the frames filled both records and that older entries had to make
// room.
TEST_F(MenuHUDLobby, ALobbyWaitedInForLongKeepsOnlyTheLastCallsAndShowsTheLatest) {
    enterLobbyAsDriver();
    // The lobby writes its team panels and timer every frame: some thousands of frames are many times the record.
    const int frames = 3000;
    for (int frame = 0; frame < frames; ++frame) {
        hud_->update();
        // The timer runs from 10 to 59 and starts again every 50 frames, so neighbouring frames
        // never send the same value. The last frame is 2999, and 2999 % 50 + 10 = 59. A record
        // that dropped its newest entries instead of its oldest would show another number.
        hud_->setReadyTimer(frame % 50 + 10);
    }
    EXPECT_EQ(movie().getCalls().size(), MenuHUDMovie::kMaxCalls);
    EXPECT_EQ(movie().getShownReadyTimer(), (frames - 1) % 50 + 10);
    const MenuHUDMovie::Call* timer = movie().last("root.game_lobby.setReadyTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->args, std::vector<swf::Value>{swf::Value::ofInteger((frames - 1) % 50 + 10)});
    EXPECT_EQ(movie().getPage(), "lobby");
    const ref_ptr<ScaleformMovieInstance> instance = hud_->getMovie();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->getCalls().size(), ScaleformMovieInstance::kMaxCalls);
    EXPECT_EQ(instance->getInvocations().size(), swf::MovieState::kMaxInvocations);
}

TEST_F(MenuHUDLobby, EnteringALobbyShowsItsOwnNameAtOnce) {
    hud_->updatePlayerData(player("Me", 0, 1, 1));
    // The lobby id stays 9 for both rounds and only the name changes. A HUD that took an equal id
    // as a sign that nothing changed would still show "Ridge run" in the second round.
    for (const char* name : {"Ridge run", "Harbour sprint"}) {
        LobbyDescription lobby;
        lobby.lobby_id_ = 9;
        lobby.game_name_ = name;
        lobby.member_count_ = 1;
        hud_->enterLobby(lobby);
        EXPECT_EQ(movie().getText("root.game_lobby.lobby_name"), name) << "not the lobby shown before";
    }
}

// Remote, Twin and BotA all sit on team 1 as class 1, so the lookup has to choose. It gives
// Remote: remote players come before AI players, and within a list the first match wins. An AI
// player is found only where no human matches, as BotB is on team 2 with class 2.
TEST_F(MenuHUDLobby, FindLobbyEntryLooksAtTheLocalThenRemoteThenAIPlayers) {
    ref_ptr<GamePlayerDescription> remote = player("Remote", 1, 1, 2);
    ref_ptr<GamePlayerDescription> twin = player("Twin", 1, 1, 3);
    ref_ptr<GamePlayerDescription> aiOnRemote = player("BotA", 1, 1, 0, 1);
    ref_ptr<GamePlayerDescription> ai = player("BotB", 2, 2, 0, 1);
    hud_->setRemotePlayers({remote, twin});
    hud_->setLobbyAIPlayers({aiOnRemote, ai});
    EXPECT_EQ(hud_->findLobbyEntry(1, 1), nullptr);  // no local player yet
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 2, 1);
    hud_->updatePlayerData(me);
    // The expected entry is compared by address, so a different player with the same team and
    // class would fail. The last two cases, 0/1 and 3/2, have no player at all and must give null.
    struct Case {
        int team, playerClass;
        GamePlayerDescription* expected;
    };
    const Case cases[] = {{0, 2, me.get()}, {1, 1, remote.get()}, {2, 2, ai.get()}, {0, 1, nullptr}, {3, 2, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(hud_->findLobbyEntry(c.team, c.playerClass).get(), c.expected) << c.team << "/" << c.playerClass;
    }
}

// An online_state of 2 counts as ready and 1 does not. The bot's state is left as it was made
// throughout, so if AI players were counted, the case where both humans are ready could not be
// told from one that waits for the bot.
TEST_F(MenuHUDLobby, ReadyTestsCountTheLocalAndRemotePlayersOnly) {
    ref_ptr<GamePlayerDescription> remote = player("Remote", 1, 1, 2);
    ref_ptr<GamePlayerDescription> ai = player("Bot", 2, 1, 0, 1);
    hud_->setRemotePlayers({remote});
    hud_->setLobbyAIPlayers({ai});
    remote->online_state = 2;
    EXPECT_FALSE(hud_->isAnyPlayerReady());  // both need a local player
    EXPECT_FALSE(hud_->areAllPlayersReady());
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1, 1);
    hud_->updatePlayerData(me);
    struct Case {
        int mine, theirs;
        bool any, all;
    };
    const Case cases[] = {{1, 1, false, false}, {2, 1, true, false}, {1, 2, true, false}, {2, 2, true, true}};
    for (const Case& c : cases) {
        me->online_state = c.mine;
        remote->online_state = c.theirs;
        EXPECT_EQ(hud_->isAnyPlayerReady(), c.any) << c.mine << c.theirs;
        EXPECT_EQ(hud_->areAllPlayersReady(), c.all) << c.mine << c.theirs;
    }
    // With no remote players left, the local player's own state decides alone, so a single ready
    // player counts as everyone being ready.
    hud_->setRemotePlayers({});
    me->online_state = 2;
    EXPECT_TRUE(hud_->areAllPlayersReady());
}

// A slot number is team * 2 + class - 1: Synced on team 1 with class 1 is slot 2, and BotB on team
// 3 with class 2 is slot 7. What a slot shows and whether it is taken are separate questions, and
// the unsynchronised player and the bot give opposite answers to them.
TEST_F(MenuHUDLobby, SlotsShowSynchronisedMembersAndAIOnlyInFreeSlots) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    ref_ptr<GamePlayerDescription> synced = player("Synced", 1, 1, 2);
    ref_ptr<GamePlayerDescription> unsynced = player("Unsynced", 2, 1, 3);
    ref_ptr<GamePlayerDescription> botOnMe = player("BotA", 0, 1, 0, 1);
    ref_ptr<GamePlayerDescription> bot = player("BotB", 3, 2, 0, 1);
    // An entry in offsets_ under a player's id is what makes that player synchronised. Player 3
    // gets none, so slot 4 stays blank although that player is in the list.
    links_->offsets_[2] = 0.05;
    hud_->setRemotePlayers({synced, unsynced});
    hud_->setLobbyAIPlayers({botOnMe, bot});
    EXPECT_EQ(movie().getSlot(0).name, "Me");
    EXPECT_EQ(movie().getSlot(0).who, 1);
    EXPECT_EQ(movie().getSlot(2).name, "Synced");
    EXPECT_EQ(movie().getSlot(2).who, 2);
    EXPECT_EQ(movie().getSlot(4).who, 0);  // not synchronised yet
    EXPECT_EQ(movie().getSlot(7).name, "BotB");
    EXPECT_TRUE(hud_->isSlotTaken(4));   // but it holds the slot
    EXPECT_FALSE(hud_->isSlotTaken(7));  // AI never does
    // A spectator holds no slot, so slot 0 falls to BotA, who was placed on the same team and
    // class all along but was hidden behind the local player. The slots have to be redrawn by hand
    // here because the description is changed directly.
    me->player_class = GamePlayerDescription::PC_SPECTATOR;
    hud_->updateLobbySlots();
    EXPECT_EQ(movie().getSlot(0).name, "BotA");
}

// The pictures are taken from the configuration as a whole or not at all. Seven entries are one
// short of the eight slots, so even the first picture is a built-in one; nine entries are enough,
// and the first eight are used.
TEST_F(MenuHUDLobby, AIPicturesComeFromTheConfigurationOnlyWithEightPlayers) {
    Settings config;
    Settings ai;
    for (int i = 0; i < 9; ++i) {
        Settings entry;
        entry.set("user_pic", "pics/ai" + std::to_string(i) + ".png");
        if (i < 7) ai.setIndexedSetting("ai_player", i, entry);
    }
    config.set("ai_config", ai, false);
    const std::array<std::string, MenuHUD::kSlots> builtIn = MenuHUD::getAIAvatarPictures(config);
    EXPECT_EQ(builtIn[0], "terrain/Zezaze_Vodoz0i.png");
    EXPECT_EQ(builtIn[7], "terrain/RidiRovared.png");
    for (int i = 7; i < 9; ++i) {
        Settings entry;
        entry.set("user_pic", "pics/ai" + std::to_string(i) + ".png");
        ai.setIndexedSetting("ai_player", i, entry);
    }
    config.set("ai_config", ai, false);
    const std::array<std::string, MenuHUD::kSlots> named = MenuHUD::getAIAvatarPictures(config);
    EXPECT_EQ(named[0], "pics/ai0.png");
    EXPECT_EQ(named[7], "pics/ai7.png");  // the ninth entry does not count

    enterLobbyAsDriver();
    hud_->setLobbyAIPlayers({player("BotShooter", 2, 2, 0, 1)});
    // The bot sits in slot 2 * 2 + 2 - 1 = 5, which the movie calls avatar_player6 because its
    // names count from one. The picture index is 6, not 5, so the picture array must not be
    // indexed by slot number.
    EXPECT_EQ(movie().getImage("avatar_player6"), hud_->getAIAvatarPictures()[6]);  // team 2's shooter picture
    EXPECT_EQ(movie().getImage("avatar_player1"), "");                              // the local player's own
}

// Slot 5 splits into team 5 / 2 = 2 and, from the remainder 1, the shooter. The player starts as
// driver of team 0, so both the team and the role change and both flags are expected.
TEST_F(MenuHUDLobby, TakingASlotMovesTheLocalPlayerAndRaisesTeamAndRoleFlags) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    hud_->setRemotePlayers({player("Other", 1, 2, 2)});
    hud_->update();
    links_->now_ = 250.0;
    // Each number is refused for its own reason: 8 is one past the last slot, 3 is held by Other
    // (team 1, class 2), 0 is the slot the player already has, and -1 lies below the range.
    for (int refused : {8, 3, 0, -1}) EXPECT_FALSE(hud_->selectSlot(refused)) << refused;
    EXPECT_FALSE(hud_->getEventFlag(MenuHUD::EVT_TEAM_CHANGED));
    links_->sounds_.clear();
    hud_->onMovieCallback("SlotSelected", {swf::Value::ofInteger(5)});
    EXPECT_EQ(links_->sounds_, std::vector<std::string>{"main_button"});
    EXPECT_EQ(me->team_id, 2);
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_SHOOTER);
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_TEAM_CHANGED));
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_ROLE_CHANGED));
    // The claim is stamped with the links' clock, set to 250 above. Conflict resolution later
    // compares these stamps, so a move that left the old one in place could win or lose a slot
    // wrongly.
    EXPECT_EQ(MenuHUD::getSlotChangeTime(*me), 250.0);
    EXPECT_EQ(movie().count("root.driver_shooter_toggler.handleShooterClick"), 1u);
    const MenuHUDMovie::Call* cleared = movie().last("root.game_lobby.setVehicle");
    ASSERT_NE(cleared, nullptr);
    // The slot left behind is emptied in the movie by sending -1 as its car. Without this call the
    // old slot 0 would go on showing the car of a player who has moved to slot 5.
    EXPECT_EQ(cleared->args[0].integer, 0);
    EXPECT_EQ(cleared->args[1].integer, -1);
    EXPECT_EQ(hud_->findFreeSlot(), 0);
}

// Stamps come from two machines and can be compared only after the other's clock offset is taken
// off: 10.5 - 0.5 = 10.0, equal to the local 10.0. On a tie the local player gives way. Each
// machine does the same for its own player, so neither relies on the other to stay.
TEST_F(MenuHUDLobby, ConflictsMakeTheLaterClaimYieldAndEqualTimesMoveBoth) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    ref_ptr<GamePlayerDescription> other = player("Other", 0, 1, 2);
    MenuHUD::setSlotChangeTime(*me, 10.0);
    MenuHUD::setSlotChangeTime(*other, 10.5);  // on its own clock, 0.5 s ahead
    hud_->setRemotePlayers({other});
    EXPECT_TRUE(hud_->hasTeamConflicts());
    hud_->update();
    EXPECT_EQ(me->team_id, 0);  // its timer is not synchronised: ignored
    // The ready request still raises its flag when it is refused; only the menu state shows
    // whether it went through. Code that reacts to the flag has to look at the state as well.
    hud_->toggleReady();
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY);  // refused while two share a slot
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_READY_TOGGLED));
    // With the offset known the two stamps can be compared, so the same conflict that update()
    // left alone above is now settled.
    links_->offsets_[2] = 0.5;
    EXPECT_TRUE(hud_->resolveSlotConflict());
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_SLOT_CONFLICT));
    EXPECT_EQ(me->team_id, 0);
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_SHOOTER);  // slot 1, the first free one
    EXPECT_FALSE(hud_->hasTeamConflicts());
    hud_->toggleReady();
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY_READY);
    hud_->toggleReady();
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY);
}

// The other claim becomes 12.0 - 0.5 = 11.5 on the local clock, later than 10.0, so the local
// player stays. The call returns true all the same: it reports that a conflict was handled, not
// that the local player moved.
TEST_F(MenuHUDLobby, AnEarlierClaimKeepsItsSlot) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    ref_ptr<GamePlayerDescription> other = player("Other", 0, 1, 2);
    MenuHUD::setSlotChangeTime(*me, 10.0);
    MenuHUD::setSlotChangeTime(*other, 12.0);
    links_->offsets_[2] = 0.5;
    hud_->setRemotePlayers({other});
    EXPECT_TRUE(hud_->resolveSlotConflict());
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_DRIVER);
    // Both players still share slot 0 at this point. Marking the lobby as running is enough to end
    // the conflict, because shared slots are not reported during a game.
    LobbyDescription running = hud_->getCurrentLobby();
    running.in_game_ = true;
    hud_->updateLobbyDescription(running);
    EXPECT_FALSE(hud_->hasTeamConflicts());
}

// The slots are not full here: player A holds only slot 0. The local player becomes a spectator
// because the game is running, and the update that follows must not seat them while it still runs.
// Once in_game_ is false, the next update gives out the first free slot.
TEST_F(MenuHUDLobby, JoiningARunningGameMakesASpectatorWhoTakesASlotOnceItEnds) {
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1, 1);
    hud_->updatePlayerData(me);
    hud_->setRemotePlayers({player("A", 0, 1, 2)});
    LobbyDescription lobby;
    lobby.lobby_id_ = 4;
    lobby.in_game_ = true;
    hud_->enterLobby(lobby);
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_SPECTATOR);
    hud_->update();
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_SPECTATOR);
    lobby.in_game_ = false;
    hud_->updateLobbyDescription(lobby);
    hud_->update();
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_SHOOTER);  // slot 1
    EXPECT_EQ(me->team_id, 0);
}

// Bit n of holding_cars means that car n is owned, so this player has cars 0, 11, 20 and 39.
// Stepping passes over cars that are not owned or lie above the class level, and goes round at
// both ends.
TEST_F(MenuHUDLobby, CarSteppingWrapsAndRespectsTheClassLevel) {
    GamePlayerDescription d;
    d.holding_cars = (1ull << 0) | (1ull << 11) | (1ull << 20) | (1ull << 39);
    hud_->setGameClass(0);
    d.vehicle_type = 39;
    hud_->selectNextVehicle(d);
    EXPECT_EQ(d.vehicle_type, 0);
    hud_->selectNextVehicle(d);
    EXPECT_EQ(d.vehicle_type, 20);  // 11 is above class level 0
    d.vehicle_type = 0;
    // Going back from 0 wraps to the top, where 39 is owned but above class level 0, so the search
    // goes on down to 20. With the class at -1 below, the same step stops at 39.
    hud_->selectPreviousVehicle(d);
    EXPECT_EQ(d.vehicle_type, 20);
    hud_->setGameClass(-1);  // every tier
    d.vehicle_type = 0;
    hud_->selectPreviousVehicle(d);
    EXPECT_EQ(d.vehicle_type, 39);
    d.holding_cars = 0;
    d.vehicle_type = 7;
    hud_->selectNextVehicle(d);
    EXPECT_EQ(d.vehicle_type, 7);  // nothing owned: kept
}

// The choice steps only through unlocked tiers. With a single one the step ends where it began and
// the movie is told nothing, yet the data-changed flag is raised, so the flag means that the
// player asked, not that a value differs.
TEST_F(MenuHUDLobby, WeaponChoiceWithOnlyTheHeldWeaponUnlockedChangesNothing) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    me->holding_weapons = GamePlayerDescription::kFreshWeapons;
    hud_->update();
    hud_->onMovieCallback("selectWeaponNext", {swf::Value::ofInteger(1)});
    EXPECT_EQ(me->selected_burst, 0);
    EXPECT_EQ(movie().count("root.game_lobby.setPlayerWeapon"), 0u);
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_PLAYER_DATA_CHANGED));
    // Bit 1 unlocks the second burst tier. The same callback now moves selected_burst from 0 to 1
    // and sends the new choice to the movie.
    me->holding_weapons |= 1u << 1;
    hud_->onMovieCallback("selectWeaponNext", {swf::Value::ofInteger(1)});
    EXPECT_EQ(me->selected_burst, 1);  // the burst weapon's second tier
    const MenuHUDMovie::Call* shown = movie().last("root.game_lobby.setPlayerWeapon");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->toString(), "root.game_lobby.setPlayerWeapon(1, 1)");
    hud_->update();
    hud_->onMovieCallback("selectWeaponPrev", {swf::Value::ofInteger(7)});
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_PLAYER_DATA_CHANGED));
}

// Cases lie just below and exactly at a price: 87 credits do not buy the sniper, 88 do and leave
// 0. A refused purchase takes nothing, but it raises the data-changed flag like a successful one.
TEST_F(MenuHUDLobby, PurchasesNeedTheFullPrice) {
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1);
    hud_->updatePlayerData(me);
    // stock is the index into deployables that the item fills, gained the units one purchase adds,
    // and left the credits that remain. btn_Missile_3 adds three units for 50 credits, so 60 leave
    // 10.
    struct Case {
        const char* item;
        uint32_t credits;
        size_t stock;
        uint32_t gained;
        uint32_t left;
    };
    const Case cases[] = {
        {"sniper", 87, 0, 0, 87},           {"sniper", 88, 0, 1, 0},   {"btn_Plasma_Shield", 49, 7, 0, 49},
        {"btn_Plasma_Shield", 50, 7, 1, 0}, {"gatling", 30, 2, 0, 30}, {"btn_Missile_3", 60, 5, 3, 10}};
    for (const Case& c : cases) {
        me->deployables.fill(0);
        me->score_credits = c.credits;
        // The update between cases is there so that the flag checked below comes from this case's
        // click and not from the one before.
        hud_->update();
        hud_->onMovieCallback("BuyButtonClick", {swf::Value::ofText(c.item)});
        EXPECT_EQ(me->deployables[c.stock], c.gained) << c.item << " " << c.credits;
        EXPECT_EQ(me->score_credits, c.left) << c.item << " " << c.credits;
        EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_PLAYER_DATA_CHANGED));
    }
    me->score_credits = 200;
    // The barrel roll is owned once: the first click takes 50 of the 200 credits and the second
    // takes nothing, leaving 150 and not 100.
    hud_->onMovieCallback("BuyButtonClick", {swf::Value::ofText("btn_Barrel_Roll")});
    hud_->onMovieCallback("BuyButtonClick", {swf::Value::ofText("btn_Barrel_Roll")});
    EXPECT_EQ(me->score_credits, 150u);
    EXPECT_EQ(movie().getText("root.driver_loadout.btn_Barrel_Roll.selected"), "true");
    links_->sounds_.clear();
    hud_->update();
    // An unknown item costs nothing, but the click still plays the sound and raises the flag. Both
    // therefore belong to the button, not to a completed purchase.
    hud_->onMovieCallback("BuyButtonClick", {swf::Value::ofText("nothing")});
    EXPECT_EQ(links_->sounds_, std::vector<std::string>{"buy"});
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_PLAYER_DATA_CHANGED));
    EXPECT_EQ(me->score_credits, 150u);
}

// Of the nine lines, number 4 is not chat and number 6 has no name before a colon. Seven remain,
// and the six newest are kept, so P0 drops out. The filtering comes before the counting; otherwise
// the skipped lines would use up places. The output runs from oldest to newest.
TEST_F(MenuHUDLobby, ChatShowsTheSixNewestLinesWithANameInTheirColours) {
    std::vector<ConsoleLine> lines;
    for (int i = 0; i < 9; ++i) {
        ConsoleLine line;
        line.chat = true;
        line.text = "P" + std::to_string(i) + ": hello " + std::to_string(i);
        line.colour.r = 1.0f;
        // Channels are scaled to 255 and cut, not rounded: 0.5 * 255 = 127.5 becomes 127, which is
        // 7f.
        line.colour.g = 0.5f;
        lines.push_back(line);
    }
    lines[6].text = "no colon here";
    // Only the first colon ends the name. "Ann:" is coloured, and "time: 10" stays whole in the
    // message.
    lines[5].text = "Ann: time: 10";
    lines[4].chat = false;
    const std::string text = MenuHUD::buildChatText(lines);
    const std::string expected =
        "<font color='#ff7f00'>P1:</font> hello 1\n<font color='#ff7f00'>P2:</font> hello 2\n"
        "<font color='#ff7f00'>P3:</font> hello 3\n<font color='#ff7f00'>Ann:</font> time: 10\n"
        "<font color='#ff7f00'>P7:</font> hello 7\n<font color='#ff7f00'>P8:</font> hello 8\n";
    EXPECT_EQ(text, expected);
}

TEST_F(MenuHUDLobby, SettingsPanelHandlers) {
    // A slider event without its number is ignored, so the music volume keeps the 0.25 it started
    // with. It also leaves no entry in stats_, which is why only two are expected after the two
    // complete slider events.
    hud_->onMovieCallback("sliderChange", {swf::Value::ofText("slider_music")});
    EXPECT_FLOAT_EQ(links_->music_, 0.25f);
    hud_->onMovieCallback("sliderChange", {swf::Value::ofText("slider_music"), swf::Value::ofNumber(1.5)});
    // The value is passed on as it came: 1.5 is not brought down to 1, and the home page later
    // shows 1.5 too.
    EXPECT_FLOAT_EQ(links_->music_, 1.5f);
    hud_->onMovieCallback("sliderChange", {swf::Value::ofText("slider_soundfx"), swf::Value::ofNumber(0.5)});
    ASSERT_EQ(links_->stats_.size(), 2u);
    EXPECT_EQ(links_->stats_[1].first, "sfx_volume");
    hud_->onMovieCallback("checkBoxClicked", {swf::Value::ofText("checkbox_AI"), swf::Value::ofFlag(false)});
    EXPECT_FALSE(hud_->getUseAI());
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1);
    hud_->updatePlayerData(me);
    hud_->onMovieCallback("checkBoxClicked", {swf::Value::ofText("checkbox_InvertControls"), swf::Value::ofFlag(true)});
    EXPECT_TRUE(me->y_inverted);
    EXPECT_EQ(links_->requests_, (std::vector<std::string>{"useAI 0", "save"}));
    hud_->showHomeWithTeam();
    double music = 0;
    ASSERT_TRUE(movie().getNumber("root.audio_settings.music_volume", music));
    EXPECT_DOUBLE_EQ(music, 1.5);
}

// Builds a reply of count entries with consecutive ranks. Each name carries its rank, so a test
// can tell from the text alone which entry a row came from: teamsReply(20, 25) runs from "Team 25"
// to "Team 44".
Settings teamsReply(int count, int firstRank) {
    Settings reply;
    for (int i = 0; i < count; ++i) {
        Settings entry;
        entry.set("rank", firstRank + i);
        entry.set("team_name", std::string("Team ") + std::to_string(firstRank + i));
        reply.setIndexedSetting("Entry", i, entry);
    }
    return reply;
}

// One reply brings all 15 teams and the menu pages through its stored copy. Page 0 draws 12 rows
// and page 1 the remaining 3, which makes 15 calls in total. A step past the last page leaves the
// page number at 1.
TEST_F(MenuHUDLobby, MyTeamsArePagedLocallyTwelveAtATime) {
    hud_->onMovieCallback("TeamListMode", {swf::Value::ofInteger(1)});
    EXPECT_EQ(links_->requests_.back(), "myTeams 0");
    hud_->onMyTeamsRankReply(teamsReply(15, 1), nullptr);
    const MenuHUDMovie::Call* position = movie().last("root.teams_list.setListPosInfo");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->toString(), "root.teams_list.setListPosInfo(1, 11, 15)");
    EXPECT_EQ(movie().count("root.teams_list.setTeamListEntry"), 12u);
    hud_->onMovieCallback("cycleTeamList", {swf::Value::ofInteger(1)});
    EXPECT_EQ(movie().count("root.teams_list.setTeamListEntry"), 15u);
    EXPECT_EQ(movie().last("root.teams_list.setTeamListEntry")->args[3].text, "Team 15");
    // Comparing addresses shows that this is still the same recorded call, so turning a page sent
    // no new position.
    EXPECT_EQ(movie().last("root.teams_list.setListPosInfo"), position);  // kept
    hud_->onMovieCallback("cycleTeamList", {swf::Value::ofInteger(1)});
    EXPECT_EQ(hud_->getTeamsListPage(), 1);
    hud_->onMovieCallback("cycleTeamList", {swf::Value::ofInteger(-1)});
    EXPECT_EQ(hud_->getTeamsListPage(), 0);
    EXPECT_EQ(movie().last("root.teams_list.setTeamListEntry")->args[3].text, "Team 12");
}

// Pages start at ranks 1, 13, 25 and so on, so the start is (rank - 1) / 12 * 12 + 1 in whole
// numbers. Rank 12 gives 1 and rank 13 gives 13. Dividing the rank itself would put rank 12 on the
// wrong page.
TEST_F(MenuHUDLobby, BestRankOpensThePageHoldingTheRank) {
    const std::pair<int, std::string> cases[] = {{11, "ranks 1-12"}, {12, "ranks 1-12"}, {13, "ranks 13-24"}};
    for (const auto& [rank, request] : cases) {
        Settings reply;
        reply.set("rank", rank);
        reply.set("highest_rank", 30);
        hud_->onBestTeamRankReply(reply, nullptr);
        EXPECT_EQ(links_->requests_.back(), request) << rank;
    }
    // The reply holds 20 entries, but a page draws no more than 12. The position call says 5
    // because 25 + 5 reaches 30, the highest rank kept from the earlier replies.
    Settings ranks = teamsReply(20, 25);
    ranks.set("from", 25);
    hud_->onTeamRanksFromToReply(ranks, nullptr);
    EXPECT_EQ(movie().count("root.teams_list.setTeamListEntry"), 12u);
    EXPECT_EQ(movie().last("root.teams_list.setListPosInfo")->toString(), "root.teams_list.setListPosInfo(25, 5, 30)");
    // A reply without a rank must still end the waiting state, or the list would stay marked as
    // updating. The variable starts at 1 so that the 0 can only have come from the movie.
    Settings none;
    hud_->onBestTeamRankReply(none, nullptr);
    double updating = 1;
    ASSERT_TRUE(movie().getNumber("_root.teams_list.list_is_updating", updating));
    EXPECT_EQ(updating, 0);
}

TEST_F(MenuHUDLobby, RepliesTheMenuDoesNotTakeDoNothing) {
    Settings reply = teamsReply(3, 1);
    reply.set("rank", 2);
    const size_t before = movie().getCalls().size();
    // The calls go through the listener interface, as a caller that knows nothing of the menu
    // would make them. The last one shows that the interface does reach the menu, so the silence
    // of the others means something.
    KestruneTeamplayListener& listener = *hud_;
    listener.onTeamRankReply(reply, nullptr);
    listener.onReplyA(reply, nullptr);
    listener.onReplyE(reply, nullptr);
    EXPECT_EQ(movie().getCalls().size(), before);
    EXPECT_TRUE(links_->requests_.empty());
    listener.onMyTeamsRankReply(reply, nullptr);  // one it takes, through the same interface
    EXPECT_EQ(hud_->getStoredTeams().size(), 3u);
}

// A team needs a driver and a shooter on the same team number, so the popup stays shut until Blue
// joins team 0. Without a team name yet, one is built from both players' names and the logo is 1.
TEST_F(MenuHUDLobby, TheTeamPopupProposesANameAndClampsTheLogo) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    me->player_name = "Red";
    hud_->onMovieCallback("showTeamPopup", {});
    EXPECT_FALSE(hud_->isTeamPopupOpen());  // no partner
    hud_->setRemotePlayers({player("Blue", 0, 2, 5)});
    hud_->onMovieCallback("showTeamPopup", {});
    EXPECT_EQ(movie().last("_root.showTeamPopup")->toString(), "_root.showTeamPopup(\"Red-Blue-Team\", 1)");
    me->team_name = "Reds";
    // Logos are held within 0 to 1000 when shown: -1 becomes 0, 1500 becomes 1000 and 7 passes
    // unchanged.
    for (const auto& [logo, shown] : {std::pair{-1, 0}, std::pair{1500, 1000}, std::pair{7, 7}}) {
        MenuHUD::setTeamLogo(*me, logo);
        hud_->onMovieCallback("showTeamPopup", {});
        EXPECT_EQ(movie().last("_root.showTeamPopup")->args[1].integer, shown);
    }
    me->player_id.guid_ = 9;
    hud_->onMovieCallback("TeamSetup_Confirmation_Click", {swf::Value::ofText("Reds"), swf::Value::ofInteger(4)});
    // The lower id goes first and the names follow the same order: Blue has 5 and the local player
    // 9. With a local id of 0 below, the order turns round and both names are sent as "default".
    EXPECT_EQ(links_->requests_.back(), "createTeam 5 9 Blue Red 4 Reds");
    EXPECT_TRUE(hud_->isTeamUpdatePending());
    me->player_id.guid_ = 0;
    hud_->onMovieCallback("TeamSetup_Confirmation_Click", {swf::Value::ofText("Reds"), swf::Value::ofInteger(4)});
    EXPECT_EQ(links_->requests_.back(), "createTeam 0 5 default default 4 Reds");
}

// A confirmation only marks the update as pending. Each update() then compares the team record
// with the player's description, and the first difference is copied, broadcast and clears the
// mark. The last update finds nothing pending, so the broadcast count stays at one.
TEST_F(MenuHUDLobby, TheTeamRecordIsCopiedAndBroadcastOncePerConfirmation) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    ref_ptr<GamePlayerDescription> partner = player("Blue", 0, 2, 5);
    links_->offsets_[5] = 0.01;
    hud_->setRemotePlayers({partner});
    // The record and the reset identity are made equal on purpose. Otherwise the first update
    // would see a difference and finish before the new record arrives.
    links_->team_record_ = MenuTeamRecord{-1, -1, ""};
    MenuHUD::resetTeamIdentity(*me);
    hud_->onMovieCallback("TeamSetup_Confirmation_Click", {swf::Value::ofText("Reds"), swf::Value::ofInteger(4)});
    hud_->update();
    EXPECT_TRUE(hud_->isTeamUpdatePending());  // the record still equals the description
    links_->team_record_ = MenuTeamRecord{4, 120, "Reds"};
    hud_->update();
    EXPECT_EQ(me->team_name, "Reds");
    EXPECT_EQ(MenuHUD::getSessionTeamPoints(*me), 120);
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_PLAYER_DATA_CHANGED));
    EXPECT_FALSE(hud_->isTeamUpdatePending());
    EXPECT_EQ(links_->requests_.back(), "teamUpdate 1 5 4 120 Reds");
    double allowed = 0;
    ASSERT_TRUE(movie().getNumber("root.game_lobby.allow_team_creation", allowed));
    EXPECT_EQ(allowed, 1);
    hud_->update();
    EXPECT_EQ(std::count_if(links_->requests_.begin(), links_->requests_.end(),
                            [](const std::string& r) { return r.rfind("teamUpdate", 0) == 0; }),
              1);
}

// A cut at 63 bytes would keep the first half of the accent and leave invalid UTF-8, so the whole
// character goes and 62 letters remain. The player's description and the movie both get the
// shortened name.
TEST_F(MenuHUDLobby, ATooLongTeamNameIsCutOnACharacterBoundary) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    links_->offsets_[5] = 0.01;
    hud_->setRemotePlayers({player("Blue", 0, 2, 5)});
    const std::string name = std::string(62, 'a') + "\xc3\xa9" + "tail";  // the accent spans bytes 63 and 64
    links_->team_record_ = MenuTeamRecord{2, 10, name};
    hud_->updateTeamDisplay(0);
    EXPECT_EQ(me->team_name, std::string(62, 'a'));
    EXPECT_EQ(movie().last("_root.game_lobby.setTeamName")->args[1].text, std::string(62, 'a'));
}

// Without a shooter there is no team, so the old name and logo are wiped from the player's
// description and not just hidden. A logo of -1 stands for none, and the movie is sent the same
// value.
TEST_F(MenuHUDLobby, ATeamWithOnlyADriverShowsNoTeam) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    me->team_name = "Old";
    MenuHUD::setTeamLogo(*me, 3);
    hud_->updateTeamDisplay(0);
    EXPECT_EQ(me->team_name, "");
    EXPECT_EQ(MenuHUD::getTeamLogo(*me), -1);
    EXPECT_EQ(movie().last("_root.game_lobby.setTeamLogo")->toString(), "_root.game_lobby.setTeamLogo(0, -1)");
}

// Slot 2 belongs to the bot and -3 is no slot, so neither may lead to a request. Slot 0 is the
// local player, whose profile is asked for by id.
TEST_F(MenuHUDLobby, SteamProfileOpensForHumanSlotsOnly) {
    enterLobbyAsDriver();
    hud_->setLobbyAIPlayers({player("Bot", 1, 1, 0, 1)});
    hud_->onMovieCallback("showSteamProfile", {swf::Value::ofInteger(2)});
    hud_->onMovieCallback("showSteamProfile", {swf::Value::ofInteger(-3)});
    EXPECT_TRUE(links_->requests_.empty());
    hud_->onMovieCallback("showSteamProfile", {swf::Value::ofInteger(0)});
    EXPECT_EQ(links_->requests_, std::vector<std::string>{"profile 1"});
}

}  // namespace

namespace {

using MenuHUDJunk = MenuHUDFixture;

// The movie is outside input: every callback meets missing values, values of
// the wrong kind, numbers that are not finite or do not fit, and gets nothing
// through.
TEST_F(MenuHUDJunk, EveryCallbackRefusesArgumentsOfTheWrongKind) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    // The starting state is chosen so that a slip would show: car 10 is not the default, every car
    // is owned so that any step would succeed, and a partner is present so that a team could be
    // created.
    me->vehicle_type = 10;
    me->holding_cars = ~0ull;
    hud_->setRemotePlayers({player("Blue", 0, 2, 5)});  // a partner a team could be made with
    hud_->update();
    links_->sounds_.clear();
    const double nan = std::nan("");
    const std::vector<MenuHUD::Values> junk = {
        {},
        {swf::Value()},
        {swf::Value::ofNumber(nan)},
        {swf::Value::ofNumber(1e300)},
        {swf::Value::ofNumber(-1e300), swf::Value::ofNumber(nan)},
    };
    // A right first value with a wrong second one, for the callbacks that need two.
    const std::vector<MenuHUD::Values> pairs = {
        {swf::Value::ofText("slider_music"), swf::Value::ofText("loud")},
        {swf::Value::ofText("slider_music"), swf::Value::ofNumber(std::numeric_limits<double>::infinity())},
        {swf::Value::ofText("checkbox_AI"), swf::Value::ofText("yes")},
        {swf::Value::ofText("Reds"), swf::Value::ofNumber(nan)},
    };
    for (const char* name : {"sliderChange", "checkBoxClicked", "TeamSetup_Confirmation_Click"}) {
        for (const MenuHUD::Values& values : pairs) hud_->onMovieCallback(name, values);
    }
    for (const char* name : kMenuMovieCallbacks) {
        // These four act on the click alone, so arguments of the wrong kind would not stop them,
        // and they would rightly change the state checked below.
        if (std::string(name) == "selectVehiclePrev" || std::string(name) == "selectVehicleNext" ||
            std::string(name) == "showTeamPopup" || std::string(name) == "ReturntoLobby") {
            continue;  // these read no argument
        }
        for (const MenuHUD::Values& values : junk) hud_->onMovieCallback(name, values);
    }
    EXPECT_EQ(me->vehicle_type, 10);
    EXPECT_EQ(me->team_id, 0);
    EXPECT_EQ(me->player_class, GamePlayerDescription::PC_DRIVER);
    EXPECT_FLOAT_EQ(links_->music_, 0.25f);
    EXPECT_TRUE(hud_->getUseAI());
    EXPECT_EQ(hud_->getCreateGameOption(), 0);
    EXPECT_TRUE(links_->sounds_.empty());
    EXPECT_TRUE(links_->requests_.empty());
    EXPECT_EQ(hud_->getMenuState(), MenuHUD::LOBBY);
}

// Cars are numbered 0 to 39, so 40 is the first number refused and 39 the last accepted. A refused
// number leaves the current car alone and is not pulled to the nearest valid one.
TEST_F(MenuHUDJunk, AChosenCarMustExist) {
    ref_ptr<GamePlayerDescription> me = enterLobbyAsDriver();
    for (int32_t car : {40, -1, 1000}) hud_->onMovieCallback("PlayerVehicleSelection", {swf::Value::ofInteger(car)});
    EXPECT_EQ(me->vehicle_type, 0);
    hud_->onMovieCallback("PlayerVehicleSelection", {swf::Value::ofInteger(39)});
    EXPECT_EQ(me->vehicle_type, 39);  // not owned, allowed until the next refresh
    EXPECT_TRUE(hud_->getEventFlag(MenuHUD::EVT_PLAYER_DATA_CHANGED));
}

}  // namespace
