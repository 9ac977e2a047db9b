/*
 * Keeps a world-aligned box as two corners and derives size, centre and pose from them, so those
 * cannot disagree. Each frame the containment test of the header is handed to the base class,
 * which runs it over the actuators. The record stores the two corners, and reading it replaces the
 * box only after every check has passed.
 */
#include "Scene/TriggerAABB.h"

#include <algorithm>

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"
#include "Scene/EventRecordChecks.h"
#include "Scene/TriggerActuator.h"

TriggerAABB::TriggerAABB() : TriggerAABB(AABB(Point3D(-2.5f, -2.5f, -2.5f), Point3D(2.5f, 2.5f, 2.5f))) {}

TriggerAABB::TriggerAABB(const AABB& box) : AbstractTrigger(kTypeName), box_(box) {
    setAllTriggerFlag(getDefaultFlags());
}

Point3D TriggerAABB::getScale() { return box_.GetMax() - box_.GetMin(); }

void TriggerAABB::setScale(const Point3D& scale) { box_ = AABB(getPosition(), scale.x, scale.y, scale.z); }

matrix_t TriggerAABB::getMatrix() {
    matrix_t pose;
    pose.setTrans(box_.GetCenter());
    return pose;
}

void TriggerAABB::setMatrix(const matrix_t& matrix) {
    const Point3D shift = matrix.getTrans() - box_.GetCenter();
    // Both corners move by the same shift, so the size stays: the default box moved to x = 10
    // spans 7.5 to 12.5.
    box_ = AABB(box_.GetMin() + shift, box_.GetMax() + shift);
}

void TriggerAABB::onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) {
    (void)info;
    (void)dt;
    frameMoveOver(actuators, [this](TriggerActuatorHolder* holder) { return holds(*holder); });
}

bool TriggerAABB::onSerializeTrigger(ByteWriter& writer) {
    writer.writeBufferValidate(kBoxRecordName, kBoxRecordVersion);
    writer.writePoint3D(box_.GetMin());
    writer.writePoint3D(box_.GetMax());
    return true;
}

bool TriggerAABB::onDeserializeTrigger(ByteReader& reader) {
    if (reader.validateBuffer(kBoxRecordName, kBoxRecordVersion) != HEADER_VALID)
        return event_records::refuse(kTypeName, "not a box record of version 1");
    // Read into locals, so a refused record leaves the present box as it was.
    Point3D a, b;
    if (!reader.readPoint3D(a) || !reader.readPoint3D(b)) return event_records::refuse(kTypeName, "cut short");
    if (!event_records::finite(a) || !event_records::finite(b))
        return event_records::refuse(kTypeName, "a corner is not a number");
    // Sorting per axis keeps minimum <= maximum, which holds() relies on: corners (2, 0, 5) and
    // (-1, 3, 4) become (-1, 0, 4) and (2, 3, 5).
    box_ = AABB(Point3D(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                Point3D(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
    return true;
}

void TriggerAABB::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                const RGBA_float& triggeredColour) {
    if (!primitives) return;
    const RGBA_float& shown = isTriggeredThisFrame() ? triggeredColour : colour;
    RGBA_float opaque = shown;
    opaque.a = 1.0f;
    const Point3D size = getScale();
    // Drawn half a unit smaller per axis, 4.5 for the default 5; the test still uses the full box.
    const AABB drawn(box_.GetCenter(), size.x - 0.5f, size.y - 0.5f, size.z - 0.5f);
    primitives->drawAABBSolid(drawn, shown, true);
    primitives->drawAABB(drawn, opaque, false);
}
