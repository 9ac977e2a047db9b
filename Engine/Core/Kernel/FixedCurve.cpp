/*
 * Edits, stores and compares curves of evenly spaced control points. Changes to the number of
 * points go through resize, which keeps the count and step used for sampling in line with the
 * vector. Both readers parse into locals and call adopt only once everything has been read, which
 * is how a failed read leaves the curve as it was.
 */
#include "Kernel/FixedCurve.h"

#include <sstream>

namespace {
int32_t clampType(int32_t type) { return type < 0 || type > FixedCurve::CP_MAX_TYPE ? 0 : type; }
// NaN fails both comparisons and v == v, so it becomes 0; infinities clamp to 0 or 1.
float clampValue(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : (v == v ? v : 0.0f)); }
}  // namespace

void FixedCurve::resize(int32_t count) {
    if (count < 0) count = 0;
    points_.resize(static_cast<size_t>(count));
    count_ = count;
    // Five points give a step of 0.25. With none or one the step is 1, which avoids dividing by
    // zero.
    step_ = count > 1 ? 1.0f / static_cast<float>(count - 1) : 1.0f;
}

void FixedCurve::set(const std::vector<ControlPoint>& points) {
    resize(static_cast<int32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        points_[i].type = clampType(points[i].type);
        points_[i].value = clampValue(points[i].value);
    }
}

void FixedCurve::setControlPoint(int32_t index, int32_t type, float value) {
    if (index < 0 || index >= count_) return;
    points_[static_cast<size_t>(index)].type = clampType(type);
    points_[static_cast<size_t>(index)].value = clampValue(value);
}

// Stores types and values as they were read, without the clamping that set applies.
void FixedCurve::adopt(float mn, float mx, float rnd, std::vector<ControlPoint> points) {
    min_ = mn;
    max_ = mx;
    random_ = rnd;
    // Takes the size before the move below empties the argument.
    resize(static_cast<int32_t>(points.size()));
    points_ = std::move(points);
}

// Growing appends default points (linear, 0.5); shrinking drops points from the end.
void FixedCurve::setNumControlPoints(int32_t count) { resize(count); }

bool FixedCurve::readBinary(ByteReader& reader) {
    if (reader.validateBuffer(kRecordName, kRecordVersion) != HEADER_VALID) return false;
    float mn = 0, mx = 0, rnd = 0;
    int32_t count = 0;
    if (!reader.readFloat(mn) || !reader.readFloat(mx) || !reader.readFloat(rnd) || !reader.readInt(count)) {
        return false;
    }
    if (count < 0) count = 0;
    // Each point takes eight bytes: a count the bytes cannot hold is refused before anything is allocated.
    if (count > kMaxControlPoints || static_cast<uint32_t>(count) > reader.getRemainingSize() / 8u) return false;
    std::vector<ControlPoint> points(static_cast<size_t>(count));
    for (ControlPoint& p : points) {
        if (!reader.readInt(p.type) || !reader.readFloat(p.value)) return false;
    }
    adopt(mn, mx, rnd, std::move(points));
    return true;
}

bool FixedCurve::writeBinary(ByteWriter& writer) const {
    // The order of fields here must match readBinary: min, max, random, count, then type and value
    // for each point.
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeFloat(min_);
    writer.writeFloat(max_);
    writer.writeFloat(random_);
    writer.writeInt(static_cast<int32_t>(points_.size()));
    for (const ControlPoint& p : points_) {
        writer.writeInt(p.type);
        writer.writeFloat(p.value);
    }
    return true;
}

std::string FixedCurve::toString() const {
    std::ostringstream out;
    // Default stream precision keeps six significant digits, so 0.12345678 becomes 0.123457 and a
    // curve read back may not compare equal.
    out << min_ << ' ' << max_ << ' ' << random_ << ' ' << points_.size() << ' ';
    for (const ControlPoint& p : points_) out << p.type << ' ' << p.value << ' ';
    return out.str();
}

bool FixedCurve::fromString(const std::string& text) {
    std::istringstream in(text);
    float mn = 0, mx = 0, rnd = 0;
    int32_t count = 0;
    // The count is checked before it sizes the vector. Text after the last point is ignored.
    if (!(in >> mn >> mx >> rnd >> count) || count < 0 || count > kMaxControlPoints) return false;
    std::vector<ControlPoint> points(static_cast<size_t>(count));
    for (ControlPoint& p : points) {
        if (!(in >> p.type >> p.value)) return false;
    }
    adopt(mn, mx, rnd, std::move(points));
    return true;
}

bool FixedCurve::operator==(const FixedCurve& o) const {
    // Floats are compared exactly. The step needs no check since it follows from the count, and
    // equal counts keep the loop inside both vectors.
    if (min_ != o.min_ || max_ != o.max_ || random_ != o.random_ || count_ != o.count_) return false;
    for (size_t i = 0; i < points_.size(); ++i) {
        if (points_[i].type != o.points_[i].type || points_[i].value != o.points_[i].value) return false;
    }
    return true;
}
