// The hunt's score: hits, other scoring events and kills, with kill streaks
// (each kill less than 2 s after the previous one) that raise the best
// multikill, which in turn multiplies every later hit and kill. Times are
// seconds of the engine's high-performance clock, given by the caller.
#pragma once

#include <cstdint>
#include <string>

class HuntScore {
public:
    static constexpr double kStreakWindow = 2.0;
    static constexpr float kHitPoints = 10.0f;
    static constexpr float kOtherEventPoints = 10.0f;
    static constexpr float kKillPoints = 100.0f;
    static constexpr int kMultikillTexts = 6;
    static constexpr int kSingleKillTexts = 7;

    static const char* multikillText(int index);
    static const char* singleKillText(int index);

    // Back to the start of a run.
    void reset();

    void onTargetHit(double now);
    void onOtherEvent(double now);
    // A kill of a target that was not destroyed already; draw is the random
    // number that picks a single-kill text.
    void onKill(double now, int draw);

    float getScore() const { return score_; }
    void addScore(float points, double now);
    int32_t getKills() const { return kills_; }
    int32_t getStreak() const { return streak_; }
    int32_t getBestMultikill() const { return best_multikill_; }
    const std::string& getKillMessage() const { return kill_message_; }
    double getLastHitTime() const { return last_hit_time_; }
    double getLastKillTime() const { return last_kill_time_; }
    double getLastOtherEventTime() const { return last_other_event_time_; }
    double getLastScoreTime() const { return last_score_time_; }

private:
    float score_ = 0.0f;
    int32_t kills_ = 0;
    int32_t streak_ = 0;
    int32_t best_multikill_ = 0;
    double last_hit_time_ = 0.0;
    double last_kill_time_ = 0.0;
    double last_other_event_time_ = 0.0;
    double last_score_time_ = 0.0;
    std::string kill_message_;
};
