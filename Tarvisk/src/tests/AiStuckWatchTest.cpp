// When an AI car that gains no ground along its path backs out and when it is put back: cars crawling along a
// wall, with the nose in a barrier, on the roof (lying or sliding) or spun round the wrong way; never a car that races on, however
// slowly, nor one held on the grid. Each case runs at a quick frame and at a long one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Tarvisk/players/ai/AiStuckWatch.h"

namespace {

using Verdict = AiStuckWatch::Verdict;

// What the car does: its speed along its path (m/s, negative backwards) at a time into the case, given whether
// the watch has it backing out and whether it has backed out before; on its wheels or not; held on the grid or
// not; its speed over the ground where that is more than along its path.
struct Motion {
    float speed;
    bool upright = true;
    bool held = false;
    float ground = 0.0f;
};

struct Case {
    std::string name;
    std::function<Motion(float t, bool backing, bool backedOut)> motion;
    // The verdicts expected, each with the time it is due at; none for a car that is never touched.
    std::vector<std::pair<Verdict, float>> expected;
    // How long each backing out lasts.
    float backing = AiStuckWatch::kBackOutSeconds;
};

constexpr float kStall = AiStuckWatch::kStallSeconds;
constexpr float kBackOut = AiStuckWatch::kBackOutSeconds;
constexpr float kRecover = AiStuckWatch::kRecoverSeconds;

std::vector<Case> cases() {
    return {
        // Sliding to and fro along a wall at 3-7 m/s, a few tens of centimetres either way along its path: fast, and
        // going nowhere. Backing out leaves it where it was.
        {"CrawlingAlongAWall",
         [](float t, bool, bool) {
             return Motion{0.6f * std::cos(2.0f * t), true, false, 5.0f};
         },
         {{Verdict::kBackOut, kStall}, {Verdict::kPutBack, kStall + kBackOut + kRecover}}},
        // The nose in a barrier, wheels spinning: it backs out slowly, 2.25 m in its whole time, and then drives on
        // round the barrier.
        {"NoseInABarrierBacksOut",
         [](float t, bool backing, bool backedOut) {
             if (backing) return Motion{-1.5f};
             return Motion{backedOut ? 8.0f : 0.4f * std::sin(9.0f * t)};
         },
         {{Verdict::kBackOut, kStall}}},
        // Backing out fast: it stops backing once 3 m back along its path, and drives on.
        {"BacksOffAWallQuickly",
         [](float, bool backing, bool backedOut) { return Motion{backing ? -6.0f : (backedOut ? 8.0f : 0.0f)}; },
         {{Verdict::kBackOut, kStall}},
         AiStuckWatch::kBackOutMetres / 6.0f},
        // The nose in a barrier and backing out does not free it (its rear caught): put back.
        {"NoseInABarrierStaysCaught",
         [](float t, bool backing, bool) { return Motion{backing ? -0.2f : 0.4f * std::sin(9.0f * t)}; },
         {{Verdict::kBackOut, kStall}, {Verdict::kPutBack, kStall + kBackOut + kRecover}}},
        // On its roof: backing out cannot right it, so it is put back at once, each time the wait is up.
        {"OnItsRoof",
         [](float, bool, bool) {
             return Motion{0.1f, false};
         },
         {{Verdict::kPutBack, kStall}, {Verdict::kPutBack, 2.0f * kStall}}},
        // Rolled over at speed and sliding on along its path on its roof, slowing from 20 m/s: sliding is no
        // headway, so it is put back once the wait is up, not only once the slide ends.
        {"SlidingOnItsRoof",
         [](float t, bool, bool) {
             return Motion{std::max(20.0f - 4.0f * t, 0.0f), false};
         },
         {{Verdict::kPutBack, kStall}}},
        // Spun round, driving the wrong way at 0.5 m/s; backing out carries it 3 m the right way, past the farthest
        // it had been, which is not headway: it then drives the wrong way again and is put back.
        {"SpunRoundTheWrongWay",
         [](float, bool backing, bool) { return Motion{backing ? 6.0f : -0.5f}; },
         {{Verdict::kBackOut, kStall}, {Verdict::kPutBack, kStall + 0.5f + kRecover}},
         AiStuckWatch::kBackOutMetres / 6.0f},
        // Racing on, however slowly: never touched.
        {"RacingAtSpeed", [](float, bool, bool) { return Motion{24.0f}; }, {}},
        {"RoundATightBendAt2mps", [](float, bool, bool) { return Motion{2.0f}; }, {}},
        // Set down far from its path and driving at 48 m/s across it, gaining no ground along it for seconds:
        // racing, and backing out would brake it from full speed.
        {"FastAcrossItsPath",
         [](float, bool, bool) {
             return Motion{0.0f, true, false, 48.0f};
         },
         {}},
        {"BrakingBehindASlowerCar", [](float t, bool, bool) { return Motion{std::max(22.0f - 7.0f * t, 1.2f)}; }, {}},
        // Bumped about in a pack: 4 m/s on the whole, going back as far as 1.5 m at times.
        {"JostledInAPack", [](float t, bool, bool) { return Motion{4.0f + 4.5f * std::cos(3.0f * t)}; }, {}},
        // Stands 1.5 s behind a car that spun in front of it, every 8 s, and drives on at 10 m/s.
        {"WaitsBrieflyAndGoesOn",
         [](float t, bool, bool) { return Motion{std::fmod(t, 8.0f) < 1.5f ? 0.0f : 10.0f}; },
         {}},
        // Held at its start place for 20 s, then away at 4 m/s/s.
        {"HeldOnTheGridBeforeTheStart",
         [](float t, bool, bool) {
             return t < 20.0f ? Motion{0.0f, true, true} : Motion{4.0f * (t - 20.0f)};
         },
         {}},
    };
}

// The verdicts other than kDriveOn over a span at frames of a length, with their times, and how long each
// backing out lasted. The car moves through each frame as the watch had it do after the frame before.
std::vector<std::pair<Verdict, float>> verdictsOver(const Case& c, float frame, float span,
                                                    std::vector<float>& backings) {
    AiStuckWatch watch;
    std::vector<std::pair<Verdict, float>> out;
    float progress = 100.0f, backing = 0.0f;
    bool backedOut = false;
    const int frames = static_cast<int>(std::lround(span / frame));
    for (int i = 1; i <= frames; ++i) {
        const float t = frame * static_cast<float>(i);
        const Motion m = c.motion(t, watch.backingOut(), backedOut);
        progress += m.speed * frame;
        const Verdict verdict =
            watch.update({frame, progress, m.upright, m.held, std::max(m.ground, std::fabs(m.speed))});
        if (verdict != Verdict::kDriveOn) out.emplace_back(verdict, t);
        // Backing out starts with its verdict and nothing else starts it.
        if (verdict == Verdict::kBackOut) {
            EXPECT_TRUE(watch.backingOut()) << t;
            backedOut = true;
        }
        if (watch.backingOut()) {
            EXPECT_TRUE(backing > 0.0f || verdict == Verdict::kBackOut) << t;
            backing += frame;
        } else if (backing > 0.0f) {
            backings.push_back(backing);
            backing = 0.0f;
        }
    }
    return out;
}

TEST(AiStuckWatchTest, BacksOutAndPutsBackTheCarsThatGainNoGroundAndNoOther) {
    for (const float frame : {1.0f / 30.0f, 0.25f}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name + " at frames of " + std::to_string(frame) + " s");
            // Past the last verdict expected by less than the shortest wait; a long race for none, or after a
            // back-out that frees the car.
            float span = 60.0f;
            if (!c.expected.empty())
                span = c.expected.back().first == Verdict::kBackOut ? 30.0f : c.expected.back().second + 0.5f * kStall;
            std::vector<float> backings;
            const std::vector<std::pair<Verdict, float>> got = verdictsOver(c, frame, span, backings);
            ASSERT_EQ(got.size(), c.expected.size());
            // Each verdict comes once its wait since the last one is up, within two frames of it.
            float last = 0.0f;
            size_t backOuts = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                const float due = c.expected[i].second - (i == 0 ? 0.0f : c.expected[i - 1].second) + last;
                EXPECT_EQ(got[i].first, c.expected[i].first) << i << ": " << AiStuckWatch::describe(got[i].first);
                EXPECT_GE(got[i].second, due - 1e-3f) << i;
                EXPECT_LE(got[i].second, due + 2.0f * frame + 1e-3f) << i;
                last = got[i].second;
                if (got[i].first == Verdict::kBackOut) ++backOuts;
            }
            ASSERT_EQ(backings.size(), backOuts);
            for (float b : backings) {
                EXPECT_GE(b, c.backing - 1e-3f);
                EXPECT_LE(b, c.backing + frame + 1e-3f);
            }
        }
    }
}

// Backed out and off its line, a car drives back to it from the end of backing out until it is on its line, or
// up to racing speed; not while backing out, nor before it was backed out, nor once put back.
TEST(AiStuckWatchTest, ABackedOutCarRejoinsItsLineUntilItIsOnItOrRacing) {
    struct Ending {
        std::string name;
        AiStuckWatch::Look look;  // what ends the rejoining, its progress added to the car's
    };
    const std::vector<Ending> endings = {
        {"BackOnItsLine", {0.1f, 0.0f, true, false, 4.0f, true}},
        {"UpToRacingSpeedOffItsLine", {0.1f, 0.0f, true, false, AiStuckWatch::kRacingSpeed + 1.0f, false}},
        {"TurnedOver", {0.1f, 0.0f, false, false, 4.0f, false}},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        AiStuckWatch watch;
        float t = 0.0f, progress = 50.0f;
        // Off its line, gaining nothing: backs out once its wait is up.
        auto frame = [&](float speedAlong, bool onLine) {
            t += 0.1f;
            progress += speedAlong * 0.1f;
            return watch.update({0.1f, progress, true, false, std::fabs(speedAlong), onLine});
        };
        Verdict v = Verdict::kDriveOn;
        while (v == Verdict::kDriveOn && t < kStall + 1.0f) {
            v = frame(0.0f, false);
            EXPECT_FALSE(watch.rejoining()) << t;
        }
        ASSERT_EQ(v, Verdict::kBackOut);
        while (watch.backingOut() && t < 10.0f) {
            EXPECT_FALSE(watch.rejoining()) << t;
            ASSERT_EQ(frame(-1.0f, false), Verdict::kDriveOn);
        }
        ASSERT_FALSE(watch.backingOut());
        EXPECT_TRUE(watch.rejoining());
        // Gaining ground off its line at 4 m/s: it rejoins for as long as that lasts, never touched.
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(frame(4.0f, false), Verdict::kDriveOn) << i;
            ASSERT_TRUE(watch.rejoining()) << i;
        }
        AiStuckWatch::Look look = ending.look;
        look.progress += progress;
        EXPECT_EQ(watch.update(look), Verdict::kDriveOn);
        EXPECT_FALSE(watch.rejoining());
        // And it stays ended: off its line again, driving on, it keeps to the usual driving.
        for (int i = 0; i < 10; ++i) {
            frame(4.0f, false);
            EXPECT_FALSE(watch.rejoining()) << i;
        }
    }
    // Put back (a restart) while rejoining: no more rejoining.
    AiStuckWatch watch;
    float progress = 0.0f;
    for (int i = 0; i < 60 && !watch.backingOut(); ++i) watch.update({0.1f, progress, true, false, 0.0f, false});
    ASSERT_TRUE(watch.backingOut());
    for (int i = 0; i < 30 && watch.backingOut(); ++i) watch.update({0.1f, progress -= 0.1f, true, false, 1.0f, false});
    ASSERT_TRUE(watch.rejoining());
    watch.restart();
    EXPECT_FALSE(watch.rejoining());
}

TEST(AiStuckWatchTest, ARestartForgetsTheTimeWithoutHeadwayAndTheBackingOut) {
    AiStuckWatch watch;
    float t = 0.0f;
    auto frame = [&](float progress) {
        t += 0.1f;
        return watch.update({0.1f, progress, true, false});
    };
    while (t < kStall - 0.25f) ASSERT_EQ(frame(10.0f), Verdict::kDriveOn);
    watch.restart();
    // A new wait from the restart: nothing until the whole wait has gone by again.
    for (float since = 0.0f; since < kStall - 0.15f; since += 0.1f) ASSERT_EQ(frame(10.0f), Verdict::kDriveOn);
    Verdict v = Verdict::kDriveOn;
    for (int i = 0; i < 4 && v == Verdict::kDriveOn; ++i) v = frame(10.0f);
    ASSERT_EQ(v, Verdict::kBackOut);
    EXPECT_TRUE(watch.backingOut());
    // Put back on its path (a restart) while backing out: it drives forwards again, and a stall after that
    // backs it out first, as for a car not yet helped.
    watch.restart();
    EXPECT_FALSE(watch.backingOut());
    v = Verdict::kDriveOn;
    for (int i = 0; i < 30 && v == Verdict::kDriveOn; ++i) v = frame(300.0f);
    EXPECT_EQ(v, Verdict::kBackOut);
}

}  // namespace
