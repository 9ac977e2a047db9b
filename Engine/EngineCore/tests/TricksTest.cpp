// Tricks: the catalogue loaded from settings blocks (values carried from trick to trick), its lookups and combos,
// score scaling, the list stream and its refusal of damaged input, and the chain's scores with the repeat penalty.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "EngineCore/events/Tricks.h"
#include "Scene/FrameContext.h"
#include "TestSupport/LogCapture.h"

namespace {

// Text that fails to parse marks the test as failed but does not stop it; the settings come back
// in whatever state the load left them.
Settings parse(const std::string& text) {
    Settings settings;
    EXPECT_TRUE(settings.loadFromString(text));
    return settings;
}

// The name is derived from the id, so trick 2 is called "t2". The category stored in the trick is
// separate from the one passed to addTrick, and a test that fills a category other than 0 has to
// give both.
ref_ptr<Trick> trick(int32_t id, uint32_t score, float multiplier, int32_t category = 0,
                     std::vector<int32_t> buildup = {}) {
    return new Trick(id, 0, true, false, category, 0, 0, score, multiplier, 0.0f, std::string("t") + std::to_string(id),
                     -1, std::move(buildup));
}

// The frame a chain is handed: half a second long.
FrameContext halfSecondFrame() {
    FrameContext f;
    f.time_step_ms = 500.0f;
    f.clock = 42.0;
    return f;
}

// These bytes also serve as an equality check for whole lists: two lists that write the same
// stream hold the same written values. The copy is needed because the buffer belongs to the
// writer, which ends with this function.
std::vector<uint8_t> tricksBytesOf(const TrickList& list) {
    ByteWriter writer;
    list.writeList(writer);
    return std::vector<uint8_t>(writer.getBuffer(), writer.getBuffer() + writer.getBufferSize());
}

TEST(TrickListTest, LoadingCarriesValuesFromTrickToTrickWithinACategory) {
    const Settings settings = parse(
        "tricklist[0]\n{\n  base_score = 100\n  trick[0]\n  {\n    name = \"first\"\n    base_score = 50\n"
        "    particle_id = 7\n  }\n  trick[1]\n  {\n    trick_anim_id = 9\n  }\n}\n"
        "tricklist[1]\n{\n  trick[0]\n  {\n    trick_anim_id = 4\n  }\n}\n"
        "tricklist[3]\n{\n  trick[0]\n  {\n    name = \"unreached\"\n  }\n}\n");
    // Loading stops at the first missing index, so the total is two tricks from tricklist[0] plus
    // one from tricklist[1].
    TrickList list;
    list.loadTricksFromSettings(settings);
    ASSERT_EQ(list.getNumTricks(), 3u) << "tricklist[3] follows a missing tricklist[2]";
    const Trick* first = list.getTrick(0, 0);
    const Trick* second = list.getTrick(0, 1);
    const Trick* next = list.getTrick(1, 0);
    // The trick's own base_score of 50 wins over the 100 given by its category.
    EXPECT_EQ(first->getBaseScore(), 50u);
    EXPECT_EQ(first->getParticleId(), 7);
    EXPECT_EQ(second->getBaseScore(), 50u) << "kept from the trick before";
    EXPECT_EQ(second->getParticleId(), -1) << "never carried";
    EXPECT_EQ(second->getName(), "first") << "a name is carried";
    EXPECT_EQ(second->getID(), 9);
    // Category 1 sets no base_score, so neither the 50 carried along inside category 0 nor that
    // category's own 100 may show up here.
    EXPECT_EQ(next->getBaseScore(), 0u) << "a new category starts from its own values";
    EXPECT_EQ(next->getName(), "first") << "even across categories";
    // No block sets this flag, so true is what a trick gets by default.
    EXPECT_TRUE(next->addsMultiplier());
    EXPECT_EQ(next->getCategory(), 1);
}

TEST(TrickListTest, TheShippedTrickListLoadsItsCombos) {
    // A file that cannot be opened leaves the text empty. The count below then fails, and the
    // ASSERT on the combo ends the test before a null trick is dereferenced.
    std::ifstream in(std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/media/gameplay/tricks.settings");
    std::stringstream text;
    text << in.rdbuf();
    TrickList list;
    list.loadTricksFromSettings(parse(text.str()));
    EXPECT_EQ(list.getNumTricks(), 11u);
    Trick* corkscrew = list.getComboTrick(0, 0, {4, 1, 3});
    ASSERT_NE(corkscrew, nullptr);
    EXPECT_EQ(corkscrew->getName(), "Corkscrew");
    EXPECT_EQ(corkscrew->getBaseScore(), 400u);
    EXPECT_EQ(list.getTrick(0, 3)->getBaseScore(), 150u) << "the back flip keeps the front flip's score";
    EXPECT_FALSE(list.getTrick(2, 1)->addsMultiplier());
    EXPECT_EQ(list.getTrick(2, 1)->getParticleId(), -1);
}

TEST(TrickListTest, LookupsCheckTheirRangesAndCompareByIdentityOrId) {
    TrickList list;
    // Slots 0 to 3 hold the direction tricks, so id 3 in slot 2 means direction 2. The tricks
    // added after them are the combos: id 50 in slot 4 is combo 0 and id 51 in slot 5 is combo 1.
    for (int32_t id : {1, 2, 3, 4}) list.addTrick(0, trick(id, 10, 1.0f));
    list.addTrick(0, trick(50, 10, 1.0f, 0, {8, 5}));
    list.addTrick(0, trick(51, 10, 1.0f, 0));
    list.addTrick(4, trick(60, 10, 1.0f, 4));
    // Valid categories run from 0 to 5, so 6 is the first one refused.
    EXPECT_FALSE(list.addTrick(6, trick(70, 1, 1.0f)));
    EXPECT_EQ(list.getTrick(0, 6), nullptr);
    EXPECT_EQ(list.getTrick(-1, 0), nullptr);
    EXPECT_EQ(list.getTrickByID(3), list.getTrick(0, 2));
    EXPECT_EQ(list.getTrickByID(99), nullptr);
    // The twin shares id 3 with the trick in slot 2 but is another object, which tells the lookups
    // by identity apart from those by id.
    const ref_ptr<Trick> twin = trick(3, 10, 1.0f);
    EXPECT_EQ(list.getCategoryOfTrick(list.getTrick(0, 2)), 0);
    EXPECT_EQ(list.getCategoryOfTrick(twin.get()), TrickList::kNoCategory) << "an equal trick is not that trick";
    // A trick that is not in the list yields slot 0, the same value as the first trick, so 0 alone
    // does not show that it was found.
    EXPECT_EQ(list.getTrickSlot(twin.get()), 0);
    EXPECT_EQ(list.getTrickSlot(list.getTrick(0, 5)), 5);
    EXPECT_EQ(list.getDirectionOfTrick(twin.get()), 2) << "directions compare ids";
    // This trick sits in slot 0 of category 4, yet being first in another category does not make
    // it a direction.
    EXPECT_EQ(list.getDirectionOfTrick(list.getTrick(4, 0)), TrickList::kNoDirection);

    struct Combo {
        int32_t number;
        std::vector<int32_t> history;
        int32_t found;  // the id, or 0 for none
    };
    // A combo matches when the history ends with its buildup: {3, 8, 5} ends with {8, 5} and finds
    // 50, while {3, 8} ends differently and {5} is too short. Combo 1 has no buildup, so it
    // accepts the input 7, but an empty history still finds nothing. Combo 2 lies past the last
    // trick and -1 before the first; both give null.
    for (const Combo& c : {Combo{0, {3, 8, 5}, 50}, Combo{0, {8, 5}, 50}, Combo{0, {3, 8}, 0}, Combo{0, {5}, 0},
                           Combo{1, {7}, 51}, Combo{1, {}, 0}, Combo{2, {7}, 0}, Combo{-1, {7}, 0}}) {
        Trick* t = list.getComboTrick(0, c.number, c.history);
        EXPECT_EQ(t ? t->getID() : 0, c.found) << "combo " << c.number << " of " << c.history.size() << " inputs";
    }
}

TEST(TrickListTest, ScoresScaleTruncatedAndOnlyInRange) {
    TrickList list;
    list.addTrick(0, trick(1, 101, 10.0f));
    list.addTrick(1, trick(2, 3, 2.0f, 1));
    // Score and time multiplier are scaled together: 101 * 0.5 = 50.5 is cut to 50, and 10 * 0.5
    // gives 5.
    list.modifyTrickScore(0, 0, 0.5f);
    EXPECT_EQ(list.getTrick(0, 0)->getBaseScore(), 50u);
    EXPECT_FLOAT_EQ(list.getTrick(0, 0)->getTimeMultiplier(), 5.0f);
    // 3 * 1.5 = 4.5, cut to 4.
    list.modifyCategoryScore(1, 1.5f);
    EXPECT_EQ(list.getTrick(1, 0)->getBaseScore(), 4u);
    // Slot 1 of category 0 is empty and category 6 does not exist; both calls have to pass without
    // touching anything.
    list.modifyTrickScore(0, 1, 9.0f);
    list.modifyCategoryScore(6, 9.0f);
    // 50 * -1 = -50, which as an unsigned 32-bit value would wrap to 4294967246.
    list.modifyAllScores(-1.0f);
    EXPECT_EQ(list.getTrick(0, 0)->getBaseScore(), 0u) << "a negative score is none, not a wrapped one";
}

TEST(TrickListTest, TheListStreamRoundTripsIntoTheSlots) {
    TrickList empty;
    // An empty list still writes its frame: one 4-byte category count and six 4-byte trick counts,
    // 4 + 6 * 4 = 28 bytes.
    const std::vector<uint8_t> six = tricksBytesOf(empty);
    ASSERT_EQ(six.size(), 28u);
    ByteReader header(six.data(), 4, false);
    uint32_t count = 0;
    ASSERT_TRUE(header.readInt(count));
    EXPECT_EQ(count, 6u);
    for (size_t i = 4; i < six.size(); ++i) EXPECT_EQ(six[i], 0u);

    TrickList source, target;
    source.addTrick(0, trick(1, 100, 10.0f));
    source.addTrick(0, trick(2, 200, 20.0f));
    // Reading fills slots that already exist, so the target needs at least as many tricks per
    // category as the stream carries. Ids 7 and 8 differ from the source's so that a slot left
    // unread would show.
    target.addTrick(0, trick(7, 1, 1.0f));
    target.addTrick(0, trick(8, 1, 1.0f));
    const std::vector<uint8_t> bytes = tricksBytesOf(source);
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    ASSERT_TRUE(target.readList(reader));
    EXPECT_EQ(target.getTrick(0, 1)->getID(), 2);
    EXPECT_EQ(target.getTrick(0, 1)->getName(), "t2");
    EXPECT_EQ(target.getTrick(0, 1)->getBaseScore(), 200u);
    // Writing the target again must give the same bytes, which covers the fields not checked one
    // by one above.
    EXPECT_EQ(tricksBytesOf(target), bytes);
}

TEST(TrickListTest, DamagedStreamsAreRefusedAndLeaveTheList) {
    TrickList source;
    source.addTrick(0, trick(1, 100, 10.0f));
    source.addTrick(0, trick(2, 200, 20.0f));
    const std::vector<uint8_t> good = tricksBytesOf(source);
    // Offset 0 is the category count and offset 4 the trick count of the first category; the first
    // trick starts at 8. Each call patches a fresh copy of the good stream.
    auto withWord = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    // Byte 12 lies four bytes into the first trick. The 300 letters go in there and push the rest
    // of the stream back.
    std::vector<uint8_t> longName = good;
    longName.insert(longName.begin() + 12, 300, 'x');
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The stream ends with the zero counts of the five empty categories, 20 bytes. Cutting 30
    // therefore removes those and 10 bytes of the second trick, which leaves the first trick
    // whole. The patched counts stand just past what the target offers: 7 categories against 6,
    // and 3 tricks against 2 slots.
    const Case cases[] = {
        {"cut in the first trick", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
        {"cut in the second trick", std::vector<uint8_t>(good.begin(), good.end() - 30)},
        {"more categories than the list", withWord(0, 7)},
        {"more tricks than the slots", withWord(4, 3)},
        {"a count beyond the bytes", withWord(4, 0x7fffffff)},
        {"a name over the limit", longName},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the expected count at exactly one refusal.
        LogCapture log;
        TrickList target;
        target.addTrick(0, trick(7, 1, 1.0f));
        target.addTrick(0, trick(8, 1, 1.0f));
        // The snapshot shows that a refused read is all or nothing. In the case cut in the second
        // trick the first one reads well, so storing tricks while reading would leave slot 0
        // changed.
        const std::vector<uint8_t> before = tricksBytesOf(target);
        ByteReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        EXPECT_FALSE(target.readList(reader)) << c.what;
        EXPECT_EQ(tricksBytesOf(target), before) << c.what;
        EXPECT_EQ(log.count("TrickList refused"), 1u) << c.what;
    }
}

TEST(TrickListTest, TheFuzzSeedsReadIntoASlottedList) {
    const std::filesystem::path corpus =
        std::filesystem::path(TARVISK_SOURCE_DIR) / "Tarvisk/src/fuzz/corpus/trick_list_fuzzer";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TrickList list;
        // Four slots in each category give the seeds room, as a stream with more tricks than slots
        // would be refused.
        for (int32_t c = 0; c < TrickList::kCategories; ++c)
            for (int32_t j = 0; j < 4; ++j) list.addTrick(c, trick(100 + j, 1, 1.0f, c));
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_TRUE(list.readList(reader)) << entry.path().filename();
        ++seeds;
    }
    // Without this count an empty corpus directory would pass unread. Adding or removing a seed
    // means changing the number.
    EXPECT_EQ(seeds, 5u);
}

class TrickChainTest : public ::testing::Test {
protected:
    const FrameContext frame_ = halfSecondFrame();
};

TEST_F(TrickChainTest, ARepeatOfTheStoredTrickScoresHalf) {
    TrickChain chain;
    const ref_ptr<Trick> roll = trick(1, 100, 10.0f);
    EXPECT_EQ(chain.getFreshText(roll.get()), "Fresh");
    chain.addTrick(roll);
    // Five frames of 0.5 s at factor 1 make 2.5 s, so the score is 100 + 10 * 2.5 = 125.
    for (int i = 0; i < 5; ++i) chain.addTimeToLastTrick(1.0f, frame_);
    EXPECT_FLOAT_EQ(chain.getLastTrickTime(), 2.5f);
    EXPECT_EQ(chain.getLastTrickScore(), 125u);
    // Storing is what makes the next use of this same object a repeat; adding it to the chain is
    // not enough.
    chain.storeLastTrick(frame_);
    EXPECT_EQ(chain.getFreshText(roll.get()), "");
    EXPECT_EQ(chain.getFreshText(trick(1, 100, 10.0f).get()), "Fresh") << "an equal trick is fresh";
    chain.addTrick(roll);
    EXPECT_EQ(chain.getLastTrickDivisor(), 2);
    EXPECT_FLOAT_EQ(chain.getLastTrickMultiplier(), 0.5f);
    for (int i = 0; i < 5; ++i) chain.addTimeToLastTrick(1.0f, frame_);
    // The repeat earns 125 / 2 = 62.5, cut to 62, and the chain total becomes 125 + 62 = 187.
    EXPECT_EQ(chain.getLastTrickScore(), 62u);
    EXPECT_EQ(chain.getChainScore(), 187u);
    EXPECT_FLOAT_EQ(chain.getChainTime(), 5.0f);
    chain.addTimeToLastTrick(-1.0f, frame_);
    EXPECT_FLOAT_EQ(chain.getLastTrickTime(), 2.5f) << "a negative factor adds nothing";
    EXPECT_EQ(chain.getComboHistory(), std::vector<int32_t>{1}) << "only the first trick opens the history";
    chain.reset();
    EXPECT_EQ(chain.getChainScore(), 0u);
    EXPECT_EQ(chain.getLastTrick(), nullptr);
    chain.addTrick(roll);
    EXPECT_EQ(chain.getLastTrickDivisor(), 2) << "the stored trick outlives a reset";
    chain.clearStoredTricks();
    // The chain still holds the roll added after the reset, yet the divisor is 1: repeats are
    // judged by the stored tricks, not by the chain's entries.
    chain.addTrick(roll);
    EXPECT_EQ(chain.getLastTrickDivisor(), 1);
}

TEST_F(TrickChainTest, CountsByCategoryAddToTheCountersAndEmptyChainsGiveNothing) {
    TrickChain chain;
    EXPECT_EQ(chain.getLastTrickScore(), 0u);
    EXPECT_EQ(chain.getLastTrickDivisor(), 0);
    // On an empty chain these calls do nothing, and a null trick is not added.
    chain.removeLastTrick();
    chain.incrementLastTrickCount();
    chain.addTrick(nullptr);
    EXPECT_TRUE(chain.getEntries().empty());
    chain.addTrick(trick(1, 1, 0.0f, 0));
    chain.addTrick(trick(2, 1, 0.0f, 2));
    chain.addTrick(trick(3, 1, 0.0f, 4));
    chain.incrementLastTrickCount();
    EXPECT_EQ(chain.getEntries().back().count, 2);
    // The first counter starts at 1 to show that the call adds to it rather than setting it: 1 + 1
    // = 2.
    int32_t first = 1, second = 0, third = 0;
    // The tricks are in categories 0, 2 and 4, and only two of them reach a counter, while the
    // result covers all three. The last entry's count of 2 does not raise the result to 4.
    EXPECT_EQ(chain.countTricksByCategory(first, second, third), 3u);
    EXPECT_EQ(first, 2) << "added to what was there";
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(chain.getNumMultiplierTricks(), 3u);
}

}  // namespace
