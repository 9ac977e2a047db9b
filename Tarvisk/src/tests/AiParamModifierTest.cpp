/*
 * Checks modifiers that change one float parameter, and the loader that builds them from a
 * settings block. A key is a parameter name with an optional operator as its last character; a
 * name table turns the name into an index. A nested block with both "min" and "max" becomes a
 * range, which feeds an inner modifier a value between its bounds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileIO/Settings.h"
#include "Kernel/ref_ptr.h"
#include "TestSupport/LogCapture.h"
#include "Tarvisk/players/ai/AiParamModifier.h"

namespace {

// The index of a name is its position in the list. Tests pass the table as a temporary, which
// lives until the load call has returned.
ref_ptr<AiParamNameTable> table(const std::vector<std::string>& names) {
    ref_ptr<AiParamNameTable> t(new AiParamNameTable());
    for (size_t i = 0; i < names.size(); ++i) t->add(names[i], int32_t(i));
    return t;
}

// Goes through the base class, so plain and range modifiers are checked by the same call.
float applied(abstractAiParamModifier& modifier, float param) { return modifier.apply(param); }

}  // namespace

TEST(AiParamModifier, EachOperatorChangesTheParameterItsWay) {
    struct Case {
        char op;
        // An operator that is not known, such as 'x', behaves like '=' and gives the value itself.
        float expected;  // for p = 4 and value 3
    } cases[] = {{'*', 12.0f}, {'+', 7.0f}, {'-', 1.0f}, {'=', 3.0f}, {'x', 3.0f}};
    for (const Case& c : cases) {
        auto modifier = createAiParamModifier(c.op, 2, 3.0f);
        ASSERT_TRUE(modifier);
        EXPECT_EQ(modifier->getParamIndex(), 2);
        EXPECT_EQ(applied(*modifier, 4.0f), c.expected) << c.op;
    }
}

TEST(AiParamModifier, ARangeGivesItsInnerModifierTheValueAtItsPosition) {
    // The inner modifier's own 1 is replaced by min + position * (max - min). Position 0.5 gives 2
    // + 0.5 * 8 = 6, so 100 becomes 106. Positions are not clamped: 1.5 gives 14, beyond the
    // maximum.
    AiParamModifierRange range(0, 0.0f, 2.0f, 10.0f, createAiParamModifier('+', 0, 1.0f));
    struct Case {
        float position;
        float added;
    } cases[] = {{0.0f, 2.0f}, {0.5f, 6.0f}, {1.0f, 10.0f}, {1.5f, 14.0f}};
    for (const Case& c : cases) {
        range.setValue(c.position);
        EXPECT_FLOAT_EQ(applied(range, 100.0f), 100.0f + c.added) << c.position;
    }
}

TEST(AiParamModifier, LoadingTakesFloatsThenIntegersThenRangesWhateverTheKeys) {
    Settings block;
    block.set("zeta+", 1.5f);  // float
    block.set("alpha*", 2);    // integer
    Settings bounds;
    bounds.set("max", 10.0f);
    bounds.set("min", 2.0f);
    block.set("aaa+", bounds, false);
    block.set("speed", 3.0f);  // no operator: sets the value
    AiParamModifierSet set;
    // The kind of value comes first and the key order counts only within a kind. So "speed" and
    // "zeta+" lead as floats, "alpha*" follows, and "aaa+" is last although it sorts first.
    EXPECT_EQ(loadAiParamModifiers(set, *table({"speed", "alpha", "zeta", "aaa"}), block), 4u);
    ASSERT_EQ(set.size(), 4u);
    EXPECT_EQ(set[0]->getParamIndex(), 0);  // "speed" sorts before "zeta+"
    EXPECT_EQ(applied(*set[0], 9.0f), 3.0f);
    EXPECT_EQ(set[1]->getParamIndex(), 2);
    EXPECT_EQ(applied(*set[1], 1.0f), 2.5f);
    EXPECT_EQ(set[2]->getParamIndex(), 1);
    EXPECT_EQ(applied(*set[2], 5.0f), 10.0f);
    // The set holds base pointers, so the cast also proves that the nested block became a range.
    auto* range = dynamic_cast<AiParamModifierRange*>(set[3].get());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->getParamIndex(), 3);
    EXPECT_EQ(range->getValue(), 0.0f);
    EXPECT_EQ(range->getMin(), 2.0f);
    EXPECT_EQ(range->getMax(), 10.0f);
    EXPECT_EQ(applied(*range, 1.0f), 3.0f);  // adds the minimum at position 0
}

TEST(AiParamModifier, BlocksWithoutBothBoundsAndOtherEntryKindsAddNothing) {
    Settings block;
    Settings onlyMax;
    onlyMax.set("max", 10.0f);
    Settings onlyMin;
    onlyMin.set("min", 1.0f);
    block.set("speed+", onlyMax, false);
    block.set("speed-", onlyMin, false);
    block.set("speed*", true);
    // The explicit std::string rules out the literal being converted to bool.
    block.set("speed", std::string("fast"));
    // Without the f suffix this is a double; 2.0f would be loaded as a float modifier.
    block.set("speed+", 2.0);  // a double
    AiParamModifierSet set;
    EXPECT_EQ(loadAiParamModifiers(set, *table({"speed"}), block), 0u);
    EXPECT_TRUE(set.empty());
}

TEST(AiParamModifier, AKeyNamingNoKnownParameterIsSkippedAndLogged) {
    LogCapture log;
    Settings block;
    block.set("unknown*", 2.0f);
    block.set("speed*", 2.0f);
    block.set("*", 4.0f);  // only an operator: the empty name, which this table lacks
    AiParamModifierSet set;
    // Unknown names do not stop the load: "speed*" is still taken, and the return value counts
    // only what was added.
    EXPECT_EQ(loadAiParamModifiers(set, *table({"speed"}), block), 1u);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0]->getParamIndex(), 0);
    EXPECT_TRUE(log.has({"unknown*", "skipped"}));
    EXPECT_TRUE(log.has({"\"*\"", "skipped"}));

    AiParamModifierSet withEmpty;
    // Now "*" and "speed*" both find a name, while "unknown*" is still skipped.
    EXPECT_EQ(loadAiParamModifiers(withEmpty, *table({"speed", ""}), block), 2u);
    EXPECT_EQ(withEmpty[0]->getParamIndex(), 1);  // "*" sorts first and names ""
}
