#include <gtest/gtest.h>

#include "Tarvisk/ProgramOptions.h"
#include "TestSupport/TempFolder.h"

namespace {

TEST(ProgramOptions, OptionsAreTakenOutAndTheGamesOwnWordsPassInTheirOrder) {
    const ParsedProgramOptions p = parseProgramOptions(
        {"game", "--fullscreen", "+connect_lobby", "42", "--width", "800", "--height=600", "use_testcases"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.words, (std::vector<std::string>{"game", "+connect_lobby", "42", "use_testcases"}));
    ASSERT_TRUE(p.options.settings.fullscreen.has_value());
    EXPECT_TRUE(*p.options.settings.fullscreen);
    EXPECT_EQ(p.options.settings.width, 800);
    EXPECT_EQ(p.options.settings.height, 600);

    const ParsedProgramOptions none = parseProgramOptions({"game"});
    EXPECT_EQ(none.error, "");
    EXPECT_FALSE(none.options.settings.fullscreen.has_value());
    EXPECT_FALSE(none.options.help || none.options.version);
    EXPECT_EQ(none.options.words, std::vector<std::string>{"game"});
}

TEST(ProgramOptions, ALineNotUnderstoodSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"game", "--bogus"}, "unknown option \"--bogus\""},
        {{"game", "--width"}, "--width needs a value"},
        {{"game", "--width", "0"}, "--width wants a whole number from 1 to 8192, not \"0\""},
        {{"game", "--height", "8193"}, "--height wants a whole number from 1 to 8192, not \"8193\""},
        {{"game", "--width=12a"}, "--width wants a whole number from 1 to 8192, not \"12a\""},
        {{"game", "--width", "-5"}, "--width wants a whole number from 1 to 8192, not \"-5\""},
        {{"game", "--help=yes"}, "--help takes no value"},
        {{"game", "--data="}, "--data needs a folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(parseProgramOptions(c.args).error, c.error) << c.args.back();
}

TEST(ProgramOptions, TheLastOfWindowedAndFullscreenCounts) {
    const ParsedProgramOptions p = parseProgramOptions({"game", "--windowed", "--fullscreen"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(*p.options.settings.fullscreen);
    EXPECT_FALSE(*parseProgramOptions({"game", "--fullscreen", "--windowed"}).options.settings.fullscreen);
}

TEST(ProgramOptions, OverridesReplaceOnlyWhatTheyName) {
    ApplicationSettings s;
    s.use_fullscreen_ = true;
    s.resolution_width_ = 1280;
    s.resolution_height_ = 720;
    applySettingsOverrides(SettingsOverrides{}, s);
    EXPECT_TRUE(s.use_fullscreen_);
    EXPECT_EQ(s.resolution_width_, 1280);
    SettingsOverrides o;
    o.fullscreen = false;
    o.height = 480;
    applySettingsOverrides(o, s);
    EXPECT_FALSE(s.use_fullscreen_);
    EXPECT_EQ(s.resolution_width_, 1280);
    EXPECT_EQ(s.resolution_height_, 480);
}

TEST(ProgramOptions, TheDataFolderMustBeAFolderThatCanBeRead) {
    TempFolder folder("program_options");
    folder.write("game_settings.cfg", "UseFullscreen = false\n");
    const std::string file = folder / "game_settings.cfg";
    EXPECT_EQ(dataFolderProblem(folder.path()), "");
    EXPECT_EQ(dataFolderProblem(file), "\"" + file + "\" is not a folder");
    EXPECT_EQ(
        dataFolderProblem(folder.path() + "/missing").rfind("\"" + folder.path() + "/missing\" cannot be found", 0),
        0u);
}

TEST(ProgramOptions, HelpAndVersionEndAtOnceAndAnUnknownOptionEndsWithCodeTwo) {
    EXPECT_EQ(runProgram({"game", "--help"}, "1.2.3"), 0);
    EXPECT_EQ(runProgram({"game", "--version"}, "1.2.3"), 0);
    EXPECT_EQ(runProgram({"game", "--bogus"}, "1.2.3"), 2);
    EXPECT_EQ(runProgram({"game", "--data", "/nonexistent/folder"}, "1.2.3"), 2);
    EXPECT_NE(programUsage().find("--fullscreen"), std::string::npos);
}

}  // namespace
