/*
 * Keeps a second copy of the heights beside the plain array, laid out per cell as two triangles
 * with all four corners filled in, eight floats a cell. Resizing and bulk writes rebuild the whole
 * copy through makeAllCells, while a single changed sample rebuilds only the cells around it. A
 * null triangles_ means that there is no such copy, and single writes then touch the plain array
 * alone.
 */
#include "Terrain/TerrainHeightGrid.h"

#include <algorithm>

TerrainHeightGrid::TerrainHeightGrid(uint32_t width, uint32_t height) : HeightFieldT<float*>(width, height) {
    // The base's constructor sized the array with its own resize.
    makeAllCells();
}

bool TerrainHeightGrid::resize(uint32_t width, uint32_t height) {
    const bool sized = HeightFieldT<float*>::resize(width, height);
    makeAllCells();
    return sized;
}

void TerrainHeightGrid::setHeightAt(uint32_t column, uint32_t row, float value) {
    if (column >= getWidth() || row >= getHeight()) return;
    HeightFieldT<float*>::setHeightAt(column, row, value);
    if (triangles_ == nullptr) return;
    // The cells that have the sample as a corner.
    const uint32_t c0 = column > 0 ? column - 1 : 0, r0 = row > 0 ? row - 1 : 0;
    // The end column and row are exclusive. Setting column 5 of a wide grid remakes cells 4 and 5,
    // and setting the last column remakes only the one cell to its left.
    makeCells(c0, r0, std::min(column + 1, getWidth() - 1), std::min(row + 1, getHeight() - 1));
}

void TerrainHeightGrid::samplesWritten() { makeAllCells(); }

void TerrainHeightGrid::makeAllCells() {
    const uint64_t cells =
        getWidth() < 2 || getHeight() < 2 ? 0 : static_cast<uint64_t>(getWidth() - 1) * (getHeight() - 1);
    if (cells == 0 || cells > kMaxTriangleCells || getWidth() - 1 > kMaxTriangleSide ||
        getHeight() - 1 > kMaxTriangleSide) {
        // A new vector, so a grid that shrank gives back what it took.
        std::vector<float>().swap(storage_);
        triangles_ = nullptr;
        cells_per_row_ = 0;
        return;
    }
    // The storage is replaced only when the cell count changes, so rewriting samples at the same
    // size allocates nothing.
    if (storage_.size() != cells * 8) std::vector<float>(static_cast<size_t>(cells * 8)).swap(storage_);
    triangles_ = storage_.data();
    cells_per_row_ = getWidth() - 1;
    for (int n = 0; n < 8; n += 2) {
        triangle_factors_[n] = 2;
        // The row step is kept in 16 signed bits, so kMaxTriangleSide must not let cells_per_row_
        // pass 16383.
        triangle_factors_[n + 1] = static_cast<int16_t>(2 * cells_per_row_);
    }
    makeCells(0, 0, getWidth() - 1, getHeight() - 1);
}

void TerrainHeightGrid::makeCells(uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1) {
    const float* samples = HeightFieldT<float*>::getDataAt(0);
    const size_t width = getWidth();
    for (uint32_t r = r0; r < r1; ++r) {
        for (uint32_t c = c0; c < c1; ++c) {
            const float* row = samples + c + r * width;
            const float h00 = row[0], h10 = row[1], h01 = row[width], h11 = row[width + 1];
            // Both halves are stored in the order h00, h01, h10, h11. With h00 = 1, h10 = 2 and
            // h11 = 4, the lower half gets 1 + 4 - 2 = 3 as its h01.
            float* cell = &storage_[(r * cells_per_row_ + c) * 8];
            // The fourth corners as AbstractHeightField::getHeight makes them, operation for operation.
            const float lower[4] = {h00, h00 + h11 - h10, h10, h11}, upper[4] = {h00, h01, h00 + h11 - h01, h11};
            std::copy(lower, lower + 4, cell);
            std::copy(upper, upper + 4, cell + 4);
        }
    }
}
