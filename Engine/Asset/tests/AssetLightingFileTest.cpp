// Asset lighting files: the "ALF" header, records skipped by their size,
// and refused, cut or lying files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Asset/AssetLightingFile.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "MeshTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// The length is passed along because the bytes hold zeros, at which a plain C string would end.
std::string bytesOfWriter(const ByteWriter& w) {
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

// A file of records for the GUIDs, each with a block of the given size.
std::string lightingFile(const std::vector<std::pair<std::string, int32_t>>& records, int32_t version = 1,
                         const char* name = AssetLightingFile::kRecordName) {
    // The layout is the name and version, a record count, then for each record its GUID, block
    // size and block. The size is written as given: -5 goes into the file with no block after it,
    // since the filling loop does not run.
    ByteWriter w;
    w.writeBufferValidate(name, version);
    w.writeInt(static_cast<uint32_t>(records.size()));
    for (const auto& [guid, size] : records) {
        w.writeString(guid);
        w.writeInt(size);
        for (int32_t i = 0; i < size; ++i) w.writeBYTE(static_cast<uint8_t>(i));
    }
    return bytesOfWriter(w);
}

// A count of nine over one record.
std::string countAboveRecords() {
    ByteWriter w;
    w.writeBufferValidate(AssetLightingFile::kRecordName, 1);
    // The reader is promised nine records, so after the first it runs into the end of the file.
    w.writeInt(uint32_t{9});
    w.writeString("a1");
    w.writeInt(int32_t{0});
    return bytesOfWriter(w);
}

// One record claiming far more bytes than the file holds.
std::string lyingSize() {
    ByteWriter w;
    w.writeBufferValidate(AssetLightingFile::kRecordName, 1);
    w.writeInt(uint32_t{1});
    w.writeString("a1");
    // The largest signed 32-bit value passes a test for negative sizes, and adding a read position
    // to it in 32 bits would overflow.
    w.writeInt(int32_t{0x7fffffff});
    return bytesOfWriter(w);
}

class AssetLightingFileTest : public MeshFileFixture {
protected:
    bool read(const std::string& bytes) {
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        return AssetLightingFile::readAssetLighting(instances_, reader);
    }
    // One instance without a base, so it has no models to light; its GUID matches the "a1" records
    // in the tests.
    std::vector<ref_ptr<AssetInstance>> instances_{
        ref_ptr<AssetInstance>(new AssetInstance(nullptr, matrix_t(), "a1"))};
};

TEST_F(AssetLightingFileTest, InstancesWithoutModelsNeedNoLightingAndTheirRecordsAreSkipped) {
    EXPECT_FALSE(AssetLightingFile::needStaticLighting(instances_[0].get()));
    EXPECT_FALSE(AssetLightingFile::hasStaticLighting(instances_[0].get()));
    EXPECT_FALSE(AssetLightingFile::needStaticLighting(nullptr));
    // Records for the known GUID and for unknown ones are passed over alike, including one with an
    // empty block.
    EXPECT_TRUE(read(lightingFile({{"a1", 12}, {"b2", 0}, {"c3", 3}})));
}

TEST_F(AssetLightingFileTest, AListWithNothingToLightSavesAnEmptyFile) {
    // Writing a file creates the folder. Saving does not do so itself, as the failing save into a
    // missing folder shows.
    folder_.write("media/.keep", "");
    const std::string path = folder_ / "media/yard.list.lighting";
    ASSERT_TRUE(AssetLightingFile::saveAssetLighting(instances_, path));
    // With nothing to light, the result is byte for byte a header and a count of zero.
    EXPECT_EQ(folder_.read("media/yard.list.lighting"), lightingFile({}));
    EXPECT_TRUE(AssetLightingFile::loadAssetLighting(instances_, path));
    LogCapture log;
    EXPECT_FALSE(AssetLightingFile::saveAssetLighting(instances_, folder_ / "no/such/folder/x.lighting"));
    EXPECT_FALSE(AssetLightingFile::loadAssetLighting(instances_, folder_ / "media/none.lighting"));
}

// Only version 1 under the exact record name is read; 0 and 2 test both sides of it, and an empty
// input has no header at all.
TEST_F(AssetLightingFileTest, OtherRecordsAndVersionsAreRefusedWhole) {
    LogCapture log;
    EXPECT_FALSE(read(lightingFile({}, 0)));
    EXPECT_FALSE(read(lightingFile({}, 2)));
    EXPECT_FALSE(read(lightingFile({}, 1, "ALG")));
    EXPECT_FALSE(read(""));
    EXPECT_TRUE(log.has({"asset lighting refused"}));
}

TEST_F(AssetLightingFileTest, CutAndLyingRecordsEndTheReadingWithALoggedError) {
    const std::string whole = lightingFile({{"a1", 8}, {"b2", 8}});
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a block cut short", whole.substr(0, whole.size() - 3)},
        {"a lying size", lyingSize()},
        {"a negative size", lightingFile({{"a1", -5}})},
        {"a count above its records", countAboveRecords()},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // A true answer means only that the header was accepted. Damage after it shows up in the
        // log alone, so callers cannot rely on the result to learn that all records were read.
        EXPECT_TRUE(read(c.bytes)) << c.what << ": the header was good, so the file is taken";
        EXPECT_TRUE(log.has({"asset lighting"})) << c.what;
    }
}

}  // namespace
