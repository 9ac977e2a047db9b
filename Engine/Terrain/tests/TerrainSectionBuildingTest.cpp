// Building and maintaining a section database from raw files, on a grid of
// 1024 samples (two levels: four finest sections and one resident one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Terrain/TerrainSectionDatabase.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

using DB = TerrainSectionDatabase;
// Raw files are G * G floats with x as the slow index, so sample (x, y) is at x * G + y. Each
// section stores 513 by 513 samples but advances by 512, the extra row and column being shared
// with its neighbour.
constexpr int G = 1024;

// The two slopes differ a hundredfold, so swapped coordinates show up at once: (3, 700) gives 0.1,
// while (700, 3) gives about 7.
float rawHeight(int x, int y) { return 0.01f * static_cast<float>(x) + 0.0001f * static_cast<float>(y); }

class TerrainSectionBuildingTest : public ::testing::Test {
protected:
    // The databases do their file access through the engine instance, so it must exist before a
    // test builds one. folder_ is a member and outlives TearDown, so the files are still there
    // when the instance is deleted.
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }
    std::string writeRaw(const std::string& name, const std::vector<float>& values) {
        folder_.write(name, std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4));
        return folder_ / name;
    }
    static std::vector<float> heights() {
        std::vector<float> v(static_cast<size_t>(G) * G);
        for (int x = 0; x < G; ++x)
            for (int y = 0; y < G; ++y) v[static_cast<size_t>(x) * G + y] = rawHeight(x, y);
        return v;
    }
    TempFolder folder_{"tarvisk_terrain_section_building"};
};

TEST_F(TerrainSectionBuildingTest, EveryLevelHoldsTheScaledRawValues) {
    std::vector<float> raw = heights();
    // A raw value that isn't a number is replaced by 0.5 before scaling, hence 1.0 at a scale of
    // 2. Sample (0, 0) is kept by level 1 too, so one bad value tests both levels.
    raw[0] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(DB::generateHeightfieldDatabase(folder_ / "world.dhf", writeRaw("world.r32", raw), 2.0f, G));
    // Four sections for the finest level and one for level 1. The coarse section follows them in
    // the file and therefore has index 4.
    EXPECT_EQ(std::filesystem::file_size(folder_ / "world.dhf"), 5 * DB::kSectionBytes);
    DB db(G);
    ASSERT_TRUE(db.openDatabase(folder_ / "world.dhf"));
    // Finest level, across the section seam and at the far edge.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 700}, {512, 511}, {1023, 1023}})
        EXPECT_FLOAT_EQ(db.getHeight(x, y, 0), 2.0f * rawHeight(x, y)) << x << ", " << y;
    // Not a number becomes half the scale, at every level.
    EXPECT_FLOAT_EQ(db.getHeight(0, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(db.getHeight(0, 0, 1), 1.0f);
    // Level 1: (r, c) is the raw value at (2r, 2c); its extra row and column repeat raw index 1022.
    const auto* coarse = static_cast<const float*>(db.getSectionData(4, DB::HEIGHTS));
    ASSERT_NE(coarse, nullptr);
    EXPECT_FLOAT_EQ(coarse[10 * 513 + 7], 2.0f * rawHeight(20, 14));
    // Row 512 of the coarse section would need raw row 1024, which is past the grid, so it repeats
    // row 511, taken from raw row 1022.
    EXPECT_FLOAT_EQ(coarse[512 * 513 + 512], 2.0f * rawHeight(1022, 1022));
    // getHeight takes finest-level coordinates at every level, unlike the direct indexing above:
    // (40, 60) at level 1 reads coarse sample (20, 30).
    EXPECT_FLOAT_EQ(db.getHeight(40, 60, 1), 2.0f * rawHeight(40, 60));
    // The finest level written out again is the scaled raw file.
    ASSERT_TRUE(db.writeDataToRawFile(folder_ / "back.r32", DB::HEIGHTS));
    const std::string back = folder_.read("back.r32");
    ASSERT_EQ(back.size(), raw.size() * 4);
    float v = 0.0f;
    std::memcpy(&v, back.data() + (300 * G + 900) * 4, 4);
    EXPECT_FLOAT_EQ(v, 2.0f * rawHeight(300, 900));
}

TEST_F(TerrainSectionBuildingTest, BadInputIsRefusedBeforeAnythingIsWritten) {
    LogCapture log;
    EXPECT_TRUE(DB::generateHeightfieldDatabase(folder_ / "world.dhf", "", 1.0f, G));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "world.dhf"));
    EXPECT_FALSE(DB::generateHeightfieldDatabase(folder_ / "world.dmm", writeRaw("a.r32", heights()), 1.0f, G));
    EXPECT_FALSE(DB::generateHeightfieldDatabase(folder_ / "world.dhf", folder_ / "absent.r32", 1.0f, G));
    // A database already there survives a build from a cut raw file, and no temporary is left.
    folder_.write("world.dhf", "kept");
    std::vector<float> cut = heights();
    // Half the samples are gone, so the build can only notice after it has opened an existing file
    // with a valid name. The old database must still be intact at that point.
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(DB::generateHeightfieldDatabase(folder_ / "world.dhf", writeRaw("cut.r32", cut), 1.0f, G));
    EXPECT_EQ(folder_.read("world.dhf"), "kept");
    EXPECT_TRUE(log.has({"cut.r32", "shorter than"}));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.path())) ++files;
    // The three are a.r32, cut.r32 and the old world.dhf. A fourth would be a leftover of one of
    // the refused builds.
    EXPECT_EQ(files, 3u);
    EXPECT_FALSE(DB::generateTextureDatabase(folder_ / "m.dmm", folder_ / "a.raw", true, G));
}

TEST_F(TerrainSectionBuildingTest, MaterialsArePackedBitForBitOrMadeFromFloats) {
    std::vector<float> halves(static_cast<size_t>(G) * G, 0.5f);
    ASSERT_TRUE(DB::generateTextureDatabase(folder_ / "world.dmm", writeRaw("halves.r32", halves), false, G));
    // A packed value whose bits read as a float that is not a number stays as it is.
    std::vector<float> packed(static_cast<size_t>(G) * G);
    // In little-endian order these bytes have every exponent bit set and a nonzero mantissa, so as
    // a float they aren't a number. Heights replace such values, but packed materials must keep
    // them. The bytes are copied with memcpy so that no float conversion touches them.
    const uint8_t bgra[4] = {1, 2, 200, 255};
    for (float& f : packed) std::memcpy(&f, bgra, 4);
    ASSERT_TRUE(DB::generateTextureDatabase(folder_ / "packed.dmm", writeRaw("packed.r32", packed), true, G));
    ASSERT_TRUE(DB::generateHeightfieldDatabase(folder_ / "world.dhf", writeRaw("h.r32", heights()), 1.0f, G));
    // The material map is opened along with the height file of the same base name, so packed.dmm
    // needs a packed.dhf beside it.
    std::filesystem::copy_file(folder_ / "world.dhf", folder_ / "packed.dhf");
    for (const char* name : {"world.dhf", "packed.dhf"}) {
        DB db(G);
        ASSERT_TRUE(db.openDatabase(folder_ / name));
        unsigned char r = 0, g = 0, b = 0, a = 0;
        db.getMaterialMap(700, 5, 0, r, g, b, a);
        if (std::string(name) == "world.dhf") {
            // 0.5 * 255 is 127.5, and the fraction is dropped. The value goes into blue only; the
            // sum below can reach 765 only if the other three channels are all 255.
            EXPECT_EQ(b, 127);
            EXPECT_EQ(g + r + a, 3 * 255);
        } else {
            EXPECT_EQ(r, 200);
            EXPECT_EQ(b, 1);
            db.getMaterialMap(30, 30, 1, r, g, b, a);
            EXPECT_EQ(r, 200);
            EXPECT_EQ(a, 255);
        }
    }
}

TEST_F(TerrainSectionBuildingTest, ScalingTouchesTheFinestLevelUntilTheChainIsRefreshed) {
    ASSERT_TRUE(DB::generateHeightfieldDatabase(folder_ / "world.dhf", writeRaw("h.r32", heights()), 1.0f, G));
    DB db(G);
    ASSERT_TRUE(db.openDatabase(folder_ / "world.dhf"));
    db.scaleHeightfield(2.0f);
    EXPECT_FLOAT_EQ(db.getHeight(600, 30, 0), 2.0f * rawHeight(600, 30));
    // Still the old value: scaling leaves level 1 alone, so the two levels disagree until
    // refreshMipMapChain copies the finest samples up.
    EXPECT_FLOAT_EQ(db.getHeight(600, 30, 1), rawHeight(600, 30));
    ASSERT_TRUE(db.refreshMipMapChain(DB::HEIGHTS));
    EXPECT_FLOAT_EQ(db.getHeight(600, 30, 1), 2.0f * rawHeight(600, 30));
    // At whole coordinates that level 1 stores, the interpolation must return the sample itself.
    EXPECT_FLOAT_EQ(db.getHeightLinear(600.0f, 30.0f, 1), 2.0f * rawHeight(600, 30));
    // Closed before the second database opens the same file, so the values read below come from
    // the disk and not from sections that db still holds.
    db.closeDatabase();
    DB again(G);
    ASSERT_TRUE(again.openDatabase(folder_ / "world.dhf"));
    EXPECT_FLOAT_EQ(again.getHeight(600, 30, 1), 2.0f * rawHeight(600, 30));
    EXPECT_FLOAT_EQ(again.getHeight(1, 2, 0), 2.0f * rawHeight(1, 2));
}

TEST_F(TerrainSectionBuildingTest, ChannelsMoveBetweenRawFilesAndTheMaterialMap) {
    std::vector<float> packed(static_cast<size_t>(G) * G);
    const uint8_t bgra[4] = {10, 20, 30, 40};
    for (float& f : packed) std::memcpy(&f, bgra, 4);
    ASSERT_TRUE(DB::generateTextureDatabase(folder_ / "world.dmm", writeRaw("packed.r32", packed), true, G));
    ASSERT_TRUE(DB::generateHeightfieldDatabase(folder_ / "world.dhf", writeRaw("h.r32", heights()), 1.0f, G));
    std::vector<float> ramp(static_cast<size_t>(G) * G);
    // Gives the byte y % 256 once multiplied by 255, so the expected red value can be read off the
    // y coordinate: 100 at y = 100 and 77 at y = 77.
    for (int x = 0; x < G; ++x)
        for (int y = 0; y < G; ++y) ramp[static_cast<size_t>(x) * G + y] = static_cast<float>(y % 256) / 255.0f;
    {
        // The inner scope ends this database before makeDatabaseConsistent works on the same
        // material file.
        DB db(G);
        ASSERT_TRUE(db.openDatabase(folder_ / "world.dhf"));
        // Channel 0 is red; the other three bytes stay.
        ASSERT_TRUE(db.fillTextureDatabaseChannel(writeRaw("ramp.r32", ramp), 0));
        unsigned char r = 0, g = 0, b = 0, a = 0;
        db.getMaterialMap(900, 100, 0, r, g, b, a);
        EXPECT_EQ(r, 100);
        EXPECT_EQ(g, 20);
        EXPECT_EQ(b, 10);
        EXPECT_EQ(a, 40);
        ASSERT_TRUE(db.writeChannelToRawFile(folder_ / "red.raw", 0));
        // Channels count red, green, blue, alpha, although the bytes are stored blue first.
        // Channel 2 is therefore the 10 at the front of bgra, and 4 is out of range.
        ASSERT_TRUE(db.writeChannelToRawFile(folder_ / "blue.raw", 2));
        EXPECT_FALSE(db.writeChannelToRawFile(folder_ / "none.raw", 4));
        EXPECT_FALSE(db.fillTextureDatabaseChannel(folder_ / "ramp.raw", 0));
    }
    const std::string red = folder_.read("red.raw"), blue = folder_.read("blue.raw");
    // One byte per sample, not a float, in the same x * G + y order as the raw input.
    ASSERT_EQ(red.size(), static_cast<size_t>(G) * G);
    EXPECT_EQ(static_cast<uint8_t>(red[5 * G + 77]), 77);
    EXPECT_EQ(static_cast<uint8_t>(blue[5 * G + 77]), 10);
    // The coarser level rebuilt from the finest one keeps the packed bytes exactly.
    ASSERT_TRUE(DB::makeDatabaseConsistent(folder_ / "world.dmm", G));
    DB db(G);
    ASSERT_TRUE(db.openDatabase(folder_ / "world.dhf"));
    unsigned char r = 0, g = 0, b = 0, a = 0;
    // Both coordinates are even, so level 1 holds this sample. Red must be the 200 written through
    // the ramp, while green and alpha still have their packed values.
    db.getMaterialMap(900, 200, 1, r, g, b, a);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(a, 40);
    EXPECT_FALSE(DB::makeDatabaseConsistent(folder_ / "world.raw", G));
}

}  // namespace
