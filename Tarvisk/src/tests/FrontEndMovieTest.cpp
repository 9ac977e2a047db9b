// The front end's screens as their shipped movies draw them, and the
// callbacks that keys and clicks on the drawn buttons raise, against a
// golden log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Input/InputMessages.h"
#include "GUI/ScaleformRenderBackend.h"
#include "MenuHUDTestSupport.h"
#include "ShippedMovieFixture.h"
#include "Tarvisk/hud/StartScreenHUD.h"

namespace {
// Keeps what viewport 0 of a 1280 x 720 target shows: texts and filled boxes.
class PictureBackend : public ScaleformRenderBackend, public swf::Canvas {
public:
    Frame currentFrame() override { return Frame{0, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 1280, 720}; }
    swf::Canvas* begin(const Frame&) override { return this; }
    void end() override {}
    void drawText(float, float, float, float, const std::string& text, const swf::TextStyle&) override {
        texts.push_back(text);
    }
    bool drawImage(const std::string&, float, float, float, float) override { return false; }
    void drawMark(float, float, float, uint32_t) override {}
    void drawRectangle(float, float, float, float, uint32_t colour) override { fills.push_back(colour); }
    std::vector<std::string> texts;
    std::vector<uint32_t> fills;
};

// Notes every ExternalInterface call a movie raises, then hands it to the service as before.
class CallbackLog : public swf::ExternalInterface {
public:
    CallbackLog() : next_(swf::getExternalInterface()) { swf::setExternalInterface(this); }
    ~CallbackLog() override { swf::setExternalInterface(next_); }
    void callback(swf::MovieState* movie, const char* method, const swf::Value* arguments, unsigned count) override {
        std::string line = method + std::string("(");
        for (unsigned i = 0; i < count; ++i) {
            const bool text = arguments[i].kind == swf::Value::TEXT;
            line += (i ? ", " : "") + (text ? "\"" + arguments[i].text + "\"" : swf::displayText(arguments[i]));
        }
        lines.push_back(line + ")");
        if (next_) next_->callback(movie, method, arguments, count);
    }
    std::vector<std::string> lines;

private:
    swf::ExternalInterface* next_;
};

class FrontEndMovieTest : public ShippedMovieFixture {
protected:
    void SetUp() override {
        ShippedMovieFixture::SetUp();
        auto backend = std::make_unique<PictureBackend>();
        picture_ = backend.get();
        module_->setRenderBackend(std::move(backend));
    }
    const PictureBackend& draw() {
        picture_->texts.clear();
        picture_->fills.clear();
        module_->Render();
        return *picture_;
    }
    // The lobby of a game of one member, the local driver "Me".
    static void enterOwnLobby(MenuHUD& hud) {
        ref_ptr<GamePlayerDescription> me = new GamePlayerDescription();
        me->player_name = "Me";
        me->player_class = GamePlayerDescription::PC_DRIVER;
        me->player_id.guid_ = 1;
        hud.updatePlayerData(me);
        MenuLobbyEntry lobby;
        lobby.lobby_id_ = 77;
        lobby.game_name_ = "Me's game";
        lobby.member_count_ = 1;
        hud.enterLobby(lobby);
    }
    // One movie loop, with the callbacks it raised delivered after it.
    void frame() {
        module_->BeginUpdate();
        module_->FinishUpdate(true);
    }
    void key(GSMessage* message) {
        module_->onMessage(message);
        delete message;
        frame();
    }
    // Return as the window brings it: the key goes down, its typed character follows.
    void enter() {
        key(new MsgKeyboardDown(13, 0));
        key(new MsgKeyboardChar('\r', 0));
    }
    static bool has(const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Escape as the game's messages bring it to the menu, which subscribes to them itself.
    void escape(MenuHUD& hud) {
        MsgKeyboardDown down(27, 0);
        module_->onMessage(&down);
        hud.onMessage(&down);
        frame();
    }
    PictureBackend* picture_ = nullptr;
};

const uint32_t kFocusedFill = swf::Button{}.looks[swf::Button::FOCUSED].fill;
}  // namespace

TEST_F(FrontEndMovieTest, TheStartScreenShowsItsTitleAndPromptOnItsPlate) {
    ref_ptr<StartScreenHUD> hud = new StartScreenHUD();
    hud->show(false);
    const PictureBackend& shown = draw();
    EXPECT_EQ(shown.texts, (std::vector<std::string>{"TARVISK", "Press Start"}));
    EXPECT_GE(shown.fills.size(), 5u) << "the plate and its frame";
}

TEST_F(FrontEndMovieTest, TheMenuAndLobbyDrawTheirPagesAndThePressesReachTheMenu) {
    CallbackLog log;
    ref_ptr<MenuHUD> hud = new MenuHUD(std::make_unique<FakeMenuLinks>());
    ASSERT_TRUE(hud->hasMovie());
    hud->show(false);
    hud->update();
    std::vector<std::string> texts = draw().texts;
    for (const char* label : {"MAIN MENU", "Host Game", "Find Games", "Exit"}) EXPECT_TRUE(has(texts, label)) << label;
    EXPECT_FALSE(has(texts, "Ready")) << "the lobby's page is hidden";
    size_t lit = 0;
    for (uint32_t fill : draw().fills) lit += fill == kFocusedFill;
    EXPECT_EQ(lit, 1u) << "one button is lit";

    // Down to "Find Games" and Enter: the movie's button raises the menu's callback.
    key(new MsgKeyboardDown(274, 0));
    enter();
    EXPECT_EQ(hud->getMenuState(), MenuHUD::GAMES_LIST);
    hud->update();
    texts = draw().texts;
    EXPECT_TRUE(has(texts, "GAMES"));
    EXPECT_FALSE(has(texts, "MAIN MENU"));
    // Back home with the focus on "Back": up from the first button goes round to the last.
    key(new MsgKeyboardDown(273, 0));
    enter();
    EXPECT_EQ(hud->getMenuState(), MenuHUD::ROOT);

    // The lobby: its name, eight slot rows with class, name, level and ready mark.
    enterOwnLobby(*hud);
    hud->update();
    texts = draw().texts;
    EXPECT_TRUE(has(texts, "Ready"));
    EXPECT_TRUE(has(texts, "Me")) << "the local player's slot";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Driver") + std::count(texts.begin(), texts.end(), "Shooter"), 8);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Take"), 8) << "each slot's button";

    // A click on the third slot's button: its row lies 0.2 + 2 * 0.07 down the list at 0.12 across, the button
    // 0.68 into the row.
    const ref_ptr<ScaleformMovieInstance> movie = hud->getMovie();
    const float x = (0.12f + 0.68f + 0.03f) * 1280.0f, y = (0.2f + 2 * 0.07f + 0.03f) * 720.0f;
    movie->handleMouse(x, y, 1);
    frame();
    movie->handleMouse(x, y, 0);
    frame();
    // Then down from the slot's button to Ready, and Enter.
    for (int step = 0; step < 16 && movie->getFocus() != "page_lobby.btn_Ready"; ++step)
        key(new MsgKeyboardDown(274, 0));
    EXPECT_EQ(movie->getFocus(), "page_lobby.btn_Ready");
    enter();
    EXPECT_EQ(hud->getMenuState(), MenuHUD::LOBBY_READY);

    std::ifstream golden(std::string(TARVISK_TEST_SOURCE_DIR) + "/tests/data/front_end_presses.golden");
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);)
        if (!line.empty() && line[0] != '#') expected.push_back(line);
    EXPECT_EQ(log.lines, expected);
}

// By keys alone: the lobby opens with the focus on Ready, Return readies the player, Escape leaves for the
// main menu (and from the games list goes home).
TEST_F(FrontEndMovieTest, TheLobbysFocusStartsOnReadyAndEscapeLeavesIt) {
    ref_ptr<MenuHUD> hud = new MenuHUD(std::make_unique<FakeMenuLinks>());
    ASSERT_TRUE(hud->hasMovie());
    hud->show(false);
    hud->update();
    enterOwnLobby(*hud);
    // The page shows at the movie's next advance; the menu's next frame puts the focus on Ready.
    hud->update();
    frame();
    hud->update();
    EXPECT_EQ(hud->getMovie()->getFocus(), "page_lobby.btn_Ready");
    enter();
    EXPECT_EQ(hud->getMenuState(), MenuHUD::LOBBY_READY);
    escape(*hud);
    EXPECT_EQ(hud->getMenuState(), MenuHUD::ROOT);
    EXPECT_TRUE(hud->getEventFlag(MenuHUD::EVT_LEAVE_LOBBY));
    hud->update();
    const std::vector<std::string> texts = draw().texts;
    EXPECT_TRUE(has(texts, "MAIN MENU"));
    EXPECT_FALSE(has(texts, "Ready")) << "the lobby's page is left";
    // Down to "Find Games", Return, then Escape: home again.
    key(new MsgKeyboardDown(274, 0));
    enter();
    ASSERT_EQ(hud->getMenuState(), MenuHUD::GAMES_LIST);
    escape(*hud);
    EXPECT_EQ(hud->getMenuState(), MenuHUD::ROOT);
}

// The games list's page draws the games found, a row each with its name (the one Join takes marked), class,
// players and state, or "no games"; before, its page held the buttons alone and a player joined blind.
TEST_F(FrontEndMovieTest, TheGamesListDrawsTheGamesFound) {
    ref_ptr<MenuHUD> hud = new MenuHUD(std::make_unique<FakeMenuLinks>());
    ASSERT_TRUE(hud->hasMovie());
    hud->show(false);
    hud->update();
    key(new MsgKeyboardDown(274, 0));
    enter();
    ASSERT_EQ(hud->getMenuState(), MenuHUD::GAMES_LIST);
    hud->update();
    std::vector<std::string> texts = draw().texts;
    EXPECT_TRUE(has(texts, "no games"));
    std::vector<LobbyDescription> list(2);
    list[0].lobby_id_ = 1000;
    list[0].game_name_ = "Host's game";
    list[0].member_count_ = 2;
    list[1].lobby_id_ = 1001;
    list[1].game_name_ = "Quill's game";
    list[1].member_count_ = 7;
    list[1].class_level_ = 1;
    list[1].in_game_ = true;
    hud->setGamesList(list);
    hud->update();
    texts = draw().texts;
    for (const char* shown : {"> Host's game <", "C1", "2/8", "in lobby", "Quill's game", "C2", "7/8", "playing"})
        EXPECT_TRUE(has(texts, shown)) << shown;
    EXPECT_FALSE(has(texts, "no games"));
    EXPECT_TRUE(has(texts, "Join"));
}

// The generator's compressed movies, inflated by the player, hold what the shipped plain ones do.
TEST(HudMovieGenerator, CompressedMoviesReadAsTheShippedPlainOnes) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/hud_movies_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path scratch = pattern;
    const std::string command = "python3 '" + std::string(TARVISK_TEST_SOURCE_DIR) +
                                "/tools/hud_movies.py' --compressed '" + scratch.string() + "'";
    const int made = std::system(command.c_str());
    auto read = [](const fs::path& file) {
        std::stringstream bytes;
        bytes << std::ifstream(file, std::ios::binary).rdbuf();
        return bytes.str();
    };
    size_t compared = 0;
    if (made == 0) {
        for (const auto& entry : fs::directory_iterator(scratch / "hud")) {
            swf::MovieFile packed, plain;
            ASSERT_TRUE(packed.parse(read(entry.path()))) << entry.path() << ": " << packed.error();
            ASSERT_TRUE(plain.parse(read(fs::path(TARVISK_TEST_SOURCE_DIR) / "../media/hud" / entry.path().filename())))
                << entry.path().filename();
            EXPECT_EQ(packed.getContent().clips, plain.getContent().clips) << entry.path().filename();
            EXPECT_EQ(packed.getContent().buttons, plain.getContent().buttons) << entry.path().filename();
            EXPECT_EQ(packed.getTextFields().size(), plain.getTextFields().size()) << entry.path().filename();
            ++compared;
        }
    }
    fs::remove_all(scratch);
    EXPECT_EQ(made, 0);
    EXPECT_GE(compared, 20u);
}
