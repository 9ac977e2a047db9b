#include "Tarvisk/ProgramOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Tarvisk/GameMain.h"

namespace {
// The largest back buffer the device takes.
constexpr int kMaxSide = 8192;

// A whole decimal number in 1..kMaxSide, or 0.
int sideOf(const std::string& text) {
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kMaxSide ? value : 0;
}
}  // namespace

ParsedProgramOptions parseProgramOptions(const std::vector<std::string>& args) {
    ParsedProgramOptions parsed;
    ProgramOptions& o = parsed.options;
    o.words.push_back(args.empty() ? std::string("TarviskGame") : args[0]);
    for (size_t k = 1; k < args.size(); ++k) {
        std::string word = args[k];
        if (word.rfind("--", 0) != 0) {
            o.words.push_back(word);
            continue;
        }
        // "--width=W" and "--width W" alike.
        std::string value;
        bool inlineValue = false;
        if (size_t eq = word.find('='); eq != std::string::npos) {
            value = word.substr(eq + 1);
            word.resize(eq);
            inlineValue = true;
        }
        const bool takesValue = word == "--width" || word == "--height" || word == "--data";
        if (takesValue && !inlineValue) {
            if (k + 1 >= args.size()) {
                parsed.error = word + " needs a value";
                return parsed;
            }
            value = args[++k];
        } else if (!takesValue && inlineValue) {
            parsed.error = word + " takes no value";
            return parsed;
        }
        if (word == "--help") {
            o.help = true;
        } else if (word == "--version") {
            o.version = true;
        } else if (word == "--windowed" || word == "--fullscreen") {
            // The last choice counts, so a script's default can be overridden by the options after it.
            o.settings.fullscreen = word == "--fullscreen";
        } else if (word == "--width" || word == "--height") {
            const int side = sideOf(value);
            if (side == 0) {
                parsed.error =
                    word + " wants a whole number from 1 to " + std::to_string(kMaxSide) + ", not \"" + value + "\"";
                return parsed;
            }
            (word == "--width" ? o.settings.width : o.settings.height) = side;
        } else if (word == "--data") {
            if (value.empty()) {
                parsed.error = "--data needs a folder";
                return parsed;
            }
            o.data = value;
        } else {
            parsed.error = "unknown option \"" + word + "\"";
            return parsed;
        }
    }
    return parsed;
}

std::string programUsage() {
    return "Usage: TarviskGame [options] [+command value ...]\n"
           "\n"
           "Options:\n"
           "  --help            print this text and exit\n"
           "  --version         print the version and exit\n"
           "  --windowed        play in a window on the display\n"
           "  --fullscreen      play full screen on the display (of the two, the last given counts)\n"
           "  --width W         the picture's width in pixels (1 to 8192; default: game_settings.cfg)\n"
           "  --height H        the picture's height in pixels (1 to 8192; default: game_settings.cfg)\n"
           "  --data DIR        run in DIR, the folder that holds game_settings.cfg (default: the current one)\n"
           "\n"
           "Other words go to the game as they are, such as \"+connect_lobby <lobby>\" to join a lobby.\n"
           "Without --windowed or --fullscreen the window is shown only when PLATFORM_WINDOW_VISIBLE=1.\n";
}

void applySettingsOverrides(const SettingsOverrides& overrides, ApplicationSettings& settings) {
    if (overrides.fullscreen) settings.use_fullscreen_ = *overrides.fullscreen;
    if (overrides.width > 0) settings.resolution_width_ = overrides.width;
    if (overrides.height > 0) settings.resolution_height_ = overrides.height;
}

std::string dataFolderProblem(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return "\"" + folder + "\" cannot be found (" + std::strerror(errno) + ")";
    if (!S_ISDIR(info.st_mode)) return "\"" + folder + "\" is not a folder";
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        return "\"" + folder + "\" cannot be read (" + std::strerror(errno) + ")";
    return std::string();
}

int runProgram(const std::vector<std::string>& args, const char* version) {
    const ParsedProgramOptions parsed = parseProgramOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "TarviskGame: %s\n\n%s", parsed.error.c_str(), programUsage().c_str());
        return 2;
    }
    const ProgramOptions& o = parsed.options;
    if (o.help) {
        std::fputs(programUsage().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("TarviskGame %s\n", version);
        return 0;
    }
    if (!o.data.empty()) {
        std::string problem = dataFolderProblem(o.data);
        if (problem.empty() && chdir(o.data.c_str()) != 0) problem = "cannot enter \"" + o.data + "\"";
        if (!problem.empty()) {
            std::fprintf(stderr, "TarviskGame: --data: %s\n", problem.c_str());
            return 2;
        }
    }
    // Either choice means a person is playing: the window is shown on the display.
    if (o.settings.fullscreen) setenv("PLATFORM_WINDOW_VISIBLE", "1", 1);
    return startGame(o.words, o.settings);
}
