// When an AI car that goes nowhere is helped: a car that gains no ground along its path for a while below racing
// speed (nose in a barrier with its wheels spinning, crawling or sliding along a wall, spun round, on its roof),
// first backs out, and is put back on its path when backing out gains it nothing. A car on its side or roof is
// put back at once: backing out cannot right it; sliding on its roof along its path is no headway either. A car
// that gains ground, however slowly (round a tight bend, behind a slower car), is never touched, nor one held on
// the grid. A car backed out rejoins its line: from the end of backing out until it is back on its line or up to
// racing speed. Fed once a frame; knows nothing of the game.
#pragma once

class AiStuckWatch {
public:
    // What the controller sees of the car in one frame.
    struct Look {
        float seconds;        // the frame's length
        float progress;       // metres the car has come along its path; grows as it drives on
        bool upright;         // on its wheels, not on its side or roof
        bool held;            // held at its start place (the grid before the start)
        float speed = 0.0f;   // m/s over the ground, whichever way
        bool on_line = true;  // the car itself within the distance it may keep from its path's line
    };

    // Faster than this a car is racing, whatever its path says (set down far from it, or heading back to it): it
    // is never backed out, which would brake it from full speed. Crawls along a wall run at 3-7 m/s.
    static constexpr float kRacingSpeed = 10.0f;
    // Ground gained beyond the farthest point reached so far that counts as headway.
    static constexpr float kHeadwayMetres = 1.0f;
    // No headway for longer than this: the car is stuck and backs out.
    static constexpr float kStallSeconds = 2.0f;
    // Backing out lasts this long, or until the car has come this far along its path either way: backed further
    // at full reverse it would have to make up the ground again and roll on backwards well after backing out.
    static constexpr float kBackOutSeconds = 1.5f;
    static constexpr float kBackOutMetres = 3.0f;
    // After backing out, no headway for longer than this: the car is put back. Longer than the first wait, as the
    // car has to come back over the ground it backed over.
    static constexpr float kRecoverSeconds = 3.0f;

    // What to do with the car now; kDriveOn while it is not stuck (also while it backs out).
    enum class Verdict { kDriveOn, kBackOut, kPutBack };
    Verdict update(const Look& look);
    // Whether the car is backing out this frame.
    bool backingOut() const { return back_out_left_ > 0.0f; }
    // Whether the car, backed out, is driving back to its line this frame.
    bool rejoining() const { return rejoining_; }
    // The verdict in words, for the log.
    static const char* describe(Verdict verdict);
    // Starts afresh (the car put back or placed on another path, or a race not yet running).
    void restart();

private:
    bool started_ = false;
    float farthest_ = 0.0f;  // the farthest progress reached while driving forwards
    float stalled_seconds_ = 0.0f;
    float back_out_left_ = 0.0f;
    float back_out_from_ = 0.0f;  // the progress the back-out started at
    bool backed_out_ = false;     // backed out since its last headway
    bool rejoining_ = false;      // backed out and not yet back on its line or up to racing speed
};
