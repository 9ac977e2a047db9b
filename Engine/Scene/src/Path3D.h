// A small curve through timed points, evaluated by the distance travelled
// along it on straight segments or on a Catmull-Rom spline. Its segments are
// measured as straight distances; it stores itself as a versioned record
// inside other records.
#pragma once

#include <vector>

#include "Kernel/Point3D.h"
#include "Renderer/RGBA_float.h"

class AbstractPrimitives;
class ByteReader;
class ByteWriter;

class Path3D {
public:
    Path3D() = default;
    Path3D(const Path3D&) = default;
    Path3D& operator=(const Path3D&) = default;
    ~Path3D() = default;

    // An empty list leaves the path as it was. Times run evenly from 0 to 1;
    // the only point of a one-point list gets time 0.
    void set(const std::vector<Point3D>& points);
    // Times are taken from the second list, which holds at least one per point.
    void set(const std::vector<Point3D>& points, const std::vector<float>& times);

    const std::vector<Point3D>& getPoints() const { return points_; }
    const std::vector<float>& getTimes() const { return times_; }
    const std::vector<float>& getSegmentLengths() const { return segment_lengths_; }
    unsigned getNumPoints() const { return static_cast<unsigned>(points_.size()); }
    unsigned getNumSegments() const { return static_cast<unsigned>(segment_lengths_.size()); }
    float getPathLength() const { return total_length_; }

    // Indices outside the path are ignored; lengths are not measured again.
    void setPoint(unsigned index, Point3D point);
    void setPoint(unsigned index, Point3D point, float time);
    void setTime(unsigned index, float time);
    void addPoint(Point3D point, float time);

    Point3D getPathPosLinear(float distance) const;
    Point3D getPathPosSpline(float distance) const;

    void drawLinear(AbstractPrimitives* primitives, const RGBA_float& colour) const;
    void drawSpline(AbstractPrimitives* primitives, const RGBA_float& colour) const;

    bool serialize(ByteWriter& writer) const;
    // False, with the path untouched, on a record of another type, byte order
    // or version, or one whose counts its bytes do not hold.
    bool deserialize(ByteReader& reader);

    // A new path over the same points and times, its lengths measured again;
    // the caller owns it.
    Path3D* clone() const;

private:
    // The segment holding the distance and the distance at its start; false
    // when the answer is a point of the path (or the origin), given in `point`.
    bool locate(float distance, unsigned& segment, float& start, Point3D& point) const;

    std::vector<Point3D> points_;
    std::vector<float> times_;
    std::vector<float> segment_lengths_;
    float total_length_ = 0.0f;
};
