#include <gtest/gtest.h>

#include <dinput.h>

#include <string>

#include "FileIO/Settings.h"
#include "Input/InputKeyNames.h"
#include "Input/KeyBindings.h"
#include "InputEngineSupport.h"

namespace {
namespace in = platform::input;

TEST(KeyBindings, GetBindCreatesOnceAndKeepsTheFirstKey) {
    KeyBindings binds;
    EXPECT_TRUE(binds.getBind("gas", "key:up", false).get() == nullptr);
    EXPECT_EQ(binds.size(), 0u);
    const ref_ptr<KeyBind> gas = binds.getBind("gas", "key:up", true);
    ASSERT_TRUE(gas.get() != nullptr);
    EXPECT_EQ(gas->getKey(), "key:up");
    EXPECT_EQ(binds.getBind("gas", "key:down", true).get(), gas.get());
    EXPECT_EQ(gas->getKey(), "key:up");
    EXPECT_EQ(binds.setBind("gas", "key:down").get(), gas.get());
    EXPECT_EQ(gas->getKey(), "key:down");
    EXPECT_EQ(binds.size(), 1u);
}

// Key names as they stand, and the virtual-key codes and single characters older files hold.
TEST(KeyBindings, SettingsNameTheirKeysAndOlderCodesStillBind) {
    Settings section;
    section.set("gas", std::string("key:up"));
    section.set("fire", std::string("mouse:button_left"));
    section.set("old_gas", 87);                  // a virtual key: W
    section.set("old_brake", std::string("S"));  // the virtual key of the byte: S
    section.set("old_horn", std::string("w"));   // a lower-case letter's byte is another key: 119, F8
    section.set("old_look", 0xBC);               // virtual keys above 127: the comma
    section.set("old_arrow", 0x25);              // the left arrow
    section.set("old_shift", 0x10);              // either Shift: the left one
    section.set("both", 1);                      // the string is read second and wins
    section.set("both", std::string("key:kp5"));
    section.set("ignored", true);
    KeyBindings binds;
    EXPECT_TRUE(binds.createFromSettings(section));
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"gas", "key:up"},         {"fire", "mouse:button_left"},   {"old_gas", "key:w"},
                 {"old_brake", "key:s"},    {"old_horn", "key:f8"},          {"old_look", "key:comma"},
                 {"old_arrow", "key:left"}, {"old_shift", "key:shift_left"}, {"both", "key:kp5"}};
    for (const auto& c : cases) {
        const ref_ptr<KeyBind> bind = binds.getBind(c.name, "", false);
        ASSERT_TRUE(bind.get() != nullptr) << c.name;
        EXPECT_EQ(bind->getKey(), c.key) << c.name;
    }
    EXPECT_TRUE(binds.getBind("ignored", "", false).get() == nullptr);
    EXPECT_EQ(binds.getBind("old_gas", "key:up", true)->getKey(), "key:w");
}

// Every key the input service names, written into a configuration file by its name and read back, is the
// same key; so is every virtual key an older file could hold that names one.
TEST(KeyBindings, EveryKeyNameRoundTripsThroughTheFileText) {
    Settings file;
    Settings section;
    for (size_t i = 0; i < kKeyNameCount; ++i) section.set("bind_" + std::to_string(i), std::string(kKeyNames[i].name));
    file.set("KeyBindings", section, false);
    std::string text;
    ASSERT_TRUE(file.saveToString(text, 0));
    Settings read;
    ASSERT_TRUE(read.loadFromString(text));
    Settings readSection;
    ASSERT_TRUE(read.get("KeyBindings", readSection));
    KeyBindings binds;
    EXPECT_TRUE(binds.createFromSettings(readSection));
    ASSERT_EQ(binds.size(), kKeyNameCount);
    for (size_t i = 0; i < kKeyNameCount; ++i)
        EXPECT_EQ(binds.getBind("bind_" + std::to_string(i), "", false)->getKey(), kKeyNames[i].name);
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        const char* name = keyNameOfVirtualKey(code);
        if (!name) continue;
        ++named;
        EXPECT_TRUE(isKeyName(name)) << code << " " << name;
    }
    EXPECT_GT(named, 100);  // letters, digits, keypad, function keys and the rest
}

TEST(KeyBindings, EntriesThatNameNoKeyKeepTheDefaultAndAreReported) {
    const struct {
        const char* what;
        bool integer;
        int code;
        const char* text;
    } cases[] = {{"empty string", false, 0, ""},        {"no such name", false, 0, "key:delete"},
                 {"a word", false, 0, "upwards"},       {"a character no key has", false, 0, "^"},
                 {"negative code", true, -1, nullptr},  {"code above a byte", true, 256, nullptr},
                 {"unassigned code", true, 7, nullptr}, {"far code", true, 1000, nullptr}};
    for (const auto& c : cases) {
        Settings section;
        if (c.integer)
            section.set("gas", c.code);
        else
            section.set("gas", std::string(c.text));
        section.set("brake", std::string("key:b"));
        KeyBindings binds;
        EXPECT_FALSE(binds.createFromSettings(section)) << c.what;
        EXPECT_TRUE(binds.getBind("gas", "", false).get() == nullptr) << c.what;
        EXPECT_EQ(binds.getBind("gas", "key:up", true)->getKey(), "key:up") << c.what;
        EXPECT_EQ(binds.getBind("brake", "", false)->getKey(), "key:b") << c.what;
    }
}

// A section of 50,000 binds, half of them named in both maps: every name once, the string's key winning.
TEST(KeyBindings, ManyBindsLoadOnceEachAndStayFindable) {
    const int kBinds = 50000;
    Settings section;
    for (int i = 0; i < kBinds; ++i) section.set("bind_" + std::to_string(i), 0x41 + i % 26);
    for (int i = 0; i < kBinds; i += 2) section.set("bind_" + std::to_string(i), std::string("key:k"));
    KeyBindings binds;
    EXPECT_TRUE(binds.createFromSettings(section));
    EXPECT_EQ(binds.size(), static_cast<size_t>(kBinds));
    for (int i = 0; i < kBinds; ++i) {
        const ref_ptr<KeyBind> bind = binds.getBind("bind_" + std::to_string(i), "", false);
        ASSERT_TRUE(bind.get() != nullptr) << i;
        const std::string letter = std::string("key:") + static_cast<char>('a' + i % 26);
        EXPECT_EQ(bind->getKey(), i % 2 == 0 ? std::string("key:k") : letter) << i;
    }
    // A copy shares the binds and finds them by name too.
    KeyBindings copy(binds);
    EXPECT_EQ(copy.getBind("bind_7", "", false).get(), binds.getBind("bind_7", "", false).get());
    EXPECT_EQ(copy.setBind("bind_7", "key:9").get(), binds.getBind("bind_7", "", false).get());
    EXPECT_EQ(binds.getBind("bind_7", "", false)->getKey(), "key:9");
}

TEST(KeyBindings, CopiesShareTheirBinds) {
    KeyBindings first;
    first.setBind("gas", "key:up");
    KeyBindings second(first);
    first.setBind("gas", "key:w");
    EXPECT_EQ(second.getBind("gas", "", false)->getKey(), "key:w");
}

TEST(KeyLabels, AHintNamesTheKeyWithoutItsDevice) {
    const struct {
        const char* name;
        const char* label;
    } cases[] = {
        {"key:v", "V"}, {"key:space", "SPACE"}, {"key:f8", "F8"}, {"mouse:button_left", "BUTTON_LEFT"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(keyLabel(c.name), c.label) << c.name;
}

// Keys injected at the window's input (the platform's event queue) reach a bind through the input service's
// poll; the bind reads nothing while the service's window lacks the keyboard focus.
class KeyBindPollTest : public inputtest::EngineFixture {};

TEST_F(KeyBindPollTest, DownNowAndHeldSinceTheLastPoll) {
    KeyBind gas("gas", "key:w");
    frame();
    EXPECT_FALSE(gas.update(engine_));
    key(DIK_W, true);
    frame();
    EXPECT_TRUE(gas.update(engine_));
    EXPECT_FALSE(gas.isHeld());
    frame();
    EXPECT_TRUE(gas.update(engine_));
    EXPECT_TRUE(gas.isHeld());
    key(DIK_W, false);
    frame();
    EXPECT_FALSE(gas.update(engine_));
    EXPECT_FALSE(gas.isHeld());
}

TEST_F(KeyBindPollTest, ArrowsKeysAboveTheLettersAndMouseButtonsAreReadByName) {
    const struct {
        const char* key;
        uint8_t scan;  // a DirectInput key, or
        int button;    // a mouse button (0 left, 1 right) when scan is 0
    } cases[] = {{"key:up", DIK_UP, 0},      {"key:comma", DIK_COMMA, 0}, {"key:pagedown", DIK_NEXT, 0},
                 {"key:del", DIK_DELETE, 0}, {"mouse:button_left", 0, 0}, {"mouse:button_right", 0, 1}};
    for (const auto& c : cases) {
        KeyBind bind("action", c.key);
        if (c.scan)
            key(c.scan, true);
        else
            in::pushMouseButton(c.button, true);
        frame();
        EXPECT_TRUE(bind.update(engine_)) << c.key;
        if (c.scan)
            key(c.scan, false);
        else
            in::pushMouseButton(c.button, false);
        frame();
        EXPECT_FALSE(bind.update(engine_)) << c.key;
    }
}

TEST_F(KeyBindPollTest, OutOfFocusNothingIsReadAndAKeyPressedForAnotherWindowIsNotOurs) {
    KeyBind gas("gas", "key:w");
    key(DIK_W, true);
    frame();
    gas.update(engine_);
    frame();
    gas.update(engine_);
    ASSERT_TRUE(gas.isHeld());
    in::setFocus(false);
    ASSERT_FALSE(engine_->hasWindowFocus());
    frame();
    EXPECT_FALSE(gas.update(engine_));
    EXPECT_TRUE(gas.isHeld());  // not polled: the states stay
    key(DIK_W, false);
    key(DIK_W, true);  // pressed again while another window has the keyboard
    frame();
    EXPECT_FALSE(gas.update(engine_));
    in::setFocus(true);
    frame();
    frame();
    EXPECT_FALSE(gas.update(engine_));
    EXPECT_FALSE(engine_->isKeyHeldByName("key:w"));
    // Pressed again in our window, it is ours.
    key(DIK_W, false);
    key(DIK_W, true);
    frame();
    EXPECT_TRUE(gas.update(engine_));
}

TEST_F(KeyBindPollTest, WithoutAnInputServiceOrAWindowNothingIsRead) {
    KeyBind gas("gas", "key:w");
    key(DIK_W, true);
    frame();
    ASSERT_TRUE(engine_->isKeyHeldByName("key:w"));
    EXPECT_FALSE(gas.update(nullptr));
    InputEngine unopened;
    EXPECT_FALSE(unopened.hasWindowFocus());
    EXPECT_FALSE(gas.update(&unopened));
    EXPECT_FALSE(gas.isHeld());
}

}  // namespace
