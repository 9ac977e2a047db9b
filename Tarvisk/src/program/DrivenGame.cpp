// The game for unattended runs where a person would drive: TarviskGame with its options, and a driver at pad 0
// (PadRaceDriver) that drives the local human player's car while it races, from where the car is. The input
// script (PLATFORM_INPUT_SCRIPT) still plays the menus and the lobby; the car reads the pad through the human
// driver's own controller, so the human's path is what a run exercises. The online runs (scripts/run_online.sh)
// play it on the real clock, where a script of frames would not keep to the road. Built for the harnesses and
// never installed.
#include <win32/win32_input.h>

#include <string>
#include <vector>

#include "Tarvisk/GameMain.h"
#include "Tarvisk/ProgramOptions.h"
#include "Tarvisk/program/PadRaceDriver.h"

namespace {

PadRaceDriver& driver() {
    static PadRaceDriver d(PadRaceDriver::Clock::kReal);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    platform::input::setFrameHook([](int frame) { driver().onFrame(frame); });
    const int code = runProgram(std::vector<std::string>(argv, argv + argc), gameVersion());
    platform::input::setFrameHook(nullptr);
    return code;
}
