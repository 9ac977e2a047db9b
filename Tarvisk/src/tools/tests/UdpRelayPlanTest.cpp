/*
 * Drives UdpRelayPlan without a socket or a clock: the plan answers for one datagram with a list
 * of delays, empty for a lost one and with two entries for a duplicated one. The first tests run
 * settings through carry(), which turns those lists into counts. The seed and burst tests compare
 * the lists of two plans directly, so both must be asked in the same order. The last two check the
 * range rules of the settings without making a plan.
 */
#include "../UdpRelayPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// lowest and highest start far beyond real delays, so the first delivered copy replaces both; if
// nothing arrives they keep these values.
struct Counts {
    int lost = 0, duplicated = 0, late = 0, overtaken = 0;
    double lowest = 1e9, highest = -1e9;
};

// The fates of n datagrams sent 1 ms apart.
Counts carry(const UdpRelaySettings& settings, int n) {
    UdpRelayPlan plan(settings);
    Counts counts;
    double lastArrival = -1e9;
    for (int i = 0; i < n; ++i) {
        const std::vector<double> delays = plan.deliveries();
        if (delays.empty()) ++counts.lost;
        if (delays.size() == 2) ++counts.duplicated;
        for (double d : delays) {
            counts.lowest = std::min(counts.lowest, d);
            counts.highest = std::max(counts.highest, d);
            if (d > settings.delayMs + settings.jitterMs) ++counts.late;
        }
        if (!delays.empty()) {
            // Datagram i leaves at i ms, and its first listed copy gives the arrival. With delays
            // of 90 and 70 ms, datagram 0 arrives at 90 and datagram 1 at 71, so datagram 1 adds
            // one to overtaken.
            const double arrival = i + delays.front();
            if (arrival < lastArrival) ++counts.overtaken;
            lastArrival = std::max(lastArrival, arrival);
        }
    }
    return counts;
}

TEST(UdpRelayPlan, ACleanLinkDeliversEveryDatagramOnceInOrderAtItsDelay) {
    UdpRelaySettings settings;
    settings.delayMs = 5.0;
    const Counts counts = carry(settings, 2000);
    EXPECT_EQ(counts.lost, 0);
    EXPECT_EQ(counts.duplicated, 0);
    EXPECT_EQ(counts.overtaken, 0);
    EXPECT_DOUBLE_EQ(counts.lowest, 5.0);
    EXPECT_DOUBLE_EQ(counts.highest, 5.0);
}

// Over 20000 datagrams each chance lands within a few standard deviations of what was asked.
TEST(UdpRelayPlan, LossDuplicatesAndDelaysFollowTheSettings) {
    struct Case {
        double loss, duplicate, delay, jitter, reorder;
    };
    const Case cases[] = {{0.05, 0.01, 80.0, 20.0, 0.0}, {0.5, 0.0, 10.0, 0.0, 0.0}, {0.0, 0.2, 30.0, 30.0, 0.1}};
    const int n = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loss " << c.loss << " duplicate " << c.duplicate);
        UdpRelaySettings settings;
        settings.seed = 7;
        settings.loss = c.loss;
        settings.duplicate = c.duplicate;
        settings.delayMs = c.delay;
        settings.jitterMs = c.jitter;
        settings.reorder = c.reorder;
        ASSERT_TRUE(settings.valid());
        const Counts counts = carry(settings, n);
        // At a loss of 0.5 the share over 20000 datagrams has a standard deviation of about
        // 0.0035, so 0.02 leaves room for more than five of them.
        EXPECT_NEAR(counts.lost / double(n), c.loss, 0.02);
        // A lost datagram has no copies, so duplicates are measured as a share of the delivered
        // ones.
        EXPECT_NEAR(counts.duplicated / double(n - counts.lost), c.duplicate, 0.02);
        EXPECT_GE(counts.lowest, c.delay - c.jitter);
        if (c.reorder == 0.0) {
            EXPECT_LE(counts.highest, c.delay + c.jitter);
            EXPECT_EQ(counts.late, 0);
        } else {
            EXPECT_GT(counts.late, 0);
        }
        // Jitter wider than the 1 ms between datagrams lets later ones overtake.
        if (c.jitter > 1.0 || c.reorder > 0.0) {
            EXPECT_GT(counts.overtaken, 0);
        }
    }
}

TEST(UdpRelayPlan, TheSameSeedRepeatsARunAndAnotherSeedDoesNot) {
    UdpRelaySettings settings;
    settings.loss = 0.2;
    settings.delayMs = 50.0;
    settings.jitterMs = 20.0;
    settings.duplicate = 0.1;
    // Each call builds a fresh plan, so a run starts from its seed and not from where the previous
    // run stopped.
    auto run = [&](uint64_t seed) {
        settings.seed = seed;
        UdpRelayPlan plan(settings);
        std::vector<std::vector<double>> out;
        for (int i = 0; i < 500; ++i) out.push_back(plan.deliveries());
        return out;
    };
    EXPECT_EQ(run(3), run(3));
    EXPECT_NE(run(3), run(4));
}

// Every datagram in the burst's window is lost, and those around it meet the fates they would meet without it.
TEST(UdpRelayPlan, ABurstLosesEveryDatagramInItsWindowAndNoOther) {
    struct Case {
        double loss, at, length;
    };
    const Case cases[] = {{0.0, 100.0, 50.0}, {0.05, 2000.0, 1500.0}, {0.3, 0.0, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loss " << c.loss << " burst at " << c.at << " for " << c.length);
        UdpRelaySettings settings;
        settings.seed = 96;
        settings.loss = c.loss;
        settings.delayMs = 80.0;
        settings.jitterMs = 20.0;
        settings.duplicate = 0.01;
        UdpRelaySettings bursty = settings;
        bursty.burstAtMs = c.at;
        bursty.burstMs = c.length;
        ASSERT_TRUE(bursty.valid());
        // Both plans share one seed and are asked in step. Their lists after the window can agree
        // only if the burst uses up the same random draws as the plain plan; skipping them inside
        // the window would shift the later fates.
        UdpRelayPlan plain(settings), plan(bursty);
        int inWindow = 0;
        // One datagram every 5 ms for 5 s.
        for (int i = 0; i < 1000; ++i) {
            const double t = 5.0 * i;
            const std::vector<double> expected = plain.deliveries(t);
            const std::vector<double> got = plan.deliveries(t);
            // The window includes its start but not its end: from 100 for 50 ms it takes the
            // datagrams at 100 to 145, ten of them, and leaves out the one at 150.
            if (t >= c.at && t < c.at + c.length) {
                EXPECT_TRUE(got.empty()) << "at " << t;
                ++inWindow;
            } else {
                EXPECT_EQ(got, expected) << "at " << t;
            }
        }
        EXPECT_EQ(inWindow, int(std::ceil(c.length / 5.0)));
    }
}

TEST(UdpRelayPlan, SettingsOutsideTheirRangesAreNotValid) {
    struct Case {
        double loss, duplicate, reorder, delay, jitter;
        bool valid;
    };
    // NaN fails every ordered comparison, so a range check that only looks for values too low or
    // too high would accept it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits themselves are valid, and so is jitter equal to the delay. Jitter of 20 on a
    // delay of 10 is refused, since it could ask for a negative delay.
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.0, 0.0, true},   {1.0, 1.0, 1.0, 100.0, 100.0, true}, {-0.1, 0.0, 0.0, 0.0, 0.0, false},
        {0.0, 1.5, 0.0, 0.0, 0.0, false},  {0.0, 0.0, nan, 0.0, 0.0, false},    {0.0, 0.0, 0.0, 10.0, 20.0, false},
        {0.0, 0.0, 0.0, -1.0, 0.0, false}, {0.0, 0.0, 0.0, 1e9, 0.0, false},    {0.0, 0.0, 0.0, nan, 0.0, false},
    };
    for (const Case& c : cases) {
        UdpRelaySettings settings;
        settings.loss = c.loss;
        settings.duplicate = c.duplicate;
        settings.reorder = c.reorder;
        settings.delayMs = c.delay;
        settings.jitterMs = c.jitter;
        EXPECT_EQ(settings.valid(), c.valid)
            << c.loss << " " << c.duplicate << " " << c.reorder << " " << c.delay << " " << c.jitter;
    }
}

TEST(UdpRelayPlan, BurstsOutsideTheirRangesAreNotValid) {
    struct Case {
        double at, length;
        bool valid;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These rows place the longest valid burst between 5000 and 60000 ms and the latest valid
    // start between 90000 and 1e12 ms.
    const Case cases[] = {{0.0, 0.0, true},      {90000.0, 5000.0, true}, {-1.0, 100.0, false}, {0.0, -5.0, false},
                          {0.0, 60000.0, false}, {nan, 100.0, false},     {0.0, nan, false},    {1e12, 100.0, false}};
    for (const Case& c : cases) {
        UdpRelaySettings settings;
        settings.burstAtMs = c.at;
        settings.burstMs = c.length;
        EXPECT_EQ(settings.valid(), c.valid) << c.at << " " << c.length;
    }
}

}  // namespace
