// The front-end states from the application start to the main menu, each on
// an engine of its own without a window, with the game settings read from a
// folder of the test's own.
#include <gtest/gtest.h>

#include <ovr_platform.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EngineFrame.h"
#include "Audio/tests/RecordingJukeboxPlayer.h"
#include "Audio/SoundTools.h"
#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/Settings.h"
#include "Input/InputMessages.h"
#include "Kernel/ByteReader.h"
#include "Kernel/Log.h"
#include "Network/KestruneNetwork.h"
#include "Network/LoopbackLobbyHost.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Network/RakNetBackend.h"
#include "RendererDX9/RendererXBox.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "EngineCore/NativeChatMessage.h"
#include "EngineCore/SteamWorksModule.h"
#include "EngineCore/TextConsole.h"
#include "EngineCore/events/JukeboxEvents.h"
#include "Graphics/gfx/VRManager.h"
#include "EngineCore/tools/IdleGameState.h"
#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "MenuHUDTestSupport.h"
#include "Scene/FrameClock.h"
#include "Tarvisk/events/KestruneNetworkMessages.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"
#include "Tarvisk/gamestates/AppStartGameState.h"
#include "Tarvisk/gamestates/DemoSelectionScreen.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/MainMenuState.h"
#include "Tarvisk/gamestates/MainMenuStateRaceStandIn.h"
#include "Tarvisk/gamestates/StartScreen.h"
#include "Tarvisk/gamestates/ValidationAndSyncState.h"
#include "Tarvisk/hud/AlienwareModule.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A state that only records how it was entered.
class NamedRecorder : public GameState {
public:
    // The name is what the state manager files the state under, so a recorder created as
    // "MainMenuState" receives the changes meant for the real menu.
    explicit NamedRecorder(const std::string& name) : GameState(name) {}
    bool renderable() override { return true; }
    bool forcedPaused() override { return false; }
    // The options are copied into the list, so a test can read them long after the change. The
    // size of the list counts how often the state was entered, and the last element belongs to the
    // latest entry.
    void onEnter(const std::string&, const GameStateOptions& options) override { entered.push_back(options); }
    void onUpdate(const FrameContext&) override {}
    void onLeave(const std::string&, const GameStateOptions&) override {}
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions&) override {}
    std::vector<GameStateOptions> entered;
};

// Shared ground of the tests: googletest builds a new fixture for each one, so the folder, the
// engine and the settings start afresh. A typical test calls settings(), registers recorders for
// the states it expects to be reached, enters the state under test and then steps the state
// manager by hand, one update at a time.
class FrontEnd : public ::testing::Test {
protected:
    // The log targets and the working directory belong to the process and outlive a test, so both
    // are remembered here for TearDown. The directory changes before the engine is made, because
    // settings() names its files relative to it. A failed ASSERT here makes googletest skip the
    // test's body but still run TearDown.
    void SetUp() override {
        outputs_ = Log::getInstance().outputTargets();
        Log::getInstance().setOutputTargets(0);
        old_ = fs::current_path();
        fs::current_path(folder_.root());
        ASSERT_NE(GameEngine::createInstance(), nullptr);
        mapFolders();
        folder_.write("gameplay.config", "Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n");
    }
    // Needs a live engine, as the mappings are given to the current IOEngine; restartGame()
    // therefore calls it again after making the engine anew. One plain interface serves both
    // mappings and is kept by reference count. The empty prefix is the fallback for paths that no
    // other mapping takes, such as "gameplay.config".
    void mapFolders() {
        ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
        IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc("", "", plain, 0));
        // The player's save lands where the game maps "userdata:/", here a folder of the test's own.
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_USERDATA_PREFIX, (folder_.root() / "userdata/").string(), plain, '\\'));
    }
    // The engine and the settings made again for a case of their own; the test's folder and its save stay.
    void restartGame() {
        // The fixture's own reference goes first, so that the base state is not held past the
        // engine whose state manager it was registered with. Settings and engine are both gone
        // before the new engine is made; the caller has to call settings() again before it enters
        // a state.
        base_ = nullptr;
        GameEngine::deleteInstance();
        KestruneSettings::destroy();
        ASSERT_NE(GameEngine::createInstance(), nullptr);
        mapFolders();
    }
    // Undoes SetUp after the body has run, also when a fatal assertion cut the body short. Every
    // singleton a test may have made is dropped here, whether or not the test used it. The working
    // directory is left before folder_ is destroyed, since members go only after TearDown.
    void TearDown() override {
        base_ = nullptr;
        SteamWorksModule::endSession();
        KestruneTelemetry::destroyInstance();
        KestruneSettings::destroy();
        GameEngine::deleteInstance();
        fs::current_path(old_);
        Log::getInstance().setOutputTargets(outputs_);
    }
    // The main menu entered with the game's console, whose admin password is "pw1234"; null when it cannot be made.
    TextConsole* menuConsole() {
        settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
        // sodium_init() returns 1 when an earlier test in the same process has initialised the
        // library already, so only a negative result counts as a failure.
        if (sodium_init() < 0) return nullptr;
        char hash[crypto_pwhash_STRBYTES];
        // The hash comes out as a zero-terminated text that holds its own salt and limits, which
        // is why a plain char array can be handed to the console. The length 6 leaves out the
        // terminator of "pw1234". The smallest limits keep the test quick; a result other than 0
        // means the memory for the hash could not be had.
        if (crypto_pwhash_str(hash, "pw1234", 6, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0)
            return nullptr;
        engineAccess().addEntityIfMissing<TextConsole>("TextConsole");
        TextConsole* console = TextConsole::getInstance();
        if (!console) return nullptr;
        console->setAdminPasswordHash(hash);
        enter(ref_ptr<MainMenuState>(new MainMenuState()));
        console->executeLine("leave chat");
        return console;
    }
    // A user database (GUIDDatabase.cfg's lines) is written and read when given.
    void settings(const std::string& gameConfig, const std::string& worlds, const std::string& userDatabase = "") {
        folder_.write("gameplay.config", gameConfig);
        folder_.write("worlds.cfg", worlds);
        if (!userDatabase.empty()) folder_.write("users.cfg", userDatabase);
        KestruneSettings::Files files;
        files.cheats = "";
        files.game_config = "gameplay.config";
        files.world_config = "worlds.cfg";
        files.shield_config = "";
        files.car_setup = "";
        files.deployables = "";
        // The name of the file depends on the argument and not on what lies in the folder: after a
        // case with a database, users.cfg is still there, but a following case with an empty text
        // names no database and so does not read the leftover.
        files.guid_database = userDatabase.empty() ? "" : "users.cfg";
        KestruneSettings::initialize(files);
    }
    GameStateManager& states() { return *engineAccess().getStateManager(); }
    // A menu HUD over a movie of no file with faked links, in the HUD manager's first row, where the menu
    // states find it.
    static ref_ptr<MenuHUD> addMenuHud() {
        // Call settings() first, as the HUD manager is reached through the settings, and enter the
        // menu state afterwards, so that it finds the HUD in row 0. The HUD manager and the
        // returned reference share the HUD, and the test keeps its own to press the movie's
        // buttons.
        ref_ptr<MenuHUD> hud =
            new MenuHUD(new ScaleformMovieBase(swf::MovieFile()), nullptr, std::make_unique<FakeMenuLinks>());
        KestruneSettings::getInstance()->getHUDManager()->addHud(ref_ptr<ScaleformHUD>(hud.get()), 0);
        return hud;
    }
    // Registers the state with a base state below it and makes it the top.
    template <class T>
    T* enter(ref_ptr<T> state, const GameStateOptions& options = {}) {
        // A state change is only requested by a call and carried out by the next update. So the
        // first update enters the base state, and the second one enters the pushed state and also
        // runs its first update: when this returns, the state has been updated once. The base
        // below lets the state be popped or covered like in the game. The plain pointer returned
        // stays good while the state manager holds the state.
        base_ = new IdleGameState("BaseState");
        states().addState(ref_ptr<GameState>(base_.get()));
        states().addState(ref_ptr<GameState>(state.get()));
        states().setInitial("BaseState", {});
        states().update(engineFrame());
        states().pushState(state->getName(), options);
        states().update(engineFrame());
        return state.get();
    }
    // The local reference ends with this function, so the pointer is valid only as long as the
    // state manager keeps the state, that is until the engine is deleted. Tests read what was
    // recorded before they delete it.
    NamedRecorder* recorder(const std::string& name) {
        ref_ptr<NamedRecorder> r(new NamedRecorder(name));
        states().addState(ref_ptr<GameState>(r.get()));
        return r.get();
    }
    // The engine gives its settings out as const, hence the cast. The first word stands for the
    // program's name, as in argv. Call it before enter(), because the invitation in the words is
    // looked at when the screen or the menu starts.
    void commandLine(const std::vector<std::string>& words) {
        const_cast<ApplicationSettings&>(engineAccess().getSettings()).command_line_ = words;
    }

    TempFolder folder_{"frontend"};
    fs::path old_;
    int outputs_ = 0;
    // Kept so that a test can drop it before deleting the engine itself; setting it to null a
    // second time in TearDown does no harm.
    ref_ptr<IdleGameState> base_;
};

}  // namespace

TEST_F(FrontEnd, StartScreenWaitsForAKeyAndHandsOverOnTheSecondUpdateAfterIt) {
    settings("", "World[0]\n{\n  Name=\"yard\"\n  Path=\"levels/yard/yard.level\"\n}\n");
    NamedRecorder* sync = recorder("ValidationAndSyncState");
    StartScreen* start = enter(ref_ptr<StartScreen>(new StartScreen()));
    for (int k = 0; k < 10; ++k) states().update(engineFrame());
    // A countdown of 0 means that no key has come yet. The screen has had eleven updates by now,
    // one from enter() and ten from the loop, so passing time alone does not start it.
    EXPECT_EQ(start->getCountdown(), 0);
    EXPECT_FALSE(states().isStateChangePending()) << "the title waits for its key";
    EXPECT_TRUE(sync->entered.empty());
    MsgXBOXPad_ANY_Button_Start_down press(0);
    start->onMessage(&press);
    EXPECT_EQ(start->getCountdown(), StartScreen::kConfirmFrames);
    states().update(engineFrame());
    EXPECT_FALSE(states().isStateChangePending());
    states().update(engineFrame());
    EXPECT_TRUE(states().isStateChangePending()) << "the second update after the key hands over";
    // The second update after the key merely asked for the change, and this third one carries it
    // out. That is why the recorder is read only from here on.
    states().update(engineFrame());
    ASSERT_EQ(sync->entered.size(), 1u);
    // Without a demo choice the screen fills in the options itself: the driver's role, and the
    // Path of World[0] as the level. The missing autostart leaves the menu waiting for the player.
    EXPECT_TRUE(sync->entered[0].isSet("PlayStyle", "Driver"));
    EXPECT_TRUE(sync->entered[0].isSet("startup_level", "levels/yard/yard.level"));
    EXPECT_FALSE(sync->entered[0].isSet("autostart"));
}

TEST_F(FrontEnd, TheStartScreensKeysArePadConfirmsAndAnyKeyButTheConsoles) {
    struct Case {
        const char* what;
        std::unique_ptr<GSMessage> message;
        bool starts;
    };
    // The rule has two halves. A pad counts with A or Start pressed, whichever pad index sends it;
    // a keyboard counts with every key pressed but the console's. Releases are refused, or else
    // letting go of a key that was pressed before the title appeared would start the game. The
    // messages are held by pointer as their types differ.
    Case cases[] = {
        {"pad A", std::make_unique<MsgXBOXPad_ANY_Button_A_down>(1), true},
        {"pad Start", std::make_unique<MsgXBOXPad_ANY_Button_Start_down>(0), true},
        {"Return", std::make_unique<MsgKeyboardDown>(13, 13), true},
        {"Space", std::make_unique<MsgKeyboardDown>(32, 32), true},
        {"a letter", std::make_unique<MsgKeyboardDown>(int32_t('x'), uint32_t('x')), true},
        {"the console's key", std::make_unique<MsgKeyboardDown>(StartScreen::kConsoleKey, 96), false},
        {"a key let go", std::make_unique<MsgKeyboardUp>(13, 13), false},
        {"pad A let go", std::make_unique<MsgXBOXPad_ANY_Button_A_up>(0), false},
        {"pad B", std::make_unique<MsgXBOXPad_ANY_Button_B_down>(0), false},
        {"a mouse move", std::make_unique<MsgMouseMove>(1, 1, 1, 1, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(StartScreen::isStartKey(c.message.get()), c.starts) << c.what;
}

TEST_F(FrontEnd, TheStartScreenShowsItsTitleWhileItWaits) {
    settings("", "");
    recorder("ValidationAndSyncState");
    // The title's movie as the HUD manager keeps it: kind 0 in the front end's row.
    class Title : public ScaleformHUD {
    public:
        // A movie record without a file is enough to get an instance that can be shown and hidden,
        // so the test needs no movie on disk.
        Title() : ScaleformHUD(KIND_START_SCREEN, 0, ScaleformModule::STAGE_HUD) {
            movie_ = ref_ptr<ScaleformMovieBase>(new ScaleformMovieBase(swf::MovieFile()))->createInstance();
        }
    };
    // Declared before the title so that it outlives the test's own reference to it; locals are
    // destroyed in the reverse order.
    ScaleformModule movies;
    ref_ptr<Title> title(new Title());
    KestruneSettings::getInstance()->getHUDManager()->addHud(ref_ptr<ScaleformHUD>(title.get()),
                                                             KestruneHUDManager::kFrontEndRow);
    ASSERT_FALSE(title->isPlaying());
    StartScreen* start = enter(ref_ptr<StartScreen>(new StartScreen()));
    EXPECT_TRUE(title->isPlaying()) << "shown on entry";
    for (int k = 0; k < 5; ++k) states().update(engineFrame());
    EXPECT_TRUE(title->isPlaying()) << "and while it waits";
    MsgKeyboardDown key(13, 13);
    start->onMessage(&key);
    // Two updates run the countdown down and the third changes the state. The title must still be
    // playing before them and be hidden after them.
    for (int k = 0; k < 3; ++k) states().update(engineFrame());
    EXPECT_EQ(states().getCurrentState()->getName(), "ValidationAndSyncState");
    EXPECT_FALSE(title->isPlaying()) << "hidden once the menu's way is taken";
    // The HUD manager still holds the title, and TearDown would release it only after the movie
    // module, a local of this body, is gone. Dropping the states' base and the settings here puts
    // the title's end before the module's.
    base_ = nullptr;
    KestruneSettings::destroy();
}

TEST_F(FrontEnd, AOneComputerGameLeavesItsNetworkHostUnserviced) {
    settings("", "");
    enter(ref_ptr<StartScreen>(new StartScreen()));
    // The pump is the engine entity that services the network host in every frame. Nothing here
    // gives the host an address for others, in contrast to the next test, so no pump is expected.
    EXPECT_FALSE(engineAccess().getEntity("NetworkFramePump"));
}

TEST_F(FrontEnd, AStartScreenMeantToBeReachedByOthersRunsItsNetworkEachFrame) {
    settings("", "");
    // Set for this test only, and taken away on every path out of it.
    struct HostSetting {
        HostSetting() { setenv("PLATFORM_NET_ADDRESS", "127.0.0.1", 1); }
        ~HostSetting() { unsetenv("PLATFORM_NET_ADDRESS"); }
    };
    // Stands before enter(), because the variable has to be set by the time the start screen sets
    // up the network.
    const HostSetting host;
    enter(ref_ptr<StartScreen>(new StartScreen()));
    ref_ptr<AbstractEntity> pump = engineAccess().getEntity("NetworkFramePump");
    ASSERT_TRUE(pump);
    NetworkEntity* game = NetworkEntity::getInstance();
    ASSERT_NE(game, nullptr);
    const std::string address = game->getLocalAddress();
    ASSERT_FALSE(address.empty());
    // Another computer knocks: only the engine's frames, through the pump, let the game's host answer.
    NetworkEntity other;
    other.setNetworkBackend(std::make_unique<RakNetBackend>("127.0.0.1", 0));
    ASSERT_TRUE(other.connectToAddress("127.0.0.1", uint16_t(std::stoi(address.substr(address.rfind(':') + 1)))));
    // The handshake takes real time on real sockets, so the loop waits for a result and not for a
    // number of frames. The limit of 30 seconds turns a silent host into a failed check in place
    // of a test that hangs, and the steady clock is not moved by changes of the system's time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!other.isSystemConnected(game->getLocalPeer()) && std::chrono::steady_clock::now() < end) {
        // Both ends need their turns: the other computer is moved directly, the game's host only
        // through its pump. If the pump did not service the host, the connection would not come up
        // before the limit.
        pump->FrameMove(FrameClock::frame());
        other.FrameMove();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(other.isSystemConnected(game->getLocalPeer()));
}

TEST_F(FrontEnd, StartScreenWithoutAWorldStartsTheInvalidLevelAndForwardsTheDemoChoice) {
    settings("", "");
    NamedRecorder* sync = recorder("ValidationAndSyncState");
    // Mode 3 brings PlayStyle "Shooter" and an empty autostart, but no VehicleClass. All three
    // properties have to arrive unchanged at the next state.
    GameStateOptions demo = DemoSelectionScreen::optionsForMode(3);
    enter(ref_ptr<StartScreen>(new StartScreen()), demo);
    // No key is sent. The autostart among the options takes its place, so these updates are enough
    // to reach the next state.
    for (int k = 0; k < 3; ++k) states().update(engineFrame());
    ASSERT_EQ(sync->entered.size(), 1u);
    const GameStateOptions& o = sync->entered[0];
    // The table of worlds is empty, so there is no World[0] to take a path from and the fixed name
    // "invalid.level" stands in.
    EXPECT_TRUE(o.isSet("startup_level", "invalid.level"));
    EXPECT_TRUE(o.isSet("PlayStyle", "Shooter"));
    EXPECT_TRUE(o.isSet("autostart", ""));
    EXPECT_FALSE(o.isSet("VehicleClass"));
}

TEST_F(FrontEnd, AnInvitationHandsOverAtOnceOnlyOnceARun) {
    settings("", "");
    NamedRecorder* sync = recorder("ValidationAndSyncState");
    commandLine({"game", "+connect_lobby", "12345"});
    StartScreen* start = enter(ref_ptr<StartScreen>(new StartScreen()));
    // enter() has run a single update, so neither a key nor the two confirm frames were needed.
    EXPECT_TRUE(states().isStateChangePending()) << "handed over on the first update";
    states().update(engineFrame());
    ASSERT_EQ(sync->entered.size(), 1u);
    // Back on top, the screen waits for a confirm and its two frames as without the invitation.
    states().popState(1, {});
    states().update(engineFrame());
    states().update(engineFrame());
    EXPECT_FALSE(states().isStateChangePending());
    MsgXBOXPad_ANY_Button_A_down press(0);
    start->onMessage(&press);
    states().update(engineFrame());
    EXPECT_FALSE(states().isStateChangePending());
    states().update(engineFrame());
    EXPECT_TRUE(states().isStateChangePending());
}

TEST_F(FrontEnd, AnInvitationNeedsALobbyWord) {
    settings("", "");
    // The switch is the last word, so there is no lobby to join. The screen treats this like a
    // start without an invitation and waits for its key.
    commandLine({"game", "+connect_lobby"});
    enter(ref_ptr<StartScreen>(new StartScreen()));
    EXPECT_FALSE(states().isStateChangePending());
}

TEST_F(FrontEnd, ResumedWithAutostartTheStartScreenGoesBackToTheDemoSelection) {
    settings("", "");
    NamedRecorder* demo = recorder("DemoSelectionScreen");
    recorder("ValidationAndSyncState");
    StartScreen* start = enter(ref_ptr<StartScreen>(new StartScreen()));
    MsgXBOXPad_ANY_Button_A_down press(0);
    start->onMessage(&press);
    for (int k = 0; k < 3; ++k) states().update(engineFrame());
    // The options of a pop are given to the state that resumes. It is the presence of autostart
    // that counts, as its value is empty.
    GameStateOptions back;
    back.set("autostart", "");
    states().popState(1, back);
    // One update carries out the pop and resumes the start screen, which then asks for the demo
    // selection; the next one enters it.
    states().update(engineFrame());
    states().update(engineFrame());
    ASSERT_EQ(demo->entered.size(), 1u);
    // The selection is entered with no options at all: the autostart that led there is not passed
    // on, so the screen starts as it does the first time.
    EXPECT_TRUE(demo->entered[0].values().empty());
    EXPECT_EQ(states().getCurrentState()->getName(), "DemoSelectionScreen");
}

TEST_F(FrontEnd, DemoSelectionCyclesOnTabEdgesAndLeavesOnTheSixthUpdate) {
    settings("game_mode=\"demo\"\n", "World[0]\n{\n  Path=\"yard.level\"\n}\n");
    NamedRecorder* start = recorder("StartScreen");
    // Entering runs the first update, without Tab.
    DemoSelectionScreen* demo = enter(ref_ptr<DemoSelectionScreen>(new DemoSelectionScreen()));
    EXPECT_EQ(demo->getMode(), 1);
    // The first argument tells whether Tab is down in this frame. With the update from enter() the
    // states of Tab are up, down, down, up, down, and the mode goes 1, 2, 2, 2, 3: it moves only
    // when Tab is down after having been up.
    demo->update(true, false);
    EXPECT_EQ(demo->getMode(), 2);
    demo->update(true, false);
    EXPECT_EQ(demo->getMode(), 2) << "held Tab does not advance";
    // Letting go of Tab is a step of its own, since without a frame with the key up the next press
    // would count as the same one.
    demo->update(false, false);
    demo->update(true, false);
    EXPECT_EQ(demo->getMode(), 3);
    // One update from enter() and four from the calls above make five. The next one is the sixth,
    // which requests the change, and the mode reached by then, 3, decides the options.
    EXPECT_EQ(DemoSelectionScreen::getUpdateCount(), 5);
    EXPECT_FALSE(states().isStateChangePending()) << "five updates on view";
    demo->update(false, false);
    EXPECT_TRUE(states().isStateChangePending());
    states().update(engineFrame());
    ASSERT_EQ(start->entered.size(), 1u);
    EXPECT_TRUE(start->entered[0].isSet("PlayStyle", "Shooter"));
    EXPECT_FALSE(start->entered[0].isSet("VehicleClass"));
    EXPECT_TRUE(start->entered[0].isSet("startup_level", "yard.level"));
}

// A null vehicle class means that the option must be absent and not merely empty, because a
// shooter chooses no car. Modes 1 and 2 differ only in the class, "0" and "1". The autostart is
// part of each mode, and the level falls back to "invalid.level" since no world is configured.
TEST_F(FrontEnd, DemoModesGiveTheirOptions) {
    settings("", "");
    struct Case {
        int mode;
        const char* vehicleClass;
        const char* style;
    } cases[] = {{1, "0", "Driver"}, {2, "1", "Driver"}, {3, nullptr, "Shooter"}};
    for (const Case& c : cases) {
        const GameStateOptions o = DemoSelectionScreen::optionsForMode(c.mode);
        EXPECT_EQ(o.isSet("VehicleClass"), c.vehicleClass != nullptr) << c.mode;
        // The value is compared only where the mode names one; the null of mode 3 is no text to
        // compare with.
        if (c.vehicleClass) {
            EXPECT_TRUE(o.isSet("VehicleClass", c.vehicleClass));
        }
        EXPECT_TRUE(o.isSet("PlayStyle", c.style));
        EXPECT_TRUE(o.isSet("autostart", ""));
        EXPECT_TRUE(o.isSet("startup_level", "invalid.level"));
    }
}

TEST_F(FrontEnd, WithoutASteamSessionSynchronisationGoesOnToTheMainMenu) {
    settings("", "");
    NamedRecorder* menu = recorder("MainMenuState");
    GameStateOptions options;
    options.set("startup_level", "yard.level");
    enter(ref_ptr<ValidationAndSyncState>(new ValidationAndSyncState()), options);
    // Without a Steam session there is nothing to wait for: the update inside enter() already asks
    // for the main menu and this one enters it, with the options passed on as they came.
    states().update(engineFrame());
    ASSERT_EQ(menu->entered.size(), 1u);
    EXPECT_TRUE(menu->entered[0].isSet("startup_level", "yard.level"));
    EXPECT_EQ(states().getCurrentState()->getName(), "MainMenuState");
}

TEST_F(FrontEnd, OnlyOlderStatisticsThatArrivedAreWipedAndNeverTheAchievements) {
    // The version the game expects is 1. A version of 0, which is also what statistics without the
    // entry read as, is older and leads to a wipe that then writes 1; 1 and 2 are left alone, so a
    // newer game's numbers survive. In the last case 0 proves nothing, as the statistics have not
    // arrived, and wiping would destroy real progress.
    struct Case {
        bool ready;
        int32_t version;
        bool wiped;
    } cases[] = {{true, 0, true}, {true, 1, false}, {true, 2, false}, {false, 0, false}};
    for (const Case& c : cases) {
        RecordedStats stats;
        // The numbers are put in while the statistics count as arrived; the case's own flag is set
        // just before the call.
        stats.setReady(true);
        stats.setStat("games_started", 7);
        if (c.version) stats.setStat("wipe_version_stat", c.version);
        stats.setReady(c.ready);
        EXPECT_EQ(ValidationAndSyncState::wipeOlderStatistics(stats), c.wiped) << c.ready << " " << c.version;
        // Raised again so that the last case is judged by the values it holds and not by the
        // missing arrival. In that case games_started must still be 7.
        stats.setReady(true);
        EXPECT_EQ(stats.getStat("games_started"), c.wiped ? 0 : 7);
        EXPECT_EQ(stats.getStat("wipe_version_stat"), c.wiped ? 1 : c.version);
        EXPECT_EQ(stats.getAchievementResetCount(), 0);
    }
}

TEST_F(FrontEnd, OnlyAnExactDemoModeRegistersTheDemoSelection) {
    // The comparison is exact: a capital letter or a trailing blank already makes it an ordinary
    // game. The empty mode stands last on purpose, because its settings remain in force for the
    // second half of the test, which expects a start without the demo selection.
    for (const char* mode : {"demo", "Demo", "demo ", ""}) {
        // The settings of the round before must go, or the new game_mode would not be the one
        // read.
        KestruneSettings::destroy();
        settings(std::string("game_mode=\"") + mode + "\"\n", "");
        EXPECT_EQ(AppStartGameState::isDemoMode(), std::string(mode) == "demo") << '"' << mode << '"';
    }
    // The game's movies: without the menu's the game stops at once.
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("media:/", std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/", plain, '/'));
    ref_ptr<AppStartGameState> app(new AppStartGameState());
    states().addState(ref_ptr<GameState>(app.get()));
    states().setInitial("AppStartGameState", {});
    // The first update enters the start state, which registers the states that follow; the second
    // carries out the change to the start screen.
    states().update(engineFrame());
    states().update(engineFrame());
    // Outside demo mode the selection is not just skipped but not registered, so asking for it by
    // name gives null.
    EXPECT_EQ(states().getState("DemoSelectionScreen"), nullptr);
    ASSERT_NE(states().getState("StartScreen"), nullptr);
    EXPECT_NE(states().getState("ValidationAndSyncState"), nullptr);
    EXPECT_NE(states().getState("MainMenuState"), nullptr);
    EXPECT_NE(states().getState("GameSceneGameState"), nullptr);
    EXPECT_EQ(states().getCurrentState()->getName(), "StartScreen");
}

// The menu is driven through its movie: with the HUD's movie folder empty no race can be chosen or started, so the
// game stops at once with one line that says why, rather than sit in a blank menu. The loading screen's movie is
// optional and its absence is only logged.
TEST_F(FrontEnd, WithoutTheMenuMovieTheGameStopsSayingWhy) {
    settings("", "");
    // Writing a file below it is what makes the media/hud folder. The folder exists and can be
    // searched, but holds no movie.
    folder_.write("media/hud/.keep", "");
    ref_ptr<IODirectInterface> plain(new DefaultIOInterface(nullptr, 3));
    IOEngine::getInstance()->addInterfaceMapping(
        IOInterfaceMappingDesc("media:/", (folder_.root() / "media/").string(), plain, '/'));
    // Set up before the state runs, since the line to be found is written during the updates
    // below.
    LogCapture log;
    ref_ptr<AppStartGameState> app(new AppStartGameState());
    states().addState(ref_ptr<GameState>(app.get()));
    states().setInitial("AppStartGameState", {});
    states().update(engineFrame());
    states().update(engineFrame());
    EXPECT_TRUE(log.has({"the game stops: the main menu's movie media:/hud/frontend_menu.swf cannot be loaded"}));
    // The state asks the engine to quit and does not end the process, which lets the test go on
    // and look at what was registered.
    EXPECT_FALSE(engineAccess().notQuitted());
    EXPECT_EQ(states().getState("MainMenuState"), nullptr) << "no menu is entered";
}

// The option is a text and not a flag. Absent, empty and "false" all mean a race that ended
// normally; everything else counts as aborted, because a reason such as "lost connection" is
// passed in the same option.
TEST_F(FrontEnd, RaceAbortedValues) {
    struct Case {
        const char* value;
        bool aborted;
    } cases[] = {{nullptr, false}, {"", false}, {"false", false}, {"true", true}, {"lost connection", true}};
    for (const Case& c : cases) {
        GameStateOptions o;
        if (c.value) o.set("RaceAborted", c.value);
        EXPECT_EQ(MainMenuState::isRaceAborted(o), c.aborted) << (c.value ? c.value : "absent");
    }
}

TEST_F(FrontEnd, ReadyTimerAndPeerTimerChecks) {
    // From 60 seconds upwards the value is -1, the mark for no countdown on show. Below that the
    // seconds are cut and not rounded: 59.9 gives 59 and 2.5 gives 2. Times past the end are held
    // at 0, since cutting -1.5 would give -1 and so be mistaken for the mark.
    EXPECT_EQ(MainMenuState::readyTimerValue(75.0), -1);
    EXPECT_EQ(MainMenuState::readyTimerValue(60.0), -1);
    EXPECT_EQ(MainMenuState::readyTimerValue(59.9), 59);
    EXPECT_EQ(MainMenuState::readyTimerValue(2.5), 2);
    EXPECT_EQ(MainMenuState::readyTimerValue(-1.5), 0) << "never negative after the countdown";
    using Sync = MainMenuState::PeerTimerSync;
    // A value of exactly 0 on either side stands for a measurement that is not there yet, and
    // comes before the other rules. The first two pairs differ only in the first value: 0.020
    // passes, while 0.050 lies too far off and asks for another measurement.
    EXPECT_EQ(MainMenuState::peerTimerSync(0.020, -0.010), Sync::Synced);
    EXPECT_EQ(MainMenuState::peerTimerSync(0.050, -0.010), Sync::MeasureAgain);
    EXPECT_EQ(MainMenuState::peerTimerSync(0.0, -0.010), Sync::Measuring);
    EXPECT_EQ(MainMenuState::peerTimerSync(0.020, 0.0), Sync::Measuring);
}

// The arguments are the index and the number of laps. A valid index is below the number of
// configured levels, so two levels allow 0 and 1, and the last index is 1. At least one lap is
// required as well.
TEST_F(FrontEnd, LobbyLevelsOutsideTheTableAreRefused) {
    settings("", "");
    EXPECT_FALSE(MainMenuState::isLobbyLevelValid(0, 2)) << "an empty table accepts no level";
    // A table of levels can only be replaced by dropping the settings that hold the empty one.
    KestruneSettings::destroy();
    settings("Level[0]\n{\n  path=\"a\"\n}\nLevel[1]\n{\n  path=\"b\"\n}\n", "");
    EXPECT_TRUE(MainMenuState::isLobbyLevelValid(1, 2));
    EXPECT_FALSE(MainMenuState::isLobbyLevelValid(2, 2)) << "the index equal to the count";
    EXPECT_FALSE(MainMenuState::isLobbyLevelValid(0, 0)) << "no laps";
    EXPECT_EQ(MainMenuState::getLastLevelIndex(), 1u);
}

TEST_F(FrontEnd, TheLobbyCountdownOnlyEverShortens) {
    // The largest double stands for no agreed time, so that the first proposal is earlier than it
    // without a special case.
    const double none = std::numeric_limits<double>::max();
    // The function returns true only when it proposes a time earlier than the agreed one. The test
    // then stores it in agreed itself, as if the lobby had accepted it.
    double agreed = none, send = 0.0;
    EXPECT_FALSE(MainMenuState::enterGameTimeToSend(false, false, 100.0, agreed, send)) << "nobody ready";
    // One of two players ready: 50 s.
    ASSERT_TRUE(MainMenuState::enterGameTimeToSend(true, false, 100.0, agreed, send));
    EXPECT_DOUBLE_EQ(send, 150.0);
    agreed = send;
    // One second later the same 50 seconds would end at 151, which is after the agreed 150.
    // Sending that would let the countdown start over with every frame.
    EXPECT_FALSE(MainMenuState::enterGameTimeToSend(true, false, 101.0, agreed, send)) << "never moved back out";
    // Both ready: 3 s.
    ASSERT_TRUE(MainMenuState::enterGameTimeToSend(true, true, 110.0, agreed, send));
    EXPECT_DOUBLE_EQ(send, 113.0);
    agreed = send;
    // At 111 the short countdown would end at 114 and the long one at 161, both after 113. A
    // player who takes the Ready back therefore does not prolong the countdown either.
    EXPECT_FALSE(MainMenuState::enterGameTimeToSend(true, true, 111.0, agreed, send));
    EXPECT_FALSE(MainMenuState::enterGameTimeToSend(true, false, 111.0, agreed, send));
    // The start: at 0 s with every remote player ready, otherwise past 2 s.
    EXPECT_FALSE(MainMenuState::raceStartsNow(0.5, true));
    EXPECT_TRUE(MainMenuState::raceStartsNow(0.0, true));
    EXPECT_FALSE(MainMenuState::raceStartsNow(-1.9, false));
    EXPECT_TRUE(MainMenuState::raceStartsNow(-2.1, false));
}

// Two neighbouring codes share a colour, so 0 and 1 are green, 2 and 3 blue, 4 and 5 red, 6 and 7
// orange. Codes outside 0 to 7 are grey. The -1 is a case of its own because halving alone would
// not catch it: -1 / 2 is 0 in C++, which would make it green.
TEST_F(FrontEnd, ChatColoursByTeamAndRole) {
    struct Case {
        int code;
        float r, g, b;
    } cases[] = {{0, 0, 1, 0},          {1, 0, 1, 0},          {2, 0.2f, 0.2f, 1}, {3, 0.2f, 0.2f, 1},
                 {4, 1, 0.2f, 0.2f},    {5, 1, 0.2f, 0.2f},    {6, 1, 0.5f, 0},    {7, 1, 0.5f, 0},
                 {8, 0.5f, 0.5f, 0.5f}, {-1, 0.5f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        const RGBA_float colour = MainMenuState::chatColorForTeam(c.code);
        EXPECT_FLOAT_EQ(colour.r, c.r) << c.code;
        EXPECT_FLOAT_EQ(colour.g, c.g) << c.code;
        EXPECT_FLOAT_EQ(colour.b, c.b) << c.code;
        EXPECT_FLOAT_EQ(colour.a, 1.0f) << c.code;
    }
}

TEST_F(FrontEnd, AiPlayersFillTheFreeSlots) {
    Settings config;
    config.loadFromString(
        "num_ai_turrets=2\nnum_ai_vehicles=3\nai_config\n{\n  ai_player[0]\n  {\n    name=\"A0\"\n  }\n"
        "  ai_player[1]\n  {\n    name=\"A1\"\n  }\n  ai_player[2]\n  {\n    name=\"A2\"\n  }\n}\n");
    GamePlayerDescription local;
    local.player_class = GamePlayerDescription::PC_DRIVER;
    local.team_id = 0;
    // The local player is a driver in slot 0, so the three AI drivers get the slots 1, 2 and 3,
    // whereas the two AI shooters begin at 0 because nobody shoots yet.
    const auto ai = MainMenuState::makeAiPlayers(config, local, {}, 2);
    ASSERT_EQ(ai.size(), 5u);
    struct Want {
        GamePlayerDescription::PlayerClass role;
        uint16_t slot;
        int32_t vehicle;
        std::string name;
    } want[] = {
        {GamePlayerDescription::PC_SHOOTER, 0, 0, MainMenuState::defaultAiName(0, GamePlayerDescription::PC_SHOOTER)},
        {GamePlayerDescription::PC_SHOOTER, 1, 0, MainMenuState::defaultAiName(1, GamePlayerDescription::PC_SHOOTER)},
        {GamePlayerDescription::PC_DRIVER, 1, 12, "A1"},
        {GamePlayerDescription::PC_DRIVER, 2, 2, "A2"},
        {GamePlayerDescription::PC_DRIVER, 3, 12, MainMenuState::defaultAiName(3, GamePlayerDescription::PC_DRIVER)}};
    for (size_t k = 0; k < ai.size(); ++k) {
        EXPECT_EQ(ai[k].player_class, want[k].role) << k;
        EXPECT_EQ(ai[k].team_id, want[k].slot) << k;
        EXPECT_EQ(ai[k].vehicle_type, want[k].vehicle) << k;
        EXPECT_EQ(ai[k].player_name, want[k].name) << k;
        EXPECT_EQ(ai[k].controller_type, GamePlayerDescription::CT_AI);
        EXPECT_EQ(ai[k].online_state, 2);
        EXPECT_EQ(ai[k].deployables[MainMenuState::DT_HOMING_MISSILE], 10u);
    }
    EXPECT_EQ(ai[0].deployables[MainMenuState::DT_BURST_TIER_3_AMMO], 500u);
    // The default name depends on the role as well as the slot, so a driver and a shooter of the
    // same team can be told apart.
    EXPECT_NE(MainMenuState::defaultAiName(0, GamePlayerDescription::PC_DRIVER),
              MainMenuState::defaultAiName(0, GamePlayerDescription::PC_SHOOTER));

    // Four remote shooters leave no shooter slot.
    std::vector<GamePlayerDescription> shooters(4);
    // Each remote shooter takes another of the four teams, 0 to 3. The two AI shooters the
    // configuration asks for then have no seat and are left out, and what remains are drivers.
    for (uint16_t s = 0; s < 4; ++s) {
        shooters[s].player_class = GamePlayerDescription::PC_SHOOTER;
        shooters[s].team_id = s;
    }
    for (const auto& d : MainMenuState::makeAiPlayers(config, local, shooters, 1)) {
        EXPECT_EQ(d.player_class, GamePlayerDescription::PC_DRIVER);
    }
}

// Only one computer of a lobby may add the AI players, or they would be there twice. Each computer
// compares its own player's key with those of the others, so without any message 2 yields the
// right to one side and 5 denies it on the other. With nobody else there, the local player does
// it.
TEST_F(FrontEnd, TheSmallestKeySetsUpTheAi) {
    GamePlayerDescription local, remote;
    local.team_id = 1;
    local.player_class = GamePlayerDescription::PC_DRIVER;  // key 5
    remote.team_id = 0;
    remote.player_class = GamePlayerDescription::PC_SHOOTER;  // key 2
    EXPECT_FALSE(MainMenuState::setsUpAiPlayers(local, {remote}));
    EXPECT_TRUE(MainMenuState::setsUpAiPlayers(remote, {local}));
    EXPECT_TRUE(MainMenuState::setsUpAiPlayers(local, {}));
}

TEST_F(FrontEnd, NamesFitTheirFieldOnACharacterBoundary) {
    // At most 63 bytes are kept. A name that fits comes back unchanged, and 70 plain letters are
    // cut to 63.
    EXPECT_EQ(MainMenuState::fitName("Kestrel"), "Kestrel");
    const std::string ascii(70, 'a');
    EXPECT_EQ(MainMenuState::fitName(ascii), std::string(63, 'a'));
    // 62 bytes and then a two-byte character that would end at byte 64.
    const std::string split = std::string(62, 'b') + "\xc3\xa9" + "z";
    EXPECT_EQ(MainMenuState::fitName(split), std::string(62, 'b'));
    // Here the character takes the bytes 62 and 63 and just fits, so the cut falls behind it and
    // only the "z" is lost.
    const std::string whole = std::string(61, 'c') + "\xc3\xa9" + "z";
    EXPECT_EQ(MainMenuState::fitName(whole), std::string(61, 'c') + "\xc3\xa9");
}

// Follows an automatic start through to the race and back. The level, event and laps given to the
// race come from the settings, the role and the car from the demo options.
TEST_F(FrontEnd, AutostartPushesTheRaceWithTheLevelTableAndTheStandInPopsNotAborted) {
    settings(
        "Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\nnum_laps=3\n"
        "Level[0]\n{\n  short_name=\"Yard\"\n  path=\"levels/yard/yard.level\"\n  event=\"yard_race\"\n}\n",
        "");
    ref_ptr<MainMenuStateRaceStandIn> race(new MainMenuStateRaceStandIn());
    states().addState(ref_ptr<GameState>(race.get()));
    // Mode 2 sets VehicleClass "1", which shows up further down as the local player's vehicle_type
    // 1.
    GameStateOptions autostart = DemoSelectionScreen::optionsForMode(2);
    // Entering starts the race, and the stand-in is entered in the same update.
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()), autostart);
    EXPECT_EQ(MainMenuState::getLevelShortNames(), (std::vector<std::string>{"Yard"}));
    ASSERT_EQ(race->getReceivedOptions().size(), 1u);
    const GameStateOptions& o = race->getReceivedOptions()[0];
    EXPECT_TRUE(o.isSet("LevelID", "0"));
    EXPECT_TRUE(o.isSet("Level", "levels/yard/yard.level"));
    EXPECT_TRUE(o.isSet("Event", "yard_race"));
    EXPECT_TRUE(o.isSet("PlayStyle", "Driver"));
    EXPECT_TRUE(o.isSet("JoinInProgress", "false"));
    EXPECT_TRUE(o.isSet("num_laps", "3"));
    EXPECT_EQ(menu->getLocalDescription()->vehicle_type, 1);
    // The racers: the local player and the AI players, each with an index of its own.
    const auto& racers = KestruneSettings::getInstance()->getPlayerDescriptions();
    // The configuration gives no numbers of AI players, so the defaults apply. The test does not
    // fix how many there are, only that there are some and that the race gets them and the local
    // player, without doubles.
    EXPECT_EQ(racers.size(), 1u + menu->getAiPlayers().size());
    EXPECT_FALSE(menu->getAiPlayers().empty());
    states().update(engineFrame());
    EXPECT_EQ(states().getCurrentState()->getName(), "MainMenuState");
    EXPECT_EQ(menu->getLastError(), "lost lobby, unable to continue match");
    // Past the table the defaults.
    EXPECT_EQ(MainMenuState::getLevelPath(1), "Lvl1_China_Tier1.level");
    EXPECT_EQ(MainMenuState::getLevelEvent(7), "FullBlownClass1");
}

TEST_F(FrontEnd, OverridesAndResumesLeaveOneCallbackPerNetworkEvent) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    NetworkEntity entity;
    NamedRecorder* above = recorder("Above");
    enter(ref_ptr<MainMenuState>(new MainMenuState()));
    KestruneNetwork* network = KestruneNetwork::getInstance();
    ASSERT_NE(network, nullptr);
    // Counts the listeners of each network event at the moment of the call, in a fixed order, so
    // that one comparison covers all eleven.
    auto sizes = [network] {
        return std::vector<size_t>{
            network->onPlayerListChangedDelegate().size(), network->onGameListChangedDelegate().size(),
            network->onLobbyJoinedDelegate().size(),       network->onLobbyCreatedDelegate().size(),
            network->onLobbyJoinFailedDelegate().size(),   network->onLobbyCreateFailedDelegate().size(),
            network->onQuickmatchNoGamesFound().size(),    network->onJoinedLobbyParamsUpdateDelegate().size(),
            network->onRemotePlayerEntersGame().size(),    network->onGotDisconnected().size(),
            network->onLobbyAskForJoinDelegate().size()};
    };
    EXPECT_EQ(sizes(), std::vector<size_t>(11, 1));
    // A callback left behind would add up: after three rounds there would be up to four per event,
    // and one message from the network would be handled as many times.
    for (int cycle = 0; cycle < 3; ++cycle) {
        states().pushState("Above", {});
        states().update(engineFrame());
        EXPECT_EQ(sizes(), std::vector<size_t>(11, 0)) << "overridden, the menu listens to nothing";
        states().popState(1, {});
        states().update(engineFrame());
        EXPECT_EQ(sizes(), std::vector<size_t>(11, 1)) << cycle;
    }
    EXPECT_EQ(above->entered.size(), 3u);
    // The menu made the network layer and takes it with it.
    base_ = nullptr;
    // The engine goes while the local NetworkEntity still exists, as the body's locals are
    // destroyed before TearDown runs. Other tests with an entity of their own end the same way. A
    // new engine is made afterwards so that TearDown finds one as SetUp left it.
    GameEngine::deleteInstance();
    EXPECT_EQ(KestruneNetwork::getInstance(), nullptr);
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, SetLobbyLevelTakesOnlyLevelsOfTheTable) {
    settings(
        "Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n"
        "Level[0]\n{\n  path=\"a\"\n}\nLevel[1]\n{\n  path=\"b\"\n}\n",
        "");
    NetworkEntity entity;
    engineAccess().addEntityIfMissing<TextConsole>("TextConsole");
    TextConsole* console = TextConsole::getInstance();
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    console->executeLine("leave chat");
    // The newest line of the history is the answer, since the command is called directly and not
    // typed, which leaves no echo and needs no admin mode.
    auto last = [console] { return console->getLineHistory().back().text; };
    // The index 1 would be valid; the missing lobby is what refuses it, so that is checked before
    // the argument.
    menu->cmdSetLobbyLevel("1", nullptr);
    EXPECT_EQ(last(), "unable to set level, no lobby joined");
    ASSERT_TRUE(KestruneNetwork::getInstance()->createAndJoinLobby("home", 0, 1, 2));
    // Two levels have the indices 0 and 1. An empty argument gets the same answer as the index 2
    // and does not count as level 0.
    menu->cmdSetLobbyLevel("2", nullptr);
    EXPECT_EQ(last(), "unable to set level, please provide a valid argument") << "the index equal to the count";
    menu->cmdSetLobbyLevel("", nullptr);
    EXPECT_EQ(last(), "unable to set level, please provide a valid argument");
    menu->cmdSetLobbyLevel("1", nullptr);
    EXPECT_EQ(last(), "set lobby level to 1");
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, MenuCommandsRunOnlyInAdminMode) {
    TextConsole* console = menuConsole();
    ASSERT_NE(console, nullptr);
    auto lastLines = [&](size_t n) {
        const auto& lines = console->getLineHistory();
        std::vector<std::string> texts;
        // When the history is shorter than n, the start is 0. The check is needed as the sizes are
        // unsigned and the subtraction would wrap round to a huge index.
        for (size_t k = lines.size() >= n ? lines.size() - n : 0; k < lines.size(); ++k) texts.push_back(lines[k].text);
        return texts;
    };
    console->executeLine("set float speed 12.5");
    EXPECT_FALSE(KestruneSettings::getInstance()->getGameConfig().isSet("speed")) << "refused outside admin mode";
    EXPECT_EQ(lastLines(1),
              (std::vector<std::string>{"you need to be an admin to access this command, use admin [pw]"}));
    console->executeLine("admin pw1234");
    ASSERT_TRUE(console->isAdmin());
    // The reply shows the variable once for each number type it can be read as, whatever type it
    // was set with: 12.5 is cut to 12 as an int and written with six decimals as a float. Set as
    // the int 3, it reads 3 and 3.000000.
    console->executeLine("set float speed 12.5");
    console->executeLine("get speed");
    EXPECT_EQ(lastLines(2), (std::vector<std::string>{"int speed = 12", "float speed = 12.500000"}));
    console->executeLine("set int speed 3");
    console->executeLine("get speed");
    EXPECT_EQ(lastLines(2), (std::vector<std::string>{"int speed = 3", "float speed = 3.000000"}));
    // Everything behind the name belongs to the value, blanks included. A text that is no number
    // is answered with the string line alone.
    console->executeLine("set string title hello world");
    console->executeLine("get title");
    EXPECT_EQ(lastLines(1), (std::vector<std::string>{"string title = hello world"}));
    // Both refusals take two lines, the reason and an example of the right form. The type is
    // checked against the four that are supported, and the second refusal covers a missing value.
    console->executeLine("set bool flag true");
    EXPECT_EQ(lastLines(2), (std::vector<std::string>{
                                "variable type not supported 'bool' supported types are float, double, int, string",
                                " set like: float my_var 123"}));
    console->executeLine("set float onlyname");
    EXPECT_EQ(lastLines(2), (std::vector<std::string>{"variable name, type or value is missing from arguments",
                                                      " set like: float my_var 123"}));
    // A text that does not start with a number is read as 0 and not refused.
    console->executeLine("setPlayerXP lots");
    EXPECT_EQ(lastLines(1), (std::vector<std::string>{"set xp to 0"}));
    console->executeLine("setLobbyLevel 2");
    EXPECT_EQ(lastLines(1), (std::vector<std::string>{"unable to set level, no lobby joined"}));
    // A name that is not set gives no answer at all. Counting the lines shows this, because the
    // last line alone could also have come from an earlier command.
    const size_t before = console->getLineHistory().size();
    console->executeLine("get nowhere");
    EXPECT_EQ(console->getLineHistory().size(), before + 1) << "only the echo of the command";
    EXPECT_EQ(lastLines(1), (std::vector<std::string>{"> get nowhere"}));
}

// The float the console echoes reads as the system's own printf writes it, for floats of every size and sign
// (each handed over as its exact decimal, so both sides start from the same number).
TEST_F(FrontEnd, GetWritesFloatsAsThePrintfCommandDoes) {
    TextConsole* console = menuConsole();
    ASSERT_NE(console, nullptr);
    console->executeLine("admin pw1234");
    ASSERT_TRUE(console->isAdmin());

    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937 random(20261221u);
    std::uniform_int_distribution<int> exponent(-12, 24);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::vector<std::string> exact;
    std::vector<std::string> replies;
    for (int k = 0; k < 200; ++k) {
        // A mantissa between 1 and 2 is scaled by a power of two from -12 to 24, so small and
        // large numbers come up equally often. Even the largest stays near 33554432, eight digits,
        // which with a sign, the point and 40 decimals fits easily into the 96 bytes below.
        float value = std::ldexp(mantissa(random), exponent(random));
        if (random() & 1u) value = -value;
        if (k == 0) value = 0.0f;
        if (k == 1) value = 0.0000005f;  // next to a rounding edge of the sixth decimal
        // Every float here has at most 36 decimals after the point, so this text is the float itself.
        char text[96];
        std::snprintf(text, sizeof text, "%.40f", static_cast<double>(value));
        exact.push_back(text);
        console->executeLine(std::string("set float speed ") + text);
        console->executeLine("get speed");
        const auto& lines = console->getLineHistory();
        ASSERT_FALSE(lines.empty());
        const std::string prefix = "float speed = ";
        // The float line comes last in a reply. Checking its beginning before cutting it off
        // ensures that what is stored is the number and nothing else.
        ASSERT_EQ(lines.back().text.rfind(prefix, 0), 0u) << lines.back().text;
        replies.push_back(lines.back().text.substr(prefix.size()));
    }
    // The C locale fixes the decimal point whatever the user's language is. The command applies
    // its format again for each further argument, so a single call prints one line per number, in
    // the order of the replies. The numbers hold only digits, points and minus signs and need no
    // quotes.
    std::string command = "LC_ALL=C /usr/bin/printf '%f\\n'";
    for (const std::string& text : exact) command += " " + text;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> printed;
    char line[128];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text = line;
        // fgets keeps the line's end, which the console's replies do not have.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        printed.push_back(text);
    }
    // pclose waits for the command and returns its status, so a missing program or a rejected
    // number shows here and not as a puzzling difference between the lists.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(replies, printed);
}

TEST_F(FrontEnd, HostingAndJoiningALobbyAreReportedOnceEach) {
    settings(
        "Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n"
        "Level[0]\n{\n  path=\"a\"\n}\nLevel[1]\n{\n  path=\"b\"\n}\n",
        "");
    NetworkEntity entity;
    // Made before the menu is entered, so that the menu's reports have somewhere to go. TearDown
    // destroys it.
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    enter(ref_ptr<MainMenuState>(new MainMenuState()));
    // The level 1 and the class 2 come back in both requests as map=1 and class_level=2. Hosting
    // also joins the lobby, hence one report for each, with the hosting first. The empty steam_id
    // comes from there being no Steam session.
    ASSERT_TRUE(KestruneNetwork::getInstance()->createAndJoinLobby("home", 1, 2, 3));
    const std::vector<std::string>& sent = telemetry->getWebRequests().getRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("tel_action=lobby_hosted&steam_id=&class_level=2&map=1&lobby_id=1"), std::string::npos);
    EXPECT_NE(sent[1].find("tel_action=lobby_joined&steam_id=&class_level=2&map=1&lobby_id=1"), std::string::npos);
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

// 0 is the answer for everything that is no lobby id. The largest 64-bit number is still taken and
// one more is refused, not wrapped round. The usual strtoull would not do: it skips the blank of "
// 7", negates "-5" into a huge number and reads "12a" as 12.
TEST_F(FrontEnd, AnInvitationsLobbyIdIsAPlainDecimalNumber) {
    const struct {
        const char* word;
        uint64_t id;
    } cases[] = {{"109775241", 109775241u},
                 {"18446744073709551615", UINT64_MAX},
                 {"18446744073709551616", 0},
                 {"12a", 0},
                 {"-5", 0},
                 {"", 0},
                 {" 7", 0},
                 {"007", 7}};
    for (const auto& c : cases) EXPECT_EQ(MainMenuState::parseLobbyId(c.word), c.id) << c.word;
}

TEST_F(FrontEnd, AnInvitationToAnUnknownLobbyShowsTheError) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    NetworkEntity entity;
    // "abc" is no decimal number, so the id is 0 and there is no lobby to join. The menu says so
    // right on entry and stays usable.
    commandLine({"tarvisk", "+connect_lobby", "abc"});
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    EXPECT_EQ(menu->getLastError(), "unable to join lobby from invitation");
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, WithTelemetryDisabledNothingIsReportedOrCounted) {
    settings(
        "Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n"
        "Level[0]\n{\n  path=\"a\"\n}\n",
        "");
    // Switched off before the telemetry and the menu exist, so that their very first steps see it.
    const_cast<ApplicationSettings&>(engineAccess().getSettings()).disable_telemetry_ = true;
    NetworkEntity entity;
    auto stats = std::make_unique<RecordedStats>();
    // The entity owns the statistics after the move; this plain pointer is for looking at them and
    // is valid while the entity lives.
    RecordedStats* held = stats.get();
    entity.setStats(std::move(stats));
    held->setReady(true);
    held->setIntStat("games_started", 4);
    // With a session, arrived statistics and a joined lobby, everything else needed for a report
    // is there. What stays silent below is silent because of the switch.
    SteamWorksModule::beginSession(7, "racer");
    KestruneTelemetry* telemetry = KestruneTelemetry::createInstance();
    enter(ref_ptr<MainMenuState>(new MainMenuState()));
    ASSERT_TRUE(KestruneNetwork::getInstance()->createAndJoinLobby("home", 0, 1, 1));
    telemetry->startSession();
    telemetry->endSession();
    telemetry->addKill(0, 0);
    KestruneTelemetry::recordStartedCarType(1);
    KestruneTelemetry::requestStats();
    EXPECT_EQ(held->getGlobalRequestCount(), 0);
    EXPECT_TRUE(telemetry->getWebRequests().getRequests().empty());
    // The recorded count is 4, yet 0 is returned: the stored statistics are not even read. They
    // are not changed either, as the 4 in the next check shows.
    EXPECT_EQ(KestruneTelemetry::getGamesStarted(), 0);
    EXPECT_EQ(held->getIntStat("games_started"), 4);
    EXPECT_EQ(held->getIntStat("overall_kills"), 0);
    EXPECT_EQ(held->getIntStat("started_as_driver"), 0);
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, JoiningAListedGameThatIsGoneShowsTheError) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    NetworkEntity entity;
    ref_ptr<MenuHUD> hud = addMenuHud();
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    // The checks below make sense only if the menu has taken up this HUD.
    ASSERT_EQ(menu->getMenuHud(), hud.get());
    MenuLobbyEntry listed;
    listed.lobby_id_ = 5;
    listed.game_name_ = "gone";
    hud->setGamesList({listed});
    // The movie selects a row of the list and not a lobby id: row 0 is the entry with id 5, which
    // nobody hosts any more.
    hud->onMovieCallback("setSelectedServer", {swf::Value::ofInteger(0)});
    hud->onMovieCallback("buttonClicked", {swf::Value::ofText("btn_Join")});
    // Pressing the button merely notes the wish, and the menu tries to join in its next update.
    // The error can therefore not be there before it.
    EXPECT_EQ(menu->getLastError(), "");
    states().update(engineFrame());
    EXPECT_EQ(menu->getLastError(), "unable to join match");
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

// The lobby's slots list the AI players that will race, and lose them when they are taken out again.
TEST_F(FrontEnd, TheLobbyShowsTheAiPlayersThatWillRace) {
    settings(
        "Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\nnum_ai_turrets=1\n"
        "num_ai_vehicles=3\n",
        "");
    NetworkEntity entity;
    ref_ptr<MenuHUD> hud = addMenuHud();
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    ASSERT_EQ(menu->getMenuHud(), hud.get());
    EXPECT_TRUE(hud->getAIPlayers().empty());
    menu->setupAiPlayers();
    // One turret and three vehicles make four. The HUD must show them at the same indices as the
    // menu keeps them.
    ASSERT_EQ(menu->getAiPlayers().size(), 4u);
    ASSERT_EQ(hud->getAIPlayers().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(hud->getAIPlayers()[i]);
        EXPECT_EQ(hud->getAIPlayers()[i]->player_name, menu->getAiPlayers()[i].player_name);
        EXPECT_EQ(hud->getAIPlayers()[i]->team_id, menu->getAiPlayers()[i].team_id);
        EXPECT_EQ(hud->getAIPlayers()[i]->player_class, menu->getAiPlayers()[i].player_class);
    }
    menu->removeAiPlayers();
    EXPECT_TRUE(hud->getAIPlayers().empty());
    // With the AI switched off, setting up is allowed but yields nobody, and the lobby's list
    // stays empty.
    menu->setUseAi(false);
    menu->setupAiPlayers();
    EXPECT_TRUE(hud->getAIPlayers().empty());
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

// After a finished race the lobby of this computer alone shows the AI players who raced in their slots and waits
// for the player's Ready, which starts the next race with them after the short countdown.
TEST_F(FrontEnd, BackFromARaceTheAiPlayersWhoRacedStayAndThePlayersReadyStartsTheNextRace) {
    settings(
        "Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\nnum_ai_turrets=1\n"
        "num_ai_vehicles=3\nLevel[0]\n{\n  path=\"a\"\n}\nLevel[1]\n{\n  path=\"b\"\n}\n",
        "");
    NetworkEntity entity;
    ref_ptr<MenuHUD> hud = addMenuHud();
    NamedRecorder* race = recorder("GameSceneGameState");
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    KestruneNetwork* network = KestruneNetwork::getInstance();
    // Creating the lobby also joins it, and joining is what takes the HUD to its lobby page.
    ASSERT_TRUE(network->createAndJoinLobby("home", 0, 1, 1));
    ASSERT_EQ(hud->getMenuState(), MenuHUD::LOBBY);
    // The countdown's last seconds add the AI players, and the race starts with them.
    menu->setupAiPlayers();
    ASSERT_EQ(menu->getAiPlayers().size(), 4u);
    // The names are noted before the race, as they are the measure for what the lobby shows after
    // it.
    std::vector<std::string> raced;
    for (const GamePlayerDescription& ai : menu->getAiPlayers()) raced.push_back(ai.player_name);
    // The race state is a recorder here, so the race is entered by the next update and lasts until
    // the test pops it.
    menu->startGame(false);
    states().update(engineFrame());
    ASSERT_EQ(race->entered.size(), 1u);
    GameStateOptions finished;
    // With "false" the race counts as finished, so the menu goes back to its lobby. An aborted one
    // would lead to the home page.
    finished.set("RaceAborted", "false");
    states().popState(1, finished);
    states().update(engineFrame());
    ASSERT_EQ(states().getCurrentState()->getName(), "MainMenuState");
    auto shownNames = [&] {
        std::vector<std::string> names;
        // An empty slot becomes an empty name, so a gap makes the comparison fail in a readable
        // way.
        for (const auto& ai : hud->getAIPlayers()) names.push_back(ai ? ai->player_name : "");
        return names;
    };
    EXPECT_EQ(shownNames(), raced) << "the lobby shows the AI players who raced";
    EXPECT_EQ(hud->getMenuState(), MenuHUD::LOBBY) << "the lobby waits for the player's Ready";
    for (int k = 0; k < 3; ++k) states().update(engineFrame());
    EXPECT_EQ(shownNames(), raced) << "the lobby's frames keep them";
    // The player readies ("Next race"): the countdown is the short one.
    hud->toggleReady();
    EXPECT_EQ(hud->getMenuState(), MenuHUD::LOBBY_READY);
    for (int k = 0; k < 3; ++k) states().update(engineFrame());
    EXPECT_EQ(shownNames(), raced);
    EXPECT_EQ(menu->getLocalDescription()->online_state, 2u);
    // The agreed start is a point in time and not a duration, hence the difference to the engine's
    // clock. The small allowance covers rounding.
    const double remaining = network->getEnterGameTime().seconds - engineAccess().getCurrentTimeReliable().seconds;
    EXPECT_LE(remaining, 3.0 + 1e-6) << "the next race starts after the short countdown";
    // Its racers are the same.
    menu->startGame(false);
    states().update(engineFrame());
    ASSERT_EQ(race->entered.size(), 2u);
    std::vector<std::string> racers;
    // The descriptions for the race hold the local player too, who is left out here. Their order
    // is not part of the promise, so both lists are sorted before they are compared.
    for (const GamePlayerDescription& d : KestruneSettings::getInstance()->getPlayerDescriptions())
        if (d.controller_type == GamePlayerDescription::CT_AI) racers.push_back(d.player_name);
    std::sort(racers.begin(), racers.end());
    std::sort(raced.begin(), raced.end());
    EXPECT_EQ(racers, raced);
    // Back once more, with the lobby's AI switched off: they go.
    states().popState(1, finished);
    states().update(engineFrame());
    // Coming back alone changes nothing about the AI players, even before they are switched off.
    // They leave once the player is ready and the menu's frames set the lobby up for a race
    // without them.
    EXPECT_EQ(hud->getAIPlayers().size(), 4u);
    menu->setUseAi(false);
    hud->toggleReady();
    states().update(engineFrame());
    states().update(engineFrame());
    EXPECT_TRUE(hud->getAIPlayers().empty());
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, TheMenuPlaysTheIntroPlaylistFromItsFirstEntryAndARaceStopsIt) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    // The music player, its playlists not read until its bank has opened.
    RecordingJukeboxPlayer player;
    // The source hands out a pointer to a local of this test. PutBack takes it away on every way
    // out of the body, and being declared after the player it runs before the player is gone.
    jukebox_events::setPlayerSource([&player] { return &player; });
    struct PutBack {
        ~PutBack() { jukebox_events::setPlayerSource({}); }
    } putBack;
    NamedRecorder* race = recorder("GameSceneGameState");
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    states().update(engineFrame());
    // The player has no list yet, so the start has to be tried again in later updates. Asking only
    // once on entry would leave the menu silent for good.
    EXPECT_EQ(player.starts, 0) << "no playlist read yet";
    sound::JukeboxPlaylistEntry intro;
    intro.track_name = "intro_a";
    intro.track_index = 0;
    player.setPlaylist(JukeboxTrackEvent::kIntroPlaylist, {intro}, true);
    states().update(engineFrame());
    EXPECT_EQ(player.current, JukeboxTrackEvent::kIntroPlaylist);
    EXPECT_EQ(player.starts, 1) << "the first entry's menu plays its music once it can";
    // With the intro already playing, further updates must not start it again, which would set the
    // music back in each frame.
    states().update(engineFrame());
    EXPECT_EQ(player.starts, 1) << "started once";
    menu->startGame(false);
    EXPECT_EQ(player.stop_requests, 1) << "the race's own music takes over";
    states().update(engineFrame());
    ASSERT_EQ(race->entered.size(), 1u);
    // The race played its list; back in the menu the intro plays again.
    player.current = JukeboxTrackEvent::kGameplayPlaylist;
    player.active = true;
    states().popState(1, {});
    states().update(engineFrame());
    EXPECT_EQ(player.current, JukeboxTrackEvent::kIntroPlaylist);
    EXPECT_EQ(player.starts, 2);
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, TheMenuTakesOnlyTheVolumesArrivedStatisticsHold) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    sound::SoundTools::createInstance();
    sound::SoundTools& tools = sound::SoundTools::instance();
    // The three volumes used here are exact in binary, so they can be compared for equality.
    tools.setMusicVolume(0.75f);
    NetworkEntity entity;
    auto owned = std::make_unique<RecordedStats>();
    RecordedStats* stats = owned.get();
    entity.setStats(std::move(owned));
    stats->setStatFloat("music_volume", 0.25f);
    recorder("Above");
    enter(ref_ptr<MainMenuState>(new MainMenuState()));
    EXPECT_EQ(tools.getMusicVolume(true), 0.75f) << "the statistics have not arrived";
    // Covering and uncovering the menu makes it take the volumes again, as on a return from a
    // race.
    auto cycle = [this] {
        states().pushState("Above", {});
        states().update(engineFrame());
        states().popState(1, {});
        states().update(engineFrame());
    };
    stats->setReady(true);
    cycle();
    EXPECT_EQ(tools.getMusicVolume(true), 0.25f);
    tools.setMusicVolume(0.5f);
    // A missing volume must not be read as 0, or a player with fresh statistics would be left
    // without music. The volume of 0.5 set just before has to stay.
    stats->resetAllStats(false);  // arrived, but holding no volume
    cycle();
    EXPECT_EQ(tools.getMusicVolume(true), 0.5f);
    base_ = nullptr;
    GameEngine::deleteInstance();
    // The engine is deleted first, so the menu is gone by the time the sound tools go.
    sound::SoundTools::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, TheMenuStartsNetworkingUnlessMultiplayerIsOffAndAsksForTheStatisticsOnEntry) {
    const struct {
        const char* config;
        bool started;
    } cases[] = {{"", true}, {"multiplayer_disabled=false\n", true}, {"multiplayer_disabled=true\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        settings(std::string("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n") + c.config,
                 "");
        // Transport and entity belong to one round. For this reason the engine is deleted at the
        // end of the round and not left to TearDown: the menu would otherwise outlive the network
        // it was entered with.
        LoopbackTransport transport;
        NetworkEntity entity(&transport, 1);
        auto owned = std::make_unique<RecordedStats>();
        RecordedStats* stats = owned.get();
        entity.setStats(std::move(owned));
        ASSERT_FALSE(entity.isNetworkingStarted());
        enter(ref_ptr<MainMenuState>(new MainMenuState()));
        EXPECT_EQ(entity.isNetworkingStarted(), c.started);
        // The request is independent of the network switch: with multiplayer off the statistics
        // are asked for once as well.
        EXPECT_EQ(stats->getRequestCount(), 1);
        base_ = nullptr;
        GameEngine::deleteInstance();
        KestruneSettings::destroy();
        ASSERT_NE(GameEngine::createInstance(), nullptr);
    }
}

// The order of precedence is the name in the users' settings, then the saved one. A database
// without a name, here with just a colour, does not count as naming the player.
TEST_F(FrontEnd, TheNameTheUsersSettingsGiveNamesThePlayerOverTheSavedOne) {
    const struct {
        const char* database;
        const char* saved;
        const char* named;
    } cases[] = {
        {"NetworkID=\"Guest\"\n", "Player", "Guest"},
        {"NetworkColor=(1,0,0)\n", "Saved", "Saved"},
        {"", "Saved", "Saved"},
        {"NetworkID=\"Host\"\n", "Guest", "Host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.database) + " saved " + c.saved);
        // The game configuration is empty, so neither saving nor loading is switched off, unlike
        // in most tests of the menu.
        settings("", "", c.database);
        // The save a game before this one left, under a name of its own.
        GamePlayerDescription saved;
        saved.player_name = c.saved;
        // Has to come after settings(), whose flags decide whether a save is written, and before
        // enter(), which reads it.
        ASSERT_TRUE(KestrunePlayerManager::savePlayerDescription(saved));
        NetworkEntity entity;
        MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
        EXPECT_EQ(menu->getLocalDescription()->player_name, c.named);
        // The save survives the restart and is overwritten by the next case. The engine goes here
        // while this round's entity is still alive.
        restartGame();
    }
}

TEST_F(FrontEnd, BackFromARaceTheLobbyKeepsTheSeatAndTheCarThePlayerTook) {
    // Read from the save file (which keeps the seat but no car), and with reading switched off.
    const char* configs[] = {"", "Disable_loadPlayerDescription=true\n"};
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        settings(std::string(config) + "Level[0]\n{\n  path=\"a\"\n}\nLevel[1]\n{\n  path=\"b\"\n}\n", "");
        NetworkEntity entity;
        ref_ptr<MenuHUD> hud = addMenuHud();
        MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
        KestruneNetwork* network = KestruneNetwork::getInstance();
        ASSERT_TRUE(network->createAndJoinLobby("home", 0, 1, 1));
        const bool reads = std::string(config).empty();
        // Team 1's driver's seat (the third row's Take), then the class's second car.
        ASSERT_TRUE(hud->onMovieCallback("SlotSelected", {swf::Value::ofInteger(2)}));
        ASSERT_TRUE(hud->onMovieCallback("PlayerVehicleSelection", {swf::Value::ofInteger(10)}));
        ASSERT_EQ(menu->getLocalDescription()->team_id, 1u);
        ASSERT_EQ(menu->getLocalDescription()->vehicle_type, 10);
        GameStateOptions finished;
        finished.set("RaceAborted", "false");
        // Two races in a row, because a car remembered for one return only would be lost at the
        // second.
        for (int race = 1; race <= 2; ++race) {
            SCOPED_TRACE(race);
            // Does what the race would do at its end, so that the return finds a save with the
            // seat but without the car.
            KestrunePlayerManager::savePlayerDescription(*menu->getLocalDescription());
            // The menu's handlers are called directly and not through the state manager, so no
            // race state has to be registered.
            menu->onOverride("GameSceneGameState", {});
            menu->onResume("GameSceneGameState", finished);
            ASSERT_EQ(hud->getMenuState(), MenuHUD::LOBBY);
            // The save does not hold the car, so 10 can only come from the menu itself, whether or
            // not the file was read.
            EXPECT_EQ(menu->getLocalDescription()->vehicle_type, 10);
            if (reads) {
                EXPECT_EQ(menu->getLocalDescription()->team_id, 1u);
                EXPECT_EQ(menu->getLocalDescription()->player_class, GamePlayerDescription::PC_DRIVER);
            }
        }
        restartGame();
    }
}

TEST_F(FrontEnd, BackFromARaceInItsLobbyTheMenuGoesOnToTheNextLevelAndTellsOfANewBrennicOnce) {
    // The player's description is saved and read in the test's folder.
    settings("Level[0]\n{\n  path=\"a\"\n}\nLevel[1]\n{\n  path=\"b\"\n}\n", "");
    NetworkEntity entity;
    ref_ptr<MenuHUD> hud = addMenuHud();
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    KestruneNetwork* network = KestruneNetwork::getInstance();
    const MenuHUDMovie& movie = *hud->getMovieRecord();
    GameStateOptions finished;
    finished.set("RaceAborted", "false");
    // A race in short: the menu is covered and resumed with the result of a finished race.
    auto raceOver = [&] {
        menu->onOverride("GameSceneGameState", {});
        menu->onResume("GameSceneGameState", finished);
    };
    // From level 0 the menu goes on to 1, and from 1, the last of the two, round to 0.
    const struct { uint32_t hosted, next; } levels[] = {{0, 1}, {1, 0}};
    for (const auto& c : levels) {
        SCOPED_TRACE(c.hosted);
        // Each round hosts a new lobby, so the earlier one is left first; the check of level_id_
        // below would otherwise see the level the earlier lobby had moved on to.
        network->leaveLobby();
        ASSERT_TRUE(network->createAndJoinLobby("home", c.hosted, 1, 1));
        ASSERT_EQ(menu->getSelectedLevelIndex(), c.hosted);
        EXPECT_EQ(network->getJoinedLobbyData().level_id_, int32_t(c.hosted)) << "not the earlier lobby's";
        raceOver();
        EXPECT_EQ(menu->getSelectedLevelIndex(), c.next);
        EXPECT_EQ(hud->getMenuState(), MenuHUD::LOBBY) << "in the lobby, waiting for the Ready of the next race";
    }
    EXPECT_EQ(movie.count("root.showNotification"), 0u);

    // The race raised the player to a new Brennic: told once, at the menu's return.
    GamePlayerDescription raised(*menu->getLocalDescription());
    // The lowest bit marks a rise that has not been told yet. The tier counts from 0, so 2 is
    // shown to the player as 3.
    raised.gameplay_flag |= 1;
    raised.score_tier = 2;
    ASSERT_TRUE(KestrunePlayerManager::savePlayerDescription(raised));
    raceOver();
    ASSERT_EQ(movie.count("root.showNotification"), 1u);
    EXPECT_EQ(movie.last("root.showNotification")->toString(),
              "root.showNotification(\"New Brennic\", \"Congratulations! You reached Brennic 3! Check the garage "
              "and armoury for new stuff!\")");
    GamePlayerDescription saved;
    ASSERT_TRUE(KestrunePlayerManager::loadPlayerDescription(saved));
    // Clearing the bit in memory alone would not do, since the next return reads the save again
    // and would tell the same news once more. The tier itself is kept.
    EXPECT_EQ(saved.gameplay_flag & 1, 0u) << "the news is saved as told";
    EXPECT_EQ(saved.score_tier, 2u);
    raceOver();
    EXPECT_EQ(movie.count("root.showNotification"), 1u);
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, TheLocalDescriptionCarriesTheLocalAvatar) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    LoopbackTransport transport;
    NetworkEntity entity(&transport, 1);
    KestruneNetwork* network = KestruneNetwork::createInstance();
    // A picture of 2 by 2 points with four bytes each takes 16 bytes. It is given for peer 1, the
    // number the entity has on the transport, so it counts as the local player's.
    network->onLobbyAvatarResponse(1, std::vector<uint8_t>(16, 0x7F), 2, 2);
    ASSERT_TRUE(network->getLocalAvatar());
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    ASSERT_TRUE(menu->getLocalDescription());
    // The same object is expected and not an equal copy.
    EXPECT_EQ(menu->getLocalDescription()->held_ref.get(), network->getLocalAvatar().get());
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, ASlotConflictResendsThePlayersInformationOnBroadcastFrames) {
    // The resend is due on multiples of 30 frames, 0 included. 29 and 61 lie next to such a frame
    // and must not send.
    const std::pair<uint32_t, bool> frames[] = {{0, true}, {1, false}, {29, false}, {30, true}, {61, false}};
    for (const auto& [frame, sends] : frames) EXPECT_EQ(MainMenuState::isConflictBroadcastFrame(frame), sends);

    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    LoopbackTransport transport;
    NetworkEntity entity(&transport, 1);
    // The second computer is attached before the menu starts, so that it has a place where
    // broadcasts arrive.
    ASSERT_TRUE(transport.attach(2));
    ref_ptr<MenuHUD> hud = addMenuHud();
    enter(ref_ptr<MainMenuState>(new MainMenuState()));
    // The kinds of the player broadcasts the other computer received.
    auto received = [&] {
        std::vector<int32_t> kinds;
        for (const LoopbackTransport::Packet& packet : transport.receive(2)) {
            ByteReader reader(packet.bytes.data(), uint32_t(packet.bytes.size()), false);
            uint32_t id = 0;
            PlayerBroadcastMessage message;
            // The kind of message is its first number. The conditions run from left to right, so
            // the body is read only when the id fits, and other messages are passed over.
            if (reader.readDWORD(id) && id == PlayerBroadcastMessage::kTypeId && message.read(reader))
                kinds.push_back(message.getKind());
        }
        return kinds;
    };
    // Empties the queue of what the menu sent on entry, so that the following checks see new
    // messages only.
    received();
    // Another computer's player claims our slot, and its timer is measured.
    ref_ptr<GamePlayerDescription> rival = new GamePlayerDescription(*hud->getLocalPlayer());
    rival->player_id.guid_ = 3;
    // It took the slot later, so ours stays: only the conflict is seen.
    MenuHUD::setSlotChangeTime(*rival, MenuHUD::getSlotChangeTime(*hud->getLocalPlayer()) + 100.0);
    static_cast<FakeMenuLinks&>(hud->getLinks()).offsets_[3] = 0.5;
    hud->setRemotePlayers({rival});
    states().update(engineFrame());
    EXPECT_TRUE(received().empty());
    hud->resolveSlotConflict();
    ASSERT_TRUE(hud->getEventFlag(MenuHUD::EVT_SLOT_CONFLICT));
    // A condition for the check after it: the menu's next update must fall on a frame that sends.
    // On frame 1, for example, the conflict would be known but nothing would go out.
    ASSERT_EQ(engineAccess().getCurrentFrame() % MainMenuState::kConflictBroadcastFrames, 0u);
    states().update(engineFrame());
    EXPECT_EQ(received(), (std::vector<int32_t>{2}));
    base_ = nullptr;
    GameEngine::deleteInstance();
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}

TEST_F(FrontEnd, TheMenuSendsTheQueuedTeamRequestsOneAFrame) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    struct Client {
        Client() : teamplay(KestruneTeamplay::create()) {}
        ~Client() { KestruneTeamplay::destroy(); }
        KestruneTeamplay* teamplay;
    } client;
    double now = 100.0;
    client.teamplay->setServerUrl("http://127.0.0.1:9/");
    // The client reads the time from this variable, so the test can let the spacing between two
    // requests pass without waiting.
    client.teamplay->setClock([&now] { return now; });
    enter(ref_ptr<MainMenuState>(new MainMenuState()));
    client.teamplay->requestBestTeamRank(7);
    client.teamplay->requestMyTeamsRank(7);
    // Asking only puts the requests into the queue. Without the menu's frames they would stay
    // there.
    ASSERT_TRUE(client.teamplay->getSentRequests().empty());
    states().update(engineFrame());
    ASSERT_EQ(client.teamplay->getSentRequests().size(), 1u) << "the menu's frame sends the first";
    EXPECT_EQ(client.teamplay->getQueuedRequests().size(), 1u);
    // The first one failed at once, so the next goes once the spacing has passed.
    now += 1.0;
    states().update(engineFrame());
    EXPECT_EQ(client.teamplay->getSentRequests().size(), 2u);
    EXPECT_TRUE(client.teamplay->getQueuedRequests().empty());
}

// A lighting library of one device of type 1 with two lights, noting the colours its lights are given.
struct MenuLights {
    // Static because the functions below capture nothing and can reach the list in no other way.
    // It must point to a list before the first colour is set.
    static inline std::vector<std::string>* calls = nullptr;
    static LightFxLibrary library() {
        LightFxLibrary l;
        l.initialize = l.release = l.reset = l.update = [] { return 0u; };
        // The comma stores the count first and then returns 0, the library's result for success.
        l.get_num_devices = [](unsigned* n) { return *n = 1, 0u; };
        l.get_device_description = [](unsigned, char*, unsigned, unsigned char* type) { return *type = 1, 0u; };
        l.get_num_lights = [](unsigned, unsigned* n) { return *n = 2, 0u; };
        l.set_light_color = [](unsigned, unsigned, const LightFxLibrary::Colour*) { return 0u; };
        l.set_light_action_color = [](unsigned d, unsigned i, unsigned a, const LightFxLibrary::Colour* c) {
            calls->push_back(std::to_string(d) + "." + std::to_string(i) + " action " + std::to_string(a) + " " +
                             std::to_string(c->red) + "/" + std::to_string(c->green) + "/" + std::to_string(c->blue) +
                             "/" + std::to_string(c->brightness));
            return 0u;
        };
        l.light = [](unsigned, unsigned) { return 0u; };
        return l;
    }
};

TEST_F(FrontEnd, TheMenuColoursTheDeviceLightsAndAResumeShowsHomeTheAbortTextAndTheRaceResults) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    std::vector<std::string> lights;
    MenuLights::calls = &lights;
    // The opener is replaced before the module is created, since creating it is what opens the
    // library.
    AlienwareModule::setLibraryOpener([](LightFxLibrary& library, void*&) {
        library = MenuLights::library();
        return true;
    });
    AlienwareModule::create(true);
    struct Restore {
        ~Restore() {
            // The module goes while the list of colours and the fake library can still be called;
            // only then are the opener and the list's pointer taken back.
            AlienwareModule::destroyInstance();
            AlienwareModule::setLibraryOpener(nullptr);
            MenuLights::calls = nullptr;
        }
    } restore;
    ref_ptr<MenuHUD> hud = addMenuHud();
    MainMenuState* menu = enter(ref_ptr<MainMenuState>(new MainMenuState()));
    // 0xFF0000FF with kind 2, its bytes lowest first.
    EXPECT_EQ(lights, (std::vector<std::string>{"0.0 action 3 255/0/0/255", "0.1 action 3 255/0/0/255"}));

    const MenuHUDMovie& movie = *hud->getMovieRecord();
    struct Case {
        const char* raceAborted;
        size_t errors;
    } cases[] = {{"true", 0}, {"the host left", 1}};
    // "true" only says that the race was aborted and shows no error. Any other reason is meant for
    // the player and is shown as it stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raceAborted);
        // New results for each round, because the menu takes them away once it has shown them.
        KestruneSettings::getInstance()->setLocalRaceResults(new LocalPlayerRaceResults());
        // The counts are taken before the return and compared as differences, as the movie's
        // record also holds the calls of the entry and of the earlier round.
        const size_t homes = movie.count("root.state_transition_to");
        const size_t errors = movie.count("root.showError");
        const size_t careers = movie.count("root.showCareerUpdate");
        GameStateOptions options;
        options.set("RaceAborted", c.raceAborted);
        menu->onOverride("GameSceneGameState", {});
        menu->onResume("GameSceneGameState", options);
        EXPECT_GT(movie.count("root.state_transition_to"), homes) << "home after an aborted race";
        ASSERT_EQ(movie.count("root.showError"), errors + c.errors);
        if (c.errors) {
            EXPECT_EQ(movie.last("root.showError")->toString(), "root.showError(\"the host left\")");
        }
        EXPECT_EQ(movie.count("root.showCareerUpdate"), careers + 1);
        EXPECT_EQ(KestruneSettings::getInstance()->getLocalRaceResults(), nullptr) << "shown once";
    }
    const size_t chats = movie.count("root.game_lobby.setChatText");
    ChatUpdateMessage chat;
    // The chat text is written again on the message itself, without an update in between.
    menu->onMessage(&chat);
    EXPECT_EQ(movie.count("root.game_lobby.setChatText"), chats + 1);
}

// A headset that is there shows the menu: the menu's entry switches it on.
TEST_F(FrontEnd, TheMenuSwitchesAPresentHeadsetOn) {
    settings("Disable_savePlayerDescription=true\nDisable_loadPlayerDescription=true\n", "");
    // The scripted headset is state of the whole process. It is cleared before the test and again
    // after it, so no other test finds a headset by accident.
    platform::ovr::reset();
    auto* renderer = new RendererXBox();
    struct Restore {
        RendererXBox* renderer;
        ~Restore() {
            // The VR manager is destroyed before the renderer, which was there first, and the
            // headset is disconnected last.
            VRManager::destroy();
            delete renderer;
            platform::ovr::reset();
        }
    } restore{renderer};
    ASSERT_TRUE(renderer->initialize(320, 240, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                     false, false));
    platform::ovr::ScriptedHmd visor;
    visor.productName = "Test Visor";
    visor.manufacturer = "Maker";
    visor.resolution = {1920, 1080};
    // The two eyes mirror each other: the sideways values 1.1 and 0.9 change places, and the
    // offsets are 0.032 to the left and to the right.
    visor.defaultEyeFov[0] = {1.3f, 1.3f, 1.1f, 0.9f};
    visor.defaultEyeFov[1] = {1.3f, 1.3f, 0.9f, 1.1f};
    visor.eyeOffsets[0] = {-0.032f, 0.0f, 0.0f};
    visor.eyeOffsets[1] = {0.032f, 0.0f, 0.0f};
    platform::ovr::connectScriptedHmd(visor);
    VRManager::create();
    ASSERT_TRUE(VRManager::isPresent());
    // Finding a headset does not switch it on. The check makes sure that the change seen at the
    // end comes from the menu's entry.
    ASSERT_FALSE(VRManager::isActive());
    ref_ptr<MenuHUD> hud = addMenuHud();
    enter(ref_ptr<MainMenuState>(new MainMenuState()));
    EXPECT_TRUE(VRManager::isActive());
}

// Both rounds start with the same entity on a loopback transport as peer 1. With a Steam session
// the screen leaves it alone; without one it puts its own back end in its place.
TEST_F(FrontEnd, WithoutSteamTheStartScreenPutsTheNetworkOnTheRakNetBackEndAndAsksForTheStatistics) {
    const struct {
        bool steam;
        int statsRequests;  // with Steam telemetry asks too
    } cases[] = {{false, 1}, {true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steam);
        settings("", "");
        LoopbackTransport transport;
        LoopbackLobbyHost host;
        NetworkEntity entity(&transport, 1);
        entity.setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(host, 1));
        auto owned = std::make_unique<RecordedStats>();
        RecordedStats* stats = owned.get();
        entity.setStats(std::move(owned));
        // The session has to be there before the screen is entered, since that is when the back
        // end is chosen.
        if (c.steam) SteamWorksModule::beginSession(7, "racer");
        enter(ref_ptr<StartScreen>(new StartScreen()));
        // The screen makes the Steam module when missing; its existence is no session.
        ASSERT_NE(SteamWorksModule::this_, nullptr);
        EXPECT_TRUE(engineAccess().getEntityAs<SteamWorksModule>("SteamWorksModule"));
        EXPECT_EQ(SteamWorksModule::isSteamSession(), c.steam);
        EXPECT_EQ(stats->getRequestCount(), c.statsRequests);
        if (c.steam) {
            EXPECT_EQ(entity.getLocalPeer(), 1u) << "the session's own back ends stay";
            EXPECT_TRUE(entity.hasLobbyBackend());
        } else {
            // The new back end gives the peer another number, and the old transport and lobby back
            // end are let go. A lobby back end left over would belong to a transport that is no
            // longer used.
            EXPECT_NE(entity.getLocalPeer(), 1u);
            EXPECT_TRUE(entity.isConnected()) << "on the RakNet back end's transport";
            EXPECT_FALSE(transport.isAttached(1));
            EXPECT_FALSE(entity.hasLobbyBackend());
        }
        // Ended in the round itself, so that a session cannot leak into a case that is meant to
        // run without one.
        SteamWorksModule::endSession();
        base_ = nullptr;
        GameEngine::deleteInstance();
        EXPECT_EQ(SteamWorksModule::this_, nullptr) << "the module goes with the engine";
        KestruneSettings::destroy();
        ASSERT_NE(GameEngine::createInstance(), nullptr);
    }
}

TEST_F(FrontEnd, TheStartScreenMakesTheTeamPlayClientForTheMenuAndTakesItAlong) {
    settings("web_service_url=\"http://127.0.0.1:9/\"\n", "");
    ref_ptr<MenuHUD> hud = addMenuHud();
    enter(ref_ptr<StartScreen>(new StartScreen()));
    KestruneTeamplay* teamplay = KestruneTeamplay::getInstance();
    ASSERT_NE(teamplay, nullptr);
    // The HUD was added before the screen was entered, and it is the one listener the new client
    // is given.
    EXPECT_EQ(teamplay->getListenerCount(), 1u);
    // One address in the settings serves both clients, team play and telemetry.
    EXPECT_EQ(teamplay->getServerUrl(), "http://127.0.0.1:9/");
    EXPECT_EQ(KestruneTelemetry::getInstance()->getWebRequests().getServerUrl(), "http://127.0.0.1:9/");
    base_ = nullptr;
    GameEngine::deleteInstance();
    // The client belongs to the engine's lifetime and not to the settings', which are still there
    // at this point.
    EXPECT_EQ(KestruneTeamplay::getInstance(), nullptr);
    ASSERT_NE(GameEngine::createInstance(), nullptr);
}
