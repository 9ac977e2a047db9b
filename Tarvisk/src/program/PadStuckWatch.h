// When the unattended driver on the real clock (PadRaceDriver) gives a car up as stuck and puts it back on the
// road with Back: held slow, facing far from its aim, or passing no new gate of the race whatever its speed (a
// car sliding along a wall on full lock, or gone off the road at speed, is neither slow nor turned round and
// goes nowhere for as long as it keeps on). Fed once a frame with what the driver sees; knows nothing of the game.
#pragma once

class PadStuckWatch {
public:
    // What the driver sees in one frame.
    struct Look {
        float seconds;    // the frame's length
        float speed;      // m/s over the ground
        float offAim;     // radians between the car's heading and its aim
        int gatesPassed;  // the race's count of the gates the car has passed
        float legLength;  // metres from the gate it passed last to its next
    };

    static constexpr float kSlowSpeed = 3.0f;    // m/s: under it the car counts as standing
    static constexpr float kSlowSeconds = 1.5f;  // standing this long
    static constexpr float kLostAngle = 1.6f;    // radians off its aim: spun round or nose to a wall
    static constexpr float kLostSeconds = 1.0f;  // facing so far off this long
    // No new gate passed for this long, or for as long as the leg to the next takes at the standing speed if
    // that is longer.
    static constexpr float kNoHeadwaySeconds = 4.0f;

    // Why a car is put back; kDriveOn while it is not.
    enum class Verdict { kDriveOn, kStanding, kLost, kNoNewGate };
    // Whether the car should be put back now, and why; the watch then starts afresh.
    Verdict update(const Look& look);
    // The verdict in words, for the log.
    static const char* describe(Verdict verdict);
    // Starts afresh (the car put back, or a race not yet running).
    void restart();

private:
    float slow_seconds_ = 0.0f;
    float lost_seconds_ = 0.0f;
    float stalled_seconds_ = 0.0f;
    int most_gates_ = -1;  // the most gates passed since the watch started; -1 before its first look
};
