// A tube trigger along a Catmull-Rom spline: each point has a radius and an
// optional height that the curve interpolates; an actuator position is
// inside when it lies within the radius of the curve near one of the points
// and, with a height, above the centre line by at most that height.
#pragma once

#include <vector>

#include "Scene/AbstractTrigger.h"

class TriggerSpline : public AbstractTrigger {
public:
    static constexpr const char* kTypeName = "TriggerSpline";
    static constexpr const char* kSplineRecordName = "TR_SPLINE_ID";
    static constexpr int32_t kSplineRecordVersion = 1;
    static constexpr uint32_t kMaxPoints = 4096;

    struct TriggerSplinePoint {
        AABB bounds_;
        Point3D position_{0.0f, 0.0f, 0.0f};
        float radius_ = 10.0f;
        // 0: no vertical limit.
        float height_ = 0.0f;
    };

    TriggerSpline();

    AbstractEventNode* createInstance() override { return new TriggerSpline(); }
    Point3D getScale() override { return bounds_.GetMax() - bounds_.GetMin(); }
    void setScale(const Point3D& scale) override { (void)scale; }
    // Identity at the bounds' centre.
    matrix_t getMatrix() override;
    // Only recomputes the bounds: the points do not move.
    void setMatrix(const matrix_t& matrix) override;
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& triggeredColour) override;
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }

    bool containsActuator(TriggerActuatorHolder* holder) override;
    // The smallest fast distance to the curve near any point; the largest float without points.
    float getDistanceFromTrigger(const Point3D& point, Point3D* closest) override;
    bool onSerializeTrigger(ByteWriter& writer) override;
    // Cut, lying or oversized counts, values that are not numbers, or another version refused.
    bool onDeserializeTrigger(ByteReader& reader) override;
    int getDefaultFlags() override { return 9; }
    bool isPhysical() { return true; }
    bool isFrameMoveUpdated() { return false; }
    // The offset from the curve to the point, its length clamped to 1 up to the radius; zero outside the bounds.
    Point3D getClosestPointInTrigger(const Point3D& point);

    const std::vector<TriggerSplinePoint>& getPoints() const { return points_; }
    void setPoints(const std::vector<TriggerSplinePoint>& points);
    const AABB& getBroadBounds() const { return bounds_; }
    void initSplineInfo();
    // The curve of segment index at parameter t, radius and height interpolated alike; bounds left empty.
    TriggerSplinePoint interpolate(size_t index, float t) const;
    // The curve point of segment index nearest the position's projection on the straight segment.
    TriggerSplinePoint getDataFromIndexToPos(size_t index, const Point3D& position) const;

private:
    AABB bounds_;
    std::vector<TriggerSplinePoint> points_;
};
