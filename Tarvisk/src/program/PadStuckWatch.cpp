#include "Tarvisk/program/PadStuckWatch.h"

#include <cmath>

PadStuckWatch::Verdict PadStuckWatch::update(const Look& look) {
    slow_seconds_ = look.speed < kSlowSpeed ? slow_seconds_ + look.seconds : 0.0f;
    lost_seconds_ = std::fabs(look.offAim) > kLostAngle ? lost_seconds_ + look.seconds : 0.0f;
    // Headway: a new gate to make for, or the gate a metre nearer than the car has yet been to it.
    if (look.nextGate != gate_ || look.toNextGate <= nearest_ - kHeadway) {
        gate_ = look.nextGate;
        nearest_ = look.toNextGate;
        stalled_seconds_ = 0.0f;
    } else {
        stalled_seconds_ += look.seconds;
    }
    Verdict verdict = Verdict::kDriveOn;
    if (slow_seconds_ >= kSlowSeconds)
        verdict = Verdict::kStanding;
    else if (lost_seconds_ >= kLostSeconds)
        verdict = Verdict::kLost;
    else if (stalled_seconds_ >= kNoHeadwaySeconds)
        verdict = Verdict::kNoHeadway;
    if (verdict != Verdict::kDriveOn) restart();
    return verdict;
}

const char* PadStuckWatch::describe(Verdict verdict) {
    switch (verdict) {
    case Verdict::kStanding: return "standing";
    case Verdict::kLost: return "facing away from its aim";
    case Verdict::kNoHeadway: return "no headway to its next gate";
    case Verdict::kDriveOn: break;
    }
    return "driving on";
}

void PadStuckWatch::restart() {
    slow_seconds_ = lost_seconds_ = stalled_seconds_ = 0.0f;
    gate_ = -1;
    nearest_ = 0.0f;
}
