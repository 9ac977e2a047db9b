/*
 * Exercises the module's list of playing movies, the arguments of invoke and the command buffer
 * calls, with no movie file on disk and no render backend set. The fixture holds its own module
 * and one parsed movie, from which each test creates the instances it needs. An instance is played
 * into the module's list under a viewport and a stage, then checked through the list, through its
 * recorded invocations or through its advance and draw counters. A raised callback waits in the
 * module's queue until Render delivers it.
 */
#include <gtest/gtest.h>

#include <string>

#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"

namespace {
// A plain movie header: signature, version, length of the header alone.
ref_ptr<ScaleformMovieBase> listHeaderOnlyMovie() {
    swf::MovieFile file;
    // The length is the four little-endian bytes after the version: 8, 0, 0, 0 means 8 bytes,
    // exactly the size of this string.
    const std::string bytes{'F', 'W', 'S', 10, 8, 0, 0, 0};
    EXPECT_TRUE(file.parse(bytes)) << file.error();
    return new ScaleformMovieBase(file);
}

class ScaleformMovieListTest : public ::testing::Test {
protected:
    ScaleformModule module_;
    // GoogleTest builds a new fixture for each test, so lists and counters start fresh.
    ref_ptr<ScaleformMovieBase> movie_ = listHeaderOnlyMovie();
};
}  // namespace

TEST_F(ScaleformMovieListTest, AMoviePlaysOncePerViewportWhateverTheStage) {
    ref_ptr<ScaleformMovieInstance> hud = movie_->createInstance();
    module_.playMovie(hud, 0, ScaleformModule::STAGE_HUD);
    // Viewport 0 already has this movie, so the call is ignored and the first stage stands;
    // viewport 1 then gives the HUD stage its second entry.
    module_.playMovie(hud, 0, ScaleformModule::STAGE_OVERLAY);
    module_.playMovie(hud, 1, ScaleformModule::STAGE_HUD);
    EXPECT_EQ(module_.getMovieList(ScaleformModule::STAGE_HUD).size(), 2u);
    EXPECT_TRUE(module_.getMovieList(ScaleformModule::STAGE_OVERLAY).empty());
    EXPECT_TRUE(module_.isPlaying(hud, 0));
    EXPECT_TRUE(module_.isPlaying(hud, 1));
    EXPECT_FALSE(module_.isPlaying(hud, 2));
    EXPECT_EQ(module_.getMovieCount(0), 1u);

    ref_ptr<ScaleformMovieInstance> other = movie_->createInstance();
    module_.playMovie(other, 0, ScaleformModule::STAGE_LABELS);
    // Without a viewport the removal covers every entry of that movie, while the other movie on
    // viewport 0 stays.
    module_.removeMovie(hud);
    EXPECT_FALSE(module_.isPlaying(hud, 0));
    EXPECT_FALSE(module_.isPlaying(hud, 1));
    EXPECT_TRUE(module_.isPlaying(other, 0));
    module_.removeMovies(0);
    EXPECT_FALSE(module_.isPlaying(other, 0));
}

TEST_F(ScaleformMovieListTest, InvokePassesTheArgumentsBeforeTheFirstOfKindNone) {
    ref_ptr<ScaleformMovieInstance> hud = movie_->createInstance();
    EXPECT_TRUE(hud->invoke("root.setKillCam", "Vera", 3, 2.5, true));
    // The default-constructed argument has kind none and ends the list: 1 is passed, the 2 behind
    // it is dropped.
    EXPECT_TRUE(hud->invoke("root.cut", 1, ScaleformArgument(), 2));
    EXPECT_TRUE(hud->invoke("root.all", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17));
    EXPECT_FALSE(hud->invoke(""));
    const std::vector<swf::Invocation> calls = hud->getInvocations();
    // Fatal, because the lines below index into the recorded calls.
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_EQ(calls[0].arguments.size(), 4u);
    EXPECT_EQ(calls[0].arguments[0], swf::Value::ofText("Vera"));
    EXPECT_EQ(calls[0].arguments[1], swf::Value::ofInteger(3));
    EXPECT_EQ(calls[0].arguments[2], swf::Value::ofNumber(2.5));
    EXPECT_EQ(calls[0].arguments[3], swf::Value::ofFlag(true));
    EXPECT_EQ(calls[1].arguments.size(), 1u);
    ASSERT_EQ(calls[2].arguments.size(), 17u);
    EXPECT_EQ(calls[2].arguments[16], swf::Value::ofInteger(17));
}

// The movies keep no command buffer: building and executing one for a job neither advances, draws nor
// delivers anything, and the next Render draws each listed movie once.
TEST_F(ScaleformMovieListTest, TheCommandBufferCallsLeaveTheMoviesAlone) {
    ref_ptr<ScaleformMovieInstance> hud = movie_->createInstance();
    module_.playMovie(hud, 0, ScaleformModule::STAGE_HUD);
    ASSERT_TRUE(hud->raiseExternalInterface("pressed"));
    const uint64_t advances = hud->getAdvanceCount(), draws = hud->getDisplayCount();
    // Covers job 0, a later one and a negative one.
    for (int job : {0, 1, -1}) {
        module_.buildCommandBuffer(job);
        module_.executeCommandBuffer(job);
    }
    EXPECT_EQ(hud->getAdvanceCount(), advances);
    EXPECT_EQ(hud->getDisplayCount(), draws);
    EXPECT_EQ(module_.getQueuedExternalInterfaceCount(), 1u) << "the callback waits for the next delivery";
    module_.Render();
    EXPECT_EQ(hud->getDisplayCount(), draws + 1);
    EXPECT_EQ(module_.getQueuedExternalInterfaceCount(), 0u);
}
