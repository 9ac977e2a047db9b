/*
 * Drives a map of named paths through edits, file writing, loading and the resource loader, and
 * compares what comes back. Files travel through a temporary folder: some are written by the
 * manager, some built byte by byte as old layouts, and some are damaged on purpose. The fixture
 * sets up the file engine around each test, and fill() supplies the two paths that most of the
 * writing tests start from. A load adds to the map instead of replacing it, so several tests also
 * check what was there before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ref_ptr.h"
#include "Scene/Path3DLoader.h"
#include "Scene/Path3DManager.h"
#include "TestSupport/TempFolder.h"

namespace {

// Little-endian bytes of an old-layout file, built by hand.
struct OldFile {
    std::string bytes;
    // Strings are stored with their terminating zero and no length, so "loop" takes five bytes.
    void text(const std::string& s) { bytes += s + '\0'; }
    void i32(int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void f32(float v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
};

class Path3DManagerTest : public ::testing::Test {
protected:
    // The engine instance is reached through a static call, not through the fixture, so each test
    // creates it first and deletes it last, leaving none for the next test.
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }

    // A manager with two paths, one with user data on the path and its points.
    void fill(Path3DManager& manager) {
        ASSERT_TRUE(manager.createPath("b"));
        ASSERT_TRUE(manager.createPath("Bend"));
        ref_ptr<Path> bend = manager.getPath("Bend");
        bend->addControlPoint(Point3D(1, 2, 3), 0.5f, "first");
        bend->addControlPoint(Point3D(4, 5, 6), 1.5f, "");
        bend->addControlPoint(Point3D(7, 8, 9), 2.5f, "third");
        // The array has no terminator and addUserData() takes only a pointer, so the length has to
        // come from setUserDataSize(). The test hands the arrays over and does not delete them.
        char* user = new char[3]{'u', 's', 'r'};
        bend->setUserDataSize(3);
        bend->addUserData(user);
        bend->setPointUserDataSize(2);
        bend->addPointUserData(0, new char[2]{'a', 'b'});
        bend->addPointUserData(1, new char[2]{'c', 'd'});  // the third point has none
    }

    TempFolder folder_;
};

// Upper case sorts before lower case because bytes are compared: 'B' is 66 and 'a' is 97, so
// "Banana" precedes "apple".
TEST_F(Path3DManagerTest, NamesSortByteWiseAndEditsAnswerWhetherTheyHappened) {
    Path3DManager manager;
    // An unknown name gives a null reference and does not create a path.
    EXPECT_EQ(manager.getPath("x").get(), nullptr);
    EXPECT_TRUE(manager.createPath("apple"));
    EXPECT_FALSE(manager.createPath("apple"));
    EXPECT_TRUE(manager.createPath("Banana"));
    EXPECT_EQ(manager.getPathNames(), (std::vector<std::string>{"Banana", "apple"}));
    ref_ptr<Path> apple = manager.getPath("apple");
    ASSERT_NE(apple.get(), nullptr);
    EXPECT_EQ(apple->getName(), "apple");
    EXPECT_EQ(apple->getNumControlPoints(), 0);
    EXPECT_EQ(apple->getType(), Path::PATH_TYPE_SPLINE);
    EXPECT_TRUE(manager.deletePath("apple"));
    EXPECT_FALSE(manager.deletePath("apple"));
    EXPECT_EQ(apple->getName(), "apple");  // the receiver's reference keeps it
    manager.clearPaths();
    EXPECT_TRUE(manager.getPathNames().empty());
    EXPECT_EQ(manager.getByteSize(), 0u);
}

TEST_F(Path3DManagerTest, WrittenFilesLoadBackWithEveryByteAndZerosForMissingPointData) {
    Path3DManager manager;
    fill(manager);
    const std::string file = folder_ / "track.pth";
    ASSERT_TRUE(manager.writePath3DFile(file));

    Path3DManager loaded;
    ASSERT_TRUE(loaded.loadPath3DFile(file));
    // Again byte order: 'B' (66) comes before 'b' (98), whatever order the paths were created in.
    EXPECT_EQ(loaded.getPathNames(), (std::vector<std::string>{"Bend", "b"}));
    ref_ptr<Path> bend = loaded.getPath("Bend");
    ASSERT_EQ(bend->getNumControlPoints(), 3);
    // The name survives only as the key in the map; the loaded path's own name stays empty, unlike
    // that of a path made by createPath().
    EXPECT_EQ(bend->getName(), "");
    // Loading does not bake, so the path still carries its dirty mark.
    EXPECT_TRUE(bend->isDirty());
    EXPECT_EQ(bend->getType(), Path::PATH_TYPE_SPLINE);
    EXPECT_EQ(bend->getControlPoint(2).y, 8.0f);
    EXPECT_EQ(bend->getControlTime(1), 1.5f);
    EXPECT_EQ(bend->getStringId(0), "first");
    EXPECT_EQ(bend->getStringId(1), "");
    EXPECT_EQ(bend->getStringId(2), "third");
    ASSERT_EQ(bend->getUserDataSize(), 3);
    EXPECT_EQ(std::string(bend->getUserData(), 3), "usr");
    ASSERT_EQ(bend->getPointUserDataSize(), 2);
    EXPECT_EQ(std::string(bend->getPointUserData(0), 2), "ab");
    EXPECT_EQ(std::string(bend->getPointUserData(1), 2), "cd");
    // A point without data does not come back as null: it is written as zeros, here two bytes, and
    // loaded as a real buffer.
    ASSERT_NE(bend->getPointUserData(2), nullptr);
    EXPECT_EQ(std::string(bend->getPointUserData(2), 2), std::string(2, '\0'));

    // The same file again adds each name with one more underscore each time.
    ASSERT_TRUE(loaded.loadPath3DFile(file));
    // Now "Bend" and "Bend_" are both taken, so this load has to go on to "Bend__". Existing paths
    // are not overwritten.
    ASSERT_TRUE(loaded.loadPath3DFile(file));
    EXPECT_EQ(loaded.getPathNames(), (std::vector<std::string>{"Bend", "Bend_", "Bend__", "b", "b_", "b__"}));
}

TEST_F(Path3DManagerTest, WritingAnswersTheFileSystemsResult) {
    Path3DManager manager;
    fill(manager);
    EXPECT_FALSE(manager.writePath3DFile(folder_ / "no/such/folder/track.pth"));
}

// The old record order is visible here: identifier, number of paths, then for each path its name,
// three counts, the user bytes and four floats per point.
TEST_F(Path3DManagerTest, OldLayoutsLoadInAnyLetterCase) {
    for (const char* identifier : {"CD001", "cd001", "XBOX_001", "xbox_001"}) {
        OldFile f;
        f.text(identifier);
        f.i32(2);
        // The same name twice in one file takes the same underscore rule as a second load, giving
        // "loop" and "loop_".
        for (const char* name : {"loop", "loop"}) {
            f.text(name);
            f.i32(1);  // points
            f.i32(1);  // user bytes
            f.i32(0);  // point user bytes
            f.bytes += 'Z';
            // Three coordinates, then the time, which is why getControlTime(0) is 4. This layout
            // carries no string per point, so the id loads as empty.
            f.f32(1.0f), f.f32(2.0f), f.f32(3.0f), f.f32(4.0f);
        }
        folder_.write("old.pth", f.bytes);
        Path3DManager manager;
        ASSERT_TRUE(manager.loadPath3DFile(folder_ / "old.pth")) << identifier;
        EXPECT_EQ(manager.getPathNames(), (std::vector<std::string>{"loop", "loop_"})) << identifier;
        ref_ptr<Path> loop = manager.getPath("loop_");
        ASSERT_EQ(loop->getNumControlPoints(), 1);
        EXPECT_EQ(loop->getControlTime(0), 4.0f);
        EXPECT_EQ(loop->getStringId(0), "");
        EXPECT_EQ(loop->getUserData()[0], 'Z');
    }
}

TEST_F(Path3DManagerTest, FilesThatAreNoPathFilesFailAndKeepTheMap) {
    OldFile emptyCount;
    emptyCount.text("XBOX_001");
    emptyCount.i32(0);
    folder_.write("none.pth", emptyCount.bytes);
    Path3DManager manager;
    ASSERT_TRUE(manager.createPath("kept"));
    // A count of zero is a valid file: the load succeeds and adds nothing.
    EXPECT_TRUE(manager.loadPath3DFile(folder_ / "none.pth"));

    Path3DManager current;
    current.createPath("x");
    ASSERT_TRUE(current.writePath3DFile(folder_ / "v.pth"));
    std::string version2 = folder_.read("v.pth");
    // One changed byte in an otherwise good file must be enough to have it refused.
    version2[12] = 2;
    const struct {
        const char* name;
        // A std::string with an explicit length keeps the embedded zeros; a plain C string would
        // end after "PATHS".
        std::string content;
    } bad[] = {
        {"empty.pth", ""}, {"zero.pth", "0"}, {"other.pth", std::string("PATHS\0\0\0", 8)}, {"v2.pth", version2}};
    for (const auto& b : bad) {
        folder_.write(b.name, b.content);
        EXPECT_FALSE(manager.loadPath3DFile(folder_ / b.name)) << b.name;
    }
    EXPECT_FALSE(manager.loadPath3DFile(folder_ / "missing.pth"));
    // Failed loads leave the map exactly as it was, with neither partial paths nor a cleared map.
    EXPECT_EQ(manager.getPathNames(), (std::vector<std::string>{"kept"}));
}

TEST_F(Path3DManagerTest, CutAndLyingFilesKeepTheWholeRecordsAndAllocateNothingMore) {
    Path3DManager manager;
    fill(manager);
    ASSERT_TRUE(manager.writePath3DFile(folder_ / "whole.pth"));
    const std::string whole = folder_.read("whole.pth");
    // "Bend" is written first; cutting inside "b" keeps "Bend" whole.
    for (size_t cut = 20; cut < whole.size(); ++cut) {
        folder_.write("cut.pth", whole.substr(0, cut));
        Path3DManager loaded;
        // A file that ends early still counts as loaded, even when no record in it is whole.
        ASSERT_TRUE(loaded.loadPath3DFile(folder_ / "cut.pth")) << cut;
        for (const std::string& name : loaded.getPathNames())
            EXPECT_EQ(loaded.getPath(name)->getNumControlPoints(), name == "Bend" ? 3 : 0) << cut;
        // The record of "b" is the last 14 bytes. A cut that keeps at least size - 14 bytes leaves
        // "Bend" complete and gives one path; an earlier cut gives none.
        EXPECT_EQ(loaded.getPathNames().size(), cut == whole.size() ? 2u : (cut >= whole.size() - 14 ? 1u : 0u)) << cut;
    }
    OldFile lying;
    lying.text("CD001");
    lying.i32(0x7fffffff);
    lying.text("huge");
    // Each count claims 2147483647 items with no bytes behind it, so the record is never whole and
    // no path may appear.
    lying.i32(0x7fffffff), lying.i32(0x7fffffff), lying.i32(0x7fffffff);
    folder_.write("lying.pth", lying.bytes);
    Path3DManager loaded;
    EXPECT_TRUE(loaded.loadPath3DFile(folder_ / "lying.pth"));
    EXPECT_TRUE(loaded.getPathNames().empty());
}

TEST_F(Path3DManagerTest, TheLoaderBuildsAManagerOrNothing) {
    Path3DLoader loader;
    EXPECT_TRUE(loader.isExtensionSupported("pth"));
    EXPECT_TRUE(loader.isExtensionSupported("PTH"));
    // The extension must match as a whole; a leading part of it is not enough.
    EXPECT_FALSE(loader.isExtensionSupported("pt"));
    Path3DManager manager;
    fill(manager);
    ASSERT_TRUE(manager.writePath3DFile(folder_ / "r.pth"));
    // load() returns a raw pointer, so the ref_ptr takes hold of it at once and releases the
    // manager when the test ends.
    ref_ptr<Resource> resource(loader.load(folder_ / "r.pth", nullptr));
    auto* loaded = dynamic_cast<Path3DManager*>(resource.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getPathNames().size(), 2u);
    folder_.write("bad.pth", "0");
    // A refused file yields null, so a caller can tell it from a valid file without paths.
    EXPECT_EQ(loader.load(folder_ / "bad.pth", nullptr), nullptr);
}

}  // namespace
