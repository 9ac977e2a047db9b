// An axis-aligned box trigger: an actuator is inside when its whole bounding
// box lies in the box, so a car straddling a face is still outside.
#pragma once

#include "Scene/AbstractTrigger.h"

class TriggerAABB final : public AbstractTrigger {
public:
    static constexpr const char* kTypeName = "TriggerAABB";
    static constexpr const char* kBoxRecordName = "TR_AABB_ID";
    static constexpr int32_t kBoxRecordVersion = 1;

    TriggerAABB();
    explicit TriggerAABB(const AABB& box);

    AbstractEventNode* createInstance() override { return new TriggerAABB(); }
    // The box's size.
    Point3D getScale() override;
    // x by y by z about the node position.
    void setScale(const Point3D& scale) override;
    // Identity at the box centre; the rotation of a given matrix is ignored.
    matrix_t getMatrix() override;
    void setMatrix(const matrix_t& matrix) override;
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& triggeredColour) override;
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }

    bool containsActuator(TriggerActuatorHolder* holder) override { return holder && holds(*holder); }
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    bool onSerializeTrigger(ByteWriter& writer) override;
    // Two corners in any order; cut, non-finite or another version refused.
    bool onDeserializeTrigger(ByteReader& reader) override;
    int getDefaultFlags() override { return 3; }
    bool isPhysical() { return true; }
    bool isFrameMoveUpdated() { return false; }

    const AABB& getBox() const { return box_; }
    void setBox(const AABB& box) { box_ = box; }

private:
    bool holds(const TriggerActuatorHolder& holder) const {
        const Point3D& lo = holder.bounds_.GetMin();
        const Point3D& hi = holder.bounds_.GetMax();
        const Point3D& boxLo = box_.GetMin();
        const Point3D& boxHi = box_.GetMax();
        return lo.x >= boxLo.x && lo.y >= boxLo.y && lo.z >= boxLo.z && boxHi.x >= hi.x && boxHi.y >= hi.y &&
               boxHi.z >= hi.z;
    }

    AABB box_;
};
