// The toolkit's two value types: every window, layout and drawing call works
// in float GUI units with y growing downwards.
#pragma once

#include <cmath>
#include <ostream>

namespace Rodad {
namespace Core {

class Point {
public:
    Point() = default;
    Point(float x, float y) : x_(x), y_(y) {}

    float x() const { return x_; }
    float y() const { return y_; }
    void setX(float x) { x_ = x; }
    void setY(float y) { y_ = y; }

    bool operator==(const Point& o) const { return x_ == o.x_ && y_ == o.y_; }
    bool operator!=(const Point& o) const { return !(*this == o); }
    Point operator+(const Point& o) const { return Point(x_ + o.x_, y_ + o.y_); }
    Point operator-(const Point& o) const { return Point(x_ - o.x_, y_ - o.y_); }
    Point& operator+=(const Point& o) {
        x_ += o.x_;
        y_ += o.y_;
        return *this;
    }
    Point& operator-=(const Point& o) {
        x_ -= o.x_;
        y_ -= o.y_;
        return *this;
    }
    Point operator*(float f) const { return Point(x_ * f, y_ * f); }
    Point& operator*=(float f) {
        x_ *= f;
        y_ *= f;
        return *this;
    }
    void round() {
        x_ = std::floor(x_ + 0.5f);
        y_ = std::floor(y_ + 0.5f);
    }
    Point rounded() const {
        Point p(*this);
        p.round();
        return p;
    }

private:
    float x_ = 0.0f;
    float y_ = 0.0f;
};

class Rectangle {
public:
    Rectangle() = default;
    // Corners in any order; the extent is never negative.
    Rectangle(const Point& a, const Point& b) { setCorners(a.x(), a.y(), b.x(), b.y()); }
    // The second corner, not a size.
    Rectangle(float x1, float y1, float x2, float y2) { setCorners(x1, y1, x2, y2); }

    float x() const { return x_; }
    float y() const { return y_; }
    float width() const { return width_; }
    float height() const { return height_; }
    float right() const { return x_ + width_; }
    float bottom() const { return y_ + height_; }

    Point topLeft() const { return Point(x_, y_); }
    Point topRight() const { return Point(x_ + width_, y_); }
    Point bottomLeft() const { return Point(x_, y_ + height_); }
    Point bottomRight() const { return Point(x_ + width_, y_ + height_); }
    Point center() const { return Point(x_ + 0.5f * width_, y_ + 0.5f * height_); }
    Point size() const { return Point(width_, height_); }
    Point halfSize() const { return Point(0.5f * width_, 0.5f * height_); }

    Rectangle& translate(const Point& offset) {
        x_ += offset.x();
        y_ += offset.y();
        return *this;
    }
    // A border of d on every side; a negative d shrinks and may leave a negative extent.
    Rectangle& expand(float d) {
        expandHorizontally(d);
        return expandVertically(d);
    }
    Rectangle& expandHorizontally(float d) {
        x_ -= d;
        width_ += 2.0f * d;
        return *this;
    }
    Rectangle& expandVertically(float d) {
        y_ -= d;
        height_ += 2.0f * d;
        return *this;
    }

    bool containsX(const Point& p) const { return x_ <= p.x() && p.x() <= x_ + width_; }
    bool containsY(const Point& p) const { return y_ <= p.y() && p.y() <= y_ + height_; }
    bool isPointInside(const Point& p) const { return containsY(p) && containsX(p); }
    bool contains(const Point& p) const { return isPointInside(p); }

    // Position and size are rounded each on their own, so the right edge is
    // round(x) + round(width).
    Rectangle& round() {
        Point tl = topLeft().rounded();
        Point s = size().rounded();
        x_ = tl.x();
        y_ = tl.y();
        width_ = s.x();
        height_ = s.y();
        return *this;
    }

    bool operator==(const Rectangle& o) const {
        return x_ == o.x_ && y_ == o.y_ && width_ == o.width_ && height_ == o.height_;
    }
    bool operator!=(const Rectangle& o) const { return !(*this == o); }

    // For code that keeps a size that may have gone negative.
    static Rectangle fromPositionAndSize(float x, float y, float w, float h) {
        Rectangle r;
        r.x_ = x;
        r.y_ = y;
        r.width_ = w;
        r.height_ = h;
        return r;
    }

private:
    void setCorners(float x1, float y1, float x2, float y2) {
        x_ = x1 < x2 ? x1 : x2;
        width_ = (x1 < x2 ? x2 : x1) - x_;
        y_ = y1 < y2 ? y1 : y2;
        height_ = (y1 < y2 ? y2 : y1) - y_;
    }

    float x_ = 0.0f;
    float y_ = 0.0f;
    float width_ = 0.0f;
    float height_ = 0.0f;
};

// Diagnostic text forms: "(x, y)" and "[(x, y) -> (r, b)]".
std::ostream& operator<<(std::ostream& out, const Point& p);
std::ostream& operator<<(std::ostream& out, const Rectangle& r);

}  // namespace Core
}  // namespace Rodad
