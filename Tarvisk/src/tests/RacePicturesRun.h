// The first race's pictures and log, as the suites that read them share them: the race is played once per build of
// the game and its media (race_pictures_run.sh) and kept in a cache, so each suite reads the same files.
#pragma once

#ifdef TARVISK_GAME_PROGRAM

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "TestSupport/CachedProgramRun.h"
#include "TestSupport/RunProgram.h"

namespace race_pictures {

namespace fs = std::filesystem;

constexpr int kFrames = 900;  // the race has run about 14 s by then, to well over 100 km/h
// A picture numbered P shows the HUDs as the update logged at frame P - loading frames + 2 left them: the presents
// are counted two ahead of the engine's frame (measured on the run, the same for every picture; a lead of 0 or 1
// misreads the accelerating car's speed by more than 1 km/h).
constexpr long long kPictureLead = 2;

inline std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }
// The OCR engine's command, one thread a picture: its OpenMP team, one thread a core, waits spinning for threads the
// machine does not run while many tests read pictures side by side (one picture took 98 s and 20 processor-seconds
// on a busy machine instead of 0.2 s).
constexpr const char* kOneThreadTesseract = "OMP_THREAD_LIMIT=1 tesseract ";

inline CachedProgramRun play() {
    const fs::path source = fs::path(TARVISK_TEST_SOURCE_DIR) / "../..";
    const fs::path script = source / "Tarvisk/src/program/tests/race_pictures_run.sh";
    return runCached(
        RACE_PICTURES_CACHE,
        {TARVISK_GAME_PROGRAM, script, source / "Tarvisk/media", source / "Korvane/media", source / "Tarvisk/bin"},
        [&](const fs::path& folder, std::string& out) {
            int status = 0;
            out = runProgram("sh " + quoted(script) + " " + quoted(TARVISK_GAME_PROGRAM) + " " + quoted(source) + " " +
                                 quoted(folder) + " " + std::to_string(kFrames),
                             status);
            return status;
        });
}

// Where the race starts in the run's log: the frame the playing state began and the pictures the loading screen
// presented before it (picture = frame + these).
struct RaceStart {
    long long loading_frames = -1;
    unsigned playing_frame = 0;

    // Takes the start from a line of the log; false for any other line.
    bool read(const std::string& line) {
        const std::string playing = "event states EventPlayingState (frame ";
        const size_t at = line.find(playing);
        unsigned frame = 0;
        long long loading = 0;
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at + playing.size(), "%u, loading frames %lld)", &frame, &loading) != 2)
            return false;
        playing_frame = frame;
        loading_frames = loading;
        return true;
    }
};

// The engine frame whose update a picture shows, or -1 for a file that is not one of the run's pictures.
inline long long frameOf(const fs::path& picture, long long loadingFrames, unsigned* number = nullptr) {
    unsigned n = 0;
    if (std::sscanf(picture.filename().c_str(), "frame_%u.png", &n) != 1) return -1;
    if (number) *number = n;
    return static_cast<long long>(n) - loadingFrames + kPictureLead;
}

// A folder of the test's own for cut pictures, gone on every way out of the test.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
        : path_(fs::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace race_pictures

#endif
