// The event states from the intro to the result screen on a bare scene: the
// order of their transitions, the start time a key press sets, the finishers
// and timeouts of a race on a ring of gates, the pause menu's freeze, the
// finish screen's figures and the result screen's choice and timeout.
#include <fmod_event.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EngineFrame.h"
#include "Audio/SoundTools.h"
#include "Audio/fmodex/FMODSoundTools.h"
#include "Input/InputMessages.h"
#include "Network/LoopbackLobbyHost.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/SteamWorksModule.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/NodeContainer.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/techniques/post/BloomPostEffect.h"
#include "Graphics/gfx/techniques/post/MotionBlurPostEffect.h"
#include "Kernel/Thread.h"
#include "EngineCore/tools/HeadlessDemoEngine.h"
#include "Korvane/Korvane.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "EventStateTestSupport.h"
#include "KestruneNetworkSupport.h"
#include "GUI/ScaleformModule.h"
#include "ShippedMovieFixture.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/NativeThreadOS.h"
#include "Tarvisk/cameras/CamSplineFollow.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/cameras/HWTurretCamera.h"
#include "Tarvisk/events/KestruneNetworkMessages.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/events/RaceMessages.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/BikeEventNode.h"
#include "Tarvisk/gamestates/Countdown.h"
#include "Tarvisk/gamestates/EventCountdownState.h"
#include "Tarvisk/gamestates/EventFinishedState.h"
#include "Tarvisk/gamestates/EventIntroState.h"
#include "Tarvisk/gamestates/EventPlayingState.h"
#include "Tarvisk/gamestates/EventResultState.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/gamestates/PauseState.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/UtilsHUD.h"
#include "Tarvisk/players/AITurretController.h"
#include "Tarvisk/players/AiVehicleController.h"
#include "Tarvisk/players/HumanTurretController.h"
#include "Tarvisk/players/HumanVehicleController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/gamestates/RaceStartLink.h"
#include "TestSupport/TempFolder.h"
#include "platform_fmod/SoundBank.h"

namespace {

// Gates on the test ring. The same constant goes to buildRing and to each Driver, so ring and car
// agree on what a lap is. driveLap's end of 8.5 is tied to it as well: with more gates here, a car
// driven that far would not come round to the first gate again.
constexpr unsigned kGates = 8;

// Stands in for the waiting screen and keeps the last value of each call, so a test steps a frame
// and then reads the title or the shown list. A title that is set again in a later frame
// overwrites the earlier one. Nothing is drawn.
class RecordingWaitingMovie : public StartWaitingMovie {
public:
    void setShown(bool shown) override { shown_ = shown; }
    void toggleStartList(bool shown) override { list_ = shown; }
    void updatePlayerList(const std::vector<ref_ptr<GamePlayer>>& players) override { listed_ = players.size(); }
    void setListTitle(const std::string& title) override { title_ = title; }
    bool shown_ = false;
    bool list_ = false;
    size_t listed_ = 0;
    std::string title_;

protected:
    // The protected destructor rules out an instance on the stack or a plain delete from a test.
    // The movie is made with new and held in a ref_ptr, both by the test and by the state that
    // shows it, and goes with the last of them.
    ~RecordingWaitingMovie() override = default;
};

// Lets a test play the part of the user: it writes choice_, and the pause state reads it in its
// next update. Moving through the entries does nothing here, so a choice changes only when a test
// sets it or the menu is hidden.
class RecordingPauseMenu : public PauseMenuMovie {
public:
    void show() override { shown_ = true; }
    // Hiding also clears the choice. getChoice does not consume what it returns, so without this a
    // menu shown a second time would still report the entry that closed it the first time.
    void hide() override {
        shown_ = false;
        choice_ = 0;
    }
    int32_t getChoice() const override { return choice_; }
    void confirmSelection() override { ++confirmed_; }
    void previousMenuEntry() override {}
    void nextMenuEntry() override {}
    void setPlayerInfo(GamePlayer*, bool) override {}
    bool shown_ = false;
    int32_t choice_ = 0;
    int confirmed_ = 0;

protected:
    ~RecordingPauseMenu() override = default;
};

// Records whom the results were shown for and with what ranking. Calls are appended to shown_for_,
// so a screen that showed its results twice leaves two entries and fails a comparison with a list
// of one.
class RecordingRaceEndMovie : public RaceEndMovie {
public:
    void setShown(bool) override {}
    void setState(int32_t) override {}
    void showResults(GamePlayer* player, const std::vector<int>& ranking) override {
        shown_for_.push_back(player);
        ranking_ = ranking;
    }
    std::vector<GamePlayer*> shown_for_;
    // Starts with one impossible entry and not empty, so a race without positions, which hands
    // over an empty ranking, can be told from showResults never having been called.
    std::vector<int> ranking_{-1};

protected:
    ~RecordingRaceEndMovie() override = default;
};

class RecordingResultMovie : public ResultMovie {
public:
    void clearResults() override {}
    void showTeamResults() override {}
    void setShown(bool shown) override { shown_ = shown; }
    // Reading a choice uses it up: the value is copied, the member set back to 0, and a second
    // call in a later update returns 0. A test therefore sets choice_ again for a further choice,
    // unlike with the pause menu, whose choice stays until hide.
    int32_t takeChoice() override {
        const int32_t c = choice_;
        choice_ = 0;
        return c;
    }
    void setCountdown(int32_t seconds) override { seconds_ = seconds; }
    void previousMenuEntry() override { steps_.push_back(-1); }
    void nextMenuEntry() override { steps_.push_back(1); }
    void confirmSelection() override { ++confirmed_; }
    // Team 1 gets the result 2 and other teams 0. The test of the shared team points relies on
    // this figure: it puts its players in team 1 and expects 2 as the amount to add, so the two
    // must change together.
    int32_t getTeamResult(int32_t team) const override { return team == 1 ? 2 : 0; }
    std::vector<int> steps_;
    int confirmed_ = 0;
    bool shown_ = false;
    int32_t choice_ = 0;
    // A value no countdown shows, so that a test expecting 3 also fails clearly when setCountdown
    // was not called at all.
    int32_t seconds_ = -99;

protected:
    ~RecordingResultMovie() override = default;
};

class EventStatesTest : public EventSceneFixture {
protected:
    // The base goes first because it makes the engine, the scene and the race clock that the rest
    // builds on. The settings are static, so they are destroyed and made anew to drop values an
    // earlier test set, such as skip_intro; the agreed start time is shared in the same way and is
    // reset too.
    void SetUp() override {
        EventSceneFixture::SetUp();
        KestruneSettings::destroy();
        KestruneSettings::initialize("media:/gameplay/none.config", "media:/gameplay/none.config");
        race_start::resetRaceStartTime();
        // The finish screen saves the human's description beside the program.
        working_.emplace(save_folder_.root());
    }
    // Undoes SetUp in reverse. The working folder is left first, while the temporary folder still
    // exists, and the start time and settings are dropped before the base takes away the clock,
    // the scene and the engine.
    void TearDown() override {
        working_.reset();
        race_start::resetRaceStartTime();
        KestruneSettings::destroy();
        EventSceneFixture::TearDown();
    }
    // Declared before working_ so that it is destroyed after it: the scoped working folder points
    // into this one, which must still be there when the old working folder is restored.
    TempFolder save_folder_{"event_states"};
    std::optional<ScopedWorkingFolder> working_;
    template <class State, class... Args>
    State* add(Args&&... args) {
        // The state gets the scene as its first argument and the caller's arguments after it. The
        // stack takes the reference; the pointer returned is a plain view of the state and is good
        // for as long as states_ keeps it.
        State* s = new State(scene_.get(), std::forward<Args>(args)...);
        states_->addState(ref_ptr<GameState>(s));
        return s;
    }
    // One frame of the scene's stack.
    void step(double ms = 16.0) {
        // The clock moves before the states are updated, so a state that reads the time in this
        // update sees the same value that now() returns after step. The tests use this to compare
        // start times exactly, for example first + 65.0.
        frame(ms);
        states_->update(engineFrame());
    }
    // An empty stack gives an empty name and no null access. Loops that run while a certain state
    // is on top therefore end, and a comparison fails with a readable message.
    std::string top() const { return states_->getCurrentState() ? states_->getCurrentState()->getName() : ""; }
    // A race under way, then its pause menu pushed over it and shown for a frame.
    ref_ptr<RecordingPauseMenu> openPauseMenu() {
        // Changes asked of the stack are carried out by its next update, so the push needs a step
        // of its own before the menu is on top and shown. The returned menu is shared with the
        // pause state, which lets the test set its choice afterwards.
        ref_ptr<RecordingPauseMenu> menu(new RecordingPauseMenu());
        addRecordingState("EventPlayingState");
        add<PauseState>(ref_ptr<PauseMenuMovie>(menu.get()));
        states_->setInitial("EventPlayingState", GameStateOptions());
        step();
        states_->pushState("PauseState", GameStateOptions());
        step();
        return menu;
    }
    // The finish screen pushed over a recording state and shown for a frame.
    void enterFinishScreen(const GameStateOptions& options = GameStateOptions()) {
        // The options go with the push and not with the first state, so the finish screen is the
        // one entered with them. "Below" is there to be resumed: a test can read in it what the
        // finish screen hands back when it leaves.
        addRecordingState("Below");
        add<EventFinishedState>();
        states_->setInitial("Below", GameStateOptions());
        step();
        states_->pushState("EventFinishedState", options);
        step();
    }
    // The result screen pushed over a recording "EventPlayingState" on a stack of the test's own, which the scene
    // is handed; the movie the screen shows.
    ref_ptr<RecordingResultMovie> enterResultScreen(GameStateManager& states, RecordingState* below) {
        // The scene now points at the caller's stack without owning it. The caller has to hand the
        // scene its fixture stack again before this one goes, which the tests do as their last
        // step in each round.
        scene_->setGameStateManager(&states);
        states.addState(ref_ptr<GameState>(below));
        // Both the state and the caller hold the movie through a ref_ptr, so it can still be read
        // after the result screen has left the stack.
        ref_ptr<RecordingResultMovie> movie(new RecordingResultMovie());
        states.addState(ref_ptr<GameState>(new EventResultState(scene_.get(), ref_ptr<ResultMovie>(movie.get()))));
        states.setInitial("EventPlayingState", GameStateOptions());
        states.update(engineFrame());
        states.pushState("EventResultState", GameStateOptions());
        states.update(engineFrame());
        return movie;
    }
    // A driver on the scene's ring of gates, observed by its race.
    ref_ptr<race_test::Driver> ringDriver(uint64_t guid, GamePlayerDescription::ControllerType type) {
        // The car is made for the same number of gates as the ring and is put 0.3 of a gate before
        // the first one. This comes before the race observes it, so the first position the race
        // sees is the grid and not an uninitialised place on the track.
        ref_ptr<race_test::Driver> d(new race_test::Driver(kGates, guid, 0, type));
        d->at(-0.3f);
        players_->addPlayer(ref_ptr<GamePlayer>(d.get()));
        scene_->getRaceTrackManager()->observeVehicleGameplayer(d, false, false);
        return d;
    }
    // Drives a car round the ring from the grid through the finish, one frame per half gate.
    void driveLap(race_test::Driver& d) {
        // Positions are counted in gates. The car stands at -0.3, 0.2, 0.7 and so on to 8.2, which
        // is 18 frames or 288 ms; 8.7 would lie past the limit. Between 7.7 and 8.2 it passes gate
        // 8, the first gate again, and so ends its lap. The small tolerance allows for rounding in
        // the summed float.
        for (float u = -0.3f; u <= 8.5f + 1e-4f; u += 0.5f) {
            d.at(u);
            frame(16.0);
            // Only the race moves here, not the state stack. What the race reports during the lap,
            // such as a finish, is thus waiting for the playing state when the test makes its next
            // update.
            scene_->getRaceTrackManager()->frameMove();
        }
    }
    void send(GSMessage* message) {
        // Holds the message for the length of the call, so one made in place is released on
        // return. A caller that sends the same message again keeps its own ref_ptr. Delivery goes
        // to the state on top alone; a state that is no MessageSubscriber, or an empty stack, lets
        // the message drop.
        ref_ptr<GSMessage> held(message);
        if (GameState* state = states_->getCurrentState())
            if (auto* subscriber = dynamic_cast<MessageSubscriber*>(state)) subscriber->onMessage(message);
    }
};

}  // namespace

TEST_F(EventStatesTest, TheIntroChangesToTheCountdownAfterThreeUpdatesOrOneWhenSkipped) {
    for (bool skip : {false, true}) {
        // The flag lives in the settings, which the fixture makes anew for each test, so setting
        // it here reaches the intro made below without affecting other tests.
        KestruneSettings::getInstance()->getGameConfig().set("skip_intro", skip);
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        states->addState(ref_ptr<GameState>(new EventIntroState(scene_.get())));
        states->addState(ref_ptr<GameState>(new RecordingState("EventCountdownState", hooks)));
        GameStateOptions options;
        options.set("Event", "yard");
        states->setInitial("EventIntroState", options);
        int updates = 0;
        // Counts the updates the intro stays on top, with a limit of 10 so a stuck intro fails
        // instead of hanging. Normally updates 1 to 3 belong to the intro and the 4th makes the
        // change; when skipped, update 1 asks and update 2 changes. The loop relies on setInitial
        // making the intro current at once, or the count would be 0.
        while (states->getCurrentState() && states->getCurrentState()->getName() == "EventIntroState" && updates < 10) {
            frame(16.0);
            states->update(engineFrame());
            ++updates;
        }
        // The update that asks is followed by the one that changes.
        EXPECT_EQ(updates, skip ? 2 : 4) << skip;
        auto* countdown = static_cast<RecordingState*>(states->getState("EventCountdownState"));
        // The intro was entered with the event's name, and the countdown must receive it: the
        // options are passed on along the chain of states, not looked up again.
        EXPECT_EQ(countdown->entered_with_.get("Event"), "yard");
        // The scene holds a plain pointer to the stack. It is turned back to the fixture's stack
        // before the local one goes out of scope at the end of the round, or the scene would point
        // at a deleted stack.
        scene_->setGameStateManager(states_.get());
    }
}

TEST_F(EventStatesTest, TheIntroMergesTheLevelsNamedContainersThenBeginsTheScenes) {
    ASSERT_TRUE(Korvane::installEventModule());
    EventModule* events = EventModule::getInstance();
    ASSERT_NE(events, nullptr);
    // This name is not built into the intro's expected list but comes from the level: "ambience"
    // is merged below because it is entered here, while "Elsewhere", which no list names, stays
    // out.
    scene_->getLevelSoundSceneNames() = {"ambience"};
    // Containers of the level scene, each holding one node named after it.
    const auto container = [events](const std::string& name) {
        // The inner node's name tells which container it came from, so after the merge the
        // gameplay scene's nodes alone show which containers were taken and in what order. The
        // container itself is put in the level scene.
        auto* made = static_cast<NodeContainer*>(events->createNode(NodeContainer::kTypeName));
        made->setName(name);
        auto* inner = new BikeEvent();
        inner->setName("in " + name);
        made->getNodeContainer().addNode(inner, false);
        events->addNode(made, EventModule::SCENE_LEVEL);
        return made;
    };
    for (const char* name : {"Gattling", "sandstorm[", "ambience", "Elsewhere"}) container(name);
    // A container that already counts as loaded. Its content must not show up in the gameplay
    // scene.
    container("Gattling_Ground")->setSceneLoaded(true);
    // A node of another type in the level scene, to show that a name is not enough: the intro
    // merges the content of containers, and this node has none to give.
    auto* notAContainer = new BikeEvent();
    notAContainer->setName("RocketLauncherTriggerScene");
    events->addNode(notAContainer, EventModule::SCENE_LEVEL);

    const std::vector<std::string> merged = {"in Gattling", "in sandstorm[", "in ambience"};
    // Two rounds over the same level nodes. The second can only find the same three names if
    // ending the gameplay scenes put the merged nodes back in their containers; a merge that used
    // them up would pass the first round and come out empty in the second.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "restart");
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        states->addState(ref_ptr<GameState>(new EventIntroState(scene_.get())));
        states->setInitial("EventIntroState", GameStateOptions());
        states->update(engineFrame());
        std::vector<std::string> names;
        EventNodeScene* gameplay = events->getScene(EventModule::SCENE_GAMEPLAY);
        for (AbstractEventNode* n : gameplay->getNodesAll()) names.push_back(n->getName());
        EXPECT_EQ(names, merged) << "in the order of the names; a loaded one and other nodes stay out";
        EXPECT_TRUE(gameplay->getSceneActive());
        EXPECT_TRUE(events->getScene(EventModule::SCENE_LEVEL)->getSceneActive());
        scene_->setGameStateManager(states_.get());
        // A restart ends the gameplay's scenes, which gives the nodes back, and enters the intro again.
        events->endAllScenes("Gameplay");
        EXPECT_TRUE(gameplay->getNodesAll().empty());
    }
    events->clearScenes();
}

TEST_F(EventStatesTest, InASharedSessionTheLocalHumansTakeSlotsFromTheSessionsClientIndex) {
    for (bool shared : {false, true}) {
        LoopbackTransport transport;
        NetworkEntity local(&transport, 1);
        std::unique_ptr<NetworkEntity> peer;
        // A second entity on the same transport is what makes the session shared. In the first
        // round the local entity is alone, though it has the same client index, so the two rounds
        // differ in this point only.
        if (shared) peer = std::make_unique<NetworkEntity>(&transport, 2);
        // Set in both rounds on purpose. Alone, the index is ignored and the humans get slots 0
        // and 1; in a shared session they start from it, so 2 + 0 = 2 and 2 + 1 = 3.
        local.setLocalClientIndex(2);
        std::vector<ref_ptr<GamePlayer>> humans;
        for (uint64_t guid : {11, 12}) {
            humans.push_back(addPlayer(GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_HUMAN, guid));
            humans.back()->getEditablePlayerDesc().online_state = 1;
        }
        // An AI player in the same online state as the humans. It must be passed over and keep the
        // slot -1, and must not use up a number between the humans.
        ref_ptr<GamePlayer> ai = addPlayer(GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_AI, 13);
        ai->getEditablePlayerDesc().online_state = 1;
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        states->addState(ref_ptr<GameState>(new EventIntroState(scene_.get())));
        states->setInitial("EventIntroState", GameStateOptions());
        states->update(engineFrame());
        EXPECT_EQ(humans[0]->getControllerSlot(), shared ? 2 : 0) << shared;
        EXPECT_EQ(humans[1]->getControllerSlot(), shared ? 3 : 1) << shared;
        EXPECT_EQ(ai->getControllerSlot(), -1);
        scene_->setGameStateManager(states_.get());
        // The intro goes before its players are removed and before the network entities at the top
        // of the loop body are destroyed, so the next round starts without a state or a player of
        // this one.
        states.reset();
        players_->removeAllPlayers();
    }
}

TEST_F(EventStatesTest, StartOrderFollowsThePlayerIdsNotTheOrderOfJoining) {
    std::vector<ref_ptr<GamePlayer>> joined;
    // Joined in nearly the opposite order. The guid decides first and the index breaks a tie: 1.9
    // leads in spite of the highest index, and the two players with guid 3 come out as 3.1 and 3.2
    // although 3.2 joined earlier.
    for (auto [guid, index] : std::vector<std::pair<uint64_t, uint32_t>>{{7, 0}, {3, 2}, {3, 1}, {1, 9}}) {
        GamePlayerDescription d;
        d.player_id.guid_ = guid;
        d.player_id.index_ = index;
        joined.push_back(ref_ptr<GamePlayer>(new BarePlayer(d)));
    }
    std::vector<std::string> order;
    for (const ref_ptr<GamePlayer>& p : EventIntroState::sortByPlayerID(joined))
        order.push_back(std::to_string(p->getPlayerID().guid_) + "." + std::to_string(p->getPlayerID().index_));
    EXPECT_EQ(order, (std::vector<std::string>{"1.9", "3.1", "3.2", "7.0"}));
}

TEST_F(EventStatesTest, ALocalGameWaitsForAKeyWhichSetsTheStartFourSecondsAhead) {
    ref_ptr<RecordingWaitingMovie> waiting(new RecordingWaitingMovie());
    addPlayer(GamePlayerDescription::PC_SPECTATOR, GamePlayerDescription::CT_AI, 9);
    EventCountdownState* countdown = add<EventCountdownState>(ref_ptr<StartWaitingMovie>(waiting.get()));
    addRecordingState("EventPlayingState");
    GameStateOptions options;
    options.set("num_laps", "2");
    states_->setInitial("EventCountdownState", options);
    // 120 frames of 16 ms are 1.92 s of waiting. In that time nothing may set a start by itself,
    // since offline the key is the one thing that does.
    for (int i = 0; i < 120; ++i) step();
    EXPECT_EQ(top(), "EventCountdownState") << "no key, no start";
    EXPECT_EQ(waiting->title_, "Press a key to start");
    EXPECT_TRUE(waiting->list_);
    EXPECT_EQ(scene_->getRaceTrackManager()->getNumLaps(), 2);
    // The prompt is logged once, not every frame it is shown.
    EXPECT_EQ(log_.count("EventCountdownState: \"Press a key to start\""), 1u);
    EXPECT_EQ(log_.count("the race starts in"), 0u);
    ref_ptr<GSMessage> key(new MsgKeyboardUp(32, ' '));
    // Read before the message is handed over. The test clock stands still between frames, so the
    // start can be compared exactly with this value plus 4 s.
    const double pressed = now().seconds;
    countdown->onMessage(key.get());
    EXPECT_DOUBLE_EQ(race_start::getRaceStartTime().seconds, pressed + 4.0);
    EXPECT_TRUE(log_.has({"EventCountdownState: key 32, the race starts in 4 s"}));
    // A second key while 4 s or less remain changes nothing.
    step(500.0);
    countdown->onMessage(key.get());
    EXPECT_DOUBLE_EQ(race_start::getRaceStartTime().seconds, pressed + 4.0);
    EXPECT_EQ(log_.count("the race starts in"), 1u) << "only the key that set the start is logged";
    // After the 500 ms step 3.5 s remain, which is 219 frames of 16 ms, and one more update
    // carries out the change. The limit of 400 frames leaves room and still ends a countdown that
    // hangs.
    int frames = 0;
    while (top() == "EventCountdownState" && frames < 400) {
        step();
        ++frames;
    }
    EXPECT_EQ(top(), "EventPlayingState");
    EXPECT_GE(now().seconds, pressed + 4.0);
    // The upper bound allows about six frames past the start, enough for the last partial frame
    // and the update that makes the change, but not for a countdown that runs on.
    EXPECT_LT(now().seconds, pressed + 4.1);
}

TEST_F(EventStatesTest, EnteringLateAbortsWithTheTextAndALateJoinerWithNobodyRacingAbortsSilently) {
    struct Case {
        bool join;
        std::string aborted;
    };
    for (const Case& c : {Case{false, EventCountdownState::kTooLate}, Case{true, "true"}}) {
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        states->addState(ref_ptr<GameState>(new EventCountdownState(scene_.get())));
        auto* unload = new RecordingState("EventUnloadState", hooks);
        states->addState(ref_ptr<GameState>(unload));
        // Clears the start time left by the case before. The second case proposes a slightly later
        // one, because the clock has moved on by three frames, and it must be judged on its own
        // time and not on the earlier one.
        race_start::resetRaceStartTime();
        // A start 2.5 s in the past is too late to join the grid. The test after this one enters
        // 1.5 s late and still races, so the limit lies between the two.
        race_start::sendRaceStartTime(TimeStamp{now().seconds - 2.5});
        GameStateOptions options;
        if (c.join) options.set("JoinInProgress", "true");
        states->setInitial("EventCountdownState", options);
        for (int i = 0; i < 3; ++i) {
            frame(16.0);
            states->update(engineFrame());
        }
        ASSERT_EQ(states->getCurrentState(), unload) << c.join;
        // "true" is what the menu reads as aborted without an error text; "false" would read as a normal end.
        EXPECT_EQ(unload->entered_with_.get("RaceAborted"), c.aborted);
        scene_->setGameStateManager(states_.get());
    }
}

// The counterpart to the case of 2.5 s: after the three frames the start is 1.548 s past, which is
// still accepted. The unload state must not have been entered at all, so the options it recorded
// are empty.
TEST_F(EventStatesTest, EnteringOneAndAHalfSecondsLateStartsTheRace) {
    add<EventCountdownState>();
    RecordingState* unload = addRecordingState("EventUnloadState");
    addRecordingState("EventPlayingState");
    race_start::sendRaceStartTime(TimeStamp{now().seconds - 1.5});
    states_->setInitial("EventCountdownState", GameStateOptions());
    for (int i = 0; i < 3; ++i) step(16.0);
    EXPECT_EQ(top(), "EventPlayingState");
    EXPECT_FALSE(unload->entered_with_.isSet("RaceAborted"));
}

TEST_F(EventStatesTest, TheCountdownResetsTheBloomLightAndTheRaceTurnsDopplerOff) {
    // The bloom factor is a static member and outlives this test, so its value is kept here and
    // written back once the check is done.
    const float bloom = BloomPostEffect::sh_light_adjustment_mult_;
    const bool doppler = audio_->getDopperEffectActive();
    add<EventCountdownState>();
    add<EventPlayingState>();
    // A value other than 1 is set first; otherwise the check for 1 would pass even if the
    // countdown left the factor alone.
    BloomPostEffect::sh_light_adjustment_mult_ = 0.25f;
    states_->setInitial("EventCountdownState", GameStateOptions());
    step();
    EXPECT_FLOAT_EQ(BloomPostEffect::sh_light_adjustment_mult_, 1.0f);
    BloomPostEffect::sh_light_adjustment_mult_ = bloom;
    // Doppler is switched on and that is confirmed before the race is entered. If it were off from
    // the start, finding it off afterwards would say nothing about the playing state.
    audio_->setDopplerEffectActive(true, false);
    ASSERT_TRUE(audio_->getDopperEffectActive());
    states_->changeState("EventPlayingState", GameStateOptions());
    step();
    EXPECT_EQ(top(), "EventPlayingState");
    EXPECT_FALSE(audio_->getDopperEffectActive());
    audio_->setDopplerEffectActive(doppler, false);
}

TEST_F(EventStatesTest, WithAiInsteadOfHumanControllersTheHumansCarAndTurretAreDrivenByTheAi) {
    for (bool aiInstead : {false, true}) {
        SCOPED_TRACE(aiInstead);
        KestruneSettings::getInstance()->getGameConfig().set("ai_instead_of_human_controllers", aiInstead);
        // A fresh controller manager for each round, so that the finds below see the controllers
        // of this countdown only. The scene is given the fixture's manager again further down,
        // before this one is released.
        ref_ptr<PlayerControllerManager> controllers(new PlayerControllerManager());
        scene_->setPlayerControllerManager(controllers.get());
        addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1);
        addPlayer(GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_HUMAN, 2);
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        states->addState(ref_ptr<GameState>(new EventCountdownState(scene_.get())));
        states->setInitial("EventCountdownState", GameStateOptions());
        states->update(engineFrame());
        // The four checks are two pairs, car and turret, and in each pair exactly one side exists.
        // With the setting off the human controllers are there and the AI ones are not; with it on
        // it is the reverse, though both players are still described as human.
        EXPECT_EQ(bool(controllers->findHumanVehicleController(false)), !aiInstead);
        EXPECT_EQ(bool(controllers->findAiVehicleController(false)), aiInstead);
        EXPECT_EQ(bool(controllers->findHumanTurretController(false)), !aiInstead);
        EXPECT_EQ(bool(controllers->findAiTurretController(false)), aiInstead);
        scene_->setGameStateManager(states_.get());
        states.reset();
        scene_->setPlayerControllerManager(controllers_.get());
        players_->removeAllPlayers();
    }
}

TEST_F(EventStatesTest, WaitingMoreThanFiveSecondsWhileAnotherPlayerRacesAborts) {
    ref_ptr<GamePlayer> racing = addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_NETWORK, 5);
    // A networked driver who is already racing is what limits the wait. No start time is set in
    // this test, so the abort comes from the waiting time and not from a late start.
    racing->setPlayingState(GamePlayerDescription::PS_RACING);
    add<EventCountdownState>();
    RecordingState* unload = addRecordingState("EventUnloadState");
    states_->setInitial("EventCountdownState", GameStateOptions());
    // 39 steps of 125 ms are 4.875 s. The 40th makes exactly 5 s, which is not yet more than five;
    // the 41st makes 5.125 s and asks for the abort, and the 42nd carries it out. Hence the three
    // single steps below.
    for (int i = 0; i < 39; ++i) step(125.0);
    EXPECT_EQ(top(), "EventCountdownState") << "4.875 s late";
    step(125.0);
    step(125.0);
    step(125.0);
    EXPECT_EQ(top(), "EventUnloadState") << "5.125 s late";
    EXPECT_EQ(unload->entered_with_.get("RaceAborted"), EventCountdownState::kTooLate);
}

// This computer (made first, so the session's own) joined the lobby the other one owns, on level 1, or (with
// localOwns) owns the lobby the other joined; both keep the test's time.
struct JoinedLobby {
    // The transport and the lobby host come before the two peers because the peers are built on
    // them; members are destroyed in reverse, so the peers go first.
    LoopbackTransport transport;
    LoopbackLobbyHost host;
    NetworkPeer local;
    NetworkPeer owner;
    // Sets the lobby up in the order the protocol needs: create it, fetch the list, join by the id
    // the creator was given. The pump after each call lets its messages arrive, since the next
    // call depends on their result. With localOwns the two roles swap, while the local peer is
    // still the one made first.
    explicit JoinedLobby(const std::function<double()>& clock, bool localOwns = false)
        : local(transport, &host, 1, 0.0), owner(transport, &host, 2, 0.0) {
        local.entity.setGameClock(clock);
        owner.entity.setGameClock(clock);
        NetworkPeer& creator = localOwns ? local : owner;
        NetworkPeer& joiner = localOwns ? owner : local;
        creator.net->setAcceptNewPlayers(true);
        EXPECT_TRUE(creator.net->createAndJoinLobby("yard", 1, 2, 2));
        pump();
        EXPECT_TRUE(joiner.net->downloadLobbyList(""));
        pump();
        EXPECT_TRUE(joiner.net->joinLobby(creator.net->getJoinedLobbyData().lobby_id_, false));
        pump();
    }
    // Moves both ends in turn for four rounds, so that a message, its answer and a further
    // exchange can cross in one call. The test's clock does not advance here, which lets the tests
    // work out times as if the network took none.
    void pump() {
        for (int r = 0; r < 4; ++r) {
            local.entity.FrameMove();
            owner.entity.FrameMove();
        }
    }
    // The owner's players as the owner announces them to this computer.
    void announceOwnersPlayer(int32_t onlineState) {
        ref_ptr<GamePlayerDescription> d = makeDescription(2, 0, GamePlayerDescription::PC_DRIVER, 1, "owner");
        d->online_state = onlineState;
        owner.entity.sendMessage(PlayerBroadcastMessage(7, {d}), 0, false, 1, 0);
        pump();
    }
};

TEST_F(EventStatesTest, OnlineTheOwnerPullsTheStartInTo65SecondsThenTo10OnceAllAreReadyAndAMembersTimeIsNotTaken) {
    // Here this computer owns the lobby and so sets the start; the member's test below uses the
    // default, where the other one owns it.
    JoinedLobby lobby([this] { return now().seconds; }, true);
    ASSERT_TRUE(race_start::isOnline());
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1);
    ref_ptr<GamePlayer> getsReady = addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_NETWORK, 2);
    ref_ptr<GamePlayer> leaves = addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_NETWORK, 3);
    ref_ptr<RecordingWaitingMovie> waiting(new RecordingWaitingMovie());
    EventCountdownState* countdown = add<EventCountdownState>(ref_ptr<StartWaitingMovie>(waiting.get()));
    addRecordingState("EventPlayingState");
    states_->setInitial("EventCountdownState", GameStateOptions());
    step();
    const double first = now().seconds;
    // The first update with the players waiting sets the start 65 s ahead of that frame's time. It
    // is a ceiling: half a second later the start is still the same moment and has not moved along
    // with the clock.
    EXPECT_DOUBLE_EQ(race_start::getRaceStartTime().seconds, first + 65.0);
    // Online a key press sets nothing.
    ref_ptr<GSMessage> key(new MsgKeyboardUp(32, ' '));
    countdown->onMessage(key.get());
    step(500.0);
    EXPECT_DOUBLE_EQ(race_start::getRaceStartTime().seconds, first + 65.0) << "never later than agreed";
    // After 500 ms 64.5 s remain, and the title drops the fraction: 64, not 65.
    EXPECT_EQ(waiting->title_, "Race starts in 64 seconds");
    // One remote player ready is not all; the other one leaving no longer holds the start back.
    getsReady->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
    step();
    EXPECT_DOUBLE_EQ(race_start::getRaceStartTime().seconds, first + 65.0);
    // The player who has not become ready leaves. From here on the one remaining remote player is
    // ready, so the condition for the short countdown holds at the next update.
    leaves->getEditablePlayerDesc().online_state = GamePlayerDescription::OS_LEFT_GAME;
    step();
    const double ready = now().seconds;
    // The start is pulled in from about 64 s to 10 s after this frame. It is fixed at that moment:
    // 300 ms later it is still ready + 10, which leaves 9.7 s.
    EXPECT_DOUBLE_EQ(race_start::getRaceStartTime().seconds, ready + 10.0);
    step(300.0);
    EXPECT_DOUBLE_EQ(race_start::getRaceStartTime().seconds, ready + 10.0);
    EXPECT_EQ(waiting->title_, "Race starts in 9 seconds") << "9.7 s shown as whole seconds";
    // An earlier time a member proposes is not the owner's to take.
    lobby.owner.net->sendRaceStartTime(TimeStamp{now().seconds + 6.0});
    lobby.pump();
    step();
    EXPECT_DOUBLE_EQ(race_start::getRaceStartTime().seconds, ready + 10.0);
    // The owner's own 10 s run out.
    int frames = 0;
    // About 9.7 s are left, some 605 frames of 16 ms. The limit of 2000 frames keeps a start that
    // never comes from looping for ever.
    while (top() == "EventCountdownState" && frames < 2000) {
        step();
        ++frames;
    }
    EXPECT_EQ(top(), "EventPlayingState");
}

// The roles are reversed against the test before: this computer is a member. Its view of the
// players would allow a pull of its own, and what is checked is that it waits for the owner's
// message instead.
TEST_F(EventStatesTest, AMemberRacesByTheOwnersStartAloneNeverByItsOwnPull) {
    JoinedLobby lobby([this] { return now().seconds; });
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1);
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_NETWORK, 2)
        ->setPlayingState(GamePlayerDescription::PS_COUNTDOWN);
    ref_ptr<RecordingWaitingMovie> waiting(new RecordingWaitingMovie());
    add<EventCountdownState>(ref_ptr<StartWaitingMovie>(waiting.get()));
    addRecordingState("EventPlayingState");
    states_->setInitial("EventCountdownState", GameStateOptions());
    // Everyone is ready here, yet this computer's own 10 s would start its race apart from the owner's.
    for (int i = 0; i < 3; ++i) step(500.0);
    EXPECT_FALSE(race_start::hasRaceStartTime());
    EXPECT_EQ(top(), "EventCountdownState");
    EXPECT_EQ(waiting->title_, "Waiting for race information...");
    // The owner's time is the one it counts down to.
    const double agreed = now().seconds + 6.0;
    // The start is sent by the owner's peer and arrives during the pump; the next update then
    // counts down to it. One frame later 5.984 s remain, shown as 5. The comparison of the times
    // has a small tolerance because the value travelled in a message.
    lobby.owner.net->sendRaceStartTime(TimeStamp{agreed});
    lobby.pump();
    step();
    EXPECT_NEAR(race_start::getRaceStartTime().seconds, agreed, 1e-6);
    EXPECT_EQ(waiting->title_, "Race starts in 5 seconds");
    // From 5.984 s it takes 374 frames to reach the start, and one more to change the state. The
    // limit of 400 frames, or 6.4 s, is just above that, so a longer frame count here would also
    // need a higher limit.
    int frames = 0;
    while (top() == "EventCountdownState" && frames < 400) {
        step();
        ++frames;
    }
    EXPECT_EQ(top(), "EventPlayingState");
}

TEST_F(EventStatesTest, ALateJoinerChecksTheLobbyRacesThenThatSomebodyRacesThenTheLevelEachFrame) {
    struct Case {
        bool inGame;
        bool racer;
        const char* level;
        bool aborted;
    };
    // The first three cases each break one condition: the lobby is not in a game, nobody races, or
    // the level differs from the lobby's level 1. The last two pass, the final one without a level
    // at all, which shows that a missing LevelID leaves that check out and does not count as a
    // mismatch.
    for (const Case& c : {Case{false, true, "1", true}, Case{true, false, "1", true}, Case{true, true, "2", true},
                          Case{true, true, "1", false}, Case{true, true, nullptr, false}}) {
        SCOPED_TRACE(std::to_string(c.inGame) + " " + std::to_string(c.racer) + " " + (c.level ? c.level : "-"));
        race_start::resetRaceStartTime();
        JoinedLobby lobby([this] { return now().seconds; });
        if (c.racer) lobby.announceOwnersPlayer(3);
        if (c.inGame) {
            // The owner marks its game as started, and the member must then ask for the lobby's
            // data again to see it. Both steps need a pump, the second for the fresh data to
            // arrive; the assertion below confirms that the case was really set up.
            lobby.owner.net->onStartGame(false);
            lobby.pump();
            lobby.local.net->updateJoinedLobbyParams();
            lobby.pump();
        }
        ASSERT_EQ(lobby.local.net->getJoinedLobbyData().in_game_, c.inGame);
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        ref_ptr<RecordingWaitingMovie> waiting(new RecordingWaitingMovie());
        auto* countdown = new EventCountdownState(scene_.get(), ref_ptr<StartWaitingMovie>(waiting.get()));
        states->addState(ref_ptr<GameState>(countdown));
        auto* unload = new RecordingState("EventUnloadState", hooks);
        states->addState(ref_ptr<GameState>(unload));
        auto* playing = new RecordingState("EventPlayingState", hooks);
        states->addState(ref_ptr<GameState>(playing));
        GameStateOptions options;
        options.set("JoinInProgress", "true");
        // Left unset when the case names no level, which is not the same as an empty text: the
        // state can then tell that there is nothing to compare.
        if (c.level) options.set("LevelID", c.level);
        states->setInitial("EventCountdownState", options);
        // The update that asks for a change is followed by the one that makes it.
        for (int i = 0; i < 2; ++i) {
            frame(16.0);
            states->update(engineFrame());
        }
        if (c.aborted) {
            ASSERT_EQ(states->getCurrentState(), unload);
            EXPECT_EQ(unload->entered_with_.get("RaceAborted"), "true");
        } else {
            ASSERT_EQ(states->getCurrentState(), countdown);
            EXPECT_EQ(waiting->title_, "Waiting for race information...");
            // A key before the start is known does nothing; the owner's answer lets the next one in.
            ref_ptr<GSMessage> key(new MsgKeyboardUp(32, ' '));
            // No start is known yet, so this key must leave the countdown on top. The same message
            // is sent once more after the owner's answer, and then it changes the state.
            countdown->onMessage(key.get());
            frame(16.0);
            states->update(engineFrame());
            EXPECT_EQ(states->getCurrentState(), countdown);
            // The race began half a minute ago: the answer to the joiner's own request still counts.
            lobby.owner.net->sendRaceStartTime(TimeStamp{now().seconds - 30.0});
            lobby.pump();
            frame(16.0);
            states->update(engineFrame());
            // Thirty seconds after the start a normal entry would be far too late. For a late
            // joiner the known start only opens the door: the prompt changes and the next key
            // leads to the playing state.
            EXPECT_EQ(waiting->title_, "Press a key to spectate");
            countdown->onMessage(key.get());
            frame(16.0);
            states->update(engineFrame());
            EXPECT_EQ(states->getCurrentState(), playing) << "the key joins the running race";
        }
        scene_->setGameStateManager(states_.get());
        // The stack goes while the lobby made at the top of the round still exists, so the
        // countdown does not outlive the session it works with.
        states.reset();
    }
}

TEST_F(EventStatesTest, TwoFinishersInOneFrameRecordTheFirstAsWinnerAndPushTheFinishOnce) {
    race_test::buildRing(*scene_->getRaceTrackManager(), kGates);
    scene_->getRaceTrackManager()->setNumLaps(1);
    ref_ptr<race_test::Driver> first = ringDriver(1, GamePlayerDescription::CT_HUMAN);
    ref_ptr<race_test::Driver> second = ringDriver(2, GamePlayerDescription::CT_AI);
    add<EventPlayingState>();
    RecordingState* finished = addRecordingState("EventFinishedState");
    race_start::sendRaceStartTime(now());
    states_->setInitial("EventPlayingState", GameStateOptions());
    step();
    // Only the first car drives. The second stays on the grid and gets its finish as a message,
    // which puts both finishes before the same update without having to steer two cars over the
    // line together.
    driveLap(*first);
    const RaceTrackCounter* counter =
        scene_->getRaceTrackManager()->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(first.get()));
    ASSERT_NE(counter, nullptr);
    ASSERT_FALSE(counter->lap_times_.empty());
    // Both finish messages in the same frame; the race sent the first one itself.
    ref_ptr<GSMessage> again(new MsgRaceFinished(second.get(), 0));
    send(again.get());
    step();
    const EventPlayingState::RaceResult& r = EventPlayingState::getRaceResult();
    EXPECT_TRUE(r.winner_recorded);
    EXPECT_EQ(r.winning_player, first->getPlayerName());
    // The race has one lap, so the best lap must be the single time the race's own counter holds
    // for the winner.
    EXPECT_FLOAT_EQ(r.best_lap, counter->lap_times_.front());
    EXPECT_EQ(top(), "EventFinishedState");
    // Two entries are the playing state and one finish screen over it; a second push in the same
    // frame would make three.
    EXPECT_EQ(states_->getStackSize(), 2) << "one finish screen";
    EXPECT_EQ(finished->entered_with_.get("WinningPlayer"), first->getPlayerName());
    EXPECT_EQ(first->getPlayingState(), GamePlayerDescription::PS_RANKED);
    EXPECT_TRUE(controllers_->findAiVehicleController(false)) << "the human's car drives on under the AI";
}

TEST_F(EventStatesTest, EscapeAndStartPauseAnyOtherKeyDoesNotAndAQuitToTheMenuAborts) {
    add<EventPlayingState>();
    RecordingState* pause = addRecordingState("PauseState");
    addRecordingState("EventUnloadState");
    states_->setInitial("EventPlayingState", GameStateOptions());
    step();
    // An ordinary key, sent as the same kind of message as Escape, so that what decides is the
    // key's code and not the type of the message.
    ref_ptr<GSMessage> other(new MsgKeyboardDown(65, 'a'));
    send(other.get());
    step();
    EXPECT_EQ(top(), "EventPlayingState");
    ref_ptr<GSMessage> escape(new MsgKeyboardDown(27, 27));
    ref_ptr<GSMessage> start(new MsgXBOXPad_ANY_Button_Start_down(0));
    // Both messages arrive before the stack is updated. After the first one a pause is already
    // asked for but not yet on top, and the playing state must remember that when the second
    // comes.
    send(escape.get());
    send(start.get());
    step();
    EXPECT_EQ(top(), "PauseState");
    EXPECT_EQ(states_->getStackSize(), 2) << "Escape and Start in one frame open one menu";
    (void)pause;
    GameStateOptions quit;
    quit.set("QuitRace", "ToMainMenu");
    // Does what the pause menu does on quitting: leave one level, with the choice in the options.
    // The first step resumes the playing state, which reads the choice and asks for the unload
    // state; the second step makes that change.
    states_->popState(1, quit);
    step();
    step();
    EXPECT_EQ(top(), "EventUnloadState");
    auto* unload = static_cast<RecordingState*>(states_->getState("EventUnloadState"));
    EXPECT_EQ(unload->entered_with_.get("RaceAborted"), "true");
    EXPECT_EQ(unload->entered_with_.get("QuitRace"), "ToMainMenu");
}

TEST_F(EventStatesTest, ASpectatorOfARaceThatIsGoneGoesBackToTheLobbyOnce) {
    // Offline and without anybody racing: both of the spectator's checks fire in the same frame.
    addPlayer(GamePlayerDescription::PC_SPECTATOR, GamePlayerDescription::CT_HUMAN, 4);
    add<EventPlayingState>();
    RecordingState* unload = addRecordingState("EventUnloadState");
    states_->setInitial("EventPlayingState", GameStateOptions());
    step();
    step();
    EXPECT_EQ(top(), "EventUnloadState");
    // The unload state is entered from here either way; this option tells the cases apart.
    // Quitting from the pause menu gives "true", a race that has gone gives "false".
    EXPECT_EQ(unload->entered_with_.get("RaceAborted"), "false") << "back to the lobby, not aborted";
    size_t entries = 0;
    // Tests whether the entry begins with this text, because the hook goes on with the name of the
    // state it came from. The comparison yields 0 or 1 and is summed, so two checks that both
    // changed the state would give 2.
    for (const std::string& hook : hooks_) entries += hook.rfind("EventUnloadState enter", 0) == 0;
    EXPECT_EQ(entries, 1u);
}

TEST_F(EventStatesTest, ALeadIsAnnouncedAtMostOncePerFourSeconds) {
    std::vector<ref_ptr<KestruneVehiclePlayer>> drivers;
    for (uint64_t guid : {1, 2}) {
        GamePlayerDescription d;
        d.player_class = GamePlayerDescription::PC_DRIVER;
        d.controller_type = GamePlayerDescription::CT_AI;
        d.player_id.guid_ = guid;
        drivers.push_back(ref_ptr<KestruneVehiclePlayer>(new KestruneVehiclePlayer(d)));
        players_->addPlayer(ref_ptr<GamePlayer>(drivers.back().get()));
    }
    add<EventPlayingState>();
    states_->setInitial("EventPlayingState", GameStateOptions());
    // The test needs the state itself to read its lead timer. The driver's notification flag is
    // the other half: the state clears it when it announces the lead, so a flag still set means
    // that the lead is waiting.
    auto* playing = static_cast<EventPlayingState*>(states_->getState("EventPlayingState"));
    // The first lead of the race waits for the interval from the start; each frame is 125 ms.
    drivers[0]->setTakesTheLeadNotification(true);
    while (playing->getLeadTimer() + 125.0f <= EventPlayingState::kLeadInterval) step(125.0);
    // The loop stops on the last frame that does not pass the interval: 32 frames of 125 ms make
    // 4000 ms. The value 125 has an exact float form and so do its sums, which allows the
    // comparison for equality.
    EXPECT_EQ(playing->getLeadTimer(), EventPlayingState::kLeadInterval);
    EXPECT_TRUE(drivers[0]->getTakesTheLeadNotification()) << "4000 ms are not past 4000 ms";
    step(125.0);
    EXPECT_FALSE(drivers[0]->getTakesTheLeadNotification()) << "announced past 4000 ms";
    // A lead taken 1 s after that announcement waits 3 s more.
    for (int i = 0; i < 8; ++i) step(125.0);
    drivers[1]->setTakesTheLeadNotification(true);
    // The 8 steps before the lead was taken and these 24 make 32 frames, again exactly 4000 ms
    // since the announcement, and exactly the interval is not enough. The next step makes 4125 ms
    // and announces it.
    for (int i = 0; i < 24; ++i) step(125.0);
    EXPECT_TRUE(drivers[1]->getTakesTheLeadNotification()) << "4 s after the last announcement";
    step(125.0);
    EXPECT_FALSE(drivers[1]->getTakesTheLeadNotification()) << "announced 4.125 s after the last one";
}

TEST_F(EventStatesTest, PastTheTimeoutAShooterWithoutADriverFinishesAtOnceAndAnyLocalPlayerPastThreeSeconds) {
    struct Case {
        bool teamDriver;
        bool finishedAtTwoAndAHalf;
    };
    // In both cases an AI car finishes and starts the timeout while a human shooter is still in
    // the race. They differ in whether the shooter's team has a driver: without one the shooter is
    // done as soon as the time is up, with one the shooter waits until 3 s past it.
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        std::vector<std::string> hooks;
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        players_->removeAllPlayers();
        TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
        race->clear();
        race_test::buildRing(*race, kGates);
        race->setNumLaps(1);
        ref_ptr<race_test::Driver> ai = ringDriver(c.teamDriver ? 11 : 21, GamePlayerDescription::CT_AI);
        ref_ptr<GamePlayer> shooter = addPlayer(GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_HUMAN, 3);
        shooter->setTeam(1);
        // The driver is put in the shooter's team and not just in the race. It is not on the ring,
        // so it never finishes and the shooter has a driver still on the way.
        if (c.teamDriver) addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_NETWORK, 4)->setTeam(1);
        states->addState(ref_ptr<GameState>(new EventPlayingState(scene_.get())));
        states->addState(ref_ptr<GameState>(new RecordingState("EventFinishedState", hooks)));
        race_start::resetRaceStartTime();
        race_start::sendRaceStartTime(now());
        states->setInitial("EventPlayingState", GameStateOptions());
        states->update(engineFrame());
        driveLap(*ai);
        ASSERT_TRUE(race->anyBodyFinshedRace());
        // Moves only the clock and the race, in steps of 100 ms, until the remaining time has
        // reached the given value. The two updates afterwards let the playing state see that time
        // and then carry out what it asked for.
        auto runTo = [&](double until) {
            while (race->getTimeUntilRaceTimeout() > until) {
                frame(100.0);
                race->frameMove();
            }
            states->update(engineFrame());
            states->update(engineFrame());
        };
        // The loop ends between -2.5 and about -2.6 s, so past the timeout but clearly before the
        // 3 s limit. At this point only the shooter without a driver may have finished.
        runTo(-2.5);
        EXPECT_EQ(states->getCurrentState()->getName() == "EventFinishedState", c.finishedAtTwoAndAHalf)
            << c.teamDriver;
        runTo(-3.5);
        EXPECT_EQ(states->getCurrentState()->getName(), "EventFinishedState") << c.teamDriver;
        EXPECT_EQ(states->getStackSize(), 2) << c.teamDriver;
        scene_->setGameStateManager(states_.get());
    }
}

// The test above meets the two limits one after the other; this one crosses both between two
// updates. Each of them would finish the race on its own, so the state must not push the finish
// screen for both.
TEST_F(EventStatesTest, BothTimeoutsPassedInOneFrameFinishOnce) {
    TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
    race->clear();
    race_test::buildRing(*race, kGates);
    race->setNumLaps(1);
    ref_ptr<race_test::Driver> ai = ringDriver(21, GamePlayerDescription::CT_AI);
    addPlayer(GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_HUMAN, 3)->setTeam(1);
    add<EventPlayingState>();
    addRecordingState("EventFinishedState");
    race_start::sendRaceStartTime(now());
    states_->setInitial("EventPlayingState", GameStateOptions());
    states_->update(engineFrame());
    driveLap(*ai);
    ASSERT_TRUE(race->anyBodyFinshedRace());
    // The shooter without a driver (below 0 s) and every local player (below -3 s) are both due in this update.
    frame((race->getTimeUntilRaceTimeout() + 3.5) * 1000.0);
    race->frameMove();
    ASSERT_LT(race->getTimeUntilRaceTimeout(), -3.0);
    states_->update(engineFrame());
    states_->update(engineFrame());
    EXPECT_EQ(top(), "EventFinishedState");
    EXPECT_EQ(states_->getStackSize(), 2);
    // Counts the exact hook text, because the stack size alone would not show a finish screen that
    // was entered, left and entered again.
    EXPECT_EQ(std::count(hooks_.begin(), hooks_.end(), "EventFinishedState enter from EventPlayingState"), 1);
}

TEST_F(EventStatesTest, TheFinishScreensFiguresTimeVoiceOverAndCameraSpot) {
    // The time is cut, not rounded: 83.4567 s are 83456.7 ms and give 83456.
    EXPECT_EQ(EventFinishedState::finishTimeMilliseconds(83.4567), 83456);
    // A time of 0 and the largest double both mean that there is no finish time, and the result is
    // then empty and not a number that could be sent to a board.
    EXPECT_FALSE(EventFinishedState::finishTimeMilliseconds(0.0));
    EXPECT_FALSE(EventFinishedState::finishTimeMilliseconds(DBL_MAX));
    // The rank is the index: 1 to 8 have a voice-over, while 0, 9 and 10 have an empty name. The
    // list needs eleven entries, because the loop below runs from 0 to 10 inclusive.
    const std::vector<std::string> names = {"", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "", ""};
    for (int rank = 0; rank <= 10; ++rank)
        EXPECT_EQ(EventFinishedState::finishRankVoiceOver(rank), names[size_t(rank)]);
    matrix_t turret;
    turret.setForward(Point3D(0, 0, 1));
    turret.setTrans(Point3D(10, 0, 20));
    // The spot lies 8 above the turret and 5 behind it against its forward direction. With the
    // turret at (10, 0, 20) looking along z this gives (10, 8, 15).
    const Point3D spot = EventFinishedState::cameraSpot(turret);
    EXPECT_FLOAT_EQ(spot.x, 10.0f);
    EXPECT_FLOAT_EQ(spot.y, 8.0f);
    EXPECT_FLOAT_EQ(spot.z, 15.0f);
}

TEST_F(EventStatesTest, TheFinishScreenSendsTheRacesFiguresAndTheAccountsStatsToTheirBoards) {
    // No human player: only the account's stats are stored and sent.
    for (const auto kind :
         {GamePlayerDescription::PC_DRIVER, GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::PC_NONE}) {
        NetworkEntity network;
        auto owned = std::make_unique<RecordedStats>();
        // The network takes over the statistics object, and this plain pointer stays good for as
        // long as the network of this round exists. It is needed later to read the store count.
        RecordedStats* stats = owned.get();
        stats->setReady(true);
        stats->setIntStat("overall_kills", 7);
        network.setStats(std::move(owned));
        GamePlayerDescription d;
        d.player_class = kind;
        d.controller_type = GamePlayerDescription::CT_HUMAN;
        d.player_id.guid_ = 5;
        ref_ptr<GamePlayer> human;
        if (kind == GamePlayerDescription::PC_DRIVER) {
            ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(d));
            // Gives the driver the second place and a time, as the race would at the finish. The
            // time board must then get the same 83456 ms as in the test of the pure figure above.
            driver->onSetFinishRanking(2, 83.4567);
            human = ref_ptr<GamePlayer>(driver.get());
        } else if (kind == GamePlayerDescription::PC_SHOOTER) {
            human = ref_ptr<GamePlayer>(new KestruneTurretGamePlayer(d));
        }
        if (human) players_->addPlayer(human);
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        states->addState(ref_ptr<GameState>(new RecordingState("Below", hooks)));
        ref_ptr<RecordingRaceEndMovie> results(new RecordingRaceEndMovie());
        states->addState(
            ref_ptr<GameState>(new EventFinishedState(scene_.get(), ref_ptr<RaceEndMovie>(results.get()))));
        states->setInitial("Below", GameStateOptions());
        states->update(engineFrame());
        states->pushState("EventFinishedState", GameStateOptions());
        states->update(engineFrame());
        const bool driver = kind == GamePlayerDescription::PC_DRIVER;
        // The results show the human's own figures in the race order of the teams.
        EXPECT_EQ(results->shown_for_, human ? std::vector<GamePlayer*>{human.get()} : std::vector<GamePlayer*>{});
        if (human) {
            EXPECT_EQ(results->ranking_, scene_->getRaceTrackManager()->getSortedRacePositionsTeamIDs());
        }
        // The time board belongs to drivers and the board of kills to shooters. In the other
        // rounds the list must be empty, which is not the same as a score of 0: the shooter here
        // has made no kill, and a 0 is still sent.
        EXPECT_EQ(network.getLeaderboard("Fastest Racer Level 1").getUploadedScores(),
                  driver ? std::vector<int32_t>{83456} : std::vector<int32_t>{});
        const bool shooter = kind == GamePlayerDescription::PC_SHOOTER;
        EXPECT_EQ(network.getLeaderboard("Num Kills Level 1").getUploadedScores(),
                  shooter ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        // The player's save stores the stats too; the screen stores them once more before it reads them.
        EXPECT_EQ(stats->getStoreCount(), human ? 2 : 1);
        // Sent in all three rounds, even without a human player, since these two figures come from
        // the account and not from the race.
        EXPECT_EQ(network.getLeaderboard("Overall Kills").getUploadedScores(), std::vector<int32_t>{7});
        EXPECT_EQ(network.getLeaderboard("Team Points").getUploadedScores(),
                  std::vector<int32_t>{stats->getIntStat("score_team_points")});
        scene_->setGameStateManager(states_.get());
        states.reset();
        players_->removeAllPlayers();
    }
}

TEST_F(EventStatesTest, WithoutTheAccountsStatsTheFinishScreenSendsNoneOfThem) {
    // The network exists but is given no statistics, unlike in the test before. The finish screen
    // still has to open and must leave both account boards without a score.
    NetworkEntity network;
    enterFinishScreen();
    ASSERT_EQ(top(), "EventFinishedState");
    EXPECT_TRUE(network.getLeaderboard("Overall Kills").getUploadedScores().empty());
    EXPECT_TRUE(network.getLeaderboard("Team Points").getUploadedScores().empty());
}

TEST_F(EventStatesTest, LeavingTheResultScreenSharesTheTeamsPointsOnlyWithAHumanShooterAndATeamName) {
    struct Case {
        GamePlayerDescription::ControllerType shooter;
        std::string team;
        bool reported;
    };
    // The first case has everything: a shooter who is a person on another computer, and a team
    // name. The other two each take one of these away and must report nothing.
    for (const Case& c :
         {Case{GamePlayerDescription::CT_NETWORK, "Ravens", true}, Case{GamePlayerDescription::CT_AI, "Ravens", false},
          Case{GamePlayerDescription::CT_NETWORK, "", false}}) {
        KestruneTeamplay* teamplay = KestruneTeamplay::create();
        teamplay->setSalt("key");
        // The driver gets the larger id, 90, and the shooter 30. The report lists the smaller one
        // first, so the order expected below cannot come from putting the driver first.
        ref_ptr<GamePlayer> driver = addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 90);
        driver->getEditablePlayerDesc().team_id = 1;
        driver->getEditablePlayerDesc().team_name = c.team;
        driver->getEditablePlayerDesc().score_team_points = 40;
        ref_ptr<GamePlayer> shooter = addPlayer(GamePlayerDescription::PC_SHOOTER, c.shooter, 30);
        shooter->getEditablePlayerDesc().team_id = 1;
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        ref_ptr<RecordingResultMovie> movie =
            enterResultScreen(*states, new RecordingState("EventPlayingState", hooks));
        movie->choice_ = EventResultState::kContinue;
        states->update(engineFrame());
        states->update(engineFrame());
        std::vector<KestruneTeamplayRequest> points;
        // Other requests may stand in the same queue, so the test picks out those that add points
        // and judges only their number.
        for (const KestruneTeamplayRequest& r : teamplay->getQueuedRequests())
            if (r.action == KestruneTeamplayRequest::ADD_TEAM_POINTS) points.push_back(r);
        if (c.reported) {
            ASSERT_EQ(points.size(), 1u);
            // The smaller id first, the team's result from the screen as the amount, the driver's points.
            EXPECT_EQ(points[0].lower_steam_id, "30");
            EXPECT_EQ(points[0].higher_steam_id, "90");
            EXPECT_EQ(points[0].amount_to_add, 2);
            EXPECT_EQ(points[0].old_points, 40);
        } else {
            EXPECT_TRUE(points.empty()) << c.shooter << c.team;
        }
        scene_->setGameStateManager(states_.get());
        states.reset();
        players_->removeAllPlayers();
        // The team play object is shared and keeps its queue, so it is ended in each round. A
        // request from the first case would otherwise still be there when the next two expect
        // none.
        KestruneTeamplay::destroy();
    }
}

// The result screen's choice moves with the stick (or the arrow keys through the keyboard's pad) and is taken
// with A or Start, as the pause menu's is.
TEST_F(EventStatesTest, TheResultScreensChoiceMovesAndIsTakenFromThePad) {
    ref_ptr<RecordingResultMovie> movie(new RecordingResultMovie());
    // The state is on no stack here, as it is only its handling of messages that is tested. The
    // messages are plain local objects and go straight to onMessage, not through send, whose
    // ref_ptr is meant for messages made with new.
    ref_ptr<EventResultState> results(new EventResultState(scene_.get(), ref_ptr<ResultMovie>(movie.get())));
    MsgXBOXPad_ANY_Left_Stick_Left left(0);
    MsgXBOXPad_ANY_Left_Stick_Right right(0);
    MsgXBOXPad_ANY_Button_A_down a(0);
    MsgXBOXPad_ANY_Button_Start_down start(0);
    MsgXBOXPad_ANY_Button_B_down b(0);
    // Right and left give one step each, in that order. A and Start both confirm, which makes 2,
    // and B between them must count for neither.
    for (GSMessage* m : std::initializer_list<GSMessage*>{&right, &left, &a, &b, &start}) results->onMessage(m);
    EXPECT_EQ(movie->steps_, (std::vector<int>{1, -1}));
    EXPECT_EQ(movie->confirmed_, 2);
}

TEST_F(EventStatesTest, TheScenesFrameRefreshesTheTeamDataButNotWhilePaused) {
    KestruneTeamplay* teamplay = KestruneTeamplay::create();
    teamplay->setServerUrl("http://127.0.0.1:9/");
    // A fixed time, so that both updates below see the same moment and the pause is the one thing
    // that differs between them.
    teamplay->setClock([] { return 10.0; });
    // Asks for the data but does not send anything yet; the request goes out with a frame of the
    // scene. The paused frame must leave it waiting, and the next frame sends it once.
    teamplay->getTeamData(1, 2, false);
    scene_->setPaused(true);
    scene_->update(FrameContext{16.0f});
    EXPECT_TRUE(teamplay->getSentRequests().empty());
    scene_->setPaused(false);
    scene_->update(FrameContext{16.0f});
    ASSERT_EQ(teamplay->getSentRequests().size(), 1u);
    EXPECT_NE(teamplay->getSentRequests()[0].find("team_action=GET_TEAM_LOBBY_DATA"), std::string::npos);
    KestruneTeamplay::destroy();
}

TEST_F(EventStatesTest, TheCountdownCountsEachLocalHumansStartByRoleAndCarType) {
    // The counters run only in a Steam session with ready statistics; the session ends with the test.
    struct SteamSession {
        SteamSession() { SteamWorksModule::beginSession(7, "racer"); }
        ~SteamSession() { SteamWorksModule::endSession(); }
    } session;
    NetworkEntity network;
    auto owned = std::make_unique<RecordedStats>();
    RecordedStats* stats = owned.get();
    stats->setReady(true);
    network.setStats(std::move(owned));
    // The car type becomes part of the counter's name: 13 counts in "started_as_car_type_13". The
    // shooter has no such counter and is counted by role alone.
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1)
        ->getEditablePlayerDesc()
        .vehicle_type = 13;
    addPlayer(GamePlayerDescription::PC_SHOOTER, GamePlayerDescription::CT_HUMAN, 2);
    addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_AI, 3);
    add<EventCountdownState>();
    states_->setInitial("EventCountdownState", GameStateOptions());
    // Two frames of the countdown and still a count of 1 in each counter below: the start is
    // counted once per player, not once per frame.
    step();
    step();
    EXPECT_EQ(stats->getIntStat("started_as_driver"), 1);
    EXPECT_EQ(stats->getIntStat("started_as_car_type_13"), 1);
    EXPECT_EQ(stats->getIntStat("started_as_shooter"), 1);
    EXPECT_EQ(stats->getIntStat("started_as_car_type_0"), 0) << "an AI driver is not counted";
}

TEST_F(EventStatesTest, TheLobbysCountdownOverlayGoesOffForTheRaceAndTheOverlaysLeaveTheFirstSplitView) {
    engine_->addMediaPath(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/");
    // The module must exist before the overlay is made and outlast it. It is a local object, while
    // the HUD manager belongs to the settings and lives longer, so the manager has to let go of
    // the overlay before the test ends.
    ScaleformModule module;
    ref_ptr<UtilsHUD> utils(new UtilsHUD());
    KestruneHUDManager* huds = KestruneSettings::getInstance()->getHUDManager().get();
    huds->addHud(ref_ptr<ScaleformHUD>(utils.get()), KestruneHUDManager::kFrontEndRow);
    for (uint64_t guid : {1, 2})
        addPlayer(GamePlayerDescription::PC_SPECTATOR, GamePlayerDescription::CT_HUMAN, guid)
            ->getEditablePlayerDesc()
            .online_state = 1;
    add<EventCountdownState>();
    addRecordingState("EventPlayingState");
    states_->setInitial("EventCountdownState", GameStateOptions());
    step();
    // Two local players: the overlays move to the second view.
    scene_->placeHumanViewportCameras([](CameraEngine&, const ref_ptr<GamePlayer>&) {});
    // The callback that would place cameras is empty, so what remains to be seen of the call is
    // the move of the overlay: from two local players on it belongs to view 1, the second one.
    EXPECT_EQ(utils->getViewport(), 1);
    states_->changeState("EventPlayingState", GameStateOptions());
    step();
    ASSERT_TRUE(utils->getCountdownMovie()) << "the shipped countdown overlay loads";
    // The recorded calls show the order on entering the race: first the countdown is switched off,
    // then its figures are set to nothing.
    EXPECT_EQ(movieCallTexts(utils->getCountdownMovie()),
              (std::vector<std::string>{"HUDCountdownToggleCountdown(false)", "HUDCountdownSetCountdown()"}));
    // Releases the overlay from the manager while the module above still exists.
    huds->clearMovieList(KestruneHUDManager::kFrontEndRow);
}

TEST_F(EventStatesTest, TheFinishScreenEndsTheCarCamerasMotionBlurOfTheFirstView) {
    // Both views get a blur of their own, with different values, so the test can tell a reset of
    // the first view from a reset of the whole array.
    MotionBlurTechnique::blur_strength_[0] = 0.8f;
    MotionBlurTechnique::blur_strength_[1] = 0.6f;
    enterFinishScreen();
    ASSERT_EQ(top(), "EventFinishedState");
    EXPECT_EQ(MotionBlurTechnique::blur_strength_[0], 0.0f);
    EXPECT_EQ(MotionBlurTechnique::blur_strength_[1], 0.6f) << "the other views keep theirs";
    // The blur strengths are static and would otherwise carry the second view's 0.6 into later
    // tests.
    MotionBlurTechnique::resetViewports();
}

TEST_F(EventStatesTest, AnAAndAMouseReleaseInOneFrameLeaveTheFinishScreenOnce) {
    GameStateOptions finish;
    // The time goes in as text with the push and must come out unchanged in the options that the
    // state below is resumed with.
    finish.set("TotalTime", "83.4567");
    enterFinishScreen(finish);
    ASSERT_EQ(top(), "EventFinishedState");
    EXPECT_TRUE(takeSounds("startVoiceOver").empty()) << "a bare human has no place";
    ref_ptr<GSMessage> a(new MsgXBOXPad_ANY_Button_A_down(0));
    ref_ptr<GSMessage> mouse(new MsgMouseUp(0, 0, 0));
    send(a.get());
    send(mouse.get());
    // Neither message has changed the stack yet; leaving is done by the next update. If both had
    // asked to leave, that update could take the state below off as well, which the check for
    // "Below" would show.
    ASSERT_EQ(states_->getStackSize(), 2);
    step();
    EXPECT_EQ(top(), "Below");
    auto* below = static_cast<RecordingState*>(states_->getState("Below"));
    EXPECT_EQ(below->resumed_with_.get("TotalTime"), "83.4567");
}

// The pause menu pauses the particle engine that exists; a test makes one only where the game made none.
class PauseParticles {
public:
    // An engine that exists already is left as it is, and own_ stays empty, so the destructor ends
    // only an engine made here. The operators reach either one through the static instance.
    PauseParticles() {
        if (ParticleSystemEngine::instance_) return;
        own_ = std::make_unique<ParticleSystemEngine>();
        own_->Init();
    }
    ParticleSystemEngine& operator*() const { return *ParticleSystemEngine::instance_; }
    ParticleSystemEngine* operator->() const { return ParticleSystemEngine::instance_; }

private:
    std::unique_ptr<ParticleSystemEngine> own_;
};

TEST_F(EventStatesTest, OfflineThePauseMenuFreezesTheRaceAndContinueRestoresIt) {
    PauseParticles particles;
    ASSERT_NE(ParticleSystemEngine::instance_, nullptr);
    ref_ptr<RecordingPauseMenu> menu = openPauseMenu();
    ASSERT_EQ(top(), "PauseState");
    EXPECT_TRUE(menu->shown_);
    EXPECT_FLOAT_EQ(engine_->getGameTimeMult(), 0.0f);
    EXPECT_TRUE(scene_->getRaceTrackManager()->isPaused());
    EXPECT_TRUE(particles->isPaused());
    // A paused particle frame advances no effect: an auto-updated one keeps its remaining life.
    ref_ptr<ParticleEffectType> type(new ParticleEffectType());
    type->setLife(1000);
    ref_ptr<ParticleEffectInstance> effect(new ParticleEffectInstance(type, nullptr, matrix_t()));
    // With automatic updates the effect is moved on by the particle engine's own frame, which is
    // what the pause is supposed to stop.
    effect->setAutoUpdate(true);
    const float remaining = effect->getRemaining();
    particles->frameMoveLegacyParticles(16.0f);
    EXPECT_FLOAT_EQ(effect->getRemaining(), remaining);
    // The menu's continue and Escape in one frame close it once.
    menu->choice_ = PauseState::CONTINUE;
    ref_ptr<GSMessage> escape(new MsgKeyboardDown(27, 27));
    send(escape.get());
    step();
    step();
    EXPECT_EQ(top(), "EventPlayingState");
    EXPECT_EQ(states_->getStackSize(), 1);
    EXPECT_FALSE(menu->shown_);
    EXPECT_FLOAT_EQ(engine_->getGameTimeMult(), 1.0f);
    EXPECT_FALSE(scene_->getRaceTrackManager()->isPaused());
    EXPECT_FALSE(particles->isPaused());
    particles->frameMoveLegacyParticles(16.0f);
    // The same call that changed nothing during the pause now takes the whole 16 ms off the life.
    // This shows that the effect was stopped by the pause and not by being finished or
    // unregistered.
    EXPECT_FLOAT_EQ(effect->getRemaining(), remaining - 16.0f);
    effect->release();
}

TEST_F(EventStatesTest, OnlineThePauseMenuFreezesNothingAndPlaysTheEffectsAtThirtyPercent) {
    // Joining a lobby is what makes the game count as online. The same menu as in the test before
    // then leaves the game time, the race and the particles running, since the others race on.
    JoinedLobby lobby([this] { return now().seconds; });
    ASSERT_TRUE(race_start::isOnline());
    PauseParticles particles;
    // Removes an entry from before, so that finding one afterwards proves that the pause menu has
    // set it.
    audio_->getCategoryVolumeMap().erase("sfx");
    ref_ptr<RecordingPauseMenu> menu = openPauseMenu();
    ASSERT_EQ(top(), "PauseState");
    EXPECT_TRUE(menu->shown_);
    EXPECT_FLOAT_EQ(engine_->getGameTimeMult(), 1.0f);
    EXPECT_FALSE(scene_->getRaceTrackManager()->isPaused());
    EXPECT_FALSE(particles->isPaused());
    ASSERT_EQ(audio_->getCategoryVolumeMap().count("sfx"), 1u);
    EXPECT_FLOAT_EQ(audio_->getCategoryVolumeMap()["sfx"], 0.3f);
    audio_->getCategoryVolumeMap().erase("sfx");
}

TEST_F(EventStatesTest, ThePauseMenusChoicesGoDownInThePopsOptions) {
    struct Case {
        int32_t choice;
        std::string key;
        std::string value;
    };
    for (const Case& c : {Case{PauseState::RESTART, "RestartRace", "true"},
                          Case{PauseState::QUIT, "QuitRace", "ToMainMenu"}, Case{PauseState::CONTINUE, "", ""}}) {
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        scene_->setGameStateManager(states.get());
        auto* below = new RecordingState("EventPlayingState", hooks);
        states->addState(ref_ptr<GameState>(below));
        ref_ptr<RecordingPauseMenu> menu(new RecordingPauseMenu());
        states->addState(ref_ptr<GameState>(new PauseState(scene_.get(), ref_ptr<PauseMenuMovie>(menu.get()))));
        states->setInitial("EventPlayingState", GameStateOptions());
        states->update(engineFrame());
        states->pushState("PauseState", GameStateOptions());
        states->update(engineFrame());
        menu->choice_ = c.choice;
        // The first update reads the choice and asks to leave; the second does so and resumes the
        // state below with the options.
        states->update(engineFrame());
        states->update(engineFrame());
        ASSERT_EQ(states->getCurrentState(), below) << c.choice;
        // Counting the options matters as much as reading them: a restart must not carry a quit as
        // well, and continuing must hand down nothing, or the race would act on it.
        EXPECT_EQ(below->resumed_with_.values().size(), c.key.empty() ? 0u : 1u) << c.choice;
        if (!c.key.empty()) {
            EXPECT_EQ(below->resumed_with_.get(c.key), c.value);
        }
        scene_->setGameStateManager(states_.get());
    }
}

TEST_F(EventStatesTest, TheResultScreenLeavesByChoiceOrTimeoutOnceAndKeepsResultsForExitAndTimeout) {
    struct Case {
        int32_t choice;
        bool timeout;
        std::string quit;
        bool kept;
    };
    race_test::buildRing(*scene_->getRaceTrackManager(), kGates);
    scene_->getRaceTrackManager()->setNumLaps(1);
    uint64_t guid = 1;
    // Keeping the results depends on how the screen is left: exit and timeout keep them, continue
    // does not. The last case has the choice and the timeout due in the same update and shows that
    // the choice wins, since nothing is kept.
    for (const Case& c : {Case{EventResultState::kContinue, false, "ToLobby", false},
                          Case{EventResultState::kExit, false, "ToMainMenu", true}, Case{0, true, "ToLobby", true},
                          Case{EventResultState::kContinue, true, "ToLobby", false}}) {
        // A race of one car that has just finished: the lobby is 10 s away.
        TarviskRaceTrackManager* race = scene_->getRaceTrackManager();
        race->clear();
        // The id rises with each round, so the race meets a driver it has not seen before and not
        // the finisher of the round just cleared.
        ref_ptr<race_test::Driver> ai = ringDriver(guid++, GamePlayerDescription::CT_AI);
        race->startRace(now());
        driveLap(*ai);
        const double lobby = race->getBackToLobbyTime().seconds;
        // Stops at a time far too large to be real. The frame below is worked out from this value
        // and converted to whole ticks, which such a number would not fit.
        ASSERT_LT(lobby, 1e300);
        // Keeping the results replaces what the settings held.
        ref_ptr<LocalPlayerRaceResults> before(new LocalPlayerRaceResults());
        KestruneSettings::getInstance()->setLocalRaceResults(before);
        std::vector<std::string> hooks;  // outlives the states that write to it
        auto states = std::make_unique<GameStateManager>();
        auto* below = new RecordingState("EventPlayingState", hooks);
        ref_ptr<RecordingResultMovie> movie = enterResultScreen(*states, below);
        EXPECT_TRUE(movie->shown_) << "the result screen is up over the finished race";
        // With 2.2 s left the screen shows 3.
        const double at = now().seconds;
        // Moves in one frame to 2.2 s before the return to the lobby: with 9.7 s left the frame
        // lasts 7.5 s. The screen rounds up and shows 3, unlike the countdown's title, which drops
        // the fraction. The condition keeps the clock from being set back.
        if (lobby - at > 2.2) frame((lobby - at - 2.2) * 1000.0);
        states->update(engineFrame());
        if (!c.timeout) {
            EXPECT_EQ(movie->seconds_, 3);
        }
        movie->choice_ = c.choice;
        // From 2.2 s before the limit to 0.8 s past it, so that the time runs out in the same
        // update that reads the choice.
        if (c.timeout) frame(3000.0);
        states->update(engineFrame());
        states->update(engineFrame());
        ASSERT_EQ(states->getCurrentState(), below) << c.choice << c.timeout;
        EXPECT_EQ(states->getStackSize(), 1);
        EXPECT_FALSE(movie->shown_) << "and taken down when the state leaves";
        EXPECT_EQ(below->resumed_with_.get("QuitRace"), c.quit) << c.choice << c.timeout;
        EXPECT_EQ(KestruneSettings::getInstance()->getLocalRaceResults().get() != before.get(), c.kept)
            << c.choice << c.timeout;
        scene_->setGameStateManager(states_.get());
    }
}

TEST_F(EventStatesTest, ARestartFromThePauseMenuGoesBackToTheIntroWithANewStartToAgreeOn) {
    add<EventPlayingState>();
    RecordingState* intro = addRecordingState("EventIntroState");
    addRecordingState("PauseState");
    // A start is agreed before the restart, so that its absence at the end shows that it was
    // cleared and not that there was none.
    race_start::sendRaceStartTime(now());
    states_->setInitial("EventPlayingState", GameStateOptions());
    step();
    states_->pushState("PauseState", GameStateOptions());
    step();
    GameStateOptions restart;
    restart.set("RestartRace", "true");
    // Leaves the pause as the menu's restart does. Resuming, the playing state reads the option
    // and asks for the intro in the first step, and the second step enters it with the two options
    // checked below.
    states_->popState(1, restart);
    step();
    step();
    EXPECT_EQ(top(), "EventIntroState");
    EXPECT_EQ(intro->entered_with_.get("ResetVehicle"), "active");
    EXPECT_EQ(intro->entered_with_.get("ReloadAIPathMap"), "true");
    EXPECT_FALSE(race_start::hasRaceStartTime()) << "the old start would be past and abort the new countdown";
}

namespace {

// The countdown's views need the engine's cameras and viewports: a scene on the headless engine of the GL device,
// its clock under the test's hand, as on the bare engine above.
class CountdownViewsTest : public ::testing::Test {
protected:
    // The clock and the thread interface are set before the engine starts, as it may use both from
    // its first moment. The settings, the scene and its managers follow, since the scene needs a
    // running engine.
    void SetUp() override {
        platform::setPerformanceCounterSource([this] { return ticks_; });
        Thread::setThreadOSInterface(&threads_);
        const std::string failed = engine_.start(folder_.root() / "work", TARVISK_SOURCE_DIR, 64, 64);
        // Where the headless engine cannot start, the test is skipped with the reason given.
        // GoogleTest still calls TearDown then, with no scene and no managers made, so
        // detachSceneManagers has to accept null for each of them.
        if (!failed.empty()) GTEST_SKIP() << failed;
        KestruneSettings::destroy();
        KestruneSettings::initialize("media:/gameplay/none.config", "media:/gameplay/none.config");
        race_start::resetRaceStartTime();
        race_start::setClock([this] { return now(); });
        scene_ = std::make_unique<KestruneGameScene>();
        scene_->getRaceTrackManager()->setClock([this] { return now(); });
        attachSceneManagers(*scene_, states_, players_, controllers_);
        working_.emplace(folder_.root());
    }
    void TearDown() override {
        // In reverse of SetUp: the managers and the scene go while the engine still runs, then the
        // engine, and only then the thread interface and the clock it worked with.
        working_.reset();
        detachSceneManagers(scene_, states_, players_, controllers_);
        race_start::resetRaceStartTime();
        race_start::setClock({});
        KestruneSettings::destroy();
        engine_.end();
        Thread::setThreadOSInterface(nullptr);
        platform::setPerformanceCounterSource({});
    }
    TimeStamp now() const { return TimeStamp{static_cast<double>(ticks_) * 1e-9}; }
    // One frame of the scene's stack and of the viewports' cameras.
    void step(double ms = 16.0) {
        ticks_ += static_cast<long long>(ms * 1e6);
        GameEngine* engine = engine_.engine();
        engine->setHwFrameTimeOverride(ms);
        engine->UpdateGameTimers();
        // States before cameras: a camera that a state gives to a viewport in this frame is also
        // moved in this frame. The other way round, the test would read the position of a new
        // camera before its first move.
        states_->update(engineFrame());
        engine->getCamera()->FrameMove(FrameClock::frame());
    }
    std::string top() const { return states_->getCurrentState() ? states_->getCurrentState()->getName() : ""; }

    TempFolder folder_{"countdown_views"};
    // Declared before the engine and so destroyed after it; the static Thread interface points at
    // this object until TearDown takes it back.
    NativeThreadOS threads_;
    demo_engine::HeadlessEngine engine_;
    std::unique_ptr<KestruneGameScene> scene_;
    std::unique_ptr<GameStateManager> states_;
    ref_ptr<KestrunePlayerManager> players_;
    ref_ptr<PlayerControllerManager> controllers_;
    std::optional<ScopedWorkingFolder> working_;
    // The recording states write to this list when they leave. It is declared after states_ and
    // would be destroyed before it, which is why the stack must already be gone when TearDown
    // returns.
    std::vector<std::string> hooks_;
    // One tick is a nanosecond here, so the clock starts at 1000 s. Starting well above 0 keeps
    // moments that lie before now positive.
    long long ticks_ = 1'000'000'000'000LL;
};

}  // namespace

// The race set-up's views over the yard's own flights: while the key is awaited the first view flies the level's
// circle round the yard; once the countdown begins the driver sees through its car camera and the shooter through
// the countdown flight, which drops from its first node toward its last looking at the start line, until the race
// hands the shooter its turret camera.
TEST_F(CountdownViewsTest, TheCountdownsViewsFlyTheYardsFlightsThenGiveTheDriverItsCarCameraAndTheShooterItsTurrets) {
    LevelDescription level;
    level.level_cam_data = "levels/yard/level_flights.cam";
    level.countdown_cam_data = "levels/yard/countdown_flights.cam";
    scene_->setLevelDescription(level);
    GamePlayerDescription d;
    // One description serves both players: the human and online fields are filled once, while the
    // class and the id are changed between the two constructions.
    d.controller_type = GamePlayerDescription::CT_HUMAN;
    d.online_state = 1;
    d.player_class = GamePlayerDescription::PC_DRIVER;
    d.player_id.guid_ = 1;
    ref_ptr<KestruneVehiclePlayer> driver(new KestruneVehiclePlayer(players_.get(), d, "driver"));
    d.player_class = GamePlayerDescription::PC_SHOOTER;
    d.player_id.guid_ = 2;
    ref_ptr<KestruneTurretGamePlayer> shooter(new KestruneTurretGamePlayer(players_.get(), d, "shooter"));
    // Puts the shooter in the second view. The checks further down rely on this split: slot 0 for
    // the driver and slot 1 for the shooter.
    shooter->setViewportSlot(1);
    players_->addPlayer(ref_ptr<GamePlayer>(driver.get()));
    players_->addPlayer(ref_ptr<GamePlayer>(shooter.get()));
    auto* countdown = new EventCountdownState(scene_.get());
    states_->addState(ref_ptr<GameState>(countdown));
    states_->addState(ref_ptr<GameState>(new RecordingState("EventPlayingState", hooks_)));
    states_->setInitial("EventCountdownState", GameStateOptions());
    CameraEngine* cameras = engine_.engine()->getCamera();
    ASSERT_NE(cameras, nullptr);
    // Gives null when the view has no camera or one of another kind, so the assertions on the
    // result also check that a flight, and not some other camera, holds the view.
    const auto view = [cameras](int slot) {
        return dynamic_cast<CamSplineFollow*>(cameras->GetViewportCamera(slot).get());
    };
    const auto stepViews = [this] { step(); };
    stepViews();

    CamSplineFollow* waiting = view(0);
    ASSERT_NE(waiting, nullptr) << "the first view flies while the key is awaited";
    ASSERT_FALSE(waiting->getCamData().empty());
    EXPECT_EQ(waiting->getCamData()[0]->name_, "yard_circle");
    EXPECT_TRUE(waiting->isActive());
    Point3D previous = waiting->getPosition();
    float travelled = 0.0f;
    // Sixty frames are nearly one second of flight. The height must stay at 12, and the distance
    // from the middle may differ from 30 by 1.5, as the path runs between nodes and is not an
    // exact circle.
    for (int i = 0; i < 60; ++i) {
        stepViews();
        const Point3D eye = waiting->getPosition();
        EXPECT_NEAR(eye.y, 12.0f, 1e-3f) << "frame " << i;
        EXPECT_NEAR(std::sqrt(eye.x * eye.x + eye.z * eye.z), 30.0f, 1.5f) << "frame " << i << ": round the yard";
        // Adds up the way from frame to frame. A camera standing still on the circle would pass
        // the checks of height and distance but leave this sum at 0.
        travelled += (eye - previous).mag();
        previous = eye;
    }
    EXPECT_GT(travelled, 5.0f) << "the eye goes round, not stands";
    EXPECT_EQ(top(), "EventCountdownState");

    ref_ptr<GSMessage> key(new MsgKeyboardUp(28, '\r'));
    countdown->onMessage(key.get());
    stepViews();
    // The key has ended the waiting and one frame has passed, so by now the views must have been
    // handed over: the waiting flight gives way to the car camera in the first view and to the
    // drop in the second.
    ASSERT_FALSE(countdown->isCountdownPending());
    EXPECT_EQ(cameras->GetViewportCamera(0).get(), static_cast<AbstractCamera*>(driver->getCarCamera()))
        << "the driver counts down in its car";
    CamSplineFollow* drop = view(1);
    ASSERT_NE(drop, nullptr) << "the shooter counts down on the countdown flight";
    ASSERT_FALSE(drop->getCamData().empty());
    EXPECT_EQ(drop->getCamData()[0]->name_, "countdown_drop");
    // The drop's nodes: from (0, 20, -35) to (0, 4, -24), looking at the start line (0, 0, -15).
    const Point3D from(0.0f, 20.0f, -35.0f), to(0.0f, 4.0f, -24.0f), startLine(0.0f, 0.0f, -15.0f);
    // The unit vector and the length of the drop, sqrt(16 * 16 + 11 * 11) or about 19.4. With them
    // each eye position splits into a way along the line and a distance from it.
    const Point3D along = (to - from).getNormalized();
    const float length = (to - from).mag();
    // Starts below 0 so that the first frame, where the eye may still stand on the first node with
    // s = 0, passes the check that it does not go back.
    float last = -1.0f;
    int frames = 0;
    for (; top() == "EventCountdownState" && frames < 400; ++frames) {
        const Point3D eye = drop->getPosition();
        // The way travelled along the line. Halfway, at (0, 12, -29.5), s is about 9.7 and nothing
        // is left over when that part is taken off, so the eye is on the line; an eye beside it
        // leaves its distance.
        const float s = (eye - from).dot(along);
        EXPECT_LT((eye - from - along * s).mag(), 1e-3f) << "frame " << frames << ": on the drop's line";
        EXPECT_GE(s, last - 1e-4f) << "frame " << frames << ": it only goes down";
        EXPECT_LE(s, length + 1e-3f);
        EXPECT_LT((drop->getTarget() - startLine).mag(), 1e-3f) << "frame " << frames;
        last = s;
        stepViews();
    }
    // Nine tenths of 19.4 are about 17.5: the flight must be timed to the countdown and nearly
    // through when the race starts, not cut off halfway.
    EXPECT_GT(last, 0.9f * length) << "the drop has come down by the start";
    EXPECT_EQ(top(), "EventPlayingState");
    EXPECT_EQ(cameras->GetViewportCamera(0).get(), static_cast<AbstractCamera*>(driver->getCarCamera()));
    EXPECT_EQ(cameras->GetViewportCamera(1).get(), static_cast<AbstractCamera*>(shooter->getCamera()))
        << "the race hands the shooter its turret";
    // Handing over the view must also stop the flight, so that it does not go on moving behind the
    // turret camera.
    EXPECT_FALSE(drop->isActive());
}

// Entering the race resumes the effects over a project that has its categories: every top-level category but
// "donotpause" plays on (the music too), and "sfx" fades in from silence in steps of 0.05 a frame up to the
// effects' volume, with no delay.
TEST_F(EventStatesTest, EnteringTheRaceResumesTheLoadedCategoriesAndFadesTheEffectsIn) {
    // The order counts: the instance may be asked for its state only once it is known to exist.
    // Without a sound library there are no categories to check, and the test is skipped.
    if (!audio_->init() || !sound::SoundTools::hasInstance() || !sound::SoundTools::instance().getFMODIsInitialized())
        GTEST_SKIP() << "the engine started no sound library";
    // The test steps the sound back end's frame as the audio engine does.
    sound::FMODSoundTools& tools = sound::FMODSoundTools::instance();
    TempFolder media{"playing_sound"};
    // A tenth of a second of sound at 48000 samples a second, one channel. It gives the project's
    // event a real sound to refer to; how it sounds plays no part in the checks.
    std::vector<float> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
    platform::fmod::SoundBankBuilder bank;
    bank.add("tone", platform::fmod::encodeWav(tone, 1, 48000, true));
    // The folders have to exist before the bank is written into them, and bank and project must
    // both be in place before the project is loaded.
    std::filesystem::create_directories(media.root() / "media/racesound");
    ASSERT_TRUE(bank.write((media.root() / "media/racesound/race.soundbank").string()));
    media.write("media/racesound/race.soundproject",
                "<soundproject name=\"race\"><bank name=\"race\"/><category name=\"donotpause\"/>"
                "<category name=\"sfx\"><category name=\"weapons\"/></category><category name=\"music\"/>"
                "<group name=\"race\"><event name=\"engine\" sound=\"tone\" category=\"sfx\" loop=\"true\"/>"
                "</group></soundproject>");
    engine_->addMediaPath(media.root().string() + "/media/");
    std::string path = "racesound", name = "race";
    ASSERT_EQ(tools.loadFMODEventProject(path, name, true), FMOD_OK);
    tools.setMasterVolume(10);
    // The goal of the fade. At 0.05 a frame 0.6 is reached after 12 frames, the number expected at
    // the end, so the two change together.
    tools.setSFXVolume(0.6f);
    const auto category = [&tools](const char* which) {
        FMOD::EventCategory* c = tools.getFMODEventCategory(which);
        EXPECT_NE(c, nullptr) << which;
        return c;
    };
    // Reads the state from the sound library itself and not from the engine's records. A missing
    // category fails the test in the lookup above and then counts as not paused, without a null
    // access.
    const auto paused = [&category](const char* which) {
        bool on = false;
        if (FMOD::EventCategory* c = category(which)) c->getPaused(&on);
        return on;
    };
    const auto volume = [&category](const char* which) {
        float v = -1.0f;
        if (FMOD::EventCategory* c = category(which)) c->getVolume(&v);
        return v;
    };
    // As the pause menu and the intro leave them: everything paused, the effects silent.
    for (const char* which : {"donotpause", "sfx", "music"}) category(which)->setPaused(true);
    // Silent before the race is entered, so that the fade has the whole way from 0 to go.
    category("sfx")->setVolume(0.0f);
    const float music = volume("music");
    // The sound side gets its frame times directly from the test, in milliseconds, apart from the
    // fixture's clock. It moves only where setFrameClock is called, so step alone does not advance
    // the fade.
    double clock = 1000.0;
    tools.setFrameClock(16.0f, clock);

    add<EventPlayingState>();
    states_->setInitial("EventPlayingState", GameStateOptions());
    step();
    EXPECT_FALSE(paused("sfx"));
    EXPECT_FALSE(paused("music")) << "the race's entry leaves no music paused";
    EXPECT_TRUE(paused("donotpause")) << "that category is never paused or resumed";
    EXPECT_FLOAT_EQ(volume("sfx"), 0.0f) << "the fade has not stepped yet";
    std::vector<float> steps;
    // Runs until the list of fading categories is empty, at most 20 frames so that a fade without
    // an end fails on the count. The volume is read after each frame, so the first entry is
    // already one step up.
    for (int i = 0; i < 20 && !tools.getFadeInCategories().empty(); ++i) {
        clock += 16.0;
        tools.setFrameClock(16.0f, clock);
        tools.frameMove();
        steps.push_back(volume("sfx"));
    }
    ASSERT_EQ(steps.size(), 12u) << "0.05 a frame up to 0.6";
    EXPECT_NEAR(steps.front(), 0.05f, 1e-5f);
    // The sixth frame: 6 * 0.05 = 0.3. Together with the first and the last value this shows a
    // straight rise and not a jump to the goal.
    EXPECT_NEAR(steps[5], 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(steps.back(), tools.getSFXVolume(false));
    EXPECT_TRUE(tools.getFadeInCategories().empty());
    EXPECT_FLOAT_EQ(volume("music"), music) << "the music's volume is not the fade's";
}
