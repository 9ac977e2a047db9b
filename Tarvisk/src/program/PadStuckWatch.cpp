/*
 * Adds up frame lengths in three separate times (slow, facing away, no new gate) and gives a
 * verdict when one of them reaches its limit. A verdict clears all three, so every put-back begins
 * a fresh count.
 */
#include "Tarvisk/program/PadStuckWatch.h"

#include <algorithm>
#include <cmath>

PadStuckWatch::Verdict PadStuckWatch::update(const Look& look) {
    slow_seconds_ = look.speed < kSlowSpeed ? slow_seconds_ + look.seconds : 0.0f;
    lost_seconds_ = std::fabs(look.offAim) > kLostAngle ? lost_seconds_ + look.seconds : 0.0f;
    // Headway: a gate passed that the car had not passed before.
    if (look.gatesPassed > most_gates_) {
        most_gates_ = look.gatesPassed;
        stalled_seconds_ = 0.0f;
    } else {
        stalled_seconds_ += look.seconds;
    }
    // A 10 m leg takes 3.3 s at the standing speed, so the 4 s minimum holds; a 50 m leg allows
    // 16.7 s.
    const float stallLimit = std::max(kNoHeadwaySeconds, look.legLength / kSlowSpeed);
    Verdict verdict = Verdict::kDriveOn;
    if (slow_seconds_ >= kSlowSeconds)
        verdict = Verdict::kStanding;
    else if (lost_seconds_ >= kLostSeconds)
        verdict = Verdict::kLost;
    else if (stalled_seconds_ >= stallLimit)
        verdict = Verdict::kNoNewGate;
    if (verdict != Verdict::kDriveOn) restart();
    return verdict;
}

const char* PadStuckWatch::describe(Verdict verdict) {
    switch (verdict) {
    case Verdict::kStanding: return "standing";
    case Verdict::kLost: return "facing away from its aim";
    case Verdict::kNoNewGate: return "no new gate passed";
    case Verdict::kDriveOn: break;
    }
    return "driving on";
}

void PadStuckWatch::restart() {
    slow_seconds_ = lost_seconds_ = stalled_seconds_ = 0.0f;
    // Below zero, so that even a count of no gates registers as headway on the next look.
    most_gates_ = -1;
}
