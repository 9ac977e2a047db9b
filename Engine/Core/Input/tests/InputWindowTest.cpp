// The window the input service is opened on: its focus, whether it is in front, its cursor and its drag.
#include <gtest/gtest.h>

#include <windows.h>

#include "InputEngineSupport.h"

namespace {

class InputWindowTest : public inputtest::EngineFixture {};

TEST_F(InputWindowTest, TheFocusAndTheFrontAreTheOpenedWindows) {
    EXPECT_TRUE(engine_->hasWindowFocus());
    EXPECT_TRUE(engine_->isWindowInForeground());
    platform::input::setFocus(false);
    EXPECT_FALSE(engine_->hasWindowFocus());
    platform::input::setFocus(true);
    EXPECT_TRUE(engine_->hasWindowFocus());
    InputEngine unopened;
    EXPECT_FALSE(unopened.hasWindowFocus());
    EXPECT_FALSE(unopened.isWindowInForeground());
    int x = 7, y = 9;
    EXPECT_FALSE(unopened.centreCursorInWindow(x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
}

// The cursor goes back to the middle of the client area and the engine answers it as the cursor's position is
// read, in client pixels: a frame without movement then reads none.
TEST_F(InputWindowTest, TheCursorGoesBackToTheWindowsCentreAndTheWindowMovesByTheDrag) {
    RECT before{};
    ASSERT_TRUE(GetWindowRect(window_, &before));
    int width = 0, height = 0;
    ASSERT_TRUE(engine_->windowClientSize(width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    platform::input::setCursorPos(105, 105);
    int x = 0, y = 0;
    ASSERT_TRUE(engine_->centreCursorInWindow(x, y));
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 100 + 320);  // the client area's corner is at 100, 100 on the screen
    EXPECT_EQ(cursor.y, 100 + 240);
    int readX = 0, readY = 0;
    engine_->NativeMouseInterface_CursorPosition(readX, readY);
    EXPECT_EQ(readX, x);
    EXPECT_EQ(readY, y);

    engine_->moveWindowBy(30, -20);
    RECT after{};
    ASSERT_TRUE(GetWindowRect(window_, &after));
    EXPECT_EQ(after.left, before.left + 30);
    EXPECT_EQ(after.top, before.top - 20);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

}  // namespace
