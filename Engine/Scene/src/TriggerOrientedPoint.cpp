/*
 * Holds a pose for other nodes and draws it as a box with three axis lines. Its record carries
 * only a name and version, so reading one checks the header and leaves the pose alone.
 */
#include "Scene/TriggerOrientedPoint.h"

#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Renderer/AbstractPrimitives.h"

// While this constructor runs, getDefaultFlags resolves to this class's version, even when a
// derived class overrides it.
TriggerOrientedPoint::TriggerOrientedPoint() : AbstractTrigger(kTypeName) {
    matrix_.identity();
    // A point made in code, not read from a record, fires on nothing until its flags are set.
    setAllTriggerFlag(getDefaultFlags());
}

TriggerOrientedPoint::TriggerOrientedPoint(const matrix_t& pose) : TriggerOrientedPoint() { matrix_ = pose; }

void TriggerOrientedPoint::onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                                         const RGBA_float& triggeredColour) {
    if (!primitives) return;
    RGBA_float shown = isTriggeredThisFrame() ? triggeredColour : colour;
    shown.a = 1.0f;
    primitives->drawBox(matrix_, Point3D(3.0f, 2.0f, 1.0f), shown);
    const Point3D at = matrix_.getTrans();
    // The line lengths 3, 2 and 1 repeat the box's dimensions; the red one runs against the
    // matrix's sideways vector.
    primitives->drawLine(at, at + matrix_.getSidewaysFast() * -3.0f, RGBA_float(1, 0, 0, 1), 2.0f, false);
    primitives->drawLine(at, at + matrix_.getUpwardFast() * 2.0f, RGBA_float(0, 1, 0, 1), 1.0f, false);
    primitives->drawLine(at, at + matrix_.getForwardFast(), RGBA_float(0, 0, 1, 1), 1.0f, false);
}

bool TriggerOrientedPoint::onSerializeTrigger(ByteWriter& writer) {
    writer.writeBufferValidate(kPointRecordName, kPointRecordVersion);
    return true;
}

bool TriggerOrientedPoint::onDeserializeTrigger(ByteReader& reader) {
    return reader.validateBuffer(kPointRecordName, kPointRecordVersion) == HEADER_VALID;
}
