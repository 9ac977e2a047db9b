/*
 * Checks the UTF-8 string class: broken input is repaired on construction, positions and lengths
 * count code points instead of bytes, and searches and stepping work on whole sequences. The first
 * tests use fixed byte strings with known results. The last one runs the same kind of input
 * through a Python script, passing hex text through files in a temporary folder, and compares both
 * results after folded() has evened out the known differences.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rodadu/core/UTF8String.h"
#include "TestSupport/RunProgram.h"
#include "TestSupport/TempFolder.h"

using Rodad::Core::UTF8String;

namespace {

// The UTF-8 bytes of U+FFFD, the replacement character.
const std::string kFFFD = "\xEF\xBF\xBD";

TEST(RodaduUtf8, RepairReplacesEachBrokenSequenceOnce) {
    // The length is that of the repaired text in code points: "A\xC3(B" becomes A, U+FFFD, ( and
    // B, which is 4, although the result has 6 bytes.
    struct Case {
        std::string in;
        // In the case that starts with \xE2, that lead byte has no continuation and becomes one
        // U+FFFD; \xEF\xBF\xBF then forms U+FFFF, takes the stray \x80 with it and becomes a
        // second one. With the z this makes 3.
        std::string out;
        int32_t length;
    } cases[] = {
        {"A\xC3(B", "A" + kFFFD + "(B", 4},
        {"ab\xE2\x82", "ab" + kFFFD, 3},    // cut inside the final sequence
        {"\xC0\xAF", kFFFD, 1},             // overlong
        {"\xED\xA0\x80", kFFFD, 1},         // surrogate
        {"x\x80y", "x" + kFFFD + "y", 3},   // stray continuation byte
        {"\xEF\xBF\xBE", kFFFD, 1},         // U+FFFE, accepted by the library
        {"a\xEF\xBF\xBF", "a" + kFFFD, 2},  // U+FFFF
        // A forbidden noncharacter takes the stray continuation bytes after it, as a surrogate does.
        {"\xEF\xBF\xBE\x9F\x41", kFFFD + "A", 2},
        {"\xEF\xBF\xBF\x80\xBF\x41", kFFFD + "A", 2},
        {"\xED\xA0\x80\x80\x41", kFFFD + "A", 2},
        {"\xEF\xBF\xBE\xC3\xA9", kFFFD + "\xC3\xA9", 2},  // a following sequence of its own stays
        {"\xE2\xEF\xBF\xBF\x80z", kFFFD + kFFFD + "z", 3},
        {"\xF4\x90\x80\x80", kFFFD, 1},       // past U+10FFFF
        {"h\xC3\xA9llo", "h\xC3\xA9llo", 5},  // valid text stays
        {"", "", 0},
    };
    for (const Case& c : cases) {
        // The constructor does the repair; no separate call is needed before the bytes or the
        // length are read.
        const UTF8String s(c.in);
        EXPECT_EQ(s.bytes(), c.out) << c.in;
        EXPECT_EQ(s.length(), c.length) << c.in;
    }
}

TEST(RodaduUtf8, PiecesCountCodePoints) {
    UTF8String hello("h\xC3\xA9llo");
    // Start 1 and count 2 are code points: the two-byte \xC3\xA9 counts once, so the piece is
    // three bytes long.
    EXPECT_EQ(hello.substr(1, 2).bytes(), "\xC3\xA9l");
    // A start at the length, 5, or beyond it gives an empty string and not an error, and a count
    // that runs past the end is cut to what is left.
    EXPECT_EQ(hello.substr(5, 1).bytes(), "");
    EXPECT_EQ(hello.substr(9, 1).bytes(), "");
    EXPECT_EQ(hello.substr(3, 99).bytes(), "lo");
    // erase() changes the string in place, so a copy is erased to keep hello for the checks that
    // follow.
    EXPECT_EQ(UTF8String(hello).erase(1, 1).bytes(), "hllo");
    EXPECT_EQ(UTF8String(hello).erase(7, 2).bytes(), hello.bytes());
    UTF8String erased(hello);
    erased.erase(2, 99);
    // Two code points are left in three bytes.
    EXPECT_EQ(erased.bytes(), "h\xC3\xA9");
    EXPECT_EQ(erased.length(), 2);
}

TEST(RodaduUtf8, SearchesCompareWholeCodePoints) {
    const UTF8String hello("h\xC3\xA9llo");
    // The l is the fourth byte but the third code point, hence index 2.
    EXPECT_EQ(hello.find('l'), 2);
    EXPECT_EQ(hello.findLast('l'), 3);
    EXPECT_EQ(hello.findLast('h'), 0);
    EXPECT_EQ(hello.find(0xE9), 1);
    EXPECT_EQ(hello.findLast(0xE9), 1);
    EXPECT_EQ(hello.find(0xC3), -1);  // a byte of the sequence is no code point of the text
    EXPECT_EQ(hello.findFirstNotOf('h'), 1);
    EXPECT_EQ(hello.findLastNotOf('o'), 3);
    EXPECT_EQ(UTF8String("oxo").findLastNotOf('o'), 1);
    EXPECT_EQ(UTF8String("aaa").findFirstNotOf('a'), -1);
    const UTF8String empty("");
    // On empty text each of the four searches answers -1, the same as for not found.
    for (int32_t r : {empty.find('a'), empty.findLast('a'), empty.findFirstNotOf('a'), empty.findLastNotOf('a')}) {
        EXPECT_EQ(r, -1);
    }
}

TEST(RodaduUtf8, IterationSteps) {
    // One sequence each of one, two, three and four bytes, so both directions meet each length.
    const std::string bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // The stepping functions move pos themselves, which is what ends both loops. After the forward
    // loop it stands at the end, just where the backward loop has to begin.
    const char* pos = bytes.data();
    const char* end = pos + bytes.size();
    std::vector<uint32_t> forward;
    while (pos < end) forward.push_back(Rodad::Core::utf8NextCodePoint(pos, end));
    EXPECT_EQ(forward, (std::vector<uint32_t>{'a', 0xE9, 0x20AC, 0x1F600}));
    std::vector<uint32_t> backward;
    while (pos > bytes.data()) backward.push_back(Rodad::Core::utf8PriorCodePoint(pos, bytes.data(), end));
    EXPECT_EQ(backward, (std::vector<uint32_t>{0x1F600, 0x20AC, 0xE9, 'a'}));
}

// Python's decoder replaces every maximal broken subpart on its own and keeps
// U+FFFE and U+FFFF; the toolkit replaces a broken sequence once and drops the
// two noncharacters. With runs of U+FFFD folded into one and the noncharacters
// mapped to U+FFFD, the two must agree code point for code point.
std::vector<uint32_t> folded(const std::string& utf8) {
    std::vector<uint32_t> out;
    const char* pos = utf8.data();
    const char* end = pos + utf8.size();
    while (pos < end) {
        uint32_t cp = Rodad::Core::utf8NextCodePoint(pos, end);
        // This mapping has to come before the folding, so that a noncharacter next to a replaced
        // sequence joins the same run.
        if (cp == 0xFFFE || cp == 0xFFFF) cp = 0xFFFD;
        // For the surrogate \xED\xA0\x80 Python yields three U+FFFD and the toolkit one; dropping
        // repeats leaves one on both sides.
        if (cp == 0xFFFD && !out.empty() && out.back() == 0xFFFD) continue;
        out.push_back(cp);
    }
    return out;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: as a signed char, a byte from 0x80 up would shift to a negative
    // index. 0xC3 gives "c3".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(RodaduUtf8, AgreesWithPythonsDecoder) {
    const std::vector<std::string> inputs = {
        "plain ascii",
        "h\xC3\xA9llo",
        "\xE2\x82\xAC\xF0\x9F\x98\x80",  // valid
        "ab\xE2\x82",
        "x\xF0\x9F\x98",
        "\xC3",  // cut
        "\xC0\xAF",
        "\xE0\x80\xAF",
        "\xF0\x80\x80\xAF",  // overlong
        "\xED\xA0\x80",
        "a\xED\xBF\xBFz",  // surrogates
        "x\x80y",
        "\xFF\xFE",
        "A\xC3(B",
        "\xEF\xBF\xBE\xEF\xBF\xBF",
        "\xF4\x90\x80\x80",
    };
    TempFolder folder("rodadu_utf8");
    // Each input is one line of hex, decoded with replacement and printed again as hex, so broken
    // bytes never pass through a text file or the shell as they are.
    std::string script =
        "import sys\nfor line in open(sys.argv[1]):\n"
        "    print(bytes.fromhex(line.strip()).decode('utf-8', 'replace').encode('utf-8').hex())\n";
    folder.write("decode.py", script);
    std::string lines;
    for (const std::string& in : inputs) lines += hex(in) + "\n";
    folder.write("inputs.txt", lines);
    const std::string command = std::string(RODADU_PYTHON) + " " + (folder / "decode.py") + " " +
                                (folder / "inputs.txt") + " > " + (folder / "out.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::istringstream decoded(folder.read("out.txt"));
    // The script prints one line for each line it reads, so results and inputs are matched by
    // position.
    for (const std::string& in : inputs) {
        std::string line;
        ASSERT_TRUE(std::getline(decoded, line));
        std::string python;
        // Takes two hex digits at a time; the bound makes sure that a whole pair is left.
        for (size_t i = 0; i + 1 < line.size(); i += 2) {
            python += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        }
        EXPECT_EQ(folded(UTF8String(in).bytes()), folded(python)) << hex(in);
    }
}

}  // namespace
