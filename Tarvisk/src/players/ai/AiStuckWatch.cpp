#include "Tarvisk/players/ai/AiStuckWatch.h"

#include <algorithm>
#include <cmath>

AiStuckWatch::Verdict AiStuckWatch::update(const Look& look) {
    if (look.held) {
        restart();
        return Verdict::kDriveOn;
    }
    if (!started_) {
        started_ = true;
        farthest_ = look.progress;
    }
    if (back_out_left_ > 0.0f) {
        back_out_left_ -= look.seconds;
        if (back_out_left_ > 0.0f && std::fabs(look.progress - back_out_from_) < kBackOutMetres)
            return Verdict::kDriveOn;
        back_out_left_ = 0.0f;
        // Ground gained while backing (a car turned the wrong way backs along its path) is not headway: the
        // car must get beyond where it is now, driving forwards.
        farthest_ = std::max(farthest_, look.progress);
        stalled_seconds_ = 0.0f;
        rejoining_ = true;
        return Verdict::kDriveOn;
    }
    // Backed out and off its line, the car would crawl back to it at the least throttle and roll on backwards
    // meanwhile; it drives back to its line until it is there or racing again.
    if (rejoining_ && (!look.upright || look.on_line || look.speed > kRacingSpeed)) rejoining_ = false;
    // Backed out, the car counts as racing only by the ground it gains: driving back at its line, or at what
    // it backed out of, it is soon at racing speed, and would then be backed out again rather than put back.
    const bool racing = look.speed > kRacingSpeed && !backed_out_;
    // On its side or roof the car gains nothing by sliding on along its path, however far.
    if (look.upright && (look.progress > farthest_ + kHeadwayMetres || racing)) {
        farthest_ = look.progress;
        stalled_seconds_ = 0.0f;
        backed_out_ = false;
        return Verdict::kDriveOn;
    }
    stalled_seconds_ += look.seconds;
    if (stalled_seconds_ <= (backed_out_ ? kRecoverSeconds : kStallSeconds)) return Verdict::kDriveOn;
    if (backed_out_ || !look.upright) {
        restart();
        return Verdict::kPutBack;
    }
    stalled_seconds_ = 0.0f;
    backed_out_ = true;
    rejoining_ = false;
    back_out_left_ = kBackOutSeconds;
    back_out_from_ = look.progress;
    return Verdict::kBackOut;
}

const char* AiStuckWatch::describe(Verdict verdict) {
    switch (verdict) {
    case Verdict::kBackOut: return "no ground gained along its path: backing out";
    case Verdict::kPutBack: return "backing out gained no ground along its path: put back on it";
    case Verdict::kDriveOn: break;
    }
    return "driving on";
}

void AiStuckWatch::restart() {
    started_ = false;
    farthest_ = stalled_seconds_ = back_out_left_ = back_out_from_ = 0.0f;
    backed_out_ = rejoining_ = false;
}
