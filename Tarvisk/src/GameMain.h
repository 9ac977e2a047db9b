// The program's entry and its fixed order of start-up, main loop and shutdown.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "EngineSettings/ApplicationSettings.h"
#include "EngineCore/GameStateOptions.h"
#include "Tarvisk/ProgramOptions.h"

// Through the system's ANSI code page; an empty result for a conversion of 0 bytes.
std::string wideToNarrow(const std::u16string& wide);
// The process's command line as narrow words, the program path first; empty
// when the line cannot be split.
std::vector<std::string> commandLineWords();

// Crash-handler set-up and the structured-exception guard around runGame:
// runGame's result, or -1 when the guard handled an exception.
int runWithCrashHandler(std::vector<std::string> words, const SettingsOverrides& overrides = {});
// Start-up, main loop and shutdown: 0 after a normal shutdown, 1 when the
// Steam warning was answered with Abort or Retry. The overrides apply over the settings file.
int runGame(std::vector<std::string> words, const SettingsOverrides& overrides = {});

// The game's version, set once in the build (the project's version): --version, the log and the crash traces.
const char* gameVersion();

// The application settings in their three layers: defaults, the file
// "game_settings.cfg", then the fixed values (the version among them). Returns
// whether the settings file was read. An installed game names other files and folders in `places`.
bool prepareApplicationSettings(ApplicationSettings& settings, const std::vector<std::string>& words,
                                const SettingsOverrides& places = {});
// "use_testcases" and "perf_hud" ("true") for the words exactly so spelt.
GameStateOptions firstStateOptions(const std::vector<std::string>& words);

// The expected digest of the start-up package, a build setting (empty: the
// package is registered without a digest check).
extern const char* const kStartupPackageDigest;

// SIGTERM, SIGINT and SIGHUP ask the game to end: the main loop quits at its next frame and the sound is shut
// down first, so that its recording is whole; whatever still runs 1.5 s after the signal ends the process.
void installTerminationHandlers();
// The termination signal received, 0 for none.
int terminationSignal();

// The start-up log, the main thread's name, the termination handlers, then runWithCrashHandler.
int startGame(std::vector<std::string> words, const SettingsOverrides& overrides);
// startGame with the process's command line as it is.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
