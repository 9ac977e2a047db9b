// A driver of the local human player's car for unattended runs: while that car races, it sets pad 0 each frame
// from where the car is, as a person holding the pad would, and the game reads the pad as it reads any other
// (through the human driver's own controller). The left stick turns the car towards a point down the centre
// line through the gates (further ahead the faster it goes), the right trigger holds the gas and the left one
// brakes before the bends, down to the speed each bend's radius allows; a car stuck against a wall is put back
// on the road with Back. It runs from the platform's input frame hook, after each frame's scripted events, so
// a script still plays the menus and the lobby around the race.
//
// FIRST_RACE_DRIVER_TRACE=1 prints the driver's view three times a second on standard error.
#pragma once

#include <cstdint>
#include <vector>

#include "Tarvisk/program/PadStuckWatch.h"

class RaceTrackDriver;

class PadRaceDriver {
public:
    // A pad state the driver set, and the frame it set it in.
    struct PadLine {
        int frame;
        uint16_t buttons;
        int16_t lx;
        uint8_t brake;
        uint8_t gas;
    };

    // How the game's clock runs. On the stepped clock (a frame is always 1/30 s: the script maker's runs) the
    // driver is the one the first race's script was written by, frame for frame. On the real clock a frame
    // lasts as long as the machine takes (an eighth of a second on a busy one), and the pad set now holds
    // until the next: the driver steers from where the car will be by then, through the inverse of the human
    // controller's steering curve so that the car's steering follows the error evenly, and gives a car up as
    // stuck by its stuck watch, in seconds.
    enum class Clock { kStepped, kReal };

    explicit PadRaceDriver(Clock clock) : clock_(clock) {}
    // Called with the number of each input frame: sets pad 0 when the state it wants differs from the one it
    // last set (the pad let go while no human driver's car races).
    void onFrame(int frame);
    // Every state set, in order.
    const std::vector<PadLine>& lines() const { return lines_; }

private:
    void steer(RaceTrackDriver& human, PadLine& pad);

    Clock clock_;
    int frame_ = 0;
    int stuck_ = 0;              // frames held slow, on the stepped clock
    PadStuckWatch stuck_watch_;  // on the real clock
    int next_ = -1;
    std::vector<PadLine> lines_;
};
