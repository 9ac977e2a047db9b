// The program's own command-line options, read before the game starts. Every word that is not one of them
// ("+connect_lobby" and its lobby, "use_testcases", ...) is handed to the game as it was, in its order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Engine/ApplicationSettings.h"

// What the options change in the settings read from "game_settings.cfg".
struct SettingsOverrides {
    std::optional<bool> fullscreen;  // --windowed or --fullscreen
    int width = 0;                   // --width, 0: the file's
    int height = 0;                  // --height, 0: the file's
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

// The process entry: options, then the game. The exit code: 0 for --help and --version, 2 for a line not
// understood or a data folder that cannot be used (the reason on the error stream), else the game's.
int runProgram(const std::vector<std::string>& args, const char* version);
