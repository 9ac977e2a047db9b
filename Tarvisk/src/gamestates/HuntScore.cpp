/*
 * Turns hits, other events and kills into points through addScore(), which also stamps the last
 * score time. A kill updates the streak and best multikill before it is paid, so it already earns
 * the factor it raises. Only reset() lowers that factor again.
 */
#include "Tarvisk/gamestates/HuntScore.h"

#include <algorithm>

namespace {
const char* const kMultikill[HuntScore::kMultikillTexts] = {"Multi Kill",    "Multi Triple Kill", "Multi Quad Kill",
                                                            "Wooooooooooow", "Shiiiiiiiiiit",     "Multi Insanity"};
const char* const kSingleKill[HuntScore::kSingleKillTexts] = {
    "Tinky Winky", "Ventilated from behind ", "Ain't pretty anymore", "Very Nice", "Short but Sweet", "Just like Drubo",
    "Face Plant"};
}  // namespace

const char* HuntScore::multikillText(int index) { return kMultikill[std::clamp(index, 0, kMultikillTexts - 1)]; }

const char* HuntScore::singleKillText(int index) { return kSingleKill[std::clamp(index, 0, kSingleKillTexts - 1)]; }

void HuntScore::reset() { *this = HuntScore(); }

void HuntScore::addScore(float points, double now) {
    last_score_time_ = now;
    score_ += points;
}

void HuntScore::onTargetHit(double now) {
    last_hit_time_ = now;
    addScore(static_cast<float>(best_multikill_ + 1) * kHitPoints, now);
}

void HuntScore::onOtherEvent(double now) {
    last_other_event_time_ = now;
    addScore(kOtherEventPoints, now);
}

void HuntScore::onKill(double now, int draw) {
    // The first kill of a run starts no streak, however early in the program it comes.
    if (kills_ > 0 && now - last_kill_time_ < kStreakWindow) {
        // Uses the streak before it grows: a second quick kill shows text 0, then raises the
        // streak to 1 and pays 2 * 100 points.
        kill_message_ = multikillText(std::min(streak_, kMultikillTexts - 1));
        ++streak_;
        best_multikill_ = std::max(best_multikill_, streak_);
    } else {
        streak_ = 0;
        // The second modulo keeps negative draws in range: -1 gives -1, then 6, the last text.
        kill_message_ = singleKillText(((draw % kSingleKillTexts) + kSingleKillTexts) % kSingleKillTexts);
    }
    last_kill_time_ = now;
    ++kills_;
    addScore(static_cast<float>(best_multikill_ + 1) * kKillPoints, now);
}
