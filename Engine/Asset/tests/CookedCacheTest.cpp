/*
 * Checks how a cooked copy of a mesh is named, tied to its source by a record of path, size and
 * stamp, and refused once stale or damaged. writeCookedM3D fills a ByteWriter, writeCookedCopy
 * puts those bytes on disk, and readCookedSourceRecord brings back the record that
 * cookedCopyMatches compares with the source. The tests reach the disk both through the io_
 * mappings and straight through folder_, so the two must lead to the same files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport/LogCapture.h"
#include "MeshTestSupport.h"

#include "Asset/ms3d/M3DCookedCache.h"

namespace {

// The .keep files make both folders exist before a mapping points at them. The one under meshes is
// counted again in the test of replaced copies.
class CookedCacheTest : public MeshFileFixture {
protected:
    void SetUp() override {
        MeshFileFixture::SetUp();
        folder_.write("pmedia/meshes/.keep", "");
        folder_.write("media/.keep", "");
        io_.addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", folder_ / "pmedia/", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc("media:/", folder_ / "media/", plain_, '\\'));
    }
};

TEST_F(CookedCacheTest, CopyNamesKeepScaleFlagsAndTheSourceFolderApart) {
    const std::string plain = cookedCopyPath("media:/cars/body.fbx", 1.0f, 0);
    EXPECT_EQ(plain.rfind("pmedia:/meshes/body.fbx.", 0), 0u) << plain;
    // Scale 1 and flags 0 add nothing: after the file name come eight characters, which differ by
    // source folder, and a four-character ending.
    EXPECT_EQ(plain.size(), std::string("pmedia:/meshes/body.fbx.").size() + 8 + 4);
    const std::string scaled = cookedCopyPath("media:/cars/body.fbx", 2.0f, 0x4);
    // The scale goes in as the integer value of its float bits, so no rounding or decimal point
    // enters the name: 2.0f is 0x40000000, or 1073741824, and 0.5f below is 0x3F000000, or
    // 1056964608.
    EXPECT_EQ(scaled.rfind("pmedia:/meshes/body.fbx.1073741824.4.", 0), 0u) << scaled;
    EXPECT_NE(cookedCopyPath("media:/trucks/body.fbx", 1.0f, 0), plain);
    // The prefix is 24 characters long. Letter case and slash direction leave the rest of the name
    // unchanged, while the file name keeps the case it was given.
    EXPECT_EQ(cookedCopyPath("media:/Cars\\Body.FBX", 1.0f, 0).substr(24), plain.substr(24));
    EXPECT_EQ(cookedCopyPath("media:/Cars\\Body.FBX", 1.0f, 0).substr(0, 24), "pmedia:/meshes/Body.FBX.");
    const std::string any = cookedCopyPath("media:/a/tree.obj", 0.5f, static_cast<M3DLoadingFlags>(M3D_LOAD_ANY));
    EXPECT_NE(any.find(".1056964608.-2147483648."), std::string::npos) << any;
}

TEST_F(CookedCacheTest, ACopyStandsForItsSourceOnlyWhileTheRecordMatches) {
    folder_.write("media/cars/body.obj", "v 0 0 0\n");
    CookedSourceRecord source;
    ASSERT_TRUE(describeCookedSource("media:/cars/body.obj", source));
    EXPECT_EQ(source.size, 8u);
    EXPECT_NE(source.stamp, 0u);
    EXPECT_NE(source.path.find("body.obj"), std::string::npos);

    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 6, 9, IndexBuffer::INDEX_16);
    const std::string copy = cookedCopyPath("media:/cars/body.obj", 1.0f, 0);
    ByteWriter w;
    ASSERT_TRUE(writeCookedM3D(*base, w, source.stamp, 0, &source));
    ASSERT_TRUE(writeCookedCopy(copy, w));
    CookedSourceRecord recorded;
    ASSERT_TRUE(readCookedSourceRecord(copy, recorded));
    EXPECT_EQ(recorded.path, source.path);
    EXPECT_EQ(recorded.size, source.size);
    EXPECT_EQ(recorded.stamp, source.stamp);
    EXPECT_TRUE(cookedCopyMatches(recorded, true, source, false));

    // The source grows: the copy no longer stands for it, unless imports are off.
    folder_.write("media/cars/body.obj", "v 0 0 0\nv 1 0 0\n");
    CookedSourceRecord now;
    ASSERT_TRUE(describeCookedSource("media:/cars/body.obj", now));
    EXPECT_FALSE(cookedCopyMatches(recorded, true, now, false));
    EXPECT_TRUE(cookedCopyMatches(recorded, true, now, true));
    // Path and size stay equal here, so the stamp alone must be enough to refuse the copy.
    CookedSourceRecord restamped = source;
    restamped.stamp += 1;
    EXPECT_FALSE(cookedCopyMatches(recorded, true, restamped, false));

    // With the source gone any copy will do.
    std::filesystem::remove(folder_ / "media/cars/body.obj");
    CookedSourceRecord gone;
    EXPECT_FALSE(describeCookedSource("media:/cars/body.obj", gone));
    EXPECT_TRUE(cookedCopyMatches(recorded, false, gone, false));
}

TEST_F(CookedCacheTest, OldAndDamagedCopiesGiveNoRecord) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 6, 9, IndexBuffer::INDEX_16);
    ByteWriter w;
    ASSERT_TRUE(writeCookedM3D(*base, w, 5, 0));
    std::vector<uint8_t> bytes(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    CookedSourceRecord record;
    std::vector<uint8_t> old = bytes;
    // Byte 14 is the low byte of the version, after ten bytes of name and four of byte order.
    // Version 41 has no source record to give.
    old[14] = 41;
    writeFile("pmedia/meshes/old.m3d", old);
    EXPECT_FALSE(readCookedSourceRecord("pmedia:/meshes/old.m3d", record));
    // Forty bytes end inside the summary, which starts at 22, so the source record behind it
    // cannot be reached.
    bytes.resize(40);
    writeFile("pmedia/meshes/cut.m3d", bytes);
    EXPECT_FALSE(readCookedSourceRecord("pmedia:/meshes/cut.m3d", record));
    EXPECT_FALSE(readCookedSourceRecord("pmedia:/meshes/none.m3d", record));
}

TEST_F(CookedCacheTest, WritesReplaceWholeAndFailuresAreReported) {
    ByteWriter first;
    // Longer than the second text, so bytes left over from it would show in the count read back.
    first.writeString("first copy");
    ASSERT_TRUE(writeCookedCopy("pmedia:/meshes/x.m3d", first));
    ByteWriter second;
    second.writeString("second");
    LogCapture log;
    ASSERT_TRUE(writeCookedCopy("pmedia:/meshes/x.m3d", second));
    EXPECT_TRUE(log.has({"x.m3d", "written"}));
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_ / "pmedia/meshes")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u);  // .keep and the copy: no temporary left behind
    uint8_t* data = nullptr;
    uint64_t count = 0;
    ASSERT_EQ(io_.readEntireFileBlocking("pmedia:/meshes/x.m3d", data, count, nullptr), IOSTATUS_OK);
    // The closing zero is stored too, hence seven bytes for six letters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), std::string("second", 7));
    delete[] data;

    // A folder in the way of the copy.
    std::filesystem::create_directories(folder_ / "pmedia/meshes/blocked.m3d/inside");
    EXPECT_FALSE(writeCookedCopy("pmedia:/meshes/blocked.m3d", second));
    EXPECT_TRUE(log.has({"blocked.m3d", "not written"}));
}

TEST_F(CookedCacheTest, ABadCopyFailsToLoadSoTheSourceMustBeCookedAgain) {
    ref_ptr<M3DBase> base = makeBase(meshVertexDescription(), 6, 9, IndexBuffer::INDEX_16);
    ByteWriter w;
    ASSERT_TRUE(writeCookedM3D(*base, w, 5, 0));
    std::vector<uint8_t> bytes(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    // Three bytes short, the header and summary are still whole, so the load has to notice the end
    // while reading the blocks behind them.
    bytes.resize(bytes.size() - 3);
    LogCapture log;
    CookedM3D file("pmedia:/meshes/bad.m3d");
    ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    EXPECT_FALSE(file.loadFromBuffer(reader, 0, 0, 1.0f, 0, "pmedia:/meshes/bad.m3d"));
    EXPECT_TRUE(log.has({"bad.m3d", "past the end"}));
}

}  // namespace
