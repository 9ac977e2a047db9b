/*
 * Runs the demo selection state inside a real state stack and message engine, with a recording
 * state standing in for EventPlayingState so that a transition and its options can be read back. A
 * test enters the state with a Level option, posts pad messages or key presses, and steps a frame:
 * messages are dispatched first, then the states update. Further tests call the state's player and
 * loadout functions directly on players added to the scene. The settings singleton is shared with
 * the code under test, so it is rebuilt for each test and destroyed afterwards. The keyboard
 * fixture at the end adds a window and the input poll on top of the same steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <win32/win32_input.h>

#include "EngineFrame.h"
#include "Vehicle/tests/ReferenceDevice.h"
#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "EventStateTestSupport.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/gamestates/EventDemoSelectionState.h"
#include "Tarvisk/gamestates/KestruneSettings.h"

namespace {

class EventDemoSelectionStateTest : public EventSceneFixture {
protected:
    void SetUp() override {
        EventSceneFixture::SetUp();
        // Settings are a singleton, so a value such as use_fixed_ammo_amount set by one test would
        // otherwise reach the next. The initialisation must come before the state is registered
        // and entered, as config() reads the same instance.
        KestruneSettings::destroy();
        KestruneSettings::initialize("media:/gameplay/none.config", "media:/gameplay/none.config");
        addRecordingState("EventPlayingState");
        ASSERT_TRUE(registerEventDemoSelectionState(scene_.get(), *states_));
        // A second registration on the same stack has to report false and leave the first state in
        // place, which the lookup below then finds.
        EXPECT_FALSE(registerEventDemoSelectionState(scene_.get(), *states_));
        demo_ = dynamic_cast<EventDemoSelectionState*>(states_->getState(EventDemoSelectionState::kName));
        ASSERT_NE(demo_, nullptr);
    }
    void TearDown() override {
        KestruneSettings::destroy();
        EventSceneFixture::TearDown();
    }
    // changeState() is followed by an update, after which the tests expect the state to be
    // current. The Level option has no meaning for the selection itself; it is there to show that
    // options travel on to the next state.
    void enter() {
        GameStateOptions options;
        options.set("Level", "yard");
        states_->changeState(EventDemoSelectionState::kName, options);
        states_->update(engineFrame());
    }
    // Through the engine's messages, as the pads post them.
    void post(GSMessage* message) { msgAccess()->sendMessage(message, false); }
    // Messages are posted with false and wait for dispatch(), so dispatching has to come before
    // the update for a confirmation to take effect within the same step.
    void step() {
        msgAccess()->dispatch();
        states_->update(engineFrame());
    }
    // Counts entries by the exact text the recording state writes, which names the state left as
    // well. An entry from another state would therefore not be counted.
    size_t playingEntries() const {
        return size_t(std::count(hooks_.begin(), hooks_.end(), "EventPlayingState enter from EventDemoSelectionState"));
    }
    Settings& config() { return KestruneSettings::getInstance()->getGameConfig(); }

    EventDemoSelectionState* demo_ = nullptr;
};

TEST_F(EventDemoSelectionStateTest, APadConfirmsRightAfterEntryAndTheOptionsGoOn) {
    enter();
    EXPECT_EQ(demo_->getMode(), 1);
    EXPECT_FALSE(scene_->getPlayerLabelsEnabled());
    post(new MsgXBOXPad_ANY_Button_A_down(0));
    step();
    EXPECT_EQ(playingEntries(), 1u);
    // The plain cast relies on SetUp() having added a RecordingState under this name.
    auto* playing = static_cast<RecordingState*>(states_->getState("EventPlayingState"));
    EXPECT_EQ(playing->entered_with_.get("Level"), "yard");
    // The labels were off while the selection was showing; leaving it must switch them on again.
    EXPECT_TRUE(scene_->getPlayerLabelsEnabled());
}

TEST_F(EventDemoSelectionStateTest, TwoConfirmationsInOneFrameMakeOneTransition) {
    enter();
    post(new MsgXBOXPad_ANY_Button_A_down(0));
    post(new MsgXBOXPad_ANY_Button_Start_down(1));
    step();
    // The second step gives a transition left over from the second confirmation a frame in which
    // to show itself; without it a late double entry would go unnoticed.
    step();
    EXPECT_EQ(playingEntries(), 1u);
    EXPECT_EQ(states_->getCurrentState()->getName(), "EventPlayingState");
}

TEST_F(EventDemoSelectionStateTest, OtherMessagesAreIgnored) {
    enter();
    post(new MsgXBOXPad_ANY_Button_Back_down(0));
    step();
    EXPECT_EQ(playingEntries(), 0u);
    EXPECT_EQ(states_->getCurrentState()->getName(), EventDemoSelectionState::kName);
}

TEST_F(EventDemoSelectionStateTest, EachModeMakesItsLocalPlayerHumanAndTheOthersAi) {
    EXPECT_EQ(EventDemoSelectionState::humanIndexOfMode(1), 0);
    EXPECT_EQ(EventDemoSelectionState::humanIndexOfMode(2), 4);
    EXPECT_EQ(EventDemoSelectionState::humanIndexOfMode(3), 1);
    // Mode 4 yields -1, an index that matches no player, so a demo in that mode has no human at
    // all.
    EXPECT_EQ(EventDemoSelectionState::humanIndexOfMode(4), -1);
    ref_ptr<GamePlayer> first = addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1);
    ref_ptr<GamePlayer> second = addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_AI, 2);
    ref_ptr<GamePlayer> remote = addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_NETWORK, 3);
    // Mode 3 gives index 1, the second local player. The human role moves from first to second,
    // first loses its controller slot (-1), and the network player keeps its type.
    demo_->selectLocalPlayer(EventDemoSelectionState::humanIndexOfMode(3));
    EXPECT_EQ(first->getControllerType(), GamePlayerDescription::CT_AI);
    EXPECT_EQ(first->getControllerSlot(), -1);
    EXPECT_EQ(second->getControllerType(), GamePlayerDescription::CT_HUMAN);
    EXPECT_EQ(second->getControllerSlot(), 0);
    EXPECT_EQ(second->getViewportSlot(), 0);
    EXPECT_EQ(remote->getControllerType(), GamePlayerDescription::CT_NETWORK);
    // Mode 2 needs a fifth local player: everyone local becomes AI, the event still starts.
    demo_->selectLocalPlayer(EventDemoSelectionState::humanIndexOfMode(2));
    EXPECT_EQ(first->getControllerType(), GamePlayerDescription::CT_AI);
    EXPECT_EQ(second->getControllerType(), GamePlayerDescription::CT_AI);
}

TEST_F(EventDemoSelectionStateTest, FixedAmmunitionThenAMatchingConfiguredDescriptionOverridesTheBlock) {
    // Has to be set before selectLocalPlayer(), since the test expects the block to be filled once
    // that call returns.
    config().set("use_fixed_ammo_amount", true);
    ref_ptr<GamePlayer> human = addPlayer(GamePlayerDescription::PC_DRIVER, GamePlayerDescription::CT_HUMAN, 1);
    demo_->selectLocalPlayer(0);
    const auto& block = human->getPlayerDesc().deployables;
    EXPECT_EQ(block[6], 10u);          // angle fires
    EXPECT_EQ(block[5], 5u);           // homing missiles
    EXPECT_EQ(block[7], 0u);           // plasma shields
    EXPECT_EQ(block[4], 0u);           // semi-guided missiles
    EXPECT_EQ(block[3], 100u);         // burst T3 missiles
    demo_->applyConfiguredLoadouts();  // none configured for this player
    EXPECT_EQ(human->getPlayerDesc().deployables[3], 100u);
}

// Space polled by the state through the keyboard, over a window that has the focus.
class EventDemoKeyboardTest : public EventDemoSelectionStateTest {
protected:
    static constexpr uint8_t kSpaceScan = 0x39;
    static constexpr uint8_t kTabScan = 0x0F;
    void SetUp() override {
        // Input state is global to the process, so keys left down by an earlier test are cleared
        // before the state exists.
        platform::input::reset();
        EventDemoSelectionStateTest::SetUp();
        renderer_ = vehicle_test::startReferenceRenderer();
        ASSERT_NE(renderer_, nullptr);
        platform::input::setFocus(true);
        // Keys come through the input service, opened on the window; its first poll acquires the keyboard.
        inputAccess()->Initialize(renderer_->getWindowHandle());
        inputAccess()->pollInputDevices(0.0, msgAccess());
    }
    // The input service's poll, then the states, as the engine's frame runs them.
    void keyStep() {
        inputAccess()->pollInputDevices(0.0, msgAccess());
        step();
    }
    // The scene and its states go first, while the window still exists. The null check matters
    // because a failed ASSERT ends only SetUp(), and TearDown() still runs.
    void TearDown() override {
        EventDemoSelectionStateTest::TearDown();
        if (renderer_) vehicle_test::stopReferenceRenderer(renderer_);
        platform::input::reset();
    }
    RendererXBox* renderer_ = nullptr;
};

TEST_F(EventDemoKeyboardTest, HeldSpaceStartsOnceAndSpaceWithAPadInOneFrameMakesOneTransition) {
    ASSERT_TRUE(renderer_->isWindowFocused());
    enter();
    // The first Tab press moves the mode from 1 to 2. The key then stays down through another
    // frame to show that the press edge counts, not the key's level.
    platform::input::pushKey(kTabScan, true);
    keyStep();
    EXPECT_EQ(demo_->getMode(), 2);
    keyStep();  // held: no further press
    EXPECT_EQ(demo_->getMode(), 2);
    // Tab's release, the pad's A and the Space press all fall into the next frame. Space is then
    // held for two further frames, so both a double confirmation and a repeating key would raise
    // the count above 1.
    platform::input::pushKey(kTabScan, false);
    post(new MsgXBOXPad_ANY_Button_A_down(0));
    platform::input::pushKey(kSpaceScan, true);
    keyStep();
    keyStep();
    keyStep();
    EXPECT_EQ(playingEntries(), 1u);
}

}  // namespace
