/*
 * Checks a radix sorter that leaves the keys where they are and returns ranks, the key indices in
 * ascending order of value. The sorter keeps its ranks between calls: the next sort of the same
 * count starts from them, which decides the order of ties and lets input they already put in order
 * count as a hit without a pass. Some tests check just that the ranks are a valid ascending
 * permutation, while the parameterised one demands the exact ranks, ties included, from a model
 * built on a stable sort. That model has to be fed the ranks of the previous round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "Kernel/RadixSort.h"

namespace {

// Accepts ties in any order, so 0.0 and -0.0 may come either way round. The permutation check runs
// first because it also keeps the indices of the second loop in range; a failed ASSERT leaves this
// helper but not the calling test.
template <typename T>
void expectSortedRanks(const std::vector<T>& values, const uint32_t* ranks) {
    std::vector<uint32_t> seen(ranks, ranks + values.size());
    std::vector<uint32_t> sortedSeen = seen;
    std::sort(sortedSeen.begin(), sortedSeen.end());
    for (size_t i = 0; i < sortedSeen.size(); ++i) ASSERT_EQ(sortedSeen[i], i) << "ranks are a permutation";
    for (size_t i = 1; i < values.size(); ++i) ASSERT_LE(values[seen[i - 1]], values[seen[i]]) << i;
}

// Copies the ranks, since the pointer leads into a buffer that the sorter uses again on its next
// sort.
std::vector<uint32_t> ranksOf(const RadixSort& s, size_t n) {
    return std::vector<uint32_t>(s.getRanks(), s.getRanks() + n);
}

TEST(RadixSortTest, DocumentedExamples) {
    RadixSort s;
    const float f[] = {3, -1, 2, -5};
    s.sortFloats(f, 4);
    // Entry i names the index of the i-th smallest key, not the place of key i: the first entry is
    // 3 because -5, the smallest, stands at index 3.
    EXPECT_EQ(ranksOf(s, 4), (std::vector<uint32_t>{3, 1, 2, 0}));
    const int32_t ints[] = {-1, 5, -7, 0};
    RadixSort si;
    si.sortIntegers(reinterpret_cast<const uint32_t*>(ints), 4, RadixSort::RADIX_SIGNED);
    EXPECT_EQ(ranksOf(si, 4), (std::vector<uint32_t>{2, 0, 3, 1}));
    si.sortIntegers(reinterpret_cast<const uint32_t*>(ints), 4, RadixSort::RADIX_UNSIGNED);
    // Read as unsigned, -7 is 0xFFFFFFF9 and -1 is 0xFFFFFFFF, so both follow 0 and 5.
    EXPECT_EQ(ranksOf(si, 4), (std::vector<uint32_t>{3, 1, 2, 0}));
}

TEST(RadixSortTest, MatchesStdSortOnRandomKeys) {
    std::mt19937 rng(10);
    RadixSort s;
    for (int round = 0; round < 30; ++round) {
        // The count changes from round to round on one sorter, so ranks kept for another length
        // must not leak into the result.
        const size_t n = 1 + rng() % 3000;
        std::vector<uint32_t> u(n);
        std::vector<int32_t> i(n);
        std::vector<float> f(n);
        const bool narrow = round % 3 == 0;  // shared high bytes: skipped passes
        for (size_t k = 0; k < n; ++k) {
            u[k] = narrow ? rng() % 300 : rng();
            // The subtraction wraps in unsigned arithmetic and the cast brings it back, giving
            // -150 to 149; small negative and positive keys differ in their high bytes.
            i[k] = static_cast<int32_t>(narrow ? rng() % 300 - 150 : rng());
            f[k] = std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng) * (narrow ? 1e-6f : 1.0f);
        }
        s.sortIntegers(u.data(), static_cast<uint32_t>(n), RadixSort::RADIX_UNSIGNED);
        expectSortedRanks(u, s.getRanks());
        s.sortIntegers(reinterpret_cast<const uint32_t*>(i.data()), static_cast<uint32_t>(n), RadixSort::RADIX_SIGNED);
        expectSortedRanks(i, s.getRanks());
        s.sortFloats(f.data(), static_cast<uint32_t>(n));
        expectSortedRanks(f, s.getRanks());
    }
}

TEST(RadixSortTest, AllNegativeAndMixedSignFloats) {
    RadixSort s;
    std::vector<float> neg = {-1.5f, -100.0f, -0.25f, -3.0f, -3.0f, -1e-3f};
    s.sortFloats(neg.data(), static_cast<uint32_t>(neg.size()));
    expectSortedRanks(neg, s.getRanks());
    // Same top byte for all (0xBF): the top pass is replaced by a reversal.
    std::vector<float> sameTop = {-1.0f, -1.5f, -1.25f, -1.75f};
    s.sortFloats(sameTop.data(), 4);
    expectSortedRanks(sameTop, s.getRanks());
    std::vector<float> mixed = {
        0.0f,   -0.0f,  1.0f, -1.0f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
        1e-30f, -1e-30f};
    s.sortFloats(mixed.data(), static_cast<uint32_t>(mixed.size()));
    const std::vector<uint32_t> r = ranksOf(s, mixed.size());
    EXPECT_EQ(r.front(), 5u);
    EXPECT_EQ(r.back(), 4u);
    expectSortedRanks(mixed, s.getRanks());
}

TEST(RadixSortTest, TemporalCoherence) {
    std::mt19937 rng(11);
    std::vector<float> v(1000);
    for (float& x : v) x = static_cast<float>(rng() % 10000) - 5000.0f;
    RadixSort s;
    s.sortFloats(v.data(), 1000);
    EXPECT_EQ(s.getTotalCalls(), 1u);
    EXPECT_EQ(s.getHits(), 0u);
    const std::vector<uint32_t> first = ranksOf(s, 1000);
    s.sortFloats(v.data(), 1000);
    EXPECT_EQ(s.getTotalCalls(), 2u);
    // The kept ranks still put the unchanged keys in order, which is what a hit means; the first
    // call had no such luck with random keys.
    EXPECT_EQ(s.getHits(), 1u);
    EXPECT_EQ(ranksOf(s, 1000), first);
    // A small change: sorted again from the previous ranks.
    std::swap(v[first[10]], v[first[900]]);
    s.sortFloats(v.data(), 1000);
    EXPECT_EQ(s.getHits(), 1u);
    expectSortedRanks(v, s.getRanks());

    std::vector<float> equal(1000, 2.5f);
    RadixSort e;
    e.sortFloats(equal.data(), 1000);
    // Equal keys are in order as they stand, so even the first call of a new sorter is a hit and
    // yields the indices 0 to 999.
    EXPECT_EQ(e.getHits(), 1u);
    const std::vector<uint32_t> identity = ranksOf(e, 1000);
    for (uint32_t k = 0; k < 1000; ++k) EXPECT_EQ(identity[k], k);
    // Two rank lists of 4 bytes an entry make 8 bytes for each key, on top of a fixed 24.
    EXPECT_EQ(e.getUsedRam(), 24u + 8u * 1000u);
}

TEST(RadixSortTest, ShrinkingAndGrowingCounts) {
    std::mt19937 rng(12);
    RadixSort s;
    for (size_t n : {size_t(500), size_t(20), size_t(1), size_t(700), size_t(300)}) {
        std::vector<uint32_t> u(n);
        for (uint32_t& x : u) x = rng();
        s.sortIntegers(u.data(), static_cast<uint32_t>(n), RadixSort::RADIX_UNSIGNED);
        expectSortedRanks(u, s.getRanks());
        // The figure follows the current count down as well as up: 4024 for 500 keys, then 184 for
        // 20.
        EXPECT_EQ(s.getUsedRam(), 24u + 8u * n);
    }
}

TEST(RadixSortTest, InvalidInput) {
    RadixSort s;
    testing::internal::CaptureStdout();
    s.sortFloats(nullptr, 3);
    s.sortFloats(nullptr, 0);
    // The two calls together print the message once, so one of them is refused silently.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "RadixSort, invalid input\n");
    testing::internal::CaptureStdout();
    s.sortIntegers(nullptr, 3, RadixSort::RADIX_SIGNED);
    const uint32_t one = 1;
    // The count is above 2^31 while a single key lies behind the pointer, so the call has to be
    // turned away before it reads the keys.
    s.sortIntegers(&one, 0x80000001u, RadixSort::RADIX_SIGNED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Refused calls are not counted and create no ranks.
    EXPECT_EQ(s.getTotalCalls(), 0u);
    EXPECT_EQ(s.getRanks(), nullptr);
}

TEST(RadixSortTest, CallerOwnedRankBuffers) {
    // The buffers are declared before the sorter so that they outlive it.
    std::vector<uint32_t> a(64), b(64);
    RadixSort s;
    EXPECT_FALSE(s.setRankBuffers(a.data(), nullptr));
    ASSERT_TRUE(s.setRankBuffers(a.data(), b.data()));
    // Success here does not mean room for 1000 keys: the buffers still hold 64, and it is up to
    // the caller to keep the count within them.
    EXPECT_TRUE(s.resize(1000));  // not owned: kept as they are
    const int32_t v[] = {5, -3, 9, 0, -8};
    s.sortIntegers(reinterpret_cast<const uint32_t*>(v), 5, RadixSort::RADIX_SIGNED);
    // Either buffer may hold the final ranks, so callers must ask getRanks and not assume the
    // first.
    EXPECT_TRUE(s.getRanks() == a.data() || s.getRanks() == b.data());
    EXPECT_EQ(ranksOf(s, 5), (std::vector<uint32_t>{4, 1, 3, 0, 2}));
}

}  // namespace

namespace {

enum class KeyKind { Unsigned, Signed, Float };

// The order the sorter promises, built the plain way: the indices in the
// order they are taken (index order, or the ranks of the call before), stably
// sorted by value; equal negative floats come out in the reverse of that order,
// as the top pass of a float sort turns the negative values round.
std::vector<uint32_t> expectedRanks(const std::vector<uint32_t>& bits, KeyKind kind, std::vector<uint32_t> order) {
    // Flipping the sign bit lets an unsigned comparison order signed keys: -1 becomes 0x7FFFFFFF
    // and 0 becomes 0x80000000.
    auto key = [&](uint32_t i) { return kind == KeyKind::Signed ? bits[i] ^ 0x80000000u : bits[i]; };
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    if (kind != KeyKind::Float) return order;
    auto firstNegative =
        std::find_if(order.begin(), order.end(), [&](uint32_t i) { return (bits[i] & 0x80000000u) != 0; });
    // Sorted as bits, floats give the non-negative ones first and then the negative ones by
    // growing magnitude. For 2, -1, -3 the order is 0, 1, 2; the negative part is taken backwards
    // and put in front, giving 2, 1, 0. With no negative key the reversed range is empty.
    std::vector<uint32_t> out(order.rbegin(), std::vector<uint32_t>::reverse_iterator(firstNegative));
    out.insert(out.end(), order.begin(), firstNegative);
    return out;
}

struct LongSortCase {
    uint32_t count;
    KeyKind kind;
    uint32_t distinct;  // 0: the whole 32-bit range
};

class RadixSortAgainstStableSort : public ::testing::TestWithParam<LongSortCase> {};

TEST_P(RadixSortAgainstStableSort, SameRanksOnFreshAndReusedSorter) {
    const LongSortCase c = GetParam();
    // The seed is built from the case, so a failing case can be repeated on its own with the same
    // keys.
    std::mt19937 rng(c.count + static_cast<uint32_t>(c.kind) * 7 + c.distinct);
    auto randomBits = [&] {
        std::vector<uint32_t> bits(c.count);
        for (uint32_t& b : bits) {
            const uint32_t r = c.distinct ? rng() % c.distinct : rng();
            if (c.kind == KeyKind::Float) {
                // Finite floats of both signs, many equal when few are distinct.
                const float f = (static_cast<float>(r) - static_cast<float>(c.distinct ? c.distinct / 2 : 1u << 31)) *
                                (c.distinct ? 0.25f : 1e-3f);
                // The model compares bit patterns, so the float is stored as its bits and not
                // converted to an integer.
                std::memcpy(&b, &f, 4);
            } else {
                b = r;
            }
        }
        return bits;
    };
    RadixSort sorter;
    std::vector<uint32_t> order(c.count);
    std::iota(order.begin(), order.end(), 0u);
    // The second and third sorts start from the ranks of the one before.
    for (int round = 0; round < 3; ++round) {
        const std::vector<uint32_t> bits = randomBits();
        if (c.kind == KeyKind::Float)
            sorter.sortFloats(reinterpret_cast<const float*>(bits.data()), c.count);
        else
            sorter.sortIntegers(bits.data(), c.count,
                                c.kind == KeyKind::Signed ? RadixSort::RADIX_SIGNED : RadixSort::RADIX_UNSIGNED);
        const std::vector<uint32_t> expected = expectedRanks(bits, c.kind, order);
        const std::vector<uint32_t> got = ranksOf(sorter, c.count);
        ASSERT_EQ(got, expected) << "round " << round;
        // Ties in the next round keep the sequence of these ranks, so the model must start from
        // them too; index order would fit the first round alone.
        order = got;
    }
    // A hit would mean that a round was answered without sorting and had tested no pass.
    EXPECT_EQ(sorter.getHits(), 0u);
}

// Few distinct values make the ties count: 70000 keys over 300 values leave about 233 equal keys
// for each, whose sequence must match exactly.
INSTANTIATE_TEST_SUITE_P(
    LongAndShortLists, RadixSortAgainstStableSort,
    ::testing::Values(LongSortCase{1000, KeyKind::Unsigned, 0}, LongSortCase{1000, KeyKind::Float, 50},
                      LongSortCase{70000, KeyKind::Unsigned, 0}, LongSortCase{70000, KeyKind::Unsigned, 300},
                      LongSortCase{70000, KeyKind::Signed, 0}, LongSortCase{70000, KeyKind::Signed, 5000},
                      LongSortCase{70000, KeyKind::Float, 0}, LongSortCase{70000, KeyKind::Float, 100},
                      LongSortCase{300000, KeyKind::Unsigned, 0}, LongSortCase{300000, KeyKind::Signed, 1u << 20},
                      LongSortCase{300000, KeyKind::Float, 2000}));

// Long input already in order: the check answers it without a pass.
TEST(RadixSortTest, LongSortedInputIsAHit) {
    std::vector<uint32_t> v(200000);
    std::iota(v.begin(), v.end(), 5u);
    RadixSort s;
    s.sortIntegers(v.data(), static_cast<uint32_t>(v.size()), RadixSort::RADIX_UNSIGNED);
    EXPECT_EQ(s.getHits(), 1u);
    std::reverse(v.begin(), v.end());
    s.sortIntegers(v.data(), static_cast<uint32_t>(v.size()), RadixSort::RADIX_UNSIGNED);
    EXPECT_EQ(s.getHits(), 1u);
    ASSERT_EQ(ranksOf(s, v.size()).front(), v.size() - 1);
    s.sortIntegers(v.data(), static_cast<uint32_t>(v.size()), RadixSort::RADIX_UNSIGNED);
    // The keys now descend in memory, yet this is a hit: the check follows the kept ranks, 199999
    // down to 0, and not the index order.
    EXPECT_EQ(s.getHits(), 2u);
    EXPECT_EQ(s.getTotalCalls(), 3u);
}

}  // namespace
