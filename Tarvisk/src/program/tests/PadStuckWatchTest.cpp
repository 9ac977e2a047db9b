// When the unattended driver gives its car up as stuck and presses Back: cars that stand, that face away and
// that slide along a wall or run off the road at speed without passing a new gate are put back; cars that race
// on, however slowly, are not. Each case runs at a quick frame and at the longest frame the driver allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Tarvisk/program/PadStuckWatch.h"

namespace {

constexpr float kGateSpacing = 10.0f;  // metres between the ridge's gates

struct Case {
    std::string name;
    // What the driver sees at a time (s) into the case.
    std::function<PadStuckWatch::Look(float)> look;
    // The times Back is expected at; none for a car that is never put back.
    std::vector<float> backs;
    PadStuckWatch::Verdict why = PadStuckWatch::Verdict::kDriveOn;
};

// A car driving on at a speed: a new gate every gate spacing.
PadStuckWatch::Look drivingOn(float t, float speed, float offAim, float spacing = kGateSpacing) {
    return {0.0f, speed, offAim, 7 + static_cast<int>(speed * t / spacing), spacing};
}

std::vector<Case> cases() {
    return {
        // Sliding along a wall on full lock at 9-10 m/s, a radian or more off its aim, passing no gate: neither
        // slow nor turned round, and it goes nowhere.
        {"SlidingAlongAWall",
         [](float t) {
             return PadStuckWatch::Look{0.0f, 9.5f + 0.5f * std::sin(t), 1.08f + 0.09f * std::sin(3.0f * t), 42,
                                        kGateSpacing};
         },
         {4.0f, 8.0f, 12.0f},
         PadStuckWatch::Verdict::kNoNewGate},
        // Off the road at full speed, its aim (a gate the driver looks for ahead of it) in front of it, and no gate
        // of the race passed.
        {"OffTheRoadAtSpeed",
         [](float) {
             return PadStuckWatch::Look{0.0f, 22.0f, 0.2f, 30, kGateSpacing};
         },
         {4.0f, 8.0f, 12.0f},
         PadStuckWatch::Verdict::kNoNewGate},
        {"RacingThroughTheGates", [](float t) { return drivingOn(t, 22.0f, 0.1f); }, {}},
        // Just over the standing speed, a gate every three seconds.
        {"SlowButOnItsWay", [](float t) { return drivingOn(t, 3.5f, 0.3f); }, {}},
        // A bend taken a radian off the aim, still getting on.
        {"WideThroughABend", [](float t) { return drivingOn(t, 14.0f, 1.2f); }, {}},
        // Gates far apart: one in eight seconds at 6 m/s, longer than the plain wait but within the leg's time at
        // the standing speed.
        {"FarApartGates", [](float t) { return drivingOn(t, 6.0f, 0.2f, 50.0f); }, {}},
        {"StandingAgainstAWall",
         [](float) {
             return PadStuckWatch::Look{0.0f, 0.4f, 0.3f, 42, kGateSpacing};
         },
         {1.5f, 3.0f, 4.5f},
         PadStuckWatch::Verdict::kStanding},
        // Spun round, driving on the wrong way while it points far from its aim.
        {"SpunRound",
         [](float t) { return drivingOn(t, 8.0f, 2.5f); },
         {1.0f, 2.0f, 3.0f},
         PadStuckWatch::Verdict::kLost},
        // Over a long leg, 50 m, creeping at 4 m/s without reaching its gate: put back once the leg's time at the
        // standing speed is up.
        {"CreepingOverALongLeg",
         [](float) {
             return PadStuckWatch::Look{0.0f, 4.0f, 0.5f, 12, 50.0f};
         },
         {50.0f / 3.0f, 100.0f / 3.0f},
         PadStuckWatch::Verdict::kNoNewGate},
    };
}

// The times Back was pressed over a span, at frames of a length, and why.
std::vector<float> backsOver(const Case& c, float frame, float span, std::vector<PadStuckWatch::Verdict>& why) {
    PadStuckWatch watch;
    std::vector<float> backs;
    const int frames = static_cast<int>(std::lround(span / frame));
    for (int i = 1; i <= frames; ++i) {
        const float t = frame * static_cast<float>(i);
        PadStuckWatch::Look look = c.look(t);
        look.seconds = frame;
        const PadStuckWatch::Verdict verdict = watch.update(look);
        if (verdict == PadStuckWatch::Verdict::kDriveOn) continue;
        backs.push_back(t);
        why.push_back(verdict);
    }
    return backs;
}

TEST(PadStuckWatchTest, PutsBackTheCarsThatGoNowhereAndNoOther) {
    for (const float frame : {1.0f / 30.0f, 0.25f}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name + " at frames of " + std::to_string(frame) + " s");
            // Every Back expected and half the shortest time between two of them.
            float span = c.backs.empty() ? 60.0f : c.backs.back() + 0.5f * c.backs.front();
            for (size_t i = 1; i < c.backs.size(); ++i)
                span = std::min(span, c.backs.back() + 0.5f * (c.backs[i] - c.backs[i - 1]));
            std::vector<PadStuckWatch::Verdict> why;
            const std::vector<float> backs = backsOver(c, frame, span, why);
            EXPECT_EQ(backs.size(), c.backs.size());
            if (backs.size() != c.backs.size()) continue;
            // Each Back comes once its time is up, within two frames of it: the watch starts afresh
            // after each, so they come that time apart.
            float last = 0.0f;
            for (size_t i = 0; i < backs.size(); ++i) {
                const float due = c.backs[i] - (i == 0 ? 0.0f : c.backs[i - 1]) + last;
                EXPECT_GE(backs[i], due - 1e-3f) << i;
                EXPECT_LE(backs[i], due + 2.0f * frame + 1e-3f) << i;
                EXPECT_EQ(why[i], c.why) << i << ": " << PadStuckWatch::describe(why[i]);
                last = backs[i];
            }
        }
    }
}

TEST(PadStuckWatchTest, ARestartForgetsTheTimeGoneBy) {
    PadStuckWatch watch;
    const PadStuckWatch::Look standing{0.1f, 0.0f, 0.0f, 3, kGateSpacing};
    const auto drivesOn = [&] { return watch.update(standing) == PadStuckWatch::Verdict::kDriveOn; };
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(drivesOn()) << i;  // 1.4 s counted of the 1.5 s
    watch.restart();
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(drivesOn()) << i;
    EXPECT_FALSE(drivesOn() && drivesOn());
}

}  // namespace
