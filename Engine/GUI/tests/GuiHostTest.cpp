// The movie service reads the running engine through the host the engine installs: it hears keys on the host's
// message engine and advances the movies by the host's step, and without a host it hears nothing and stands still.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Input/InputMessages.h"
#include "GUI/GuiHost.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Scene/FrameClock.h"
#include "Scene/MessageEngine.h"

namespace {
class FakeHost : public GuiHost {
public:
    MessageEngine* getMessageEngine() const override { return messages; }
    InputEngine* getInputEngine() const override { return nullptr; }
    float movieFrameTimeMs() const override { return step_ms; }
    bool isFullscreen() const override { return false; }
    MessageEngine* messages = nullptr;
    float step_ms = 0.0f;
};

ref_ptr<ScaleformMovieInstance> hostHeaderOnlyMovie() {
    swf::MovieFile file;
    EXPECT_TRUE(file.parse(std::string{'F', 'W', 'S', 10, 8, 0, 0, 0})) << file.error();
    return (new ScaleformMovieBase(file))->createInstance();
}

class GuiHostTest : public ::testing::Test {
protected:
    void TearDown() override { GuiHost::install(nullptr); }
    // What a movie of a module made now hears of a key sent through the messages.
    std::vector<int> heardThrough(MessageEngine& messages) {
        ScaleformModule module;
        ref_ptr<ScaleformMovieInstance> movie = hostHeaderOnlyMovie();
        module.playMovie(movie, 0, ScaleformModule::STAGE_HUD);
        messages.sendMessage(new MsgKeyboardDown(300, 0), true);
        return movie->getKeys();
    }
    FakeHost host_;
    MessageEngine messages_;
};
}  // namespace

TEST_F(GuiHostTest, TheServiceHearsKeysOnTheHostsMessagesWhileItLives) {
    EXPECT_TRUE(heardThrough(messages_).empty()) << "no host installed: the service subscribes nowhere";
    host_.messages = &messages_;
    GuiHost::install(&host_);
    EXPECT_EQ(heardThrough(messages_), std::vector<int>{300});
    // The service left the messages as it went: a key sent now reaches no subscriber that is gone.
    messages_.sendMessage(new MsgKeyboardDown(301, 0), true);
    MessageEngine other;
    EXPECT_TRUE(heardThrough(other).empty()) << "only the host's messages are heard";
}

TEST_F(GuiHostTest, TheMoviesStepIsTheHostsInSeconds) {
    ScaleformModule module;
    module.FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(module.getFrameTime(), 0.0f) << "no host: the movies stand still";
    const float steps[] = {16.0f, 40.0f, 0.0f};
    GuiHost::install(&host_);
    for (float step : steps) {
        host_.step_ms = step;
        module.FrameMoveNoPhysic(FrameClock::frame());
        EXPECT_FLOAT_EQ(module.getFrameTime(), step * 0.001f) << step;
    }
}

namespace {
// A host whose every answer differs from the answers given without one.
class AnsweringHost final : public GuiHost {
public:
    MessageEngine* getMessageEngine() const override { return messages; }
    InputEngine* getInputEngine() const override { return input; }
    float movieFrameTimeMs() const override { return 25.0f; }
    bool isFullscreen() const override { return true; }
    double clockNow() const override { return -7.5; }
    float performanceMeasure(const std::string& phase) const override { return phase == "Render" ? 0.004f : 0.0f; }
    MessageEngine* messages = nullptr;
    InputEngine* input = nullptr;
};
}  // namespace

TEST_F(GuiHostTest, WithoutAHostTheAnswersAreNone) {
    GuiHost::install(nullptr);
    EXPECT_EQ(gui_host::messages(), nullptr);
    EXPECT_EQ(gui_host::input(), nullptr);
    EXPECT_EQ(gui_host::movieFrameTimeMs(), 0.0f);
    EXPECT_FALSE(gui_host::isFullscreen());
    EXPECT_EQ(gui_host::performanceMeasure("Render"), 0.0f);
    // The process's steady clock: positive and never going back.
    const double before = gui_host::clockNow();
    EXPECT_GT(before, 0.0);
    EXPECT_GE(gui_host::clockNow(), before);
}

TEST_F(GuiHostTest, AnInstalledHostGivesEveryAnswer) {
    AnsweringHost host;
    host.messages = &messages_;
    alignas(16) unsigned char input_stand_in[16];
    host.input = reinterpret_cast<InputEngine*>(input_stand_in);  // only passed on, never used
    GuiHost::install(&host);
    EXPECT_EQ(gui_host::messages(), &messages_);
    EXPECT_EQ(gui_host::input(), host.input);
    EXPECT_EQ(gui_host::movieFrameTimeMs(), 25.0f);
    EXPECT_TRUE(gui_host::isFullscreen());
    EXPECT_EQ(gui_host::clockNow(), -7.5);
    EXPECT_FLOAT_EQ(gui_host::performanceMeasure("Render"), 0.004f);
    EXPECT_EQ(gui_host::performanceMeasure("FrameMove"), 0.0f);
    GuiHost::install(nullptr);
}
