// The driver's message box as the race pictures' checks read it: the box's lines the HUD logged with their frames,
// and the box cut out of a picture and read by tesseract.
#pragma once

#ifdef TARVISK_GAME_PROGRAM

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "RacePicturesRun.h"
#include "TestSupport/RunProgram.h"

namespace message_box {

namespace fs = std::filesystem;
using race_pictures::quoted;
using race_pictures::RaceStart;

// A reading may miss this many letters (tesseract takes "rl" for "n" now and then at this size); the names of
// two racers, and so two messages, differ by more. Half the readings at least must be exact.
constexpr size_t kMisreadLetters = 2;
// A message stays up 3 s, 90 frames; the pictures a few frames from either end are left out.
constexpr unsigned kShownFrames = 90, kMargin = 3;
// The box's text on the run's 640 x 360 pictures, a little inside the box.
constexpr int kBoxX = 196, kBoxY = 82, kBoxWidth = 248, kBoxHeight = 24;

// Letters and digits only, in lower case: what a reading of the box must agree on.
inline std::string letters(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

// Letters to insert, drop or change to make one text the other.
inline size_t editDistance(const std::string& a, const std::string& b) {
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

inline MessageLog readLog(const fs::path& path) {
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
inline std::string readBox(const fs::path& picture, const fs::path& scratch) {
    const fs::path cut = scratch / (picture.stem().string() + "_box.png");
    char crop[64];
    std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", kBoxWidth, kBoxHeight, kBoxX, kBoxY);
    int status = 0;
    runProgram("convert " + quoted(picture) + " -crop " + crop +
                   " +repage -colorspace gray -negate -resize 300% -threshold 55% -bordercolor white -border 20 " +
                   quoted(cut),
               status);
    if (status != 0) return std::string();
    const std::string text = runProgram(
        std::string(race_pictures::kOneThreadTesseract) + quoted(cut) + " stdout --psm 7 2>/dev/null", status);
    return status == 0 ? text : std::string();
}

}  // namespace message_box

#endif
