/*
 * Checks the program's start-up from its command line to the folders an installed run uses.
 * Parsing yields an error text, empty on success, beside the options: the words left for the game
 * and a set of overrides whose fields stay empty unless named. Those overrides are then laid over
 * the application settings, and preparing an installed run fills in paths on the same type.
 * Problems come back as text, which the tests compare, while runProgram is judged by its exit
 * code. The environment tests change variables of the whole process, so they restore them on
 * leaving.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Tarvisk/ProgramOptions.h"
#include "TestSupport/TempFolder.h"

namespace {

TEST(ProgramOptions, OptionsAreTakenOutAndTheGamesOwnWordsPassInTheirOrder) {
    // Both ways of giving a value are mixed here, "--width 800" and "--height=600". The 800 is
    // used up with its option, while 42 follows a word that is no option and so stays among the
    // words.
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
    // Not mentioned is different from switched off: the field has no value at all, which lets the
    // configured setting stand.
    EXPECT_FALSE(none.options.settings.fullscreen.has_value());
    EXPECT_FALSE(none.options.help || none.options.version);
    EXPECT_EQ(none.options.words, std::vector<std::string>{"game"});
}

// The numbers sit just outside the range of 1 to 8192, or fail as a whole, like "12a". "-5" after
// --width is read as its value, not as another option, so the message is about the number.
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
    // False is a value like any other here and must replace the true set above. An override that
    // only acted when true would fail this.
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
    // rfind with position 0 can only match at the very start, so this is a prefix test: 0 when the
    // message begins this way, npos otherwise. Whatever follows the prefix is left open.
    EXPECT_EQ(
        dataFolderProblem(folder.path() + "/missing").rfind("\"" + folder.path() + "/missing\" cannot be found", 0),
        0u);
}

TEST(ProgramOptions, HelpAndVersionEndAtOnceAndAnUnknownOptionEndsWithCodeTwo) {
    EXPECT_EQ(runProgram({"game", "--help"}, "1.2.3"), 0);
    // -h is --help; it ends the program before the game starts, whatever follows it.
    EXPECT_EQ(runProgram({"game", "-h"}, "1.2.3"), 0);
    EXPECT_EQ(runProgram({"game", "+connect_lobby", "42", "-h"}, "1.2.3"), 0);
    // Parsing goes on past -h: the flag is set and the word after it is still kept.
    const ParsedProgramOptions shortHelp = parseProgramOptions({"game", "-h", "use_testcases"});
    EXPECT_TRUE(shortHelp.options.help);
    EXPECT_EQ(shortHelp.options.words, (std::vector<std::string>{"game", "use_testcases"}));
    EXPECT_EQ(runProgram({"game", "--version"}, "1.2.3"), 0);
    EXPECT_EQ(runProgram({"game", "--bogus"}, "1.2.3"), 2);
    EXPECT_EQ(runProgram({"game", "--data", "/nonexistent/folder"}, "1.2.3"), 2);
    EXPECT_NE(programUsage().find("--fullscreen"), std::string::npos);
}

}  // namespace

namespace {

// Sets environment variables for one test and puts the old values back whichever way it leaves.
class ProgramOptionsScopedEnvironment {
public:
    // A null value unsets the variable. The old value is copied into a string before the change,
    // since the pointer from getenv may not outlive a setenv.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ProgramOptionsScopedEnvironment() {
        // Newest first, so a variable set several times ends at its first saved value.
        // XDG_CACHE_HOME set to "", then "cache", then null saves the original, "" and "cache";
        // undone oldest first, it would be left at "cache".
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            it->had ? setenv(it->name.c_str(), it->value.c_str(), 1) : unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name;
        // Tells a variable that was set to an empty text from one that was not set, as both save
        // an empty value.
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(ProgramOptions, TheUserFoldersFollowTheXdgVariablesAndTheirFallbacksUnderHome) {
    ProgramOptionsScopedEnvironment env;
    env.set("HOME", "/home/kestrel");
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CONFIG_HOME", "/etc/kestrel-config");
    // Set but empty counts as unset, so the cache folder falls back to the one under HOME.
    env.set("XDG_CACHE_HOME", "");
    env.set("XDG_STATE_HOME", nullptr);
    std::string problem;
    UserFolders f = userFolders(problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(f.data, "/home/kestrel/.local/share");
    EXPECT_EQ(f.config, "/etc/kestrel-config");
    EXPECT_EQ(f.cache, "/home/kestrel/.cache");
    EXPECT_EQ(f.state, "/home/kestrel/.local/state");

    env.set("XDG_CACHE_HOME", "cache");
    userFolders(problem);
    EXPECT_EQ(problem, "XDG_CACHE_HOME is \"cache\", not an absolute path");

    // Cleared so that the text checked next can't be left over from the call before.
    problem.clear();
    env.set("XDG_CACHE_HOME", nullptr);
    env.set("HOME", nullptr);
    userFolders(problem);
    EXPECT_EQ(problem, "neither XDG_DATA_HOME nor HOME is set");
}

TEST(ProgramOptions, AnInstalledRunGetsItsFoldersAndKeepsThePlayersSettings) {
    TempFolder root("installed_run");
    root.write("share/Tarvisk/bin/game_settings.cfg", "UseFullscreen = false\n");
    root.write("share/Tarvisk/media/log.cfg", "LOADING\n");
    root.write("share/Korvane/media/readme.txt", "media\n");
    const UserFolders folders{root / "data", root / "config", root / "cache", root / "state"};
    SettingsOverrides o;
    std::string problem;
    const std::string work = prepareInstalledRun(root / "share", folders, o, problem);
    ASSERT_EQ(problem, "");
    // The work folder repeats the share's Tarvisk/bin below the state folder, so ../media and
    // ../../Korvane/media lead to the same files from either.
    EXPECT_EQ(work, root / "state/tarvisk/Tarvisk/bin");
    EXPECT_EQ(o.settings_file, root / "config/tarvisk/game_settings.cfg");
    EXPECT_EQ(o.userdata_path, root / "data/tarvisk/userdata/");
    EXPECT_EQ(o.pmedia_path, root / "cache/tarvisk/pmedia/");
    // The media are seen where the game's relative paths look for them.
    EXPECT_EQ(root.read("state/tarvisk/Tarvisk/media/log.cfg"), "LOADING\n");
    EXPECT_EQ(root.read("state/tarvisk/Korvane/media/readme.txt"), "media\n");

    // The player's own settings survive the next start.
    root.write("config/tarvisk/game_settings.cfg", "UseFullscreen = true\n");
    SettingsOverrides again;
    EXPECT_EQ(prepareInstalledRun(root / "share", folders, again, problem), work);
    EXPECT_EQ(root.read("config/tarvisk/game_settings.cfg"), "UseFullscreen = true\n");

    // A folder that cannot be made is named.
    root.write("blocked", "a file");
    // The data folder is now a plain file, so no folder can be made below it. The call answers
    // with an empty work path and puts the reason in problem.
    const UserFolders blocked{root / "blocked", root / "config", root / "cache", root / "state"};
    SettingsOverrides third;
    EXPECT_EQ(prepareInstalledRun(root / "share", blocked, third, problem), "");
    EXPECT_NE(problem.find("cannot be made a folder"), std::string::npos) << problem;
}

}  // namespace
