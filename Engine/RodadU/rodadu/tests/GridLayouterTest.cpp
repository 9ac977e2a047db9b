// The grid layouters: the plain grid's counts and cells, the complex grid's
// placement, spans, fixed and shared sizes, and its widths against a closed
// form worked out in Python from the same constraints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "rodadu/GridLayouter.h"
#include "rodadu/Window.h"
#include "rodadu/core/StandardException.h"
#include "TestSupport/TempFolder.h"

using Rodad::ComplexGridCellInfo;
using Rodad::ComplexGridLayouter;
using Rodad::GridLayouter;
using Rodad::Core::Point;

namespace {

// Stands in for a real window so the layouters can be judged by the position and size they set.
// The tests hand raw pointers to these windows to a grid, arrange it over a container of known
// size, and compare each window's place as text. The move counter tells a window that was left
// alone from one placed where it already stood.
class Cell : public Rodad::Window {
public:
    Cell() : Window(nullptr, Rodad::Core::UTF8String(), std::string()) {}
    // None of the expected places below is 10x10, so a layouter that used the window's own size
    // instead of the cell's would fail the comparisons.
    Point computeSize() const override { return Point(10.0f, 10.0f); }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    void draw() override {}
    int32_t moves = 0;
    // Moves are counted rather than read off the position, because a window placed at 0,0 would
    // look the same as one never touched.
    void onMove() override { ++moves; }
};

// Gives "x,y WxH", for example "4,36 42x28". Comparing one string checks four numbers at once and
// shows the whole place when a test fails.
std::string place(const Rodad::Window& w) {
    std::ostringstream out;
    out << w.position().x() << "," << w.position().y() << " " << w.size().x() << "x" << w.size().y();
    return out.str();
}

// Owns the windows through pointers so that their addresses stay put while the vector grows; the
// grids are given those raw addresses. The tests declare it before the grid, so the windows
// outlive the grid that refers to them.
struct Windows {
    explicit Windows(size_t n) {
        for (size_t i = 0; i < n; ++i) cells.push_back(std::make_unique<Cell>());
    }
    std::vector<std::unique_ptr<Cell>> cells;
};

TEST(RodaduGrid, PlainGridTable) {
    struct Case {
        const char* what;
        uint32_t rows, columns;
        size_t n;
        Point container;
        std::vector<std::string> places;  // "-" for an untouched window
    };
    // A count of 0 is worked out from the number of windows, and a spacing of 4 goes around and
    // between the cells. For 2 rows and 5 windows that makes 3 columns: (136 - 4 * 4) / 3 = 40
    // wide and (100 - 3 * 4) / 2 = 44 high. Ten columns for 4 windows shrink to 4, since (180 - 5
    // * 4) / 4 = 40. With both counts given the grid does not grow: 1 x 2 places two windows and
    // leaves the other three.
    const std::vector<Case> cases = {
        {"default column", 0, 1, 3, Point(50, 100), {"4,4 42x28", "4,36 42x28", "4,68 42x28"}},
        {"rows 2 of 5",
         2,
         0,
         5,
         Point(136, 100),
         {"4,4 40x44", "48,4 40x44", "92,4 40x44", "4,52 40x44", "48,52 40x44"}},
        {"rows 3 of 4", 3, 0, 4, Point(92, 100), {"4,4 40x28", "48,4 40x28", "4,36 40x28", "48,36 40x28"}},
        {"columns 10 of 4", 0, 10, 4, Point(180, 20), {"4,4 40x12", "48,4 40x12", "92,4 40x12", "136,4 40x12"}},
        {"one row of two", 1, 2, 5, Point(92, 20), {"4,4 40x12", "48,4 40x12", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cell container;
        container.setPosition(Point(0, 0)).setSize(c.container);
        Windows w(c.n);
        GridLayouter grid(c.rows, c.columns);
        for (auto& cell : w.cells) grid.addWindow(cell.get());
        grid.arrange(&container);
        for (size_t i = 0; i < c.n; ++i) {
            // "-" means the window found no cell; it must not be moved at all, not merely end up
            // with some default place.
            if (c.places[i] == "-") {
                EXPECT_EQ(w.cells[i]->moves, 0) << i;
            } else {
                EXPECT_EQ(place(*w.cells[i]), c.places[i]) << i;
            }
        }
    }
}

TEST(RodaduGrid, PlainGridEmptyAndDuplicates) {
    Cell container;
    container.setPosition(Point(5, 5)).setSize(Point(50, 50));
    GridLayouter empty;
    // Arranging with no windows must neither fail nor disturb the container. A row count derived
    // from zero windows is the edge case here.
    empty.arrange(&container);
    EXPECT_EQ(place(container), "5,5 50x50");
    EXPECT_EQ(empty.rows(), 0u);
    EXPECT_EQ(empty.columns(), 1u);
    EXPECT_EQ(empty.horizontalSpacing(), 4u);
    Cell a, b;
    GridLayouter grid;
    // The first window is added twice but removed once, and no entry for it may remain. A leftover
    // entry would split the column into two rows of (50 - 3 * 4) / 2 = 19 instead of one of 50 - 2
    // * 4 = 42. The origin 9,9 is the container's 5,5 plus the spacing.
    grid.addWindow(&a).addWindow(&b).addWindow(&a);
    grid.removeWindow(&a);
    grid.arrange(&container);
    // b alone: the whole column.
    EXPECT_EQ(place(b), "9,9 42x42");
    EXPECT_EQ(a.moves, 0);
}

TEST(RodaduGrid, ComplexGridPlacementTable) {
    struct Add {
        // Column comes before row, as in the ComplexGridCellInfo constructor, while the origins
        // below and cellAt() take the row first. Mixing the two up still compiles, since they are
        // plain integers.
        int32_t column, row, columnSpan;
    };
    struct Case {
        const char* what;
        std::vector<Add> adds;
        std::vector<std::pair<int32_t, int32_t>> origins;  // (row, column) of each window's block
    };
    const int32_t A = ComplexGridCellInfo::kAutomatic;
    // Automatic windows continue to the right of the block placed before them, in the same row.
    // After a block at column 3, row 1 with a span of 2, which fills columns 3 and 4, the next one
    // lands in row 1, column 5. A window asking for an occupied first cell is moved on to the next
    // free column.
    const std::vector<Case> cases = {
        {"three automatic", {{A, A, 1}, {A, A, 1}, {A, A, 1}}, {{0, 0}, {0, 1}, {0, 2}}},
        {"after a span of two", {{A, A, 2}, {A, A, 1}}, {{0, 0}, {0, 2}}},
        {"after a fixed cell", {{3, 1, 2}, {A, A, 1}}, {{1, 3}, {1, 5}}},
        {"taken cell moves right", {{0, 0, 1}, {0, 0, 1}}, {{0, 0}, {0, 1}}},
        // Keyed by row and column: column 256 of row 0 is not row 1's column 0.
        {"column 256", {{256, 0, 1}, {0, 1, 1}}, {{0, 256}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Windows w(c.adds.size());
        ComplexGridLayouter grid;
        for (size_t i = 0; i < c.adds.size(); ++i) {
            grid.add(w.cells[i].get(), ComplexGridCellInfo(c.adds[i].column, c.adds[i].row, c.adds[i].columnSpan));
        }
        Cell container;
        container.setPosition(Point(0, 0)).setSize(Point(300, 100));
        // The cells are looked up only after arranging, which is when the placements have been
        // worked out.
        grid.arrange(&container);
        for (size_t i = 0; i < c.origins.size(); ++i) {
            const ComplexGridLayouter::GridCell* found = grid.cellAt(c.origins[i].first, c.origins[i].second);
            ASSERT_NE(found, nullptr) << i;
            // A block spanning several columns covers more than one cell, so finding the window is
            // not enough: the cell must also be the block's first one.
            EXPECT_TRUE(found->isOrigin) << i;
            EXPECT_EQ(found->window, w.cells[i].get()) << i;
        }
    }
}

TEST(RodaduGrid, ComplexGridSizesAndPadding) {
    Windows w(3);
    // The two arguments are margins around the whole grid, not gaps between cells. The width left
    // is 320 - 2 * 10 = 300, or 100 for each of three columns, and the height is 110 - 2 * 5 =
    // 100. The third window thus starts at 100 + 10 + 200 = 310.
    ComplexGridLayouter grid(10.0f, 5.0f);
    for (auto& cell : w.cells) grid.addWindow(cell.get());
    Cell container;
    container.setPosition(Point(100, 50)).setSize(Point(320, 110));
    grid.arrange(&container);
    EXPECT_EQ(place(*w.cells[0]), "110,55 100x100");
    EXPECT_EQ(place(*w.cells[2]), "310,55 100x100");
    // A padded block over two columns; the second window continues after it.
    Windows v(2);
    ComplexGridLayouter spans;
    // The last two arguments are this block's own padding, taken off on both sides. The columns
    // come out as 50, 75 and 75, so the block covers 125 x 40 and the window gets 125 - 6 = 119 by
    // 40 - 4 = 36 at 3,2. The next window starts at 125, unaffected by that padding.
    spans.add(v.cells[0].get(), ComplexGridCellInfo(ComplexGridCellInfo::kAutomatic, 0, 2, 1, 3.0f, 2.0f));
    spans.addWindow(v.cells[1].get());
    spans.setColumnWidths({50.0f, 0.0f});
    container.setPosition(Point(0, 0)).setSize(Point(200, 40));
    spans.arrange(&container);
    EXPECT_EQ(place(*v.cells[0]), "3,2 119x36");
    EXPECT_EQ(place(*v.cells[1]), "125,0 75x40");
    // A later block over an earlier window's first cell leaves that window alone.
    Windows u(2);
    ComplexGridLayouter over;
    over.add(u.cells[0].get(), ComplexGridCellInfo(1, 0));
    // Starts in column 0, which is free, but its span of 2 also covers column 1, where the first
    // window was put. The later block takes the cell over, and the earlier window is then not
    // placed.
    over.add(u.cells[1].get(), ComplexGridCellInfo(0, 0, 2));
    over.arrange(&container);
    EXPECT_EQ(u.cells[0]->moves, 0);
    EXPECT_EQ(place(*u.cells[1]), "0,0 200x40");
}

TEST(RodaduGrid, ComplexGridListsAndAssertions) {
    ComplexGridLayouter grid;
    grid.setColumnWidths({1, 2, 3, 4, 5});
    // A shorter list replaces only the leading entries; 4 and 5 survive from the first call. An
    // index past the configured entries reads as 0, the value that marks an automatic size.
    grid.setColumnWidths({7, 8, 9});
    const std::vector<float> expected = {7, 8, 9, 4, 5, 0};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(grid.columnWidth(i), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(grid.rowHeight(3), 0.0f);
    struct Bad {
        std::function<void()> call;
        const char* message;
    };
    // A valid LayoutInfo whose type() differs from the one the complex grid accepts, so that add()
    // is refused by its type check and not by the values inside.
    struct OtherInfo : Rodad::LayoutInfo {
        std::string type() const override { return "Other"; }
    };
    Cell cell;
    // The whole message is compared, including the file name and the number at its end, and
    // "failed" runs straight into "filename" with no space. Rewording an assertion in the layouter
    // therefore means changing these texts too.
    const std::vector<Bad> bad = {
        {[&] { grid.columnWidth(-1); },
         "Assertion <index >= 0> failedfilename: Engine/GUI/RodadU/libs/rodadu/ComplexGridLayouter   line: 77"},
        {[&] { grid.rowHeight(-1); },
         "Assertion <index >= 0> failedfilename: Engine/GUI/RodadU/libs/rodadu/ComplexGridLayouter   line: 91"},
        {[&] { grid.add(&cell, OtherInfo()); },
         "Assertion <inf.type() == \"ComplexGridCellInfo\"> failedfilename: "
         "Engine/GUI/RodadU/libs/rodadu/ComplexGridLayouter   line: 117"},
    };
    for (const Bad& b : bad) {
        try {
            b.call();
            ADD_FAILURE() << "no throw: " << b.message;
        } catch (const Rodad::Core::StandardException& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
    // The refused window was not added.
    Cell container;
    // Refusal must come before the window is stored. Had add() kept the pointer and then thrown,
    // this arrangement would move the window.
    container.setSize(Point(100, 100));
    grid.arrange(&container);
    EXPECT_EQ(cell.moves, 0);
}

// The cells are kept between arrangements: a window added or removed after
// one is placed or left alone by the next, as if all were built anew.
TEST(RodaduGrid, ComplexGridFollowsWindowsAddedAndRemovedBetweenArrangements) {
    Windows w(3);
    Cell container;
    container.setSize(Point(300, 100));
    ComplexGridLayouter grid;
    grid.add(w.cells[0].get(), ComplexGridCellInfo(0, 0));
    grid.add(w.cells[1].get(), ComplexGridCellInfo(1, 0));
    grid.arrange(&container);
    EXPECT_EQ(place(*w.cells[1]), "150,0 150x100");
    EXPECT_EQ(grid.columnCount(), 2u);
    // The column count grows from 2 to 3 after an arrangement, so the shares must be recomputed:
    // 300 / 2 = 150 becomes 300 / 3 = 100, and the second window moves from 150 to 100.
    grid.add(w.cells[2].get(), ComplexGridCellInfo(2, 0));
    grid.arrange(&container);
    EXPECT_EQ(grid.columnCount(), 3u);
    EXPECT_EQ(place(*w.cells[1]), "100,0 100x100");
    EXPECT_EQ(place(*w.cells[2]), "200,0 100x100");
    grid.removeWindow(w.cells[0].get());
    // Read after the removal and before the next arrangement, so that only a move made by that
    // arrangement would change the count.
    const int32_t moves = w.cells[0]->moves;
    grid.arrange(&container);
    EXPECT_EQ(w.cells[0]->moves, moves) << "a removed window is not placed";
    // The removed window's cell is gone, but its column still counts: the window fixed in column 2
    // stays at 200, which needs the empty column 0 to keep its 100.
    EXPECT_EQ(grid.cellAt(0, 0), nullptr);
    EXPECT_EQ(grid.cellAt(0, 2)->window, w.cells[2].get());
    // Arranging again with nothing changed gives the same places.
    grid.arrange(&container);
    EXPECT_EQ(place(*w.cells[2]), "200,0 100x100");
}

// The shared sizes against a closed form: fixed entry i is
// min(c_i, max(0, L - sum of the fixed before it)); each automatic one gets
// (L - min(L, sum of fixed)) / A when that leaves more than a unit each.
TEST(RodaduGrid, ComplexGridWidthsMatchAClosedForm) {
    struct Case {
        std::vector<float> configured;
        float available;
        uint32_t count;
    };
    // Two cases probe the limits. In {198, 0} over 200 with 4 entries, 2 units remain for 3
    // automatic columns, which is not more than a unit each, so they get 0. In {40, 40, 40} over
    // 100 the last fixed entry is cut to the 20 that remain.
    const std::vector<Case> cases = {
        {{50, 0}, 200, 3},
        {{150, 150}, 200, 2},
        {{}, 300, 3},
        {{198, 0}, 200, 4},
        {{10, 0, 30}, 100, 5},
        {{0, 0}, 7, 2},
        {{40, 40, 40}, 100, 3},
        {{25}, 90.5f, 8},
        // The options window's columns and rows in its 668 x 552 client.
        {{150, 0}, 668, 2},
        {{44, 0, 232, 36, 36, 36}, 552, 6},
    };
    std::string script = "cases = [\n";
    std::ostringstream mine;
    for (const Case& c : cases) {
        script += "  ([";
        for (float f : c.configured) script += std::to_string(f) + ",";
        script += "], " + std::to_string(c.available) + ", " + std::to_string(c.count) + "),\n";
        for (float f : ComplexGridLayouter::resolve(c.configured, c.available, c.count)) mine << f << " ";
        mine << "\n";
    }
    // In the script 0 is falsy and marks an automatic entry, which becomes None in the list of
    // fixed sizes. None is kept apart from 0.0 because a fixed entry may be cut down to 0.0 and
    // must then stay 0 rather than receive a share. Entries beyond the configured list count as
    // automatic: {50, 0} with 3 entries has two, each (200 - 50) / 2 = 75.
    script +=
        "]\n"
        "for conf, L, N in cases:\n"
        "    fixed = [min(v, max(0.0, L - sum(x for x in conf[:i] if x))) if v else None\n"
        "             for i, v in enumerate(conf)]\n"
        "    S = min(L, sum(x for x in conf if x))\n"
        "    A = conf.count(0) + N - len(conf)\n"
        "    share = (L - S) / A if A > 0 and L - S > A else 0.0\n"
        "    out = [share if v is None else v for v in fixed] + [share] * max(0, N - len(conf))\n"
        "    print(' '.join(repr(v) for v in out))\n";
    TempFolder folder("rodadu_grid");
    folder.write("widths.py", script);
    const std::string command =
        std::string(RODADU_PYTHON) + " " + (folder / "widths.py") + " > " + (folder / "out.txt");
    // A script that fails to run stops the test here, with its source in the message, instead of
    // showing up later as missing lines.
    ASSERT_EQ(std::system(command.c_str()), 0) << script;
    std::istringstream python(folder.read("out.txt"));
    std::istringstream ours(mine.str());
    std::string a, b;
    size_t lines = 0;
    while (std::getline(ours, a)) {
        ASSERT_TRUE(std::getline(python, b)) << lines;
        std::istringstream x(a), y(b);
        float u = 0, v = 0;
        size_t n = 0;
        while (x >> u) {
            ASSERT_TRUE(y >> v) << "case " << lines;
            // The stream prints floats with six significant digits while Python computes in
            // doubles, so 65.5 / 7 reads 9.35714 against 9.357142857. The tolerance absorbs that
            // difference.
            EXPECT_NEAR(u, v, 1e-3f) << "case " << lines << " entry " << n++;
        }
        EXPECT_FALSE(y >> v) << "case " << lines << " has more entries in Python";
        ++lines;
    }
    EXPECT_EQ(lines, cases.size());
    // Two results are also pinned as exact literals, so an error shared by both formulas would
    // still be noticed.
    EXPECT_EQ(ComplexGridLayouter::resolve({50, 0}, 200, 3), std::vector<float>({50, 75, 75}));
    EXPECT_EQ(ComplexGridLayouter::resolve({150, 150}, 200, 2), std::vector<float>({150, 50}));
}

}  // namespace
