// Input for the movies: typed characters and the keys from the arrows on
// reach every listed movie; a movie's text field focus reaches the handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Input/InputMessages.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"

namespace {
ref_ptr<ScaleformMovieInstance> headerOnlyMovie() {
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(std::string{'F', 'W', 'S', 10, 8, 0, 0, 0})) << file.error();
    return (new ScaleformMovieBase(file))->createInstance();
}

class MovieInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_.playMovie(first_, 0, ScaleformModule::STAGE_HUD);
        module_.playMovie(first_, 3, ScaleformModule::STAGE_OVERLAY);
        hidden_->setHidden(true);
        module_.playMovie(hidden_, 1, ScaleformModule::STAGE_LABELS);
        // A key went down since the movies came on screen, so typed characters reach them.
        MsgKeyboardDown press(97, 0);
        module_.onMessage(&press);
    }
    ScaleformModule module_;
    ref_ptr<ScaleformMovieInstance> first_ = headerOnlyMovie();
    ref_ptr<ScaleformMovieInstance> hidden_ = headerOnlyMovie();
    ref_ptr<ScaleformMovieInstance> unlisted_ = headerOnlyMovie();
};
}  // namespace

TEST_F(MovieInputTest, KeysReachEveryEntryFromTheArrowsOnAndCharactersWithTheirSign) {
    struct Case {
        const char* what;
        GSMessage* message;
        std::vector<int> heard;
    };
    const Case cases[] = {
        {"a character", new MsgKeyboardChar('a', 0), {97}},
        {"a character above 127", new MsgKeyboardChar(static_cast<char>(0xE9), 0), {-23}},
        {"the code below the arrows", new MsgKeyboardDown(272, 0), {}},
        {"the first arrow", new MsgKeyboardDown(273, 0), {273}},
        {"the last arrow", new MsgKeyboardDown(276, 0), {276}},
        {"a code read unsigned", new MsgKeyboardDown(-5, 0), {-5}},
        {"a released key", new MsgKeyboardUp(300, 0), {}},
    };
    for (const Case& c : cases) {
        first_->clearKeys();
        hidden_->clearKeys();
        module_.onMessage(c.message);
        delete c.message;
        std::vector<int> twice = c.heard;
        twice.insert(twice.end(), c.heard.begin(), c.heard.end());
        EXPECT_EQ(first_->getKeys(), twice) << c.what << ": once per entry";
        EXPECT_EQ(hidden_->getKeys(), c.heard) << c.what << ": hidden movies hear too";
        EXPECT_TRUE(unlisted_->getKeys().empty()) << c.what;
    }
}

TEST_F(MovieInputTest, AMovieJustOnScreenTakesOnlyCharactersOfKeysThatWentDownSinceItShowed) {
    ref_ptr<ScaleformMovieInstance> movie = headerOnlyMovie();
    module_.playMovie(movie, 2, ScaleformModule::STAGE_HUD);
    auto hears = [&](GSMessage* message) {
        movie->clearKeys();
        module_.onMessage(message);
        delete message;
        return movie->getKeys();
    };
    const std::vector<int> none, a{'a'}, enter{13}, escape{27};
    EXPECT_EQ(hears(new MsgKeyboardChar('a', 0)), none) << "the key went down before the movie was listed";
    EXPECT_EQ(hears(new MsgKeyboardChar('\r', 0)), none);
    EXPECT_EQ(hears(new MsgKeyboardDown(274, 0)), std::vector<int>{274}) << "keys themselves always reach it";
    EXPECT_EQ(hears(new MsgKeyboardChar('a', 0)), a) << "a key went down since";
    EXPECT_EQ(hears(new MsgKeyboardChar('\r', 0)), none) << "Return's own key did not";
    EXPECT_EQ(hears(new MsgKeyboardDown(13, 0)), none) << "below the arrows, so not a key of the movie's";
    EXPECT_EQ(hears(new MsgKeyboardChar('\r', 0)), enter);
    EXPECT_EQ(hears(new MsgKeyboardChar(27, 0)), none) << "each control character waits for its own key";
    EXPECT_EQ(hears(new MsgKeyboardDown(27, 0)), none);
    EXPECT_EQ(hears(new MsgKeyboardChar(27, 0)), escape);

    // Hidden and shown again, or taken off and played again, it waits for fresh presses once more.
    movie->setHidden(true);
    EXPECT_EQ(hears(new MsgKeyboardChar('\r', 0)), enter) << "hiding alone forgets nothing";
    movie->setHidden(false);
    EXPECT_EQ(hears(new MsgKeyboardChar('\r', 0)), none);
    EXPECT_EQ(hears(new MsgKeyboardDown(13, 0)), none);
    module_.removeMovie(movie, 2, ScaleformModule::STAGE_HUD);
    module_.playMovie(movie, 2, ScaleformModule::STAGE_HUD);
    EXPECT_EQ(hears(new MsgKeyboardChar('\r', 0)), none);
    EXPECT_EQ(hears(new MsgKeyboardChar('a', 0)), none);
}

TEST_F(MovieInputTest, AMovieKeepsItsLatestKeysOnly) {
    for (int key = 0; key < static_cast<int>(swf::MovieState::kMaxKeys) + 3; ++key) unlisted_->handleKey(key);
    const std::vector<int> keys = unlisted_->getKeys();
    ASSERT_EQ(keys.size(), swf::MovieState::kMaxKeys);
    EXPECT_EQ(keys.front(), 3);
    EXPECT_EQ(keys.back(), static_cast<int>(swf::MovieState::kMaxKeys) + 2);
}

namespace {
struct FocusRecorder : swf::VirtualKeyboardInterface {
    void onFocusIn(swf::MovieState*) override { events.push_back("in"); }
    void onFocusOut(swf::MovieState*) override { events.push_back("out"); }
    std::vector<std::string> events;
};
}  // namespace

TEST_F(MovieInputTest, TheServiceHearsTheTextFieldFocusAndOnlyItsChanges) {
    EXPECT_NE(swf::getVirtualKeyboard(), nullptr) << "installed by the service";
    FocusRecorder recorder;
    swf::VirtualKeyboardInterface* installed = swf::getVirtualKeyboard();
    swf::setVirtualKeyboard(&recorder);
    EXPECT_TRUE(first_->setTextFieldFocus(true));
    EXPECT_FALSE(first_->setTextFieldFocus(true));
    EXPECT_TRUE(first_->setTextFieldFocus(false));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"in", "out"}));
    swf::setVirtualKeyboard(installed);
    // Without a game engine the service's handler has no mapping to switch.
    EXPECT_TRUE(first_->setTextFieldFocus(true));
    EXPECT_TRUE(first_->hasTextFieldFocus());
}
