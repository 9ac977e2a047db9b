// A value over normalised time: control points spread evenly over 0 to 1,
// each a fraction of the range between the curve's minimum and maximum,
// joined linearly (type 0) or held until the next point (type 1).
#pragma once

#include <cstdint>
#include <vector>

class ByteReader;
class ByteWriter;

class FixedCurve {
public:
    enum ControlPointType : int32_t { CP_LINEAR = 0, CP_STEP = 1 };
    static constexpr const char* kRecordName = "FIXED_CURVE_ID";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr uint32_t kMaxControlPoints = 256;

    FixedCurve(float minimum, float maximum) : minimum_(minimum), maximum_(maximum) {}

    void setNumControlPoints(uint32_t count);
    uint32_t getNumControlPoints() const { return static_cast<uint32_t>(points_.size()); }
    // Indices outside the points are ignored.
    void setControlPoint(uint32_t index, ControlPointType type, float value);
    float getMinimum() const { return minimum_; }
    float getMaximum() const { return maximum_; }
    void setRange(float minimum, float maximum) {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    void setOffsetFactor(float factor) { offset_factor_ = factor; }
    // t is clamped to 0 to 1; the offset is scaled by the offset factor. No points give the minimum.
    float getValue(float t, float offset) const;

    void writeBinary(ByteWriter& writer) const;
    // False, the curve unchanged, on another identifier, byte order or version, a cut record, a lying or oversized
    // count, an unknown point type or values that are not numbers.
    bool readBinary(ByteReader& reader);

private:
    struct ControlPoint {
        ControlPointType type = CP_LINEAR;
        float value = 0.0f;
    };
    float minimum_;
    float maximum_;
    float offset_factor_ = 1.0f;
    std::vector<ControlPoint> points_;
};
