// The lists: line metrics, hits, selection messages and signals, the list
// box's strings and removals, the list control's columns and rows, and
// lines of no height.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rodadu/ComboBox.h"
#include "rodadu/ListWindow.h"
#include "rodadu/MultiList.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/TextRenderer.h"
#include "rodadu/core/StandardException.h"
#include "RodaduTestSupport.h"

using Rodad::ListBox;
using Rodad::ListControl;
using Rodad::Core::Point;
using Rodad::Core::Rectangle;
using Rodad::Core::UTF8String;

namespace {

// Lets a test choose the text height, from which the lists derive their line heights, hits and
// scroll ranges. The fixture installs it as the renderer maker; the tests then build a window on
// the stack, feed it mouse input through the manager or call it directly, and compare logged
// events and recorded draw calls with expected text. The height is static because the renderers
// are created by the library through the maker, out of a test's reach. It is therefore shared
// between tests and must be set again before each one.
class HeightTextRenderer : public Rodad::FixedMetricTextRenderer {
public:
    using FixedMetricTextRenderer::FixedMetricTextRenderer;
    float height() const override { return lineHeight; }
    static float lineHeight;
};
float HeightTextRenderer::lineHeight = 12.0f;

class RodaduList : public RodaduTest::GuiTest {
protected:
    void SetUp() override {
        // Puts back the value that the tests with heights of 0 and 10 leave behind. This and the
        // maker come before the base SetUp(), so that what it builds already uses them.
        HeightTextRenderer::lineHeight = 12.0f;
        Rodad::setTextRendererMaker(
            [](const std::string& file, int32_t height) { return new HeightTextRenderer(file, height); });
        GuiTest::SetUp();
        manager_->resetPropertyScheme(0);
    }
    void TearDown() override {
        // The base is torn down while the maker is still installed; only then is the maker
        // cleared, so that it does not leak into tests of other fixtures.
        GuiTest::TearDown();
        Rodad::setTextRendererMaker(nullptr);
    }
};

// Selection messages and signals of a list.
struct ListWindowLog : Rodad::SlotHolder, Rodad::MessageListener {
    std::vector<std::string> seen;
    bool processMessage(const Rodad::Message& m, Rodad::Window&) override {
        if (m.type() == Rodad::Message::SELECTED || m.type() == Rodad::Message::DESELECTED) {
            // The cast to SelectionMessage is valid only because the type was tested just above. A
            // deselection carries the index that was selected before, which is -1 when there was
            // none.
            seen.push_back((m.type() == Rodad::Message::SELECTED ? "on " : "off ") +
                           std::to_string(static_cast<const Rodad::SelectionMessage&>(m).index()));
        }
        return false;
    }
    void onLine(int32_t i) { seen.push_back("line " + std::to_string(i)); }
    void onClicked() { seen.push_back("clicked"); }
    void watch(Rodad::ListWindow& list) {
        list.addMouseListener(this);
        list.lineSelected.connect(this, &ListWindowLog::onLine);
        list.clicked.connect(this, &ListWindowLog::onClicked);
    }
    // Empties the log as it reads it, so each comparison covers just the events since the previous
    // call.
    std::string take() {
        std::string out;
        for (const std::string& s : seen) out += (out.empty() ? "" : ", ") + s;
        seen.clear();
        return out;
    }
};

TEST_F(RodaduList, LineMetricsAndHits) {
    // A rectangle is given by two corners, and the window's position is the left edge with the
    // larger y: (10, 20) and (110, 70) give position 10,70 and size 100x50. Later tests use
    // corners from a negative y up to 0 so that the window sits at 0,0 and mouse coordinates equal
    // local ones.
    ListBox box(nullptr, Rectangle(Point(10, 20), Point(110, 70)));
    EXPECT_EQ(RodaduTest::text(box.position()), RodaduTest::text(Point(10, 70)));
    EXPECT_EQ(RodaduTest::text(box.size()), RodaduTest::text(Point(100, 50)));
    // ceil(12 * 1.325) = 16.
    EXPECT_EQ(box.lineHeight(), 16.0f);
    EXPECT_EQ(box.contentExtent(), 8.0f);
    EXPECT_EQ(box.lineAtPoint(Point(5, 5)), -1);
    for (const char* s : {"a", "b", "c"}) box.addString(UTF8String(s));
    // Three lines add two line heights, not three, to the 8 an empty list has: 8 + 2 * 16 = 40,
    // which is also the scroll bar's maximum.
    EXPECT_EQ(box.contentExtent(), 8.0f + 32.0f);
    EXPECT_EQ(box.scrollBar()->maximum(), 40);
    // The line is y divided by 16, rounded down, and held to the last line: 15.9 gives 0, 40 gives
    // 2, and 400 gives 2 as well instead of 25. An empty list answers -1, whereas a negative y
    // throws.
    const std::vector<std::pair<float, int32_t>> hits = {{0, 0}, {15.9f, 0}, {16, 1}, {40, 2}, {400, 2}};
    for (const auto& hit : hits) EXPECT_EQ(box.lineAtPoint(Point(5, hit.first)), hit.second) << hit.first;
    EXPECT_THROW(box.lineAtPoint(Point(5, -1)), Rodad::Core::StandardException);
    // The scroll bar along the right edge.
    EXPECT_EQ(RodaduTest::text(box.scrollBar()->rectangle()), "94,70,16,50");
}

TEST_F(RodaduList, SelectionMessagesAndSignals) {
    ListBox box(nullptr, Rectangle(Point(0, -100), Point(100, 0)));
    for (const char* s : {"a", "b", "c"}) box.addString(UTF8String(s));
    manager_->addWindow(&box);
    ListWindowLog log;
    log.watch(box);
    // Selecting -1 with nothing selected still sends a deselection for -1, but no selection and no
    // line signal.
    box.selectLine(-1);
    EXPECT_EQ(log.take(), "off -1");
    manager_->onMouseMove(20, 20);
    EXPECT_EQ(box.highlightedLine(), 1);
    manager_->onMouseButtonDown(0, 20, 20);
    EXPECT_EQ(log.take(), "off -1, on 1, line 1");
    manager_->onMouseButtonUp(0, 20, 20);
    EXPECT_EQ(log.take(), "clicked");
    // The selected line again: nothing but the click.
    clock_ += 1.0;
    manager_->onMouseButtonDown(0, 20, 20);
    manager_->onMouseButtonUp(0, 20, 20);
    EXPECT_EQ(log.take(), "clicked");
    // Below the last line: the last.
    clock_ += 1.0;
    manager_->onMouseButtonDown(0, 20, 90);
    EXPECT_EQ(log.take(), "off 1, on 2, line 2");
    manager_->onMouseButtonUp(0, 20, 90);
    // Over the scroll bar the highlight stays.
    box.setHighlightedLine(0);
    manager_->onMouseMove(95, 30);
    EXPECT_EQ(box.highlightedLine(), 0);
    // The log is declared after the box and destroyed before it, so it is unregistered first. The
    // box in turn leaves the manager, which belongs to the fixture and outlives it.
    box.removeMouseListener(&log);
    manager_->removeWindow(&box);
}

TEST_F(RodaduList, ListBoxStringsAndRemovals) {
    ListBox box(nullptr, Rectangle(Point(0, 0), Point(100, 50)));
    for (const char* s : {"a", "B", "b", "a", "c"}) box.addString(UTF8String(s));
    // The search compares case and returns the first match: "a" is at 0 although 3 holds it too,
    // and "b" is found at 2, past the "B" at 1. Reading an index out of range yields an empty
    // string or false, while searching for an unknown string throws.
    EXPECT_EQ(box.indexOf(UTF8String("a")), 0);
    EXPECT_EQ(box.indexOf(UTF8String("b")), 2);
    EXPECT_TRUE(box.contains(UTF8String("B")));
    EXPECT_EQ(box.stringAt(-1).bytes(), "");
    EXPECT_EQ(box.stringAt(5).bytes(), "");
    EXPECT_FALSE(box.isActivated(9));
    try {
        box.indexOf(UTF8String("z"));
        ADD_FAILURE();
    } catch (const Rodad::Core::StandardException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Tried to get the index of an invalid stringfilename: Engine/GUI/RodadU/libs/rodadu/ListBox   line: "
                  "276");
    }
    ListWindowLog log;
    box.addMouseListener(&log);
    box.selectLine(3);
    log.take();
    // A line above the selection goes: the selection moves with its line.
    box.removeString(1);
    EXPECT_EQ(box.selectedLine(), 2);
    EXPECT_EQ(box.stringAt(box.selectedLine()).bytes(), "a");
    EXPECT_EQ(log.take(), "");
    // Here the selected line itself is removed, so the selection is dropped and a deselection is
    // sent with the index it had, 2.
    box.removeString(2);
    EXPECT_EQ(box.selectedLine(), -1);
    EXPECT_EQ(log.take(), "off 2");
    // An index past the end is ignored; the three remaining lines stay.
    box.removeString(40);
    EXPECT_EQ(box.numberOfLines(), 3);
    box.clear();
    EXPECT_EQ(box.numberOfLines(), 0);
    EXPECT_EQ(box.scrollBar()->maximum(), 8);
    // An empty list keeps a range and draws.
    EXPECT_GE(box.scrollBar()->maximum(), box.scrollBar()->minimum() + 1);
    EXPECT_NO_THROW(box.draw());
    box.removeMouseListener(&log);
}

TEST_F(RodaduList, DeactivatedSelectedLineShowsNoSelection) {
    ListBox box(nullptr, Rectangle(Point(0, -50), Point(100, 0)));
    box.addString(UTF8String("a"), false);
    box.addString(UTF8String("b"));
    // Draws afresh and counts the recorded calls that mention "filled". The call list is cleared
    // first so that counts from different draws can be compared.
    auto fills = [&] {
        renderer_->calls.clear();
        box.draw();
        size_t n = 0;
        for (const std::string& c : renderer_->calls) n += c.find("filled") != std::string::npos;
        return n;
    };
    const size_t plain = fills();
    box.selectLine(0);
    // Selecting the deactivated line must not add a fill, while the active line adds exactly one
    // for its selection.
    EXPECT_EQ(fills(), plain);
    box.selectLine(1);
    EXPECT_EQ(fills(), plain + 1);
}

TEST_F(RodaduList, ListControlColumnsAndRows) {
    struct Case {
        float width;
        int32_t columns;
        std::vector<float> set;
        float resized;
        std::vector<float> widths;
    };
    // Two units of the width are not shared out: 202 leaves 200, which gives 66 for each column
    // but the last, and the last takes the remaining 200 - 132 = 68. With set widths a resize
    // changes only the last column: 302 - 2 - 50 - 50 = 200, whatever was configured for it.
    const std::vector<Case> cases = {
        {202, 3, {}, 0, {66, 66, 68}},
        {202, 1, {}, 0, {200}},
        {202, 3, {50, 50, 10}, 302, {50, 50, 200}},
    };
    for (const Case& c : cases) {
        ListControl list(nullptr, Rectangle(Point(0, 0), Point(c.width, 100)), c.columns);
        if (!c.set.empty()) list.setColumnWidths(c.set);
        if (c.resized > 0) list.setSize(Point(c.resized, 100));
        for (int32_t i = 0; i < c.columns; ++i) EXPECT_EQ(list.columnWidth(i), c.widths[static_cast<size_t>(i)]) << i;
    }
    ListControl list(nullptr, Rectangle(Point(0, 0), Point(202, 100)), 3);
    // A row with fewer cells than columns is filled up with empty ones, so cell 2 can be read. A
    // row with more cells throws and is not added.
    list.addRow({UTF8String("a")});
    EXPECT_EQ(list.row(0).cells[2].bytes(), "");
    EXPECT_THROW(list.addRow({"a", "b", "c", "d"}), Rodad::Core::StandardException);
    EXPECT_EQ(list.numberOfLines(), 1);
    try {
        list.row(-1);
        ADD_FAILURE();
    } catch (const Rodad::Core::StandardException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Tried to access the row of a ListControl with an invalid indexfilename: "
                  "Engine/GUI/RodadU/libs/rodadu/ListControl   line: 313");
    }
    EXPECT_THROW(list.row(0).setCell(3, UTF8String("x")), Rodad::Core::StandardException);
    // Three widths are required for three columns; unlike the rows, a shorter list is refused
    // here.
    EXPECT_THROW(list.setColumnWidths({1, 2}), Rodad::Core::StandardException);
    list.addRow({"b"}, 1, 0, 0, 1);
    list.addRow({"c"});
    list.selectLine(2);
    list.removeRow(0);
    EXPECT_EQ(list.selectedLine(), 1);
    EXPECT_EQ(list.row(1).cells[0].bytes(), "c");
    list.removeRow(1);
    EXPECT_EQ(list.selectedLine(), -1);
    // Two separators, after columns 0 and 1.
    renderer_->calls.clear();
    // The corners used above put the list at y = 100. Moving it to 0,0 makes the separators run
    // from y 0 to 100 at x = 66 and 66 + 66 = 132, as the texts below expect.
    list.setPosition(Point(0, 0));
    list.draw();
    size_t separators = 0;
    for (const std::string& call : renderer_->calls) {
        separators += call == "drawLine (66, 0) (66, 100)" || call == "drawLine (132, 0) (132, 100)";
    }
    EXPECT_EQ(separators, 2u);
}

TEST_F(RodaduList, LinesOfNoHeightDrawAndHitNothing) {
    HeightTextRenderer::lineHeight = 0.0f;
    // SetUp() built the renderer and property scheme with a height of 12. Both are renewed so that
    // the list sees the height of 0.
    Rodad::destroyGuiRenderer();
    ASSERT_TRUE(Rodad::createGuiRenderer(RodaduTest::kRecordingKind));
    manager_->resetPropertyScheme(0);
    ListBox box(nullptr, Rectangle(Point(0, -50), Point(100, 0)));
    EXPECT_EQ(box.lineHeight(), 0.0f);
    EXPECT_NO_THROW(box.addString(UTF8String("a")));
    // With lines of no height the content gives the bar no range of its own, yet the maximum is
    // kept at 1. A hit answers -1 although the list has a line, as there is no height to divide
    // by.
    EXPECT_EQ(box.scrollBar()->maximum(), 1);
    EXPECT_EQ(box.lineAtPoint(Point(5, 5)), -1);
    EXPECT_NO_THROW(box.draw());
}

}  // namespace

namespace {

// Kept apart from the list log because the combo box reports the chosen text and its opening and
// closing through signals of its own; no message listener is needed.
struct ComboLog : Rodad::SlotHolder {
    std::vector<std::string> seen;
    void onString(const UTF8String& s) { seen.push_back("string " + s.bytes()); }
    void onOpened() { seen.push_back("opened"); }
    void onClosed() { seen.push_back("closed"); }
    std::string take() {
        std::string out;
        for (const std::string& s : seen) out += (out.empty() ? "" : ", ") + s;
        seen.clear();
        return out;
    }
};

TEST_F(RodaduList, ComboBoxOpensChoosesAndCloses) {
    Rodad::ComboBox combo(nullptr, Rectangle(Point(10, 20), Point(110, 45)));
    EXPECT_EQ(RodaduTest::text(combo.rectangle()), "10,45,100,25");
    EXPECT_FALSE(combo.list()->isVisible());
    EXPECT_EQ(RodaduTest::text(combo.list()->rectangle()), "10,75,100,30");
    manager_->addWindow(&combo);
    ComboLog log;
    combo.stringSelected.connect(&log, &ComboLog::onString);
    combo.opened.connect(&log, &ComboLog::onOpened);
    combo.closed.connect(&log, &ComboLog::onClosed);
    for (const char* s : {"Low", "High", "Low"}) combo.addString(UTF8String(s));
    // A right press is not taken.
    manager_->onMouseMove(20, 50);
    manager_->onMouseButtonDown(2, 20, 50);
    manager_->onMouseButtonUp(2, 20, 50);
    EXPECT_FALSE(combo.isOpen());
    clock_ += 1.0;
    // The press opens the list, and the release that follows must not close it again. The opened
    // list starts directly below the box, at 45 + 25 = 70.
    manager_->onMouseButtonDown(0, 20, 50);
    EXPECT_EQ(log.take(), "opened");
    manager_->onMouseButtonUp(0, 20, 50);
    combo.draw();
    EXPECT_EQ(RodaduTest::text(combo.list()->rectangle()), "10,70,100,110");
    // A press on the second line chooses it; the release closes the list.
    clock_ += 1.0;
    manager_->onMouseMove(20, 90);
    // The list begins at y = 70, so 90 is 20 units into it, in the second line. The text and
    // signal change on the press; the closing waits for the release.
    manager_->onMouseButtonDown(0, 20, 90);
    EXPECT_EQ(combo.text().bytes(), "High");
    EXPECT_EQ(log.take(), "string High");
    manager_->onMouseButtonUp(0, 20, 90);
    EXPECT_FALSE(combo.isOpen());
    EXPECT_EQ(log.take(), "closed");
    // The first of two equal lines; an unknown text is appended.
    combo.selectString(UTF8String("Low"));
    EXPECT_EQ(combo.selectedIndex(), 0);
    combo.selectString(UTF8String("Ultra"));
    EXPECT_EQ(combo.selectedIndex(), 3);
    EXPECT_EQ(combo.numberOfStrings(), 4);
    log.take();
    // The four lines end at index 3, so 4 is out of range: the choice stays and no signal is sent.
    combo.selectIndex(4);
    EXPECT_EQ(log.take(), "");
    EXPECT_EQ(combo.text().bytes(), "Ultra");
    // Removing a line above the choice keeps the choice on its line.
    combo.removeString(1);
    EXPECT_EQ(combo.selectedIndex(), 2);
    EXPECT_EQ(combo.stringAt(2).bytes(), "Ultra");
    // Removing the chosen line leaves nothing chosen.
    combo.removeString(2);
    EXPECT_EQ(combo.selectedIndex(), -1);
    EXPECT_EQ(combo.numberOfStrings(), 2);
    // Losing the active state closes the list unless the pointer is over it.
    combo.open();
    // The list hangs below y = 70, so this point lies over it and the deactivation must not close
    // it. Otherwise a press on a line could lose the list before the choice is made.
    manager_->onMouseMove(20, 100);
    combo.onDeactivate();
    EXPECT_TRUE(combo.isOpen());
    manager_->setPopupWindow(nullptr);
    manager_->onMouseMove(400, 400);
    combo.onDeactivate();
    EXPECT_FALSE(combo.isOpen());
    manager_->removeWindow(&combo);
}

TEST_F(RodaduList, ComboBoxArrowSizes) {
    // The pairs fit a sixth of the box's height held between 4 and 8: 36 gives 6, 60 would give 10
    // but stops at 8, and 12 would give 2 but is raised to 4.
    const std::vector<std::pair<float, float>> sizes = {{24, 4}, {60, 8}, {36, 6}, {12, 4}};
    for (const auto& size : sizes) {
        Rodad::ComboBox combo(nullptr, Rectangle(Point(0, -size.first), Point(100, 0)));
        renderer_->calls.clear();
        combo.draw();
        // The arrow is centred 10 units from the right edge and points down, as y grows downwards.
        // For a height of 24 the corners are (86, 8), (90, 16) and (94, 8). They are compared as
        // text, so their order matters too.
        const float a = size.second, cx = 90, cy = size.first * 0.5f;
        const std::string triangle = "drawTriangle " + RodaduTest::text(Point(cx - a, cy - a)) + " " +
                                     RodaduTest::text(Point(cx, cy + a)) + " " +
                                     RodaduTest::text(Point(cx + a, cy - a));
        EXPECT_NE(std::find(renderer_->calls.begin(), renderer_->calls.end(), triangle), renderer_->calls.end())
            << size.first;
    }
}

}  // namespace

namespace {

TEST_F(RodaduList, MultiListMetricsAndColumns) {
    // A height of 10 makes the row height 31, which does not divide by 4. The rounding then
    // separates the two row measures checked below.
    HeightTextRenderer::lineHeight = 10.0f;
    Rodad::destroyGuiRenderer();
    ASSERT_TRUE(Rodad::createGuiRenderer(RodaduTest::kRecordingKind));
    manager_->resetPropertyScheme(0);
    Rodad::MultiListControl list(nullptr, Rectangle(Point(10, 20), Point(210, 120)), 3);
    EXPECT_EQ(RodaduTest::text(list.rectangle()), "10,120,200,100");
    EXPECT_EQ(list.rowTextHeight(), 23.0f);
    // Rows are counted with 31 and drawn 28 apart.
    EXPECT_EQ(list.lineHeight(), 31.0f);
    EXPECT_EQ(list.lineHeight1() + list.lineHeight2(), 28.0f);
    for (int i = 0; i < 3; ++i) list.addRow({UTF8String("a")}, {UTF8String("b")});
    renderer_->calls.clear();
    list.draw();
    std::vector<std::string> separators;
    for (const std::string& c : renderer_->calls) {
        if (c.rfind("drawLine", 0) == 0) separators.push_back(c);
    }
    ASSERT_EQ(separators.size(), 3u);
    // q = floor(31 / 4) = 7: the first row's separator at 120 + 28.
    EXPECT_EQ(separators[0], "drawLine (10, 148) (210, 148)");
    EXPECT_EQ(separators[1], "drawLine (10, 176) (210, 176)");
    // The hit test divides by 31, not by the 28 between separators. y = 31 is thus the first value
    // in row 1, although the first separator is drawn at 28.
    EXPECT_EQ(list.rowAtPoint(Point(5, 31)), 1);
    list.setSize(Point(302, 100));
    EXPECT_EQ(list.columnWidth(0), 100.0f);
    EXPECT_EQ(list.columnWidth(2), 100.0f);
    list.setColumnWidths({50, 80, 10});
    // The widths take effect with the next resize for the last column: 302 - 2 - 50 - 80 = 170
    // replaces the configured 10.
    list.setSize(Point(302, 100));
    EXPECT_EQ(list.columnWidth(2), 170.0f);
    EXPECT_THROW(list.addRow({"a", "b", "c", "d"}, {"a"}), Rodad::Core::StandardException);
    EXPECT_THROW(list.addRow({"a"}, {"a", "b", "c", "d"}), Rodad::Core::StandardException);
    // Both text lines of a row need the same number of cells, even when each fits the columns. The
    // three refused calls leave the row count at 3.
    EXPECT_THROW(list.addRow({"a", "b"}, {"a"}), Rodad::Core::StandardException);
    EXPECT_EQ(list.numberOfRows(), 3);
    EXPECT_THROW(list.row(3), Rodad::Core::StandardException);
    // The short form gives the second line the second text's colour.
    const Rodad::GColor c = list.look().textDesc2()->color();
    EXPECT_EQ(list.row(0).secondLineColor_[3], c.alpha());
}

TEST_F(RodaduList, MultiListSelectionTogglesAndFollowsRemovals) {
    Rodad::MultiListControl list(nullptr, Rectangle(Point(0, -200), Point(200, 0)), 2);
    for (int i = 0; i < 6; ++i) list.addRow({UTF8String("r")}, {UTF8String("s")});
    ListWindowLog log;
    list.addMouseListener(&log);
    list.selectRow(2);
    EXPECT_EQ(log.take(), "off -1, on 2");
    // Selecting the selected row again clears it, where the list box keeps its selection and sends
    // nothing. Selecting -1 with nothing selected is silent here, while the list box reports "off
    // -1".
    list.selectRow(2);
    EXPECT_EQ(log.take(), "off 2");
    EXPECT_EQ(list.selectedRow(), -1);
    list.selectRow(-1);
    EXPECT_EQ(log.take(), "");
    list.selectRow(4);
    // Removing row 1 shifts the selection from 4 to 3; removing row 3 then takes the selected row
    // itself and leaves -1.
    list.removeRow(1);
    EXPECT_EQ(list.selectedRow(), 3);
    list.removeRow(3);
    EXPECT_EQ(list.selectedRow(), -1);
    // Four rows remain, so row 3 exists but lies beyond the limit. Selecting it sends only the
    // deselection of -1, and it cannot be highlighted either.
    list.setLastSelectableRow(2);
    log.take();
    list.selectRow(3);
    EXPECT_EQ(log.take(), "off -1");
    EXPECT_EQ(list.selectedRow(), -1);
    list.setHighlightedRow(3);
    EXPECT_EQ(list.highlightedRow(), -1);
    list.removeMouseListener(&log);
}

}  // namespace
