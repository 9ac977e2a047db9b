#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "Audio/SoundTools.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"
#include "Scene/EntityFactory.h"
#include "Input/InputMessages.h"
#include "Scene/FrameClock.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TestCaseEngine.h"
#include "TestSupport/LogCapture.h"

namespace {
struct Recorder : MessageSubscriber {
    std::vector<const std::type_info*> types;
    void onMessage(GSMessage* message) override { types.push_back(&typeid(*message)); }
};

// Takes a step only while open, as a game state accepts steps only while it is active.
struct Receiver : TestCaseReceiver {
    bool open = true;
    std::vector<std::string> offered;
    bool applyTestCase(const std::string& step) override {
        offered.push_back(step);
        return open && TestCaseEngine::getCurrent()->makePadMessageFromName(step);
    }
};

class TestCaseEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() / ("tarvisk_tcf_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_ / "media" / "sound");
        std::filesystem::create_directories(root_ / "userdata" / "sound");
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, (root_ / "media/").string(), plain, 0));
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_USERDATA_PREFIX, (root_ / "userdata/").string(), plain, 0));
        messages_ = new MessageEngine();
        messages_->addSubscriber(&recorder_);
        sound::SoundTools::createInstance();
    }
    void TearDown() override {
        sound::SoundTools::deleteInstance();
        delete messages_;
        IOEngine::deleteInstance();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void writeScript(const std::string& text) { std::ofstream(root_ / "media" / "test.tcf", std::ios::binary) << text; }
    std::filesystem::path invalidEventsFile() const { return root_ / "userdata" / "sound" / "invalid_events.file"; }

    LogCapture log_;
    std::filesystem::path root_;
    MessageEngine* messages_ = nullptr;
    Recorder recorder_;
};
}  // namespace

TEST_F(TestCaseEngineTest, CommentsBlanksAndLineEnds) {
    writeScript("A # one blank goes\r\nB  # two blanks keep one\n# only a comment\n\n  \nx\r\nLeft#tight\n");
    ref_ptr<TestCaseEngine> engine = new TestCaseEngine();
    ASSERT_TRUE(engine->loadTestFile(IO_MEDIA_PREFIX + "test.tcf"));
    EXPECT_EQ(engine->getSteps(), (std::vector<std::string>{"A", "B ", "  ", "x", "Left"}));
    EXPECT_FALSE(engine->loadTestFile(IO_MEDIA_PREFIX + "missing.tcf"));
    EXPECT_EQ(engine->getSteps().size(), 5u);
}

TEST_F(TestCaseEngineTest, PadNameTable) {
    struct Case {
        const char* name;
        const std::type_info* type;
    } cases[] = {
        {"A", &typeid(MsgXBOXPad_ANY_Button_A_down)},      {"a", &typeid(MsgXBOXPad_ANY_Button_A_down)},
        {"b", &typeid(MsgXBOXPad_ANY_Button_B_down)},      {"Y", &typeid(MsgXBOXPad_ANY_Button_Y_down)},
        {"x", &typeid(MsgXBOXPad_ANY_Button_X_down)},      {"DOWN", &typeid(MsgXBOXPad_ANY_Left_Stick_Down)},
        {"up", &typeid(MsgXBOXPad_ANY_Left_Stick_Up)},     {"Right", &typeid(MsgXBOXPad_ANY_Left_Stick_Right)},
        {"left", &typeid(MsgXBOXPad_ANY_Left_Stick_Left)}, {"Left", &typeid(MsgXBOXPad_ANY_Left_Stick_Left)},
        {"LEFT", &typeid(MsgXBOXPad_ANY_Left_Stick_Left)}, {"Lb", &typeid(MsgXBOXPad_ANY_Button_LB_down)},
        {"rb", &typeid(MsgXBOXPad_ANY_Button_RB_down)},
    };
    ref_ptr<TestCaseEngine> engine = new TestCaseEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.types.clear();
        ASSERT_TRUE(engine->makePadMessageFromName(c.name));
        EXPECT_TRUE(recorder_.types.empty());  // queued, not immediate
        messages_->dispatch();
        ASSERT_EQ(recorder_.types.size(), 1u);
        EXPECT_EQ(*recorder_.types[0], *c.type);
    }
    for (const char* wrong : {"lEFT", "LeFt", "lB", "B ", "", "start"}) {
        EXPECT_FALSE(engine->makePadMessageFromName(wrong)) << wrong;
    }
    EXPECT_EQ(messages_->queuedMessageCount(), 0u);
}

TEST_F(TestCaseEngineTest, StepsWaitForAReceiverThatTakesThem) {
    writeScript("A\nnot a pad\nB\n");
    ref_ptr<TestCaseEngine> engine = new TestCaseEngine();
    engine->loadTestFile(IO_MEDIA_PREFIX + "test.tcf");
    engine->FrameMove(FrameClock::frame());  // no receivers: waits
    EXPECT_EQ(engine->getCurrentStep(), 0u);
    Receiver closed, open;
    closed.open = false;
    engine->addReceiver(&closed);
    engine->FrameMove(FrameClock::frame());
    EXPECT_EQ(engine->getCurrentStep(), 0u);
    engine->addReceiver(&open);
    engine->FrameMove(FrameClock::frame());
    EXPECT_EQ(engine->getCurrentStep(), 1u);
    EXPECT_EQ(closed.offered, (std::vector<std::string>{"A", "A"}));  // every receiver is asked
    for (int frame = 0; frame < 3; ++frame) engine->FrameMove(FrameClock::frame());
    EXPECT_EQ(engine->getCurrentStep(), 1u);  // the unknown name stops the script
    EXPECT_EQ(log_.count("\"not a pad\" is taken by no receiver"), 1u);
    EXPECT_FALSE(engine->isFinished());
    engine->removeReceiver(&closed);
    engine->FrameMove(FrameClock::frame());
    EXPECT_EQ(closed.offered.size(), 5u);
}

TEST_F(TestCaseEngineTest, UsedUpScriptWritesTheInvalidEventsOnce) {
    writeScript("# nothing to play\n");
    sound::SoundTools::instance().addEntryToTempVector("car", "engine_missing", "test", "getEvent()", 74);
    ref_ptr<TestCaseEngine> engine = new TestCaseEngine();
    engine->loadTestFile(IO_MEDIA_PREFIX + "test.tcf");
    engine->FrameMove(FrameClock::frame());
    EXPECT_TRUE(engine->isFinished());
    ASSERT_TRUE(std::filesystem::exists(invalidEventsFile()));
    Settings written;
    ASSERT_TRUE(written.load(IO_USERDATA_PREFIX + "sound/invalid_events.file"));
    std::string name;
    EXPECT_TRUE(written.get("0", name));
    EXPECT_EQ(name, "group: car event: engine_missing file: test cause: getEvent() - [74]");
    std::filesystem::remove(invalidEventsFile());
    engine->FrameMove(FrameClock::frame());
    EXPECT_FALSE(std::filesystem::exists(invalidEventsFile()));
}

TEST_F(TestCaseEngineTest, CurrentInstanceAndFactoryName) {
    {
        ref_ptr<TestCaseEngine> engine = new TestCaseEngine();
        EXPECT_EQ(TestCaseEngine::getCurrent(), engine.get());
        EXPECT_STREQ(engine->GetType(), "TestCaseEngine");
        EXPECT_EQ(engine->getName(), "TestCaseEngine");
    }
    EXPECT_EQ(TestCaseEngine::getCurrent(), nullptr);
    ref_ptr<AbstractEntity> made = EntityFactory::getInstance()->createEntity("TestCaseEngine", "TestCaseEngine", "");
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->GetType(), "TestCaseEngine");
}
