// The program's own command-line options, read before the game starts. Every word that is not one of them
// ("+connect_lobby" and its lobby, "use_testcases", ...) is handed to the game as it was, in its order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "EngineSettings/ApplicationSettings.h"

// What the options change in the settings read from "game_settings.cfg", and where an installed game keeps
// its files (empty: the places beside the program's folder, as in the source tree).
struct SettingsOverrides {
    std::optional<bool> fullscreen;  // --windowed or --fullscreen
    int width = 0;                   // --width, 0: the file's
    int height = 0;                  // --height, 0: the file's
    std::string settings_file;       // "game_settings.cfg"
    std::string userdata_path;       // "../bin/userdata/"
    std::string dlc_path;            // "../bin/dlc/"
    std::string pmedia_path;         // "../pmedia/"
};

struct ProgramOptions {
    bool help = false;
    bool version = false;
    SettingsOverrides settings;
    std::string data;                // --data: the folder the game runs in
    std::vector<std::string> words;  // the program's path, then the game's own words
};

struct ParsedProgramOptions {
    ProgramOptions options;
    std::string error;  // empty when the line was understood
};

// Reads the words of the command line, the program's path first.
ParsedProgramOptions parseProgramOptions(const std::vector<std::string>& args);
// The text of --help.
std::string programUsage();
void applySettingsOverrides(const SettingsOverrides& overrides, ApplicationSettings& settings);
// Checks that --data names a folder the game can enter and read; the reason when not.
std::string dataFolderProblem(const std::string& folder);

// The user's folders of the XDG base directories: each variable when set (it must be absolute), else its
// fallback under HOME.
struct UserFolders {
    std::string data, config, cache, state;
};
// The folders, or the reason they cannot be had (a relative variable, no HOME).
UserFolders userFolders(std::string& problem);

// An installed game: its program in <prefix>/bin, its shipped files in <prefix>/share/tarvisk. Empty when the
// program does not run from an installed place.
std::string installedShareFolder(const std::string& programPath);
// Makes the user's folders for an installed game and points the overrides at them: the settings file under the
// config folder (the shipped one copied the first time), saves under the data folder, caches under the cache
// folder, and the working folder (log, crash traces) under the state folder, with the shipped media linked
// beside it. Returns the working folder, or "" with the reason.
std::string prepareInstalledRun(const std::string& share, const UserFolders& folders, SettingsOverrides& overrides,
                                std::string& problem);

// The process entry: options, then the game. The exit code: 0 for --help and --version, 2 for a line not
// understood or a data folder that cannot be used (the reason on the error stream), else the game's.
int runProgram(const std::vector<std::string>& args, const char* version);
