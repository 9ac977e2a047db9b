/*
 * Feeds simulated keyboard, mouse, cursor and pad input through platform::input and checks what
 * the Win32 input calls then report. Tests either push state directly or load a text script whose
 * events take effect as nextFrame is called, and then read the result back through calls such as
 * GetAsyncKeyState and GetCursorPos. That input state is shared by the whole process, so the
 * fixture resets it around its tests. The layout tests do without it: they hand scan codes and a
 * key-state array straight to the mapping calls. Tests of client coordinates and typed characters
 * need a live window and create one themselves.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {
namespace in = platform::input;

class Win32InputTest : public ::testing::Test {
protected:
    // The state lives in the process and not in the fixture, so a key left held by one test would
    // otherwise still be down in the next.
    void SetUp() override { in::reset(); }
    void TearDown() override { in::reset(); }
};

// Codes with 0x80 added belong to extended keys: 0x9D is 0x1D plus 0x80, which tells the right
// Ctrl from the left one.
constexpr uint8_t kScanA = 0x1E, kScanLeftShift = 0x2A, kScanRightCtrl = 0x9D, kScanCaps = 0x3A, kScanLeft = 0xCB;

TEST_F(Win32InputTest, AsyncKeyStateByVirtualKeyWithGenericModifiers) {
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
    in::pushKey(kScanA, true);
    in::pushKey(kScanRightCtrl, true);
    // The down bit is masked out, not compared with a fixed value, because the result is a signed
    // SHORT and may carry other bits.
    EXPECT_NE(GetAsyncKeyState('A') & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_RCONTROL) & 0x8000, 0);
    // One physical key answers to two virtual keys, its own and the generic one, while the left
    // Ctrl stays up.
    EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LCONTROL), 0);
    // Virtual keys outside 0 to 255 read as not pressed; one below the range and the first above
    // it are tried.
    EXPECT_EQ(GetAsyncKeyState(-56), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
    // Button 1 is the right one, and it is reported as a virtual key just as keyboard keys are.
    in::pushMouseButton(1, true);
    EXPECT_NE(GetAsyncKeyState(VK_RBUTTON) & 0x8000, 0);
    in::pushKey(kScanA, false);
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
}

TEST_F(Win32InputTest, KeyboardStateCarriesToggles) {
    BYTE state[256];
    EXPECT_FALSE(GetKeyboardState(nullptr));
    // A press and a release leave the toggle bit 0x01 set and the down bit 0x80 clear, so the
    // entry is exactly 0x01.
    in::pushKey(kScanCaps, true);
    in::pushKey(kScanCaps, false);
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_CAPITAL], 0x01);
    in::pushKey(kScanLeftShift, true);
    ASSERT_TRUE(GetKeyboardState(state));
    // The comparison is exact: a held Shift gives 0x80 with no toggle bit beside it.
    EXPECT_EQ(state[VK_SHIFT], 0x80);
    EXPECT_EQ(state[VK_LSHIFT], 0x80);
    EXPECT_EQ(state[VK_RSHIFT], 0);
}

// One key press and its expected result: the scan code, the modifiers in force, the count
// ToAsciiEx returns and the character. The character is compared only if produced is not 0.
struct CharCase {
    UINT scan;
    bool shift, caps, control;
    int produced;
    WORD character;
};

class UsLayoutTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(UsLayoutTest, CharactersOfScanCodes) {
    const CharCase& c = GetParam();
    BYTE state[256] = {};
    // Shift and Control count through the down bit 0x80, Caps Lock through its toggle bit 0x01.
    if (c.shift) state[VK_SHIFT] = 0x80;
    if (c.caps) state[VK_CAPITAL] = 0x01;
    if (c.control) state[VK_CONTROL] = 0x80;
    HKL layout = GetKeyboardLayout(0);
    // The scan code goes through the layout first, so a row checks both steps. Scan code 0x1E with
    // Shift maps to the virtual key 'A', and ToAsciiEx then returns 1 with 'A' in chars[0].
    const UINT vk = MapVirtualKeyExW(c.scan, MAPVK_VSC_TO_VK, layout);
    WORD chars[2] = {0, 0};
    EXPECT_EQ(ToAsciiEx(vk, c.scan, state, chars, 0, layout), c.produced);
    if (c.produced) {
        EXPECT_EQ(chars[0], c.character);
    }
}

// Shift and Caps Lock cancel out on a letter, so 0x1E with both gives 'a'. Control turns the
// letter into its place in the alphabet, 1 for A. Rows with 0 produced are keys without a
// character, the last of them Shift itself.
INSTANTIATE_TEST_SUITE_P(
    Keys, UsLayoutTest,
    ::testing::Values(CharCase{0x1E, false, false, false, 1, 'a'}, CharCase{0x1E, true, false, false, 1, 'A'},
                      CharCase{0x1E, true, true, false, 1, 'a'}, CharCase{0x1E, false, false, true, 1, 1},  // control-A
                      CharCase{0x03, true, false, false, 1, '@'}, CharCase{0x0B, false, false, false, 1, '0'},
                      CharCase{0x28, true, false, false, 1, '"'}, CharCase{0x39, false, false, false, 1, ' '},
                      CharCase{0x1C, false, false, false, 1, '\r'}, CharCase{0x01, false, false, false, 1, 27},
                      CharCase{0xCB, false, false, false, 0, 0},  // left arrow
                      CharCase{0x3B, false, false, false, 0, 0},  // F1
                      CharCase{0x47, false, false, false, 0, 0},  // keypad 7 means home
                      CharCase{0xB5, false, false, false, 1, '/'}, CharCase{0x2A, false, false, false, 0, 0}));

TEST(UsLayout, VirtualKeysAndScanCodes) {
    HKL layout = GetKeyboardLayout(0);
    // The language id 0x0409, US English, stands in both the low and the high half of the handle.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(layout), 0x04090409u);
    // The plain mapping drops the side of the key and gives VK_SHIFT; the _EX mapping keeps it and
    // gives VK_LSHIFT.
    EXPECT_EQ(MapVirtualKeyExW(kScanLeftShift, MAPVK_VSC_TO_VK, layout), static_cast<UINT>(VK_SHIFT));
    EXPECT_EQ(MapVirtualKeyExW(kScanLeftShift, MAPVK_VSC_TO_VK_EX, layout), static_cast<UINT>(VK_LSHIFT));
    EXPECT_EQ(MapVirtualKeyExW(kScanLeft, MAPVK_VSC_TO_VK, layout), static_cast<UINT>(VK_LEFT));
    EXPECT_EQ(MapVirtualKeyExW('A', MAPVK_VK_TO_VSC, layout), kScanA);
    EXPECT_EQ(MapVirtualKeyExW(0xBC, MAPVK_VK_TO_CHAR, layout), static_cast<UINT>(','));
    // A scan code the layout has no key for maps to 0.
    EXPECT_EQ(MapVirtualKeyExW(0x54, MAPVK_VSC_TO_VK, layout), 0u);
    EXPECT_EQ(in::scanCodeToVirtualKey(kScanA), static_cast<UINT>('A'));
}

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(Win32InputTest, CursorInClientCoordinatesAndTheWindowsInstance) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.hInstance = instance;
    wc.lpszClassName = "CursorTestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "CursorTestWindow", "", WS_OVERLAPPEDWINDOW, 200, 100, 400, 300, nullptr, nullptr,
                                  instance, nullptr);
    ASSERT_NE(window, nullptr);
    in::setCursorPos(300, 250);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 300);
    ASSERT_TRUE(ScreenToClient(window, &p));
    // 300 - 200 - 8 = 92 across and 250 - 100 - 31 = 119 down: the window's position comes off
    // first, then its frame.
    EXPECT_EQ(p.x, 300 - 200 - 8);   // left frame
    EXPECT_EQ(p.y, 250 - 100 - 31);  // top frame and caption
    EXPECT_NE(GetWindowLongW(window, GWL_HINSTANCE), 0);
    // WS_CAPTION is made of two bits, so the masked style is compared with the whole constant; a
    // test for non-zero would pass with one of them.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
    DestroyWindow(window);
    // Once the window is destroyed its handle must be refused, by FALSE here and by 0 from
    // GetWindowLongW.
    EXPECT_FALSE(ScreenToClient(window, &p));
    EXPECT_EQ(GetWindowLongW(window, GWL_HINSTANCE), 0);
    // The class goes after its window, since a class that still has windows cannot be
    // unregistered.
    UnregisterClassA("CursorTestWindow", instance);
}

TEST_F(Win32InputTest, ClientPointsReachTheScreenAndAWarpReadsOnceAsMovement) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.hInstance = instance;
    wc.lpszClassName = "WarpTestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "WarpTestWindow", "", WS_OVERLAPPEDWINDOW, 200, 100, 400, 300, nullptr, nullptr,
                                  instance, nullptr);
    ASSERT_NE(window, nullptr);
    POINT centre{200, 150};
    ASSERT_TRUE(ClientToScreen(window, &centre));
    // Client 200,150 lands at 408,281 on the screen, and the way back must give the same 200,150.
    EXPECT_EQ(centre.x, 200 + 200 + 8);
    EXPECT_EQ(centre.y, 150 + 100 + 31);
    POINT back = centre;
    ASSERT_TRUE(ScreenToClient(window, &back));
    EXPECT_EQ(back.x, 200);
    EXPECT_EQ(back.y, 150);

    // A known start fixes the expected movement: from 100,120 to 408,281 is 308 across and 161
    // down. The totals keep running, so differences are compared.
    in::setCursorPos(100, 120);
    const in::MouseTotals before = in::mouseTotals();
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    POINT now{};
    ASSERT_TRUE(GetCursorPos(&now));
    EXPECT_EQ(now.x, centre.x);
    EXPECT_EQ(now.y, centre.y);
    const in::MouseTotals after = in::mouseTotals();
    EXPECT_EQ(after.x - before.x, centre.x - 100);
    EXPECT_EQ(after.y - before.y, centre.y - 120);
    // Warping to where the cursor already is moves nothing.
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    EXPECT_EQ(in::mouseTotals().x, after.x);
    DestroyWindow(window);
    EXPECT_FALSE(ClientToScreen(window, &centre));
    UnregisterClassA("WarpTestWindow", instance);
}

TEST_F(Win32InputTest, FailuresAreTakenByCount) {
    int64_t code = 0;
    // The count of 2 is used up by the two successful takes, which leaves the third with nothing.
    in::failCalls("Acquire", -5, 2);
    EXPECT_TRUE(in::takeFailure("Acquire", code));
    EXPECT_EQ(code, -5);
    EXPECT_TRUE(in::takeFailure("Acquire", code));
    EXPECT_FALSE(in::takeFailure("Acquire", code));
}

TEST_F(Win32InputTest, AScriptPlaysItsFramesInOrder) {
    std::string error;
    // Events ahead of the first frame line belong to frame 0. Numbers may be hex or decimal, so
    // "key 30 up" releases the key that 0x1E pressed.
    ASSERT_TRUE(
        in::loadScriptText("# keys\n"
                           "key 0x1E down\n"
                           "frame 2\n"
                           "key 30 up   # a comment\n"
                           "mouse move 4 -2\nmouse wheel 120\nmouse button 1 down\ncursor 10 20\n"
                           "pad 1 connect\npad 1 state 0x1000 0 255 100 -200 3 4\n"
                           "frame 4\n"
                           "pad 1 disconnect\nfail XInputGetState 1167 2\n",
                           &error))
        << error;
    in::nextFrame();
    EXPECT_TRUE(in::isScanCodeHeld(0x1E));
    // Frame 1 has no events, so the key stays held until the third call plays frame 2.
    in::nextFrame();
    EXPECT_TRUE(in::isScanCodeHeld(0x1E));
    in::nextFrame();
    EXPECT_FALSE(in::isScanCodeHeld(0x1E));
    EXPECT_EQ(in::mouseTotals().x, 4);
    EXPECT_EQ(in::mouseTotals().wheel, 120);
    EXPECT_TRUE(in::mouseTotals().buttons[1]);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.y, 20);
    // The state line lists buttons, left and right trigger, left stick x and y, then right stick x
    // and y, so 255 is the right trigger and -200 the left stick's y.
    const in::PadState pad = in::padState(1);
    EXPECT_TRUE(pad.connected);
    EXPECT_EQ(pad.buttons, 0x1000);
    EXPECT_EQ(pad.rightTrigger, 255);
    EXPECT_EQ(pad.thumbLY, -200);
    EXPECT_EQ(pad.thumbRY, 4);
    in::nextFrame();
    in::nextFrame();
    EXPECT_FALSE(in::padState(1).connected);
    int64_t code = 0;
    EXPECT_TRUE(in::takeFailure("XInputGetState", code));
    EXPECT_EQ(code, 1167);
    // Frames 0 to 4 have been played, and the counter names the next one.
    EXPECT_EQ(in::scriptFrame(), 5);
}

// What the frame hook saw: the frame it was called with and pad 0's left stick at that moment.
std::vector<std::pair<int, int16_t>>& hookCalls() {
    // The hook captures nothing and reaches its record through this static, which lasts as long as
    // the process and therefore has to be cleared by the test.
    static std::vector<std::pair<int, int16_t>> calls;
    return calls;
}

TEST_F(Win32InputTest, TheFrameHookRunsAfterEachFramesScriptedEvents) {
    hookCalls().clear();
    ASSERT_TRUE(in::loadScriptText("pad 0 connect\nframe 1\npad 0 state 0 0 0 500 0 0 0\n", nullptr));
    in::setFrameHook([](int frame) {
        hookCalls().emplace_back(frame, in::padState(0).thumbLX);
        // What the hook sets stands for the rest of its frame, as a later script line of it would.
        if (frame == 2) in::setPadState(0, 0, 0, 0, -700, 0, 0, 0);
    });
    for (int i = 0; i < 4; ++i) in::nextFrame();
    // In frame 1 the script sets 500 before the hook looks. In frame 2 the hook notes 500 and then
    // sets -700, which it sees in frame 3.
    const std::vector<std::pair<int, int16_t>> expected = {{0, 0}, {1, 500}, {2, 500}, {3, -700}};
    EXPECT_EQ(hookCalls(), expected);
    // A reset drops the hook as well, so the extra frame adds no fifth entry.
    in::reset();
    in::nextFrame();
    EXPECT_EQ(hookCalls().size(), 4u);
    hookCalls().clear();
}

TEST_F(Win32InputTest, ABadScriptIsRefusedWhole) {
    // The lines fail by a number out of range, an unknown word, missing arguments or a frame
    // number that goes backwards.
    const char* bad[] = {"key 300 down",  "key 30 sideways",   "frame 2\nframe 1",
                         "pad 4 connect", "pad 0 state 1 2 3", "jump",
                         "mouse move 1",  "focus maybe",       "pad 0 state 0 0 256 0 0 0 0",
                         "char 0",        "char 256",          "char"};
    for (const char* text : bad) {
        std::string error;
        // A good line comes first: a loader that applied lines as it read them would leave key 30
        // held after the next frame.
        EXPECT_FALSE(in::loadScriptText(std::string("key 30 down\n") + text, &error)) << text;
        // rfind from position 0 tests for a prefix, so the message must start with the word
        // "line".
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        in::nextFrame();
        EXPECT_FALSE(in::isScanCodeHeld(30)) << text;
    }
}

TEST_F(Win32InputTest, TheScriptFileIsNamedBySetting) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("input_script_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "keys.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(file) << "frame 1\nkey 0x39 down\n";
    EXPECT_TRUE(in::loadScript(file.string()));
    in::nextFrame();
    EXPECT_FALSE(in::isScanCodeHeld(0x39));
    in::nextFrame();
    EXPECT_TRUE(in::isScanCodeHeld(0x39));
    EXPECT_FALSE(in::loadScript((folder / "missing.txt").string()));
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {
std::vector<WPARAM>& typedCharacters() {
    static std::vector<WPARAM> typed;
    return typed;
}
LRESULT CALLBACK typingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) typedCharacters().push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

// A scripted character goes to the window in front as the keyboard's message, in its frame; without a window
// in front it goes nowhere.
TEST_F(Win32InputTest, AScriptedCharacterReachesTheWindowInFront) {
    typedCharacters().clear();
    // 112 falls due in frame 0, before a window exists; 0x20 and 13 wait for frame 1, when one is
    // in front.
    ASSERT_TRUE(in::loadScriptText("char 112\nframe 1\nchar 0x20\nchar 13\n", nullptr));
    in::nextFrame();  // nothing in front yet
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = typingProc;
    wc.hInstance = instance;
    wc.lpszClassName = "TypingTestWindow";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "TypingTestWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  instance, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    ASSERT_EQ(GetForegroundWindow(), window);
    // The loop does not call TranslateMessage, so a WM_CHAR that arrives was sent as such and not
    // made from a key message.
    const auto pump = [] {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    };
    // Emptying the queue before the next frame shows that the first character was dropped and not
    // kept for a later window.
    pump();
    EXPECT_TRUE(typedCharacters().empty()) << "the first frame's character had no window to go to";
    in::nextFrame();
    pump();
    EXPECT_EQ(typedCharacters(), (std::vector<WPARAM>{0x20, 13}));
    DestroyWindow(window);
    UnregisterClassA("TypingTestWindow", instance);
    typedCharacters().clear();
}
