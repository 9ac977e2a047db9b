/*
 * Feeds hits, kills and a hand-set clock into a damage history and checks the shares, event lists
 * and sums it gives back. Hits name the victim first and then the attacker, while kills name the
 * killer first and then the victim, so the argument order changes between the two halves. Time
 * moves only when a test writes the clock, which makes event ages exact to the second. The fixture
 * supplies a fresh history per test, and tests that need a second one build it themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Tarvisk/events/KestruneDamageHistory.h"

namespace {

// The clock is the test's, in whole seconds.
class ClockedHistory : public KestruneDamageHistory {
public:
    // Events recorded without an assignment in between share one time, starting at 0.
    uint32_t now = 0;

protected:
    uint32_t getCurrentSeconds() const override { return now; }
};

// Ids differ in the guid alone; the index is 0 for all of them.
PlayerID player(uint64_t guid) { return PlayerID{guid, 0}; }

class KestruneDamageHistoryTest : public ::testing::Test {
protected:
    ref_ptr<ClockedHistory> history_ = new ClockedHistory();
    const PlayerID a_ = player(1), b_ = player(2), c_ = player(3), v_ = player(4), k_ = player(5);
};

TEST_F(KestruneDamageHistoryTest, SharesAndTheTopDamagerFollowTheTotals) {
    history_->recordHit(v_, a_, 30.0f, 1);
    history_->recordHit(v_, b_, 10.0f, 2);
    // A dealt 30 of the 30 + 10 taken, which is 0.75. C dealt nothing and gets 0 even though
    // others did.
    EXPECT_FLOAT_EQ(history_->getDamageShare(v_, a_), 0.75f);
    EXPECT_FLOAT_EQ(history_->getDamageShare(v_, c_), 0.0f);
    // Both outputs start with values the call cannot give as its answer, so an untouched output
    // would fail the checks.
    PlayerID top = c_;
    float fraction = -1.0f;
    history_->getTopDamager(v_, top, fraction);
    EXPECT_EQ(top, a_);
    EXPECT_FLOAT_EQ(fraction, 0.75f);

    history_->clearDamageTaken(v_);
    EXPECT_FLOAT_EQ(history_->getDamageShare(v_, a_), 0.0f);
    fraction = -1.0f;
    // `top` still holds A from the first call, so the next check shows that the player is reset
    // while the fraction is left alone.
    history_->getTopDamager(v_, top, fraction);
    EXPECT_EQ(top, PlayerID());
    EXPECT_FLOAT_EQ(fraction, -1.0f);  // no damage: the caller's value stays
}

TEST_F(KestruneDamageHistoryTest, ZeroAndNegativeHitsConsumeInsteadOfAdding) {
    history_->recordHit(v_, a_, 0.0f, 1);
    EXPECT_FLOAT_EQ(history_->getDamageShare(v_, a_), 1.0f);  // an entry with nothing against nothing
    // The last argument, false, asks for a lookup that creates nothing. The pointer is read again
    // after the later hits, so the entry has to stay the same object.
    const GDHPlayerHistory::DamageEntry* entry = history_->getDamageTakenEntry(v_, a_, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->events_.empty());
    EXPECT_FLOAT_EQ(entry->total_, 0.0f);

    history_->recordHit(v_, a_, 8.0f, 1);
    history_->recordHit(v_, a_, 2.0f, 1);
    // The hits of 8 and 2 leave two events and a total of 10. A hit of -5 adds no third event: it
    // is taken off the oldest one, 8 - (-5) = 13, and the total stays 10.
    history_->recordHit(v_, a_, -5.0f, 1);
    ASSERT_EQ(entry->events_.size(), 2u);
    EXPECT_FLOAT_EQ(entry->events_.front().amount_, 13.0f);
    EXPECT_FLOAT_EQ(entry->total_, 10.0f);
    EXPECT_EQ(history_->getDamageTakenEntry(v_, b_, false), nullptr);
}

TEST_F(KestruneDamageHistoryTest, ReducingDamageUsesUpTheOldestEventsAcrossAttackers) {
    struct Case {
        const char* why;
        float amount;
        std::vector<float> left_a;  // A's events after the reduction, oldest first
        std::vector<float> left_b;
    };
    // Ordered by time the events are B's 3 at 5 s, A's 5 at 10 s and A's 4 at 20 s. A reduction of
    // 6 uses up B's 3 and takes the other 3 from A's 5, leaving 2; 100 is more than the 12 there
    // is and is not carried over.
    const Case cases[] = {
        {"nothing to forgive", 0.0f, {5.0f, 4.0f}, {3.0f}},
        {"part of the oldest event (B's, at 5 s)", 1.0f, {5.0f, 4.0f}, {2.0f}},
        {"exactly the oldest event: it goes", 3.0f, {5.0f, 4.0f}, {}},
        {"the rest moves on to A's event at 10 s", 6.0f, {2.0f, 4.0f}, {}},
        {"more than everything empties every list", 100.0f, {}, {}},
    };
    for (const Case& c : cases) {
        // Reducing changes the events for good, so a case cannot reuse the history of the one
        // before.
        ref_ptr<ClockedHistory> history = new ClockedHistory();
        history->now = 10;
        history->recordHit(v_, a_, 5.0f, 1);
        // The clock goes back on purpose: B's hit is recorded second but is the oldest, so order
        // of recording and order of time give different answers.
        history->now = 5;
        history->recordHit(v_, b_, 3.0f, 2);
        history->now = 20;
        history->recordHit(v_, a_, 4.0f, 1);
        history->reduceDamageTaken(v_, c.amount);
        const GDHPlayerHistory::DamageEntry* a = history->getDamageTakenEntry(v_, a_, false);
        const GDHPlayerHistory::DamageEntry* b = history->getDamageTakenEntry(v_, b_, false);
        ASSERT_TRUE(a && b) << c.why;
        std::vector<float> leftA, leftB;
        for (const auto& e : a->events_) leftA.push_back(e.amount_);
        for (const auto& e : b->events_) leftB.push_back(e.amount_);
        EXPECT_EQ(leftA, c.left_a) << c.why;
        EXPECT_EQ(leftB, c.left_b) << c.why;
        // Only the events shrink. A keeps 5 + 4 = 9 and B keeps 3 even when the reduction empties
        // both lists.
        EXPECT_FLOAT_EQ(a->total_, 9.0f) << c.why << ": totals stay";
        EXPECT_FLOAT_EQ(b->total_, 3.0f) << c.why;
    }
}

TEST_F(KestruneDamageHistoryTest, ReducingDamageTakesTheFirstEntryOnEqualTimes) {
    // Both hits happen in second 7, so age cannot choose between them; A's entry was made first
    // and alone pays the 1.
    history_->now = 7;
    history_->recordHit(v_, a_, 2.0f, 1);
    history_->recordHit(v_, b_, 2.0f, 1);
    history_->reduceDamageTaken(v_, 1.0f);
    EXPECT_FLOAT_EQ(history_->getDamageTakenEntry(v_, a_, false)->events_.front().amount_, 1.0f);
    EXPECT_FLOAT_EQ(history_->getDamageTakenEntry(v_, b_, false)->events_.front().amount_, 2.0f);
    // A player never seen stays unseen.
    history_->reduceDamageTaken(c_, 5.0f);
    EXPECT_EQ(history_->findPlayerHistory(c_, false), nullptr);
}

TEST_F(KestruneDamageHistoryTest, KillsCountWithinTheirWindow) {
    for (uint32_t t : {10u, 100u, 185u}) {
        history_->now = t;
        history_->recordKill(k_, v_, 3, 0);
    }
    struct Case {
        uint32_t now;
        int32_t maxAge;
        float count;
    };
    // At 185 the kill from second 10 is 175 old and counts. At 191 it is 181 old and falls out of
    // the 180 window, leaving those from 100 and 185. `kAnyAge` brings all three back at 400.
    const Case cases[] = {{185, 180, 3}, {191, 180, 2}, {400, KestruneDamageHistory::kAnyAge, 3}};
    for (const Case& c : cases) {
        history_->now = c.now;
        int32_t flags = 0;
        EXPECT_FLOAT_EQ(history_->sumKillEvents(k_, v_, flags, KestruneDamageHistory::kAnyWeapon, c.maxAge, false),
                        c.count)
            << c.now;
    }
    int32_t flags = 0;
    history_->now = 191;
    EXPECT_FLOAT_EQ(history_->sumKillEvents(k_, v_, flags, 4, 180, false), 0.0f);  // another weapon
}

TEST_F(KestruneDamageHistoryTest, EarlyInASceneNoKillIsTooOld) {
    // At 170 the window of 180 reaches back before second 0. Taken in unsigned seconds, 170 - 180
    // would wrap to a huge number and shut out both kills.
    history_->now = 0;
    history_->recordKill(k_, v_, 3, 0);
    history_->now = 170;
    history_->recordKill(k_, v_, 3, 0);
    int32_t flags = 0;
    EXPECT_FLOAT_EQ(history_->sumKillEvents(k_, v_, flags, KestruneDamageHistory::kAnyWeapon, 180, false), 2.0f);
}

TEST_F(KestruneDamageHistoryTest, KillsOnOthersKeepOnlyTheCommonKind) {
    const int32_t windshield = KestruneDamageHistory::kWindshieldKill;
    history_->recordKill(k_, a_, 1, windshield);
    history_->recordKill(k_, b_, 1, 0);
    history_->recordKill(k_, c_, 1, windshield);  // c is excluded below
    // The flags go in as the kind looked for and come out as the bits that the counted kills
    // share. A's kill has the windshield bit and B's has none, so nothing is left in common.
    int32_t flags = windshield;
    EXPECT_FLOAT_EQ(history_->sumKillsOnOthers(k_, c_, flags, KestruneDamageHistory::kAnyWeapon, 2, false), 2.0f);
    EXPECT_EQ(flags, 0);

    // A history of its own, because the plain kill on B above would clear the bit again.
    ref_ptr<ClockedHistory> both = new ClockedHistory();
    both->recordKill(k_, a_, 1, windshield);
    both->recordKill(k_, b_, 1, windshield);
    flags = windshield;
    EXPECT_FLOAT_EQ(both->sumKillsOnOthers(k_, c_, flags, KestruneDamageHistory::kAnyWeapon, 2, false), 2.0f);
    EXPECT_EQ(flags, windshield);
    // With every bit required, the plain kill is skipped instead.
    flags = windshield;
    EXPECT_FLOAT_EQ(history_->sumKillsOnOthers(k_, v_, flags, KestruneDamageHistory::kAnyWeapon, 2, true), 2.0f);
}

TEST_F(KestruneDamageHistoryTest, AKillRemembersTheKillersShareTakenBeforeIt) {
    // K dealt 20 of 20 + 60, so the kill event stores 0.25 as the share at that moment.
    history_->recordHit(v_, k_, 20.0f, 1);
    history_->recordHit(v_, a_, 60.0f, 1);
    history_->recordKill(k_, v_, 7, 0);
    const GDHPlayerHistory::KillEntry* entry = history_->getKillEntry(k_, v_, false);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->events_.size(), 1u);
    EXPECT_FLOAT_EQ(entry->events_[0].victim_share_, 0.25f);
    EXPECT_EQ(entry->events_[0].weapon_, 7);
    EXPECT_FLOAT_EQ(entry->total_, 1.0f);
    // Players only differ by their identity: the first seen comes first.
    EXPECT_EQ(history_->getPlayerHistories().front()->player_, v_);
}

}  // namespace
