/*
 * Reads small XML texts through the input archive and writes objects through the output archive,
 * checking what values, class names and files come out. Objects take part through a serialize
 * method that names their elements, and a template version serves both directions. Parsed
 * documents are kept in a cache shared by all archives, so a test that writes a file again under
 * the same name has to ask for a reload.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rodadu/GColor.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/core/XMLArchive.h"
#include "RodaduTestSupport.h"
#include "TestSupport/LogCapture.h"

using Rodad::Core::XMLInputArchive;
using Rodad::Core::XMLOutputArchive;

namespace {

class RodaduXml : public RodaduTest::GuiTest {
protected:
    // Writes the text into the test's folder and returns its full path, ready for an archive.
    std::string file(const std::string& name, const std::string& content) {
        folder_.write(name, content);
        return folder_ / name;
    }
};

TEST_F(RodaduXml, BooleansAreTrueOnlyForThreeSpellings) {
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"True", true}, {"true", true},   {"TRUE", true},  {"1", false},
                 {"yes", false}, {"False", false}, {"True1", false}};
    for (const Case& c : cases) {
        const std::string path = file("b.xml", std::string("<r><b>") + c.text + "</b></r>");
        // The same file name is used for each case, so the reload flag is needed: without it the
        // archive would get the document cached for the first case.
        XMLInputArchive in(path, true);
        // Starts as the opposite of what is expected, so a value that is never written fails the
        // check.
        bool value = !c.value;
        Rodad::Core::XMLInputArchive* archive = &in;
        // A class inside a function can neither have member templates nor use the function's local
        // variables, hence the fixed archive type and the pointer.
        struct Root {
            bool* v;
            void serialize(XMLInputArchive& ar) { ar.value("b", *v); }
        } root{&value};
        archive->value("r", root);
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Starting values that appear in no test text, so a member still holding one was left alone by the
// archive.
struct Pair {
    int first = -1;
    float number = -1.0f;
    std::string word = "old";
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("n", first);
        ar.value("f", number);
        ar.value("w", word);
    }
};

TEST_F(RodaduXml, LeavesKeepTheirValueWhenAbsentEmptyOrNotANumber) {
    // Numbers are read as far as they go: " 2.5x" gives 2.5, while "abc" has no number at its
    // start and leaves the old value. Of two elements with one name the first counts, so n is 3
    // and not 4.
    struct Case {
        const char* xml;
        int first;
        float number;
        const char* word;
    } cases[] = {
        {"<r><n>3</n><n>4</n><f> 2.5x</f><w>new</w></r>", 3, 2.5f, "new"},  // the first element of a name only
        {"<r><n></n><f>abc</f></r>", -1, -1.0f, "old"},                     // empty, not a number, absent
        {"<r><n><x/></n></r>", -1, -1.0f, "old"},                           // no text child
    };
    for (const Case& c : cases) {
        XMLInputArchive in(file("l.xml", c.xml), true);
        Pair p;
        in.value("r", p);
        EXPECT_EQ(p.first, c.first) << c.xml;
        EXPECT_EQ(p.number, c.number) << c.xml;
        EXPECT_EQ(p.word, c.word) << c.xml;
    }
}

TEST_F(RodaduXml, ClassNameCountsOnlyAsFirstAttribute) {
    const std::string path =
        file("c.xml", "<r><a className=\"SolidSurfaceDesc\"><n>1</n></a><b id=\"1\" className=\"X\"><n>1</n></b></r>");
    XMLInputArchive in(path, false);
    struct Root {
        std::string seenA, seenB;
        XMLInputArchive* ar;
        void serialize(XMLInputArchive& archive) {
            Pair p;
            archive.value("a", p);
            // Has to be asked directly after the element was read, since the next element that
            // names a class replaces the answer.
            seenA = archive.className();
            archive.value("b", p);
            seenB = archive.className();
        }
    } root;
    in.value("r", root);
    EXPECT_EQ(root.seenA, "SolidSurfaceDesc");
    // The second element names no class of its own: the last one named stays.
    EXPECT_EQ(root.seenB, "SolidSurfaceDesc");
}

// Chosen for six significant digits: 0.1f prints as 0.1 and not as its longer exact value, while
// 1234567 has seven digits and is rounded to 1.23457e+06, which would read back as 1234570.
struct Numbers {
    float a = 0.1f;
    double b = 1234567.0;
    bool t = true;
    int i = -7;
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("a", a);
        ar.value("b", b);
        ar.value("t", t);
        ar.value("i", i);
    }
};

TEST_F(RodaduXml, FloatsAreWrittenWithSixDigits) {
    const std::string path = folder_ / "out.xml";
    {
        XMLOutputArchive out(path);
        Numbers root;
        out.value("r", root);
        EXPECT_TRUE(out.save());
    }
    EXPECT_NE(folder_.read("out.xml").find("<a>0.1</a>"), std::string::npos);
    EXPECT_NE(folder_.read("out.xml").find("<t>True</t>"), std::string::npos);
    EXPECT_NE(folder_.read("out.xml").find("<b>1.23457e+06</b>"), std::string::npos);
}

TEST_F(RodaduXml, SaveReportsAFailedWrite) {
    // The folder in this path was never made, so the file cannot be opened for writing; the
    // failure must show in save's result.
    XMLOutputArchive out(folder_ / "missing/folder/out.xml");
    Pair p;
    out.value("r", p);
    LogCapture log;
    EXPECT_FALSE(out.save());
}

TEST_F(RodaduXml, LineEndsOfEveryKindParseAlike) {
    // Covers a lone line feed, the pair, and a lone carriage return, both between elements and
    // inside the text of w.
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const std::string e(end);
        const std::string path = file("e.xml", "<?xml version=\"1.0\"?>" + e + "<r>" + e + "<n>5</n>" + e + "<w>a" + e +
                                                   "b</w>" + e + "</r>" + e);
        XMLInputArchive in(path, true);
        Pair p;
        in.value("r", p);
        EXPECT_EQ(p.first, 5);
        // The parser folds white space inside text the same way for every line end.
        EXPECT_EQ(p.word, "a b");
    }
}

TEST_F(RodaduXml, DocumentsAreCachedAndSharedAcrossReloads) {
    const std::string path = file("s.xml", "<r><n>1</n></r>");
    // The count runs on for the whole process, so the test compares with its value at the start.
    const uint64_t parsed = Rodad::Core::xmlDocumentParseCount();
    auto first = std::make_unique<XMLInputArchive>(path, false);
    XMLInputArchive again(path, false);
    EXPECT_EQ(Rodad::Core::xmlDocumentParseCount(), parsed + 1);
    // Changing the file does not disturb the cached document; only the archive asking for a reload
    // parses again, giving the second parse.
    folder_.write("s.xml", "<r><n>2</n></r>");
    XMLInputArchive reloaded(path, true);
    EXPECT_EQ(Rodad::Core::xmlDocumentParseCount(), parsed + 2);
    // The first archive still reads its own document after the reload replaced it.
    Pair p;
    first->value("r", p);
    EXPECT_EQ(p.first, 1);
    reloaded.value("r", p);
    EXPECT_EQ(p.first, 2);
    // Emptying the cache must not end documents still in use: the first archive holds its own
    // share and reads 1 once more.
    Rodad::Core::clearXmlDocumentCache();
    first->value("r", p);
    EXPECT_EQ(p.first, 1);
    EXPECT_EQ(Rodad::Core::xmlDocumentCacheSize(), 0u);
}

// Every file the output archive saves is XML to a parser no one here wrote, and reads back equal.
TEST_F(RodaduXml, SavedLooksParseWithXmllintAndReadBackEqual) {
    Rodad::GradientSurfaceDesc gradient;
    Rodad::RectangleDesc raised(Rodad::RectangleDesc::RAISED);
    Rodad::TextDesc text("fonts/a.ttf", 12, 1.5f, -2.0f, 4.0f, Rodad::GColor(0.25f, 0.5f, 0.75f, 1.0f));
    // Components outside 0 to 1 on purpose: the files must keep 2 and -1 as they are, not bring
    // them into range.
    Rodad::SolidSurfaceDesc solid(Rodad::GColor(2.0f, -1.0f, 0.1f, 0.5f));
    struct Look {
        Rodad::RenderDesc* desc;
        const char* name;
    } looks[] = {{&gradient, "g"}, {&raised, "r"}, {&text, "t"}, {&solid, "s"}};
    for (const Look& look : looks) {
        const std::string path = folder_ / (std::string(look.name) + ".xml");
        ASSERT_TRUE(Rodad::saveLook(path, look.name, *look.desc));
        // With --noout xmllint only parses, and a nonzero exit status means the file was not
        // well-formed. The failure message then shows the file's text.
        const std::string lint = std::string(RODADU_XMLLINT) + " --noout " + path;
        EXPECT_EQ(std::system(lint.c_str()), 0) << folder_.read(std::string(look.name) + ".xml");
        // Written again after reading it back: the same bytes.
        ASSERT_TRUE(Rodad::loadLook(path, look.name, *look.desc, true));
        const std::string again = folder_ / (std::string(look.name) + "2.xml");
        ASSERT_TRUE(Rodad::saveLook(again, look.name, *look.desc));
        EXPECT_EQ(folder_.read(std::string(look.name) + ".xml"), folder_.read(std::string(look.name) + "2.xml"));
    }
    EXPECT_EQ(text.fontFile(), "fonts/a.ttf");
}

}  // namespace
