// The driver's "Wrong way!" where a player meets it: the game played from its start screen as the first race is,
// but the player's car, once on the grid, turns round on the start straight and drives back through the start
// line (wrong_way.input). The race's own logged positions show the car crossing the start gate against the
// track's way before the box says it, and tesseract reads the words in the box on the pictures taken while it is
// up. The run is played once per build of the game and its media and kept in a cache.
#ifdef TARVISK_GAME_PROGRAM

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "MessageBoxReading.h"
#include "RacePicturesRun.h"
#include "TestSupport/CachedProgramRun.h"
#include "TestSupport/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace race_pictures;
using namespace message_box;

// The car drives back through the start line about 7 s into the race (frame 640); the box shows it for 3 s.
constexpr int kWrongWayFrames = 800;
// A picture every third of a second, so that each message's 3 s in the box are seen several times.
constexpr int kWrongWayPictureEvery = 10;
const char* const kWrongWay = "Wrong way!";

CachedProgramRun playWrongWay() {
    const fs::path source = fs::path(TARVISK_TEST_SOURCE_DIR) / "../..";
    const fs::path script = source / "Tarvisk/src/program/tests/race_pictures_run.sh";
    const fs::path input = source / "Tarvisk/media/input/wrong_way.input";
    return runCached(WRONG_WAY_PICTURES_CACHE,
                     {TARVISK_GAME_PROGRAM, script, input, source / "Tarvisk/media", source / "Korvane/media",
                      source / "Tarvisk/bin"},
                     [&](const fs::path& folder, std::string& out) {
                         int status = 0;
                         out = runProgram("sh " + quoted(script) + " " + quoted(TARVISK_GAME_PROGRAM) + " " +
                                              quoted(source) + " " + quoted(folder) + " " +
                                              std::to_string(kWrongWayFrames) + " " + quoted(input) + " " +
                                              std::to_string(kWrongWayPictureEvery),
                                          status);
                         return status;
                     });
}

// The player's place on the ground at each logged race time, and the start gate's line (its posts' x).
struct Track {
    std::vector<std::pair<double, double>> player_x;  // (race time, x)
    double gate_x = 0.0;
    bool gate_seen = false;
    // The race time at which the player's car first crossed the start gate's line going down x (the track
    // leaves the start line along +x), or -1.
    double backThroughTheStart() const {
        for (size_t i = 1; i < player_x.size(); ++i)
            if (player_x[i - 1].second >= gate_x && player_x[i].second < gate_x) return player_x[i].first;
        return -1.0;
    }
};

Track readTrack(const fs::path& path) {
    Track track;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        double x0 = 0, z0 = 0, x1 = 0, z1 = 0, t = 0, x = 0, z = 0;
        if (const size_t at = line.find("RaceTrack: start gate from ("); at != std::string::npos) {
            if (std::sscanf(line.c_str() + at, "RaceTrack: start gate from (%lf, %lf) to (%lf, %lf)", &x0, &z0, &x1,
                            &z1) == 4) {
                track.gate_x = 0.5 * (x0 + x1);
                track.gate_seen = true;
            }
            continue;
        }
        const size_t cars = line.find("RaceTrack: cars at ");
        const size_t player = line.find(" Player=(");
        if (cars == std::string::npos || player == std::string::npos) continue;
        if (std::sscanf(line.c_str() + cars, "RaceTrack: cars at %lf s:", &t) == 1 &&
            std::sscanf(line.c_str() + player, " Player=(%lf, %lf)", &x, &z) == 2)
            track.player_x.emplace_back(t, x);
    }
    return track;
}

// The race's clock starts with the playing state and runs at the run's 30 frames a second: a message's race time
// is its frame's distance from that state's.
constexpr double kFramesPerSecond = 30.0;

TEST(WrongWayPicturesTest, TurningRoundOnTheStartStraightShowsWrongWayInTheBox) {
    if (std::system("command -v tesseract >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tesseract or ImageMagick is not installed (scripts/setup.sh installs both)";
    const CachedProgramRun run = playWrongWay();
    ASSERT_EQ(run.status, 0) << run.output;
    const MessageLog log = readLog(run.folder / "run.log");
    ASSERT_GE(log.loading_frames, 0) << "the race never started";
    const Track track = readTrack(run.folder / "run.log");
    ASSERT_TRUE(track.gate_seen) << "the start gate was not logged";

    std::vector<unsigned> wrongWays;
    for (const auto& [frame, text] : log.messages)
        if (text == kWrongWay) wrongWays.push_back(frame);
    ASSERT_FALSE(wrongWays.empty()) << "the box never said \"" << kWrongWay << "\"";
    // Each frame the box took it, for the run's record (the picture is that frame plus the loading frames,
    // less the presents' lead).
    for (unsigned frame : wrongWays)
        std::cout << "\"" << kWrongWay << "\" at frame " << frame << ", picture frame_"
                  << (frame + log.loading_frames - kPictureLead) << ".png\n";

    // Said only once the car had driven back through the start line, and not long after.
    const double crossed = track.backThroughTheStart();
    ASSERT_GE(crossed, 0.0) << "the car never drove back through the start line";
    const double said = (static_cast<double>(wrongWays.front()) - log.playing_frame) / kFramesPerSecond;
    EXPECT_GE(said, crossed - 0.1) << "the box said it before the car turned back through the gate";
    EXPECT_LE(said, crossed + 1.0) << "the box was late";

    // The box's words on the pictures taken while it is up.
    const ScratchFolder cuts("wrong_way_");
    int read = 0, exact = 0;
    std::ostringstream table;
    for (const auto& entry : fs::directory_iterator(run.folder / "frames")) {
        unsigned picture = 0;
        const long long frame = frameOf(entry.path(), log.loading_frames, &picture);
        if (frame <= static_cast<long long>(log.playing_frame) || frame + 1 >= log.loop_frames) continue;
        auto shown = log.messages.upper_bound(static_cast<unsigned>(frame));
        if (shown == log.messages.begin()) continue;
        const auto next = shown;
        --shown;
        if (shown->second != kWrongWay) continue;
        const unsigned since = static_cast<unsigned>(frame) - shown->first;
        if (since < kMargin || since + kMargin > kShownFrames) continue;
        if (next != log.messages.end() && next->first < static_cast<unsigned>(frame) + kMargin) continue;
        const std::string seen = readBox(entry.path(), cuts.path());
        table << "picture " << picture << " (frame " << frame << "): read \"" << seen << "\"\n";
        ++read;
        exact += letters(seen) == letters(kWrongWay) ? 1 : 0;
        EXPECT_LE(editDistance(letters(seen), letters(kWrongWay)), kMisreadLetters)
            << "picture " << picture << " read \"" << seen << "\"";
    }
    std::cout << table.str();
    EXPECT_GE(read, 3) << "few pictures caught the message:\n" << table.str();
    EXPECT_GE(2 * exact, read) << "most readings are not the message:\n" << table.str();
}

}  // namespace

#endif
