// The triggers that contain no actuator and fire by logic: a counter of the
// signals it receives, a random chooser of outputs and a timer. Their scale,
// matrix and drawing are alike.
#pragma once

#include <vector>

#include "Scene/AbstractTrigger.h"

class LogicTrigger : public AbstractTrigger {
public:
    explicit LogicTrigger(const std::string& typeName) : AbstractTrigger(typeName) {}

    Point3D getScale() override { return Point3D(2.0f, 2.0f, 2.0f); }
    void setScale(const Point3D& scale) override { (void)scale; }
    matrix_t getMatrix() override { return matrix_; }
    void setMatrix(const matrix_t& matrix) override { matrix_ = matrix; }
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool containsActuator(TriggerActuatorHolder* holder) override {
        (void)holder;
        return false;
    }
    bool isPhysical() { return false; }

protected:
    // Three boxes crossing at the node position.
    void drawCross(AbstractPrimitives* primitives, const RGBA_float& colour);
    // One signal on output i, sent by this node's logic.
    void fireOutput(size_t i, int32_t kind);
};
