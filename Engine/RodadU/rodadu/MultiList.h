// Scrolling lists whose rows hold two lines of text, each drawn with its own
// text description: a base with the scroll bar, selection and highlight, and
// the control of rows of columns.
#pragma once

#include <cstdint>
#include <vector>

#include "rodadu/GColor.h"
#include "rodadu/Message.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/ScrollingList.h"

namespace Rodad {

class MultiListWindow;

class MultiListWindowDesc : public RenderDesc {
public:
    MultiListWindowDesc();
    MultiListWindowDesc(const MultiListWindowDesc&) = delete;
    MultiListWindowDesc& operator=(const MultiListWindowDesc&) = delete;
    ~MultiListWindowDesc() override { clear(); }
    void release() override {}
    void draw(const Core::Rectangle& area) override;
    virtual void drawRow(int32_t index, const Core::Rectangle& first, const Core::Rectangle& second) = 0;
    void setOwner(MultiListWindow* owner) { owner_ = owner; }
    TextDesc* textDesc() const { return textDesc_; }
    TextDesc* textDesc2() const { return textDesc2_; }

    template <typename Archive>
    void serializeList(Archive& ar) {
        ar.value("background", background_);
        ar.value("border", border_);
        ar.value("textDesc", textDesc_);
        ar.value("textDesc2", textDesc2_);
        ar.value("selectionColor", selectionColor_);
        ar.value("selectedTextColor", selectedTextColor_);
        ar.value("highlightColor", highlightColor_);
        ar.value("highlightedTextColor", highlightedTextColor_);
    }

protected:
    void clear();

    RenderDesc* background_;
    RenderDesc* border_;
    TextDesc* textDesc_;
    TextDesc* textDesc2_;
    GColor selectionColor_{0.85f, 0.85f, 0.85f, 1.0f};
    GColor selectedTextColor_{0.35f, 0.35f, 0.35f, 1.0f};
    GColor highlightColor_{0.5f, 0.5f, 0.5f, 0.4f};
    GColor highlightedTextColor_{0.85f, 0.85f, 0.85f, 1.0f};
    MultiListWindow* owner_ = nullptr;
};

// The design's name for the multi-list's listener.
using MultiListWindowMouseListener = ScrollingListMouseListener;

class MultiListWindow : public ScrollingList {
public:
    MultiListWindow(Window* parent, const Core::Rectangle& area) : ScrollingList(parent, area) {}

    virtual int32_t numberOfRows() const = 0;
    virtual float rowTextHeight() const = 0;
    virtual float textHeight1() const = 0;
    virtual float textHeight2() const = 0;

    float lineHeight() const override;
    float lineHeight1() const;
    float lineHeight2() const;
    int32_t numberOfEntries() const override { return numberOfRows(); }
    int32_t firstVisibleRow() const { return firstVisibleEntry(); }
    // -1 for no rows or rows of no height.
    int32_t rowAtPoint(const Core::Point& p) const;
    // The selected row again unselects it; out of range is ignored.
    void selectRow(int32_t index);
    void setHighlightedRow(int32_t index);
    int32_t selectedRow() const { return selectedRow_; }
    int32_t highlightedRow() const { return highlightedRow_; }
    int32_t lastSelectableRow() const { return lastSelectableRow_; }
    void setLastSelectableRow(int32_t row) { lastSelectableRow_ = row; }

    int32_t entryAtPoint(const Core::Point& p) const override { return rowAtPoint(p); }
    int32_t selectedEntry() const override { return selectedRow_; }
    void pickEntry(int32_t index) override;
    void highlightEntry(int32_t index) override { setHighlightedRow(index); }
    void rightButtonReleased() override { button2Released.emit(); }

    Signal0 button2Released;
    Signal1<int32_t> rowSelected;

protected:
    void rowRemoved(int32_t index);
    int32_t selectedRow_ = -1;
    int32_t highlightedRow_ = -1;

private:
    int32_t lastSelectableRow_ = -1;
};

class MultiListControlDesc : public MultiListWindowDesc, public ColumnSeparatorLook {
public:
    void drawRow(int32_t index, const Core::Rectangle& first, const Core::Rectangle& second) override;
    template <typename Archive>
    void serialize(Archive& ar) {
        serializeList(ar);
        serializeSeparator(ar);
    }
};

class MultiListControl : public MultiListWindow {
public:
    struct Row {
        float backgroundColor_[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        float secondLineColor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        bool enabled_ = true;
        MultiListControl* listControl_ = nullptr;
        std::vector<Core::UTF8String> texts_;
        std::vector<Core::UTF8String> texts2_;
        // Throws for a column past the control's.
        void setTexts(int32_t column, const Core::UTF8String& text, const Core::UTF8String& text2);
        const Core::UTF8String& text(int32_t column) const { return texts_[static_cast<size_t>(column)]; }
        const Core::UTF8String& text2(int32_t column) const { return texts2_[static_cast<size_t>(column)]; }
    };

    MultiListControl(Window* parent, const Core::Rectangle& area, int32_t columns);
    ~MultiListControl() override { delete desc_; }

    // Throws, adding nothing, when either list has more texts than columns.
    // The second line takes the second text description's colour.
    void addRow(const std::vector<Core::UTF8String>& texts, const std::vector<Core::UTF8String>& texts2,
                bool enabled = true);
    void addRow(const std::vector<Core::UTF8String>& texts, const std::vector<Core::UTF8String>& texts2, float red,
                float green, float blue, float alpha, bool enabled, float red2, float green2, float blue2,
                float alpha2);
    void removeRow(int32_t index);
    Row& row(int32_t index);
    int32_t numberOfRows() const override { return static_cast<int32_t>(rows_.size()); }
    int32_t numberOfColumns() const { return static_cast<int32_t>(columnWidths_.size()); }
    float columnWidth(int32_t column) const { return columnWidths_[static_cast<size_t>(column)]; }
    void setColumnWidths(const std::vector<float>& widths);
    void resetSelection() { selectedRow_ = highlightedRow_ = -1; }
    float rowTextHeight() const override { return textHeight1() + textHeight2() + 3.0f; }
    float textHeight1() const override;
    float textHeight2() const override;
    void onResize() override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    MultiListControlDesc& look() const;

private:
    void append(const std::vector<Core::UTF8String>& texts, const std::vector<Core::UTF8String>& texts2, Row row);

    std::vector<Row> rows_;
    std::vector<float> columnWidths_;
    bool autoColumnWidths_ = true;
    MultiListControlDesc* desc_ = nullptr;
};

}  // namespace Rodad
