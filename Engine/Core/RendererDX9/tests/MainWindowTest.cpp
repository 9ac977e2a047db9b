/*
 * Takes the main window through registration, creation, showing and closing for each mix of
 * fullscreen and borderless, and checks the messages left when a step is refused. A second test
 * takes the render context twice and reads the list of owners the renderer logs. Those lines
 * arrive through a log callback that appends to one shared vector, so the vector is emptied before
 * the callback is installed.
 */
#include <string>
#include <vector>

#include "RendererFixture.h"

#include "Kernel/Log.h"

namespace {
std::vector<std::string> g_logged;
void collectLog(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                const std::string& text, unsigned int) {
    g_logged.push_back(text);
}
}  // namespace

TEST_F(RendererFixture, WindowStylesAndCheckMessages) {
    struct Case {
        bool fullscreen, borderless;
        LONG_PTR style;
    } cases[] = {{false, false, WS_OVERLAPPEDWINDOW},
                 {false, true, static_cast<LONG_PTR>(WS_POPUP)},
                 {true, true, 8},
                 {true, false, 8}};
    // Fullscreen outranks borderless: the expected style is 8 with either value of the second
    // flag.
    for (const Case& c : cases) {
        Win32XBoxWindow window;
        EXPECT_EQ(Win32XBoxWindow::current(), &window);
        ASSERT_EQ(window.registerClass(), S_OK);
        ASSERT_EQ(window.create(640, 480, 10, 10, c.fullscreen, c.borderless), S_OK);
        EXPECT_EQ(GetWindowLongPtrA(window.getWindowHandle(), GWL_STYLE), c.style);
        RECT client;
        GetClientRect(window.getWindowHandle(), &client);
        EXPECT_EQ(client.right, 640);
        EXPECT_EQ(client.bottom, 480);
        ASSERT_EQ(window.show(), S_OK);
        // ShowWindow returns nonzero for a window that was already visible, so the check for 0
        // passes once and fails the second time.
        EXPECT_EQ(window.show(), E_FAIL);
        EXPECT_TRUE(reported("SAFE_RETURN: CHECK_BOOL(ShowWindow(mhMainWnd, SW_SHOW) == 0)"));
        ASSERT_EQ(window.close(), S_OK);
        EXPECT_TRUE(window.isClosed());
    }
    EXPECT_EQ(Win32XBoxWindow::current(), nullptr);

    Win32XBoxWindow bare;
    EXPECT_EQ(bare.show(), E_FAIL);
    EXPECT_TRUE(reported("SAFE_RETURN: NOT_NULL(mhMainWnd)"));
    ASSERT_EQ(bare.registerClass(), S_OK);
    {
        Win32XBoxWindow second;
        // The class name is still registered by bare, and RegisterClassA refuses the same name
        // twice in one process.
        EXPECT_EQ(second.registerClass(), E_FAIL);
        EXPECT_TRUE(reported("SAFE_RETURN: CHECK_BOOL(RegisterClassA(&mWc))"));
    }
    // The window built last is the current one, and its end clears the pointer.
    EXPECT_EQ(Win32XBoxWindow::current(), nullptr);
    // Success here shows that the failed second window did not take bare's registration away when
    // it was destroyed.
    EXPECT_TRUE(UnregisterClassA(kMainWindowClassName, GetModuleHandleA(nullptr)));
}

TEST_F(RendererFixture, OwnerLabelsArePrintedTopDown) {
    renderer_ = new RendererXBox();
    g_logged.clear();
    Log& log = Log::getInstance();
    const int channels = log.activeChannels();
    log.activateRuntimeOutput(Log::GFX);
    log.setExternalLogFunc(collectLog);
    renderer_->getRenderContext("outer");
    renderer_->getRenderContext("inner");
    renderer_->printRenderContextOwner();
    renderer_->releaseRenderContext();
    renderer_->releaseRenderContext();
    // One release more than was taken; it must log the second message, checked at the end.
    renderer_->releaseRenderContext();
    // The callback and channels are put back before the first assertion, so a failure cannot leave
    // them changed for later tests.
    log.setExternalLogFunc(nullptr);
    log.activateRuntimeOutput(channels);
    ASSERT_EQ(g_logged.size(), 2u);
    const std::string& labels = g_logged[0];
    const size_t inner = labels.find("2: inner"), outer = labels.find("1: outer"), none = labels.find("0: noone");
    ASSERT_NE(inner, std::string::npos);
    ASSERT_NE(outer, std::string::npos);
    ASSERT_NE(none, std::string::npos);
    EXPECT_LT(inner, outer);
    EXPECT_LT(outer, none);
    EXPECT_NE(g_logged[1].find("does not hold it"), std::string::npos);
}
