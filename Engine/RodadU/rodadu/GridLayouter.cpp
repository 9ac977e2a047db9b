/*
 * Places windows inside a container by setting their absolute positions and sizes, with two kinds
 * of grid. The plain grid fills equal cells row by row in the order of adding and spreads any size
 * a window refuses over those that follow. The complex grid first turns the windows' cell data
 * into a sorted list of occupied cells, then resolves column and row sizes for the container and
 * places each window over its span. That cell list is kept between arrangements, so a change to
 * the window list has to mark it as outdated.
 */
#include "rodadu/GridLayouter.h"

#include <algorithm>
#include <cmath>

#include "rodadu/Window.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

// These fixed values only go into the assertion texts thrown below; they do not follow the place
// of the checks in this code.
const char kComplexUnit[] = "Engine/GUI/RodadU/libs/rodadu/ComplexGridLayouter";
constexpr int kInfoLine = 117;
constexpr int kColumnLine = 77;
constexpr int kRowLine = 91;

}  // namespace

using Core::Point;

BaseLayouter& GridLayouter::addWindow(Window* window) {
    windows_.push_back(window);
    return *this;
}

BaseLayouter& GridLayouter::removeWindow(Window* window) {
    windows_.remove(window);
    return *this;
}

BaseLayouter& GridLayouter::arrange(Window* container) {
    const Point size = container->size();
    const Point origin = container->position();
    const uint32_t n = static_cast<uint32_t>(windows_.size());
    if (n == 0) return *this;
    uint32_t r = 0, c = 0;
    const float count = static_cast<float>(n);
    if (rows_ == 0) {
        // Columns are capped at the number of windows, so two windows in a five-column grid share
        // the full width. Rows are then rounded up: 7 windows in 3 columns need 3 rows.
        c = columns_ == 0 ? 1 : std::min(columns_, n);
        r = static_cast<uint32_t>(std::ceil(count / static_cast<float>(c)));
    } else {
        r = std::min(rows_, n);
        // With both counts set, the grid has room for r * c windows, and those beyond it keep
        // their position and size.
        c = columns_ != 0 ? columns_ : static_cast<uint32_t>(std::ceil(count / static_cast<float>(r)));
    }
    const float hs = static_cast<float>(horizontalSpacing_);
    const float vs = static_cast<float>(verticalSpacing_);
    const float fc = static_cast<float>(c);
    const float fr = static_cast<float>(r);
    // There is one gap before each column and one after the last. A width of 310 with a spacing of
    // 10 and 3 columns leaves (310 - 10 - 30) / 3 = 90 per window, at x = 10, 110 and 210.
    float w = (size.x() - hs - hs * fc) / fc;
    float h = (size.y() - vs - vs * fr) / fr;
    auto next = windows_.begin();
    float y = vs;
    for (uint32_t i = 0; i < r && next != windows_.end(); ++i) {
        float x = hs;
        float m = 0.0f;
        for (uint32_t j = 0; j < c && next != windows_.end(); ++j, ++next) {
            Window* window = *next;
            window->setPosition(origin + Point(x, y));
            window->setSize(Point(w, h));
            // A window may settle on another size; the rest of the row shares the difference.
            const Point actual = window->size();
            // If the first of three windows asked to be 90 wide settles on 60, the other two get
            // 90 + 30 / 2 = 105. The test on j also keeps the divisor above 0.
            if (j + 1 < c) w = w + (w - actual.x()) / static_cast<float>(c - j - 1);
            x = x + hs + actual.x();
            m = std::max(m, actual.y());
        }
        // The tallest window of the row decides where the next row starts, so rows do not overlap
        // when a window ends up taller than asked.
        y = y + vs + m;
        if (i + 1 < r) h = h + (h - m) / static_cast<float>(r - i - 1);
    }
    return *this;
}

const std::string ComplexGridCellInfo::kType = "ComplexGridCellInfo";

// The type name is checked before the static_cast, since layout data of another kind would be read
// as if it had these fields.
BaseLayouter& ComplexGridLayouter::add(Window* window, const LayoutInfo& info) {
    if (info.type() != ComplexGridCellInfo::kType) {
        throw Core::StandardException(
            Core::assertionText("inf.type() == \"ComplexGridCellInfo\"", kComplexUnit, kInfoLine));
    }
    windows_.emplace_back(window, static_cast<const ComplexGridCellInfo&>(info));
    cellsBuilt_ = false;
    return *this;
}

BaseLayouter& ComplexGridLayouter::addWindow(Window* window) { return add(window, ComplexGridCellInfo()); }

// Takes out the first entry for the window; an unknown window changes nothing and leaves the built
// cells valid.
BaseLayouter& ComplexGridLayouter::removeWindow(Window* window) {
    auto found = std::find_if(windows_.begin(), windows_.end(), [window](const auto& e) { return e.first == window; });
    if (found != windows_.end()) {
        windows_.erase(found);
        cellsBuilt_ = false;
    }
    return *this;
}

// An index past the stored list gives 0, the same value that stands for an automatic size; a
// negative one throws.
float ComplexGridLayouter::columnWidth(int32_t index) const {
    if (index < 0) {
        throw Core::StandardException(Core::assertionText("index >= 0", kComplexUnit, kColumnLine));
    }
    return static_cast<size_t>(index) < columnWidths_.size() ? columnWidths_[static_cast<size_t>(index)] : 0.0f;
}

float ComplexGridLayouter::rowHeight(int32_t index) const {
    if (index < 0) throw Core::StandardException(Core::assertionText("index >= 0", kComplexUnit, kRowLine));
    return static_cast<size_t>(index) < rowHeights_.size() ? rowHeights_[static_cast<size_t>(index)] : 0.0f;
}

// Replaces the leading entries and keeps the rest: {10, 20, 30} given {5} becomes {5, 20, 30}. The
// list grows but never shrinks.
void ComplexGridLayouter::overwrite(std::vector<float>& stored, const std::vector<float>& given) {
    if (stored.size() < given.size()) stored.resize(given.size(), 0.0f);
    std::copy(given.begin(), given.end(), stored.begin());
}

std::vector<float> ComplexGridLayouter::resolve(std::vector<float> sizes, float available, uint32_t count) {
    resolveInPlace(sizes, available, count);
    return sizes;
}

// Fixed sizes are served in order, then the zeros and the entries missing up to count share the
// rest equally. For {100, 0}, 340 available and a count of 4, three automatic entries share 240,
// giving {100, 80, 80, 80}.
void ComplexGridLayouter::resolveInPlace(std::vector<float>& sizes, float available, uint32_t count) {
    float sum = 0.0f;
    int64_t automatic = 0;
    for (float& s : sizes) {
        if (s == 0.0f) {
            ++automatic;
            continue;
        }
        // Once the room runs out, the entry is cut and later ones drop to 0: {100, 80, 50} with
        // 150 available becomes {100, 50, 0}.
        if (sum + s > available) {
            s = available - sum;
            sum = available;
        } else {
            sum += s;
        }
    }
    automatic += static_cast<int64_t>(count) - static_cast<int64_t>(sizes.size());
    if (automatic <= 0) return;
    const float left = available - sum;
    // Shares of 1 or less become 0: a remainder of 2 over three automatic entries gives them
    // nothing.
    const float share = left > static_cast<float>(automatic) ? left / static_cast<float>(automatic) : 0.0f;
    for (float& s : sizes) {
        // A fixed entry cut to 0 above also matches here, but then nothing is left over and the
        // share is 0 as well.
        if (s == 0.0f) s = share;
    }
    if (sizes.size() < count) sizes.resize(count, share);
}

// Returns the matching cell or the spot to insert one. The list must stay sorted by row, then
// column, as the binary search relies on it: (1, 4) comes before (2, 0).
ComplexGridLayouter::CellList::iterator ComplexGridLayouter::place(int32_t row, int32_t column) {
    // Windows placed row by row land after the last cell.
    if (cells_.empty() || std::make_pair(cells_.back().row, cells_.back().column) < std::make_pair(row, column)) {
        return cells_.end();
    }
    return std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(row, column),
                            [](const GridCell& c, const std::pair<int32_t, int32_t>& key) {
                                return std::make_pair(c.row, c.column) < key;
                            });
}

const ComplexGridLayouter::GridCell* ComplexGridLayouter::cellAt(int32_t row, int32_t column) const {
    // The cast is needed only because place returns a mutable iterator; place itself changes
    // nothing.
    auto at = const_cast<ComplexGridLayouter*>(this)->place(row, column);
    return at != cells_.end() && at->row == row && at->column == column ? &*at : nullptr;
}

// Windows are handled in the order of adding, and each automatic position continues from the
// window before. Windows without any cell data therefore form a single row: with a first span of
// 2, the next window lands in column 2.
void ComplexGridLayouter::buildCells() {
    columnCount_ = rowCount_ = 0;
    cells_.clear();
    int32_t nextColumn = 0;
    int32_t currentRow = 0;
    for (const auto& [window, info] : windows_) {
        // The running column is not reset by a change of row: after a window of span 1 at row 0,
        // column 0, one that sets only row 1 goes to column 1.
        int32_t column = info.column_ == ComplexGridCellInfo::kAutomatic ? nextColumn : info.column_;
        const int32_t row = info.row_ == ComplexGridCellInfo::kAutomatic ? currentRow : info.row_;
        while (cellAt(row, column)) ++column;
        for (int32_t j = 0; j < info.columnSpan_; ++j) {
            for (int32_t k = 0; k < info.rowSpan_; ++k) {
                // Looked up afresh for every cell, because an insertion can invalidate an earlier
                // iterator. Inserting at the returned spot keeps the list sorted.
                auto at = place(row + k, column + j);
                if (at == cells_.end() || at->row != row + k || at->column != column + j) {
                    at = cells_.insert(at, GridCell());
                }
                *at = GridCell{row + k,
                               column + j,
                               info.columnSpan_,
                               info.rowSpan_,
                               info.horizontalPadding_,
                               info.verticalPadding_,
                               j == 0 && k == 0,
                               window};
            }
        }
        nextColumn = column + info.columnSpan_;
        currentRow = row;
        // The inner limit stops a negative sum from wrapping when cast: -2 would become 4294967294
        // columns.
        columnCount_ = std::max(columnCount_, static_cast<uint32_t>(std::max(0, column + info.columnSpan_)));
        rowCount_ = std::max(rowCount_, static_cast<uint32_t>(std::max(0, row + info.rowSpan_)));
    }
}

BaseLayouter& ComplexGridLayouter::arrange(Window* container) {
    const Point size = container->size();
    const float availableWidth = size.x() - 2.0f * horizontalBorder_;
    const float availableHeight = size.y() - 2.0f * verticalBorder_;
    const Point origin = container->position() + Point(horizontalBorder_, verticalBorder_);
    if (windows_.empty()) return *this;
    // The cells follow from the windows and their cell data alone.
    if (!cellsBuilt_) {
        buildCells();
        cellsBuilt_ = true;
    }
    // Copies into lists that keep their room between arrangements.
    widths_.assign(columnWidths_.begin(), columnWidths_.end());
    heights_.assign(rowHeights_.begin(), rowHeights_.end());
    // Works on the scratch copies, so the zeros in columnWidths_ survive and a container of
    // another size gets its automatic columns shared out anew.
    resolveInPlace(widths_, availableWidth, columnCount_);
    resolveInPlace(heights_, availableHeight, rowCount_);
    const std::vector<float>& widths = widths_;
    const std::vector<float>& heights = heights_;
    // Running sums of the resolved sizes; entries past the list count 0.
    auto prefix = [](const std::vector<float>& sizes, std::vector<float>& sums) {
        // Widths {100, 80, 80} give the sums {0, 100, 180, 260}, so a span of 2 from column 1 is
        // 260 - 100 = 160 without adding up its columns.
        sums.resize(sizes.size() + 1);
        sums[0] = 0.0f;
        for (size_t i = 0; i < sizes.size(); ++i) sums[i + 1] = sums[i] + sizes[i];
    };
    prefix(widths, widthSums_);
    prefix(heights, heightSums_);
    auto sum = [](const std::vector<float>& sums, int32_t from, int32_t to) {
        const int32_t last = static_cast<int32_t>(sums.size()) - 1;
        // Limits both ends to the list, so a span running past the last column measures only the
        // columns that exist.
        const int32_t a = std::clamp(from, 0, last), b = std::clamp(to, 0, last);
        return b > a ? sums[static_cast<size_t>(b)] - sums[static_cast<size_t>(a)] : 0.0f;
    };
    for (const GridCell& cell : cells_) {
        // A spanning window fills several cells but is placed once, from its top left cell.
        if (!cell.isOrigin) continue;
        const float x = origin.x() + cell.horizontalPadding + sum(widthSums_, 0, cell.column);
        const float y = origin.y() + cell.verticalPadding + sum(heightSums_, 0, cell.row);
        // Padding is taken off both sides, while x moves by one: a span of 160 with a padding of 5
        // starts 5 further in and is 150 wide.
        const float w = sum(widthSums_, cell.column, cell.column + cell.columnSpan) - 2.0f * cell.horizontalPadding;
        const float h = sum(heightSums_, cell.row, cell.row + cell.rowSpan) - 2.0f * cell.verticalPadding;
        cell.window->setPosition(Point(x, y));
        cell.window->setSize(Point(w, h));
    }
    return *this;
}

}  // namespace Rodad
