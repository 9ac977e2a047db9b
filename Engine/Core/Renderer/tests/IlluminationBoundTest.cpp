// The illumination-bound record: what it writes, what it reads back, and
// the records it refuses.
#include <gtest/gtest.h>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/IlluminationBound.h"

namespace {

// Builds a 3 x 2 x 2 grid. The fill loop runs over cells_.size(), so it relies on setGrid having
// sized the array first. Each cell gets its own value, 0xF00D up to 0xF018, so a lost or shifted
// cell shows up in the comparison.
IlluminationBound sampleBound() {
    IlluminationBound b;
    b.position_ = Point3D(1.5f, -2.0f, 3.25f);
    b.cell_size_ = 4.0f;
    b.setGrid(3, 2, 2);
    for (uint32_t i = 0; i < b.cells_.size(); ++i) b.cells_[i] = static_cast<uint16_t>(0xF00D + i);
    return b;
}

TEST(IlluminationBoundTest, RecordLayoutAndRoundTrip) {
    const IlluminationBound b = sampleBound();
    ByteWriter w;
    b.write(w);
    // Position, size, three counts, the cell count and 12 cells.
    ASSERT_EQ(w.getBufferSize(), 12 + 4 + 3 + 4 + 12 * 2);
    EXPECT_EQ(w.getBuffer()[16], 3);
    EXPECT_EQ(w.getBuffer()[17], 2);
    EXPECT_EQ(w.getBuffer()[18], 2);
    // The cell count takes four bytes, and finding 12 in the first of them means it is stored low
    // byte first.
    EXPECT_EQ(w.getBuffer()[19], 12);
    ByteReader r(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    IlluminationBound back;
    ASSERT_TRUE(back.read(r));
    EXPECT_TRUE(back == b);
    // The far corner is index 11, the last cell, whichever axis runs fastest.
    EXPECT_EQ(back.cellAt(2, 1, 1), static_cast<uint16_t>(0xF00D + 11));
    EXPECT_EQ(r.getRemainingSize(), 0u);
}

TEST(IlluminationBoundTest, ABoundWithoutCellsWritesNothing) {
    ByteWriter w;
    IlluminationBound().write(w);
    EXPECT_EQ(w.getBufferSize(), 0);
}

TEST(IlluminationBoundTest, RefusesMismatchedAndCutRecords) {
    ByteWriter w;
    sampleBound().write(w);
    std::vector<uint8_t> bytes(w.getBuffer(), w.getBuffer() + w.getBufferSize());
    // Tries each proper prefix of the 47 bytes, from nothing at all to a record that lacks only
    // its last byte.
    for (uint32_t cut = 0; cut < bytes.size(); ++cut) {
        ByteReader r(bytes.data(), cut, false);
        IlluminationBound b;
        EXPECT_FALSE(b.read(r)) << cut;
        EXPECT_TRUE(b.cells_.empty()) << cut;
    }
    std::vector<uint8_t> wrong = bytes;
    wrong[19] = 13;  // not 3 x 2 x 2
    ByteReader r(wrong.data(), static_cast<uint32_t>(wrong.size()), false);
    IlluminationBound b;
    EXPECT_FALSE(b.read(r));
    EXPECT_TRUE(b.cells_.empty());
    // A refused read does not roll back: the counts read before the mismatch stay, and only the
    // cells are left empty.
    EXPECT_EQ(b.nx_, 3);
}

}  // namespace
