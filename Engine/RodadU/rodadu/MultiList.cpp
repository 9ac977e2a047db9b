#include "rodadu/MultiList.h"

#include <algorithm>
#include <cmath>

#include "rodadu/BasicButton.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

const char kWindowUnit[] = "Engine/GUI/RodadU/libs/rodadu/MultiListWindow";
const char kMultiListControlUnit[] = "Engine/GUI/RodadU/libs/rodadu/MultiListControl";

Core::XMLRegistration<MultiListControlDesc> multiListControlRegistration("MultiListControlDesc");

const float kMultiListWhiteFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

float ceilFloat(float v) { return static_cast<float>(std::ceil(static_cast<double>(v))); }

void fill(const Core::Rectangle& r) {
    if (Renderer* renderer = Renderer::current()) {
        renderer->drawRectangle(r.topLeft(), r.topLeft() + r.size(), true, kMultiListWhiteFactor);
    }
}

}  // namespace

using Core::Point;
using Core::Rectangle;
using Core::UTF8String;

MultiListWindowDesc::MultiListWindowDesc()
    : background_(new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f))),
      border_(new RectangleDesc(RectangleDesc::NORMAL)),
      textDesc_(new TextDesc()),
      textDesc2_(new TextDesc()) {}

void MultiListWindowDesc::clear() {
    delete background_;
    delete border_;
    delete textDesc_;
    delete textDesc2_;
    background_ = border_ = nullptr;
    textDesc_ = textDesc2_ = nullptr;
}

void MultiListWindowDesc::draw(const Rectangle& area) {
    if (!owner_) return;
    if (textDesc_) textDesc_->setHorizontalAlignment(TextDesc::LEFT);
    if (textDesc2_) textDesc2_->setHorizontalAlignment(TextDesc::LEFT);
    if (background_) background_->draw(area);
    Renderer* r = Renderer::current();
    if (!r) return;
    r->setClipRectangle(area);
    const float h1 = owner_->lineHeight1();
    const float h2 = owner_->lineHeight2();
    const float L = owner_->lineHeight();
    // Rows of no height are not drawn.
    if (h1 > 0.0f && h2 > 0.0f && L > 0.0f) {
        const int32_t first = owner_->firstVisibleRow();
        const int32_t last =
            std::min(first + static_cast<int32_t>(std::trunc(area.height() / L)), owner_->numberOfRows());
        const float q = std::floor(L * 0.25f);
        r->setLineWidth(3.0f);
        const float x0 = area.x();
        const float x1 = area.right() - owner_->scrollBar()->size().x();
        float y = owner_->position().y() + q;
        for (int32_t i = first; i < last; ++i, y += h1 + h2) {
            const Rectangle one(Point(x0, y - q), Point(x1, y + h1 - q));
            const Rectangle two(Point(x0, y + h1 - q), Point(x1, y + h1 + h2 - q));
            r->setColor(GColor(0.9f, 0.9f, 0.9f, 1.0f));
            r->drawLine(Point(x0, y + h1 + h2 - q), Point(x1, y + h1 + h2 - q));
            drawRow(i, one, two);
        }
    }
    r->clearClipRectangle();
    if (border_) border_->draw(area);
    r->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
}

float MultiListWindow::lineHeight() const { return ceilFloat(rowTextHeight() * lineSpacing()); }
float MultiListWindow::lineHeight1() const { return ceilFloat(textHeight1() * lineSpacing()); }
float MultiListWindow::lineHeight2() const { return ceilFloat(textHeight2() * lineSpacing()); }

int32_t MultiListWindow::rowAtPoint(const Point& p) const {
    if (p.y() < 0.0f) throw Core::StandardException(Core::assertionText("p.y() >= 0.0f", kWindowUnit, 231));
    // Rows of no height are hit nowhere.
    const float h = lineHeight();
    if (!(h > 0.0f) || !(lineHeight2() > 0.0f)) return -1;
    const int32_t row = static_cast<int32_t>(std::trunc(p.y() / h)) + firstVisibleRow();
    return row >= numberOfRows() ? numberOfRows() - 1 : row;
}

void MultiListWindow::setHighlightedRow(int32_t index) {
    highlightedRow_ = lastSelectableRow_ != -1 && index > lastSelectableRow_ ? -1 : index;
}

void MultiListWindow::selectRow(int32_t index) {
    if (index < 0 || index >= numberOfRows()) return;
    const SelectionMessage deselected(Message::DESELECTED, selectedRow_);
    processMessage(deselected);
    if (lastSelectableRow_ == -1 ? index == selectedRow_ : index > lastSelectableRow_) {
        selectedRow_ = -1;
        return;
    }
    selectedRow_ = index;
    const SelectionMessage selected(Message::SELECTED, index);
    processMessage(selected);
}

void MultiListWindow::pickEntry(int32_t index) {
    selectRow(index);
    rowSelected.emit(index);
}

void MultiListWindow::rowRemoved(int32_t index) {
    if (index == selectedRow_) {
        selectedRow_ = -1;
    } else if (index < selectedRow_) {
        --selectedRow_;
    }
    if (highlightedRow_ >= numberOfRows()) highlightedRow_ = -1;
}

void MultiListControlDesc::drawRow(int32_t index, const Rectangle& first, const Rectangle& second) {
    MultiListControl* control = static_cast<MultiListControl*>(owner_);
    if (!textDesc_ || !textDesc2_) return;
    const MultiListControl::Row& row = control->row(index);
    Rectangle one = first, two = second;
    one.translate(Point(2.0f, 0.0f));
    two.translate(Point(2.0f, 0.0f));
    const GColor kept1 = textDesc_->color(), kept2 = textDesc2_->color();
    Renderer* r = Renderer::current();
    const bool selected = index == control->selectedRow();
    if (selected || index == control->highlightedRow()) {
        r->setColor(selected ? selectionColor_ : highlightColor_);
        fill(first);
        fill(second);
        textDesc_->setColor(selected ? selectedTextColor_ : highlightedTextColor_);
        textDesc2_->setColor(selected ? selectedTextColor_ : highlightedTextColor_);
    } else {
        if (row.enabled_) {
            const float* c = row.secondLineColor_;
            textDesc2_->setColor(GColor(c[0], c[1], c[2], c[3]));
        } else {
            textDesc_->setColor(GColor(0.3f, 0.3f, 0.3f, 0.3f));
            textDesc2_->setColor(GColor(0.3f, 0.3f, 0.3f, 0.3f));
        }
        if (row.backgroundColor_[0] != -1.0f) {
            const float* c = row.backgroundColor_;
            r->setColor(GColor(c[0], c[1], c[2], c[3]));
            fill(first);
            fill(second);
        }
    }
    for (int32_t i = 0; i < control->numberOfColumns(); ++i) {
        textDesc_->setText(row.text(i));
        textDesc_->draw(one);
        one.translate(Point(control->columnWidth(i), 0.0f));
        textDesc2_->setText(row.text2(i));
        textDesc2_->draw(two);
        two.translate(Point(control->columnWidth(i), 0.0f));
    }
    textDesc_->setColor(kept1);
    textDesc2_->setColor(kept2);
}

void MultiListControl::Row::setTexts(int32_t aColumn, const UTF8String& text, const UTF8String& text2) {
    if (!(aColumn >= 0 && aColumn < listControl_->numberOfColumns())) {
        throw Core::StandardException(
            Core::assertionText("aColumn < listControl_.numberOfColumns()", kMultiListControlUnit, 120));
    }
    texts_[static_cast<size_t>(aColumn)] = text;
    texts2_[static_cast<size_t>(aColumn)] = text2;
}

MultiListControl::MultiListControl(Window* parent, const Rectangle& area, int32_t columns)
    : MultiListWindow(parent, area), columnWidths_(static_cast<size_t>(std::max(columns, 1)), 1.0f) {
    setPosition(Point(area.x(), area.y() + area.height()));
    setSize(area.size());
}

void MultiListControl::append(const std::vector<UTF8String>& texts, const std::vector<UTF8String>& texts2, Row row) {
    const int32_t n = numberOfColumns();
    if (!(static_cast<int32_t>(texts.size()) <= n)) {
        throw Core::StandardException(
            Core::assertionText("strings.size() <= numberOfColumns()", kMultiListControlUnit, 150));
    }
    // Both lists are checked: the second gives the texts of the same columns.
    if (!(static_cast<int32_t>(texts2.size()) <= n)) {
        throw Core::StandardException(
            Core::assertionText("strings2.size() <= numberOfColumns()", kMultiListControlUnit, 151));
    }
    if (texts2.size() < texts.size()) {
        throw Core::StandardException(
            Core::assertionText("strings2.size() >= strings.size()", kMultiListControlUnit, 152));
    }
    row.listControl_ = this;
    row.texts_.resize(static_cast<size_t>(n));
    row.texts2_.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < texts.size(); ++i) row.setTexts(static_cast<int32_t>(i), texts[i], texts2[i]);
    rows_.push_back(row);
    updateScrollRange();
}

void MultiListControl::addRow(const std::vector<UTF8String>& texts, const std::vector<UTF8String>& texts2,
                              bool enabled) {
    Row row;
    row.enabled_ = enabled;
    const TextDesc* second = look().textDesc2();
    const GColor c = second ? second->color() : GColor(1.0f, 1.0f, 1.0f, 1.0f);
    row.secondLineColor_[0] = c.red(), row.secondLineColor_[1] = c.green();
    row.secondLineColor_[2] = c.blue(), row.secondLineColor_[3] = c.alpha();
    append(texts, texts2, row);
}

void MultiListControl::addRow(const std::vector<UTF8String>& texts, const std::vector<UTF8String>& texts2, float red,
                              float green, float blue, float alpha, bool enabled, float red2, float green2, float blue2,
                              float alpha2) {
    Row row;
    row.backgroundColor_[0] = red, row.backgroundColor_[1] = green;
    row.backgroundColor_[2] = blue, row.backgroundColor_[3] = alpha;
    row.enabled_ = enabled;
    row.secondLineColor_[0] = red2, row.secondLineColor_[1] = green2;
    row.secondLineColor_[2] = blue2, row.secondLineColor_[3] = alpha2;
    append(texts, texts2, row);
}

void MultiListControl::removeRow(int32_t index) {
    if (index >= 0 && index < numberOfRows()) {
        rows_.erase(rows_.begin() + index);
        rowRemoved(index);
    }
    updateScrollRange();
}

MultiListControl::Row& MultiListControl::row(int32_t index) {
    if (index < 0 || index >= numberOfRows()) {
        throw Core::StandardException(Core::errorText(
            "Tried to access the row of a MultiListControl with an invalid index", kMultiListControlUnit, 290));
    }
    return rows_[static_cast<size_t>(index)];
}

void MultiListControl::setColumnWidths(const std::vector<float>& widths) {
    if (!(static_cast<int32_t>(widths.size()) == numberOfColumns())) {
        throw Core::StandardException(
            Core::assertionText("widths.size() == numberOfColumns()", kMultiListControlUnit, 240));
    }
    columnWidths_ = widths;
    autoColumnWidths_ = false;
}

MultiListControlDesc& MultiListControl::look() const {
    return desc_ ? *desc_ : schemeForDefaults().multiListControlDesc_;
}

float MultiListControl::textHeight1() const {
    const TextDesc* t = look().textDesc();
    return t ? t->textHeight() : 0.0f;
}

float MultiListControl::textHeight2() const {
    const TextDesc* t = look().textDesc2();
    return t ? t->textHeight() : 0.0f;
}

void MultiListControl::onResize() {
    layoutScrollBar();
    const float W = size().x() - 2.0f;
    const size_t n = columnWidths_.size();
    if (autoColumnWidths_) {
        for (size_t i = 0; i + 1 < n; ++i) columnWidths_[i] = std::floor(W / static_cast<float>(n));
    }
    float sum = 0.0f;
    for (size_t i = 0; i + 1 < n; ++i) sum += columnWidths_[i];
    columnWidths_[n - 1] = W - sum;
}

void MultiListControl::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new MultiListControlDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void MultiListControl::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new MultiListControlDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void MultiListControl::draw() {
    const bool scrolls = visibleExtent() < contentExtent();
    MultiListControlDesc& d = look();
    d.setOwner(this);
    Rectangle area = rectangle();
    if (!scrolls) area = Rectangle(area.topLeft(), area.topLeft() + area.size() + Point(scrollBar()->size().x(), 0));
    d.draw(area);
    if (scrolls) scrollBar()->render();
    if (Renderer* r = Renderer::current()) r->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace Rodad
