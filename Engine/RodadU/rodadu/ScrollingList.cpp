/*
 * Gives list controls their scrolling, selection and highlight, leaving entry height, count and
 * hit testing to the derived class. The scroll bar's value is a pixel offset into the content,
 * which firstVisibleEntry() turns into an index. Messages go to the bar first and then to the
 * window, whose listener turns points left of the bar into entries. updateScrollRange() has to run
 * when the entries change, because a move or resize refreshes the visible amount and steps but not
 * the maximum.
 */
#include "rodadu/ScrollingList.h"

#include <algorithm>
#include <cmath>

#include "rodadu/WindowManager.h"

namespace Rodad {

using Core::Point;
using Core::Rectangle;
using Core::UTF8String;

bool ScrollingListMouseListener::leftOfScrollBar(const Point& p) const {
    return p.x() < list_->scrollBar()->position().x();
}

bool ScrollingListMouseListener::onMouseClick(const MouseClickMessage& message) {
    ScrollingList& list = *list_;
    if (message.button() == 0) {
        if (message.event() == MouseClickMessage::PRESSED && leftOfScrollBar(message.position())) {
            const int32_t entry = list.entryAtPoint(message.position() - list.position());
            // A press on the selected entry picks nothing, yet its release still emits clicked.
            if (entry != list.selectedEntry()) list.pickEntry(entry);
        } else if (message.event() == MouseClickMessage::RELEASED) {
            list.clicked.emit();
        }
        return true;
    }
    if (message.button() == 2) {
        if (message.event() == MouseClickMessage::RELEASED) list.rightButtonReleased();
        return true;
    }
    return false;
}

bool ScrollingListMouseListener::onMouseLeave(const MouseMessage& message) {
    if (!leftOfScrollBar(message.position())) return false;
    list_->highlightEntry(-1);
    return true;
}

bool ScrollingListMouseListener::onMouseMove(const MouseMessage& message) {
    if (!leftOfScrollBar(message.position())) return false;
    list_->highlightEntry(list_->entryAtPoint(message.position() - list_->position()));
    return true;
}

ScrollingList::ScrollingList(Window* parent, const Rectangle& area) : Window(parent, UTF8String(), std::string()) {
    scrollBar_ = new ScrollBar(this, ScrollBar::VERTICAL, area.topLeft() + area.size(), size().y());
    // The smallest valid range, held until updateScrollRange() runs. That cannot be called here:
    // it needs lineHeight() and numberOfEntries(), which are pure virtual until the derived class
    // is constructed.
    scrollBar_->setMinimum(0).setMaximum(1).setValue(0);
    mouseListener_ = new ScrollingListMouseListener(this);
    addMouseListener(mouseListener_);
    setPlainPointerRouting(false);
}

ScrollingList::~ScrollingList() {
    removeMouseListener(mouseListener_);
    delete mouseListener_;
    delete scrollBar_;
}

bool ScrollingList::isActive() const {
    WindowManager* manager = WindowManager::getInstance();
    const Window* active = manager ? manager->activeWindow() : nullptr;
    return active && (active == this || active == scrollBar_);
}

bool ScrollingList::processMessage(const Message& message) {
    if (!isVisible() || !isEnabled()) return false;
    if (scrollBar_->processMessage(message)) {
        // The bar took the message, so no entry stays highlighted.
        highlightEntry(-1);
        return true;
    }
    Window::processMessage(message);
    return false;
}

Window* ScrollingList::windowAtPoint(const Point& point) {
    if (Window* hit = scrollBar_->windowAtPoint(point)) return hit;
    return Window::windowAtPoint(point);
}

bool ScrollingList::containsWindow(const Window* window) const {
    return window == this || scrollBar_->containsWindow(window);
}

int32_t ScrollingList::firstVisibleEntry() const {
    const float h = lineHeight();
    if (!(h > 0.0f)) return 0;
    const float v = static_cast<float>(scrollBar_->value());
    // Works out to v / h cut to a whole number: h 20 and v 50 give 40 / 20 + 0.5 = 2.5, so entry
    // 2.
    return static_cast<int32_t>(std::trunc(std::max(0.0f, (v - h / 2.0f) / h + 0.5f)));
}

// Ends half a line into the last entry, so the greatest scroll value makes that entry the first
// visible one: 10 entries of 20 give 10 + 180 = 190, and 190 / 20 cuts to index 9.
float ScrollingList::contentExtent() const {
    const float h = lineHeight();
    const int32_t n = numberOfEntries();
    return n >= 1 ? h / 2.0f + h * static_cast<float>(n - 1) : h / 2.0f;
}

float ScrollingList::visibleExtent() const { return std::min(contentExtent(), size().y()); }

void ScrollingList::updateScrollRange() {
    // The bar needs a range of at least one; lists of no height have none.
    const int32_t extent = static_cast<int32_t>(contentExtent());
    scrollBar_->setMaximum(std::max(extent, scrollBar_->minimum() + 1));
    updateScrollBar();
}

void ScrollingList::updateScrollBar() {
    const int32_t visible = static_cast<int32_t>(visibleExtent());
    const int32_t line = static_cast<int32_t>(lineHeight());
    scrollBar_->setVisibleAmount(visible);
    scrollBar_->setStepSize(line);
    // One line of the old page stays in view: 100 visible with lines of 20 pages by 80.
    scrollBar_->setPageSize(visible - line);
}

void ScrollingList::layoutScrollBar() {
    if (!scrollBar_) return;
    updateScrollBar();
    const float w = scrollBar_->barWidth();
    const Point s = size();
    scrollBar_->setPosition(position() + Point(s.x() - w, 0.0f));
    scrollBar_->setSize(Point(w, s.y()));
}

}  // namespace Rodad
