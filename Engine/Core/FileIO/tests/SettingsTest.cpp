/*
 * Pins down how Settings stores and converts values in memory. Typed set calls put a key into the
 * map of its type, and some of them remove the key from another map, so many tests look at the
 * maps directly as well as through the getters. Getters return the caller's default when nothing
 * fits, while the get form with an output argument reports success and leaves the output alone on
 * a miss. Insertion, arithmetic and indexed keys build on the same maps and recurse into nested
 * blocks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FileIO/Settings.h"

TEST(SettingsStore, FreshValueIsEmptyDirtyAndUnchecked) {
    Settings s;
    EXPECT_TRUE(s.isDirty());
    EXPECT_FALSE(s.isCheckingForInvalidKey());
    EXPECT_FALSE(s.isSet("a"));
    EXPECT_EQ(Settings::_SETTINGS_BUFFER_SIZE_, 1024);
}

// With no int under the key, the getter falls back to the float entry and drops the fraction, so
// -2.7 gives -2 and not -3.
TEST(SettingsStore, IntGetterTruncatesFloatsTowardZero) {
    Settings s;
    s.set("p", 2.7f);
    s.set("n", -2.7f);
    EXPECT_EQ(s.getInt("p", 0), 2);
    EXPECT_EQ(s.getInt("n", 0), -2);
    int out = 99;
    EXPECT_FALSE(s.get("missing", out));
    EXPECT_EQ(out, 99);
}

TEST(SettingsStore, IntGetterStopsOutOfRangeFloatsAtTheEnds) {
    Settings s;
    // The numbers are written with a decimal point because the text reader takes 1e30 without one
    // as no number. 2147483520 is the largest float below 2^31, as floats there are 128 apart, so
    // it must come through unclamped.
    s.loadFromString("big=1.0e30\nsmall=-1.0e30\nedge=2147483520.0\n");
    s.set("nan", std::nanf(""));
    EXPECT_EQ(s.getInt("big", 0), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(s.getInt("small", 0), -2147483647 - 1);
    EXPECT_EQ(s.getInt("edge", 0), 2147483520);
    // The entry exists, so the default 5 is not used; a NaN converts to 0.
    EXPECT_EQ(s.getInt("nan", 5), 0);
}

// Signed overflow is undefined in C++, so add cannot simply use int addition. The sum 2147483647 +
// 1 must come out as the smallest int.
TEST(SettingsStore, IntAddWrapsInsteadOfOverflowing) {
    Settings s;
    s.set("k", 2147483647);
    s.add("k", 1);
    EXPECT_EQ(s.getInt("k", 0), -2147483647 - 1);
}

// A key is held as an int or as a float, not both: setting one erases the other. The float getter
// still reads an int entry, giving 3.0 for 3.
TEST(SettingsStore, IntAndFloatEntriesReplaceEachOther) {
    Settings s;
    s.set("k", 1.5f);
    s.set("k", 3);
    EXPECT_FLOAT_EQ(s.getFloat("k", 0.0f), 3.0f);
    EXPECT_EQ(s.getFloatMap().count("k"), 0u);
    s.set("k", 0.25f);
    EXPECT_EQ(s.getIntMap().count("k"), 0u);
    EXPECT_FLOAT_EQ(s.getFloat("k", 0.0f), 0.25f);
}

// Setting a double erases a float of the same key but leaves an int, so "i" answers 7 as an int
// and 2.0 as a double.
TEST(SettingsStore, DoubleRemovesFloatButKeepsInt) {
    Settings s;
    s.set("f", 1.0f);
    s.set("f", 2.0);
    float f = -1.0f;
    EXPECT_FALSE(s.get("f", f));
    EXPECT_DOUBLE_EQ(s.getDouble("f", 0.0), 2.0);

    s.set("i", 7);
    s.set("i", 2.0);
    EXPECT_EQ(s.getInt("i", 0), 7);
    EXPECT_DOUBLE_EQ(s.getDouble("i", 0.0), 2.0);
    // No fallback from double to float or int.
    s.set("d", 4.0);
    EXPECT_EQ(s.getInt("d", -5), -5);
    s.set("x", 3);
    EXPECT_DOUBLE_EQ(s.getDouble("x", -1.0), -1.0);
}

// Bool and string entries of one key live side by side. unset removes the key from both maps and
// accepts a key that was not set.
TEST(SettingsStore, OneKeyInSeveralMapsAndUnset) {
    Settings s;
    s.set("k", true);
    s.set("k", std::string("text"));
    EXPECT_TRUE(s.getBool("k", false));
    EXPECT_EQ(s.getString("k", ""), "text");
    EXPECT_TRUE(s.isSet("k"));
    s.unset("k");
    EXPECT_FALSE(s.isSet("k"));
    EXPECT_TRUE(s.getBoolMap().empty());
    EXPECT_TRUE(s.getStringMap().empty());
    s.unset("never");
}

// An empty list is a stored value: get succeeds and empties the output instead of leaving the 9 in
// it.
TEST(SettingsStore, FloatContainersOfAnyLength) {
    Settings s;
    s.set("e", std::vector<float>{});
    std::vector<float> out{9.0f};
    EXPECT_TRUE(s.get("e", out));
    EXPECT_TRUE(out.empty());
    s.set("v", std::vector<float>{1, 2, 3});
    EXPECT_EQ(s.getFloatContainer("v", {}), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(s.getFloatContainer("none", {4}), (std::vector<float>{4}));
}

TEST(SettingsStore, IndexedKeysAndLists) {
    Settings s;
    EXPECT_EQ(Settings::indexedKey("wheel", 0), "wheel[0]");
    EXPECT_EQ(Settings::indexedKey("wheel", 12), "wheel[12]");
    s.set("a[0]", 1.0f);
    s.set("a[1]", 2);  // an int entry counts as a float element
    s.set("a[3]", 4.0f);
    // The list is collected from index 0 upwards and ends at the first gap. With [0], [1] and [3]
    // set, the missing [2] stops it after two elements.
    EXPECT_EQ(s.getIndexedFloatList("a"), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_TRUE(s.getIndexedFloatList("b").empty());
    s.setIndexedString("name", 0, "x");
    s.setIndexedString("name", 1, "y");
    EXPECT_EQ(s.getStringArray("name"), (std::vector<std::string>{"x", "y"}));
    s.set("f[0]", true);
    s.set("f[1]", false);
    EXPECT_EQ(s.getIndexedBoolList("f"), (std::vector<bool>{true, false}));

    Settings block;
    block.set("q", 5);
    s.setIndexedSetting("blk", 0, block);
    Settings other;
    other.set("r", 6);
    s.setIndexedSetting("blk", 0, other);  // replaces, does not merge
    std::vector<Settings> list = s.getIndexedSettingsList("blk");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].isSet("q"));
    EXPECT_EQ(list[0].getInt("r", 0), 6);

    s.set("a[2]", 3.0f);
    // The second argument counts elements from index 0, so 2 removes [0] and [1] and leaves [2].
    s.unsetArray("a", 2);
    EXPECT_FALSE(s.isSet("a[0]"));
    EXPECT_FALSE(s.isSet("a[1]"));
    EXPECT_TRUE(s.isSet("a[2]"));
}

TEST(SettingsStore, AddOnlyToExistingValues) {
    Settings s;
    s.add("missing", 1);
    s.add("missing", 1.0f);
    s.add("missing", 1.0);
    EXPECT_FALSE(s.isSet("missing"));
    s.set("f", 2.5f);
    // The type added decides the type kept: 2.5f plus int 1 ends as the int 3 and the float entry
    // goes. Below, int 1 plus 0.5f becomes the float 1.5.
    s.add("f", 1);
    EXPECT_EQ(s.getIntMap().at("f"), 3);
    EXPECT_EQ(s.getFloatMap().count("f"), 0u);
    s.set("g", 1);
    s.add("g", 0.5f);
    EXPECT_FLOAT_EQ(s.getFloatMap().at("g"), 1.5f);
    s.set("d", 1.0);
    s.add("d", 0.25);
    EXPECT_DOUBLE_EQ(s.getDouble("d", 0), 1.25);
    s.set("h", 1.0f);
    s.add("h", 1.0);  // only a double entry is added to
    EXPECT_FALSE(s.getDoubleMap().count("h"));
}

// Without merge, a block from the source replaces the block of the same name, so "keep" is lost.
// With merge the two are joined and the source wins for keys in both, giving keep 1, both 2 and
// new 3. Keys that only the target has survive either way.
TEST(SettingsStore, InsertWithAndWithoutMerge) {
    Settings mine;
    Settings mineBlock;
    mineBlock.set("keep", 1);
    mineBlock.set("both", 1);
    mine.set("b", mineBlock, false);
    mine.set("f", 1.5f);
    mine.set("only", true);

    Settings other;
    Settings otherBlock;
    otherBlock.set("both", 2);
    otherBlock.set("new", 3);
    other.set("b", otherBlock, false);
    other.set("f", 4);  // an int removes the float of the key

    Settings replaced = mine;
    EXPECT_TRUE(replaced.insertSettings(other, false));
    Settings b = replaced.getSetting("b");
    EXPECT_FALSE(b.isSet("keep"));
    EXPECT_EQ(b.getInt("both", 0), 2);
    EXPECT_EQ(replaced.getFloatMap().count("f"), 0u);
    EXPECT_EQ(replaced.getIntMap().at("f"), 4);
    EXPECT_TRUE(replaced.getBool("only", false));

    // Starts from "mine" again, so the replacing insertion above must have worked on a copy with
    // its own nested blocks.
    Settings merged = mine;
    merged.insertSettings(other, true);
    b = merged.getSetting("b");
    EXPECT_EQ(b.getInt("keep", 0), 1);
    EXPECT_EQ(b.getInt("both", 0), 2);
    EXPECT_EQ(b.getInt("new", 0), 3);

    merged.insertSettings(merged, true);  // self-insertion changes nothing
    EXPECT_EQ(merged.getSetting("b").getInt("new", 0), 3);
}

TEST(SettingsStore, FlagsAreCopiedAndSurviveClear) {
    Settings s;
    s.setDirty(false);
    s.checkForInvalidKey(true);
    // Storing a value does not raise the dirty flag again; the copy made next is still not dirty.
    s.set("a", 1);
    Settings copy = s;
    EXPECT_FALSE(copy.isDirty());
    EXPECT_TRUE(copy.isCheckingForInvalidKey());
    // clear drops the entries but keeps both flags.
    copy.clear();
    EXPECT_FALSE(copy.isSet("a"));
    EXPECT_FALSE(copy.isDirty());
    EXPECT_TRUE(copy.isCheckingForInvalidKey());
}

TEST(SettingsStore, BlockGetterCarriesTheInvalidKeyFlag) {
    Settings s;
    s.set("b", Settings(), false);
    // Switched on after the block was stored, so the flag seen on "out" comes from the parent at
    // the time of the get.
    s.checkForInvalidKey(true);
    Settings out;
    ASSERT_TRUE(s.get("b", out));
    EXPECT_TRUE(out.isCheckingForInvalidKey());
    EXPECT_FALSE(s.getSetting("missing").isSet("x"));
}

TEST(SettingsStore, Arithmetic) {
    Settings a;
    a.set("i", 3);
    a.set("f", 1.0f);
    a.set("d", 1.0);
    a.set("b", true);
    a.set("s", std::string("x"));
    a.set("l", std::vector<float>{1, 2});
    Settings inner;
    inner.set("v", 2.0f);
    a.set("n", inner, false);
    Settings b;
    // A float is cut to an int before it meets an int entry: 1.9 counts as 1, so the sum is 3 + 1
    // = 4 and the difference 3 - 1 = 2.
    b.set("i", 1.9f);
    b.set("f", 2);
    b.set("d", 0.5);
    b.set("b", false);
    b.set("l", std::vector<float>{10, 20});
    b.set("n", inner, false);
    b.set("extra", 1);

    // The left operand decides which keys and types the result has. "s" stays although the right
    // side lacks it, "extra" is dropped, and lists and nested blocks are added element by element.
    Settings sum = a + b;
    EXPECT_EQ(sum.getIntMap().at("i"), 4);
    EXPECT_FLOAT_EQ(sum.getFloatMap().at("f"), 3.0f);
    EXPECT_DOUBLE_EQ(sum.getDouble("d", 0), 1.5);
    EXPECT_TRUE(sum.getBool("b", false));
    EXPECT_EQ(sum.getString("s", ""), "x");
    EXPECT_EQ(sum.getFloatContainer("l", {}), (std::vector<float>{11, 22}));
    EXPECT_FLOAT_EQ(sum.getSetting("n").getFloat("v", 0), 4.0f);
    EXPECT_FALSE(sum.isSet("extra"));

    Settings diff = a - b;
    EXPECT_EQ(diff.getIntMap().at("i"), 2);
    EXPECT_EQ(diff.getFloatContainer("l", {}), (std::vector<float>{-9, -18}));

    // Scaling by a float moves ints to the float map, so 3 becomes 6.0f and the int entry is gone.
    // Doubles stay doubles.
    Settings scaled = a * 2.0f;
    EXPECT_FLOAT_EQ(scaled.getFloatMap().at("i"), 6.0f);
    EXPECT_EQ(scaled.getIntMap().count("i"), 0u);
    EXPECT_DOUBLE_EQ(scaled.getDouble("d", 0), 2.0);
    EXPECT_EQ(scaled.getFloatContainer("l", {}), (std::vector<float>{2, 4}));
    EXPECT_FLOAT_EQ(scaled.getSetting("n").getFloat("v", 0), 4.0f);
    EXPECT_EQ(a.getIntMap().at("i"), 3);  // operands unaltered
}

#include "Kernel/Point2D.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"

TEST(SettingsStore, PointsAreFloatLists) {
    Settings s;
    s.set("p3", Point3D(1, 2, 3));
    s.set("p4", Point4D(1, 2, 3, 4));
    s.set("two", std::vector<float>{5, 6});
    EXPECT_EQ(s.getFloatContainer("p3", {}), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(s.getFloatContainer("p4", {}), (std::vector<float>{1, 2, 3, 4}));

    Point3D fallback(9, 9, 9);
    // A list shorter than the point yields the fallback, not a partly filled point. A longer one
    // is accepted and its first values are used, as p2 shows next.
    Point3D p3 = s.getPoint3D("two", fallback);
    EXPECT_EQ(p3.x, 9.0f);
    Point2D p2 = s.getPoint2D("p4", Point2D());
    EXPECT_EQ(p2.x, 1.0f);
    EXPECT_EQ(p2.y, 2.0f);
    Point4D p4;
    EXPECT_TRUE(s.get("p4", p4));
    EXPECT_EQ(p4.w, 4.0f);
    EXPECT_FALSE(s.get("p3", p4));
    // An indexed point is a plain entry whose key ends in [0], so set and the indexed getter meet
    // on the same key.
    s.set("q[0]", Point4D(0, 0, 0, 1));
    EXPECT_TRUE(s.getIndexedPoint4D("q", 0, p4));
    EXPECT_EQ(p4.w, 1.0f);
}
