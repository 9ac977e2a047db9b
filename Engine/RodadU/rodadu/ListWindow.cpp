/*
 * Draws lists made of equally high lines and keeps their selection, highlight and contents in
 * step. A list's draw picks its look, makes itself the owner and hands over its rectangle; the
 * look then walks the visible lines and calls drawEntry for each, which reads text and state back
 * from the owner. Lists without their own description draw through the scheme's, so the owner has
 * to be set right before each draw. Adding or removing lines ends with updateScrollRange, and
 * removal also goes through lineRemoved to correct the stored indices.
 */
#include "rodadu/ListWindow.h"

#include <algorithm>
#include <cmath>

#include "rodadu/BasicButton.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

const char kListUnit[] = "Engine/GUI/RodadU/libs/rodadu/ListWindow";
const char kBoxUnit[] = "Engine/GUI/RodadU/libs/rodadu/ListBox";
const char kListWindowControlUnit[] = "Engine/GUI/RodadU/libs/rodadu/ListControl";
constexpr int kAboveLine = 202;

Core::XMLRegistration<ListBoxDesc> listBoxRegistration("ListBoxDesc");
Core::XMLRegistration<ListControlDesc> listControlRegistration("ListControlDesc");

const float kListWindowWhiteFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

using Core::Point;
using Core::Rectangle;
using Core::UTF8String;

ListWindowDesc::ListWindowDesc()
    : background_(new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f))),
      border_(new RectangleDesc(RectangleDesc::NORMAL)),
      textDesc_(new TextDesc()) {}

ListWindowDesc::~ListWindowDesc() {
    delete background_;
    delete border_;
    delete textDesc_;
}

// The lines are drawn between setting and clearing the clip rectangle, while the background comes
// before it and the border after it. The colour goes back to white at the end so that later
// drawing is not tinted.
void ListWindowDesc::draw(const Rectangle& area) {
    if (!owner_) return;
    if (textDesc_) textDesc_->setHorizontalAlignment(TextDesc::LEFT);
    if (background_) background_->draw(area);
    Renderer* r = Renderer::current();
    if (r) r->setClipRectangle(area);
    // Lines of no height are not drawn.
    const float h = owner_->lineHeight();
    if (h > 0.0f) {
        const int32_t first = owner_->firstVisibleLine();
        const int32_t fit = static_cast<int32_t>(std::trunc(area.height() / h));
        const int32_t last = std::min(first + fit, owner_->numberOfLines());
        // Lines stop where the scroll bar's width begins, so marks do not run under it.
        const float right = area.right() - owner_->scrollBar()->size().x();
        float y = owner_->position().y();
        for (int32_t i = first; i < last; ++i, y += h) {
            drawEntry(i, Rectangle(Point(area.x(), y), Point(right, y + h)));
        }
    }
    if (r) r->clearClipRectangle();
    if (border_) border_->draw(area);
    if (r) r->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
}

// Leaves the text colour changed. Callers save the colour beforehand and put it back after drawing
// the text.
void ListWindowDesc::drawMarked(const Rectangle& line, const GColor& fill, const GColor& textColor) {
    if (Renderer* r = Renderer::current()) {
        r->setColor(fill);
        r->drawRectangle(line.topLeft(), line.topLeft() + line.size(), true, kListWindowWhiteFactor);
    }
    if (textDesc_) textDesc_->setColor(textColor);
}

// Rounded up to a whole unit, so a text height of 13 with spacing 1.1 gives 15. Without a text
// description the height is 0, a case that draw and lineAtPoint both test for.
float ListWindow::lineHeight() const {
    return static_cast<float>(std::ceil(static_cast<double>(textHeight() * lineSpacing())));
}

// Here y counts from the top of the first visible line. With lines of 15 and firstVisibleLine 2, y
// = 47 gives 3 + 2 = 5. A point below the last line yields the last line, and an empty list yields
// -1.
int32_t ListWindow::lineAtPoint(const Point& p) const {
    if (p.y() < 0.0f) throw Core::StandardException(Core::assertionText("p.y() >= 0.0f", kListUnit, kAboveLine));
    const float h = lineHeight();
    // Lines of no height are hit nowhere.
    if (!(h > 0.0f)) return -1;
    const int32_t line = static_cast<int32_t>(std::trunc(p.y() / h)) + firstVisibleLine();
    return line >= numberOfLines() ? numberOfLines() - 1 : line;
}

// An index out of range clears the selection. DESELECTED is sent while selectedLine_ still holds
// the old index, and SELECTED after the new one is stored, so a handler that asks the list sees
// the matching state. The old index may be -1 when nothing was selected, and handlers must accept
// that.
void ListWindow::selectLine(int32_t index) {
    if (index < 0 || index >= numberOfLines()) {
        const SelectionMessage deselected(Message::DESELECTED, selectedLine_);
        processMessage(deselected);
        selectedLine_ = -1;
        return;
    }
    if (index == selectedLine_) return;
    const SelectionMessage deselected(Message::DESELECTED, selectedLine_);
    processMessage(deselected);
    selectedLine_ = index;
    const SelectionMessage selected(Message::SELECTED, index);
    processMessage(selected);
}

// The signal follows the selection change and is also emitted when the line was selected already,
// a case in which selectLine sends no message.
void ListWindow::pickEntry(int32_t index) {
    selectLine(index);
    lineSelected.emit(index);
}

void ListWindow::lineRemoved(int32_t index) {
    if (index == selectedLine_) {
        selectLine(-1);
    } else if (index < selectedLine_) {
        --selectedLine_;
    }
    if (highlightedLine_ >= numberOfLines()) highlightedLine_ = numberOfLines() - 1;
}

void ListBoxDesc::drawEntry(int32_t index, const Rectangle& line) {
    ListBox* box = static_cast<ListBox*>(owner_);
    if (!textDesc_) return;
    textDesc_->setText(box->stringAt(index));
    Rectangle textArea = line;
    textArea.translate(Point(2.0f, 0.0f));
    const GColor kept = textDesc_->color();
    // The order sets the priority: a deactivated line gets neither the selection nor the highlight
    // bar, and selection wins over highlight.
    if (!box->isActivated(index)) {
        textDesc_->setColor(deactivatedTextColor_);
    } else if (index == box->selectedLine()) {
        drawMarked(line, selectionColor_, selectedTextColor_);
    } else if (index == box->highlightedLine()) {
        drawMarked(line, highlightColor_, highlightedTextColor_);
    }
    textDesc_->draw(textArea);
    textDesc_->setColor(kept);
}

ListBox::ListBox(Window* parent, const Rectangle& area) : ListWindow(parent, area) {
    setSize(area.size());
    setPosition(Point(area.x(), area.y() + area.height()));
}

// strings_ and activated_ run in parallel, one entry per line, so each change must touch both.
void ListBox::addString(const UTF8String& text, bool activated) {
    strings_.push_back(text);
    activated_.push_back(activated);
    updateScrollRange();
}

// An invalid index removes nothing. Both lists are erased before lineRemoved, which relies on the
// new count.
void ListBox::removeString(int32_t index) {
    if (index >= 0 && index < numberOfLines()) {
        strings_.erase(strings_.begin() + index);
        activated_.erase(activated_.begin() + index);
        lineRemoved(index);
    }
    updateScrollRange();
}

void ListBox::clear() {
    // Deselecting comes first, while the strings still exist, so a handler of DESELECTED can still
    // look up the old line.
    selectLine(-1);
    strings_.clear();
    activated_.clear();
    setHighlightedLine(-1);
    updateScrollRange();
}

UTF8String ListBox::stringAt(int32_t index) const {
    return index >= 0 && index < numberOfLines() ? strings_[static_cast<size_t>(index)] : UTF8String();
}

// Gives the first match when strings repeat, and throws when there is none.
int32_t ListBox::indexOf(const UTF8String& text) const {
    for (size_t i = 0; i < strings_.size(); ++i) {
        if (strings_[i].bytes() == text.bytes()) return static_cast<int32_t>(i);
    }
    throw Core::StandardException(Core::errorText("Tried to get the index of an invalid string", kBoxUnit, 276));
}

bool ListBox::contains(const UTF8String& text) const {
    return std::find(strings_.begin(), strings_.end(), text) != strings_.end();
}

// An index out of range counts as deactivated.
bool ListBox::isActivated(int32_t index) const {
    return index >= 0 && index < numberOfLines() && activated_[static_cast<size_t>(index)];
}

void ListBox::activateAll() { std::fill(activated_.begin(), activated_.end(), true); }

ListBoxDesc& ListBox::look() const { return desc_ ? *desc_ : schemeForDefaults().listBoxDesc_; }

float ListBox::textHeight() const {
    TextDesc* t = look().textDesc();
    return t ? t->textHeight() : 0.0f;
}

// Keeps the name for reloadDescription. From the first call on, the list has its own description
// and look no longer falls back to the scheme's.
void ListBox::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new ListBoxDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

// Without an earlier loadDescription there is no name to reload, and the list stays with the
// scheme's look.
void ListBox::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new ListBoxDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void ListBox::draw() {
    ListBoxDesc& d = look();
    d.setOwner(this);
    d.draw(rectangle());
    scrollBar()->render();
}

// The base draw returns quietly without an owner, so the owner is tested again here. Separators
// stand at the running sum of the widths: columns of 50, 30 and 20 give lines at 50 and 80, with
// none after the last column.
void ListControlDesc::draw(const Rectangle& area) {
    ListWindowDesc::draw(area);
    ListControl* control = static_cast<ListControl*>(owner_);
    Renderer* r = Renderer::current();
    if (!control || !r) return;
    r->setColor(separatorColor_);
    r->setLineWidth(separatorWidth_);
    float x = control->columnWidth(0);
    for (int32_t i = 1; i < control->numberOfColumns(); ++i) {
        r->drawLine(Point(area.x() + x, area.y()), Point(area.x() + x, area.y() + area.height()));
        x += control->columnWidth(i);
    }
}

void ListControlDesc::drawEntry(int32_t index, const Rectangle& line) {
    ListControl* control = static_cast<ListControl*>(owner_);
    if (!textDesc_) return;
    const ListControl::Row& row = control->row(index);
    Rectangle textArea = line;
    textArea.translate(Point(2.0f, 0.0f));
    const GColor kept = textDesc_->color();
    if (index == control->selectedLine()) {
        drawMarked(line, selectionColor_, selectedTextColor_);
    } else if (index == control->highlightedLine()) {
        drawMarked(line, highlightColor_, highlightedTextColor_);
    } else if (row.color[0] != -1.0f) {
        if (Renderer* r = Renderer::current()) {
            r->setColor(GColor(row.color[0], row.color[1], row.color[2], row.color[3]));
            r->drawRectangle(line.topLeft(), line.topLeft() + line.size(), true, kListWindowWhiteFactor);
        }
    }
    // Indexing the cells by column relies on addRow having sized them to the column count. The
    // text area moves on by each column's width but is not narrowed to it.
    for (int32_t i = 0; i < control->numberOfColumns(); ++i) {
        textDesc_->setText(row.cells[static_cast<size_t>(i)]);
        textDesc_->draw(textArea);
        textArea.translate(Point(control->columnWidth(i), 0.0f));
    }
    textDesc_->setColor(kept);
}

// Needs listControl_, which addRow sets, to know the number of columns.
void ListControl::Row::setCell(int32_t aColumn, const UTF8String& text) {
    if (!(aColumn >= 0 && aColumn < listControl_->numberOfColumns())) {
        throw Core::StandardException(
            Core::assertionText("aColumn < listControl_.numberOfColumns()", kListWindowControlUnit, 101));
    }
    cells[static_cast<size_t>(aColumn)] = text;
}

// There is at least one column, even for a count of 0 or less, because updateColumnWidths writes
// to the last entry. The widths of 1 are placeholders until that method runs.
ListControl::ListControl(Window* parent, const Rectangle& area, int32_t columns)
    : ListWindow(parent, area), columnWidths_(static_cast<size_t>(std::max(columns, 1)), 1.0f) {
    setPosition(Point(area.x(), area.y() + area.height()));
    setSize(area.size());
}

void ListControl::addRow(const std::vector<UTF8String>& texts) {
    if (!(static_cast<int32_t>(texts.size()) <= numberOfColumns())) {
        throw Core::StandardException(
            Core::assertionText("strings.size() <= numberOfColumns()", kListWindowControlUnit, 96));
    }
    // Passes -1 as the colour, which drawEntry takes as no fill.
    addRow(texts, -1.0f, -1.0f, -1.0f, -1.0f);
}

// Fewer texts than columns are fine: the remaining cells stay empty. More would overrun the copy
// below, so they are refused first.
void ListControl::addRow(const std::vector<UTF8String>& texts, float red, float green, float blue, float alpha) {
    if (!(static_cast<int32_t>(texts.size()) <= numberOfColumns())) {
        throw Core::StandardException(
            Core::assertionText("strings.size() <= numberOfColumns()", kListWindowControlUnit, 135));
    }
    Row row;
    row.color[0] = red, row.color[1] = green, row.color[2] = blue, row.color[3] = alpha;
    row.listControl_ = this;
    row.cells.resize(columnWidths_.size());
    std::copy(texts.begin(), texts.end(), row.cells.begin());
    rows_.push_back(row);
    updateScrollRange();
}

void ListControl::removeRow(int32_t index) {
    if (index >= 0 && index < numberOfLines()) {
        rows_.erase(rows_.begin() + index);
        lineRemoved(index);
    }
    updateScrollRange();
}

// The reference points into rows_, so do not hold it across addRow or removeRow, which can move
// the rows.
ListControl::Row& ListControl::row(int32_t index) {
    if (index < 0 || index >= numberOfLines()) {
        throw Core::StandardException(Core::errorText("Tried to access the row of a ListControl with an invalid index",
                                                      kListWindowControlUnit, 313));
    }
    return rows_[static_cast<size_t>(index)];
}

// Turns off the equal split for good, but the last width given here lasts only until the next
// updateColumnWidths, which computes it anew.
void ListControl::setColumnWidths(const std::vector<float>& widths) {
    if (!(static_cast<int32_t>(widths.size()) == numberOfColumns())) {
        throw Core::StandardException(
            Core::assertionText("widths.size() == numberOfColumns()", kListWindowControlUnit, 192));
    }
    columnWidths_ = widths;
    equalWidths_ = false;
}

// The last column takes what the others leave of the width less 2, including the rounding rest.
// With W = 202 and 3 equal columns, floor(200 / 3) = 66 goes to the first two and 68 to the last.
// With given widths of 50 and 60 the last gets 90.
void ListControl::updateColumnWidths() {
    const float W = size().x();
    const size_t n = columnWidths_.size();
    if (equalWidths_) {
        const float w = std::floor((W - 2.0f) / static_cast<float>(n));
        for (size_t i = 0; i + 1 < n; ++i) columnWidths_[i] = w;
    }
    float sum = 0.0f;
    for (size_t i = 0; i + 1 < n; ++i) sum += columnWidths_[i];
    columnWidths_[n - 1] = W - 2.0f - sum;
}

void ListControl::onResize() {
    layoutScrollBar();
    updateColumnWidths();
}

// Does nothing while the whole content fits in the visible part.
void ListControl::scrollDownOneLine() {
    if (contentExtent() > visibleExtent()) scrollBar()->increment();
}

ListControlDesc& ListControl::look() const { return desc_ ? *desc_ : schemeForDefaults().listControlDesc_; }

float ListControl::textHeight() const {
    TextDesc* t = look().textDesc();
    return t ? t->textHeight() : 0.0f;
}

// The name is stored before loading, so reloadDescription can use it even if this load throws.
void ListControl::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new ListControlDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void ListControl::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new ListControlDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void ListControl::draw() {
    ListControlDesc& d = look();
    d.setOwner(this);
    d.draw(rectangle());
    scrollBar()->render();
    // The separators and the scroll bar may have left another colour set, so white is restored
    // once more.
    if (Renderer* r = Renderer::current()) r->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace Rodad
