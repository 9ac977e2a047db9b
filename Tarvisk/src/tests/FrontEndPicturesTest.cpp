// The front end as the first race's run shows it, read by tesseract off the run's own pictures: the main menu with
// its three buttons and the focused one lit, then the lobby the log says was hosted, with its name, eight slots by
// class and the racers the log lists, each ready. The race is the cached run the race picture suites read
// (race_pictures_run.sh).
#ifdef TARVISK_GAME_PROGRAM

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RacePicturesRun.h"
#include "TestSupport/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace race_pictures;

// Pictures are enlarged this much before they are read: the run's 640 x 360 lines are small for tesseract.
constexpr int kScale = 3;
constexpr int kPictureWidth = 640;

struct Word {
    std::string text;
    int left = 0, top = 0, width = 0, height = 0;  // in the picture's own pixels
};

// The words tesseract finds on the picture, with their boxes, the picture enlarged and turned grey, then given the
// look (ImageMagick's options); the boxes scaled back.
std::vector<Word> readWords(const fs::path& picture, const fs::path& scratch, const std::string& look) {
    std::vector<Word> words;
    const fs::path cut = scratch / (picture.stem().string() + "_read.png");
    int status = 0;
    runProgram("convert " + quoted(picture) + " -resize " + std::to_string(kScale * 100) + "% -colorspace Gray " +
                   look + " " + quoted(cut),
               status);
    if (status != 0) return words;
    std::istringstream tsv(
        runProgram(std::string(kOneThreadTesseract) + quoted(cut) + " stdout --psm 11 tsv 2>/dev/null", status));
    if (status != 0) return words;
    // level page block paragraph line word left top width height confidence text
    for (std::string line; std::getline(tsv, line);) {
        std::istringstream fields(line);
        int level = 0, skip = 0;
        Word w;
        double confidence = 0.0;
        if (!(fields >> level >> skip >> skip >> skip >> skip >> skip >> w.left >> w.top >> w.width >> w.height >>
              confidence >> w.text) ||
            level != 5)
            continue;
        w.left /= kScale;
        w.top /= kScale;
        w.width /= kScale;
        w.height /= kScale;
        words.push_back(w);
    }
    return words;
}

// Each reading of a picture misses a few words the others find (light on dark, gold, green): the picture is read
// in a few looks and each check takes the reading that does best.
using Readings = std::vector<std::vector<Word>>;

Readings readPicture(const fs::path& picture, const fs::path& scratch) {
    Readings readings;
    for (const char* look : {"-threshold 50%", "-threshold 40%", "-negate"})
        readings.push_back(readWords(picture, scratch, look));
    return readings;
}

// One line of the picture, cut out at its box and read as a single line in each of two looks, the readings
// joined (the lit button's words stand on their plate inside its light frame, which the whole picture's reading
// takes for one block).
std::string readLine(const fs::path& picture, const fs::path& scratch, int left, int top, int width, int height) {
    std::string read;
    for (const char* look : {"-negate", "-threshold 50%"}) {
        const fs::path cut = scratch / (picture.stem().string() + "_line.png");
        int status = 0;
        runProgram("convert " + quoted(picture) + " -crop " + std::to_string(width) + "x" + std::to_string(height) +
                       "+" + std::to_string(left) + "+" + std::to_string(top) +
                       " +repage -resize 300% -colorspace Gray " + look + " " + quoted(cut),
                   status);
        if (status == 0)
            read += runProgram(std::string(kOneThreadTesseract) + quoted(cut) + " stdout --psm 7 2>/dev/null", status) +
                    "\n";
    }
    return read;
}

// The most times one reading found the word (or, inside, a word holding the text).
size_t countWord(const Readings& readings, const std::string& text, bool inside = false) {
    size_t most = 0;
    for (const std::vector<Word>& words : readings) {
        most = std::max(most, static_cast<size_t>(std::count_if(words.begin(), words.end(), [&](const Word& w) {
                            return inside ? w.text.find(text) != std::string::npos : w.text == text;
                        })));
    }
    return most;
}

// The word as the first reading that found it has it; null when none did.
const Word* findWord(const Readings& readings, const std::string& text) {
    for (const std::vector<Word>& words : readings)
        for (const Word& w : words)
            if (w.text == text) return &w;
    return nullptr;
}

// The mean colour of a box of the picture as 0xRRGGBB; -1 when ImageMagick cannot tell.
long meanColour(const fs::path& picture, int left, int top, int width, int height) {
    int status = 0;
    const std::string out =
        runProgram("convert " + quoted(picture) + " -crop " + std::to_string(width) + "x" + std::to_string(height) +
                       "+" + std::to_string(left) + "+" + std::to_string(top) +
                       " +repage -scale 1x1! -depth 8 -format '%[fx:int(255*r+0.5)] "
                       "%[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:",
                   status);
    int r = 0, g = 0, b = 0;
    if (status != 0 || std::sscanf(out.c_str(), "%d %d %d", &r, &g, &b) != 3) return -1;
    return (static_cast<long>(r) << 16) | (g << 8) | b;
}

// What the log says of the front end: the lobby hosted and the racers listed at the start.
struct FrontEndLog : RaceStart {
    std::string lobby;
    std::vector<std::string> racers;
    void take(const std::string& line) {
        read(line);
        const std::string joined = "MainMenuState: in the lobby \"";
        if (size_t at = line.find(joined); at != std::string::npos) {
            const size_t from = at + joined.size();
            lobby = line.substr(from, line.find('"', from) - from);
        }
        const std::string listed = "MainMenuState: racers ";
        if (size_t at = line.find(listed); at != std::string::npos) {
            std::istringstream rest(line.substr(at + listed.size()));
            // Each racer is "Name(CT_... class c team t vehicle v)".
            for (std::string token; rest >> token;)
                if (size_t open = token.find('('); open != std::string::npos) racers.push_back(token.substr(0, open));
        }
    }
};

}  // namespace

TEST(FrontEndPicturesTest, TheRunShowsTheMenuWithItsFocusAndTheLobbyWithEverySlot) {
    if (std::system("command -v tesseract >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tesseract or ImageMagick is not installed (scripts/setup.sh installs both)";
    const CachedProgramRun run = play();
    ASSERT_EQ(run.status, 0) << run.output;
    FrontEndLog log;
    {
        std::ifstream in(run.folder / "run.log");
        for (std::string line; std::getline(in, line);) log.take(line);
    }
    ASSERT_FALSE(log.lobby.empty()) << "the log names no lobby joined";
    ASSERT_GE(log.racers.size(), 2u) << "the log lists no racers";
    ASSERT_GE(log.loading_frames, 0) << "the log gives no start of the race";

    // The front end's pictures come before the race's: up to the playing state's picture.
    std::map<unsigned, fs::path> pictures;
    const long long playing_picture = static_cast<long long>(log.playing_frame) + log.loading_frames - kPictureLead;
    for (const fs::directory_entry& entry : fs::directory_iterator(run.folder / "frames")) {
        unsigned number = 0;
        if (std::sscanf(entry.path().filename().c_str(), "frame_%u.png", &number) == 1 && number < playing_picture)
            pictures[number] = entry.path();
    }
    ASSERT_FALSE(pictures.empty());
    ScratchFolder scratch("tarvisk_front_end_pictures_");

    bool menu_seen = false, lobby_seen = false;
    std::string lobby_report;
    // The lobby's name as tesseract splits it into words.
    std::vector<std::string> lobby_words;
    {
        std::istringstream split(log.lobby);
        for (std::string w; split >> w;) lobby_words.push_back(w);
    }
    for (const auto& [number, picture] : pictures) {
        const Readings words = readPicture(picture, scratch.path());
        const Word* find = findWord(words, "Find");
        const Word* exit = findWord(words, "Exit");
        if (!menu_seen && findWord(words, "MENU") && find && exit && exit->top > find->top) {
            menu_seen = true;
            // The buttons stand one step apart: the first, Host Game, one step above Find Games. It is the focused
            // one, lit: beside its words lies the button's own fill, blue, where the others show dark grey.
            const int step = exit->top - find->top;
            const int host_top = find->top - step;
            // The button's box: the menu movie's buttons are 0.28 of the picture wide, centred on their words
            // (Exit's alone), and stand a few pixels above and below them.
            const int button = static_cast<int>(0.28 * kPictureWidth);
            const int centre = exit->left + exit->width / 2;
            const std::string host = readLine(picture, scratch.path(), std::max(0, centre - button / 2), host_top - 3,
                                              button, find->height * 2 - 2);
            EXPECT_TRUE(host.find("Host") != std::string::npos && host.find("Game") != std::string::npos)
                << picture << ": the first button reads " << host;
            const auto beside = [&](int top) {
                return meanColour(picture, std::max(0, find->left - 22), top + find->height / 4, 14,
                                  std::max(2, find->height / 2));
            };
            const long lit = beside(host_top), plain = beside(find->top), last = beside(exit->top);
            ASSERT_GE(lit, 0);
            ASSERT_GE(plain, 0);
            ASSERT_GE(last, 0);
            const auto blueness = [](long rgb) { return static_cast<int>(rgb & 0xFF) - static_cast<int>(rgb >> 16); };
            EXPECT_GT(blueness(lit), 60) << picture << ": Host Game is not lit: " << std::hex << lit;
            EXPECT_LT(blueness(plain), 30) << picture << ": Find Games is lit too: " << std::hex << plain;
            EXPECT_LT(blueness(last), 30) << picture << ": Exit is lit too: " << std::hex << last;
        }
        bool named = !lobby_words.empty();
        for (const std::string& w : lobby_words) named = named && findWord(words, w);
        if (!named) continue;
        // The lobby: its name, eight slots by class (the column's heading and one class word a slot), every racer
        // the log listed by name, and each of them ready.
        std::ostringstream report;
        bool complete = countWord(words, "Driver") >= 4 && countWord(words, "Shooter") >= 4 &&
                        findWord(words, "CLASS") && findWord(words, "NAME") && findWord(words, "LEVEL");
        report << picture.filename() << ": Driver " << countWord(words, "Driver") << ", Shooter "
               << countWord(words, "Shooter") << ", READY " << countWord(words, "READY", true);
        for (const std::string& racer : log.racers) {
            const bool shown = countWord(words, racer, true) > 0;
            complete = complete && shown;
            if (!shown) report << ", no " << racer;
        }
        complete = complete && countWord(words, "READY", true) >= log.racers.size();
        lobby_report = report.str();
        if (complete) lobby_seen = true;
        if (menu_seen && lobby_seen) break;
    }
    EXPECT_TRUE(menu_seen) << "no picture reads as the main menu with its three buttons";
    EXPECT_TRUE(lobby_seen) << "no picture shows the lobby \"" << log.lobby
                            << "\" with every slot and racer ready; the last lobby picture read: " << lobby_report;
}

#endif
