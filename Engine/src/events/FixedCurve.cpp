/*
 * Evaluates a curve of evenly spaced control points and stores it as a versioned binary record.
 * The setters fill the point list, getValue turns a position into a fraction of the range and then
 * into a value, and writeBinary and readBinary must agree on the field order: minimum, maximum,
 * offset factor, count, then type and value per point.
 */
#include "Engine/events/FixedCurve.h"

#include <algorithm>
#include <cmath>

#include "Core/Kernel/ByteReader.h"
#include "Core/Kernel/ByteWriter.h"

// Counts above kMaxControlPoints are cut to it. Growing adds linear points of value 0, shrinking
// drops the last ones.
void FixedCurve::setNumControlPoints(uint32_t count) { points_.resize(std::min(count, kMaxControlPoints)); }

void FixedCurve::setControlPoint(uint32_t index, ControlPointType type, float value) {
    if (index >= points_.size()) return;
    points_[index].type = type;
    points_[index].value = value;
}

float FixedCurve::getValue(float t, float offset) const {
    float fraction = 0.0f;
    if (points_.size() == 1) {
        fraction = points_[0].value;
    } else if (!points_.empty()) {
        const float clamped = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
        const float at = clamped * static_cast<float>(points_.size() - 1);
        // Stopping at the last segment keeps i + 1 in range when t is 1. With 5 points, t = 0.6
        // gives at = 2.4, segment 2 and local 0.4; t = 1 gives segment 3 and local 1.
        const size_t i = std::min(static_cast<size_t>(at), points_.size() - 2);
        const float local = at - static_cast<float>(i);
        const ControlPoint& a = points_[i];
        const ControlPoint& b = points_[i + 1];
        // A step holds a's value until local reaches 1, which happens at the curve's very end, so
        // the last point still counts.
        fraction = a.type == CP_STEP ? (local >= 1.0f ? b.value : a.value) : a.value + (b.value - a.value) * local;
    }
    return minimum_ + fraction * (maximum_ - minimum_) + offset * offset_factor_;
}

void FixedCurve::writeBinary(ByteWriter& writer) const {
    writer.writeBufferValidate(kRecordName, kRecordVersion);
    writer.writeFloat(minimum_);
    writer.writeFloat(maximum_);
    writer.writeFloat(offset_factor_);
    writer.writeInt(static_cast<uint32_t>(points_.size()));
    for (const ControlPoint& p : points_) {
        writer.writeInt(static_cast<int32_t>(p.type));
        writer.writeFloat(p.value);
    }
}

bool FixedCurve::readBinary(ByteReader& reader) {
    if (reader.validateBuffer(kRecordName, kRecordVersion) != HEADER_VALID) return false;
    float minimum = 0.0f, maximum = 0.0f, factor = 0.0f;
    uint32_t count = 0;
    if (!reader.readFloat(minimum) || !reader.readFloat(maximum) || !reader.readFloat(factor) || !reader.readInt(count))
        return false;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(factor)) return false;
    // A point takes 8 bytes, a 4-byte type and a 4-byte float, so the count is checked against the
    // remaining data before memory is reserved for it.
    if (count > kMaxControlPoints || count > reader.getRemainingSize() / 8) return false;
    std::vector<ControlPoint> points(count);
    for (ControlPoint& p : points) {
        int32_t type = 0;
        // A value that is not a number is kept: the camera it drives ignores one.
        if (!reader.readInt(type) || !reader.readFloat(p.value)) return false;
        if (type != CP_LINEAR && type != CP_STEP) return false;
        p.type = static_cast<ControlPointType>(type);
    }
    // Members change after the last read has succeeded, so a failed read leaves the old curve
    // whole.
    minimum_ = minimum;
    maximum_ = maximum;
    offset_factor_ = factor;
    points_ = points;
    return true;
}
