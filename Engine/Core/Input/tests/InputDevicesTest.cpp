/*
 * Feeds simulated keys, mouse, cursor and focus changes to an input device and checks the events,
 * key table and cursor positions that come out. Most tests push input and then call poll(), which
 * drains pollEvent() into a list. Held keys, held buttons and the last cursor point stay in the
 * device between polls, so the steps of a test build on each other. A second fixture makes chosen
 * DirectInput calls fail before its device is initialized, then checks the report and which
 * devices still work.
 */
#include <SDL.h>
#include <dinput.h>

#include <string>
#include <vector>

#include "Input/InputDirectX9XBox.h"
#include "InputTestSupport.h"
#include "win32/win32_input_sdl.h"

namespace {
using inputtest::InputFixture;

class InputDevicesTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        device_ = new InputDirectX9XBox();
        ASSERT_TRUE(device_->initialize(window_));
        // The devices are acquired by their first read; what came before is not theirs.
        EXPECT_TRUE(poll().empty());
    }
    void TearDown() override {
        // The device was initialized with the base fixture's window, so it is deleted before that
        // fixture is torn down.
        delete device_;
        device_ = nullptr;
        setDirectInputFailureHandler(nullptr);
        InputFixture::TearDown();
    }
    // Every event of one poll.
    std::vector<InputEvent> poll() {
        std::vector<InputEvent> events;
        InputEvent e{};
        while (device_->pollEvent(&e)) {
            events.push_back(e);
            // Each read starts from a zeroed event, so a field that one event type leaves unset
            // cannot show a value from the event before.
            e = InputEvent{};
        }
        return events;
    }
    InputDirectX9XBox* device_ = nullptr;
};

TEST_F(InputDevicesTest, EveryMappedDirectInputKeyHasItsKeyCode) {
    DirectInputSource& source = device_->directInput().source();
    int mapped = 0;
    for (int dik = 0; dik < 256; ++dik) mapped += source.keyCodeOf(static_cast<uint8_t>(dik)) != 0;
    // A key code of 0 means unmapped, so this counts the mapped keys. Mapping another key changes
    // both this number and mappedKeyCount().
    EXPECT_EQ(mapped, 109);
    EXPECT_EQ(DirectInputSource::mappedKeyCount(), 109);
    struct Case {
        uint8_t dik;
        int code;
    };
    // Codes need not be unique: DIK_OEM_102 and DIK_BACKSLASH both give 92. Letters give their
    // lower-case ASCII code whatever shift does, and 0x54 stands for the unmapped codes.
    const Case cases[] = {
        {DIK_ESCAPE, 27},  {DIK_0, 48},         {DIK_A, 97},        {DIK_Z, 122},       {DIK_DELETE, 127},
        {DIK_OEM_102, 92}, {DIK_BACKSLASH, 92}, {DIK_NUMPAD0, 256}, {DIK_DECIMAL, 266}, {DIK_NUMPADEQUALS, 272},
        {DIK_LEFT, 276},   {DIK_F15, 296},      {DIK_NUMLOCK, 300}, {DIK_SYSRQ, 317},   {DIK_APPS, 319},
        {0x54, 0}};
    for (const Case& c : cases) EXPECT_EQ(source.keyCodeOf(c.dik), c.code) << int(c.dik);
}

TEST_F(InputDevicesTest, KeysBecomeEventsWithCharactersAndTheKeyTableFollows) {
    key(DIK_LSHIFT, true);
    key(DIK_A, true);
    key(DIK_LEFT, true);
    std::vector<InputEvent> events = poll();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, INPUT_EVENT_KEY_DOWN);
    EXPECT_EQ(events[0].key.key.key_code, 304);
    EXPECT_EQ(events[1].key.key.key_code, 97);
    EXPECT_EQ(events[1].key.key.character, 'A');  // shift is held as the record is read
    EXPECT_EQ(events[2].key.key.key_code, 276);
    EXPECT_EQ(events[2].key.key.character, 0);  // arrows type nothing
    EXPECT_TRUE(device_->isKeyDown(276));
    // Shift goes up before A, so A's release carries 'a' although its press carried 'A': the
    // character follows the shift state at that record and is not remembered from the press.
    key(DIK_LSHIFT, false);
    key(DIK_A, false);
    events = poll();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, INPUT_EVENT_KEY_UP);
    EXPECT_EQ(events[1].key.key.character, 'a');
    EXPECT_FALSE(device_->isKeyDown(97));
    EXPECT_TRUE(device_->isKeyDown(276));
    EXPECT_FALSE(device_->isKeyDown(-1));
    EXPECT_FALSE(device_->isKeyDown(512));
    EXPECT_FALSE(device_->isKeyDown(100000));
}

// A byte with its top bit set is widened as a signed 8-bit value: 0xE9 is -23, which is 0xFFE9 in
// 16 bits. 0x80 is the lowest such byte; 'w' lies below it and stays as it is.
TEST_F(InputDevicesTest, LayoutCharactersAboveAsciiAreSignExtended) {
    EXPECT_EQ(DirectInputSource::widenCharacter(0xE9), 0xFFE9);
    EXPECT_EQ(DirectInputSource::widenCharacter(0x80), 0xFF80);
    EXPECT_EQ(DirectInputSource::widenCharacter('w'), 'w');
}

TEST_F(InputDevicesTest, OneReadTakesTenRecordsAndLaterOnesAreLost) {
    // Six presses and releases make 12 records. The read yields the first 10, five whole pairs,
    // and the sixth pair is dropped, so the next poll is empty and no Q stays held.
    for (int i = 0; i < 6; ++i) {
        key(DIK_Q, true);
        key(DIK_Q, false);
    }
    EXPECT_EQ(poll().size(), 10u);
    EXPECT_TRUE(poll().empty());
    key(DIK_E, true);
    const std::vector<InputEvent> events = poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key.key.key_code, 'e');
}

TEST_F(InputDevicesTest, MouseSequenceMovesThenPressesThenReleases) {
    platform::input::setCursorPos(150, 160);
    platform::input::pushMouseMove(5, -3);
    platform::input::pushMouseButton(0, true);
    platform::input::pushMouseButton(1, true);
    std::vector<InputEvent> events = poll();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, INPUT_EVENT_MOUSE_MOVE);
    // The client area starts at screen point (100, 100), so the cursor at (150, 160) is reported
    // as (50, 60).
    EXPECT_EQ(events[0].motion.x, 50);
    EXPECT_EQ(events[0].motion.y, 60);
    EXPECT_EQ(events[0].motion.rel_x, 5);
    EXPECT_EQ(events[0].motion.rel_y, -3);
    // The mask sets bit (button - 1): left is button 1 and gives 1, right is button 3 and gives 4.
    // The move already shows both as held, although their press events come after it.
    EXPECT_EQ(events[0].motion.buttons, 1 | 4);
    EXPECT_EQ(events[1].type, INPUT_EVENT_MOUSE_DOWN);
    EXPECT_EQ(events[1].button.button, 1);
    EXPECT_EQ(events[2].button.button, 3);  // right, after left (middle would come between)
    EXPECT_EQ(events[2].button.x, 50);
    EXPECT_TRUE(poll().empty());  // held buttons are reported once
    platform::input::pushMouseButton(0, false);
    platform::input::pushMouseWheel(120);  // the wheel alone makes no event
    events = poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, INPUT_EVENT_MOUSE_UP);
    EXPECT_EQ(events[0].button.button, 1);
}

TEST_F(InputDevicesTest, CursorOutsideTheClientAreaKeepsTheLastInsidePoint) {
    platform::input::setCursorPos(110, 120);
    int x = 0, y = 0;
    device_->getMouseState(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    int dx = 0, dy = 0;
    // This first call only sets the point to measure from, (10, 20); moving to (30, 50) then gives
    // 20 and 30.
    device_->getRelativeMouseState(&dx, &dy, nullptr);
    platform::input::setCursorPos(130, 150);
    device_->getRelativeMouseState(&dx, &dy, nullptr);
    EXPECT_EQ(dx, 20);
    EXPECT_EQ(dy, 30);
    device_->getRelativeMouseState(&dx, &dy, nullptr);
    EXPECT_EQ(dx, 0);                        // measured from the last call that asked
    platform::input::setCursorPos(50, 900);  // left of and below the window
    device_->getRelativeMouseState(&dx, &dy, nullptr);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    device_->getMouseState(&x, &y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 50);
    platform::input::setCursorPos(100, 100);  // the client edge counts as outside
    device_->getMouseState(&x, &y);
    EXPECT_EQ(x, 30);
}

// The window's own events: SDL's motion stays inside the window, so the pointer that leaves it was last seen on
// the border. Past any edge the position stays at the last point read inside and the movement is 0; back inside,
// both follow the pointer again.
TEST_F(InputDevicesTest, APointerLeavingTheWindowFreezesTheCursorAtEveryEdge) {
    auto motion = [](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        EXPECT_TRUE(platform::input::applySdlEvent(e));
    };
    auto window = [](SDL_WindowEventID what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(what);
        platform::input::applySdlEvent(e);
    };
    struct Case {
        const char* edge;
        int nearX, nearY;  // read inside, just before
        int lastX, lastY;  // SDL's last motion, on the border
    };
    // The client area is 640 by 480, so 639 and 479 are its last column and row.
    const Case cases[] = {{"right", 600, 200, 639, 210},
                          {"below", 300, 450, 310, 479},
                          {"left", 30, 200, 0, 205},
                          {"above", 300, 20, 305, 0},
                          {"corner", 620, 460, 639, 479}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        window(SDL_WINDOWEVENT_ENTER);
        motion(c.nearX, c.nearY);
        int dx = 0, dy = 0;
        device_->getRelativeMouseState(&dx, &dy, nullptr);
        // The border point is not read before the pointer leaves, so the device must fall back to
        // the near point it read last, not to SDL's final motion.
        motion(c.lastX, c.lastY);
        window(SDL_WINDOWEVENT_LEAVE);
        device_->getRelativeMouseState(&dx, &dy, nullptr);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        int x = 0, y = 0;
        device_->getMouseState(&x, &y);
        EXPECT_EQ(x, c.nearX);
        EXPECT_EQ(y, c.nearY);
    }
    window(SDL_WINDOWEVENT_ENTER);
    motion(320, 240);
    int dx = 0, dy = 0;
    device_->getRelativeMouseState(&dx, &dy, nullptr);
    // The last case froze the position at (620, 460), so the movement on return is measured from
    // there: -300 and -220.
    EXPECT_EQ(dx, 320 - 620);
    EXPECT_EQ(dy, 240 - 460);
    int x = 0, y = 0;
    device_->getMouseState(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
}

TEST_F(InputDevicesTest, FocusLossReleasesEveryHeldKeyAndButton) {
    key(DIK_W, true);
    key(DIK_RIGHT, true);
    platform::input::pushMouseButton(0, true);
    EXPECT_EQ(poll().size(), 3u);
    platform::input::setFocus(false);
    std::vector<InputEvent> events = poll();
    // No key or button was let go; the device makes these releases itself, the mouse button first,
    // then W (119) and the right arrow (275).
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, INPUT_EVENT_MOUSE_UP);
    EXPECT_EQ(events[1].type, INPUT_EVENT_KEY_UP);
    EXPECT_EQ(events[1].key.key.key_code, 119);
    EXPECT_EQ(events[2].key.key.key_code, 275);
    EXPECT_FALSE(device_->isKeyDown(119));
    // In the background the keyboard yields nothing.
    key(DIK_E, true);
    // The button was already reported as released when focus went, so the real release adds no
    // second event.
    platform::input::pushMouseButton(0, false);
    EXPECT_TRUE(poll().empty());
    platform::input::setFocus(true);
    EXPECT_TRUE(poll().empty());  // reacquired by that read; earlier events are not buffered
    key(DIK_R, true);
    events = poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key.key.key_code, 'r');
}

TEST_F(InputDevicesTest, LostInputFromTheDeviceReleasesHeldKeysToo) {
    key(DIK_S, true);
    EXPECT_EQ(poll().size(), 1u);
    // One failing read is enough: S is still physically down, but the device reports it released.
    platform::input::failCalls("GetDeviceData", DIERR_INPUTLOST, 1);
    const std::vector<InputEvent> events = poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, INPUT_EVENT_KEY_UP);
    EXPECT_EQ(events[0].key.key.key_code, 's');
}

// The handler's arguments have no place for a test's own data, so the texts are collected in a
// global, which must be emptied between tests.
std::vector<std::string> g_reports;
void collectReport(const char*, int, HRESULT, const char* text) { g_reports.push_back(text); }

// A call to fail, the exact text it must report, and which devices are expected to exist
// afterwards.
struct FailingCall {
    const char* call;
    const char* report;
    bool keyboard;
    bool mouse;
};

// The device is made inside the test and not in SetUp, because the failure must be armed before
// initialize() runs.
class FailedCreationTest : public InputFixture, public ::testing::WithParamInterface<FailingCall> {
protected:
    void TearDown() override {
        setDirectInputFailureHandler(nullptr);
        g_reports.clear();
        InputFixture::TearDown();
    }
};

TEST_P(FailedCreationTest, IsReportedAndLeavesADeviceThatYieldsNothing) {
    g_reports.clear();
    setDirectInputFailureHandler(collectReport);
    // Only the first matching call fails. For CreateDevice that is the keyboard's, so the mouse is
    // still created and works.
    platform::input::failCalls(GetParam().call, E_FAIL, 1);
    InputDirectX9XBox device;
    // A failed creation does not make initialize() answer false; it shows only in the report and
    // in the missing devices.
    EXPECT_TRUE(device.initialize(window_));
    ASSERT_FALSE(g_reports.empty());
    EXPECT_EQ(g_reports[0], GetParam().report);
    EXPECT_EQ(device.directInput().source().hasKeyboard(), GetParam().keyboard);
    EXPECT_EQ(device.directInput().source().hasMouse(), GetParam().mouse);
    InputEvent e{};
    EXPECT_FALSE(device.pollEvent(&e));
    key(DIK_A, true);
    platform::input::pushMouseMove(3, 3);
    platform::input::setCursorPos(200, 200);
    // The limit of 10 ends the loop should the events never run out. The one key and one mouse
    // move give an event for each device that exists: none after a failed DirectInput8Create, one
    // after a failed keyboard.
    int events = 0;
    while (device.pollEvent(&e) && events < 10) ++events;
    EXPECT_EQ(events, (GetParam().keyboard ? 1 : 0) + (GetParam().mouse ? 1 : 0));
    EXPECT_EQ(device.isKeyDown(97), GetParam().keyboard);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FailedCreationTest,
    ::testing::Values(
        FailingCall{"DirectInput8Create",
                    "HR: DirectInput8Create(hInst, DIRECTINPUT_VERSION, IID_IDirectInput8, (void**)&mDInput, 0)", false,
                    false},
        FailingCall{"CreateDevice", "HR: mDInput->CreateDevice(GUID_SysKeyboard, &mKeyboard, 0)", false, true}));

// Without a window initialize() does answer false, and the object can still be asked for events
// and keys: it has none.
TEST_F(InputDevicesTest, NoWindowMeansNoDirectInput) {
    InputDirectX9 plain;
    EXPECT_FALSE(plain.initialize(nullptr));
    InputEvent e{};
    EXPECT_FALSE(plain.pollEvent(&e));
    EXPECT_FALSE(plain.isKeyDown(27));
}

}  // namespace
