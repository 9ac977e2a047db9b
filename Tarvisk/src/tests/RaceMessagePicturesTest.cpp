// The first race's message box read by tesseract: in the pictures taken while a message the driver's HUD logged
// is up, the box shows that message's words. The race is the cached run the speed dial's test reads
// (race_pictures_run.sh).
#ifdef TARVISK_GAME_PROGRAM

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "MessageBoxReading.h"
#include "RacePicturesRun.h"
#include "TestSupport/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace race_pictures;
using namespace message_box;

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
