// The first race's pictures read by tesseract: the number under the driver's speed dial is the car's own speed,
// as the game logged it in m/s, times 3.6, to one km/h. The race is played once per build of the game and its
// media (race_pictures_run.sh); a repeated test reads the same files.
#ifdef TARVISK_GAME_PROGRAM

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "RacePicturesRun.h"
#include "TestSupport/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace race_pictures;

// The middle of the number's field under the dial, on the run's 640 x 360 pictures: room for three digits.
constexpr int kFieldX = 288, kFieldY = 319, kFieldWidth = 64, kFieldHeight = 20;

struct RaceLog : RaceStart {
    std::map<unsigned, double> speed;  // m/s by engine frame
};

RaceLog raceSpeedPicturesReadLog(const fs::path& path) {
    RaceLog log;
    std::ifstream in(path);
    const std::string speed = "VehiclePlayerHUD: car speed ";
    for (std::string line; std::getline(in, line);) {
        double metres = 0.0;
        unsigned frame = 0;
        const size_t at = line.find(speed);
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at + speed.size(), "%lf m/s at frame %u", &metres, &frame) == 2)
            log.speed[frame] = metres;
        log.read(line);
    }
    return log;
}

// The speed field cut out and read as a block of digits (as one line, tesseract misses a lone "0"), the field
// enlarged by the given percentage; -1 when tesseract reads no number. Each pixel keeps its darkest channel, so
// the white digits stay and the gold needle crossing the field goes dark with the panel; then dark on light,
// black and white, with a margin.
int readSpeed(const fs::path& picture, const fs::path& scratch, int scale) {
    const fs::path cut = scratch / (picture.stem().string() + "_speed.png");
    char crop[96];
    std::snprintf(crop, sizeof crop, "%dx%d+%d+%d +repage -separate -evaluate-sequence min -negate -resize %d%%",
                  kFieldWidth, kFieldHeight, kFieldX, kFieldY, scale);
    int status = 0;
    runProgram("convert " + quoted(picture) + " -crop " + crop + " -threshold 50% -bordercolor white -border 30 " +
                   quoted(cut),
               status);
    if (status != 0) return -1;
    const std::string text = runProgram(std::string(kOneThreadTesseract) + quoted(cut) +
                                            " stdout --psm 6 -c tessedit_char_whitelist=0123456789 2>/dev/null",
                                        status);
    if (status != 0) return -1;
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits.empty() || digits.size() > 3 ? -1 : std::stoi(digits);
}

// What tesseract reads at two sizes of the field when both agree; -1 otherwise. Now and then it misreads a
// number at one size (79 as 719), never the same way at both on the runs it was tried on.
int agreedSpeed(const fs::path& picture, const fs::path& scratch) {
    const int small = readSpeed(picture, scratch, 300);
    return small >= 0 && small == readSpeed(picture, scratch, 400) ? small : -1;
}

TEST(RaceSpeedPicturesTest, TesseractReadsTheCarsLoggedSpeedOffTheDial) {
    if (std::system("command -v tesseract >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tesseract or ImageMagick is not installed (scripts/setup.sh installs both)";
    const CachedProgramRun run = play();
    ASSERT_EQ(run.status, 0) << run.output;
    const RaceLog log = raceSpeedPicturesReadLog(run.folder / "run.log");
    ASSERT_GE(log.loading_frames, 0) << "the race never started";
    ASSERT_FALSE(log.speed.empty()) << "no speed logged";

    const ScratchFolder cuts("race_speed_");
    const fs::path& scratch = cuts.path();
    int read = 0, moving = 0, unsure = 0;
    std::ostringstream table;
    for (const auto& entry : fs::directory_iterator(run.folder / "frames")) {
        unsigned picture = 0;
        const long long frame = frameOf(entry.path(), log.loading_frames, &picture);
        if (frame < 0) continue;
        // The race's pictures; the last one may show an update after the run's last logged one.
        if (frame <= log.playing_frame || frame > log.speed.rbegin()->first) continue;
        const auto logged = log.speed.find(static_cast<unsigned>(frame));
        ASSERT_NE(logged, log.speed.end()) << "no speed logged for frame " << frame;
        const double expected = logged->second * 3.6;
        const int seen = agreedSpeed(entry.path(), scratch);
        table << "frame " << frame << ": logged " << expected << " km/h, read " << seen << "\n";
        if (seen < 0) {
            ++unsure;
            continue;
        }
        ++read;
        if (expected > 5.0) ++moving;
        EXPECT_LE(std::fabs(seen - expected), 1.0) << "frame " << frame << " (picture " << picture << ")";
    }
    EXPECT_GE(read, 10) << table.str();
    EXPECT_GE(moving, 8) << "the car hardly moved:\n" << table.str();
    EXPECT_LE(unsure * 4, read) << "tesseract could not make out the number on many pictures:\n" << table.str();
}

}  // namespace

#endif
