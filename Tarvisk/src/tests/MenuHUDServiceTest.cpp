// The menu HUD over the movie service: made by the game's HUD manager from the
// shipped movie, hearing its movie's callbacks as the frame delivers them, and
// silent while its movie is hidden or missing.
#include <gtest/gtest.h>

#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/tests/MovieServiceFixture.h"
#include "KestruneNetworkSupport.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/MenuHUD.h"

namespace {

// The manager is released before the base tear-down runs. Left to the member's destructor, it and
// its HUDs would outlive that tear-down.
class MenuHUDServiceTest : public MovieServiceFixture {
protected:
    MenuHUDServiceTest() : MovieServiceFixture(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/") {}
    void TearDown() override {
        manager_ = nullptr;
        MovieServiceFixture::TearDown();
    }
    // The manager owns the menu and the caller only borrows it. The result is null when the row
    // has no menu of this type, so each test asserts on it before use.
    MenuHUD* makeMenu() {
        manager_->createHuds(KestruneHUDManager::kFrontEndRow);
        return dynamic_cast<MenuHUD*>(manager_->findHudKind1());
    }
    ref_ptr<KestruneHUDManager> manager_ = new KestruneHUDManager();
};

// The single listener on "buttonClicked" shows that the menu registered once; a second
// registration would handle each click twice.
TEST_F(MenuHUDServiceTest, TheFrontEndRowHoldsTheMenuOnItsMovie) {
    MenuHUD* menu = makeMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getKind(), ScaleformHUD::KIND_MENU);
    ASSERT_TRUE(menu->hasMovie());
    EXPECT_EQ(menu->getCallbackCount(), 21u);
    EXPECT_EQ(menu->getMovie()->getCallbackListenerCount("buttonClicked"), 1u);
    EXPECT_FALSE(menu->isPlaying());  // made unshown
    menu->show(false);
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_EQ(menu->getMenuState(), MenuHUD::ROOT);
}

// Raising a callback only queues it, and deliverCallbacks() plays the part of the frame. The event
// flag then lasts until the next HUD update, so whoever acts on it has to read it before
// updateHuds() runs.
TEST_F(MenuHUDServiceTest, TheMoviesCallbacksArriveWithTheFrame) {
    MenuHUD* menu = makeMenu();
    ASSERT_NE(menu, nullptr);
    menu->show(false);
    ASSERT_TRUE(menu->getMovie()->raiseExternalInterface("buttonClicked", {swf::Value::ofText("btn_Play")}));
    EXPECT_FALSE(menu->getEventFlag(MenuHUD::EVT_QUICK_MATCH));  // queued until the frame
    deliverCallbacks();
    EXPECT_TRUE(menu->getEventFlag(MenuHUD::EVT_QUICK_MATCH));
    EXPECT_EQ(menu->getMenuState(), MenuHUD::LOBBY_ENTERING);
    const std::vector<std::string> calls = menu->getMovieCallTexts();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "root.showWaitingMessage(\"Searching Best Match...\", \"Quick Match\", false)");
    manager_->updateHuds();
    EXPECT_FALSE(menu->getEventFlag(MenuHUD::EVT_QUICK_MATCH));
}

// The values are read back by path from the movie itself, not from the call record, so this covers
// the way from the description to the members the movie would read.
TEST_F(MenuHUDServiceTest, ThePlayerDataReachesTheMovieAsItsMembers) {
    MenuHUD* menu = makeMenu();
    ASSERT_NE(menu, nullptr);
    ref_ptr<GamePlayerDescription> me = new GamePlayerDescription();
    me->player_name = "Me";
    me->score_credits = 40;
    menu->updatePlayerData(me);
    std::string name;
    ASSERT_TRUE(menu->getMovie()->getText("root1.player_data.name", name));
    EXPECT_EQ(name, "Me");
    double credits = 0;
    ASSERT_TRUE(menu->getMovie()->getNumber("root1.player_data.credits", credits));
    EXPECT_EQ(credits, 40);
}

TEST_F(MenuHUDServiceTest, AHiddenMovieIsSentNothing) {
    MenuHUD* menu = makeMenu();
    ASSERT_NE(menu, nullptr);
    // Setting up the menu may already have sent calls, so the record is emptied before the silence
    // is measured.
    menu->getMovie()->clearCalls();
    menu->setMovieHidden(true);
    menu->showError("disconnected from lobby");
    menu->update();
    EXPECT_TRUE(menu->getMovieCallTexts().empty());
    EXPECT_TRUE(menu->getMovieRecord()->getPopups().empty());
    // The error sent while hidden is not kept for later, so it has to be sent again once the movie
    // is visible.
    menu->setMovieHidden(false);
    menu->showError("disconnected from lobby");
    EXPECT_EQ(menu->getMovieCallTexts().back(), "root.showError(\"disconnected from lobby\")");
}

class MenuHUDWithoutMoviesTest : public MovieServiceFixture {};

// Without a movie the callback count is 0 and the record is null, so callers must check the record
// before using it. Entering a lobby must work regardless.
TEST_F(MenuHUDWithoutMoviesTest, AMissingMovieLeavesTheMenuBlank) {
    ref_ptr<MenuHUD> menu = new MenuHUD();
    EXPECT_FALSE(menu->hasMovie());
    EXPECT_EQ(menu->getCallbackCount(), 0u);
    EXPECT_EQ(menu->getMovieRecord(), nullptr);
    menu->enterLobby(LobbyDescription());
    menu->update();
    EXPECT_EQ(menu->getMenuState(), MenuHUD::LOBBY);  // the state machine still runs
    EXPECT_TRUE(menu->getMovieCallTexts().empty());
}

}  // namespace

namespace {

// The engine's own links reach the game's network layer: the AI box of the
// lobby page changes the joined lobby.
TEST(MenuHUDNetwork, TheAICheckboxChangesTheJoinedLobby) {
    LoopbackTransport transport;
    NetworkPeer solo(transport, nullptr, 9, 10.0);
    // The menu is given no links of its own, and the default ones find the network through the
    // global instance. The test means something only if that instance is this peer.
    ASSERT_EQ(KestruneNetwork::getInstance(), solo.net.get());
    ASSERT_TRUE(solo.net->createAndJoinLobby("home", 1, 0, 2));
    // The AI setting has to start as true, or the change to false below would prove nothing.
    ASSERT_TRUE(solo.net->getJoinedLobbyData().use_ai_);
    // Locals are destroyed in reverse order, so declaring the module before the menu keeps it
    // alive until the menu and its movie are gone.
    ScaleformModule module;
    ref_ptr<MenuHUD> menu = new MenuHUD(new ScaleformMovieBase(swf::MovieFile()), nullptr);
    menu->enterLobby(solo.net->getJoinedLobbyData());
    menu->onMovieCallback("checkBoxClicked", {swf::Value::ofText("checkbox_AI"), swf::Value::ofFlag(false)});
    EXPECT_FALSE(menu->getUseAI());
    EXPECT_FALSE(solo.net->getJoinedLobbyData().use_ai_);
    EXPECT_FALSE(menu->getLinks().isSteamSession());
}

}  // namespace
