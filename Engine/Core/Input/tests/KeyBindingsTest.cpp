#include <gtest/gtest.h>

#include <dinput.h>

#include "FileIO/Settings.h"
#include "Input/KeyBindings.h"
#include "Input/WindowFocus.h"
#include "RendererDX9/RendererXBox.h"

namespace {
namespace in = platform::input;

TEST(KeyBindings, GetBindCreatesOnceAndKeepsTheFirstKey) {
    KeyBindings binds;
    EXPECT_TRUE(binds.getBind("gas", 38, false).get() == nullptr);
    EXPECT_EQ(binds.size(), 0u);
    const ref_ptr<KeyBind> gas = binds.getBind("gas", 38, true);
    ASSERT_TRUE(gas.get() != nullptr);
    EXPECT_EQ(gas->getKey(), 38);
    EXPECT_EQ(binds.getBind("gas", 40, true).get(), gas.get());
    EXPECT_EQ(gas->getKey(), 38);
    EXPECT_EQ(binds.setBind("gas", 40).get(), gas.get());
    EXPECT_EQ(gas->getKey(), 40);
    EXPECT_EQ(binds.size(), 1u);
}

TEST(KeyBindings, SettingsBindIntegersAndFirstCharacters) {
    Settings section;
    section.set("gas", 87);
    section.set("brake", std::string("S"));
    section.set("horn", std::string("w"));  // a lower-case letter is another key: 119, F8
    section.set("look", 0xBC);              // virtual keys above 127 bind
    section.set("fire", 1);
    section.set("fire", std::string("F"));  // the string is read second and wins
    section.set("ignored", true);
    KeyBindings binds;
    EXPECT_TRUE(binds.createFromSettings(section));
    struct Case {
        const char* name;
        int key;
    };
    const Case cases[] = {{"gas", 87}, {"brake", 83}, {"horn", 119}, {"look", 0xBC}, {"fire", 'F'}};
    for (const Case& c : cases) {
        const ref_ptr<KeyBind> bind = binds.getBind(c.name, 0, false);
        ASSERT_TRUE(bind.get() != nullptr) << c.name;
        EXPECT_EQ(bind->getKey(), c.key) << c.name;
    }
    EXPECT_TRUE(binds.getBind("ignored", 0, false).get() == nullptr);
    EXPECT_EQ(binds.getBind("gas", 38, true)->getKey(), 87);
}

// A section of 50,000 binds, half of them named in both maps: every name once, the string's key winning.
TEST(KeyBindings, ManyBindsLoadOnceEachAndStayFindable) {
    const int kBinds = 50000;
    Settings section;
    for (int i = 0; i < kBinds; ++i) section.set("bind_" + std::to_string(i), i % 200);
    for (int i = 0; i < kBinds; i += 2) section.set("bind_" + std::to_string(i), std::string("K"));
    KeyBindings binds;
    EXPECT_TRUE(binds.createFromSettings(section));
    EXPECT_EQ(binds.size(), static_cast<size_t>(kBinds));
    for (int i = 0; i < kBinds; ++i) {
        const ref_ptr<KeyBind> bind = binds.getBind("bind_" + std::to_string(i), 0, false);
        ASSERT_TRUE(bind.get() != nullptr) << i;
        EXPECT_EQ(bind->getKey(), i % 2 == 0 ? 'K' : i % 200) << i;
    }
    // A copy shares the binds and finds them by name too.
    KeyBindings copy(binds);
    EXPECT_EQ(copy.getBind("bind_7", 0, false).get(), binds.getBind("bind_7", 0, false).get());
    EXPECT_EQ(copy.setBind("bind_7", 9).get(), binds.getBind("bind_7", 0, false).get());
    EXPECT_EQ(binds.getBind("bind_7", 0, false)->getKey(), 9);
}

TEST(KeyBindings, AnEmptyStringKeepsTheDefaultAndIsReported) {
    Settings section;
    section.set("gas", std::string(""));
    section.set("brake", 66);
    KeyBindings binds;
    EXPECT_FALSE(binds.createFromSettings(section));
    EXPECT_TRUE(binds.getBind("gas", 0, false).get() == nullptr);
    EXPECT_EQ(binds.getBind("gas", 38, true)->getKey(), 38);
    EXPECT_EQ(binds.getBind("brake", 0, false)->getKey(), 66);
}

TEST(KeyBindings, CodesOutsideTheByteRangeKeepTheDefaultAndAreReported) {
    const struct {
        int code;
        bool bound;
    } cases[] = {{-1, false}, {256, false}, {1000, false}, {-256, false}, {0, true}, {255, true}, {66, true}};
    for (const auto& c : cases) {
        Settings section;
        section.set("gas", c.code);
        KeyBindings binds;
        EXPECT_EQ(binds.createFromSettings(section), c.bound) << c.code;
        EXPECT_EQ(binds.getBind("gas", 38, true)->getKey(), c.bound ? c.code : 38) << c.code;
    }
}

TEST(KeyBindings, CopiesShareTheirBinds) {
    KeyBindings first;
    first.setBind("gas", 38);
    KeyBindings second(first);
    first.setBind("gas", 87);
    EXPECT_EQ(second.getBind("gas", 0, false)->getKey(), 87);
}

class KeyBindPollTest : public ::testing::Test {
protected:
    void SetUp() override {
        in::reset();
        renderer_ = new RendererXBox();
        ASSERT_TRUE(renderer_->initialize(320, 240, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM,
                                          false, false, false));
        ASSERT_TRUE(renderer_->isWindowFocused());
        // The render window answers for the focus, as in the game.
        window_focus::install([] {
            const AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
            return renderer && renderer->isWindowFocused();
        });
    }
    void TearDown() override {
        window_focus::install(nullptr);
        delete renderer_;
        in::reset();
    }
    RendererXBox* renderer_ = nullptr;
};

TEST_F(KeyBindPollTest, DownNowAndHeldSinceTheLastPoll) {
    KeyBind gas("gas", 'W');
    EXPECT_FALSE(gas.update());
    in::pushKey(DIK_W, true);
    EXPECT_TRUE(gas.update());
    EXPECT_FALSE(gas.isHeld());
    EXPECT_TRUE(gas.update());
    EXPECT_TRUE(gas.isHeld());
    in::pushKey(DIK_W, false);
    EXPECT_FALSE(gas.update());
    EXPECT_FALSE(gas.isHeld());
}

TEST_F(KeyBindPollTest, KeysAbove127AreReadToo) {
    KeyBind look("look", 0xBC);  // the comma key
    in::pushKey(DIK_COMMA, true);
    EXPECT_TRUE(look.update());
}

TEST_F(KeyBindPollTest, OutOfFocusNothingIsReadAndTheStatesStay) {
    KeyBind gas("gas", 'W');
    in::pushKey(DIK_W, true);
    gas.update();
    gas.update();
    ASSERT_TRUE(gas.isHeld());
    in::setFocus(false);
    ASSERT_FALSE(renderer_->isWindowFocused());
    in::pushKey(DIK_W, false);
    EXPECT_FALSE(gas.update());
    EXPECT_TRUE(gas.isHeld());
    in::pushKey(DIK_W, true);
    EXPECT_FALSE(gas.update());  // a key pressed for another window is not ours
    in::setFocus(true);
    EXPECT_TRUE(gas.update());
}

TEST(KeyBindWithoutAFocusAnswer, ReadsNothing) {
    in::reset();
    in::pushKey(DIK_W, true);
    KeyBind gas("gas", 'W');
    EXPECT_FALSE(gas.update());
    in::reset();
}

}  // namespace
