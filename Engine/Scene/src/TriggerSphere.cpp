/*
 * Supplies the sphere test of a trigger: the translation of matrix_ is the centre, radius_ the
 * reach, and onFrameMove hands that test to frameMoveOver together with the actuators. Edits by
 * box size arrive in setScale, which maps diameters back to the single radius. The record written
 * here holds the radius but not the centre.
 */
#include "Scene/TriggerSphere.h"

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/TriggerActuator.h"

TriggerSphere::TriggerSphere() : AbstractTrigger(kTypeName) { setAllTriggerFlag(getDefaultFlags()); }

TriggerSphere::TriggerSphere(const Point3D& centre, float radius) : TriggerSphere() {
    matrix_.setTrans(centre);
    radius_ = radius;
}

void TriggerSphere::setScale(const Point3D& scale) {
    // getScale reports diameters, so each component is halved first. With radius 1, a scale of (2,
    // 2, 6) gives halves 1, 1, 3 and the radius becomes 3; (4, 6, 2) differs twice and takes the x
    // half, 2.
    const float halves[3] = {scale.x * 0.5f, scale.y * 0.5f, scale.z * 0.5f};
    int differing = 0;
    int last = 0;
    for (int i = 0; i < 3; ++i) {
        if (halves[i] != radius_) {
            ++differing;
            last = i;
        }
    }
    if (differing > 1)
        radius_ = halves[0];
    else if (differing == 1)
        radius_ = halves[last];
}

void TriggerSphere::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    frameMoveOver(actuators, [this](TriggerActuatorHolder* holder) { return holds(*holder); });
}

bool TriggerSphere::onSerializeTrigger(ByteWriter& writer) {
    writer.writeBufferValidate(kSphereRecordName, kSphereRecordVersion);
    writer.writeFloat(radius_);
    return true;
}

bool TriggerSphere::onDeserializeTrigger(ByteReader& reader) {
    if (reader.validateBuffer(kSphereRecordName, kSphereRecordVersion) != HEADER_VALID)
        return event_records::refuse(kTypeName, "not a sphere record of version 1");
    float radius = 0.0f;
    if (!reader.readFloat(radius)) return event_records::refuse(kTypeName, "cut short");
    if (!event_records::finite(radius) || radius < 0.0f)
        return event_records::refuse(kTypeName, "the radius is negative or not a number");
    // Assigned only after the checks, so a refused record leaves the old radius.
    radius_ = radius;
    return true;
}

void TriggerSphere::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                  const RGBA_float& triggeredColour) {
    if (!primitives) return;
    RGBA_float shown = isTriggeredThisFrame() ? triggeredColour : colour;
    shown.a = 1.0f;
    primitives->drawSphere(matrix_.getTrans(), radius_, shown, 12);
}
