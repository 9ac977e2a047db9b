// A trigger over a polygon: a vertical prism 5 units high above the lowest
// point; an actuator position is inside by the crossings of a ray towards +x
// in the horizontal plane, and, with use-height, within the prism's height.
#pragma once

#include <vector>

#include "Scene/AbstractTrigger.h"

class TriggerPoly : public AbstractTrigger {
public:
    static constexpr const char* kTypeName = "TriggerPoly";
    static constexpr const char* kPolyRecordName = "TR_POLY_ID";
    static constexpr int32_t kPolyRecordVersion = 1;
    // The prism's height above its lowest point.
    static constexpr float kPrismHeight = 5.0f;
    // More points than any outline of a level is taken for damage.
    static constexpr uint32_t kMaxPoints = 4096;

    TriggerPoly();
    explicit TriggerPoly(const std::vector<Point3D>& points);

    AbstractEventNode* createInstance() override { return new TriggerPoly(); }
    Point3D getScale() override;
    void setScale(const Point3D& scale) override { (void)scale; }
    // Identity at the bounds' centre.
    matrix_t getMatrix() override;
    // Moves every point by the shift of the centre.
    void setMatrix(const matrix_t& matrix) override;
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& triggeredColour) override;
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }

    bool containsActuator(TriggerActuatorHolder* holder) override;
    bool onSerializeTrigger(ByteWriter& writer) override;
    // Cut, lying or oversized counts, points that are not numbers, or another version refused.
    bool onDeserializeTrigger(ByteReader& reader) override;
    int getDefaultFlags() override { return 9; }
    bool isPhysical() { return true; }
    bool isFrameMoveUpdated() { return false; }

    // Whether a position lies in the prism.
    bool crossingsTest(const Point3D& position) const;
    void setPoly(const std::vector<Point3D>& points);
    void addPoint(const Point3D& point);
    const std::vector<Point3D>& getPoints() const { return points_; }
    const AABB& getBroadBounds() const { return bounds_; }
    bool getUseHeight() const { return use_height_; }
    void setUseHeight(bool use) { use_height_ = use; }

private:
    void calculateOuterBounds();

    AABB bounds_;
    std::vector<Point3D> points_;
    bool use_height_ = false;
};
