// With the movie service running, the scene's countdown and the event states
// get the in-game HUDs; without it they run without display.
#include <gtest/gtest.h>

#include "ShippedMovieFixture.h"
#include "Tarvisk/gamestates/Countdown.h"
#include "Tarvisk/gamestates/EventHUDLinks.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"

namespace {
using EventHUDLinksTest = ShippedMovieFixture;
}  // namespace

TEST_F(EventHUDLinksTest, TheMovieServiceGivesEveryEventStateItsHUD) {
    EXPECT_TRUE(event_huds::makeCountdownMovie());
    EXPECT_TRUE(event_huds::makeStartWaitingMovie());
    EXPECT_TRUE(event_huds::makePauseMenuMovie());
    EXPECT_TRUE(event_huds::makeRaceEndMovie());
    EXPECT_TRUE(event_huds::makeResultMovie());
    KestruneGameScene scene;
    ASSERT_TRUE(scene.getCountdownHandle());
    EXPECT_TRUE(scene.getCountdownHandle()->getMovie());
    // Nothing chosen on a result screen that was never touched.
    EXPECT_EQ(event_huds::makeResultMovie()->takeChoice(), 0);
    EXPECT_EQ(event_huds::makePauseMenuMovie()->getChoice(), 0);
}

TEST(EventHUDLinksWithoutMovies, WithoutTheMovieServiceThereAreNoHUDs) {
    EXPECT_FALSE(event_huds::makeCountdownMovie());
    EXPECT_FALSE(event_huds::makePauseMenuMovie());
    KestruneGameScene scene;
    EXPECT_FALSE(scene.getCountdownHandle()->getMovie());
}
