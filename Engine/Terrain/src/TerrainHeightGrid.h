// The terrain's height grid: the plain array, and beside it each cell's two triangles as the four corners the
// interpolation mixes. AbstractHeightField::getHeight makes the corner a triangle lacks from the other three on
// every call and mixes the four across, then down; here that corner is made once, when a sample changes, by the
// same expression, so a query reads the triangle's four numbers side by side and mixes them to the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Graphics/AbstractHeightField.h"

class TerrainHeightGrid final : public HeightFieldT<float*> {
public:
    // Grids of more cells keep no triangles (32 bytes a cell) and are read as the plain array is; so do grids with
    // more cells along a side, whose cell numbers the query could not make from 16-bit factors.
    static constexpr uint64_t kMaxTriangleCells = uint64_t{1024} * 1024;
    static constexpr uint32_t kMaxTriangleSide = 16383;

    TerrainHeightGrid(uint32_t width, uint32_t height);

    bool resize(uint32_t width, uint32_t height) override;
    // Also makes the triangles of the up to four cells around the sample again.
    void setHeightAt(uint32_t column, uint32_t row, float value) override;

    // The triangles, null for a grid that keeps none: four floats each, 16-byte aligned, triangle 2 (i + j
    // cellsPerRow) + upper of cell (i, j), where upper is the one past the diagonal (fz > fx). Its corners are
    // h00, h01, h10, h11 (corner (column, row) from the cell's first); the upper one's h10 is made, the other's h01.
    const float* triangles() const { return triangles_; }
    // The 16-bit factors 2 and 2 cellsPerRow, four times, that number a cell's first triangle from i and j.
    const int16_t* triangleFactors() const { return triangle_factors_; }
    // Bytes the triangles take.
    size_t triangleBytes() const { return storage_.capacity() * sizeof(float); }

protected:
    void samplesWritten() override;

private:
    // Makes the triangles of the cells [c0, c1) x [r0, r1).
    void makeCells(uint32_t c0, uint32_t r0, uint32_t c1, uint32_t r1);
    void makeAllCells();
    // Eight floats a cell, cell after cell in the samples' order; new's alignment is the 16 bytes a load needs.
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);
    std::vector<float> storage_;
    // The storage's data, null when it is empty: the query's one test.
    const float* triangles_ = nullptr;
    size_t cells_per_row_ = 0;
    alignas(16) int16_t triangle_factors_[8] = {};
};
