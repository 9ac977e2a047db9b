// The scrolling lists: a base that owns a vertical scroll bar along the right
// edge, keeps the selected line and the line under the pointer and turns
// clicks into selections; the list box of texts and the list control of rows
// of columns draw the lines.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "rodadu/GColor.h"
#include "rodadu/Message.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/ScrollingList.h"

namespace Rodad {

class ListWindow;

// The look both lists share: background, the visible lines, the border.
class ListWindowDesc : public RenderDesc {
public:
    ListWindowDesc();
    ListWindowDesc(const ListWindowDesc&) = delete;
    ListWindowDesc& operator=(const ListWindowDesc&) = delete;
    ~ListWindowDesc() override;
    void release() override {}
    void draw(const Core::Rectangle& area) override;
    virtual void drawEntry(int32_t index, const Core::Rectangle& line) = 0;
    void setOwner(ListWindow* owner) { owner_ = owner; }
    TextDesc* textDesc() const { return textDesc_; }

    template <typename Archive>
    void serializeList(Archive& ar) {
        ar.value("background", background_);
        ar.value("border", border_);
        ar.value("textDesc", textDesc_);
        ar.value("selectionColor", selectionColor_);
        ar.value("selectedTextColor", selectedTextColor_);
        ar.value("highlightColor", highlightColor_);
        ar.value("highlightedTextColor", highlightedTextColor_);
        ar.value("deactivatedTextColor", deactivatedTextColor_);
    }

protected:
    // Fills the line and draws its text in the colour given, then restores the text colour.
    void drawMarked(const Core::Rectangle& line, const GColor& fill, const GColor& textColor);

    RenderDesc* background_;
    RenderDesc* border_;
    TextDesc* textDesc_;
    GColor selectionColor_{0.85f, 0.85f, 0.85f, 1.0f};
    GColor selectedTextColor_{0.35f, 0.35f, 0.35f, 1.0f};
    GColor highlightColor_{0.5f, 0.5f, 0.5f, 0.4f};
    GColor highlightedTextColor_{0.85f, 0.85f, 0.85f, 1.0f};
    GColor deactivatedTextColor_{0.0f, 0.0f, 0.0f, 1.0f};
    ListWindow* owner_ = nullptr;
};

// The design's name for the list window's listener.
using ListWindowMouseListener = ScrollingListMouseListener;

class ListWindow : public ScrollingList {
public:
    ListWindow(Window* parent, const Core::Rectangle& area) : ScrollingList(parent, area) {}

    virtual int32_t numberOfLines() const = 0;
    virtual float textHeight() const = 0;

    float lineHeight() const override;
    int32_t numberOfEntries() const override { return numberOfLines(); }
    int32_t firstVisibleLine() const { return firstVisibleEntry(); }
    // From a point relative to the list's corner; -1 for an empty list or
    // lines of no height, the last line below the last.
    int32_t lineAtPoint(const Core::Point& p) const;
    // Out of range deselects (one message, also without a selection); the
    // selected line again does nothing.
    void selectLine(int32_t index);
    int32_t selectedLine() const { return selectedLine_; }
    int32_t highlightedLine() const { return highlightedLine_; }
    void setHighlightedLine(int32_t index) { highlightedLine_ = index; }

    int32_t entryAtPoint(const Core::Point& p) const override { return lineAtPoint(p); }
    int32_t selectedEntry() const override { return selectedLine_; }
    void pickEntry(int32_t index) override;
    void highlightEntry(int32_t index) override { setHighlightedLine(index); }
    void rightButtonReleased() override { rightClicked.emit(); }

    Signal0 rightClicked;
    Signal1<int32_t> lineSelected;

protected:
    // After a line was removed: a selection below moves up with its line,
    // the removed one is no longer selected.
    void lineRemoved(int32_t index);

private:
    int32_t selectedLine_ = -1;
    int32_t highlightedLine_ = -1;
};

class ListBox;

class ListBoxDesc : public ListWindowDesc {
public:
    void drawEntry(int32_t index, const Core::Rectangle& line) override;
    template <typename Archive>
    void serialize(Archive& ar) {
        serializeList(ar);
    }
};

class ListBox : public ListWindow {
public:
    // The list lies directly below the rectangle given, of its size.
    ListBox(Window* parent, const Core::Rectangle& area);
    ~ListBox() override { delete desc_; }

    void addString(const Core::UTF8String& text, bool activated = true);
    void removeString(int32_t index);
    void clear();
    Core::UTF8String stringAt(int32_t index) const;
    // Throws when no line holds the text.
    int32_t indexOf(const Core::UTF8String& text) const;
    bool contains(const Core::UTF8String& text) const;
    bool isActivated(int32_t index) const;
    void activateAll();
    int32_t numberOfLines() const override { return static_cast<int32_t>(strings_.size()); }
    float textHeight() const override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    ListBoxDesc& look() const;

private:
    std::vector<Core::UTF8String> strings_;
    std::vector<bool> activated_;
    ListBoxDesc* desc_ = nullptr;
};

class ListControlDesc : public ListWindowDesc, public ColumnSeparatorLook {
public:
    void draw(const Core::Rectangle& area) override;
    void drawEntry(int32_t index, const Core::Rectangle& line) override;
    template <typename Archive>
    void serialize(Archive& ar) {
        serializeList(ar);
        serializeSeparator(ar);
    }
};

class ListControl : public ListWindow {
public:
    struct Row {
        // A red of -1: no colour of its own.
        float color[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        ListControl* listControl_ = nullptr;
        std::vector<Core::UTF8String> cells;
        // Throws for a column past the control's.
        void setCell(int32_t column, const Core::UTF8String& text);
    };

    ListControl(Window* parent, const Core::Rectangle& area, int32_t columns);
    ~ListControl() override { delete desc_; }

    int32_t numberOfColumns() const { return static_cast<int32_t>(columnWidths_.size()); }
    // Throws, adding nothing, for more texts than columns.
    void addRow(const std::vector<Core::UTF8String>& texts);
    void addRow(const std::vector<Core::UTF8String>& texts, float red, float green, float blue, float alpha);
    void removeRow(int32_t index);
    Row& row(int32_t index);
    // Throws unless one width a column.
    void setColumnWidths(const std::vector<float>& widths);
    float columnWidth(int32_t column) const { return columnWidths_[static_cast<size_t>(column)]; }
    int32_t numberOfLines() const override { return static_cast<int32_t>(rows_.size()); }
    float textHeight() const override;
    void scrollDownOneLine();
    void onResize() override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    ListControlDesc& look() const;

private:
    void updateColumnWidths();

    std::vector<Row> rows_;
    std::vector<float> columnWidths_;
    bool equalWidths_ = true;
    ListControlDesc* desc_ = nullptr;
};

}  // namespace Rodad
