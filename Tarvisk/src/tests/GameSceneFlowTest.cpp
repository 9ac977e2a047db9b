// The game scene's frame, its viewports and its instance; the load and unload
// event states and the one-transition-per-frame rule of the event states.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EngineFrame.h"
#include "Renderer/EffectRegistry.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/gfx/PostEffect.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "EventStateTestSupport.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/EventLoadState.h"
#include "Tarvisk/gamestates/EventUnloadState.h"

namespace {

using GameSceneFlowTest = EventSceneFixture;

// An anti-aliasing pass of the name the scene switches, with nothing to draw.
class NamedPostEffect : public PostEffect {
public:
    explicit NamedPostEffect(const std::string& name) : PostEffect(0), name_(name) {}
    Effect* Clone() override { return new NamedPostEffect(name_); }
    const char* GetName() const override { return name_.c_str(); }
    void DefineTechniques() override {}

private:
    std::string name_;
};

// Registers the effect only when the name is still free, so repeated calls share one object. The
// cast gives null if an effect of another type has the name, which is why the caller asserts on
// the result.
PostEffect* namedEffect(const std::string& name) {
    if (!gfx::GetEffect(name)) gfx::Register(new NamedPostEffect(name));
    return dynamic_cast<PostEffect*>(gfx::GetEffect(name));
}

// Compares the floats exactly. That works because the expected values are plain fractions such as
// 0.125 and 0.75, or the very marker that was set.
bool same(const ViewportDesc& a, const ViewportDesc& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.min_depth == b.min_depth &&
           a.max_depth == b.max_depth;
}

// A state that counts its updates and, when asked, asks for transitions.
class CountingState : public EventState {
public:
    CountingState(const std::string& name, KestruneGameScene* scene) : EventState(name, scene) {}
    void onEnter(const std::string&, const GameStateOptions& options) override { takeOptions(options); }
    void onUpdate(const FrameContext&) override {
        // Counted before the early return, so frames without requests count too.
        ++updates_;
        if (!pops_) return;
        // A choice and a timeout in the same frame.
        GameStateOptions first;
        first.set("QuitRace", "ToLobby");
        // Each request returns whether it was taken, and the sum counts the accepted ones: of the
        // two pops and the push, only the first adds 1.
        accepted_ += popSelf(first);
        GameStateOptions second;
        second.set("QuitRace", "ToMainMenu");
        accepted_ += popSelf(second);
        accepted_ += push("Other", second);
    }
    void onLeave(const std::string&, const GameStateOptions&) override {}
    void onOverride(const std::string&, const GameStateOptions&) override {}
    void onResume(const std::string&, const GameStateOptions& options) override { takeOptions(options); }
    int updates_ = 0;
    int accepted_ = 0;
    bool pops_ = false;

protected:
    // Protected, so the state can't be a local variable and its end is left to the reference
    // count.
    ~CountingState() override = default;
};

}  // namespace

TEST_F(GameSceneFlowTest, ViewportsForNoneToFiveLocalPlayersAndAntiAliasingOffForTwoOnly) {
    GraphicsEngine* graphics = engine_->getGraphicsEngine();
    ASSERT_NE(graphics, nullptr);
    const ViewportDesc zero{0, 0, 0, 0, 0, 0};
    // A rectangle that no layout below uses. A viewport that still holds it was left alone, which
    // differs from one that was set to zero.
    const ViewportDesc marker{0.25f, 0.25f, 0.1f, 0.1f, 0.0f, 1.0f};
    struct Case {
        int players;
        bool changes;
        std::vector<ViewportDesc> views;
    };
    // Two players get the upper and lower halves. With three, the last view is 0.75 wide and
    // starts at 0.125, which centres it under the other two: 0.125 + 0.75 + 0.125 = 1. Counts
    // outside 1 to 4 leave the viewports untouched.
    const std::vector<Case> cases = {
        {0, false, {}},
        {1, true, {{0, 0, 1, 1, 0, 1}, zero, zero, zero}},
        {2, true, {{0, 0, 1, 0.5f, 0, 1}, {0, 0.5f, 1, 0.5f, 0, 1}, zero, zero}},
        {3, true, {{0, 0, 0.5f, 0.5f, 0, 1}, {0.5f, 0, 0.5f, 0.5f, 0, 1}, {0.125f, 0.5f, 0.75f, 0.5f, 0, 1}, zero}},
        {4,
         true,
         {{0, 0, 0.5f, 0.5f, 0, 1},
          {0.5f, 0, 0.5f, 0.5f, 0, 1},
          {0, 0.5f, 0.5f, 0.5f, 0, 1},
          {0.5f, 0.5f, 0.5f, 0.5f, 0, 1}}},
        {5, false, {}},
    };
    graphics->setPostEffectEngine(std::make_unique<PostEffectEngine>());
    PostEffect* smaa = namedEffect("SMAntiAliasing");
    PostEffect* particles = namedEffect("ParticleSMAntiAliasing");
    ASSERT_NE(smaa, nullptr);
    ASSERT_NE(particles, nullptr);
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) graphics->SetViewport(i, marker);
        // Both effects are switched on again for each case; otherwise the two-player case would
        // leave them off for the cases after it.
        smaa->setEnabled(true);
        particles->setEnabled(true);
        int n = c.players;
        scene_->setupViewports(n);
        for (int i = 0; i < 4; ++i) {
            // The list of views is empty when nothing changes, so it may be indexed only when the
            // case changes the viewports.
            const ViewportDesc expected = c.changes ? c.views[size_t(i)] : marker;
            EXPECT_TRUE(same(graphics->GetViewport(i), expected)) << c.players << " players, viewport " << i;
        }
        EXPECT_EQ(smaa->isEnabled(), c.players != 2) << c.players;
        EXPECT_EQ(particles->isEnabled(), c.players != 2) << c.players;
    }
}

TEST_F(GameSceneFlowTest, APausedSceneRunsOnlyItsOwnStack) {
    // The raw pointer stays usable after the call below because the state manager keeps the state
    // it was given.
    CountingState* top = new CountingState("Top", scene_.get());
    states_->addState(ref_ptr<GameState>(top));
    states_->setInitial("Top", GameStateOptions());
    BarePlayer* player =
        static_cast<BarePlayer*>(addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_AI, 1).get());
    scene_->setPaused(true);
    scene_->update(FrameContext{16.0f});
    scene_->update(FrameContext{16.0f});
    EXPECT_EQ(top->updates_, 2);
    // The paused frames are dropped for the player, not saved up: after the scene resumes, it has
    // seen 16 ms and not 48.
    EXPECT_EQ(player->updated_ms_, 0.0f) << "no player runs while paused";
    scene_->setPaused(false);
    scene_->update(FrameContext{16.0f});
    EXPECT_EQ(top->updates_, 3);
    EXPECT_EQ(player->updated_ms_, 16.0f);
}

TEST_F(GameSceneFlowTest, TheInstanceIsClearedOnlyByItsOwnSceneGoing) {
    EXPECT_EQ(KestruneGameScene::getInstance(), scene_.get());
    {
        // Constructing a second scene makes it the instance at once. The end of the older scene
        // must then leave that pointer alone, and it goes back to null only when the newer scene
        // ends with this block.
        auto newer = std::make_unique<KestruneGameScene>();
        EXPECT_EQ(KestruneGameScene::getInstance(), newer.get());
        scene_->setGameStateManager(nullptr);
        scene_->setGamePlayerManager(nullptr);
        scene_->setPlayerControllerManager(nullptr);
        scene_.reset();  // the older scene goes first
        EXPECT_EQ(KestruneGameScene::getInstance(), newer.get()) << "the newer scene stays reachable";
    }
    EXPECT_EQ(KestruneGameScene::getInstance(), nullptr);
}

TEST_F(GameSceneFlowTest, TheSceneOwnsACountdownRaceTracksEventsAndAHistoryThePlayersKeep) {
    EXPECT_TRUE(scene_->getCountdownHandle());
    EXPECT_NE(scene_->getRaceTrackManager(), nullptr);
    EXPECT_NE(scene_->getTarviskEventManager(), nullptr);
    ref_ptr<KestruneDamageHistory> kept = scene_->getDamageHistory();
    ASSERT_TRUE(kept);
    EXPECT_GE(kept->referenceCount(), 2) << "the scene's and ours";
    // Pausing the scene is passed on to its race track manager.
    scene_->setPaused(true);
    EXPECT_TRUE(scene_->getRaceTrackManager()->isPaused());
    scene_->addLevelSoundSceneName("a");
    scene_->addLevelSoundSceneName("b");
    EXPECT_EQ(scene_->getLevelSoundSceneNames(), (std::vector<std::string>{"a", "b"}));
    scene_->clearLevelSoundSceneNames();
    EXPECT_TRUE(scene_->getLevelSoundSceneNames().empty());
}

TEST_F(GameSceneFlowTest, AStateAsksForOneTransitionPerEntryEvenWhenTwoFireInOneFrame) {
    CountingState* top = new CountingState("Top", scene_.get());
    states_->addState(ref_ptr<GameState>(top));
    RecordingState* below = addRecordingState("Below");
    addRecordingState("Other");
    // The initial state and a push are only requests; the next update applies them, hence an
    // update after each.
    states_->setInitial("Below", GameStateOptions());
    states_->update(engineFrame());
    states_->pushState("Top", GameStateOptions());
    states_->update(engineFrame());  // Top entered and updated: it asks three times
    // Set after Top's first frame, so its three requests fall together in the next update. The
    // accepted pop is queued there and applied one update later, which is why the stack is checked
    // only then.
    top->pops_ = true;
    states_->update(engineFrame());
    EXPECT_EQ(top->accepted_, 1);
    EXPECT_TRUE(top->isTransitionRequested());
    states_->update(engineFrame());  // the one pop is applied
    EXPECT_EQ(states_->getStackSize(), 1);
    EXPECT_EQ(states_->getCurrentState(), below);
    EXPECT_EQ(below->resumed_with_.get("QuitRace"), "ToLobby") << "the first request won";
    // Entering again clears the latch.
    top->pops_ = false;
    // Top can be pushed by name again because a pop takes it off the stack but leaves it
    // registered. With its requests switched off, the latch it set before must read clear.
    states_->pushState("Top", GameStateOptions());
    states_->update(engineFrame());
    EXPECT_FALSE(top->isTransitionRequested());
}

TEST_F(GameSceneFlowTest, TheLoadStateHandsItsOptionsUnchangedToTheIntro) {
    RecordingState* intro = addRecordingState("EventIntroState");
    ref_ptr<EventLoadState> load(new EventLoadState(scene_.get()));
    states_->addState(ref_ptr<GameState>(load.get()));
    EXPECT_FALSE(load->allowPause());
    GameStateOptions options;
    options.set("ResetVehicle", "active");
    options.set("ReloadAIPathMap", "true");
    states_->setInitial("EventLoadState", options);
    // One update is enough to enter the load state and arrive in the intro.
    states_->update(engineFrame());
    EXPECT_EQ(states_->getCurrentState(), intro);
    // Compares the whole set of options, so a dropped key and an added one both fail.
    EXPECT_EQ(intro->entered_with_.values(), options.values());
    EXPECT_FALSE(load->getMinimapTexture()) << "the level names no minimap picture";
}

TEST_F(GameSceneFlowTest, TheUnloadStateMakesTheStackExitOnceWithItsOptionsAndStartsTheMenuMusic) {
    ref_ptr<EventUnloadState> unload(new EventUnloadState(scene_.get()));
    states_->addState(ref_ptr<GameState>(unload.get()));
    GameStateOptions options;
    options.set("QuitRace", "ToLobby");
    options.set("RaceAborted", "false");
    states_->setInitial("EventUnloadState", options);
    // The first update enters the state, plays the sounds, disables rendering and asks for the
    // exit. The stack applies the exit in the second update, so the options are read after that
    // one.
    states_->update(engineFrame());
    EXPECT_EQ(takeSounds(), (std::vector<std::string>{"music_game_over", "music_epic_00"}));
    EXPECT_TRUE(engine_->isRenderingDisabled());
    EXPECT_TRUE(unload->isTransitionRequested()) << "its first update asked for the exit";
    states_->update(engineFrame());
    EXPECT_TRUE(states_->isExit());
    EXPECT_EQ(states_->getExitOptions().values(), options.values());
    // The unload state leaves rendering disabled, so the test switches it back on.
    engine_->enableRendering();
}
