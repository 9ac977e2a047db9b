/*
 * Tests the text form of Settings in both directions: loadFromString turns lines into typed
 * entries, and saveToString or toString writes them back. The reader picks the type from the
 * spelling of a value, resolves bare words against entries already read and nests blocks between
 * braces, so the writer must choose spellings that read back as the same type. Entries with no
 * such spelling make saveToString return false while the others are still written. Round-trip
 * tests join both halves through parse and sameContent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "FileIO/Settings.h"
#include "TestSupport/LogCapture.h"

namespace {

// The seven maps, value for value; floats compared by their bits.
::testing::AssertionResult sameContent(const Settings& a, const Settings& b) {
    // Comparison ends at the first difference, and its text names the map or the key concerned.
    auto fail = [](const std::string& what) { return ::testing::AssertionFailure() << what << " differ"; };
    if (a.getBoolMap() != b.getBoolMap()) return fail("bools");
    if (a.getIntMap() != b.getIntMap()) return fail("ints");
    if (a.getStringMap() != b.getStringMap()) return fail("strings");
    // Comparing with == would treat 0.0 and -0.0 as equal, and so miss a lost sign.
    auto floatsEqual = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    // Equal sizes together with each key of one map being found in the other mean the key sets
    // match, so one direction of lookup is enough.
    if (a.getFloatMap().size() != b.getFloatMap().size()) return fail("float counts");
    for (const auto& e : a.getFloatMap()) {
        auto it = b.getFloatMap().find(e.first);
        if (it == b.getFloatMap().end() || !floatsEqual(e.second, it->second)) return fail("float " + e.first);
    }
    if (a.getDoubleMap().size() != b.getDoubleMap().size()) return fail("double counts");
    for (const auto& e : a.getDoubleMap()) {
        auto it = b.getDoubleMap().find(e.first);
        if (it == b.getDoubleMap().end() || std::memcmp(&e.second, &it->second, sizeof(double)) != 0)
            return fail("double " + e.first);
    }
    if (a.getFloatContainerMap().size() != b.getFloatContainerMap().size()) return fail("list counts");
    for (const auto& e : a.getFloatContainerMap()) {
        auto it = b.getFloatContainerMap().find(e.first);
        if (it == b.getFloatContainerMap().end() || it->second.size() != e.second.size())
            return fail("list " + e.first);
        for (size_t i = 0; i < e.second.size(); ++i)
            if (!floatsEqual(e.second[i], it->second[i])) return fail("list " + e.first);
    }
    if (a.getSettingsMap().size() != b.getSettingsMap().size()) return fail("block counts");
    for (const auto& e : a.getSettingsMap()) {
        auto it = b.getSettingsMap().find(e.first);
        if (it == b.getSettingsMap().end()) return fail("block " + e.first);
        // Recurses into the block. On a mismatch each level adds its own name, so the message
        // reads from the innermost block outwards.
        auto r = sameContent(e.second, it->second);
        if (!r) return r << " in block " << e.first;
    }
    return ::testing::AssertionSuccess();
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a function
// that returns one.
Settings parse(const std::string& text) {
    Settings s;
    EXPECT_TRUE(s.loadFromString(text));
    return s;
}

enum class Kind { Nothing, Bool, Int, Float, Double, String, List };

// One input line and what it should store under the key "k". For a list, number holds the expected
// element count.
struct LineCase {
    const char* line;
    Kind kind;
    double number;     // bool, int, float or double value
    const char* text;  // string value
};

class SettingsLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SettingsLine, StoresWhatTheRulesSay) {
    const LineCase& c = GetParam();
    Settings s = parse(c.line);
    const std::string key = "k";
    // Looks in the map of the expected type instead of using a getter, since a getter may convert,
    // for example from int to float. The count is asserted first because at() throws on a missing
    // key.
    switch (c.kind) {
    case Kind::Nothing:
        EXPECT_FALSE(s.isSet(key));
        // Also rules out the line having been taken as the start of a block.
        EXPECT_TRUE(s.getSettingsMap().empty());
        break;
    case Kind::Bool:
        ASSERT_EQ(s.getBoolMap().count(key), 1u);
        EXPECT_EQ(s.getBoolMap().at(key), c.number != 0);
        break;
    case Kind::Int:
        ASSERT_EQ(s.getIntMap().count(key), 1u);
        EXPECT_EQ(s.getIntMap().at(key), static_cast<int>(c.number));
        break;
    case Kind::Float:
        ASSERT_EQ(s.getFloatMap().count(key), 1u);
        EXPECT_FLOAT_EQ(s.getFloatMap().at(key), static_cast<float>(c.number));
        break;
    case Kind::Double:
        ASSERT_EQ(s.getDoubleMap().count(key), 1u);
        EXPECT_DOUBLE_EQ(s.getDoubleMap().at(key), c.number);
        break;
    case Kind::String:
        ASSERT_EQ(s.getStringMap().count(key), 1u);
        EXPECT_EQ(s.getStringMap().at(key), c.text);
        break;
    case Kind::List:
        ASSERT_EQ(s.getFloatContainerMap().count(key), 1u);
        EXPECT_EQ(s.getFloatContainerMap().at(key).size(), static_cast<size_t>(c.number));
        break;
    }
}

// The spelling sets the type: a point makes a float, a trailing d a double, and neither makes an
// int. So 1.5e3 reads as 1500 while 1e3 stores nothing. Ints stop at the range ends, so
// 99999999999 gives 2147483647. A semicolon is accepted after TRUE or after a space, but not right
// behind a closing quote. A note behind a value makes the line store nothing. Empty quotes are a
// string, "()" is an empty list and "( )" has one element.
INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsLine,
    ::testing::Values(LineCase{"k=2.5", Kind::Float, 2.5, ""}, LineCase{"k=2", Kind::Int, 2, ""},
                      LineCase{"k=2.5d", Kind::Double, 2.5, ""}, LineCase{"k = -3", Kind::Int, -3, ""},
                      LineCase{"k = -3.5", Kind::Float, -3.5, ""}, LineCase{"k=1e3", Kind::Nothing, 0, ""},
                      LineCase{"k=1.5e3", Kind::Float, 1500, ""}, LineCase{"k = TRUE;", Kind::Bool, 1, ""},
                      LineCase{"k=faLse", Kind::Bool, 0, ""}, LineCase{"k = \"a = b\"", Kind::String, 0, "a= b"},
                      LineCase{"k=\"a==b\"", Kind::String, 0, "a=b"}, LineCase{"k = \"a = b\";", Kind::Nothing, 0, ""},
                      LineCase{"k=\"\"", Kind::String, 0, ""}, LineCase{"k = \"x y\" ;", Kind::String, 0, "x y"},
                      LineCase{"k = (1, 2, 3)", Kind::List, 3, ""}, LineCase{"k = ()", Kind::List, 0, ""},
                      LineCase{"k = ( )", Kind::List, 1, ""}, LineCase{"k=(1, 2.5,,3)", Kind::List, 3, ""},
                      LineCase{"k = 5 // note", Kind::Nothing, 0, ""}, LineCase{"// k = 5", Kind::Nothing, 0, ""},
                      LineCase{"# k = 5", Kind::Nothing, 0, ""}, LineCase{"k = #5", Kind::Nothing, 0, ""},
                      LineCase{"k = ;", Kind::Int, 0, ""}, LineCase{"k=-", Kind::Nothing, 0, ""},
                      LineCase{"k=file.dds", Kind::Double, 0, ""}, LineCase{"k=99999999999", Kind::Int, 2147483647, ""},
                      LineCase{"k=-2147483648", Kind::Int, -2147483648.0, ""}, LineCase{"k==7", Kind::Int, 7, ""}));

TEST(SettingsText, FloatListReadsAsPoint) {
    Settings s = parse("list = (1, 2.5,,3)");
    // The empty place between the two commas adds no element, so three values remain.
    EXPECT_EQ(s.getFloatContainer("list", {}), (std::vector<float>{1.0f, 2.5f, 3.0f}));
}

// A bare word is looked up when its line is read. "early" therefore finds nothing, as "later" is
// defined below it, while "inner" finds "speed" in the enclosing value. A reference to an int is
// stored as a float, so count 4 gives 4.0, and a reference to a block copies the block.
TEST(SettingsText, ReferencesSeeLinesAboveAndTheParent) {
    Settings s = parse(
        "speed = 2.5\n"
        "count = 4\n"
        "alias = speed\n"
        "early = later\n"
        "later = 1\n"
        "asFloat = count\n"
        "name = \"n\"\n"
        "nameRef = name\n"
        "b\n"
        "{\n"
        "  inner = speed\n"
        "}\n"
        "bRef = b\n");
    EXPECT_FLOAT_EQ(s.getFloatMap().at("alias"), 2.5f);
    EXPECT_FALSE(s.isSet("early"));
    EXPECT_FLOAT_EQ(s.getFloatMap().at("asFloat"), 4.0f);
    EXPECT_EQ(s.getString("nameRef", ""), "n");
    EXPECT_FLOAT_EQ(s.getSetting("b").getFloat("inner", 0), 2.5f);
    EXPECT_FLOAT_EQ(s.getSetting("bRef").getFloat("inner", 0), 2.5f);
}

// The opening brace may follow on its own line, even after a blank one, or end the header line. A
// second "a" adds to the first block and does not replace it.
TEST(SettingsText, NestedBlocksInBothSpellingsAndMerged) {
    Settings s = parse(
        "a\n"
        "\n"
        "{\n"
        "  x = 1\n"
        "  deeper {\n"
        "    y = 2\n"
        "  }\n"
        "}\n"
        "a {\n"
        "  z = 3\n"
        "}\n"
        "after = 4\n");
    Settings a = s.getSetting("a");
    EXPECT_EQ(a.getInt("x", 0), 1);
    EXPECT_EQ(a.getInt("z", 0), 3);
    EXPECT_EQ(a.getSetting("deeper").getInt("y", 0), 2);
    EXPECT_EQ(s.getInt("after", 0), 4);
}

TEST(SettingsText, BlockHeaderWithoutBraceConsumesTheNextLine) {
    // An empty value makes "key" a block header. Blank lines are skipped and the next line is
    // taken as the place of the brace, so "other" is used up without being stored and reading
    // resumes at "next".
    Settings s = parse("key =\n\n  other = 1\nnext = 2\n");
    EXPECT_FALSE(s.isSet("key"));
    EXPECT_FALSE(s.isSet("other"));
    EXPECT_EQ(s.getInt("next", 0), 2);

    // A stray closing brace costs the line after it in the same way.
    s = parse("}\nlost = 1\nkept = 2\n");
    EXPECT_FALSE(s.isSet("lost"));
    EXPECT_EQ(s.getInt("kept", 0), 2);
}

TEST(SettingsText, BlockClosedOnItsHeaderLineRunsToTheNextBrace) {
    // The closing brace on the header line does not end the block. It runs on to the line holding
    // just a brace, so "y" is not an entry of the outer value and "z" is.
    Settings s = parse("a { }\ny = 2\n}\nz = 3\n");
    // The block swallows y; its own stray brace then eats the line after it.
    EXPECT_TRUE(s.getSettingsMap().count("a"));
    EXPECT_EQ(s.getInt("z", 0), 3);
    EXPECT_FALSE(s.isSet("y"));
}

TEST(SettingsText, UnclosedOrUnopenedBlocksAreReported) {
    struct Case {
        const char* text;
        const char* block;  // the block named in the report
        const char* why;
    } cases[] = {
        {"a\n{\n x = 1\n", "a", "not closed"},
        {"a {\n x = 1\n inner\n {\n y = 2\n }\n", "a", "not closed"},
        {"key =\n\n  other = 1\nnext = 2\n", "key", "no opening brace"},
    };
    // In the second case the single closing brace ends "inner", so "a" is the block left open and
    // named. Each round has its own capture, so an earlier report cannot satisfy a later check.
    for (const Case& c : cases) {
        LogCapture log;
        Settings s = parse(c.text);
        // A broken block is dropped whole: neither the block itself nor its entries show up in the
        // outer value.
        EXPECT_FALSE(s.isSet(c.block)) << c.text;
        EXPECT_FALSE(s.isSet("x")) << c.text;
        EXPECT_FALSE(s.isSet("other")) << c.text;
        EXPECT_TRUE(log.has({std::string("'") + c.block + "'", c.why})) << c.text;
    }
    // A well-formed block reports nothing.
    LogCapture log;
    Settings s = parse("a\n{\n x = 1\n}\n");
    EXPECT_EQ(s.getSetting("a").getInt("x", 0), 1);
    EXPECT_EQ(log.count(), 0u);
}

// Loading adds to what is there. A key that comes in as an int also removes its old float entry,
// just as set does.
TEST(SettingsText, ReadsIntoExistingContent) {
    Settings s;
    s.set("keep", 1);
    s.set("replace", 1.5f);
    s.loadFromString("replace = 2\n");
    EXPECT_EQ(s.getInt("keep", 0), 1);
    EXPECT_EQ(s.getIntMap().at("replace"), 2);
    EXPECT_EQ(s.getFloatMap().count("replace"), 0u);
}

TEST(SettingsText, LongLinesAreReadWhole) {
    // Far longer than the 1024 of _SETTINGS_BUFFER_SIZE_. A line cut at a fixed length would
    // shorten the value or let its rest be read as a separate line.
    std::string value(5000, 'x');
    Settings s = parse("long = \"" + value + "\"\nafter = 1\n");
    EXPECT_EQ(s.getString("long", ""), value);
    EXPECT_EQ(s.getInt("after", 0), 1);
}

// Entries are grouped by type in the order bool, int, float, double, string, list, block, and
// sorted by key within a type, so "e" comes before "l" although it was set later. Floats get a
// point and doubles a trailing d, which the reader needs to restore the type.
TEST(SettingsText, WriterLayout) {
    Settings s;
    s.set("b", true);
    s.set("i", -3);
    s.set("f", 2.5f);
    s.set("d", 0.125);
    s.set("s", std::string("text"));
    s.set("l", std::vector<float>{1, 2});
    s.set("e", std::vector<float>{});
    Settings n;
    n.set("x", 1);
    s.set("n", n, false);
    EXPECT_EQ(s.toString(),
              "b=true\n"
              "i=-3\n"
              "f=2.5\n"
              "d=0.125d\n"
              "s=\"text\"\n"
              "e=()\n"
              "l=(1.0,2.0)\n"
              "\n"
              "n\n"
              "{\n"
              "  x=1\n"
              "}\n");
}

TEST(SettingsText, NumbersKeepTheirTypeAndValue) {
    Settings s;
    // Written as plain "2" this would come back as an int.
    s.set("two", 2.0f);
    s.set("dtwo", 2.0);
    // Needs a point in its text, since 1e30 without one does not read as a number.
    s.set("big", 1e30f);
    s.set("small", 1.17549435e-38f);
    // One third has no exact binary or short decimal form, so it shows whether enough digits are
    // written for the same bits to return.
    s.set("third", 1.0f / 3.0f);
    s.set("dthird", 1.0 / 3.0);
    s.set("huge", 1e300);
    // The sign of zero is checked by the bit comparison in sameContent.
    s.set("neg0", -0.0f);
    s.set("min", -2147483647 - 1);
    std::string text;
    ASSERT_TRUE(s.saveToString(text, 0));
    EXPECT_NE(text.find("two=2.0\n"), std::string::npos);
    EXPECT_NE(text.find("dtwo=2.0d\n"), std::string::npos);
    EXPECT_TRUE(sameContent(s, parse(text)));
}

TEST(SettingsText, EntriesWithoutTextFormAreRefusedNotCorrupted) {
    struct Case {
        const char* key;
        std::string value;
        bool inBlock;
    };
    // A newline would split the line, and "x==y" would read back as "x=y". A key with "=" would be
    // cut there, one starting with "#" or "//" would turn into a comment, and "insert(k" would
    // look like an include. The lone braces are tried inside a block, where they could be mistaken
    // for its end or for a new one.
    const Case cases[] = {
        {"s", "line\nbreak", false}, {"s", "a.b=c", false}, {"s", "a \"=b", false},
        {"s", "a{", true},           {"s", "}", true},      {"s", "x==y", false},
        {"k=ey", "v", false},        {"#k", "v", false},    {"//k", "v", false},
        {" k", "v", false},          {"", "v", false},      {"insert(k", "v", false},
    };
    for (const Case& c : cases) {
        Settings s;
        s.set("good", 1);
        if (c.inBlock) {
            Settings inner;
            inner.set(c.key, c.value);
            s.set("blk", inner, false);
        } else {
            s.set(c.key, c.value);
        }
        std::string text;
        // False reports that something was left out, yet the text is still usable: "good" reads
        // back from it below.
        EXPECT_FALSE(s.saveToString(text, 0)) << c.key << " " << c.value;
        Settings back = parse(text);
        EXPECT_EQ(back.getInt("good", 0), 1) << c.value;
        EXPECT_FALSE(back.getStringMap().count(c.key)) << c.value;
    }

    Settings nonFinite;
    nonFinite.set("inf", INFINITY);
    // A single NaN is enough to refuse the whole list.
    nonFinite.set("nan", std::vector<float>{NAN});
    // INFINITY is a float; multiplying by 1.0 makes it a double, so the double map is tested too.
    nonFinite.set("dinf", -INFINITY * 1.0);
    std::string text;
    EXPECT_FALSE(nonFinite.saveToString(text, 0));
    // None of the three entries can be written, so nothing at all is put out.
    EXPECT_TRUE(text.empty());
}

TEST(SettingsText, TrickyButReadableStringsRoundTrip) {
    Settings s;
    // Strings that resemble other syntax: comments, numbers, lists, bools, an include, quotes and
    // separators. The quotes around a written string have to keep them strings. A carriage return
    // inside a value does not end the line.
    const char* values[] = {"",
                            "\"",
                            "\"\"",
                            "a\"b",
                            "path\\to/file.dds",
                            "// not a comment",
                            "#hash",
                            "{braces}",
                            "x=y",
                            "=lead",
                            "trail=",
                            "  spaced  ",
                            "semi;",
                            "true",
                            "12",
                            "(1,2)",
                            "insert(\"x\")",
                            "a\rb"};
    int i = 0;
    for (const char* v : values) s.set("k" + std::to_string(i++), std::string(v));
    Settings inner;
    // Both braces in one string are writable inside a block, unlike the lone ones refused above.
    inner.set("brace", std::string("{both}"));
    s.set("blk", inner, false);
    std::string text;
    ASSERT_TRUE(s.saveToString(text, 0)) << text;
    EXPECT_TRUE(sameContent(s, parse(text)));
}

// A float set after a double leaves the double in place, whereas a double set after a float
// removes it. The text must therefore list such a pair so that reading the second line does not
// erase the first.
TEST(SettingsText, FloatAndDoubleUnderOneKeyRoundTrip) {
    Settings s;
    s.set("k", 1.5);
    s.set("k", 0.5f);
    s.set("j", 3);
    s.set("j", 4.5);
    std::string text;
    ASSERT_TRUE(s.saveToString(text, 0));
    EXPECT_TRUE(sameContent(s, parse(text)));
}

// A bare word is first looked up as a reference, and here -3 is the name of a bool entry. The line
// v=-3 would read as that bool, so the writer refuses "v" and reports false.
TEST(SettingsText, NegativeNumberThatNamesAnEntryIsRefused) {
    Settings s;
    s.set("-3", true);
    s.set("v", -3);
    std::string text;
    EXPECT_FALSE(s.saveToString(text, 0));
    EXPECT_FALSE(parse(text).getIntMap().count("v"));
}

// Random values of every type, nested, written and read back.
TEST(SettingsText, SaveThenLoadRoundTripsRandomValues) {
    // The seed is fixed and the generator's sequence is defined by the standard library, so a
    // failure can be repeated.
    std::mt19937 rng(12345);
    // The alphabet leaves out characters that would make a key unwritable, such as "=", "#",
    // spaces and parentheses. The index added at the end makes equal keys within one value rare.
    auto randomKey = [&](int n) {
        static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_[]./:";
        std::string k;
        int len = 1 + static_cast<int>(rng() % 12);
        // The size of the array includes the terminating zero, so one is subtracted to keep it out
        // of keys.
        for (int i = 0; i < len; ++i) k += chars[rng() % (sizeof(chars) - 1)];
        // A leading slash could begin a comment marker.
        if (k[0] == '/') k[0] = 'x';
        return k + std::to_string(n);
    };
    // Random bits reach very small, very large and negative values that a uniform range would
    // hardly hit. NaN and infinity are drawn again, because they have no text form.
    auto randomFloat = [&]() {
        uint32_t bits;
        do {
            bits = static_cast<uint32_t>(rng());
            float f;
            std::memcpy(&f, &bits, sizeof f);
            if (std::isfinite(f)) return f;
        } while (true);
    };
    auto randomDouble = [&]() {
        for (;;) {
            uint64_t bits = (static_cast<uint64_t>(rng()) << 32) | rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (std::isfinite(d)) return d;
        }
    };
    auto randomString = [&]() {
        // Has quotes, slashes, "#" and semicolons, but no "=", braces or newline, which can make a
        // string unwritable. Lengths run from 0 to 19.
        static const char chars[] = "abc XYZ019.,;:/\\\"'()#!?-+_*&%$";
        std::string v;
        int len = static_cast<int>(rng() % 20);
        for (int i = 0; i < len; ++i) v += chars[rng() % (sizeof(chars) - 1)];
        return v;
    };
    // A std::function is used because a lambda held in an auto variable cannot call itself by
    // name.
    std::function<Settings(int)> randomSettings = [&](int depth) {
        Settings s;
        int n = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            std::string key = randomKey(i);
            switch (rng() % 8) {
            // The comparison gives a real bool, which selects the bool overload of set and not a
            // numeric one.
            case 0: s.set(key, (rng() & 1) != 0); break;
            case 1: s.set(key, static_cast<int>(static_cast<int32_t>(rng()))); break;
            case 2: s.set(key, randomFloat()); break;
            case 3: s.set(key, randomDouble()); break;
            case 4: s.set(key, randomString()); break;
            case 5: {
                std::vector<float> v(rng() % 5);
                for (float& f : v) f = randomFloat();
                s.set(key, v);
                break;
            }
            default:
                // The outer value has depth 0, so blocks nest at most three levels below it. At
                // depth 3 this draw adds nothing, so an empty block can occur and must survive the
                // round trip as well.
                if (depth < 3) s.set(key, randomSettings(depth + 1), false);
                break;
            }
        }
        return s;
    };
    for (int round = 0; round < 300; ++round) {
        Settings s = randomSettings(0);
        std::string text;
        // ASSERT ends the test at the first failing round, and the message holds the full text
        // that caused it.
        ASSERT_TRUE(s.saveToString(text, 0)) << text;
        Settings back = parse(text);
        ASSERT_TRUE(sameContent(s, back)) << text;
    }
}

}  // namespace
