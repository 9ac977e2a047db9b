// A piecewise-linear function for the debug charts: points with ascending x,
// stored in scaled input units, and two axis scales. A point with x = p stands
// for the input p / x scale.
#pragma once

#include <cstddef>
#include <vector>

#include "Kernel/Point2D.h"

class PlotFunction2D {
public:
    PlotFunction2D() = default;
    // count points at the origin.
    PlotFunction2D(unsigned count, float xScale, float yScale);

    // The function at input x; 0 without points.
    float interpolatePolyline(float x) const;

    void setPoint(unsigned i, float x, float y);
    void addPoint(float x, float y) { points_.emplace_back(x, y); }
    const std::vector<Point2D>& getPoints() const { return points_; }
    size_t getNumPoints() const { return points_.size(); }
    float getXScale() const { return x_scale_; }
    float getYScale() const { return y_scale_; }
    void setXScale(float s) { x_scale_ = s; }
    void setYScale(float s) { y_scale_ = s; }

private:
    std::vector<Point2D> points_;
    float x_scale_ = 1.0f;
    float y_scale_ = 1.0f;
};
