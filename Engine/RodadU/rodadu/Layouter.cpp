/*
 * Lines up child windows inside a container, either as one box row or column or as wrapped lines.
 * Both layouters keep raw window pointers in order of adding, and nothing moves until arrange is
 * called. Each arrange starts from the container's position and size and calls setSize before it
 * reads sizes back for placing, so positions follow the size a window really has.
 */
#include "rodadu/Layouter.h"

#include <algorithm>
#include <vector>

#include "rodadu/Window.h"

namespace Rodad {

using Core::Point;

BaseLayouter& BoxLayouter::addWindow(Window* window) {
    windows_.push_back(window);
    return *this;
}

BaseLayouter& BoxLayouter::removeWindow(Window* window) {
    windows_.remove(window);
    return *this;
}

BaseLayouter& BoxLayouter::arrange(Window* container) {
    if (windows_.empty()) return *this;
    const Point size = container->size();
    const Point origin = container->position();
    const float s = spacing_;
    const float n = static_cast<float>(windows_.size());
    const bool horizontal = orientation_ == Horizontal;
    // Equal cells leave one spacing before, between and after the windows: a width of 100 with 3
    // windows and spacing 4 gives (100 - 16) / 3 = 28, so they start at 4, 36 and 68.
    if (!keepSizes_) {
        const Point cell = horizontal ? Point((size.x() - (n + 1.0f) * s) / n, size.y() - 2.0f * s)
                                      : Point(size.x() - 2.0f * s, (size.y() - (n + 1.0f) * s) / n);
        for (Window* w : windows_) w->setSize(cell);
    }
    if (horizontal) {
        float x = origin.x() + s;
        const float cy = origin.y() + size.y() * 0.5f;
        for (Window* w : windows_) {
            w->setPosition(Point(x, cy - w->size().y() * 0.5f));
            x += w->size().x() + s;
        }
    } else {
        float y = origin.y() + s;
        const float cx = origin.x() + size.x() * 0.5f;
        for (Window* w : windows_) {
            w->setPosition(Point(cx - w->size().x() * 0.5f, y));
            y += w->size().y() + s;
        }
    }
    return *this;
}

BaseLayouter& FlowLayouter::addWindow(Window* window) {
    windows_.push_back(window);
    return *this;
}

BaseLayouter& FlowLayouter::removeWindow(Window* window) {
    windows_.remove(window);
    return *this;
}

BaseLayouter& FlowLayouter::arrange(Window* container) {
    const Point size = container->size();
    const Point origin = container->position();
    const float W = size.x();
    const float H = size.y();
    const float h = horizontalSpacing_;
    const float v = verticalSpacing_;
    if (!(W > h)) return *this;
    float y = v;
    auto next = windows_.begin();
    std::vector<Window*> row;
    while (next != windows_.end()) {
        row.clear();
        float rowWidth = h;
        for (; next != windows_.end(); ++next) {
            Window* w = *next;
            Point ws = w->size();
            if (ws.x() + 2.0f * h > W) {
                w->setSize(Point(W - 2.0f * h, ws.y()));
                ws.setX(W - 2.0f * h);
            }
            if (ws.y() + 2.0f * v > H) {
                w->setSize(Point(ws.x(), H - 2.0f * v));
                ws.setY(H - 2.0f * v);
            }
            // The test for an empty row makes each row take at least one window; without it, a
            // window cut to full width could fail the test through rounding and the outer loop
            // would not advance.
            if (rowWidth + ws.x() + h > W && !row.empty()) break;
            row.push_back(w);
            rowWidth += ws.x() + h;
        }
        // rowWidth counts a spacing on both ends. With W = 100, h = 4 and two windows of 20 it is
        // 52, so Right starts at 52 and ends at 96, and Center runs from 28 to 72.
        float x = h;
        if (alignment_ == Right) {
            x = W - rowWidth + h;
        } else if (alignment_ == Center) {
            x = W * 0.5f - rowWidth * 0.5f + h;
        }
        float tallest = 0.0f;
        for (Window* w : row) {
            w->setPosition(Point(origin.x() + x, origin.y() + y));
            const Point ws = w->size();
            x += ws.x() + h;
            tallest = std::max(tallest, ws.y());
        }
        y += tallest + v;
    }
    return *this;
}

}  // namespace Rodad
