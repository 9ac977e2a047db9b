// A placed, oriented reference pose in an event scene. It never contains an
// actuator, so it fires only when its flags ask for firing outside, or when
// its owner fires it directly (a gun's trigger pulled by its turret). Other
// nodes read its pose through getMatrix.
#pragma once

#include "Scene/AbstractTrigger.h"

class TriggerOrientedPoint : public AbstractTrigger {
public:
    static constexpr const char* kTypeName = "TriggerOrientedPoint";
    static constexpr const char* kPointRecordName = "TR_OR_POINT_ID";
    static constexpr int32_t kPointRecordVersion = 1;

    TriggerOrientedPoint();
    explicit TriggerOrientedPoint(const matrix_t& pose);

    AbstractEventNode* createInstance() override { return new TriggerOrientedPoint(); }
    Point3D getScale() override { return Point3D(1.0f, 1.0f, 1.0f); }
    void setScale(const Point3D& scale) override { (void)scale; }
    matrix_t getMatrix() override { return matrix_; }
    void setMatrix(const matrix_t& matrix) override { matrix_ = matrix; }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& triggeredColour) override;
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }

    bool containsActuator(TriggerActuatorHolder* holder) override {
        (void)holder;
        return false;
    }
    bool onSerializeTrigger(ByteWriter& writer) override;
    bool onDeserializeTrigger(ByteReader& reader) override;
    int getDefaultFlags() override { return 0; }
    bool isPhysical() { return false; }
    bool isFrameMoveUpdated() { return false; }
};
