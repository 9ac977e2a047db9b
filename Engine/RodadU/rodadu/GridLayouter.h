// Layouters on a grid. The plain grid gives every window an equal cell, row
// by row in the order of adding. The complex grid places each window on a
// block of cells, fixed or next to the previous one, with fixed or shared
// column widths and row heights.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "rodadu/Layouter.h"

namespace Rodad {

class GridLayouter : public BaseLayouter {
public:
    // A single column with as many rows as there are windows.
    GridLayouter() = default;
    GridLayouter(uint32_t rows, uint32_t columns) : rows_(rows), columns_(columns) {}
    GridLayouter(uint32_t rows, uint32_t columns, uint32_t horizontalSpacing, uint32_t verticalSpacing)
        : rows_(rows), columns_(columns), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {}
    BaseLayouter& addWindow(Window* window) override;
    // Every entry equal to the window goes.
    BaseLayouter& removeWindow(Window* window) override;
    BaseLayouter& arrange(Window* container) override;

    uint32_t rows() const { return rows_; }
    uint32_t columns() const { return columns_; }
    uint32_t horizontalSpacing() const { return horizontalSpacing_; }
    uint32_t verticalSpacing() const { return verticalSpacing_; }

private:
    uint32_t rows_ = 0;
    uint32_t columns_ = 1;
    uint32_t horizontalSpacing_ = 4;
    uint32_t verticalSpacing_ = 4;
    std::list<Window*> windows_;
};

class ComplexGridCellInfo : public LayoutInfo {
public:
    // Automatic placement of the row or the column.
    static constexpr int32_t kAutomatic = 100000;
    static const std::string kType;

    ComplexGridCellInfo() = default;
    ComplexGridCellInfo(int32_t column, int32_t row, int32_t columnSpan = 1, int32_t rowSpan = 1,
                        float horizontalPadding = 0.0f, float verticalPadding = 0.0f)
        : columnSpan_(columnSpan),
          rowSpan_(rowSpan),
          column_(column),
          row_(row),
          horizontalPadding_(horizontalPadding),
          verticalPadding_(verticalPadding) {}
    std::string type() const override { return kType; }

    int32_t columnSpan_ = 1;
    int32_t rowSpan_ = 1;
    int32_t column_ = kAutomatic;
    int32_t row_ = kAutomatic;
    float horizontalPadding_ = 0.0f;
    float verticalPadding_ = 0.0f;
};

class ComplexGridLayouter : public BaseLayouter {
public:
    struct GridCell {
        int32_t row = 0;
        int32_t column = 0;
        int32_t columnSpan = 1;
        int32_t rowSpan = 1;
        float horizontalPadding = 0.0f;
        float verticalPadding = 0.0f;
        bool isOrigin = false;
        Window* window = nullptr;
    };
    // Cells kept in (row, column) order: row by row, left to right. A flat
    // list keeps its room from one arrangement to the next.
    using CellList = std::vector<GridCell>;

    ComplexGridLayouter() = default;
    ComplexGridLayouter(float horizontalBorder, float verticalBorder)
        : horizontalBorder_(horizontalBorder), verticalBorder_(verticalBorder) {}
    // Throws when the data is not a ComplexGridCellInfo; nothing is added then.
    BaseLayouter& add(Window* window, const LayoutInfo& info) override;
    BaseLayouter& addWindow(Window* window) override;
    // The first entry holding the window goes.
    BaseLayouter& removeWindow(Window* window) override;
    BaseLayouter& arrange(Window* container) override;

    // The stored list grows to the given length and never shrinks.
    void setColumnWidths(const std::vector<float>& widths) { overwrite(columnWidths_, widths); }
    void setRowHeights(const std::vector<float>& heights) { overwrite(rowHeights_, heights); }
    // 0 past the list's end; throws for a negative index.
    float columnWidth(int32_t index) const;
    float rowHeight(int32_t index) const;
    void setBorders(float horizontal, float vertical) {
        horizontalBorder_ = horizontal;
        verticalBorder_ = vertical;
    }
    uint32_t columnCount() const { return columnCount_; }
    uint32_t rowCount() const { return rowCount_; }
    const CellList& cells() const { return cells_; }
    // The cell at (row, column) of the last arrangement, or null.
    const GridCell* cellAt(int32_t row, int32_t column) const;
    // Zero entries and missing ones up to count share what the others leave
    // of available, when that is more than a unit each; entries past the
    // available length are cut.
    static std::vector<float> resolve(std::vector<float> sizes, float available, uint32_t count);

private:
    static void resolveInPlace(std::vector<float>& sizes, float available, uint32_t count);
    static void overwrite(std::vector<float>& stored, const std::vector<float>& given);
    void buildCells();
    // Where the cell at (row, column) is or would go.
    CellList::iterator place(int32_t row, int32_t column);

    std::list<std::pair<Window*, ComplexGridCellInfo>> windows_;
    float horizontalBorder_ = 0.0f;
    float verticalBorder_ = 0.0f;
    std::vector<float> columnWidths_;
    std::vector<float> rowHeights_;
    uint32_t columnCount_ = 0;
    uint32_t rowCount_ = 0;
    CellList cells_;
    bool cellsBuilt_ = false;
    std::vector<float> widths_;
    std::vector<float> heights_;
    std::vector<float> widthSums_;
    std::vector<float> heightSums_;
};

}  // namespace Rodad
