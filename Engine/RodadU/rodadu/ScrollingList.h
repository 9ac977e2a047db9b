// What the list window and the two-line multi-list share: a vertical scroll bar
// along the right edge whose range follows the entries' height, and a mouse
// listener that turns clicks and pointer movement left of the bar into
// selection and highlight. An entry is a line of the list window and a row of
// two lines of the multi-list; each keeps its own selection rules.
#pragma once

#include <cstdint>

#include "rodadu/GColor.h"
#include "rodadu/Message.h"
#include "rodadu/ScrollBar.h"
#include "rodadu/Window.h"

namespace Rodad {

class ScrollingList;

// The line between a list control's columns, as the looks of both list controls read it.
class ColumnSeparatorLook {
protected:
    template <typename Archive>
    void serializeSeparator(Archive& ar) {
        ar.value("separatorWidth", separatorWidth_);
        ar.value("separatorColor", separatorColor_);
    }

    float separatorWidth_ = 1.0f;
    GColor separatorColor_{1.0f, 1.0f, 1.0f, 0.75f};
};

class ScrollingListMouseListener : public MouseListener {
public:
    explicit ScrollingListMouseListener(ScrollingList* list) : list_(list) {}
    bool onMouseClick(const MouseClickMessage& message) override;
    bool onMouseLeave(const MouseMessage& message) override;
    bool onMouseMove(const MouseMessage& message) override;

private:
    bool leftOfScrollBar(const Core::Point& p) const;
    ScrollingList* list_;
};

class ScrollingList : public Window {
public:
    ScrollingList(Window* parent, const Core::Rectangle& area);
    ScrollingList(const ScrollingList&) = delete;
    ScrollingList& operator=(const ScrollingList&) = delete;
    ~ScrollingList() override;

    bool isActive() const override;
    Core::Point computeSize() const override { return Core::Point(150.0f, 150.0f); }
    // The scroll bar first; a message only the list's listeners took still answers false.
    bool processMessage(const Message& message) override;
    Window* windowAtPoint(const Core::Point& point) override;
    bool containsWindow(const Window* window) const override;
    void onResize() override { layoutScrollBar(); }
    void onMove() override { layoutScrollBar(); }

    // The height of one entry and how many there are.
    virtual float lineHeight() const = 0;
    virtual int32_t numberOfEntries() const = 0;
    // From a point relative to the list's corner.
    virtual int32_t entryAtPoint(const Core::Point& p) const = 0;
    virtual int32_t selectedEntry() const = 0;
    // The left button pressed on an entry other than the selected one.
    virtual void pickEntry(int32_t index) = 0;
    virtual void highlightEntry(int32_t index) = 0;
    virtual void rightButtonReleased() = 0;

    int32_t firstVisibleEntry() const;
    float contentExtent() const;
    float visibleExtent() const;
    float lineSpacing() const { return lineSpacing_; }
    ScrollBar* scrollBar() const { return scrollBar_; }
    void updateScrollRange();
    void updateScrollBar();
    void layoutScrollBar();

    Signal0 clicked;

private:
    ScrollBar* scrollBar_ = nullptr;
    ScrollingListMouseListener* mouseListener_ = nullptr;
    float lineSpacing_ = 1.325f;
};

}  // namespace Rodad
