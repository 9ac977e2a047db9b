/*
 * Checks the utf conversions and two Win32 conversion calls against fixed texts. Each UTF-8 row is
 * decoded, searched for its first bad byte, repaired and encoded again, so the functions have to
 * agree on what one invalid sequence is. A second table goes from UTF-16 with unpaired surrogates
 * to bytes. The last test expects CP_ACP to mean UTF-8.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "win32/win32_utf.h"

namespace {

// Cases of the classic UTF-8 decoder stress file: boundaries, overlongs, surrogates, cut sequences and stray bytes.
// A lead byte with the continuation bytes that follow it is one bad sequence, a stray continuation byte another;
// each becomes one U+FFFD.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string units;
    // A byte offset: 2 for "ok\xE2\x82", where the cut sequence starts after two ASCII bytes.
    size_t firstInvalid;
};

// npos is no possible offset, and findInvalidUtf8 has to return this same value for valid text.
const size_t kValid = std::string::npos;

// A hex escape swallows every hex digit after it, so "\xAF" and "b" stay separate literals; joined
// they would read as the single escape \xAFb.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "Az~", u"Az~", kValid},
    {"first two-byte", "\xC2\x80", u"\u0080", kValid},
    {"last two-byte", "\xDF\xBF", u"\u07FF", kValid},
    {"first three-byte", "\xE0\xA0\x80", u"\u0800", kValid},
    {"last of the basic plane", "\xEF\xBF\xBF", u"\uFFFF", kValid},
    {"first four-byte", "\xF0\x90\x80\x80", u"\U00010000", kValid},
    {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", kValid},
    {"overlong slash, two bytes",
     "a\xC0\xAF"
     "b",
     u"a\uFFFDb", 1},
    {"overlong slash, three bytes", "\xE0\x80\xAF", u"\uFFFD", 0},
    {"overlong slash, four bytes", "\xF0\x80\x80\xAF", u"\uFFFD", 0},
    {"largest overlong two-byte", "\xC1\xBF", u"\uFFFD", 0},
    {"encoded lead surrogate", "x\xED\xA0\x80", u"x\uFFFD", 1},
    {"encoded trail surrogate", "\xED\xBF\xBF", u"\uFFFD", 0},
    {"encoded surrogate pair", "\xED\xA0\x80\xED\xB0\x80", u"\uFFFD\uFFFD", 0},
    {"past the last code point", "\xF4\x90\x80\x80", u"\uFFFD", 0},
    {"lead byte never used",
     "\xF5\x80\x80\x80"
     "z",
     u"\uFFFDz", 0},
    {"FE and FF", "\xFE\xFF", u"\uFFFD\uFFFD", 0},
    {"sequence cut by the end", "ok\xE2\x82", u"ok\uFFFD", 2},
    {"sequence cut by ASCII",
     "\xF0\x9F\x98"
     "A",
     u"\uFFFDA", 0},
    {"stray continuation bytes",
     "\x80\xBF"
     "q",
     u"\uFFFD\uFFFDq", 0},
};

TEST(Utf, Utf8CasesFromTheStressFile) {
    for (const auto& c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        // Starts as true, so a valid row passes only if the call itself writes false.
        bool replaced = true;
        EXPECT_EQ(utf::utf8ToUtf16(c.bytes, &replaced), c.units);
        EXPECT_EQ(replaced, c.firstInvalid != kValid);
        EXPECT_EQ(utf::findInvalidUtf8(c.bytes), c.firstInvalid);
        // Repaired text is valid, and back from UTF-16 it is the same bytes.
        const std::string repaired = utf::repairUtf8(c.bytes);
        EXPECT_TRUE(utf::isValidUtf8(repaired));
        // The encoded surrogate pair shows the round trip: six bad bytes give two U+FFFD units,
        // which encode to EF BF BD twice, just as the repair does.
        EXPECT_EQ(utf::utf16ToUtf8(c.units), repaired);
    }
}

TEST(Utf, LoneSurrogateUnitsBecomeReplacementCharacters) {
    const struct {
        const char* name;
        std::u16string units;
        std::string bytes;
        bool replaced;
    } cases[] = {
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", false},
        {"lone lead at the end", std::u16string(u"a") + char16_t(0xD83D), "a\xEF\xBF\xBD", true},
        {"lone trail", std::u16string(1, char16_t(0xDE00)) + u"b",
         "\xEF\xBF\xBD"
         "b",
         true},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the wrong answer, so a call that leaves the flag alone fails.
        bool replaced = !c.replaced;
        EXPECT_EQ(utf::utf16ToUtf8(c.units, &replaced), c.bytes);
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(Utf, WideCharToMultiByteSaysWhenItReplaced) {
    const char16_t lone[] = {u'a', char16_t(0xDC00), 0};
    BOOL usedDefault = FALSE;
    char out[16] = {};
    // The length 2 leaves out the closing zero, so n is 4: one byte for 'a' and three for U+FFFD.
    const int n = WideCharToMultiByte(CP_ACP, 0, lone, 2, out, sizeof out, nullptr, &usedDefault);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a\xEF\xBF\xBD");
    EXPECT_TRUE(usedDefault);
    // With no output buffer the call returns the length needed: two bytes make one UTF-16 unit.
    const int back = MultiByteToWideChar(CP_ACP, 0, "\xC3\xA9", 2, nullptr, 0);
    EXPECT_EQ(back, 1);
}

}  // namespace
