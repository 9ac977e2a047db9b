// Text from other players reaches the menu movie plain: no control
// characters, capped without splitting a character, and markup escaped
// where the movie reads markup.
#include <gtest/gtest.h>

#include <string>

#include "MenuHUDTestSupport.h"
#include "Tarvisk/hud/MenuHUDArgs.h"

TEST(MenuPeerText, ControlCharactersGoAndLongTextIsCutOnACharacterBoundary) {
    struct Case {
        std::string given;
        size_t cap;
        std::string plain;
    };
    const Case cases[] = {
        {"Ana", 64, "Ana"},
        {"A\nn\ta\x01\x7f!", 64, "Ana!"},
        {std::string(100, 'x'), 64, std::string(64, 'x')},
        // "é" is two bytes: a cap inside it cuts before it.
        {"ab\xC3\xA9", 3, "ab"},
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {"", 64, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(menuargs::peerText(c.given, c.cap), c.plain) << c.given;
    EXPECT_EQ(menuargs::peerMarkupText("<font color='#f00'>me</font> & you"),
              "&lt;font color='#f00'&gt;me&lt;/font&gt; &amp; you");
}

class MenuHUDPeerText : public MenuHUDFixture {};

TEST_F(MenuHUDPeerText, APeersNameAndGameNameShowPlainInTheLobby) {
    ref_ptr<GamePlayerDescription> me = player("Me", 0, 1, 1);
    hud_->updatePlayerData(me);
    LobbyDescription lobby;
    lobby.lobby_id_ = 5;
    lobby.game_name_ = "Best\r\ngame" + std::string(80, '!');
    lobby.member_count_ = 2;
    hud_->enterLobby(lobby);
    ref_ptr<GamePlayerDescription> peer = player("Bad\x1b[2JName" + std::string(90, 'z'), 1, 1, 2);
    links_->offsets_[2] = 0.05;
    hud_->setRemotePlayers({peer});
    EXPECT_EQ(movie().getSlot(2).name, ("Bad[2JName" + std::string(90, 'z')).substr(0, menuargs::kMaxPeerText));
    EXPECT_EQ(movie().getText("root.game_lobby.lobby_name"),
              ("Bestgame" + std::string(80, '!')).substr(0, menuargs::kMaxPeerText));
}
