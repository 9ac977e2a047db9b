// The game scene state on the engine's stack: the order of a level's load
// and tear-down, the event states it registers, and level settings it
// refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EngineFrame.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Graphics/cameras/CamBlind.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Kernel/ByteWriter.h"
#include "Physic/PhysicEngine.h"
#include "Physic/PhysicMaterialManager.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "EngineCore/tools/IdleGameState.h"
#include "Korvane/Korvane.h"
#include "ParticleModule/CollisionParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "RaceTrackTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "Tarvisk/events/GameplayEvent.h"
#include "Tarvisk/events/GameplayEventData.h"
#include "Tarvisk/events/KestruneNetworkMessages.h"
#include "Tarvisk/events/TarviskEventManager.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"
#include "Tarvisk/gamestates/GameSceneGameState.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace {

// A viewport camera that says when it is let go: a camera can hold a car, whose turrets keep event nodes in the
// level's scenes.
class ReleaseRecordingCamera : public CamBlind {
public:
    // Writes into the same list as the state's step recorder, so a camera's end can be placed
    // among the steps of the unload. The list must outlive the camera.
    explicit ReleaseRecordingCamera(std::vector<std::string>* steps) : steps_(steps) {}

protected:
    // Runs when the last reference goes, so the entry marks the real end of the camera and not
    // just its removal from a viewport.
    ~ReleaseRecordingCamera() override { steps_->push_back("camera released"); }

private:
    std::vector<std::string>* steps_;
};

class GameSceneGameStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GameEngine::createInstance(), nullptr);
        engine_ = GameEngine::getGameEngine();
        engine_->addMediaPath(folder_.root().string() + "/");
        // The settings are shared through static calls, so what an earlier test left is dropped
        // before they are initialised. Nothing in this fixture writes none.config.
        KestruneSettings::destroy();
        KestruneSettings::initialize("media:/gameplay/none.config", "media:/gameplay/none.config");
        // The recorder is static and captures this fixture, so it must be cleared before the
        // fixture goes; TearDown does that first.
        GameSceneGameState::setStepRecorder([this](const std::string& line) { steps_.push_back(line); });
        state_ = ref_ptr<GameSceneGameState>(new GameSceneGameState());
    }
    void TearDown() override {
        GameSceneGameState::setStepRecorder({});
        // The state is let go while the settings and the engine still exist, and the engine goes
        // last.
        state_ = ref_ptr<GameSceneGameState>();
        KestruneSettings::destroy();
        GameEngine::deleteInstance();
    }
    bool logged(const std::string& part) const { return log_.count(part) > 0; }

    LogCapture log_;
    TempFolder folder_{"gamescene"};
    // Borrowed: deleteInstance() in TearDown ends the engine, and the pointer is not to be used
    // after that.
    GameEngine* engine_ = nullptr;
    ref_ptr<GameSceneGameState> state_;
    std::vector<std::string> steps_;
};

}  // namespace

TEST_F(GameSceneGameStateTest, ALevelLoadsInItsOrderAndUnloadsInTheReverseSense) {
    // The level sets nothing but a display name, so it has no race, no events and no path map, and
    // what remains is the bare order of the load.
    folder_.write("levels/plain.cfg", "display_name = \"plain\"\n");
    GameStateOptions options;
    options.set("Level", "levels/plain.cfg");
    // The option is text; the scene reads it as class level 2.
    options.set("Class", "2");
    state_->onEnter("MainMenuState", options);
    KestruneGameScene* scene = state_->getGameScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(KestruneGameScene::getInstance(), scene);
    EXPECT_EQ(scene->getCurrentRaceClassLevel(), 2u);
    ASSERT_NE(scene->getGameStateManager(), nullptr);
    EXPECT_NE(scene->getGameStateManager()->getState("EventLoadState"), nullptr);
    EXPECT_NE(scene->getGameStateManager()->getState("EventUnloadState"), nullptr);
    EXPECT_TRUE(state_->getStateOptions().isSet("AIPathMapFile"));
    EXPECT_TRUE(engine_->isRenderingDisabled());
    // The whole list is compared, so an added, missing or moved step fails. What follows a step's
    // name is its argument: no players are created, and "pathMap " ends in a space because the
    // level names no path map file.
    const std::vector<std::string> load = {"createScene",        "collisionParticles",       "assetEntity",
                                           "componentListeners", "level levels/plain.cfg",   "createGameScene",
                                           "loadLevel",          "loadLevelContent",         "createPlayers 0",
                                           "pathMap ",           "setInitial EventLoadState"};
    EXPECT_EQ(steps_, load);
    EXPECT_TRUE(logged("names no race file")) << "a level without a race is logged";
    // Drops the load steps so that the unload is compared on its own.
    steps_.clear();
    state_->onLeave("MainMenuState", GameStateOptions());
    // The event states go first, while the scene they work on still exists. The cameras go before
    // the level, and the scene object is deleted only after the level is unloaded and its scenes
    // have ended.
    const std::vector<std::string> unload = {"resetToSingleView", "deleteStates",     "savePlayer",
                                             "releaseCameras",    "unloadLevel",      "endScenes",
                                             "deleteGameScene",   "releaseLevelAudio"};
    EXPECT_EQ(steps_, unload);
    EXPECT_EQ(state_->getGameScene(), nullptr);
    EXPECT_EQ(KestruneGameScene::getInstance(), nullptr);
    EXPECT_FALSE(engine_->isRenderingDisabled());
}

// What the viewports show can hold a car (a spectator's camera holds the car it watches); a car's turrets and guns
// keep nodes in the level's event scenes, so the cameras go before the level unloads and its scenes are cleared.
TEST_F(GameSceneGameStateTest, TheViewportCamerasLetGoBeforeTheLevelAndItsEventScenesUnload) {
    folder_.write("levels/plain.cfg", "display_name = \"plain\"\n");
    // The camera engine comes with the engine's initialisation.
    ApplicationSettings settings;
    settings.media_path_ = folder_.root().string() + "/";
    settings.userdata_path_ = (folder_.root() / "userdata").string() + "/";
    settings.resolution_width_ = 64;
    settings.resolution_height_ = 64;
    engine_->Initialize(settings);
    GameStateOptions options;
    options.set("Level", "levels/plain.cfg");
    state_->onEnter("MainMenuState", options);
    ASSERT_NE(state_->getGameScene(), nullptr);
    CameraEngine* cameras = engine_->getCamera();
    ASSERT_NE(cameras, nullptr);
    // Each camera is handed over as a temporary reference, so the test keeps none. Once the engine
    // lets go of a camera, its destructor runs and adds the entry.
    for (int viewport : {0, 2})
        cameras->SetViewportCamera(viewport, ref_ptr<AbstractCamera>(new ReleaseRecordingCamera(&steps_)));
    // Cleared after the load, so the positions found below belong to the unload.
    steps_.clear();
    state_->onLeave("MainMenuState", GameStateOptions());
    // Gives the index of a step, or the length of the list when the step is not there. The count
    // of two below makes sure that the camera entries exist before their position is compared.
    const auto at = [this](const std::string& step) {
        return std::find(steps_.begin(), steps_.end(), step) - steps_.begin();
    };
    EXPECT_EQ(std::count(steps_.begin(), steps_.end(), "camera released"), 2);
    EXPECT_LT(at("camera released"), at("unloadLevel"));
    EXPECT_LT(at("camera released"), at("endScenes"));
    ASSERT_TRUE(cameras->GetViewportCamera(0)) << "the menu draws through a blind camera in viewport 0";
    EXPECT_FALSE(cameras->GetViewportCamera(2));
}

TEST_F(GameSceneGameStateTest, TheLevelsPhysicsGetsItsCollisionParticlesBeforeTheLevelLoads) {
    // The shipped materials and table, and an asset list that makes a car's chassis material meet the ground.
    const std::string shipped = std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/";
    // The files are copied byte for byte to the same relative paths in the temporary media folder,
    // where the state looks for them.
    for (const char* file : {"materials/physic_materials.xml", "particle_config/collision_config.cfg"}) {
        std::ifstream in(shipped + file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        folder_.write(file, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    folder_.write("levels/plain.cfg", "display_name = \"plain\"\n");
    // An empty file is enough to make the asset folder exist.
    folder_.write("assets/yard/.keep", "");
    {
        ref_ptr<ParticleEffectType> smoke(new ParticleEffectType());
        ByteWriter bytes;
        // The byte order is set before anything is written, since it affects how the effect's
        // values go into the buffer.
        bytes.enableEndianSwap(true);
        ASSERT_TRUE(smoke->writeBinary(bytes));
        folder_.write("assets/yard/smoke.pfx",
                      std::string(reinterpret_cast<const char*>(bytes.getBuffer()), size_t(bytes.getBufferSize())));
    }
    GameStateOptions options;
    options.set("Level", "levels/plain.cfg");
    state_->onEnter("MainMenuState", options);
    ASSERT_NE(ParticleSystemEngine::instance_, nullptr) << "the state makes the particle engine when none exists";
    ref_ptr<CollisionParticleManager> collisions = ParticleSystemEngine::instance_->getCollisionParticleManager();
    ASSERT_TRUE(collisions->hasTable());
    PhysicMaterialManager* materials = engine_->getPhysicEngine()->getPhysicMaterialManager();
    // The table is laid out for the materials the physics has loaded, so both counts must agree.
    // This is why the collision particles are set up after the physics scene and before the level.
    EXPECT_EQ(collisions->getMaterialCount(), static_cast<int32_t>(materials->getMaterials().size()));
    // Looked up by a pair of material ids, here the ground's default material and a car's chassis.
    const CollisionParticleConfig* landing = collisions->getConfig(
        materials->getMaterialID("default"), materials->getMaterialID("vehicle_chassis_material"));
    ASSERT_NE(landing, nullptr);
    ASSERT_EQ(landing->entries.size(), 1u);
    EXPECT_EQ(landing->entries[0].event, CollisionParticleManager::ON_START_TOUCH);
    state_->onLeave("MainMenuState", GameStateOptions());
}

TEST_F(GameSceneGameStateTest, TheShippedCollisionTableNamesShippedMaterialsAndEffects) {
    engine_->addMediaPath(std::string(TARVISK_TEST_SOURCE_DIR) + "/../media/");
    // The materials load before the table, because the table refers to them by name and those
    // names are turned into ids while it loads.
    ASSERT_TRUE(engine_->getPhysicEngine()->createScene("materials/physic_materials.xml", ""));
    ParticleSystemEngine* particles = ParticleSystemEngine::ensureParticleEngine();
    ASSERT_NE(particles, nullptr);
    ASSERT_TRUE(particles->loadCollisionParticleConfig(IO_MEDIA_PREFIX + GameSceneGameState::kCollisionParticleConfig));
    const PhysicMaterialManager& materials = *engine_->getPhysicEngine()->getPhysicMaterialManager();
    const std::vector<CollisionParticleConfig*>& configs =
        particles->getCollisionParticleManager()->getCollisionConfigs();
    // Every pair names materials of the shipped file (an unknown name would read as the first material), and
    // every effect of it loads.
    Settings file;
    // The same file is read again as plain settings, so that what the particle engine made of it
    // can be compared pair by pair with what it says.
    ASSERT_TRUE(file.load(IO_MEDIA_PREFIX + GameSceneGameState::kCollisionParticleConfig));
    const std::vector<Settings> pairs = file.getIndexedSettingsList("CollisionParticleEffect");
    ASSERT_FALSE(pairs.empty());
    ASSERT_EQ(configs.size(), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        for (const char* key : {"PhysXMaterial0", "PhysXMaterial1"})
            EXPECT_TRUE(materials.existMaterial(pairs[i].getString(key, ""))) << pairs[i].getString(key, "");
        // An effect that failed to load would leave fewer entries here than the file has "Config"
        // blocks.
        EXPECT_EQ(configs[i]->entries.size(), pairs[i].getIndexedSettingsList("Config").size()) << i;
    }
    EXPECT_FALSE(log_.has({"collision particles"})) << "nothing of the table is refused";
}

TEST_F(GameSceneGameStateTest, MissingEmptyAndOutsideLevelSettingsAreRefusedAndLogged) {
    // The level option, whether a file is written for it and with what contents, and the part of
    // the log line that the refusal must contain.
    struct Case {
        std::string level;
        bool written;
        std::string file;
        std::string logged;
    };
    // The cases differ in where the load stops: no file, a path that leaves the media, a file
    // without a race key, a key with an empty value, and a race path that leaves the media. A
    // missing key and an empty one give different messages.
    const std::vector<Case> cases = {
        {"levels/none.cfg", false, "", "cannot be read"},
        {"../outside.cfg", false, "", "is refused"},
        {"levels/zero_bytes.cfg", true, "", "names no race file"},
        {"levels/empty_keys.cfg", true, "race_file = \"\"\npath_map_file = \"\"\n", "\"race_file\" is empty"},
        {"levels/escape.cfg", true, "race_file = \"../../etc/passwd\"\n", "outside the media"},
    };
    for (const Case& c : cases) {
        if (c.written) folder_.write(c.level, c.file);
        // The log runs through all the cases, so a message is looked for as a rise in its count. A
        // line from an earlier case would satisfy a plain search.
        const size_t before = log_.count(c.logged);
        // A new state for each case, so nothing of the level before it can carry over.
        ref_ptr<GameSceneGameState> state(new GameSceneGameState());
        GameStateOptions options;
        options.set("Level", c.level);
        state->onEnter("MainMenuState", options);
        EXPECT_GT(log_.count(c.logged), before) << c.level;
        ASSERT_NE(state->getGameScene(), nullptr) << "the level still loads, empty: " << c.level;
        EXPECT_EQ(state->getGameScene()->getRaceTrackManager()->getNumGates(), 0u);
        state->onLeave("MainMenuState", GameStateOptions());
    }
}

TEST_F(GameSceneGameStateTest, EveryEventOfTheChosenNameLoadsItsAssetsAndTheLastRaceNamesTheRace) {
    TarviskEventManager catalogue;
    // Adds an event whose asset list does not exist on disk. The attempt to load it then leaves a
    // failure in the log, which shows which events were asked for their assets.
    auto add = [&](int32_t id, const std::string& name, const std::string& race, const std::string& list) {
        auto* data = new RaceEventData();
        data->setRaceName(race);
        ref_ptr<GameplayEvent> e(new GameplayEvent(0, name, {}, {}));
        e->setID(id);
        e->setEventData(data);
        e->setEventAssetsFile({list});
        e->setEventDecalFiles({"../outside.dcl"});
        // An assertion that fails in here ends only the lambda, which has to return void for it;
        // the test itself goes on.
        ASSERT_TRUE(catalogue.addEvent(e.get()));
    };
    add(1, "Yard", "first", "events/first.lst");
    add(2, "Other", "other", "events/other.lst");
    add(3, "Yard", "second", "events/second.lst");
    // Written to the root of the media folder, so the level can name it as plain "yard.evt".
    ASSERT_TRUE(catalogue.saveTarviskEventFile((folder_.root() / "yard.evt").string()));
    folder_.write("levels/events.cfg", "event_file = \"yard.evt\"\n");
    GameStateOptions options;
    options.set("Level", "levels/events.cfg");
    options.set("Event", "Yard");
    state_->onEnter("MainMenuState", options);
    size_t loaded = 0;
    // The comparison adds 1 for each matching step. Events 1 and 3 are both called "Yard", which
    // gives two.
    for (const std::string& line : steps_) loaded += line == "eventAssets Yard";
    EXPECT_EQ(loaded, 2u) << "both events of the name load what they place";
    EXPECT_EQ(log_.count("asset list events/first.lst failed to load"), 1u);
    EXPECT_EQ(log_.count("asset list events/second.lst failed to load"), 1u);
    EXPECT_EQ(log_.count("events/other.lst"), 0u) << "another event's assets stay out";
    // A decal file outside the media is refused, once for each event of the name.
    EXPECT_EQ(log_.count("names a decal file outside the media: ../outside.dcl"), 2u);
    state_->onLeave("MainMenuState", GameStateOptions());
}

TEST_F(GameSceneGameStateTest, TheEventsRaceLoadsAloneAndARaceMissingFromTheFileLoadsEveryRace) {
    TarviskEventManager catalogue;
    auto* data = new RaceEventData();
    // The event asks for the race "second"; whether the race file holds it is what the two cases
    // vary.
    data->setRaceName("second");
    ref_ptr<GameplayEvent> event(new GameplayEvent(0, "Yard", {}, {}));
    event->setID(1);
    event->setEventData(data);
    ASSERT_TRUE(catalogue.addEvent(event.get()));
    ASSERT_TRUE(catalogue.saveTarviskEventFile((folder_.root() / "yard.evt").string()));
    struct Case {
        std::vector<std::string> races;
        std::string step;
        bool warned;
    };
    // The case without a warning must come first. The log is shared, so once the second case has
    // written its warning, a check that it is absent would fail.
    for (const Case& c : {Case{{"first", "second"}, "race second", false}, Case{{"a", "b"}, "races 2", true}}) {
        TarviskRaceTrackReaderWriter file;
        for (size_t i = 0; i < c.races.size(); ++i) {
            ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
            // The rings differ in size, three gates for the first race and four for the second, so
            // the gate count tells which race was loaded.
            race_test::buildRing(*race, unsigned(3 + i));
            race->getRaceTrack().setTrackName(c.races[i]);
            ByteWriter record;
            ASSERT_TRUE(race->serialize(record));
            file.addRaceForWrite(record, c.races[i]);
        }
        // Replaces the race file of the case before; the level and event files keep pointing at
        // the same name.
        ASSERT_TRUE(file.writeFile((folder_.root() / "yard.race").string()));
        folder_.write("levels/races.cfg", "event_file = \"yard.evt\"\nrace_file = \"yard.race\"\n");
        steps_.clear();
        ref_ptr<GameSceneGameState> state(new GameSceneGameState());
        GameStateOptions options;
        options.set("Level", "levels/races.cfg");
        options.set("Event", "Yard");
        state->onEnter("MainMenuState", options);
        // The step tells the two ways apart: "race second" for the one named race, "races 2" when
        // the name is not found and both races load.
        EXPECT_EQ(std::count(steps_.begin(), steps_.end(), c.step), 1) << c.step;
        EXPECT_EQ(logged("the race \"second\" is not in yard.race; every race is loaded"), c.warned) << c.step;
        ASSERT_NE(state->getGameScene(), nullptr);
        EXPECT_GT(state->getGameScene()->getRaceTrackManager()->getNumGates(), 0u) << c.step;
        if (!c.warned) {
            EXPECT_EQ(state->getGameScene()->getRaceTrackManager()->getNumGates(), 4u) << "the named race alone";
        }
        state->onLeave("MainMenuState", GameStateOptions());
    }
}

TEST_F(GameSceneGameStateTest, WhenTheScenesStackExitsTheStatePopsItselfWithTheExitOptions) {
    folder_.write("levels/plain.cfg", "display_name = \"plain\"\n");
    GameStateManager* top = engine_->getStateManager();
    ASSERT_NE(top, nullptr);
    top->addState(ref_ptr<GameState>(state_.get()));
    ref_ptr<IdleGameState> menu(new IdleGameState("MainMenuState"));
    top->addState(ref_ptr<GameState>(menu.get()));
    // Requests are applied by the next update, so the menu is entered first and the scene state is
    // pushed on top of it in the update after.
    top->setInitial("MainMenuState", GameStateOptions());
    top->update(engineFrame());
    GameStateOptions options;
    options.set("Level", "levels/plain.cfg");
    top->pushState("GameSceneGameState", options);
    top->update(engineFrame());
    ASSERT_NE(state_->getGameScene(), nullptr);
    GameStateManager* events = state_->getGameScene()->getGameStateManager();
    EXPECT_TRUE(logged("GameSceneGameState: entered"));
    // The event stack is logged as it changes, bottom first, once per change.
    auto stackLine = [events] {
        // Builds the line from the stack as it is now, bottom first, such as "GameSceneGameState:
        // event states A > B". It reads the scene's own manager, so it may be called only while
        // that scene exists.
        std::string stack;
        for (int i = 0; i < events->getStackSize(); ++i)
            stack += (i ? " > " : "") + events->getStateName(static_cast<unsigned>(i));
        return "GameSceneGameState: event states " + (stack.empty() ? "(none)" : stack);
    };
    top->update(engineFrame());
    const std::string first = stackLine();
    EXPECT_EQ(log_.count(first), 1u) << first;
    const size_t changes = log_.count("GameSceneGameState: event states");
    EXPECT_GE(changes, 1u);
    top->update(engineFrame());
    const std::string second = stackLine();
    // If the second frame left the stack alone, the count stays where it was; if the stack
    // changed, it rises by exactly one. The test needn't know which of the two happens.
    EXPECT_EQ(log_.count("GameSceneGameState: event states"), changes + (second == first ? 0u : 1u))
        << "a stack is logged when it changes, and only then";
    EXPECT_EQ(log_.count(second), 1u) << second;
    EXPECT_FALSE(logged("GameSceneGameState: left"));
    GameStateOptions exit;
    exit.set("QuitRace", "ToLobby");
    exit.set("RaceAborted", "false");
    // Exits the inner stack of the event states, not the engine's. The scene state notices this in
    // its own update and asks the outer stack for its pop.
    events->doExit(exit);
    top->update(engineFrame());  // the scene's stack exits during this frame; the pop is queued
    top->update(engineFrame());
    EXPECT_EQ(top->getStackSize(), 1);
    EXPECT_EQ(top->getCurrentState(), menu.get());
    // The menu was resumed once, so the exit was not reported twice over the two frames.
    ASSERT_EQ(menu->resumed.size(), 1u);
    EXPECT_EQ(menu->resumed.back().values(), exit.values()) << "the menu gets the event stack's exit options";
    EXPECT_EQ(state_->getGameScene(), nullptr);
    EXPECT_TRUE(logged("GameSceneGameState: left"));
}

namespace {
// Its update does nothing, so a change in its description can come only from the broadcast.
class NetworkDriver : public GamePlayer {
public:
    explicit NetworkDriver(const GamePlayerDescription& d) : GamePlayer(d) {}
    void update(float) override {}

protected:
    ~NetworkDriver() override = default;
};
}  // namespace

TEST_F(GameSceneGameStateTest, APlayerBroadcastUpdatesOnlyThePlayersOfTheSendingPeerAndKeepsThemNetworkPlayers) {
    folder_.write("levels/plain.cfg", "display_name = \"plain\"\n");
    GameStateOptions options;
    options.set("Level", "levels/plain.cfg");
    state_->onEnter("MainMenuState", options);
    KestrunePlayerManager* players = state_->getGameScene()->getGamePlayerManager();
    ASSERT_NE(players, nullptr);
    GamePlayerDescription remote;
    remote.controller_type = GamePlayerDescription::CT_NETWORK;
    remote.player_class = GamePlayerDescription::PC_DRIVER;
    // The sender's peer id is compared with this guid: a message from 77 may change the player,
    // one from 78 may not.
    remote.player_id.guid_ = 77;
    remote.player_name = "before";
    ref_ptr<GamePlayer> player(new NetworkDriver(remote));
    players->addPlayer(player);
    struct Case {
        uint64_t sender;
        std::string name;
    };
    // The refused sender comes first. The accepted message changes the name to "after" for good,
    // so in the other order "before" could no longer be expected.
    for (const Case& c : {Case{78, "before"}, Case{77, "after"}}) {
        // A copy of the player's description, so both messages name the same guid and differ only
        // in who sent them.
        ref_ptr<GamePlayerDescription> received(new GamePlayerDescription(remote));
        received->player_name = "after";
        // The sender sees its own player as human. On this side the player must remain a network
        // player, even when the rest of the description is taken over.
        received->controller_type = GamePlayerDescription::CT_HUMAN;
        PlayerBroadcastMessage message(0, {received});
        message.setSenderPeer(c.sender);
        state_->onNetworkMessage(&message);
        EXPECT_EQ(player->getPlayerDesc().player_name, c.name) << c.sender;
        EXPECT_EQ(player->getControllerType(), GamePlayerDescription::CT_NETWORK) << c.sender;
    }
    EXPECT_TRUE(logged("names another peer's player"));
    state_->onLeave("MainMenuState", GameStateOptions());
}
