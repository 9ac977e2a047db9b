// Looks read by class name, and the refusal of bad look files.
#include <gtest/gtest.h>

#include <string>

#include "rodadu/Image.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/TextRenderer.h"
#include "rodadu/core/Serialization.h"
#include "RodaduTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// A look holding two descriptions by pointer, as the widget looks do.
class PairDesc : public Rodad::RenderDesc {
public:
    // Starts with an opaque red background and no text. The refusal tests compare against this red
    // to show that a bad file changed nothing.
    PairDesc() : background(new Rodad::SolidSurfaceDesc(Rodad::GColor(1, 0, 0, 1))) {}
    // The look owns both descriptions. Deleting a null pointer does nothing, so a look whose
    // background was read back as null is destroyed by the same path.
    ~PairDesc() override {
        delete background;
        delete text;
    }
    void release() override {}
    void draw(const Rodad::Core::Rectangle& area) override {
        if (background) background->draw(area);
        if (text) text->draw(area);
    }
    // One template serves both loading and saving, so the two cannot drift apart. The names given
    // here are the element names in the file: count is stored as <count>3</count>.
    template <typename Archive>
    void serialize(Archive& ar) {
        // The pointer itself goes to the archive, because a read may replace the object with one
        // of another class or set the member to null.
        ar.value("background", background);
        ar.value("text", text);
        ar.value("count", count);
    }
    Rodad::RenderDesc* background;
    // Typed as TextDesc rather than RenderDesc, which is what makes a SolidSurfaceDesc a misfit
    // for this member in the tests below.
    Rodad::TextDesc* text = nullptr;
    int count = 0;
};

// Registers the class during static initialisation, before any test runs. The factory test at the
// end expects to find this name still registered.
Rodad::Core::XMLRegistration<PairDesc> registration("PairDesc");

class RodaduLook : public RodaduTest::GuiTest {
protected:
    // Every call writes to the same name, so a path returned earlier leads to the newest content.
    std::string file(const std::string& content) {
        folder_.write("look.xml", content);
        return folder_ / "look.xml";
    }
    // The cast is unchecked: the caller must know that the background is a non-null
    // SolidSurfaceDesc. The refusal test asserts this with a dynamic_cast before calling.
    Rodad::GColor backgroundColor(const PairDesc& d) {
        return static_cast<Rodad::SolidSurfaceDesc*>(d.background)->color();
    }
};

TEST_F(RodaduLook, PointerMembersAreCreatedByClassName) {
    PairDesc look;
    // The file has two top-level elements, and the look must come from the one named button, not
    // from the first. The background starts as a SolidSurfaceDesc, so finding a BitmapDesc
    // afterwards shows that className chose the new object.
    ASSERT_TRUE(Rodad::loadLook(file("<other/><button>"
                                     "<background className=\"BitmapDesc\"><fileName>b.png</fileName></background>"
                                     "<text className=\"TextDesc\"><pixelHeight>20</pixelHeight></text><count>3</count>"
                                     "</button>"),
                                "button", look));
    ASSERT_NE(dynamic_cast<Rodad::BitmapDesc*>(look.background), nullptr);
    EXPECT_EQ(static_cast<Rodad::BitmapDesc*>(look.background)->fileName(), "b.png");
    ASSERT_NE(look.text, nullptr);
    EXPECT_EQ(look.text->pixelHeight(), 20);
    EXPECT_EQ(look.count, 3);
}

TEST_F(RodaduLook, WrittenPointersCarryTheirClassAndNullsReadBackNull) {
    PairDesc look;
    const std::string path = folder_ / "w.xml";
    // The text is still null here, so it is written as the bare element <text />, while the
    // background carries the name of its real class.
    ASSERT_TRUE(Rodad::saveLook(path, "pair", look));
    const std::string written = folder_.read("w.xml");
    EXPECT_NE(written.find("<background className=\"SolidSurfaceDesc\">"), std::string::npos) << written;
    EXPECT_NE(written.find("<text />"), std::string::npos) << written;
    PairDesc back;
    // Gives the target a text first. Without it the null check below would also pass for a reader
    // that ignored the empty element.
    back.text = new Rodad::TextDesc();
    ASSERT_TRUE(Rodad::loadLook(path, "pair", back));
    EXPECT_EQ(back.text, nullptr);
    EXPECT_EQ(backgroundColor(back), Rodad::GColor(1, 0, 0, 1));
}

TEST_F(RodaduLook, AnElementWithoutChildrenReadsAsNoDescription) {
    PairDesc look;
    // A className alone creates nothing: without children the element reads like a written null,
    // and the default background is replaced by null.
    ASSERT_TRUE(Rodad::loadLook(file("<pair><background className=\"RectangleDesc\"/></pair>"), "pair", look));
    EXPECT_EQ(look.background, nullptr);
}

// A class that does not fit the member is dropped with a log line; every
// pointer element must name its own class.
TEST_F(RodaduLook, MisfitOrUnnamedClassesKeepTheMember) {
    // The two rows differ in the reason for the drop: the first names a class of the wrong type,
    // the second has no className on text although the sibling before it has one, which must not
    // be carried over.
    struct Case {
        const char* xml;
        const char* logged;
    } cases[] = {
        {"<pair><text className=\"SolidSurfaceDesc\"><color><red>0</red></color></text><count>2</count></pair>",
         "does not fit"},
        {"<pair><background className=\"SolidSurfaceDesc\"><color><red>0.5</red></color></background>"
         "<text><pixelHeight>9</pixelHeight></text><count>2</count></pair>",
         "no className of its own"},
    };
    for (const auto& c : cases) {
        PairDesc look;
        // Remembered so that the test can tell the same object from an equal new one. The height
        // of 14 is the default; the second file asks for 9, so 14 also shows that no child value
        // was applied.
        Rodad::TextDesc* kept = new Rodad::TextDesc();
        look.text = kept;
        LogCapture log;
        ASSERT_TRUE(Rodad::loadLook(file(c.xml), "pair", look, true)) << c.xml;
        EXPECT_EQ(look.text, kept);
        EXPECT_EQ(look.text->pixelHeight(), 14);
        // The count stands after the dropped element in both files, so 2 shows that reading went
        // on past it.
        EXPECT_EQ(look.count, 2);
        EXPECT_TRUE(log.has({c.logged, "/pair/text"})) << c.xml;
    }
}

TEST_F(RodaduLook, AnUnknownClassNamesTheFailedLookup) {
    Rodad::Core::Serializable* object = nullptr;
    try {
        Rodad::Core::findFactoryByClassName("NoSuchDesc");
        // Reached when the lookup returns instead of throwing. The variant
        // lookUpFactoryByClassName, used further down, answers null for an unknown name.
        FAIL();
    } catch (const Rodad::Core::StandardException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion <factory != 0> failedfilename: "), std::string::npos);
    }
    EXPECT_EQ(object, nullptr);
}

// Bad files never end the program and never half-apply: the look is refused,
// logged, and the description keeps every value it had.
TEST_F(RodaduLook, BadFilesAreRefusedAndChangeNothing) {
    // 256 nested elements, opened and closed in balance, so that the depth is the one thing wrong
    // with the file.
    std::string deep;
    for (int i = 0; i < 256; ++i) deep += "<d>";
    for (int i = 0; i < 256; ++i) deep += "</d>";
    // 4194304 spaces plus 13 characters of tags make 4194317 bytes, just over the limit, while the
    // file stays well-formed.
    const std::string big = "<pair>" + std::string(4 * 1024 * 1024, ' ') + "</pair>";
    // Several rows put a valid count of 5 ahead of the bad part, to catch a reader that applies
    // values as it goes. In the last row 0xC3 opens a two-byte UTF-8 sequence, and the bracket
    // after it is not a continuation byte.
    struct Case {
        std::string content;
        std::string logged;
    } cases[] = {
        {"", "empty"},
        {"<pair><count>5</count><back", "not XML"},
        {"just some words", "not XML"},
        {"<pair>" + deep + "<count>5</count></pair>", "nested deeper"},
        {big, "larger than 4 MiB"},
        {"<pair><count>5</count><background className=\"NoSuchDesc\"><x>1</x></background></pair>", "factory != 0"},
        {"<pair><count>5</count><background className=\"BitmapDesc\"><mapping><enum>Tiled</enum></mapping>"
         "</background></pair>",
         "Name cannot be converted to enum value"},
        {"<pair><count>5</count>\xC3(</pair>", "not UTF-8"},
    };
    for (const Case& c : cases) {
        PairDesc look;
        LogCapture log;
        EXPECT_FALSE(Rodad::loadLook(file(c.content), "pair", look, true)) << c.logged;
        EXPECT_EQ(look.count, 0) << c.logged;
        // Must stop the test on failure, since backgroundColor casts without a check.
        ASSERT_NE(dynamic_cast<Rodad::SolidSurfaceDesc*>(look.background), nullptr) << c.logged;
        EXPECT_EQ(backgroundColor(look), Rodad::GColor(1, 0, 0, 1)) << c.logged;
        // Exactly one line per refusal: a reason logged at two levels would fail here as much as a
        // missing one.
        EXPECT_EQ(log.count(c.logged), 1u) << c.logged;
        EXPECT_TRUE(log.has({"look.xml"})) << c.logged;
    }
}

TEST_F(RodaduLook, ARefusedLookNamesItsElement) {
    PairDesc look;
    LogCapture log;
    EXPECT_FALSE(Rodad::loadLook(file("<pair><background className=\"GradientSurfaceDesc\">"
                                      "<orientation><enum>Vertical</enum></orientation></background></pair>"),
                                 "pair", look));
    // The log must give the path down to the failing element, not just the outer look, together
    // with the text that could not be converted.
    EXPECT_TRUE(log.has({"/pair/background/orientation", "Vertical"}));
}

TEST_F(RodaduLook, FactoriesLeaveTheRegistryWholeInAnyOrder) {
    // Constructing a factory links it into the registry, newest at the head, so c is the head
    // after these three lines.
    auto* a = new Rodad::Core::Factory<PairDesc>("A");
    auto* b = new Rodad::Core::Factory<PairDesc>("B");
    auto* c = new Rodad::Core::Factory<PairDesc>("C");
    EXPECT_EQ(Rodad::Core::factoryListHead(), c);
    delete c;  // the head first
    // With c and a gone, b has lost its neighbour on each side. Finding B, and later the names
    // registered before it, shows that the links were closed up both times.
    delete a;
    EXPECT_EQ(Rodad::Core::lookUpFactoryByClassName("B"), b);
    EXPECT_EQ(Rodad::Core::lookUpFactoryByClassName("A"), nullptr);
    delete b;
    EXPECT_NE(Rodad::Core::lookUpFactoryByClassName("TextDesc"), nullptr);
    EXPECT_NE(Rodad::Core::lookUpFactoryByClassName("PairDesc"), nullptr);
    // A factory without serializers names the missing one.
    Rodad::Core::Factory<PairDesc> bare("Bare");
    Rodad::Core::Serializable* object = nullptr;
    EXPECT_THROW(bare.serialize("x", nullptr, &object), Rodad::Core::StandardException);
}

}  // namespace
