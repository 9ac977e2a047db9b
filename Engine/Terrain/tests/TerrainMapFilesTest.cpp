// Terrain map files: whole buffers and single channels, the run-length coded
// shadow-map channel, the per-hour names and the path helpers.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FileIO/tests/FailedSaves.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "Terrain/TerrainMapFiles.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

class TerrainMapFilesTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }
    // Texels of four bytes whose byte 3 holds the channel.
    static std::vector<uint8_t> texels(const std::vector<uint8_t>& channel) {
        std::vector<uint8_t> out(channel.size() * 4, 9);
        for (size_t k = 0; k < channel.size(); ++k) out[4 * k + 3] = channel[k];
        return out;
    }
    static std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

    TempFolder folder_{"tarvisk_terrain_maps"};
};

TEST_F(TerrainMapFilesTest, RunsOfDarkAndLitAreCountedOthersWrittenSingly) {
    struct Case {
        std::vector<uint8_t> channel;
        std::vector<uint8_t> coded;
    };
    std::vector<uint8_t> zeros(300, 0);
    const Case cases[] = {
        {{0, 0, 0, 7, 255, 255}, {0, 3, 7, 255, 2}},
        {zeros, {0, 254, 0, 46}},
        {{5, 5, 5}, {5, 5, 5}},
        {{255, 0, 255}, {255, 1, 0, 1, 255, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> in = texels(c.channel);
        const int n = static_cast<int>(c.channel.size());
        EXPECT_EQ(bytes(encodeCompressedChannel(in.data(), n, 1)), c.coded);
        std::vector<uint8_t> out(in.size(), 9);
        ASSERT_TRUE(decodeCompressedChannel(c.coded.data(), c.coded.size(), out.data(), n, 1, 3));
        EXPECT_EQ(out, in);
    }
}

// A map whose write fails half way (a full disk, a failed write or rename) is reported and the old file stays
// whole, with no temporary file beside it; every writer of map files goes the same way.
TEST_F(TerrainMapFilesTest, AFailedWriteLeavesTheOldFileWhole) {
    const std::vector<FailedSave> cases = failedSaves(10);
    const std::vector<uint8_t> map(32 * 32 * 4, 77);
    for (const auto& c : cases) {
        const std::string old(32 * 32, 'o');
        folder_.write("kept.map", old);
        LogCapture log;
        armFailedSave(c, "kept", -1);
        EXPECT_FALSE(writeMapFile(map.data(), 32, 32, 4, folder_ / "kept.map")) << c.what;
        EXPECT_FALSE(writeMapChannel(map.data(), 32, 32, 4, 1, folder_ / "kept.map")) << c.what;
        disarmFailedSaves();
        EXPECT_EQ(folder_.read("kept.map"), old) << c.what;
        EXPECT_EQ(folder_.names().size(), 1u) << c.what << ": no temporary file stays";
        EXPECT_TRUE(log.has({"kept.map", "left as it was"})) << c.what;
    }
    ASSERT_TRUE(writeMapChannel(map.data(), 32, 32, 4, 1, folder_ / "kept.map"));
    EXPECT_EQ(folder_.read("kept.map"), std::string(32 * 32, 77));
}

TEST_F(TerrainMapFilesTest, CompressedFilesRoundTripAndCutFilesStopEarly) {
    std::mt19937 random(45);
    std::vector<uint8_t> channel(64 * 48);
    for (size_t k = 0; k < channel.size(); ++k) {
        const uint32_t r = random() % 10;
        channel[k] = r < 4 ? 0 : r < 8 ? 255 : static_cast<uint8_t>(random());
    }
    const std::vector<uint8_t> in = texels(channel);
    ASSERT_TRUE(writeCompressedMapChannel(in.data(), 64, 48, 0, folder_ / "shadow.compressed"));
    std::vector<uint8_t> out(in.size(), 9);
    ASSERT_TRUE(readCompressedMapChannel(out.data(), 64, 48, 4, 3, folder_ / "shadow.compressed"));
    EXPECT_EQ(out, in);
    // A cut file decodes what it holds and fails.
    const std::string coded = folder_.read("shadow.compressed");
    folder_.write("cut.compressed", coded.substr(0, coded.size() / 2));
    std::vector<uint8_t> partial(in.size(), 9);
    EXPECT_FALSE(readCompressedMapChannel(partial.data(), 64, 48, 4, 3, folder_ / "cut.compressed"));
    EXPECT_EQ(partial[3], in[3]);
    EXPECT_EQ(partial[partial.size() - 1], 9);
    // A count byte missing at the end fails; a run past the last texel is cut.
    const uint8_t dangling[] = {7, 0};
    std::vector<uint8_t> two(8, 9);
    EXPECT_FALSE(decodeCompressedChannel(dangling, 2, two.data(), 2, 1, 3));
    const uint8_t longRun[] = {255, 200};
    ASSERT_TRUE(decodeCompressedChannel(longRun, 2, two.data(), 2, 1, 3));
    EXPECT_EQ(two, (std::vector<uint8_t>{9, 9, 9, 255, 9, 9, 9, 255}));
    EXPECT_FALSE(readCompressedMapChannel(out.data(), 64, 48, 4, 3, folder_ / "absent.compressed"));
    EXPECT_FALSE(decodeCompressedChannel(longRun, 2, two.data(), 0, 1, 3));
    EXPECT_FALSE(decodeCompressedChannel(longRun, 2, two.data(), 2, 1, 4));
}

TEST_F(TerrainMapFilesTest, RawMapsAndChannels) {
    std::vector<uint8_t> map(3 * 2 * 4);
    for (size_t k = 0; k < map.size(); ++k) map[k] = static_cast<uint8_t>(k);
    ASSERT_TRUE(writeMapFile(map.data(), 3, 2, 4, folder_ / "material.raw"));
    std::vector<uint8_t> back(map.size(), 0);
    ASSERT_TRUE(fillFileMapData(back.data(), 3, 2, 4, folder_ / "material.raw"));
    EXPECT_EQ(back, map);
    // Asking for more than the file holds fails.
    EXPECT_FALSE(fillFileMapData(back.data(), 3, 3, 4, folder_ / "material.raw"));
    EXPECT_FALSE(fillFileMapData(back.data(), 3, 2, 4, folder_ / "absent.raw"));
    // Channel 1 of the texels, then back into channel 2 of another buffer.
    ASSERT_TRUE(writeMapChannel(map.data(), 3, 2, 4, 1, folder_ / "occlusion.raw"));
    EXPECT_EQ(bytes(folder_.read("occlusion.raw")), (std::vector<uint8_t>{1, 5, 9, 13, 17, 21}));
    std::vector<uint8_t> other(map.size(), 0);
    ASSERT_TRUE(readMapChannel(other.data(), 3, 2, 4, 2, folder_ / "occlusion.raw"));
    EXPECT_EQ(other[2], 1);
    EXPECT_EQ(other[22], 21);
    EXPECT_EQ(other[3], 0);
    // A file shorter than the map leaves the buffer untouched.
    folder_.write("short.raw", std::string(5, '\7'));
    std::vector<uint8_t> untouched(map.size(), 0);
    EXPECT_FALSE(readMapChannel(untouched.data(), 3, 2, 4, 0, folder_ / "short.raw"));
    EXPECT_EQ(untouched, std::vector<uint8_t>(map.size(), 0));
    EXPECT_FALSE(readMapChannel(untouched.data(), 3, 2, 4, 4, folder_ / "occlusion.raw"));
    // A file that cannot be written is a failure, logged.
    LogCapture log;
    EXPECT_FALSE(writeMapChannel(map.data(), 3, 2, 4, 1, folder_ / "missing/folder/occlusion.raw"));
    EXPECT_FALSE(writeMapFile(map.data(), 3, 2, 4, folder_ / "missing/folder/material.raw"));
    EXPECT_FALSE(writeCompressedMapChannel(map.data(), 3, 2, 0, folder_ / "missing/folder/s.compressed"));
    EXPECT_TRUE(log.has({"terrain map: cannot write"}));
    // A name that lies in no media folder is refused, not written beside the program.
    IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc());
    EXPECT_FALSE(writeMapFile(map.data(), 3, 2, 4, "stray_material.raw"));
    EXPECT_FALSE(writeMapChannel(map.data(), 3, 2, 4, 1, "stray_occlusion.raw"));
    EXPECT_FALSE(writeCompressedMapChannel(map.data(), 3, 2, 0, "stray.compressed"));
    EXPECT_FALSE(std::filesystem::exists("stray_material.raw"));
    EXPECT_TRUE(log.has({"stray.compressed", "in no media folder"}));
}

// The files hold exactly the bytes the C runtime writes for the same buffer.
TEST_F(TerrainMapFilesTest, RawFilesHoldTheBufferBytesAsFwriteWritesThem) {
    std::vector<uint8_t> map(17 * 5 * 3);
    std::mt19937 random(7);
    for (uint8_t& b : map) b = static_cast<uint8_t>(random());
    ASSERT_TRUE(writeMapFile(map.data(), 17, 5, 3, folder_ / "ours.raw"));
    FILE* file = std::fopen((folder_ / "theirs.raw").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(map.data(), 1, map.size(), file), map.size());
    std::fclose(file);
    EXPECT_EQ(folder_.read("ours.raw"), folder_.read("theirs.raw"));
    std::string channel;
    for (size_t k = 0; k < 17 * 5; ++k) channel.push_back(static_cast<char>(map[k * 3 + 2]));
    ASSERT_TRUE(writeMapChannel(map.data(), 17, 5, 3, 2, folder_ / "channel.raw"));
    EXPECT_EQ(folder_.read("channel.raw"), channel);
}

TEST(TerrainMapNames, HourNamesAndPathHelpers) {
    EXPECT_EQ(createShadowMapFilename("levels/valley/terrain", 6.25f),
              "levels/valley/terrain_shadow_maps/shadow_map_6_2");
    EXPECT_EQ(createShadowMapFilename("t", 14.5f), "t_shadow_maps/shadow_map_14_5");
    EXPECT_EQ(createShadowMapFilename("t", 13.75f), "t_shadow_maps/shadow_map_13_7");
    EXPECT_EQ(createPanoramaFilename("t", 14.5f), "t_panorama/panorama_14_5");
    // The 25 whole hours of a day name 25 different files.
    std::vector<std::string> names;
    for (int h = 0; h <= 24; ++h) names.push_back(createShadowMapFilename("yard", static_cast<float>(h)));
    EXPECT_EQ(names.front(), "yard_shadow_maps/shadow_map_0_0");
    EXPECT_EQ(names.back(), "yard_shadow_maps/shadow_map_24_0");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(getLowerCaseFileExtension("Textures/Rock.PNG"), "png");
    EXPECT_EQ(getLowerCaseFileExtension("Textures/Rock"), "");
    EXPECT_EQ(getLowerCaseFileExtension("yard.terrain.R32"), "r32");
    EXPECT_EQ(getFileDirectory("a/b\\c.txt"), "a/b");
    EXPECT_EQ(getFileDirectory("plain"), "plain");
}

}  // namespace
