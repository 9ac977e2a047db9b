#include "FileIO/XmlText.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestSupport/LogCapture.h"

namespace {

std::string nested(size_t levels) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += "<a>";
    for (size_t i = 0; i < levels; ++i) text += "</a>";
    return text;
}

// The element depth of a parsed tree: the parser's own recursion depth. Only
// for the shallow documents built here.
uint32_t treeDepth(const TiXmlNode* node) {
    uint32_t deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() != TiXmlNode::TINYXML_ELEMENT) continue;
        const uint32_t depth = 1 + treeDepth(child);
        if (depth > deepest) deepest = depth;
    }
    return deepest;
}

uint32_t depthOf(const std::string& text, TiXmlEncoding encoding) {
    std::string padded = text;
    padded.append(XmlText::kPadding, '\0');
    return XmlText::nestingDepth(padded.c_str(), encoding, XmlText::kMaxDepth);
}

TEST(XmlTextTest, CountsWhatTheParserWouldNest) {
    struct Case {
        const char* text;
        uint32_t depth;
    };
    const Case cases[] = {
        {"", 0},
        {"<a/>", 1},
        {"<a><b/><b/><b/></a>", 2},
        {"<a x='1' y=\"2\"><b><c/></b></a>", 3},
        {"<?xml version='1.0'?><!-- <a><a><a> --><a/>", 1},
        {"<a><![CDATA[<b><b><b>]]></a>", 1},
        // A quoted '>' and an end tag inside a value do not end anything.
        {"<a v='>'><b w='</b></a>'><c/></b></a>", 3},
        // The parser stops at an end tag of another element.
        {"<a><b></a><c><d/></c>", 2},
        // Siblings at the top do not nest.
        {"<a/><a/><a/>", 1},
        // An unknown tag and a top-level end tag are read over.
        {"<!DOCTYPE x><a><!y><b/></a>", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(depthOf(c.text, TIXML_ENCODING_UTF8), c.depth) << c.text;
        EXPECT_EQ(depthOf(c.text, TIXML_ENCODING_UNKNOWN), c.depth) << c.text;
    }
}

TEST(XmlTextTest, RefusesTooDeepNestingBeforeParsing) {
    LogCapture log;
    TiXmlDocument document;
    // Deep enough to overflow the parser's recursion on any thread.
    EXPECT_FALSE(XmlText::parse(document, nested(60000), "deep.xml", TIXML_ENCODING_UTF8));
    EXPECT_EQ(document.FirstChild(), nullptr);
    EXPECT_TRUE(log.has({"deep.xml", "nest"}));
    EXPECT_FALSE(XmlText::parse(document, nested(XmlText::kMaxDepth + 1), "one.xml"));
    EXPECT_TRUE(log.has({"one.xml", "nest"}));

    // At the cap the file is read as before.
    ASSERT_TRUE(XmlText::parse(document, nested(XmlText::kMaxDepth), "cap.xml"));
    EXPECT_FALSE(document.Error());
    EXPECT_EQ(treeDepth(&document), XmlText::kMaxDepth);
    EXPECT_FALSE(log.has({"cap.xml"}));
}

TEST(XmlTextTest, AReaderMayAskForAShallowerCapButNotADeeperOne) {
    struct Case {
        uint32_t cap;
        uint32_t depth;
        bool read;
    };
    const Case cases[] = {
        {64, 64, true},
        {64, 65, false},
        {1, 1, true},
        {1, 2, false},
        // A cap past the helper's own is held to it: the parser's recursion sets the bound, not the caller.
        {XmlText::kMaxDepth * 4, XmlText::kMaxDepth, true},
        {XmlText::kMaxDepth * 4, XmlText::kMaxDepth + 1, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        TiXmlDocument document;
        EXPECT_EQ(XmlText::parse(document, nested(c.depth), "capped.xml", TIXML_ENCODING_UTF8, c.cap), c.read)
            << c.cap << " " << c.depth;
        EXPECT_EQ(log.has({"capped.xml", "nested deeper than " + std::to_string(std::min(c.cap, XmlText::kMaxDepth))}),
                  !c.read)
            << c.cap << " " << c.depth;
        EXPECT_EQ(treeDepth(&document), c.read ? c.depth : 0u) << c.cap << " " << c.depth;
    }
}

TEST(XmlTextTest, ParsesAsTheParserDoesAndKeepsItsErrors) {
    TiXmlDocument document;
    ASSERT_TRUE(XmlText::parse(document, "<M><P k='1'/></M>", "ok.xml", TIXML_ENCODING_UTF8));
    EXPECT_FALSE(document.Error());
    ASSERT_NE(document.FirstChildElement("M"), nullptr);
    EXPECT_STREQ(document.FirstChildElement("M")->FirstChildElement("P")->Attribute("k"), "1");

    // A broken file is parsed; its error is the caller's to judge.
    ASSERT_TRUE(XmlText::parse(document, "<M><P k='1'/>", "cut.xml", TIXML_ENCODING_UTF8));
    EXPECT_TRUE(document.Error());
}

// Text placed so that its last byte (and the padding asked for) ends a page
// that an unreadable page follows: a read past it faults.
class GuardedText {
public:
    GuardedText(const std::string& text, size_t padding) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* memory = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        memory_ = static_cast<char*>(memory);
        mprotect(memory_ + page_, page_, PROT_NONE);
        text_ = memory_ + page_ - text.size() - 1 - padding;
        std::memcpy(text_, text.c_str(), text.size() + 1);
        std::memset(text_ + text.size() + 1, 0, padding);
    }
    ~GuardedText() {
        if (memory_) munmap(memory_, 2 * page_);
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    const char* text() const { return text_; }

private:
    size_t page_ = 0;
    char* memory_ = nullptr;
    char* text_ = nullptr;
};

TEST(XmlTextTest, LeadByteAtTheEndStaysInsideTheText) {
    const std::string cut = "<a v='\xF0";
    {
        // The parser alone reads past the end of such a text.
        GuardedText bare(cut, 0);
        ASSERT_NE(bare.text(), nullptr);
        EXPECT_DEATH(
            {
                TiXmlDocument document;
                document.Parse(bare.text(), nullptr, TIXML_ENCODING_UTF8);
            },
            "");
    }
    GuardedText padded(cut, XmlText::kPadding);
    ASSERT_NE(padded.text(), nullptr);
    EXPECT_EQ(XmlText::nestingDepth(padded.text(), TIXML_ENCODING_UTF8, XmlText::kMaxDepth), 1u);
    TiXmlDocument guarded;
    guarded.Parse(padded.text(), nullptr, TIXML_ENCODING_UTF8);
    EXPECT_TRUE(guarded.Error());

    // A UTF-8 lead byte announcing three more bytes, as the last byte of a
    // value, of text and of a name: the parser steps over four bytes there.
    const std::string cuts[] = {"<a v='\xF0", "<a>\xF0", "<a\xF0", "<a v='x\xE2"};
    for (const std::string& text : cuts) {
        TiXmlDocument document;
        ASSERT_TRUE(XmlText::parse(document, text, "cut.xml", TIXML_ENCODING_UTF8));
        EXPECT_TRUE(document.Error());
    }
}

// Random documents from pieces that open, close, quote and hide elements:
// the count never falls below the depth the parser builds, and equals it
// when the parser took the whole text.
TEST(XmlTextTest, CountMatchesTheParserOnRandomDocuments) {
    const char* const pieces[] = {"<a>",
                                  "</a>",
                                  "<b>",
                                  "</b>",
                                  "<a/>",
                                  "<b x='>'/>",
                                  "<a y=\"</a>\">",
                                  "<!-- </a> -->",
                                  "<![CDATA[</a>]]>",
                                  "<?xml version='1.0' encoding='x'?>",
                                  "<!x>",
                                  "text",
                                  " ",
                                  "&#x</a>x1;",
                                  "&amp;",
                                  "\xF0</a",
                                  "\xC3",
                                  "<_c>",
                                  "</_c>",
                                  "<?pi </a>?>",
                                  "<a z=1>",
                                  "/>",
                                  ">",
                                  "'",
                                  "\""};
    const size_t count = sizeof pieces / sizeof pieces[0];
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) text += pieces[random() % count];
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN}) {
            std::string padded = text;
            padded.append(XmlText::kPadding, '\0');
            TiXmlDocument document;
            document.Parse(padded.c_str(), nullptr, encoding);
            const uint32_t built = treeDepth(&document);
            const uint32_t counted = XmlText::nestingDepth(padded.c_str(), encoding, XmlText::kMaxDepth);
            ASSERT_GE(counted, built) << text;
            if (!document.Error()) {
                ASSERT_EQ(counted, built) << text;
            }
        }
    }
}

}  // namespace
