/*
 * Checks a tree of stat trackers: how values are totalled and filed under tags, how active child
 * nodes take part, and what listeners are told. Stat keys and tags are made on the root first, and
 * finishing the set-up readies the tree for values. A value added at the root goes through its
 * key's rule (add, minimum or maximum), updates the total and the entry for its tags, and reaches
 * listeners if the rule counts it as a change. Entries inside a slot are keyed by short tag codes,
 * while listeners and the records query see tag names.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Tarvisk/events/StatsTrackerNode.h"

namespace {

// One notification, with its strings copied so that it can be checked after the call that caused
// it.
struct Change {
    std::string key;
    float old_total;
    float new_total;
    std::string node_tags;
    std::string tags;
};

// Keeps notifications in the order they arrive. Tests clear the list before a step whose count
// matters.
class RecordingListener : public StatNotificationInterface {
public:
    void onStatUpdated(const ref_ptr<StatKey>& key, float oldTotal, float newTotal, const std::string& nodeTags,
                       const std::string& recordTags) override {
        changes.push_back(Change{key->name_, oldTotal, newTotal, nodeTags, recordTags});
    }
    std::vector<Change> changes;
};

class StatsTreeTest : public ::testing::Test {
protected:
    // The order of creation fixes the numbers the tests rely on: Kill 0, Fastest 1, TopSpeed 2, A
    // 3, B 4.
    void SetUp() override {
        add_ = root_->getOrCreateStatKey("Kill", "Add");
        min_ = root_->getOrCreateStatKey("Fastest", "Min");
        max_ = root_->getOrCreateStatKey("TopSpeed", "Max");
        a_ = root_->getOrCreateMetaTag("A");
        b_ = root_->getOrCreateMetaTag("B");
        root_->addNotificationListener(&listener_);
        root_->finishSetup();
    }
    // The form a tag takes in the keys of by_tags_: its code and a closing space. Two tags are
    // written as two such pieces joined, so A then B differs from B then A.
    std::string code(const ref_ptr<StatMetaTag>& tag) const { return tag->code_ + " "; }

    ref_ptr<StatsTrackerNodeRoot> root_ = new StatsTrackerNodeRoot();
    ref_ptr<StatKey> add_, min_, max_;
    ref_ptr<StatMetaTag> a_, b_;
    // An empty reference, passed where a tag argument is unused.
    const ref_ptr<StatMetaTag> none_;
    RecordingListener listener_;
};

// A stat can be looked up as a tag, but a tag can't be looked up as a stat: number 3 belongs to A,
// so getStatKey(3) is empty although the number is taken.
TEST_F(StatsTreeTest, KeysAndTagsShareOneNumberingAndLookupsFindThem) {
    EXPECT_EQ(add_->key_index_, 0);
    EXPECT_EQ(max_->key_index_, 2);
    EXPECT_EQ(a_->id_, 3);
    // The code is one character whose value is the tag's number.
    EXPECT_EQ(a_->code_, std::string(1, '\x03'));
    EXPECT_EQ(root_->findStatKey("TopSpeed"), max_);
    EXPECT_EQ(root_->findMetaTag("Kill").get(), add_.get());
    EXPECT_EQ(root_->getOrCreateStatKey("Kill", "Max"), add_);  // an existing key keeps its rule
    EXPECT_FALSE(root_->findStatKey("A"));
    EXPECT_FALSE(root_->getStatKey(3));
    EXPECT_FALSE(root_->getMetaTag(-1));
    EXPECT_EQ(root_->findStatType("Min"), min_->stat_type_);
    EXPECT_EQ(root_->findStatType("Sum"), nullptr);
    EXPECT_TRUE(root_->isSetUp());
    // The root's own name became a tag at set-up.
    EXPECT_TRUE(root_->findMetaTag("Root"));
}

TEST_F(StatsTreeTest, TaggedValuesKeepTotalAndSubtotals) {
    root_->addStatValueWithTags(3.0f, add_, a_, none_, none_, none_);
    root_->addStatValueWithTags(2.0f, add_, b_, none_, none_, none_);
    EXPECT_FLOAT_EQ(root_->getStatValue(add_), 5.0f);
    // The total of 5 is kept beside the entries, not as one of them: two tagged values make just
    // two entries.
    const StatSlot& slot = root_->getStatSlot(add_);
    ASSERT_EQ(slot.by_tags_.size(), 2u);
    EXPECT_FLOAT_EQ(slot.by_tags_.at(code(a_)).value_, 3.0f);
    EXPECT_FLOAT_EQ(slot.by_tags_.at(code(b_)).value_, 2.0f);
    EXPECT_FLOAT_EQ(root_->getStatValueForTag(add_, a_), 3.0f);
    EXPECT_FLOAT_EQ(root_->getStatValueForTag(add_, b_), 2.0f);
}

// Both entries contain A, so asking for A gives 1 + 1 = 2 whatever its place in the list.
TEST_F(StatsTreeTest, TagOrderMakesDistinctEntriesThatATagSumsOver) {
    root_->addStatValueWithTags(1.0f, add_, a_, b_, none_, none_);
    root_->addStatValueWithTagList(1.0f, add_, {b_, a_});
    const StatSlot& slot = root_->getStatSlot(add_);
    EXPECT_EQ(slot.by_tags_.size(), 2u);
    EXPECT_EQ(slot.by_tags_.count(code(a_) + code(b_)), 1u);
    EXPECT_EQ(slot.by_tags_.count(code(b_) + code(a_)), 1u);
    EXPECT_FLOAT_EQ(root_->getStatValueForTag(add_, a_), 2.0f);
}

TEST_F(StatsTreeTest, ListenersHearOnlyTotalsThatMoved) {
    struct Case {
        const char* key;
        float value;
        bool heard;
    };
    // The cases build on each other, since totals carry over. The minimum goes 0, 0, -1.5; the
    // maximum goes 0, 7, 7, and the 6 leaves it alone.
    const Case cases[] = {
        {"Kill", 0.0f, true},      // an added zero still counts as a change
        {"Fastest", 4.0f, false},  // the minimum starts at 0: positives never move it
        {"Fastest", -1.5f, true}, {"TopSpeed", 7.0f, true}, {"TopSpeed", 6.0f, false},
    };
    for (const Case& c : cases) {
        listener_.changes.clear();
        const ref_ptr<StatKey> key = root_->findStatKey(c.key);
        // Read before the value is added, to compare with the old total the listener is given.
        const float before = root_->getStatValue(key);
        root_->addStatValue(c.value, key);
        ASSERT_EQ(listener_.changes.size(), c.heard ? 1u : 0u) << c.key << " " << c.value;
        if (c.heard) {
            EXPECT_EQ(listener_.changes[0].key, c.key);
            EXPECT_FLOAT_EQ(listener_.changes[0].old_total, before);
            EXPECT_FLOAT_EQ(listener_.changes[0].new_total, root_->getStatValue(key));
        }
    }
    EXPECT_FLOAT_EQ(root_->getStatValue(min_), -1.5f);
    EXPECT_FLOAT_EQ(root_->getStatValue(max_), 7.0f);
}

// All three ways of adding a value are shut off. Nothing is held back for later either: after
// tracking is enabled again, the total is 1 from the new value alone.
TEST_F(StatsTreeTest, DisabledTrackingRecordsNothing) {
    root_->setTrackingDisabled(true);
    root_->addStatValue(1.0f, add_);
    root_->addStatValueWithTags(1.0f, add_, a_, none_, none_, none_);
    root_->addStatValueWithTagList(1.0f, add_, {a_});
    EXPECT_FLOAT_EQ(root_->getStatValue(add_), 0.0f);
    EXPECT_TRUE(listener_.changes.empty());
    root_->setTrackingDisabled(false);
    root_->addStatValue(1.0f, add_);
    EXPECT_FLOAT_EQ(root_->getStatValue(add_), 1.0f);
}

TEST_F(StatsTreeTest, TheTagNumberedLikeASpaceMatchesEveryTaggedEntry) {
    ref_ptr<StatMetaTag> space;
    // Numbers are handed out in sequence, so making new tags reaches 32 after the ones from
    // set-up.
    for (int i = 0; !space; ++i) {
        ref_ptr<StatMetaTag> tag = root_->getOrCreateMetaTag("t" + std::to_string(i));
        if (tag->id_ == 32) space = tag;
    }
    EXPECT_EQ(space->code_, " ");
    root_->addStatValueWithTags(2.0f, add_, a_, none_, none_, none_);
    root_->addStatValueWithTags(3.0f, add_, b_, none_, none_, none_);
    root_->addStatValue(4.0f, add_);
    // Number 32 is the space character, which also closes each tag in an entry's key, so the
    // search matches both tagged entries: 2 + 3 = 5. The untagged 4 is left out.
    EXPECT_FLOAT_EQ(root_->getStatValueForTag(add_, space), 5.0f);
}

TEST_F(StatsTreeTest, KeysOutsideTheTreeOrWithoutARuleRecordNothing) {
    ref_ptr<StatKey> late = root_->getOrCreateStatKey("Late", "Add");
    root_->addStatValue(2.0f, late);  // made after set-up: its slot grows on first use
    EXPECT_FLOAT_EQ(root_->getStatValue(late), 2.0f);
    // No rule named Sum is registered. The key is still created, but with a null rule, and values
    // for it are dropped, as they are for an empty key.
    ref_ptr<StatKey> ruleless = root_->getOrCreateStatKey("Odd", "Sum");
    EXPECT_EQ(ruleless->stat_type_, nullptr);
    listener_.changes.clear();
    root_->addStatValue(2.0f, ruleless);
    root_->addStatValue(2.0f, ref_ptr<StatKey>());
    EXPECT_FLOAT_EQ(root_->getStatValue(ruleless), 0.0f);
    EXPECT_TRUE(listener_.changes.empty());
}

// Three children cover the cases: one active, one never activated, and one active but flagged to
// keep no values. Only the first ends up with the value.
TEST_F(StatsTreeTest, ActiveChildrenShareRecordsTagsAndTime) {
    ref_ptr<StatsTrackerNode> child = new StatsTrackerNode(root_.get(), "Lap", 0);
    ref_ptr<StatsTrackerNode> idle = new StatsTrackerNode(root_.get(), "Idle", 0);
    ref_ptr<StatsTrackerNode> empty = new StatsTrackerNode(root_.get(), "Group", StatsTrackerNode::kNodeKeepsNoValues);
    ref_ptr<StatMetaTag> lapTag = root_->getOrCreateMetaTag("LapTag");
    child->addMetaTag(lapTag);
    child->setActive(true);
    empty->setActive(true);
    root_->addChild(child);
    root_->addChild(idle);
    root_->addChild(empty);
    root_->advanceTime(0.5f);
    EXPECT_EQ(child->getTagString(), code(lapTag));
    EXPECT_EQ(root_->getChildrenTagString(), code(lapTag));
    EXPECT_FLOAT_EQ(child->getElapsedTime1(), 0.5f);
    EXPECT_FLOAT_EQ(idle->getElapsedTime2(), 0.0f);

    listener_.changes.clear();
    root_->addStatValueWithTags(1.0f, add_, a_, none_, none_, none_);
    // Root and child both record the value, yet the listener on the root hears of it once.
    ASSERT_EQ(listener_.changes.size(), 1u);
    EXPECT_EQ(listener_.changes[0].node_tags, "LapTag ");
    EXPECT_EQ(listener_.changes[0].tags, "A ");
    EXPECT_FLOAT_EQ(child->getStatValue(add_), 1.0f);
    EXPECT_FLOAT_EQ(idle->getStatValue(add_), 0.0f);
    EXPECT_FLOAT_EQ(empty->getStatValue(add_), 0.0f);
    // The root files the record under its active children's tags.
    EXPECT_EQ(root_->getStatSlot(add_).by_tags_.count(code(lapTag) + code(a_)), 1u);
    EXPECT_FLOAT_EQ(root_->getStatValueForTag(add_, lapTag), 1.0f);
}

// The listener was already added in SetUp, so adding it again must not double the notifications.
TEST_F(StatsTreeTest, ListenersAreKeptOnceAndClearingEmptiesTheSlots) {
    root_->addNotificationListener(&listener_);
    root_->addStatValue(1.0f, add_);
    EXPECT_EQ(listener_.changes.size(), 1u);
    root_->removeNotificationListener(&listener_);
    // Still recorded, bringing the total to 2, though nobody is told. Clearing then takes it back
    // to 0.
    root_->addStatValue(1.0f, add_);
    EXPECT_EQ(listener_.changes.size(), 1u);
    root_->clearStatValues();
    EXPECT_FLOAT_EQ(root_->getStatValue(add_), 0.0f);
}

TEST_F(StatsTreeTest, ListenersHearTheTagsByNameInArgumentOrder) {
    const ref_ptr<StatMetaTag> c = root_->getTag("Kill_Enemy");
    struct Case {
        ref_ptr<StatMetaTag> t1, t2, t3, t4;
        const char* text;
    };
    const Case cases[] = {
        {none_, none_, none_, none_, ""},          {a_, none_, none_, none_, "A "}, {b_, a_, none_, none_, "B A "},
        {none_, c, none_, b_, "Kill_Enemy B "},     // missing tags leave no gap
        {a_, b_, c, add_, "A B Kill_Enemy Kill "},  // a stat is a tag too
    };
    // Kill adds up, so its total moves by 1 in each case and each case is heard.
    for (const Case& k : cases) {
        listener_.changes.clear();
        root_->addTaggedStatValue(1.0f, add_, k.t1, k.t2, k.t3, k.t4);
        ASSERT_EQ(listener_.changes.size(), 1u) << k.text;
        EXPECT_EQ(listener_.changes[0].tags, k.text);
        EXPECT_EQ(listener_.changes[0].node_tags, "") << "the root has no child nodes";
    }
}

TEST_F(StatsTreeTest, TheStatsObjectsOperationsWorkOnTheSameTree) {
    // A fresh root, so Top gets number 0 and the tag fast gets 1. That is why getStatAt(1) is
    // empty: the number belongs to a tag.
    ref_ptr<StatsTrackerNodeRoot> root = new StatsTrackerNodeRoot();
    const MaxStat max;
    const ref_ptr<StatKey> top = root->addStat("Top", max);
    EXPECT_EQ(top->stat_type_, root->findStatType("Max")) << "the registered type of that name, not the caller's";
    EXPECT_EQ(root->addStat("Top", AddStat()), top);
    const ref_ptr<StatMetaTag> fast = root->getTag("fast");
    EXPECT_EQ(root->getTag("fast"), fast);
    EXPECT_EQ(root->findStat("Top"), top);
    EXPECT_FALSE(root->findStat("fast")) << "a tag is not a stat";
    EXPECT_EQ(root->findTag("Top").get(), top.get()) << "a stat is a tag";
    EXPECT_FALSE(root->findTag("slow"));
    EXPECT_EQ(root->getNumStats(), 1);
    EXPECT_EQ(root->getStatAt(0), top);
    EXPECT_FALSE(root->getStatAt(1));
    EXPECT_FALSE(root->getStatAt(-1));

    RecordingListener heard;
    root->addListener(&heard);
    root->addListener(&heard);
    EXPECT_FALSE(root->isSetUp());
    root->finalize();
    EXPECT_TRUE(root->isSetUp());

    // The total moves from 0 to 5, stays at 5 for the 3, then moves to 7 with the untagged value:
    // two notifications. The entry for fast keeps its own maximum of 5.
    root->addTaggedStatValue(5.0f, top, fast);
    root->addTaggedStatValue(3.0f, top, fast);  // below the maximum: nothing moves
    root->addStatValue(7.0f, top);
    EXPECT_FLOAT_EQ(root->getStatValue(top), 7.0f);
    EXPECT_EQ(heard.changes.size(), 2u) << "one listener, told once per move";
    EXPECT_EQ(root->getStatRecords(top), (std::map<std::string, float>{{"", 7.0f}, {"fast ", 5.0f}}));
    EXPECT_TRUE(root->getStatRecords(ref_ptr<StatKey>()).empty());

    root->setSuppressed(true);
    EXPECT_TRUE(root->isSuppressed());
    // 9 is above the current maximum of 7, so it would move the total and be heard if suppression
    // did not stop it.
    root->addStatValue(9.0f, top);
    root->addTaggedStatValue(9.0f, top, fast);
    EXPECT_FLOAT_EQ(root->getStatValue(top), 7.0f);
    EXPECT_EQ(heard.changes.size(), 2u);
    root->setSuppressed(false);

    // update takes the frame time through a pointer; two calls with 0.25 add up to 0.5.
    const float frame = 0.25f;
    root->update(&frame);
    root->update(&frame);
    EXPECT_FLOAT_EQ(root->getElapsedTime1(), 0.5f);
    EXPECT_EQ(root->getTagString(), root->findTag("Root")->code_ + " ") << "the root's own name became its tag";
}

}  // namespace
