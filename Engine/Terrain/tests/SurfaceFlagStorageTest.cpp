// The tiled surface-flag grid: setting, reading, compacting and the "SFDB" block.
#include <gtest/gtest.h>

#include <cstring>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Terrain/SurfaceFlagStorage.h"

namespace {

TEST(SurfaceFlagStorageTest, TilesHoldSamplesOnlyOnceSetAndCompactBack) {
    SurfaceFlagStorage<char> flags(4, 8, 8, 2);
    EXPECT_EQ(flags.getTileCount(), 4u);
    EXPECT_EQ(flags.getValue(5, 5), 2);
    flags.setValue(5, 1, 7);
    EXPECT_TRUE(flags.tileHasSamples(1));
    EXPECT_EQ(flags.getValue(5, 1), 7);
    EXPECT_EQ(flags.getValue(4, 1), 2);
    flags.setValue(8, 0, 9);  // outside: ignored
    EXPECT_EQ(flags.getValue(8, 0), 2);
    // A tile set all to one value compacts to it, and keeps it when set again.
    for (uint32_t z = 4; z < 8; ++z) {
        for (uint32_t x = 0; x < 4; ++x) flags.setValue(x, z, 3);
    }
    flags.compact();
    EXPECT_FALSE(flags.tileHasSamples(2));
    EXPECT_TRUE(flags.tileHasSamples(1));
    flags.setValue(0, 4, 1);
    EXPECT_EQ(flags.getValue(1, 5), 3);
    EXPECT_EQ(flags.getValue(0, 4), 1);
}

TEST(SurfaceFlagStorageTest, GridsOfPartialTilesKeepEverySample) {
    // 257 samples a side in tiles of 64: the last tiles are partial.
    SurfaceFlagStorage<char> flags(64, 257, 257, 0);
    EXPECT_EQ(flags.getTileCount(), 25u);
    flags.setValue(256, 256, 5);
    flags.setValue(255, 256, 6);
    EXPECT_EQ(flags.getValue(256, 256), 5);
    EXPECT_EQ(flags.getValue(255, 256), 6);
    EXPECT_EQ(flags.getValue(0, 0), 0);
}

TEST(SurfaceFlagStorageTest, SerializesTheSfdbBlock) {
    SurfaceFlagStorage<char> flags(2, 4, 2, 1);
    flags.setValue(2, 0, 8);
    flags.setValue(0, 0, 4);
    flags.setValue(1, 0, 4);
    flags.setValue(0, 1, 4);
    flags.setValue(1, 1, 4);
    flags.compact();
    ByteWriter writer;
    flags.serialize(writer);
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    ASSERT_EQ(reader.validateBuffer("SFDB", 1), HEADER_VALID);
    uint32_t side, width, height, one;
    ASSERT_TRUE(reader.readInt(side) && reader.readInt(width) && reader.readInt(height) && reader.readInt(one));
    EXPECT_EQ(side, 2u);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(one, 1u);
    uint8_t rest[1 + 2 * 2 + 4];
    ASSERT_EQ(reader.getRemainingSize(), sizeof rest);
    ASSERT_TRUE(reader.read8(rest, 1, sizeof rest));
    // default 1; tile 0 uniform 4; tile 1 with samples (8 at its first); its four bytes.
    const uint8_t expected[] = {1, 4, 0, 1, 1, 8, 1, 1, 1};
    EXPECT_EQ(std::memcmp(rest, expected, sizeof rest), 0);
}

}  // namespace
