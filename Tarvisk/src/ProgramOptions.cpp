/*
 * Turns the command line into a running game: the words are parsed into options, a working folder
 * is chosen and entered, and startGame takes over with the remaining words and the overrides. An
 * installed program first gets its per-user folders, media links and settings file prepared, while
 * --data names the folder directly and skips that. Problems travel as text, an empty string
 * meaning none, and runProgram prints them and returns 2. The folder must be entered before
 * startGame, because the game's paths are relative to it.
 */
#include "Tarvisk/ProgramOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Tarvisk/GameMain.h"

namespace {
// A name in double quotes, built by appending (GCC 12 warns falsely about a literal added to a temporary).
std::string quoted(const std::string& name) {
    std::string text;
    text.reserve(name.size() + 2);
    text.append(1, '"').append(name).append(1, '"');
    return text;
}

// The largest back buffer the device takes.
constexpr int kMaxSide = 8192;

// A whole decimal number in 1..kMaxSide, or 0.
int sideOf(const std::string& text) {
    // At most five digits, so the sum below stays under 100000 and cannot overflow. Leading zeros
    // count as digits: "00800" gives 800, "000800" gives 0.
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    // 0 doubles as the failure value, which works because no side may be 0.
    return value >= 1 && value <= kMaxSide ? value : 0;
}
}  // namespace

// Walks the words once and stops at the first error, leaving the options read so far in the
// result. Words without a leading "--" are kept in their order for the game, behind the program's
// name.
ParsedProgramOptions parseProgramOptions(const std::vector<std::string>& args) {
    ParsedProgramOptions parsed;
    ProgramOptions& o = parsed.options;
    o.words.push_back(args.empty() ? std::string("TarviskGame") : args[0]);
    for (size_t k = 1; k < args.size(); ++k) {
        std::string word = args[k];
        // The one short option, as most programs take it.
        if (word == "-h") {
            o.help = true;
            continue;
        }
        if (word.rfind("--", 0) != 0) {
            o.words.push_back(word);
            continue;
        }
        // "--width=W" and "--width W" alike.
        std::string value;
        // Tells "--data=", an empty value that was given, from "--data" with nothing after it; the
        // two get different errors.
        bool inlineValue = false;
        // Only the first "=" splits, so "--data=/a=b" gives the folder "/a=b". The value is copied
        // out before the word is cut down to the option's name.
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
            // Steps over the value so that the loop does not read it as a word of its own.
            // Whatever follows is taken, even another option: "--width --height" fails with
            // "--height" as the bad number.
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
           "  -h, --help        print this text and exit\n"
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

// Has to run after prepareApplicationSettings, which sets these paths to fixed values and would
// undo the overrides. An unset fullscreen, a size of 0 and an empty path each mean "not given" and
// leave the setting alone.
void applySettingsOverrides(const SettingsOverrides& overrides, ApplicationSettings& settings) {
    if (overrides.fullscreen) settings.use_fullscreen_ = *overrides.fullscreen;
    if (overrides.width > 0) settings.resolution_width_ = overrides.width;
    if (overrides.height > 0) settings.resolution_height_ = overrides.height;
    if (!overrides.userdata_path.empty()) settings.userdata_path_ = overrides.userdata_path;
    if (!overrides.dlc_path.empty()) settings.dlc_path_ = overrides.dlc_path;
    if (!overrides.pmedia_path.empty()) settings.pmedia_path_ = overrides.pmedia_path;
}

namespace {
namespace fs = std::filesystem;

// One XDG variable: its value when set and not empty, which must then be an absolute path; else the fallback.
std::string xdgFolder(const char* variable, const std::string& home, const char* fallback, std::string& problem) {
    const char* value = std::getenv(variable);
    if (value && *value) {
        if (value[0] != '/') {
            problem = std::string(variable) + " is \"" + value + "\", not an absolute path";
            return std::string();
        }
        return value;
    }
    if (home.empty()) {
        problem = std::string("neither ") + variable + " nor HOME is set";
        return std::string();
    }
    return home + "/" + fallback;
}

// Makes the folder (and those above it); the reason when it cannot be had as a folder.
bool makeFolder(const fs::path& folder, std::string& problem) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The folder itself decides, not the error code: one that already exists is fine, and the
    // error only adds its reason to the message.
    if (!fs::is_directory(folder)) {
        problem = quoted(folder.string()) + " cannot be made a folder" + (error ? " (" + error.message() + ")" : "");
        return false;
    }
    return true;
}

// A link at `at` to `target`, replacing a link that points elsewhere.
bool linkTo(const fs::path& target, const fs::path& at, std::string& problem) {
    std::error_code error;
    // The link test comes before the existence test because exists() follows links: a link whose
    // target is gone would look like a free name, and creating the new link would then fail.
    if (fs::is_symlink(at, error)) {
        if (fs::read_symlink(at, error) == target) return true;
        // Removes the link alone, never what it points to. If that fails, the name stays taken and
        // the creation below reports it.
        fs::remove(at, error);
    } else if (fs::exists(at, error)) {
        problem = quoted(at.string()) + " is in the way of the link to the shipped media";
        return false;
    }
    fs::create_directory_symlink(target, at, error);
    if (error) {
        problem = "cannot link \"" + at.string() + "\" to \"" + target.string() + "\" (" + error.message() + ")";
        return false;
    }
    return true;
}
}  // namespace

// Expects an empty problem on entry. The first variable that fails ends the chain, so its message
// is kept and the folders after it stay empty.
UserFolders userFolders(std::string& problem) {
    const char* homeValue = std::getenv("HOME");
    // A relative HOME is treated as unset, which matters only for XDG variables that are
    // themselves unset or empty.
    const std::string home = homeValue && homeValue[0] == '/' ? homeValue : "";
    UserFolders f;
    f.data = xdgFolder("XDG_DATA_HOME", home, ".local/share", problem);
    if (problem.empty()) f.config = xdgFolder("XDG_CONFIG_HOME", home, ".config", problem);
    if (problem.empty()) f.cache = xdgFolder("XDG_CACHE_HOME", home, ".cache", problem);
    if (problem.empty()) f.state = xdgFolder("XDG_STATE_HOME", home, ".local/state", problem);
    return f;
}

std::string installedShareFolder(const std::string& programPath) {
    std::error_code error;
    // Links are resolved first, so a program started through a link is judged by where it really
    // lies: /usr/bin/TarviskGame leads to /usr/share/tarvisk.
    const fs::path program = fs::canonical(programPath, error);
    if (error || program.parent_path().filename() != "bin") return std::string();
    const fs::path share = program.parent_path().parent_path() / "share" / "tarvisk";
    return fs::is_directory(share / "Tarvisk" / "media", error) ? share.string() : std::string();
}

// Returns the folder to run in, or an empty string with the problem set. The overrides are filled
// in only after every step has succeeded.
std::string prepareInstalledRun(const std::string& share, const UserFolders& folders, SettingsOverrides& overrides,
                                std::string& problem) {
    const fs::path shipped(share);
    const fs::path config = fs::path(folders.config) / "tarvisk";
    const fs::path data = fs::path(folders.data) / "tarvisk";
    const fs::path cache = fs::path(folders.cache) / "tarvisk";
    // The working folder keeps the layout the game's relative paths expect: media one folder up.
    const fs::path state = fs::path(folders.state) / "tarvisk";
    // From here "../media/" is state/Tarvisk/media and "../../Korvane/media/" is
    // state/Korvane/media, the two places linked below.
    const fs::path work = state / "Tarvisk" / "bin";
    // The folders come before the links, whose parents, state/Tarvisk and state/Korvane, must
    // exist by then.
    if (!makeFolder(config, problem) || !makeFolder(data / "userdata", problem) || !makeFolder(data / "dlc", problem) ||
        !makeFolder(cache / "pmedia", problem) || !makeFolder(work, problem) ||
        !makeFolder(state / "Korvane", problem)) {
        return std::string();
    }
    if (!linkTo(shipped / "Tarvisk" / "media", state / "Tarvisk" / "media", problem) ||
        !linkTo(shipped / "Korvane" / "media", state / "Korvane" / "media", problem)) {
        return std::string();
    }
    const fs::path settings = config / "game_settings.cfg";
    std::error_code error;
    // Copied only when absent, so the player's own changes survive later starts.
    if (!fs::exists(settings, error)) {
        fs::copy_file(shipped / "Tarvisk" / "bin" / "game_settings.cfg", settings, error);
        if (error) {
            problem = "cannot copy the shipped settings to \"" + settings.string() + "\" (" + error.message() + ")";
            return std::string();
        }
    }
    overrides.settings_file = settings.string();
    // The closing slash matches the form of the built-in paths, such as "../bin/dlc/".
    overrides.userdata_path = (data / "userdata").string() + "/";
    overrides.dlc_path = (data / "dlc").string() + "/";
    overrides.pmedia_path = (cache / "pmedia").string() + "/";
    return work.string();
}

std::string dataFolderProblem(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return quoted(folder) + " cannot be found (" + std::strerror(errno) + ")";
    if (!S_ISDIR(info.st_mode)) return quoted(folder) + " is not a folder";
    // Reading lists the folder and execute permission lets the process enter it; both are
    // required.
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        return quoted(folder) + " cannot be read (" + std::strerror(errno) + ")";
    return std::string();
}

int runProgram(const std::vector<std::string>& args, const char* version) {
    const ParsedProgramOptions parsed = parseProgramOptions(args);
    // Errors come before --help and --version, so "--help --bogus" returns 2 and prints the usage
    // to stderr.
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
    // A copy, since the parsed options are const and an installed run adds its own paths and
    // settings file.
    SettingsOverrides overrides = o.settings;
    std::string folder = o.data;
    if (folder.empty()) {
        // Installed, the game keeps what it writes in the user's folders; from the source tree, beside itself.
        const std::string share = installedShareFolder("/proc/self/exe");
        if (!share.empty()) {
            std::string problem;
            const UserFolders folders = userFolders(problem);
            if (problem.empty()) folder = prepareInstalledRun(share, folders, overrides, problem);
            if (!problem.empty()) {
                std::fprintf(stderr, "TarviskGame: the user's folders: %s\n", problem.c_str());
                return 2;
            }
        }
    }
    // Still empty when the program is not installed and --data was not given: the game then runs
    // in the current folder.
    if (!folder.empty()) {
        std::string problem = dataFolderProblem(folder);
        if (problem.empty() && chdir(folder.c_str()) != 0) problem = "cannot enter \"" + folder + "\"";
        if (!problem.empty()) {
            std::fprintf(stderr, "TarviskGame: --data: %s\n", problem.c_str());
            return 2;
        }
    }
    // Either choice means a person is playing: the window is shown on the display.
    if (o.settings.fullscreen) setenv("PLATFORM_WINDOW_VISIBLE", "1", 1);
    return startGame(o.words, overrides);
}
