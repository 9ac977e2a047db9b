/*
 * Turns a distance along a short list of points into a position, on straight segments or on a
 * Catmull-Rom curve, and draws and stores that list. Both evaluators pass the distance to locate,
 * which walks the stored segment lengths, and then interpolate from the start of the segment it
 * finds. The list setters and addPoint keep lengths and total in step with the points; the
 * single-point setters leave them alone, so lookups go on using the earlier lengths.
 */
#include "Scene/Path3D.h"

#include <cmath>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/PathSpline.h"

namespace {
constexpr const char* kRecordIdentifier = "PATH_3D_ID";
constexpr int32_t kRecordVersion = 1;
// Four 4-byte values, as serialize writes them per point; deserialize sizes its check with this,
// so the two change together.
constexpr uint32_t kPointRecordBytes = 16;  // x, y, z and time
constexpr float kLineWidth = 1.0f;
constexpr float kDrawStep = 1.0f;  // world units between the samples of a drawn spline

using path_spline::catmullRom;

}  // namespace

void Path3D::set(const std::vector<Point3D>& points) {
    if (points.empty()) return;
    std::vector<float> times(points.size(), 0.0f);
    if (points.size() > 1) {
        // Five points give a step of 0.25 and times 0, 0.25, 0.5, 0.75 and 1; a single point would
        // divide by zero here.
        const float step = 1.0f / float(points.size() - 1);
        for (size_t j = 0; j < points.size(); ++j) times[j] = float(j) * step;
    }
    set(points, times);
}

void Path3D::set(const std::vector<Point3D>& points, const std::vector<float>& times) {
    if (points.empty()) return;
    points_ = points;
    // Zeros first, then the given times as far as they go, so there is one time per point; surplus
    // times are dropped.
    times_.assign(points.size(), 0.0f);
    for (size_t i = 0; i < points.size() && i < times.size(); ++i) times_[i] = times[i];
    segment_lengths_.clear();
    total_length_ = 0.0f;
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        segment_lengths_.push_back(points_[i].dist(points_[i + 1]));
        total_length_ += segment_lengths_.back();
    }
}

void Path3D::setPoint(unsigned index, Point3D point) {
    if (index < points_.size()) points_[index] = point;
}

void Path3D::setPoint(unsigned index, Point3D point, float time) {
    if (index >= points_.size()) return;
    points_[index] = point;
    if (index < times_.size()) times_[index] = time;
}

void Path3D::setTime(unsigned index, float time) {
    if (index < times_.size()) times_[index] = time;
}

void Path3D::addPoint(Point3D point, float time) {
    if (!points_.empty()) {
        // Measured before the push, while back() is still the previous end of the path.
        segment_lengths_.push_back(points_.back().dist(point));
        total_length_ += segment_lengths_.back();
    }
    points_.push_back(point);
    times_.push_back(time);
}

bool Path3D::locate(float distance, unsigned& segment, float& start, Point3D& point) const {
    if (points_.empty()) {
        point = Point3D(0.0f, 0.0f, 0.0f);
        return false;
    }
    if (distance >= total_length_) {
        point = points_.back();
        return false;
    }
    float a = 0.0f;
    // A segment needs both its points; lengths read from a record may number more.
    const size_t segments = std::min(segment_lengths_.size(), points_.size() - 1);
    // With lengths 3 and 4, distance 5 fails 5 < 3, moves a to 3, passes 5 < 7 and answers segment
    // 1 starting at 3. The strict comparison gives a joint to the segment after it. A negative
    // distance lands in the first segment with start 0.
    for (size_t i = 0; i < segments; ++i) {
        if (distance < a + segment_lengths_[i]) {
            segment = static_cast<unsigned>(i);
            start = a;
            return true;
        }
        a += segment_lengths_[i];
    }
    point = points_.front();
    return false;
}

Point3D Path3D::getPathPosLinear(float distance) const {
    unsigned i = 0;
    float a = 0.0f;
    Point3D point;
    if (!locate(distance, i, a, point)) return point;
    Point3D d = points_[i + 1] - points_[i];
    const float len2 = d.magsquared();
    // At unit length, d can be scaled by the distance left in the segment; if the two points
    // coincide, d stays zero and the first of them is the answer.
    if (len2 != 0.0f) d = d * (1.0f / std::sqrt(len2));
    return points_[i] + d * (distance - a);
}

Point3D Path3D::getPathPosSpline(float distance) const {
    unsigned i = 0;
    float a = 0.0f;
    Point3D point;
    if (!locate(distance, i, a, point)) return point;
    // At either end of the path the end point stands in for its missing neighbour, so two points
    // are enough for a curve.
    const Point3D& p0 = points_[i > 0 ? i - 1 : 0];
    const Point3D& p1 = points_[i];
    const Point3D& p2 = points_[i + 1];
    const Point3D& p3 = i + 2 < points_.size() ? points_[i + 2] : p2;
    // Only a distance before the start can land in a segment of no length.
    if (segment_lengths_[i] <= 0.0f) return p1;
    // Distance 5 in a segment of length 4 that starts at 3 gives u = 0.5. The length is the
    // straight one, so equal distances need not be equal steps along the curve.
    const float u = (distance - a) / segment_lengths_[i];
    return Point3D(catmullRom(p0.x, p1.x, p2.x, p3.x, u), catmullRom(p0.y, p1.y, p2.y, p3.y, u),
                   catmullRom(p0.z, p1.z, p2.z, p3.z, u));
}

void Path3D::drawLinear(AbstractPrimitives* primitives, const RGBA_float& colour) const {
    if (!primitives || points_.size() < 2) return;
    for (size_t i = 0; i + 1 < points_.size(); ++i)
        primitives->drawLine(points_[i], points_[i + 1], colour, kLineWidth, false);
}

void Path3D::drawSpline(AbstractPrimitives* primitives, const RGBA_float& colour) const {
    if (!primitives || points_.size() < 2) return;
    // With a total of 2.5 the last line runs from 2 to 3, and locate turns the 3 into the last
    // point.
    for (float b = 0.0f; b < total_length_; b += kDrawStep)
        primitives->drawLine(getPathPosSpline(b), getPathPosSpline(b + kDrawStep), colour, kLineWidth, false);
}

bool Path3D::serialize(ByteWriter& writer) const {
    writer.writeBufferValidate(kRecordIdentifier, kRecordVersion);
    writer.writeFloat(total_length_);
    writer.writeInt(static_cast<int32_t>(points_.size()));
    writer.writeInt(static_cast<int32_t>(segment_lengths_.size()));
    for (size_t i = 0; i < points_.size(); ++i) {
        writer.writePoint3D(points_[i]);
        writer.writeFloat(i < times_.size() ? times_[i] : 0.0f);
    }
    for (float length : segment_lengths_) writer.writeFloat(length);
    return true;
}

bool Path3D::deserialize(ByteReader& reader) {
    const HeaderValidateResult header = reader.validateBuffer(kRecordIdentifier, kRecordVersion);
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM ||
        reader.getValidatedVersion() != kRecordVersion) {
        LOG_ERROR(Log::LOADING, "3-D path record: not a \"PATH_3D_ID\" record of version 1");
        return false;
    }
    float total = 0.0f;
    int32_t n = 0, s = 0;
    if (!reader.readFloat(total) || !reader.readInt(n) || !reader.readInt(s) || n < 0 || s < 0) {
        LOG_ERROR(Log::LOADING, "3-D path record: damaged counts");
        return false;
    }
    // Nothing is allocated for more than the record holds.
    if (uint64_t(n) * kPointRecordBytes + uint64_t(s) * 4 > reader.getRemainingSize()) {
        // Three points and two lengths need 3 * 16 + 2 * 4 = 56 bytes; the sum is 64-bit because a
        // large count times 16 would wrap in 32 bits.
        LOG_ERROR(Log::LOADING, "3-D path record: " + std::to_string(n) + " points and " + std::to_string(s) +
                                    " lengths do not fit in " + std::to_string(reader.getRemainingSize()) + " bytes");
        return false;
    }
    std::vector<Point3D> points(static_cast<size_t>(n));
    std::vector<float> times(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        reader.readPoint3D(points[static_cast<size_t>(i)]);
        reader.readFloat(times[static_cast<size_t>(i)]);
    }
    std::vector<float> lengths(static_cast<size_t>(s));
    for (float& length : lengths) reader.readFloat(length);
    points_ = std::move(points);
    times_ = std::move(times);
    segment_lengths_ = std::move(lengths);
    total_length_ = total;
    return true;
}

Path3D* Path3D::clone() const {
    Path3D* copy = new Path3D();
    copy->set(points_, times_);
    return copy;
}
