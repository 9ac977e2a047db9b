// The first race's message box read by tesseract: in the pictures taken while a message the driver's HUD logged
// is up, the box shows that message's words. The race is the cached run the speed dial's test reads
// (race_pictures_run.sh).
#ifdef TARVISK_GAME_PROGRAM

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "RacePicturesRun.h"
#include "TestSupport/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace race_pictures;

// A reading may miss this many letters (tesseract takes "rl" for "n" now and then at this size); the names of
// two racers, and so two messages, differ by more. Half the readings at least must be exact.
constexpr size_t kMisreadLetters = 2;
// A message stays up 3 s, 90 frames; the pictures a few frames from either end are left out.
constexpr unsigned kShownFrames = 90, kMargin = 3;
// The box's text on the run's 640 x 360 pictures, a little inside the box.
constexpr int kBoxX = 196, kBoxY = 82, kBoxWidth = 248, kBoxHeight = 24;

// Letters and digits only, in lower case: what a reading of the box must agree on.
std::string letters(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

// Letters to insert, drop or change to make one text the other.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

struct MessageLog : RaceStart {
    std::map<unsigned, std::string> messages;  // by the frame the box took them
    // The frames the loop ran; the pictures after them are the shutdown's (its unloading screen), not the race's.
    unsigned loop_frames = std::numeric_limits<unsigned>::max();
};

MessageLog readLog(const fs::path& path) {
    MessageLog log;
    std::ifstream in(path);
    const std::string box = "VehiclePlayerHUD: message box \"";
    for (std::string line; std::getline(in, line);) {
        log.read(line);
        unsigned frame = 0;
        if (const size_t ended = line.find("frame loop ended after "); ended != std::string::npos)
            std::sscanf(line.c_str() + ended, "frame loop ended after %u frames", &log.loop_frames);
        const size_t at = line.find(box);
        if (at == std::string::npos) continue;
        const size_t end = line.rfind("\" at frame ");
        if (end == std::string::npos || end < at + box.size() ||
            std::sscanf(line.c_str() + end, "\" at frame %u", &frame) != 1)
            continue;
        log.messages[frame] = line.substr(at + box.size(), end - at - box.size());
    }
    return log;
}

// The box cut out, its gold letters made black on white, and read as one line; empty when tesseract fails.
std::string readBox(const fs::path& picture, const fs::path& scratch) {
    const fs::path cut = scratch / (picture.stem().string() + "_box.png");
    char crop[64];
    std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", kBoxWidth, kBoxHeight, kBoxX, kBoxY);
    int status = 0;
    runProgram("convert " + quoted(picture) + " -crop " + crop +
                   " +repage -colorspace gray -negate -resize 300% -threshold 55% -bordercolor white -border 20 " +
                   quoted(cut),
               status);
    if (status != 0) return std::string();
    const std::string text = runProgram("tesseract " + quoted(cut) + " stdout --psm 7 2>/dev/null", status);
    return status == 0 ? text : std::string();
}

TEST(RaceMessagePicturesTest, TheMessageBoxShowsTheMessageTheHudLogged) {
    if (std::system("command -v tesseract >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tesseract or ImageMagick is not installed (scripts/setup.sh installs both)";
    const CachedProgramRun run = play();
    ASSERT_EQ(run.status, 0) << run.output;
    const MessageLog log = readLog(run.folder / "run.log");
    ASSERT_GE(log.loading_frames, 0) << "the race never started";
    ASSERT_FALSE(log.messages.empty()) << "no message was shown in the race";

    const ScratchFolder cuts("race_messages_");
    const fs::path& scratch = cuts.path();
    int read = 0, exact = 0;
    std::ostringstream table;
    for (const auto& entry : fs::directory_iterator(run.folder / "frames")) {
        unsigned picture = 0;
        const long long frame = frameOf(entry.path(), log.loading_frames, &picture);
        if (frame < 0) continue;
        // The race's pictures: before it the HUD is not drawn, whatever its box holds.
        if (frame <= log.playing_frame || frame + 1 >= log.loop_frames) continue;
        // The last message the box took at or before the picture's frame, while it is still up and no later one
        // is near.
        auto shown = log.messages.upper_bound(static_cast<unsigned>(frame));
        if (shown == log.messages.begin()) continue;
        const auto next = shown;
        --shown;
        const unsigned since = static_cast<unsigned>(frame) - shown->first;
        if (since < kMargin || since + kMargin > kShownFrames) continue;
        if (next != log.messages.end() && next->first < static_cast<unsigned>(frame) + kMargin) continue;
        const std::string seen = readBox(entry.path(), scratch);
        table << "picture " << picture << " (frame " << frame << "): logged \"" << shown->second << "\", read \""
              << seen << "\"\n";
        ++read;
        exact += letters(seen) == letters(shown->second) ? 1 : 0;
        EXPECT_LE(editDistance(letters(seen), letters(shown->second)), kMisreadLetters)
            << "picture " << picture << ": logged \"" << shown->second << "\", read \"" << seen << "\"";
    }
    EXPECT_GE(read, 2) << "few pictures caught a message:\n" << table.str();
    EXPECT_GE(2 * exact, read) << "most readings are not the logged message:\n" << table.str();
}

}  // namespace

#endif
