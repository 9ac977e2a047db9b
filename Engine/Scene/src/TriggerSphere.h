// A sphere trigger: an actuator is inside when its position lies within the
// radius of the node position, by the triggers' fast distance.
#pragma once

#include "Scene/AbstractTrigger.h"

class TriggerSphere final : public AbstractTrigger {
public:
    static constexpr const char* kTypeName = "TriggerSphere";
    static constexpr const char* kSphereRecordName = "TR_SPHERE_ID";
    static constexpr int32_t kSphereRecordVersion = 1;

    TriggerSphere();
    TriggerSphere(const Point3D& centre, float radius);

    AbstractEventNode* createInstance() override { return new TriggerSphere(); }
    Point3D getScale() override { return Point3D(2.0f * radius_, 2.0f * radius_, 2.0f * radius_); }
    // The radius follows the one half that differs from it; with several differing, the x half.
    void setScale(const Point3D& scale) override;
    matrix_t getMatrix() override { return matrix_; }
    void setMatrix(const matrix_t& matrix) override { matrix_ = matrix; }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& triggeredColour) override;
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }

    bool containsActuator(TriggerActuatorHolder* holder) override { return holder && holds(*holder); }
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    bool onSerializeTrigger(ByteWriter& writer) override;
    // Cut, a radius that is negative or not a number, or another version refused.
    bool onDeserializeTrigger(ByteReader& reader) override;
    int getDefaultFlags() override { return 9; }
    bool isPhysical() { return true; }
    bool isFrameMoveUpdated() { return false; }

    float getRadius() const { return radius_; }
    void setRadius(float radius) { radius_ = radius; }

private:
    bool holds(const TriggerActuatorHolder& holder) const {
        return holder.position_.dist(matrix_.getTrans()) <= radius_;
    }

    float radius_ = 1.0f;
};
