/*
 * Feeds input to the message engine by two routes and compares the text of what comes out. The
 * parameterised cases turn a button name into a pad message on a bare MessageEngine, while the
 * fixture case drives a complete GameEngine through its main window and the DirectInput keyboard.
 * Both routes end in the same subscriber, which keeps one described line per input message, so
 * count and order are compared along with content. Messages are queued first, so nothing arrives
 * until a dispatch or a game loop step.
 */
#include <gtest/gtest.h>

#include <dinput.h>

#include <string>
#include <vector>

#include "Input/InputEngine.h"
#include "Input/InputMessages.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TestCaseEngine.h"
#include "Graphics/GraphicsEngine.h"

namespace {
// A message whose description comes back empty is left out, so other messages of a running engine
// do not upset the exact list comparisons.
class Lines : public MessageSubscriber {
public:
    void onMessage(GSMessage* message) override {
        const std::string line = describeInputMessage(*message);
        if (!line.empty()) lines.push_back(line);
    }
    std::vector<std::string> lines;
};

struct NameCase {
    const char* name;
    const char* message;  // empty: nothing is posted
};

class PadMessageFromNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PadMessageFromNameTest, PostsTheAnyPadPressOfPadZero) {
    MessageEngine messages;
    Lines lines;
    messages.addSubscriber(&lines);
    const std::string expected = GetParam().message;
    // The return value has to agree with the queue: true exactly when a message is expected, false
    // for a name that posts nothing.
    EXPECT_EQ(TestCaseEngine::makePadMessageFromName(GetParam().name, &messages), !expected.empty());
    EXPECT_EQ(lines.lines.size(), 0u);  // queued, not delivered at once
    messages.dispatch();
    EXPECT_EQ(lines.lines, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    messages.removeSubscriber(&lines);
}

// Case is not simply ignored: "Lb" and "rb" are accepted, but "lB" posts nothing. Unknown and
// empty names are refused as well.
INSTANTIATE_TEST_SUITE_P(Names, PadMessageFromNameTest,
                         ::testing::Values(NameCase{"A", "MsgXBOXPad_ANY_Button_A_down pad=0"},
                                           NameCase{"a", "MsgXBOXPad_ANY_Button_A_down pad=0"},
                                           NameCase{"b", "MsgXBOXPad_ANY_Button_B_down pad=0"},
                                           NameCase{"Y", "MsgXBOXPad_ANY_Button_Y_down pad=0"},
                                           NameCase{"x", "MsgXBOXPad_ANY_Button_X_down pad=0"},
                                           NameCase{"DOWN", "MsgXBOXPad_ANY_Left_Stick_Down pad=0"},
                                           NameCase{"up", "MsgXBOXPad_ANY_Left_Stick_Up pad=0"},
                                           NameCase{"Right", "MsgXBOXPad_ANY_Left_Stick_Right pad=0"},
                                           NameCase{"LEFT", "MsgXBOXPad_ANY_Left_Stick_Left pad=0"},
                                           NameCase{"Lb", "MsgXBOXPad_ANY_Button_LB_down pad=0"},
                                           NameCase{"rb", "MsgXBOXPad_ANY_Button_RB_down pad=0"}, NameCase{"lB", ""},
                                           NameCase{"Start", ""}, NameCase{"", ""}));

class EngineInputTest : public ::testing::Test {
protected:
    // The simulated input state lies outside the engine, so it is cleared on both sides of a test
    // to keep pushed keys from reaching the next one.
    void SetUp() override { platform::input::reset(); }
    void TearDown() override {
        GameEngine::deleteInstance();
        platform::input::reset();
    }
};

TEST_F(EngineInputTest, TheMainWindowsCharactersAndKeysReachTheMessageEngine) {
    GameEngine* engine = GameEngine::createInstance();
    ApplicationSettings settings;
    engine->Initialize(settings);
    engine->initGameLoop();
    Lines lines;
    engine->getMessageEngine()->addSubscriber(&lines);
    HWND window = gfxAccess()->getWindowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(GetFocus(), window);
    // The character travels as wParam and the 5 as lParam, which is why the line below reads
    // char=113 ('q') and extra=5.
    PostMessageA(window, WM_CHAR, 'q', 5);
    engine->doGameLoopStep();  // pumps the character; acquires the devices
    engine->doGameLoopStep();
    // The key is pushed only now because a DirectInput device delivers nothing before it has been
    // acquired.
    platform::input::pushKey(DIK_Q, true);
    engine->doGameLoopStep();
    EXPECT_EQ(lines.lines,
              (std::vector<std::string>{"MsgKeyboardChar char=113 extra=5", "MsgKeyboardDown key=113 char=113"}));
    // The subscriber is a local and the engine lives on until TearDown, so it has to be taken out
    // before it goes out of scope.
    engine->getMessageEngine()->removeSubscriber(&lines);
}
}  // namespace
