/*
 * Feeds key, mouse and pad input into the engine and checks the text of the messages that come
 * out, their order and their channel. A test queues platform input, runs frame() so the engine
 * polls it, then calls dispatched(), which empties the message queue and answers the batch as
 * strings. Input queued after a frame is therefore seen only by the next one. Event handlers and
 * the native mouse queries are checked through the same frames.
 */
#include <dinput.h>
#include <xinput.h>

#include <typeinfo>

#include "Input/AbstractController.h"
#include "InputEngineSupport.h"

namespace {
using inputtest::EngineFixture;
using Strings = std::vector<std::string>;
namespace in = platform::input;

TEST(InputMessageFamily, EveryHappeningHasThreeClassesOfItsOwn) {
    for (int h = 0; h < PAD_HAPPENING_COUNT; ++h) {
        const PadHappening happening = static_cast<PadHappening>(h);
        const std::string name = padHappeningName(happening);
        ref_ptr<GSMessage> one(makePadMessage(happening, PAD_CHANNEL_1, 3));
        ref_ptr<GSMessage> two(makePadMessage(happening, PAD_CHANNEL_2, 3));
        ref_ptr<GSMessage> any(makePadMessage(happening, PAD_CHANNEL_ANY, 3));
        EXPECT_EQ(describeInputMessage(*one), "MsgXBOXPad_1_" + name);
        EXPECT_EQ(describeInputMessage(*two), "MsgXBOXPad_2_" + name);
        EXPECT_EQ(describeInputMessage(*any), "MsgXBOXPad_ANY_" + name + " pad=3");
        EXPECT_TRUE(typeid(*one) != typeid(*two));
        // The object must be of the happening's own class, not the shared base that the cast below
        // relies on for pad_index_.
        EXPECT_TRUE(typeid(*any) != typeid(MsgXBOXPad_ANY_Message));
        EXPECT_EQ(static_cast<MsgXBOXPad_ANY_Message*>(any.get())->pad_index_, 3);
        EXPECT_EQ(one->referenceCount(), 1);
    }
    // 16 happenings with a press and a release make 32, and the 8 stick directions, which have no
    // release, bring it to 40.
    EXPECT_EQ(PAD_HAPPENING_COUNT, 40);
    EXPECT_TRUE(typeid(MsgXBOXPad_ANY_Hat_Left_up) != typeid(MsgXBOXPad_ANY_Hat_Left_down));
}

class InputMessagesTest : public EngineFixture {};

TEST_F(InputMessagesTest, KeyAndMouseMessagesCarryTheEventFields) {
    key(DIK_B, true);
    platform::input::setCursorPos(420, 330);
    platform::input::pushMouseMove(-7, 9);
    platform::input::pushMouseButton(2, true);
    frame();
    // The client area's corner is at 100, 100 on the screen, so the cursor at 420, 330 reads 320,
    // 230. Mouse messages come before the key although the key was queued first.
    EXPECT_EQ(dispatched(), (Strings{"MsgMouseMove x=320 y=230 dx=-7 dy=9 buttons=2",
                                     "MsgMouseDown x=320 y=230 button=2", "MsgKeyboardDown key=98 char=98"}));
    key(DIK_B, false);
    platform::input::pushMouseButton(2, false);
    frame();
    EXPECT_EQ(dispatched(), (Strings{"MsgMouseUp x=320 y=230 button=2", "MsgKeyboardUp key=98 char=98"}));
}

TEST_F(InputMessagesTest, UntilAGameControllerIsChosenEveryControllerPostsOnTheAnyChannel) {
    in::setPadConnected(3, true);
    // Moves past the five seconds between connection checks, so the next frame notices pad 3.
    time_ += 6.0;
    frame();
    dispatched();
    in::setPadState(3, XINPUT_GAMEPAD_A, 0, 0, 0, 0, 0, 0);
    key(DIK_SPACE, true);
    frame();
    // Only pad 3 and the space key were touched, so the pad=4 message stems from the key; XInput's
    // own indices end at 3.
    EXPECT_EQ(dispatched(), (Strings{"MsgXBOXPad_ANY_Button_A_down pad=4", "MsgKeyboardDown key=32 char=32",
                                     "MsgXBOXPad_ANY_Button_A_down pad=3"}));
    engine_->setGameControllerId(3);
    in::setPadState(3, 0, 0, 0, 0, 0, 0, 0);
    frame();
    EXPECT_EQ(dispatched(), Strings{"MsgXBOXPad_1_Button_A_up"});
}

TEST_F(InputMessagesTest, TypedCharactersNeedTheEnginesMessageEngine) {
    // No game engine in this test: the character is dropped with a warning, not posted anywhere.
    engine_->externalWMCharEvent('x', reinterpret_cast<void*>(7));
    EXPECT_EQ(dispatched(), Strings{});
    ref_ptr<GSMessage> typed(new MsgKeyboardChar('x', 7));
    EXPECT_EQ(describeInputMessage(*typed), "MsgKeyboardChar char=120 extra=7");
}

struct CountingHandler : SDLEventHandler {
    void onInputEvent(const InputEvent* event) override { types.push_back(event->type); }
    std::vector<int> types;
};

TEST_F(InputMessagesTest, EventHandlersSeeEveryEventAndGoAway) {
    CountingHandler handler;
    engine_->addEventHandler(&handler);
    engine_->addEventHandler(&handler);
    key(DIK_C, true);
    frame();
    EXPECT_EQ(handler.types, (std::vector<int>{INPUT_EVENT_KEY_DOWN, INPUT_EVENT_KEY_DOWN}));
    // One removal ends both registrations: the release below adds nothing to the two calls of the
    // press.
    engine_->removeEventHandler(&handler);
    key(DIK_C, false);
    frame();
    EXPECT_EQ(handler.types.size(), 2u);
}

TEST_F(InputMessagesTest, NativeMouseReleaseNeedsAPressSeenBefore) {
    in::setCursorPos(150, 150);
    in::pushMouseButton(0, true);
    frame();
    EXPECT_TRUE(engine_->NativeMouseInterface_LeftButtonPressed());
    EXPECT_FALSE(engine_->NativeMouseInterface_LeftButtonReleased());
    in::pushMouseButton(0, false);
    frame();
    // The release is answered once; the same question right after it is false again.
    EXPECT_TRUE(engine_->NativeMouseInterface_LeftButtonReleased());
    EXPECT_FALSE(engine_->NativeMouseInterface_LeftButtonReleased());
    in::pushMouseButton(1, true);
    frame();
    in::pushMouseButton(1, false);
    frame();
    EXPECT_FALSE(engine_->NativeMouseInterface_RightButtonReleased());  // only asked after the release
    int x = 0, y = 0;
    engine_->NativeMouseInterface_CursorPosition(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
    engine_->HideMouseCursor();
    EXPECT_TRUE(engine_->IsMouseHidden());
}

TEST_F(InputMessagesTest, AKeyEventReachesThePollThatFollowsIt) {
    for (int i = 0; i < 3; ++i) {
        key(DIK_G, i % 2 == 0);
        frame();
        const Strings messages = dispatched();
        // Exactly one message per frame shows that the event is neither delayed to a later poll
        // nor repeated, and guards the index below.
        ASSERT_EQ(messages.size(), 1u);
        // A match of rfind at position 0 means the message starts with this text; 103 is the
        // letter g.
        EXPECT_EQ(messages[0].rfind(i % 2 == 0 ? "MsgKeyboardDown key=103" : "MsgKeyboardUp key=103", 0), 0u);
    }
}

}  // namespace
