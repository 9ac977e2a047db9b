/*
 * Checks the picture carousel of the loading screen: which pictures an activation chooses, how the
 * index moves through them and when the timer runs out. Loader, clock and random source are
 * replaced by functions of the fixture, so the choice can be repeated and time moves when a test
 * says so. Pictures are added first; activate then picks and loads the wanted number, and
 * deactivate empties that list again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineCore/EngagingLoader.h"

namespace {
// Pictures are not loaded: each path becomes a null texture, so only the
// choice of paths is observed.
class EngagingLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        carousel_.setPictureLoader([this](const std::string& path) {
            // Each load request is noted, so a test can tell that a second activation loaded
            // nothing.
            requested_.push_back(path);
            return ref_ptr<Texture2>();
        });
        carousel_.setClock([this] { return now_; });
    }
    EngagingLoader carousel_;
    std::vector<std::string> requested_;
    double now_ = 100.0;
};
}  // namespace

TEST_F(EngagingLoaderTest, EveryRandomOrderOfThreePicturesWithoutRepetition) {
    for (const char* path : {"a.png", "b.png", "c.png"}) carousel_.addPicture(path);
    // Each generator gives another permutation; none may repeat a picture.
    std::vector<std::vector<std::string>> seen;
    for (int seed = 0; seed < 12; ++seed) {
        int state = seed;
        // Seed 2 yields 14, 21, 28 and so on. The function refers to state, which ends with this
        // pass, so the next pass sets a new one before it activates.
        carousel_.setRandom([&state] { return state++ * 7; });
        carousel_.activate(3);
        // A copy is needed, because deactivate clears the loaded paths.
        std::vector<std::string> paths = carousel_.getLoadedPaths();
        carousel_.deactivate();
        ASSERT_EQ(paths.size(), 3u);
        std::vector<std::string> sorted = paths;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
        if (std::find(seen.begin(), seen.end(), paths) == seen.end()) seen.push_back(paths);
        // All three were used, so the next activation starts a fresh round.
        for (const EngagingLoader::UsedImage& image : carousel_.getDefaultPictures()) EXPECT_TRUE(image.used);
    }
    // More than one order must turn up; a choice that ignored the generator would give the same
    // one each time.
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(EngagingLoaderTest, AGroupInListOrderThenTheDefaultPictures) {
    carousel_.setRandom([] { return 0; });
    for (const char* path : {"d1.png", "d2.png", "d3.png"}) carousel_.addPicture(path);
    carousel_.addPicture("snow", "s1.png");
    carousel_.addPicture("snow", "s2.png");
    // The repeated path and the empty one below are not taken into the group. Otherwise the third
    // picture would be s1.png again and not the first default.
    carousel_.addPicture("snow", "s1.png");
    carousel_.addPicture("snow", "");
    carousel_.activate(5, "snow");
    const std::vector<std::string> paths = carousel_.getLoadedPaths();
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths[0], "s1.png");
    EXPECT_EQ(paths[1], "s2.png");
    // With the generator at 0 the first unused default picture is taken each time.
    EXPECT_EQ(std::vector<std::string>(paths.begin() + 2, paths.end()),
              (std::vector<std::string>{"d1.png", "d2.png", "d3.png"}));
    // Used up, the group fell back to none.
    EXPECT_FALSE(carousel_.hasGroupSelected());
    EXPECT_EQ(carousel_.getCurrentIndex(), 0);
}

TEST_F(EngagingLoaderTest, UnknownGroupUsesTheDefaultsAndExhaustedDefaultsStartAgain) {
    carousel_.setRandom([] { return 1; });
    carousel_.addPicture("x.png");
    carousel_.addPicture("x.png");
    carousel_.addPicture("");
    // Three pictures are asked for and a single path is usable, so the round starts again within
    // one activation and x.png serves three times. The empty path does not turn up.
    carousel_.activate(3, "no such group");
    EXPECT_EQ(carousel_.getLoadedPaths(), (std::vector<std::string>{"x.png", "x.png", "x.png"}));
    carousel_.deactivate();
    carousel_.clearPictures();
    carousel_.activate(2);
    // No pictures at all: empty paths, for which the fallback texture stands.
    EXPECT_EQ(carousel_.getLoadedPaths(), (std::vector<std::string>{"", ""}));
}

TEST_F(EngagingLoaderTest, NextPictureWrapsAndASecondActivationChangesNothing) {
    carousel_.setRandom([] { return 0; });
    for (const char* path : {"a.png", "b.png", "c.png"}) carousel_.addPicture(path);
    // Before an activation there is nothing to step through, and the index stays at -1.
    carousel_.nextPicture();
    EXPECT_EQ(carousel_.getCurrentIndex(), -1);
    carousel_.activate(3);
    EXPECT_TRUE(carousel_.isActive());
    EXPECT_TRUE(carousel_.isReady());
    // -1 stands for a picture that has not been drawn yet.
    EXPECT_EQ(carousel_.getDrawTimeOfCurrentPic(), -1.0f);
    const std::vector<std::string> first = carousel_.getLoadedPaths();
    // While the carousel is active a further call is ignored: the same paths stay, and the loader
    // has still seen three requests.
    carousel_.activate(3);
    EXPECT_EQ(carousel_.getLoadedPaths(), first);
    EXPECT_EQ(requested_.size(), 3u);
    carousel_.nextPicture();
    carousel_.nextPicture();
    EXPECT_EQ(carousel_.getCurrentIndex(), 2);
    // From index 2 of three pictures the next step goes back to 0.
    carousel_.nextPicture();
    EXPECT_EQ(carousel_.getCurrentIndex(), 0);
    carousel_.deactivate();
    EXPECT_FALSE(carousel_.isActive());
    EXPECT_EQ(carousel_.getCurrentIndex(), -1);
    EXPECT_TRUE(carousel_.getLoadedPaths().empty());
}

TEST_F(EngagingLoaderTest, TimerRunsOutAfterTwelveSecondsAndRestarts) {
    // The clock already reads 100, so a timer taken to have started at 0 would have run out here.
    EXPECT_FALSE(carousel_.hasTimerRunOut());
    carousel_.activate(0);
    now_ += 12.0;
    // Exactly 12 seconds still count as running; the limit has to be passed.
    EXPECT_FALSE(carousel_.hasTimerRunOut());
    now_ += 0.5;
    EXPECT_TRUE(carousel_.hasTimerRunOut());
    carousel_.restartTimer();
    EXPECT_FALSE(carousel_.hasTimerRunOut());
}
