/*
 * Pins the random generator to exact integers where its arithmetic is known and checks its
 * distributions by sample statistics elsewhere. Two generators with the same seed yield the same
 * sequence, so they can run side by side, but they stay in step only while they make the same
 * draws in the same order. The statistical tests hand a draw to one helper, which returns mean and
 * variance for comparison with the closed forms. Their seeds are fixed, so results repeat from run
 * to run, yet an added or reordered draw shifts everything after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Kernel/RNG.h"

namespace {

struct Moments {
    double mean = 0, var = 0;
};

// Calls draw n times in sequence; n must be above zero, as both results divide by it. The variance
// is the mean square less the squared mean, over n and not n - 1: draws 1 and 3 give 10 / 2 - 2 *
// 2 = 1.
template <typename F>
Moments moments(int n, F draw) {
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const double x = draw();
        sum += x;
        sum2 += x * x;
    }
    Moments m;
    m.mean = sum / n;
    m.var = sum2 / n - m.mean * m.mean;
    return m;
}

TEST(RNGTest, RawGeneratorsFromAllOnes) {
    RNG r(1, 1, 1, 1);
    EXPECT_EQ(r.znew(), 36969u);
    EXPECT_EQ(r.wnew(), 18000u);
    EXPECT_EQ(r.SHR3(), 4325937u);
    EXPECT_EQ(r.CONG(), 1303636u);
    RNG k(1, 1, 1, 1);
    // The four steps above combine here: (36969 << 16) + 18000 = 2422818384, xor 1303636 gives
    // 2423955972, plus 4325937 gives 2428281909.
    EXPECT_EQ(k.rand_int32(), 2428281909u);
    RNG s(1);
    EXPECT_EQ(s.rand_int(), 2428281909u);
    RNG t(1, 1, 1, 1);
    // The shift works on the signed value, so the result can be negative: 2428281909 reads as
    // -1866685387 and becomes -933342694.
    EXPECT_EQ(t.rand_int31(), static_cast<int32_t>(2428281909u) >> 1);
    RNG u(1, 1, 1, 1);
    EXPECT_DOUBLE_EQ(u.rand_closed01(), 2428281909u * 2.3283064370807974e-10);
}

TEST(RNGTest, ZeroSeedMovesOnlyTheCongruentialRegister) {
    RNG r(0u);
    uint32_t cong = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = r.rand_int32();
        // The other registers map zero to zero, which leaves this step as the whole output:
        // 1234567 first, then 3667164066. Unsigned overflow supplies the reduction modulo 2^32.
        cong = 69069u * cong + 1234567u;
        EXPECT_EQ(v, cong);
    }
    EXPECT_EQ(r.getZ(), 0u);
    EXPECT_EQ(r.getW(), 0u);
    EXPECT_EQ(r.getJsr(), 0u);
}

TEST(RNGTest, IntervalEnds) {
    // (MWC ^ CONG) + SHR3 = 0xFFFFFFFF with MWC = 0 and SHR3 = 0: z = w = jsr = 0 and CONG
    // stepping to 0xFFFFFFFF, that is jcong with 69069 * jcong + 1234567 = -1 (mod 2^32).
    const uint32_t inv69069 = [] {
        uint32_t x = 1;
        // The start x = 1 is already right modulo 4, since 69069 = 4 * 17267 + 1. A step doubles
        // the number of correct low bits (4, 8, 16, 32), so five steps are enough for 32 bits.
        for (int i = 0; i < 5; ++i) x *= 2 - 69069u * x;  // Newton step for the inverse modulo 2^32
        return x;
    }();
    ASSERT_EQ(inv69069 * 69069u, 1u);
    const uint32_t jcong = (0xFFFFFFFFu - 1234567u) * inv69069;
    RNG top(0, 0, 0, jcong);
    EXPECT_EQ(top.rand_closed01(), 1.0);
    RNG topOpen(0, 0, 0, jcong);
    EXPECT_LT(topOpen.rand_open01(), 1.0);
    RNG topHalf(0, 0, 0, jcong);
    // Go by these checks and not by the names: at the largest draw rand_halfclosed01 stays below
    // 1.0, while rand_halfopen01 reaches it. A new generator is built for each check because a
    // draw moves the state off the chosen end.
    EXPECT_LT(topHalf.rand_halfclosed01(), 1.0);
    RNG topHalfOpen(0, 0, 0, jcong);
    EXPECT_EQ(topHalfOpen.rand_halfopen01(), 1.0);
    const uint32_t zeroCong = (0u - 1234567u) * inv69069;
    RNG bottom(0, 0, 0, zeroCong);
    EXPECT_GT(bottom.rand_open01(), 0.0);
    RNG bottomClosed(0, 0, 0, zeroCong);
    EXPECT_EQ(bottomClosed.rand_closed01(), 0.0);
    RNG many(99);
    for (int i = 0; i < 20000; ++i) {
        const double v = many.rand_open01();
        ASSERT_GT(v, 0.0);
        ASSERT_LT(v, 1.0);
    }
}

TEST(RNGTest, DefaultGeneratorsDiffer) {
    RNG a, b;
    EXPECT_NE(a.getZ(), b.getZ());
    // The offset steps by 123457 (plus one if the clock ticked in between).
    const uint32_t diff = b.getZ() - a.getZ();
    EXPECT_TRUE(diff == 123457u || diff == 123458u) << diff;
    EXPECT_EQ(a.getZ(), a.getJcong());
    // init must replace the state left by seed 5 completely, or the known first draw for four ones
    // would not appear.
    RNG c(5);
    c.init(1, 1, 1, 1);
    EXPECT_EQ(c.rand_int32(), 2428281909u);
}

TEST(RNGTest, ContinuousDistributionsByMoments) {
    RNG r(12345);
    const int n = 200000;
    Moments m = moments(n, [&] { return r.uniform(-2.0, 6.0); });
    // The mean of 200000 draws with variance 64 / 12 has a standard error of about 0.005, so 0.03
    // leaves nearly six of them.
    EXPECT_NEAR(m.mean, 2.0, 0.03);
    EXPECT_NEAR(m.var, 64.0 / 12.0, 0.06);
    m = moments(n, [&] { return r.normal(3.0, 2.0); });
    // The second argument of normal is the standard deviation, hence a variance of 2 * 2 = 4.
    EXPECT_NEAR(m.mean, 3.0, 0.02);
    EXPECT_NEAR(m.var, 4.0, 0.05);
    m = moments(n, [&] { return r.exponential(4.0); });
    EXPECT_NEAR(m.mean, 0.25, 0.003);
    EXPECT_NEAR(m.var, 1.0 / 16.0, 0.002);
    // The second argument is a rate, as with exponential above: mean 3 / 2 and variance 3 / (2 *
    // 2). Read as a scale it would give a mean of 6.
    m = moments(n, [&] { return r.gamma(3.0, 2.0); });
    EXPECT_NEAR(m.mean, 1.5, 0.01);
    EXPECT_NEAR(m.var, 0.75, 0.015);
    m = moments(n, [&] { return r.gamma(0.5, 1.0); });  // shape below 1
    EXPECT_NEAR(m.mean, 0.5, 0.006);
    EXPECT_NEAR(m.var, 0.5, 0.015);
    m = moments(n, [&] { return r.chi_square(5.0); });
    EXPECT_NEAR(m.mean, 5.0, 0.03);
    EXPECT_NEAR(m.var, 10.0, 0.2);
    m = moments(n, [&] { return r.beta(2.0, 5.0); });
    EXPECT_NEAR(m.mean, 2.0 / 7.0, 0.003);
    EXPECT_NEAR(m.var, 10.0 / (49.0 * 8.0), 0.001);
}

TEST(RNGTest, NormalTailsAndSymmetry) {
    RNG r(777);
    const int n = 400000;
    int tail = 0, positive = 0;
    double fourth = 0;
    for (int i = 0; i < n; ++i) {
        const double x = r.RNOR();
        if (std::fabs(x) > 3.442619855899) ++tail;
        if (x > 0) ++positive;
        fourth += x * x * x * x;
    }
    // P(|X| > 3.4426) = 0.000576 for a standard normal: about 230 of 400000.
    EXPECT_GT(tail, 160);
    EXPECT_LT(tail, 300);
    EXPECT_NEAR(static_cast<double>(positive) / n, 0.5, 0.004);
    // The fourth moment of a standard normal is 3; large values dominate it, so it reacts to a
    // misshapen tail that mean and variance could hide.
    EXPECT_NEAR(fourth / n, 3.0, 0.06);
    // The exponential's tail beyond the ziggurat's base.
    int etail = 0;
    for (int i = 0; i < n; ++i)
        if (r.REXP() > 7.697117470131487) ++etail;
    EXPECT_GT(etail, 80);  // expected 400000 * e^-7.697 = 181
    EXPECT_LT(etail, 290);
}

TEST(RNGTest, PoissonByMomentsInBothRegimes) {
    RNG r(4242);
    for (double mu : {0.5, 3.5, 9.9, 10.0, 25.0, 250.0}) {
        const Moments m = moments(100000, [&] { return static_cast<double>(r.poisson(mu)); });
        // The standard error of the mean is sqrt(mu / 100000), about 0.003 * sqrt(mu), so the
        // bound scales with sqrt(mu); for mu = 250 it is 0.33. The added constant keeps small
        // means from getting too tight a bound.
        EXPECT_NEAR(m.mean, mu, 0.02 * std::sqrt(mu) + 0.01) << mu;
        EXPECT_NEAR(m.var, mu, 0.04 * mu + 0.02) << mu;
    }
    EXPECT_EQ(r.poisson(0.0), 0);
    EXPECT_EQ(r.poisson(-3.0), 0);
    // Alternating means refresh the shared cache each time.
    const Moments alt =
        moments(40000, [&, i = 0]() mutable { return static_cast<double>(r.poisson((i++ % 2) ? 2.0 : 30.0)); });
    // Even calls use mean 30 and odd ones 2, 20000 of each, so the average is 16.
    EXPECT_NEAR(alt.mean, 16.0, 0.1);
}

TEST(RNGTest, BinomialByMomentsInBothRegimes) {
    RNG r(99);
    struct Case {
        double p;
        int n;
    };
    for (const Case c :
         {Case{0.3, 20}, Case{0.05, 200}, Case{0.5, 1000}, Case{0.3, 500}, Case{0.9, 400}, Case{0.7, 10}}) {
        const Moments m = moments(100000, [&] { return static_cast<double>(r.binomial(c.p, c.n)); });
        const double mean = c.n * c.p, var = c.n * c.p * (1 - c.p);
        EXPECT_NEAR(m.mean, mean, 0.02 * std::sqrt(var) + 0.01) << c.p << " " << c.n;
        EXPECT_NEAR(m.var, var, 0.04 * var) << c.p << " " << c.n;
    }
    EXPECT_EQ(r.binomial(0.5, 0), 0);
    EXPECT_EQ(r.binomial(0.0, 10), 0);
    EXPECT_EQ(r.binomial(1.0, 10), 10);
    // p = 0.7 is n minus a draw for 0.3 from the same state.
    RNG a(5), b(5);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(a.binomial(0.7, 50), 50 - b.binomial(0.3, 50));
}

TEST(RNGTest, Multinomial) {
    RNG r(8);
    // NaN and negative weights must count as zero, which leaves the middle entry to take all 40.
    // The nines in out show that the zero entries are really written.
    const double probs[3] = {std::numeric_limits<double>::quiet_NaN(), 1.0, -2.0};
    unsigned int out[3] = {9, 9, 9};
    r.multinom(40, probs, 3, out);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 40u);
    EXPECT_EQ(out[2], 0u);
    std::vector<unsigned int> counts;
    double mean[4] = {0, 0, 0, 0};
    const std::vector<double> p = {1, 2, 3, 4};
    for (int i = 0; i < 20000; ++i) {
        r.multinom(100, p, counts);
        ASSERT_EQ(counts.size(), 4u);
        EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 100u);
        for (int k = 0; k < 4; ++k) mean[k] += counts[k];
    }
    // Weights need not sum to 1: they are divided by their total of 10, so entry k expects 100 *
    // (k + 1) / 10.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(mean[k] / 20000, 10.0 * (k + 1), 0.15);
    r.multinom(0, p, counts);
    EXPECT_EQ(counts[3], 0u);
    const double zeros[2] = {0, 0};
    unsigned int z[2] = {5, 5};
    r.multinom(10, zeros, 2, z);
    // With no positive weight nothing is handed out, so here the counts do not add up to the 10
    // asked for.
    EXPECT_EQ(z[0] + z[1], 0u);
    unsigned int one = 0;
    r.multinom(10, p.data(), 1, &one);
    EXPECT_EQ(one, 10u);
}

TEST(RNGTest, VectorFormsDrawInOrder) {
    RNG a(31), b(31);
    std::vector<double> v(50);
    a.normal(v, 1.0, 2.0);
    for (double x : v) EXPECT_EQ(x, b.normal(1.0, 2.0));
    std::vector<double> e(20);
    a.exponential(e, 2.0);
    // Rate 2 scales a unit exponential by 1 / 2.
    for (double x : e) EXPECT_DOUBLE_EQ(x, b.REXP() * 0.5);
    std::vector<int> pois(30);
    a.poisson(pois, 4.0);
    for (int x : pois) EXPECT_EQ(x, b.poisson(4.0));
    std::vector<int> bin(30);
    a.binomial(bin, 0.4, 80);
    for (int x : bin) EXPECT_EQ(x, b.binomial(0.4, 80));
    // Four vectors are filled before the second generator draws at all, so the loops below must
    // follow the same order of distributions; swapping two of them would put the states out of
    // step.
    std::vector<double> u(10), g(10), c(10), be(10);
    a.uniform(u, 0, 1);
    a.gamma(g, 2, 1);
    a.chi_square(c, 3);
    a.beta(be, 1, 2);
    for (double x : u) EXPECT_EQ(x, b.uniform(0, 1));
    for (double x : g) EXPECT_EQ(x, b.gamma(2, 1));
    for (double x : c) EXPECT_EQ(x, b.chi_square(3));
    for (double x : be) EXPECT_EQ(x, b.beta(1, 2));
}

}  // namespace
