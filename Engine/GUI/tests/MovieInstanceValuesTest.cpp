// A playing movie's values set and read by kind, its calls with a converted
// result, its display objects and their handles, its 3-D placement and its
// object report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/ScaleformActionscriptObject.h"
#include "GUI/ScaleformElement.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Kernel/matrix_t.h"

namespace {
// A movie with one clip, "root.box", and one declared object, "root.panel".
ref_ptr<ScaleformMovieInstance> movieWithDisplayObjects() {
    // The clip's own bytes are encoded first because the header written below has to state the
    // length of the whole file.
    const std::string clip = swf::MovieFile::encodeClip(swf::Clip{.path = "box", .x = 0.1f, .y = 0.2f});
    std::string bytes{'F', 'W', 'S', 10};
    // The length counts the 8 header bytes as well: three signature letters, the version byte and
    // the four length bytes. With no clip it would be 8, which is what the header-only movies of
    // these tests carry.
    const uint32_t length = static_cast<uint32_t>(8 + clip.size());
    // The length goes in lowest byte first, as the SWF header has it: a length of 300 is written
    // as 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    swf::MovieFile file;
    // EXPECT is used and not ASSERT, since gtest's ASSERT macros return without a value and so
    // compile only in functions returning void. A failed parse is reported here and the function
    // still runs on.
    EXPECT_TRUE(file.parse(bytes + clip)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    definition->declareObject("root.panel");
    return definition->createInstance();
}
}  // namespace

TEST(MovieInstanceValues, AValueIsSetByItsKindAndAnArrayIsReadBackBySlice) {
    // The module is declared before the movie in these tests. Locals are destroyed in reverse
    // order, so the test's reference to the movie goes while the module still exists.
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = movieWithDisplayObjects();
    EXPECT_TRUE(movie->setValue("root.count", ScaleformValue::ofInteger(7)));
    EXPECT_TRUE(movie->setValue("root.on", ScaleformValue::ofFlag(true)));
    EXPECT_TRUE(movie->setValue("root.name", ScaleformValue::ofText("Sable")));
    EXPECT_FALSE(movie->setValue("root.none", ScaleformValue())) << "an undefined value sets nothing";
    double number = 0.0;
    // getNumber reads across kinds: the integer 7 comes back as 7.0, and the flag set on root.on
    // as 1.0.
    ASSERT_TRUE(movie->getNumber("root.count", number));
    EXPECT_EQ(number, 7.0);
    ASSERT_TRUE(movie->getNumber("root.on", number));
    EXPECT_EQ(number, 1.0);
    std::string text;
    ASSERT_TRUE(movie->getText("root.name", text));
    EXPECT_EQ(text, "Sable");

    ScaleformValue list;
    ScaleformMovieInstance::createArray(list);
    // The list holds 0, 10, 20, 30, so an element's value tells the index it was read from.
    for (int i = 0; i < 4; ++i) list.elements.push_back(ScaleformValue::ofInteger(i * 10));
    ASSERT_TRUE(movie->setValue("root.list", list));
    ScaleformValue slice[2];
    // The second argument is the first index to read and the last one the number of elements: from
    // index 1, two elements, which are 10 and 20.
    ASSERT_TRUE(movie->getValueArray("root.list", 1, slice, 2));
    EXPECT_EQ(slice[0], ScaleformValue::ofInteger(10));
    EXPECT_EQ(slice[1], ScaleformValue::ofInteger(20));
    // The array is filled with texts beforehand, so a partly done read would show. Index 3 has one
    // element left, the 30, but two are asked for: the read fails as a whole and slot 0 still
    // holds "a".
    ScaleformValue untouched[2] = {ScaleformValue::ofText("a"), ScaleformValue::ofText("b")};
    EXPECT_FALSE(movie->getValueArray("root.list", 3, untouched, 2)) << "only one element from index 3";
    EXPECT_EQ(untouched[0], ScaleformValue::ofText("a"));
}

TEST(MovieInstanceValues, AWideTextArrivesAsItsUtf8AndABrokenOneIsRefused) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = movieWithDisplayObjects();
    // The two characters beyond ASCII cover two lengths of UTF-8: U+00DF becomes the two bytes C3
    // 9F, and U+6771 the three bytes E6 9D B1.
    EXPECT_TRUE(movie->setWideText("root.title", u"Stra\u00dfe \u6771"));
    std::string text;
    ASSERT_TRUE(movie->getText("root.title", text));
    // The expected literal is split after \x9f because a hex escape takes in every hex digit that
    // follows it. Written in one piece, the "e" would be read as part of the escape.
    EXPECT_EQ(text,
              "Stra\xc3\x9f"
              "e \xe6\x9d\xb1");
    // 0xD800 is the first half of a surrogate pair and stands for a character only with a second
    // half after it. The braces make a string of exactly that one unit.
    const std::u16string lone{char16_t(0xD800)};
    EXPECT_FALSE(movie->setWideText("root.title", lone)) << "a lone surrogate is no text";
    // The refused call must fail before it writes, so root.title is read again and compared with
    // the text set earlier.
    ASSERT_TRUE(movie->getText("root.title", text));
    EXPECT_EQ(text,
              "Stra\xc3\x9f"
              "e \xe6\x9d\xb1")
        << "the last good text stays";
}

TEST(MovieInstanceValues, ACallWithAnArgumentReturnsItsConvertedResult) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = movieWithDisplayObjects();
    // The return value is registered by path before the call. It stands in for a script function,
    // as the movie built above contains none.
    movie->setScriptReturn("root.getLevel", ScaleformValue::ofInteger(12));
    ScaleformArgument result;
    ASSERT_TRUE(movie->invokeForArgument("root.getLevel", result));
    EXPECT_EQ(result.getKind(), ScaleformArgument::KIND_INTEGER);
    ScaleformArgument asked;
    // The same path answers again with an argument passed. The last recorded invocation must then
    // hold exactly that one argument, the 3.
    ASSERT_TRUE(movie->invokeWithArgument("root.getLevel", ScaleformArgument(3), asked));
    EXPECT_EQ(movie->getInvocations().back().arguments.size(), 1u);
    // A call that returns nothing converts nothing.
    ScaleformArgument none;
    // No return value was registered for root.silent, so there is nothing to convert and the call
    // reports false.
    EXPECT_FALSE(movie->invokeForArgument("root.silent", none));
    EXPECT_FALSE(movie->invokeForArgument("", none)) << "an empty path is no call";
}

TEST(MovieInstanceValues, DisplayObjectsChangeOnlyWhatTheCallNames) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = movieWithDisplayObjects();
    swf::MovieState::DisplayInfo info;
    // The clip read from the file and the object declared in code go through the same steps, so
    // both kinds of display object must behave alike.
    for (const char* path : {"root.box", "root.panel"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(movie->setDisplayVisible(path, false));
        ASSERT_TRUE(movie->setDisplayAlpha(path, 0.25f));
        ASSERT_TRUE(movie->getDisplayInfo(path, info));
        EXPECT_FALSE(info.visible);
        EXPECT_FLOAT_EQ(info.alpha, 0.25f);
        // A move that does not ask to show leaves the object hidden; one that does shows it.
        ASSERT_TRUE(movie->setDisplayPosition(path, 0.5f, 0.6f, false));
        // info is read anew after each change, because it holds the state as of the last
        // getDisplayInfo call.
        ASSERT_TRUE(movie->getDisplayInfo(path, info));
        EXPECT_FALSE(info.visible);
        EXPECT_FLOAT_EQ(info.x, 0.5f);
        ASSERT_TRUE(movie->setDisplayPosition(path, 0.7f, 0.6f, true));
        ASSERT_TRUE(movie->getDisplayInfo(path, info));
        EXPECT_TRUE(info.visible);
        EXPECT_FLOAT_EQ(info.alpha, 0.25f) << "the alpha stays";
    }
    // A path the movie does not hold is refused by the setter and the getter alike. The setter
    // must not create the object, or the read after it would succeed.
    EXPECT_FALSE(movie->setDisplayVisible("root.missing", true));
    EXPECT_FALSE(movie->getDisplayInfo("root.missing", info));
}

TEST(MovieInstanceValues, AnElementBindsOnceAndDoesNothingUnbound) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = movieWithDisplayObjects();
    // createElement gives an empty reference for a path the movie does not hold, so callers have
    // to test the result before using it.
    EXPECT_FALSE(movie->createElement("root.missing"));
    ref_ptr<ScaleformElement> box = movie->createElement("root.box");
    ASSERT_TRUE(box);
    // The last argument is the request to show, as in setDisplayPosition. It is false here and the
    // element is hidden two lines on.
    box->setPosition(0.3f, 0.4f, false);
    box->setAlpha(0.5f);
    box->setVisible(false);
    swf::MovieState::DisplayInfo info;
    ASSERT_TRUE(movie->getDisplayInfo("root.box", info));
    // The fields are visible, x, y and alpha in that order. The parentheses around the braces are
    // needed: without them the preprocessor would take the commas for further macro arguments. The
    // floats compare exactly because the values set come back unchanged.
    EXPECT_EQ(info, (swf::MovieState::DisplayInfo{false, 0.3f, 0.4f, 0.5f}));
    // A failed bind also drops the binding the element had. It does not fall back to root.box, so
    // an element must be bound again before it can change anything.
    EXPECT_FALSE(box->bind("root.missing"));
    EXPECT_FALSE(box->isBound());
    // The box was hidden above, so this call would show it if the element still reached its old
    // object.
    box->setVisible(true);
    ASSERT_TRUE(movie->getDisplayInfo("root.box", info));
    EXPECT_FALSE(info.visible) << "an element that lost its binding changes nothing";
}

TEST(MovieInstanceValues, ThePlacementIn3DTakesTheMatrixOrZerosAndTheScale) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = movieWithDisplayObjects();
    EXPECT_FALSE(movie->isTransform3DSet());
    matrix_t placed;
    // Only element 12 is set by hand. Element 0 reads 1 further down, which comes from the matrix
    // as it was constructed, so both the changed and the unchanged parts are seen to arrive.
    placed.m[12] = 5.0f;
    movie->set3DTransform(&placed);
    EXPECT_TRUE(movie->isTransform3DSet());
    EXPECT_EQ(movie->getTransform3D()[12], 5.0f);
    EXPECT_EQ(movie->getTransform3D()[0], 1.0f);
    // Passing no matrix clears the placement to zeros and not to an identity matrix, whose element
    // 0 would be 1.
    movie->set3DTransform(nullptr);
    EXPECT_EQ(movie->getTransform3D()[0], 0.0f) << "no matrix is all zeros";
    // The scale is kept apart from the matrix and is read back through its own getter, so it can
    // be set while the matrix is all zeros.
    movie->set3DScale(2.5f);
    EXPECT_EQ(movie->getTransform3DScale(), 2.5f);
    movie->setEdgeAntiAliasing(false);
    EXPECT_FALSE(movie->getEdgeAntiAliasing());
}

TEST(MovieInstanceValues, TheObjectReportKeepsItsLastLineInTheLogsBuffer) {
    ScaleformModule module;
    ref_ptr<ScaleformMovieInstance> movie = movieWithDisplayObjects();
    // The number gives the report a line to write before the clip's, so the check below depends on
    // the order of the kinds.
    movie->setNumber("root.speed", 12.5);
    movie->printObjectsReport();
    // Numbers, texts, arrays, objects and then clips (by their path below the root): the clip is written last.
    EXPECT_STREQ(MyPrintLog::lastMessage(), "clip box");
    MyPrintLog log;
    // 2000 characters are more than the buffer takes. The message is cut to kBufferSize - 1
    // characters, which leaves one place for the closing zero. lastMessage is static, so it shows
    // what was logged last through any of these objects.
    log.logMessage("%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(std::string(MyPrintLog::lastMessage()).size(), MyPrintLog::kBufferSize - 1) << "cut to the buffer";
}

TEST(MovieInstanceValues, AKeptObjectBindsToItsParentsMemberOnly) {
    ScaleformModule module;
    // This is a header with no content: its length field is 8, the size of the header itself.
    std::string bytes{'F', 'W', 'S', 10, 8, 0, 0, 0};
    swf::MovieFile file;
    ASSERT_TRUE(file.parse(bytes)) << file.error();
    ref_ptr<ScaleformMovieBase> definition = new ScaleformMovieBase(file);
    // The paths here carry no "root." prefix. Both the parent and its member are declared, because
    // binding below looks for "panel.inner" as a path of its own.
    definition->declareObject("panel");
    definition->declareObject("panel.inner");
    ref_ptr<ScaleformMovieInstance> movie = definition->createInstance();
    ref_ptr<ScaleformActionscriptObject> panel = movie->getActionscriptObject("panel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isBound());
    EXPECT_FALSE(movie->getActionscriptObject("missing")) << "no member of the root of that name";
    // Constructing the object does not need the member to be found. bindFromParent does the
    // lookup, joining the parent's path and the name: "panel" and "inner" give "panel.inner".
    ref_ptr<ScaleformActionscriptObject> inner = new ScaleformActionscriptObject(movie, "inner");
    EXPECT_TRUE(inner->bindFromParent(ScaleformValue::ofText("panel")));
    EXPECT_EQ(inner->getPath(), "panel.inner");
    ref_ptr<ScaleformActionscriptObject> stray = new ScaleformActionscriptObject(movie, "inner");
    // The member's name is the same as before, so it is the parent that decides: an unknown path
    // fails, and so does a value that is not a text naming an object.
    EXPECT_FALSE(stray->bindFromParent(ScaleformValue::ofText("nowhere")));
    EXPECT_FALSE(stray->bindFromParent(ScaleformValue::ofInteger(3))) << "a parent that is no object";
    EXPECT_FALSE(stray->isBound());

    // A wide text member arrives as UTF-8; the array's elements are replaced only on an array.
    panel->setMemberWideText("title", u"\u00c5sa");
    std::string text;
    ASSERT_TRUE(movie->getText("panel.title", text));
    EXPECT_EQ(text, "\xc3\x85sa");
    EXPECT_FALSE(inner->setArrayElements({ScaleformValue::ofInteger(1)})) << "the object is no array";
    // The handle is made before its path holds anything. The kind of the value counts when the
    // elements are set, which is why the array is put there first.
    ref_ptr<ScaleformActionscriptObject> rows = new ScaleformActionscriptObject(movie, "rows");
    ASSERT_TRUE(movie->setValue("rows", ScaleformValue::ofArray({ScaleformValue::ofInteger(0)})));
    // One element is replaced by two, so the array takes the new length as well as the new values.
    ASSERT_TRUE(rows->setArrayElements({ScaleformValue::ofText("a"), ScaleformValue::ofText("b")}));
    EXPECT_EQ(movie->getArray("rows"),
              (std::vector<ScaleformValue>{ScaleformValue::ofText("a"), ScaleformValue::ofText("b")}));

    // A method's result kept in another object, bound to the movie's object it names.
    movie->setScriptReturn("panel.find", ScaleformValue::ofText("panel.inner"));
    // The receiving object starts with no movie and no path. The call has to give it both the
    // result and the movie, which the next checks confirm.
    ref_ptr<ScaleformActionscriptObject> found = new ScaleformActionscriptObject(nullptr, "");
    ASSERT_TRUE(panel->invokeIntoObject("find", found, ScaleformArgument(2)));
    EXPECT_EQ(found->getMovieValue(), ScaleformValue::ofText("panel.inner"));
    EXPECT_EQ(found->getMovieInstance().get(), movie.get());
    // With no object to keep the result in, the call reports false.
    EXPECT_FALSE(panel->invokeIntoObject("find", ref_ptr<ScaleformActionscriptObject>()));
}
