/*
 * Checks the ShowCursor display counter, first by itself and then with SDL's cursor following it.
 * The count starts at 0, and the cursor is shown while it is 0 or more.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <windows.h>

namespace {
namespace in = platform::input;

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override { in::reset(); }
    // Runs after a failed assertion too, so SDL video and the counter never leak into the next
    // test.
    void TearDown() override {
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
        in::reset();
    }
};

TEST_F(CursorTest, TheCounterMovesByOneAndTheCursorShowsFromZeroUp) {
    EXPECT_EQ(in::cursorDisplayCount(), 0);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(in::cursorShownChanges(), 1u) << "hidden once, not shown again yet";
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(in::cursorShownChanges(), 2u);
    in::reset();
    EXPECT_EQ(in::cursorDisplayCount(), 0);
    EXPECT_EQ(in::cursorShownChanges(), 0u);
}

TEST_F(CursorTest, ACallerLoopingUntilShownEndsAfterAsManyCallsAsItHid) {
    // The count is now -3. The calls below return -2, -1 and 0, and the last one ends the loop
    // before it is counted.
    for (int i = 0; i < 3; ++i) ShowCursor(FALSE);
    int calls = 0;
    while (ShowCursor(TRUE) < 0 && calls < 16) ++calls;
    EXPECT_EQ(calls, 2) << "the third call reaches 0";
    EXPECT_EQ(in::cursorDisplayCount(), 0);
}

TEST_F(CursorTest, WithSdlVideoTheShownStateDrivesSdlsCursor) {
    // Must be set before SDL_Init picks a driver; the dummy one needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    ShowCursor(FALSE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ShowCursor(FALSE);
    ShowCursor(TRUE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the count is still below 0";
    ShowCursor(TRUE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
