// A menu HUD on a blank movie with every outside service stood in for: the
// clock, the sounds, the peers' timer offsets, the pad and the web service
// requests are set and read by the test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Input/InputMessages.h"
#include "Scene/MessageEngine.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/MenuHUD.h"

// Every callback the menu movie makes, by the name the movie calls it.
inline constexpr const char* kMenuMovieCallbacks[] = {
    "buttonClicked",      "showTeamPopup",          "TeamSetup_Confirmation_Click",
    "selectVehiclePrev",  "selectVehicleNext",      "selectWeaponPrev",
    "selectWeaponNext",   "BuyButtonClick",         "setSelectedServer",
    "SlotSelected",       "sliderChange",           "selectedMapIndex",
    "selectedClassIndex", "PlayerVehicleSelection", "showSteamProfile",
    "TechTreeOpen",       "checkBoxClicked",        "send_chat",
    "TeamListMode",       "cycleTeamList",          "ReturntoLobby"};

// State the menu reads is held in public members that a test sets directly, and what the menu asks
// for is appended to sounds_, requests_ and stats_ in call order. A test can therefore check both
// the content and the sequence of requests.
class FakeMenuLinks : public MenuHUDLinks {
public:
    double now_ = 100.0;
    float frame_ms_ = 16.0f;
    float music_ = 0.25f;
    float sfx_ = 0.75f;
    std::vector<std::string> sounds_;
    std::vector<std::string> requests_;
    // Keyed by the player's guid.
    std::map<uint64_t, double> offsets_;
    std::vector<std::pair<std::string, float>> stats_;
    MenuTeamRecord team_record_;
    float xp_factor_ = 0.0f;
    int32_t highest_level_ = 25;
    bool steam_ = false;

    double getCurrentTime() const override { return now_; }
    float getCurrentFrameTime() const override { return frame_ms_; }
    void playSound(const std::string& name) override { sounds_.push_back(name); }
    float getMusicVolume() const override { return music_; }
    float getSFXVolume() const override { return sfx_; }
    void setMusicVolume(float v) override { music_ = v; }
    void setSFXVolume(float v) override { sfx_ = v; }
    // Answers true as if the stat had been stored, so the menu takes its path for success.
    bool setStatFloat(const std::string& name, float v) override {
        stats_.emplace_back(name, v);
        return true;
    }
    double getGameTimerOffset(uint64_t id) const override {
        // Looked up with find because the method is const and because a peer with no entry should
        // read as 0 without being added.
        auto it = offsets_.find(id);
        return it == offsets_.end() ? 0.0 : it->second;
    }
    // Tests compare these request texts whole, for example "useAI 1", so a change to the wording
    // here has to be made in the tests too.
    void setUseAIToLobby(bool on) override { requests_.push_back(std::string("useAI ") + (on ? "1" : "0")); }
    void sendTeamUpdate(uint64_t low, uint64_t high, int32_t logo, int32_t points, const std::string& name) override {
        requests_.push_back("teamUpdate " + std::to_string(low) + " " + std::to_string(high) + " " +
                            std::to_string(logo) + " " + std::to_string(points) + " " + name);
    }
    void writeChat(const std::string& text) override { requests_.push_back("chat " + text); }
    bool savePlayerDescription(const GamePlayerDescription&) override {
        requests_.push_back("save");
        return true;
    }
    void sendEndSession() override { requests_.push_back("endSession"); }
    void quit() override { requests_.push_back("quit"); }
    bool isSteamSession() const override { return steam_; }
    bool openProfileOverlay(uint64_t id) override {
        requests_.push_back("profile " + std::to_string(id));
        return true;
    }
    bool openInviteOverlay(uint64_t id) override {
        requests_.push_back("invite " + std::to_string(id));
        return true;
    }
    void requestMyTeamsRank(uint64_t key) override { requests_.push_back("myTeams " + std::to_string(key)); }
    void requestBestTeamRank(uint64_t key) override { requests_.push_back("bestRank " + std::to_string(key)); }
    // The last argument is left out of the text, so a test cannot tell two requests apart by it.
    void requestTeamRanks(uint64_t from, uint64_t to, uint64_t) override {
        requests_.push_back("ranks " + std::to_string(from) + "-" + std::to_string(to));
    }
    void requestCreateTeam(uint64_t low, uint64_t high, const std::string& a, const std::string& b, int32_t logo,
                           const std::string& name) override {
        requests_.push_back("createTeam " + std::to_string(low) + " " + std::to_string(high) + " " + a + " " + b + " " +
                            std::to_string(logo) + " " + name);
    }
    // The same record is returned for every pair of ids; a test that needs another one sets
    // team_record_ before the menu asks.
    MenuTeamRecord getTeamData(uint64_t, uint64_t, bool) override { return team_record_; }
    float getXpFactorToNextLevel(int32_t) const override { return xp_factor_; }
    int32_t getHighestLevel() const override { return highest_level_; }
    bool getAction(const std::string&) override { return false; }
};

// Game settings for the tech screen: a car setup of the given number of
// classes with two types each, and the level system's tables from the text.
// Gone again with the object.
struct TechSettings {
    // The settings are one global instance, so just one TechSettings should exist at a time, and
    // it has to live as long as the code that reads prices. It must also be made before that code
    // runs.
    TechSettings(int classes, const std::string& tables) {
        KestruneSettings::Files files;
        files.cheats = files.game_config = files.world_config = files.shield_config = "";
        files.car_setup = files.deployables = files.guid_database = "";
        KestruneSettings::initialize(files);
        std::string setup;
        // One class gives a CarClass[0] block holding CarType[0] and CarType[1], each with a
        // single car for team 0.
        for (int c = 0; c < classes; ++c) {
            setup += "CarClass[" + std::to_string(c) + "]\n{\n";
            for (int t = 0; t < 2; ++t)
                setup += "  CarType[" + std::to_string(t) + "]\n  {\n    team[0]=\"car\"\n  }\n";
            setup += "}\n";
        }
        KestruneSettings* settings = KestruneSettings::getInstance();
        // With no classes there is no text to load, and the car setup is left as initialize made
        // it.
        if (!setup.empty()) {
            EXPECT_TRUE(settings->getCarSetupSettings().loadFromString(setup));
        }
        Settings file;
        EXPECT_TRUE(file.loadFromString(tables));
        // The level system reads from the parsed settings, so the text has to be loaded into file
        // first; a text that does not parse is reported by the expectation above.
        settings->getLevelSystem().loadFromSettings(file);
    }
    ~TechSettings() { KestruneSettings::destroy(); }
    // A copy would destroy the global settings a second time when it went out of scope, so copying
    // is ruled out.
    TechSettings(const TechSettings&) = delete;
    TechSettings& operator=(const TechSettings&) = delete;
};

// Level-system tables of these prices, each item open from the rank given.
inline std::string techTables(const std::vector<uint32_t>& weaponPrices, const std::vector<uint32_t>& carPrices,
                              unsigned rank = 0) {
    // Prices take their index from their place in the list. A second weapon price of 250 with the
    // default rank gives the lines WeaponPrice[1]=250 and WeaponSkillRequirement[1]=0.
    std::string text;
    for (size_t i = 0; i < weaponPrices.size(); ++i) {
        text += "WeaponPrice[" + std::to_string(i) + "]=" + std::to_string(weaponPrices[i]) + "\n";
        text += "WeaponSkillRequirement[" + std::to_string(i) + "]=" + std::to_string(rank) + "\n";
    }
    // Cars are numbered from 0 again under their own keys, and the same rank applies to them as to
    // the weapons.
    for (size_t i = 0; i < carPrices.size(); ++i) {
        text += "CarPrice[" + std::to_string(i) + "]=" + std::to_string(carPrices[i]) + "\n";
        text += "CarSkillRequirement[" + std::to_string(i) + "]=" + std::to_string(rank) + "\n";
    }
    return text;
}

class MenuHUDFixture : public ::testing::Test {
protected:
    void SetUp() override { hud_ = makeHUD(); }

    // Without a movie the HUD is built on a null one, for tests of a menu that has nothing to
    // show.
    ref_ptr<MenuHUD> makeHUD(bool withMovie = true) {
        auto links = std::make_unique<FakeMenuLinks>();
        // The plain pointer is taken before ownership moves to the HUD. It is good only while that
        // HUD keeps its links, and a second call makes links_ point at the newer HUD's.
        links_ = links.get();
        ref_ptr<ScaleformMovieBase> movie = withMovie ? new ScaleformMovieBase(swf::MovieFile()) : nullptr;
        return new MenuHUD(movie, nullptr, std::move(links));
    }

    // Team, class and controller are plain numbers cast to their types without a check. In these
    // tests class 1 is the driver, 2 the shooter and 3 the spectator.
    static ref_ptr<GamePlayerDescription> player(const std::string& name, int team, int playerClass, uint64_t guid = 0,
                                                 int controller = 0) {
        ref_ptr<GamePlayerDescription> d = new GamePlayerDescription();
        d->player_name = name;
        d->team_id = static_cast<uint16_t>(team);
        d->player_class = static_cast<GamePlayerDescription::PlayerClass>(playerClass);
        d->player_id.guid_ = guid;
        d->controller_type = static_cast<GamePlayerDescription::ControllerType>(controller);
        return d;
    }

    // A local driver of team 0 in a joined lobby.
    ref_ptr<GamePlayerDescription> enterLobbyAsDriver() {
        ref_ptr<GamePlayerDescription> me = player("Me", 0, 1, 1);
        // The player is made known before the lobby is entered. The HUD works on this same object,
        // so a test can watch online_state and vehicle_type through the pointer returned.
        hud_->updatePlayerData(me);
        LobbyDescription lobby;
        lobby.lobby_id_ = 77;
        lobby.game_name_ = "Me's game";
        lobby.member_count_ = 1;
        hud_->enterLobby(lobby);
        return me;
    }

    // Reads the record of hud_, which SetUp builds with a movie; a HUD made without one is not
    // reached through here.
    const MenuHUDMovie& movie() const { return *hud_->getMovieRecord(); }
    void click(const std::string& button) { hud_->onMovieCallback("buttonClicked", {swf::Value::ofText(button)}); }

    // Pad buttons reach the menu as the input engine's messages.
    void press(PadHappening happening) { messages_.sendMessage(makePadMessage(happening, PAD_CHANNEL_1, 0), true); }

    // Members are destroyed in reverse order, so hud_, declared last, lets go of its HUD while the
    // message engine and the module still exist. Keep it last.
    ScaleformModule module_;
    MessageEngine messages_;
    FakeMenuLinks* links_ = nullptr;
    ref_ptr<MenuHUD> hud_;
};
