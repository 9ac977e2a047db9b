// The base of every event node type: any signal on any input starts it, once,
// through its scene updater; its type's own record follows the node record.
#pragma once

#include <string>

#include "Scene/AbstractEventNode.h"

class AbstractEvent : public AbstractEventNode {
public:
    explicit AbstractEvent(const std::string& typeName);

    // A running event ignores the signal; an idle one queues its start. Always true.
    bool setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) override;
    float getOutput(SourceNodeInfo& info, int output) override;
    bool onSerialize(ByteWriter& writer) override { return onSerializeEvent(writer); }
    bool onDeserialize(ByteReader& reader) override { return onDeserializeEvent(reader); }
    Point3D getScale() override { return Point3D(1.0f, 1.0f, 1.0f); }
    void setScale(const Point3D& scale) override { (void)scale; }
    matrix_t getMatrix() override { return matrix_; }
    void setMatrix(const matrix_t& matrix) override { matrix_ = matrix; }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    bool isRemovedOnZeroLifetime() override { return true; }

    virtual bool onSerializeEvent(ByteWriter& writer) = 0;
    virtual bool onDeserializeEvent(ByteReader& reader) = 0;
    virtual bool isTriggeredOnBegin() { return false; }

    void reset();
};
