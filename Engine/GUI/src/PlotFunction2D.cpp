/*
 * Evaluates a polyline: scales the input, finds the first point beyond it and interpolates from
 * the point before, holding the end values outside the range.
 */
#include "GUI/PlotFunction2D.h"

PlotFunction2D::PlotFunction2D(unsigned count, float xScale, float yScale)
    : points_(count, Point2D(0.0f, 0.0f)), x_scale_(xScale), y_scale_(yScale) {}

void PlotFunction2D::setPoint(unsigned i, float x, float y) {
    // Indices skipped by the growth become points at the origin.
    if (i >= points_.size()) points_.resize(i + 1, Point2D(0.0f, 0.0f));
    points_[i] = Point2D(x, y);
}

float PlotFunction2D::interpolatePolyline(float x) const {
    if (points_.empty()) return 0.0f;
    const float xs = x_scale_ * x;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (points_[i].x <= xs) continue;
        if (i == 0) return y_scale_ * points_[0].y;
        const Point2D& a = points_[i - 1];
        const Point2D& b = points_[i];
        // Here a.x <= xs < b.x, so the divisor is positive.
        return y_scale_ * (a.y + (xs - a.x) / (b.x - a.x) * (b.y - a.y));
    }
    return y_scale_ * points_.back().y;
}
