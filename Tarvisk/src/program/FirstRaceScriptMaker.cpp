// Writes the first race's input script. Plays the game as TarviskGame does, on the menu part of the script
// (the presses through the menu, the lobby and the start list), and drives the human player's car itself
// from pad 0 while it races (PadRaceDriver). Every pad state it sets is written after the menu part as the
// script line of the frame it was set in; on the stepped clock the game played with that script drives the
// same race.
//
// Run in a working folder made by prepare_run_folder.sh, with the game's settings:
//     PLATFORM_INPUT_SCRIPT=<menu part> FirstRaceScriptMaker <menu part> <script to write>
#include <win32/win32_input.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tarvisk/GameMain.h"
#include "Tarvisk/program/PadRaceDriver.h"

namespace {

PadRaceDriver& driver() {
    static PadRaceDriver d(PadRaceDriver::Clock::kStepped);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: PLATFORM_INPUT_SCRIPT=<menu part> %s <menu part> <script to write>\n", argv[0]);
        return 2;
    }
    std::ifstream menuFile(argv[1], std::ios::binary);
    if (!menuFile) {
        std::fprintf(stderr, "%s cannot be read\n", argv[1]);
        return 2;
    }
    std::ostringstream menu;
    menu << menuFile.rdbuf();
    // The menu part's last frame: the pad lines go after it, so the script's frames never go backwards.
    int lastMenuFrame = 0;
    {
        std::istringstream lines(menu.str());
        for (std::string line; std::getline(lines, line);) {
            int frame = 0;
            if (std::sscanf(line.c_str(), "frame %d", &frame) == 1) lastMenuFrame = std::max(lastMenuFrame, frame);
        }
    }
    platform::input::setFrameHook([](int frame) { driver().onFrame(frame); });
    const int code = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
    platform::input::setFrameHook(nullptr);
    if (code != 0) {
        std::fprintf(stderr, "the game ended with %d\n", code);
        return 1;
    }
    const std::vector<PadRaceDriver::PadLine>& lines = driver().lines();
    if (lines.empty()) {
        std::fprintf(stderr, "the human player's car never raced\n");
        return 1;
    }
    if (lines.front().frame < lastMenuFrame) {
        std::fprintf(stderr, "the race started at frame %d, before the menu part's frame %d\n", lines.front().frame,
                     lastMenuFrame);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << menu.str();
    out << "# From here on pad 0 drives the player's car, as the script maker's driver did: Back, left trigger, "
           "right trigger, left stick X.\n";
    for (const PadRaceDriver::PadLine& line : lines)
        out << "frame " << line.frame << "\npad 0 state " << line.buttons << ' ' << int(line.brake) << ' '
            << int(line.gas) << ' ' << line.lx << " 0 0 0\n";
    if (!out) {
        std::fprintf(stderr, "%s cannot be written\n", argv[2]);
        return 1;
    }
    std::printf("%zu pad states from frame %d to %d\n", lines.size(), lines.front().frame, lines.back().frame);
    return 0;
}
