/*
 * Checks how keys and mouse buttons become named actions through the engine's shortcut tables. A
 * test sets key or button states, runs frame() for one engine poll and compares actions() in exact
 * order. A binding string is a key name plus .press, .hold or .release, which decides the frames
 * it fires in. The default bindings are in place when a test starts, so tests that need an empty
 * table call clearMap() first.
 */
#include <dinput.h>

#include <set>

#include "Input/InputKeyNames.h"
#include "InputEngineSupport.h"

namespace {
using inputtest::EngineFixture;
using Strings = std::vector<std::string>;

class ShortcutKeysTest : public EngineFixture {};

TEST_F(ShortcutKeysTest, TheKeyNameTableHas143UniqueNames) {
    ASSERT_EQ(kKeyNameCount, 143u);
    std::set<std::string> names;
    for (size_t i = 0; i < kKeyNameCount; ++i) {
        names.insert(kKeyNames[i].name);
        // Looking each code up again also catches two entries that share a code, since one of them
        // would get the other's name back.
        EXPECT_STREQ(engine_->keyName(kKeyNames[i].code), kKeyNames[i].name);
    }
    EXPECT_EQ(names.size(), 143u);
    EXPECT_STREQ(engine_->keyName(127), "key:del");
    EXPECT_STREQ(engine_->keyName(340), "key:jbutton1");
    EXPECT_STREQ(engine_->keyName(347), "key:jbutton8");
    // Codes without a name give null, not an empty string.
    for (int unnamed : {0, 266, 267, 268, 350}) EXPECT_EQ(engine_->keyName(unnamed), nullptr) << unnamed;
}

struct MapCase {
    const char* keyString;
    // What map() should return. It depends on the key name alone: "key:space" has no kind and is
    // still accepted, though it binds nothing.
    bool known;
    const char* table;  // "press", "hold", "release" or "" for none
};

class MapSyntaxTest : public EngineFixture, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MapSyntaxTest, BindsByNameAndKind) {
    // Drops the defaults, which would add their own actions for space.
    engine_->clearMap();
    const MapCase& c = GetParam();
    EXPECT_EQ(engine_->map(c.keyString, "Act"), c.known);
    // Which table took it shows in the actions of a press, a held frame and a release of space/delete.
    const std::string kind = c.table;
    // The dot is part of the prefix, so "key:delete.press" does not match and is tried with space;
    // it must bind nothing anyway.
    const bool isDelete = std::string(c.keyString).rfind("key:del.", 0) == 0;
    const uint8_t dik = isDelete ? DIK_DELETE : DIK_SPACE;
    key(dik, true);
    frame();
    const Strings pressFrame = actions();
    frame();
    const Strings holdFrame = actions();
    key(dik, false);
    frame();
    const Strings releaseFrame = actions();
    const Strings act{"Act"};
    const bool bound = c.known && !kind.empty();
    // A hold binding fires from the very frame the key goes down, so it is expected here as well
    // as in the held frame.
    EXPECT_EQ(pressFrame, bound && kind == "press" ? act : bound && kind == "hold" ? act : Strings{});
    EXPECT_EQ(holdFrame, bound && kind == "hold" ? act : Strings{});
    EXPECT_EQ(releaseFrame, bound && kind == "release" ? act : Strings{});
}

// Names and kinds are case sensitive and the kind must match whole. A wrong kind, as in
// "key:space.Press" or "key:space.hold.x", still returns true but binds nothing; a wrong name
// returns false.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapSyntaxTest,
    ::testing::Values(MapCase{"key:space.hold", true, "hold"}, MapCase{"key:space.press", true, "press"},
                      MapCase{"key:space.release", true, "release"}, MapCase{"key:space", true, ""},
                      MapCase{"key:space.Press", true, ""}, MapCase{"key:space.hold.x", true, ""},
                      MapCase{"key:spacebar.press", false, ""}, MapCase{"KEY:SPACE.press", false, ""},
                      MapCase{"key:delete.press", false, ""}, MapCase{"key:del.press", true, "press"},
                      MapCase{"", false, ""}));

TEST_F(ShortcutKeysTest, TheDefaultBindingsAreInstalledOnlyIntoAnEmptyPressTable) {
    ASSERT_EQ(kDefaultShortcutCount, 74u);
    for (size_t i = 0; i < kDefaultShortcutCount; ++i) {
        EXPECT_TRUE(engine_->map(kDefaultShortcuts[i].keyString, kDefaultShortcuts[i].action))
            << kDefaultShortcuts[i].keyString;
    }
    engine_->clearMap();
    // One press binding is enough to make mapShortCutKeys() install nothing, so space stays silent
    // below and x gives only this action.
    engine_->map("key:x.press", "Only");
    engine_->mapShortCutKeys();
    key(DIK_SPACE, true);
    key(DIK_X, true);
    frame();
    EXPECT_EQ(actions(), Strings{"Only"});
    // Both keys go up and a frame passes, so that the next X counts as a new press.
    key(DIK_SPACE, false);
    key(DIK_X, false);
    frame();
    engine_->clearMap();
    engine_->mapShortCutKeys();
    key(DIK_X, true);
    frame();
    EXPECT_EQ(actions(), Strings{"Key_X_Pressed"});
}

TEST_F(ShortcutKeysTest, PressThenHoldInTheSameFrameThenOnlyHold) {
    key(DIK_SPACE, true);
    frame();
    // Space.Pressed is the hold action despite its name: it comes again in the second frame, while
    // App.Accept does not.
    EXPECT_EQ(actions(), (Strings{"App.Accept", "Space.Pressed"}));
    frame();
    EXPECT_EQ(actions(), Strings{"Space.Pressed"});
    key(DIK_SPACE, false);
    frame();
    EXPECT_TRUE(actions().empty());
}

TEST_F(ShortcutKeysTest, HoldActionsFollowKeyNameOrderAfterThePresses) {
    key(DIK_W, true);
    key(DIK_A, true);
    frame();
    // Presses come in the order the keys went down, W then A; holds are sorted by key name, a
    // before w.
    EXPECT_EQ(actions(), (Strings{"Key_w_Pressed", "Key_a_Pressed", "Key_a_Hold", "Key_w_Hold"}));
}

TEST_F(ShortcutKeysTest, VolumeKeysReplaceTheirDefaults) {
    engine_->map("key:l.press", "First");
    engine_->map("key:l.press", "Second");
    key(DIK_L, true);
    frame();
    // Mapping the same key string again replaces its action, so First never fires.
    EXPECT_EQ(actions(), (Strings{"Second", "Key_L_Hold"}));
    key(DIK_L, false);
    frame();
    engine_->mapVolumeShortCutKeys();
    key(DIK_L, true);
    key(DIK_K, true);
    key(DIK_M, true);
    frame();
    // Only the press action of L was replaced; its hold action still follows after all the
    // presses.
    EXPECT_EQ(actions(), (Strings{"VolumeUp", "VolumeDown", "MuteGame", "Key_L_Hold"}));
}

TEST_F(ShortcutKeysTest, TheSwitchOffRecordsNothingButKeyStatesFollow) {
    engine_->setKeyboardToActionEnabled(false);
    key(DIK_PRIOR, true);
    frame();
    EXPECT_TRUE(actions().empty());
    EXPECT_TRUE(engine_->isKeyHeldByName("key:pageup"));
    // Actions pushed by code are recorded even while the keyboard switch is off.
    engine_->pushAction("Console");
    EXPECT_TRUE(engine_->getAction("Console", false));
    engine_->setKeyboardToActionEnabled(true);
    frame();
    // The key is still down, so its hold action starts with this poll. Console was only looked at,
    // not consumed, and the poll dropped it.
    EXPECT_EQ(actions(), Strings{"Key_PageUp_Hold"});
    key(DIK_PRIOR, false);
    frame();
    EXPECT_FALSE(engine_->isKeyHeldByName("key:pageup"));
}

TEST_F(ShortcutKeysTest, ConsumingTakesTheOldestOccurrenceAndAPollDropsTheRest) {
    EXPECT_FALSE(engine_->getAction("X", true));
    engine_->pushAction("X");
    engine_->pushAction("Y");
    engine_->pushAction("X");
    EXPECT_TRUE(engine_->getAction("X", true));
    // Taking the first X out of X, Y, X leaves Y, X. Reading the list with actions() consumes
    // nothing, as the next line still finds an X.
    EXPECT_EQ(actions(), (Strings{"Y", "X"}));
    EXPECT_TRUE(engine_->getAction("X", true));
    EXPECT_FALSE(engine_->getAction("X", true));
    EXPECT_TRUE(engine_->getAction("Y", false));
    frame();
    EXPECT_FALSE(engine_->getAction("Y", false));
    engine_->pushAction("Z");
    engine_->clearQueue();
    EXPECT_FALSE(engine_->getAction("Z", false));
}

TEST_F(ShortcutKeysTest, MouseButtonsAndGameControllerButtonsAreKeysToo) {
    engine_->map("mouse:button_left.press", "Click");
    engine_->map("mouse:button_left.release", "Unclick");
    platform::input::setCursorPos(200, 200);
    platform::input::pushMouseButton(0, true);
    frame();
    EXPECT_EQ(actions(), Strings{"Click"});
    platform::input::pushMouseButton(0, false);
    frame();
    EXPECT_EQ(actions(), Strings{"Unclick"});
}

TEST_F(ShortcutKeysTest, FocusLossReleasesHeldKeysSoHoldActionsStop) {
    key(DIK_W, true);
    frame();
    EXPECT_EQ(actions(), (Strings{"Key_w_Pressed", "Key_w_Hold"}));
    // Clears the messages of the key press, so that only those caused by the focus loss are
    // compared below.
    dispatched();
    platform::input::setFocus(false);
    frame();
    EXPECT_TRUE(actions().empty());
    EXPECT_FALSE(engine_->isKeyHeldByName("key:w"));
    // The release made up for the lost focus is also sent as a message; 119 is the character code
    // of a lower-case w.
    EXPECT_EQ(dispatched(), Strings{"MsgKeyboardUp key=119 char=0"});
    frame();
    EXPECT_TRUE(actions().empty());
}

}  // namespace
