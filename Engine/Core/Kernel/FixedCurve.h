// A value over normalised time: control points spaced evenly from 0 to 1,
// sampled linearly and scaled into [min, max], plus a random offset. It drives
// every animated quantity of a particle system and a camera event's field of
// view. Stored as a nested "FC" record or as a line of numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"

class FixedCurve {
public:
    static constexpr const char* kRecordName = "FC";
    static constexpr int32_t kRecordVersion = 1;
    // A record claiming more points than this is a lie (real curves hold a handful).
    static constexpr int32_t kMaxControlPoints = 4096;

    enum ControlPointType : int32_t { CP_LINEAR = 0, CP_MAX_TYPE = 4 };
    struct ControlPoint {
        int32_t type = CP_LINEAR;
        float value = 0.5f;
    };

    FixedCurve() = default;
    FixedCurve(float min, float max) : min_(min), max_(max) {}

    // Times below 0 count as 0; at or past the last point the last value holds.
    float getValue(float t, float r) const {
        const float offset = random_ * r;
        const float range = max_ - min_;
        if (count_ < 1) return min_ + offset;
        if (count_ == 1) return points_[0].value * range + min_ + offset;
        if (!(t > 0.0f)) t = 0.0f;
        const float inv = 1.0f / step_;
        const float scaled = t * inv;
        // Past the last point (or a time too large to truncate) the last value holds.
        if (!(scaled < static_cast<float>(count_ - 1))) return points_[count_ - 1].value * range + min_ + offset;
        const int32_t e = static_cast<int32_t>(scaled);
        const float a = points_[e].value, b = points_[e + 1].value;
        return (a + (t - static_cast<float>(e) * step_) * inv * (b - a)) * range + min_ + offset;
    }

    // Types outside 0 to 4 become 0, values are clamped to [0, 1].
    void set(const std::vector<ControlPoint>& points);
    void setControlPoint(int32_t index, int32_t type, float value);
    void setNumControlPoints(int32_t count);
    std::vector<ControlPoint>& getControlPoints() { return points_; }
    const std::vector<ControlPoint>& getControlPoints() const { return points_; }
    int32_t getNumControlPoints() const { return count_; }
    float getStep() const { return step_; }

    float getMin() const { return min_; }
    float getMax() const { return max_; }
    float getRandom() const { return random_; }
    void setMin(float v) { min_ = v; }
    void setMax(float v) { max_ = v; }
    void setRandom(float v) { random_ = v; }
    void setRange(float min, float max) {
        min_ = min;
        max_ = max;
    }

    // Version 1 only; a refused record leaves the curve unchanged.
    bool readBinary(ByteReader& reader);
    bool writeBinary(ByteWriter& writer) const;
    std::string toString() const;
    // False, leaving the curve unchanged, when the text is cut or claims more points than it holds.
    bool fromString(const std::string& text);

    bool operator==(const FixedCurve& o) const;

private:
    void resize(int32_t count);
    // A curve read whole: its range, randomness and points take the place of the old ones.
    void adopt(float mn, float mx, float rnd, std::vector<ControlPoint> points);

    float min_ = 1.0f;
    float max_ = 1.0f;
    float random_ = 0.0f;
    float step_ = 1.0f;
    std::vector<ControlPoint> points_;
    int32_t count_ = 0;
};
